/*
 * Starts the application on its own database for each test: the constructor opens the database,
 * then the shared currency table on its connection, and last sets formats, texts and the settings
 * source of the document windows. The Add helpers insert rows and return their ids, which link
 * prices to goods. The destructor takes the settings source back and closes the table while the
 * connection still exists.
 */
#pragma once

// A real SQLite database of the application with goods, their prices and
// units, and documents made by the document loader, for the line editor,
// the lines list and the CSV import.

#include "core/anydacmodule.h"
#include "core/appdatamodule.h"
#include "core/formatsettings.h"
#include "core/settingsmanager.h"
#include "documents/doksprzedazy.h"
#include "documents/langtexts.h"
#include "docwindows/dokloader.h"
#include "docwindows/ui/vrreportdokform.h"
#include "masterdata/walutytable.h"
#include "platform/dbquery.h"
#include "shell/appstartup.h"
#include "support/scriptedmessages.h"
#include "support/testenv.h"

#include <QVariant>

#include <memory>

namespace linetest {

class LineTest : public kwtest::HomeTest
{
protected:
  LineTest()
  {
    S = std::make_unique<TAppStartup>();
    EXPECT_TRUE(S->OpenDatabase());
    OpenSharedWalutyTable(AnyDacModule()->MainADConnection);
    ChangeLocales(QString());
    SetLangTexts(0);
    // The lambda keeps this fixture's pointer in a static place, so the destructor has to replace
    // it.
    TVrReportDokForm::DbSettings() = [this]() -> TVariableList * { return &Db(); };
    Db().SetBoolean("SprzedVAT", true);
  }
  ~LineTest() override
  {
    TVrReportDokForm::DbSettings() = [] { return nullptr; };
    CloseSharedWalutyTable();
  }
  TVariableList &Db() { return *S->Settings().DbMain(); }
  TRegSettings &Forms() { return S->Settings().RegForms(); }
  TDbConnection &Conn() { return AnyDacModule()->MainADConnection; }
  QVariant Sql(const QString &sql, const TDbParams &p = {}) { return Conn().ExecSQLScalar(sql, p); }
  // Goods with their stock; the id.
  qint64 AddGoods(const QString &symbol, const QString &name, const QString &jm,
                  const QVariant &stock, bool service = false, int gtu = 0)
  {
    Conn().ExecSQL(
        "insert into towar (symbol, nazwa, jm, ilosc, usluga, gtu, pkwiu) values "
        "(:s, :n, :j, :i, :u, :g, '')",
        {{"s", symbol}, {"n", name}, {"j", jm}, {"i", stock}, {"u", service ? 1 : 0}, {"g", gtu}});
    // The highest id is the row just inserted, as long as nothing else writes to the table in
    // between.
    return Sql("select max(towar_id) from towar").toLongLong();
  }
  qint64 AddPrice(qint64 tow, const QString &cena, bool brutto, const QString &waluta,
                  const QString &stawka, const QString &opis = QString())
  {
    Conn().ExecSQL("insert into tow_cena (towar_id, cena, jestbrutto, waluta, stawkavat, opis) "
                   "values (:t, :c, :b, :w, :s, :o)",
                   {{"t", tow},
                    {"c", cena},
                    {"b", brutto ? 1 : 0},
                    {"w", waluta},
                    {"s", stawka},
                    {"o", opis}});
    return Sql("select max(cena_id) from tow_cena").toLongLong();
  }
  // The document belongs to its loader, which the fixture keeps, so the pointer stays valid until
  // the test ends. A type that is no sales document gives null, and its currency is not set.
  TDokSprzedazy *NewDok(int typ, const QString &waluta = "PLN")
  {
    Loaders.push_back(std::make_unique<TDokLoader>());
    Loaders.back()->OpenNew(typ, -1);
    auto *d = dynamic_cast<TDokSprzedazy *>(Loaders.back()->Dok());
    if (d)
      d->SetWaluta(waluta);
    return d;
  }

  std::unique_ptr<TAppStartup> S;
  kwtest::ScriptedMessages Boxes;
  // Declared after S and so destroyed before it: the loaders go while the application still
  // exists.
  std::vector<std::unique_ptr<TDokLoader>> Loaders;
};

inline Currency C(const char *text)
{
  return Currency::Parse(QString::fromUtf8(text));
}

} // namespace linetest
