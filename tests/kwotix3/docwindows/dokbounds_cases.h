#pragma once

// Values an issued document carries that its columns cannot hold, stored
// the way the documents window stores them (TDokStore): each is refused in
// Polish naming the field, nothing of the document is written and the
// stock stays; a value at the limit is stored whole. Run on SQLite, which
// would keep anything, and on MariaDB, which would answer "Data too long"
// or "Out of range value".
#include "core/settings.h"
#include "documents/doksprzedazy.h"
#include "documents/doktypes.h"
#include "docwindows/dokloader.h"
#include "docwindows/dokstore.h"
#include "kwotix3/docwindows/mariadb/twousers.h"
#include "platform/dbconnection.h"

#include <gtest/gtest.h>

#include <functional>

namespace dokbounds {

inline QString Error(const std::function<void()> &f)
{
  try {
    f();
  } catch (const std::exception &e) {
    return TDokument::ErrorText(e);
  }
  return QString();
}

inline QString TooLong(const char *Caption, const char *Max, const char *Given)
{
  return QString::fromUtf8("Tekst w polu \"%1\" jest za długi, aby zapisać go w bazie danych: "
                           "może mieć najwyżej %2, a ma %3.")
      .arg(QString::fromUtf8(Caption), QString::fromUtf8(Max), QString::fromUtf8(Given));
}

// A VAT invoice of 2026-03-05 with one line of Qty of goods 1, numbered by
// the scheme of type 30 unless a case sets a number.
inline TDokSprzedazy *NewInvoice(TDokLoader &l, double Qty)
{
  apptest::NewInvoice(l, {1}, Qty);
  return dynamic_cast<TDokSprzedazy *>(l.Dok());
}

// The invoices' numbering scheme and goods 1 with its stock, alone.
inline void SeedSchemeAndGoods(TDbConnection &c, double Stock)
{
  c.ExecSQL("delete from numer");
  c.ExecSQL("insert into numer (symbol, dok_typ, prefix, numer, size, sufix, reset_month, "
            "reset_year) values ('F', 30, 'F', 1, 3, '/%m/%r', 1, 1)");
  c.ExecSQL("delete from towar");
  c.ExecSQL("insert into towar (towar_id, symbol, nazwa, usluga, ukryty, ilosc) values (1, 'T1', "
            "'Towar', 0, 0, :s)",
            {{"s", Stock}});
}

inline void ExpectIssuedDocumentBoundsKept(TDbConnection &c, TAppDataModule *App)
{
  TSettings settings(TSettings::DefaultsOnly);
  settings.AutoAddKontrahent = true;
  settings.AutoAddOther = settings.AutoAddTowar = true;
  SetProgramSettings(&settings);
  SeedSchemeAndGoods(c, 100);
  const QString numer = "Wystąpił błąd podczas wprowadzania dokumentu do bazy:\r\n";
  const QString n40 = QString(36, 'N') + "/001", n41 = n40 + "X";
  // Forty characters outside the BMP: eighty UTF-16 units, forty for the server.
  QString wide40;
  for (int i = 0; i < 40; ++i)
    wide40 += QString::fromUtf8("😀");
  const struct
  {
    const char *What;
    double Qty;
    std::function<void(TDokSprzedazy &)> Set;
    QString Error;      // empty: stored
    const char *Numer;  // stored as, when stored
    double Stock = 100; // the goods' stock before
  } cases[] = {
      {"typed number of 41", 1,
       [&](TDokSprzedazy &d) {
         d.SetManualNum(true);
         d.SetNumer(n41);
       },
       numer + TooLong("Numer dokumentu", "40 znaków", "41 znaków"), nullptr},
      {"typed number of 40", 1,
       [&](TDokSprzedazy &d) {
         d.SetManualNum(true);
         d.SetNumer(n40);
       },
       QString(), "40"},
      {"typed number of 40 wide characters", 1,
       [&](TDokSprzedazy &d) {
         d.SetManualNum(true);
         d.SetNumer(wide40);
       },
       QString(), "wide"},
      {"scheme's number of 41", 1,
       [&](TDokSprzedazy &) {
         c.ExecSQL("update numer set prefix = :p, sufix = '/%m/%r//'", {{"p", QString(30, 'P')}});
       },
       numer + TooLong("Numer dokumentu", "40 znaków", "41 znaków"), nullptr},
      {"GUID of 39", 1, [](TDokSprzedazy &d) { d.SetGUID(d.GUID() + "X"); },
       numer + TooLong("GUID", "38 znaków", "39 znaków"), nullptr},
      // Goods not in the catalogue yet take the currency into their price.
      {"currency of 4", 1,
       [](TDokSprzedazy &d) {
         d.SetWaluta("EURO");
         d.Towary()[0]->SetTowID(-1);
       },
       numer + TooLong("Waluta", "3 znaki", "4 znaki"), nullptr},
      {"buyer's name of 201", 1,
       [](TDokSprzedazy &d) {
         d.Nabywca().SetName(QString(201, 'K'));
         d.Nabywca().SetAddress("Ulica 1");
       },
       numer + TooLong("Nazwa nabywcy", "200 znaków", "201 znaków"), nullptr},
      {"line's unit of 51", 1, [](TDokSprzedazy &d) { d.Towary()[0]->SetJM(1, QString(51, 'j')); },
       numer + TooLong("J.m. pozycji 1", "50 znaków", "51 znaków"), nullptr},
      {"payment form of 71", 1, [](TDokSprzedazy &d) { d.SetFormaPl(1, QString(71, 'f')); },
       numer + TooLong("Forma płatności", "70 znaków", "71 znaków"), nullptr},
      // A sale takes the stock down: -10^308 less 10^308 is below the
      // column's least, though 10^308 alone is inside it.
      {"sale taking the stock below what its column holds", 1e308, nullptr,
       numer + "Towar \"T1\" (ID 1): Liczba w polu \"Ilość (stan)\" jest poza zakresem, który "
               "można zapisać w bazie danych: dozwolone są liczby od -1,7976931 · 10^308 do "
               "1,7976931 · 10^308.",
       nullptr, -1e308},
  };
  for (const auto &k : cases) {
    SCOPED_TRACE(k.What);
    c.ExecSQL("update towar set ilosc = :s", {{"s", k.Stock}});
    const int docs = c.ExecSQLScalar("select count(*) from dokument").toInt();
    TDokStore store(c, App);
    TDokLoader l;
    TDokSprzedazy *d = NewInvoice(l, k.Qty);
    ASSERT_NE(d, nullptr);
    if (k.Set)
      k.Set(*d);
    const double stock = c.ExecSQLScalar("select ilosc from towar where towar_id = 1").toDouble();
    EXPECT_EQ(Error([&] { store.AddDok(l); }), k.Error);
    c.ExecSQL("update numer set prefix = 'F', sufix = '/%m/%r'");
    if (!k.Error.isEmpty()) {
      EXPECT_EQ(c.ExecSQLScalar("select count(*) from dokument").toInt(), docs);
      EXPECT_EQ(c.ExecSQLScalar("select count(*) from kontrahent where nazwa like 'KKK%'").toInt(),
                0);
      EXPECT_EQ(c.ExecSQLScalar("select count(*) from towar").toInt(), 1);
      EXPECT_DOUBLE_EQ(c.ExecSQLScalar("select ilosc from towar where towar_id = 1").toDouble(),
                       stock);
      continue;
    }
    const QString want = QString(k.Numer) == "wide" ? wide40 : n40;
    EXPECT_EQ(c.ExecSQLScalar("select numer from dokument where dok_id = :i", {{"i", d->ID()}})
                  .toString(),
              want);
  }
  SetProgramSettings(nullptr);
}

// A number typed again when the document is stored again goes through the
// same check.
inline void ExpectStoredAgainNumberKept(TDbConnection &c, TAppDataModule *App)
{
  TDokStore store(c, App);
  TDokLoader l;
  TDokSprzedazy *d = NewInvoice(l, 1);
  ASSERT_NE(d, nullptr);
  d->SetManualNum(true);
  d->SetNumer("FV/1");
  store.AddDok(l);
  d->SetNumer(QString(41, 'N'));
  EXPECT_EQ(Error([&] { store.UpdateDok(l); }),
            "Wystąpił błąd podczas wprowadzania dokumentu do tabeli. Treść błędu:\r\n" +
                TooLong("Numer dokumentu", "40 znaków", "41 znaków"));
  EXPECT_EQ(
      c.ExecSQLScalar("select numer from dokument where dok_id = :i", {{"i", d->ID()}}).toString(),
      "FV/1");
}

// Goods sold by weight or length: the stock moves exactly as the documents
// do. Fifty sales of 0,013 from 100 000 leave 99 999,35 (a 4-byte float
// column keeps 99 999,20), and a sale of 0,001 is not lost.
inline void ExpectFractionalSalesMoveTheStockAsTheDocuments(TDbConnection &c, TAppDataModule *App)
{
  TSettings settings(TSettings::DefaultsOnly);
  settings.AutoAddKontrahent = settings.AutoAddTowar = settings.AutoAddOther = false;
  SetProgramSettings(&settings);
  SeedSchemeAndGoods(c, 100000);
  const auto stock = [&] {
    return c.ExecSQLScalar("select ilosc from towar where towar_id = 1").toDouble();
  };
  TDokStore store(c, App);
  for (int i = 0; i < 50; ++i) {
    TDokLoader l;
    NewInvoice(l, 0.013);
    ASSERT_EQ(Error([&] { store.AddDok(l); }), QString()) << i;
  }
  EXPECT_NEAR(stock(), 99999.35, 1e-9);
  EXPECT_NEAR(c.ExecSQLScalar("select sum(ilosc) from dokmag where towar_id = 1").toDouble(), 0.65,
              1e-12);
  TDokLoader l;
  NewInvoice(l, 0.001);
  EXPECT_EQ(Error([&] { store.AddDok(l); }), QString());
  EXPECT_NEAR(stock(), 99999.349, 1e-9);
  SetProgramSettings(nullptr);
}

} // namespace dokbounds
