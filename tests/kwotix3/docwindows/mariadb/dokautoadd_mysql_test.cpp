// Issuing on the server with the buyer added to the contractors.
#include "core/settings.h"
#include "core/usermessage.h"
#include "documents/doksprzedazy.h"
#include "documents/doktypes.h"
#include "documents/langtexts.h"
#include "docwindows/dokstore.h"
#include "kwotix3/docwindows/dictseen_cases.h"
#include "kwotix3/docwindows/mariadb/twousers.h"
#include "support/openedmysql.h"
#include "support/queryplan.h"

#include <QRegularExpression>
#include <QUuid>

using namespace apptest;

namespace {

class DokAutoAddMySql : public OpenedMySqlTest
{
protected:
  bool DefaultSettings() const override { return true; }
  void SetUp() override
  {
    OpenedMySqlTest::SetUp();
    if (IsSkipped())
      return;
    Settings0->AutoAddKontrahent = true;
    Settings0->AutoAddTowar = Settings0->AutoAddOther = false;
  }
  // A new VAT invoice of 5 March 2026 in the loader, numbered F001/03/26 when issued.
  TDokSprzedazy *NewInvoice(TDokLoader &l)
  {
    SeedInvoiceNumbering();
    return OpenEmptyInvoice(l);
  }
};

// The symbol of a contractor made from a document's buyer is the buyer's
// name cut to the 30 characters its column holds; the server took no row
// and refused the document when the name was longer.
TEST_F(DokAutoAddMySql, ABuyerWithALongNameIsAddedAndTheDocumentIssued)
{
  TDokLoader l;
  TDokSprzedazy *s = NewInvoice(l);
  ASSERT_NE(s, nullptr);
  const QString name = "Przedsiębiorstwo Handlowo-Usługowe ALFA-BETA Sp. z o.o.";
  s->Nabywca().SetID(-1);
  s->Nabywca().SetName(name);
  s->Nabywca().SetAddress("ul. Długa 1, 00-001 Warszawa");
  s->Nabywca().SetNIP("5260001246");
  s->Towary().NewTowar("S", "Usługa", "", "", "szt.", "", "", -1, 1, Currency::FromInt(100), false,
                       true, 0, Currency::FromParts(0, 2300), {}, -1, {}, "", "", QDate(), {},
                       false);

  TDokStore store(C(), App.get());
  ASSERT_NO_THROW(store.AddDok(l));
  EXPECT_EQ(s->Numer(), "F001/03/26");
  EXPECT_EQ(C().ExecSQLScalar("select `symbol` from kontrahent").toString(),
            "Przedsiębiorstwo Handlowo-Usłu");
  EXPECT_EQ(C().ExecSQLScalar("select nazwa from kontrahent").toString(), name);
  EXPECT_EQ(C().ExecSQLScalar("select count(*) from dokument d join kontrahent k on "
                              "k.kontr_id = d.kontr_id")
                .toInt(),
            1);
}

// A line typed by hand with a symbol, unit and PKWiU wider than the goods
// table's columns: the document is issued with them whole, the goods are
// added with what fits, and the user is told so in Polish (no server text).
TEST_F(DokAutoAddMySql, GoodsWithTextsWiderThanTheCatalogueAreAddedCutAndTheUserTold)
{
  Settings0->AutoAddKontrahent = false;
  Settings0->AutoAddTowar = true;
  QStringList notices, errors;
  Module->ShowMessageCallback = [&](const QString &m, TMsgDlgType) { notices << m; };
  SetErrorMessageHook([&](const QString &m) { errors << m; });
  TDokLoader l;
  TDokSprzedazy *s = NewInvoice(l);
  ASSERT_NE(s, nullptr);
  s->Nabywca().SetID(-1);
  s->Nabywca().SetName("Alfa");
  s->Nabywca().SetAddress("ul. Długa 1, 00-001 Warszawa");
  const QString symbol = "ŚRUBA-M8x40-OCYNK-DIN933";     // 24 characters
  const QString jm = "opakowanie zbiorcze po 100 sztuk"; // 32
  const QString pkwiu = "25.94.11.0-ocynk";              // 16
  s->Towary().NewTowar(symbol, "Śruba M8", "", "", jm, "", pkwiu, -1, 1, Currency::FromInt(100),
                       false, false, 0, Currency::FromParts(0, 2300), {}, -1, {}, "", "", QDate(),
                       {}, false);

  TDokStore store(C(), App.get());
  ASSERT_NO_THROW(store.AddDok(l));
  SetErrorMessageHook(nullptr);
  Module->ShowMessageCallback = nullptr;
  EXPECT_EQ(s->Numer(), "F001/03/26");
  EXPECT_EQ(errors, QStringList{});
  EXPECT_EQ(C().ExecSQLScalar("select concat_ws('|', `symbol`, jm, pkwiu) from towar").toString(),
            "ŚRUBA-M8x40-OCYNK-DI|opakowanie zbiorcze po 100 szt|25.94.11.0-ocyn");
  EXPECT_EQ(C().ExecSQLScalar("select count(*) from tow_cena").toInt(), 1);
  EXPECT_GT(s->Towary()[0]->TowID(), 0) << "the line is linked to the goods added";
  EXPECT_EQ(s->Towary()[0]->Symbol(), symbol);
  EXPECT_EQ(notices,
            QStringList{"Towar „Śruba M8” dodano do tabeli towarów ze skróconymi polami (w "
                        "dokumencie pozostają w całości):\r\n"
                        "symbol (najwyżej 20 znaków): „ŚRUBA-M8x40-OCYNK-DI”\r\n"
                        "jednostka miary (najwyżej 30 znaków): „opakowanie zbiorcze po 100 szt”\r\n"
                        "PKWiU (najwyżej 15 znaków): „25.94.11.0-ocyn”"});
}

TEST_F(DokAutoAddMySql, DictionaryRowsWrittenBetweenTwoStoresAreSeen)
{
  Settings0->AutoAddOther = true;
  SeedInvoiceNumbering();
  SetAppDataModule(App.get());
  TDokLoader l;
  TDokStore store(C(), App.get());
  ExpectDictionaryRowsWrittenBetweenStoresSeen(C(), store, l, [&l] {
    TDokSprzedazy *s = OpenEmptyInvoice(l);
    if (s)
      s->Towary().NewTowar("S", "Usługa", "", "", "szt.", "", "", -1, 1, Currency::FromInt(100),
                           false, true, 0, Currency::FromParts(0, 2300), {}, -1, {}, "", "",
                           QDate(), {}, false);
    return s;
  });
  SetAppDataModule(nullptr);
}

// Each statement a store runs on the server, looked at through its plan
// with 300 documents and 200 goods stored, for a document that finds its
// buyer, unit and payment form stored: none reads a table of documents or
// goods whole, only the dictionaries it adds to (units, payment forms and
// their translations), which grow with what the user enters.
TEST_F(DokAutoAddMySql, NoStatementOfTheStoreReadsATableOfDocumentsWhole)
{
  Settings0->AutoAddOther = true;
  SeedInvoiceNumbering();
  SeedGoods(200, 1000);
  for (int i = 1; i <= 300; ++i)
    C().ExecSQL(
        "insert into dokument (dok_typ, numer, num_num, num_rok_mies, guid, datawyst) "
        "values (30, :n, :i, 202602, :g, '2026-02-05')",
        {{"n", QString("X%1/02/26").arg(i)}, {"i", i}, {"g", QUuid::createUuid().toString()}});
  SetAppDataModule(App.get());
  TDokLoader l;
  TDokStore store(C(), App.get());
  QStringList run;
  int32_t buyer = -1;
  for (int i = 0; i < 2; ++i) {
    TDokSprzedazy *s = OpenEmptyInvoice(l);
    ASSERT_NE(s, nullptr);
    s->Nabywca().SetID(buyer);
    s->Nabywca().SetName("Alfa");
    s->Nabywca().SetAddress("ul. Długa 1, 00-001 Warszawa");
    for (int tow : {7, 3})
      s->Towary().NewTowar("T", "Towar", "", "", "szt.", "", "", tow, 2, Currency::FromInt(10),
                           false, false, 0, Currency::FromParts(0, 2300), {}, -1, {}, "", "",
                           QDate(), {}, false);
    if (i == 1)
      C().OnTrace = [&run](TDbConnection &, const QString &sql) {
        // The statements that find rows (an insert of values finds none,
        // though the server's plan shows its table as read whole).
        static const QRegularExpression rows(QStringLiteral("^\\s*(select|update|delete)\\b"),
                                             QRegularExpression::CaseInsensitiveOption);
        if (!run.contains(sql) && rows.match(sql).hasMatch())
          run << sql;
      };
    ASSERT_NO_THROW(store.AddDok(l));
    C().OnTrace = nullptr;
    buyer = s->Nabywca().ID();
  }
  EXPECT_EQ(C().ExecSQLScalar("select ilosc from towar where towar_id = 7").toInt(), 996);
  const QStringList dictionaries = {"jm", "jml", "formaplatn", "formatplatnl"};
  ASSERT_GT(run.size(), 10);
  for (const QString &sql : run)
    for (const QString &scan : kwtest::TableScans(C(), sql))
      EXPECT_TRUE(dictionaries.contains(scan.section(' ', 0, 0))) << sql.toStdString() << "\n"
                                                                  << scan.toStdString();
  SetAppDataModule(nullptr);
}

} // namespace
