#pragma once

// Values an issued document carries that its columns cannot hold, stored
// the way the documents window stores them (TDokStore): each is refused in
// Polish naming the field, nothing of the document is written and the
// stock stays; a value at the limit is stored whole. Run on SQLite, which
// would keep anything, and on MariaDB, which would answer "Data too long"
// or "Out of range value".
#include "core/anydacmodule.h"
#include "core/appdatamodule.h"
#include "core/settings.h"
#include "core/usermessage.h"
#include "documents/doksprzedazy.h"
#include "documents/doktypes.h"
#include "documents/xmlparser.h"
#include "docwindows/dokloader.h"
#include "docwindows/dokstore.h"
#include "kwotix3/docwindows/mariadb/twousers.h"
#include "platform/dbconnection.h"

#include <gtest/gtest.h>

#include <QRegularExpression>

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

// The program's settings for one case: what a store adds to the
// dictionaries by itself (contractors; goods, units and payment forms), put
// back when the case ends, however it ends.
struct TCaseSettings
{
  TSettings Settings{TSettings::DefaultsOnly};
  TCaseSettings(bool AddContractors, bool AddOthers)
  {
    Settings.AutoAddKontrahent = AddContractors;
    Settings.AutoAddOther = Settings.AutoAddTowar = AddOthers;
    SetProgramSettings(&Settings);
  }
  ~TCaseSettings() { SetProgramSettings(nullptr); }
  TCaseSettings(const TCaseSettings &) = delete;
  TCaseSettings &operator=(const TCaseSettings &) = delete;
};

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
  const TCaseSettings settings(true, true);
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
      // As a file written elsewhere may name the country.
      {"buyer's country that is no code", 1,
       [](TDokSprzedazy &d) {
         TXmlParser p;
         p.Normalize = false;
         p.LoadFromText("<Nabywca id=\"-1\"><Nazwa>KKK Kraj</Nazwa><Adres>Ulica 1</Adres>"
                        "<KodKraju>Polska</KodKraju></Nabywca>");
         while (p.Scan())
           if (p.CurPartType == TXmlPartType::ptStartTag) {
             d.Nabywca().ScanXml(p, "Nabywca");
             break;
           }
       },
       numer + TooLong("Kraj", "2 znaki", "6 znaków"), nullptr},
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
}

// What a store did is told once its transaction has committed: goods added
// with cut texts, or goods the catalogue could not take while the document
// was issued without them, in one notice after the issue; a document
// refused tells of no goods row, as the rollback removed it.
inline void ExpectStoreNoticesShownOnceCommitted(TDbConnection &c, TAppDataModule *App)
{
  const TCaseSettings settings(false, true);
  SeedSchemeAndGoods(c, 100);
  struct Shown
  {
    QString Text;
    bool InTransaction;
  };
  QList<Shown> shown;
  TAnyDacModule *m = App->Manager();
  ASSERT_NE(m, nullptr);
  m->ShowMessageCallback = [&](const QString &t, TMsgDlgType) {
    shown.append({t, c.InTransaction()});
  };
  SetErrorMessageHook([&](const QString &t) { shown.append({t, c.InTransaction()}); });
  const QString numer = "Wystąpił błąd podczas wprowadzania dokumentu do bazy:\r\n";
  const struct
  {
    const char *What;
    std::function<void(TDokSprzedazy &)> Set; // on the one new line
    QString Error;                            // empty: issued
    QStringList Notices;                      // their starts, in one box
    int Goods;                                // goods rows after
  } cases[] = {
      // Read from a file: the editor and the import would refuse it.
      {"a unit of 59 the unit dictionary cannot hold",
       [](TDokSprzedazy &d) { d.Towary()[0]->SetJM(1, QString(59, 'j')); },
       numer + TooLong("J.m. pozycji 1", "50 znaków", "59 znaków"),
       {},
       1},
      {"a unit of 40 cut for the goods table",
       [](TDokSprzedazy &d) { d.Towary()[0]->SetJM(1, QString(40, 'j')); },
       QString(),
       {"Towar „Nowy towar” dodano do tabeli towarów ze skróconymi polami"},
       2},
      {"two goods, one whose price the catalogue cannot hold",
       [](TDokSprzedazy &d) {
         d.Towary()[0]->SetCena(Currency::FromInt(100000000));
         d.Towary().NewTowar("N2", "Drugi", "", "", "szt.", "", "", -1, 1, Currency::FromInt(10),
                             false, false, 0, Currency::FromParts(0, 2300), {}, -1, {}, "", "",
                             QDate(), {}, false);
         d.Towary()[1]->SetCena(Currency::FromInt(200000000));
       },
       QString(),
       {"Nie udało się dodać towaru „Nowy towar” do tabeli towarów.",
        "Nie udało się dodać towaru „Drugi” do tabeli towarów."},
       1},
  };
  for (const auto &k : cases) {
    SCOPED_TRACE(k.What);
    c.ExecSQL("delete from towar where towar_id <> 1");
    shown.clear();
    TDokStore store(c, App);
    TDokLoader l;
    apptest::NewInvoice(l, {-1});
    auto *d = dynamic_cast<TDokSprzedazy *>(l.Dok());
    ASSERT_NE(d, nullptr);
    k.Set(*d);
    EXPECT_EQ(Error([&] { store.AddDok(l); }), k.Error);
    EXPECT_EQ(c.ExecSQLScalar("select count(*) from towar").toInt(), k.Goods);
    if (k.Notices.isEmpty()) {
      EXPECT_TRUE(shown.isEmpty()) << shown.value(0).Text.toStdString();
      continue;
    }
    ASSERT_EQ(shown.size(), 1) << "one notice for the issue";
    EXPECT_FALSE(shown[0].InTransaction) << "told before the commit";
    const QStringList parts = shown[0].Text.split("\r\n\r\n");
    ASSERT_EQ(parts.size(), k.Notices.size()) << shown[0].Text.toStdString();
    for (int i = 0; i < parts.size(); ++i)
      EXPECT_TRUE(parts[i].startsWith(k.Notices[i])) << parts[i].toStdString();
  }
  SetErrorMessageHook(nullptr);
  m->ShowMessageCallback = nullptr;
}

// A line's quantity read from a file with more decimals than four: the
// body keeps what the amounts were computed from (six decimals at most, an
// e-invoice's), so the row, the payment and the document opened again say
// one amount.
inline void ExpectQuantityStoredAsItsAmountsWereComputed(TDbConnection &c, TAppDataModule *App)
{
  const TCaseSettings settings(false, false);
  SeedSchemeAndGoods(c, 1e9);
  const struct
  {
    const char *Ilosc, *Cena; // as a file holds them
    double Kept;
    const char *Due; // worked by hand: net rounded to grosze, plus 23 %
  } cases[] = {
      // 1,33333 × 99 999 999,9999 = 133 332 999,99986667 → 133 333 000,00 net.
      {"1,33333", "99999999.9999", 1.33333, "163999590"},
      // 0,666665 × 550 = 366,66575 → 366,67 net, 84,33 VAT.
      {"0.666665", "550", 0.666665, "451"},
      // Seven decimals: a line keeps six, 1,234568 × 1000 = 1 234,568 → 1 234,57.
      {"1,2345678", "1000", 1.234568, "1518.52"},
  };
  for (const auto &k : cases) {
    SCOPED_TRACE(k.Ilosc);
    TDokLoader l;
    TDokSprzedazy *d = NewInvoice(l, 1);
    ASSERT_NE(d, nullptr);
    QString body = d->SaveToString();
    body.replace(QRegularExpression("<Tow_Ilosc>[^<]*</Tow_Ilosc>"),
                 QString("<Tow_Ilosc>%1</Tow_Ilosc>").arg(k.Ilosc));
    body.replace(QRegularExpression("<Tow_Cena>[^<]*</Tow_Cena>"),
                 QString("<Tow_Cena>%1</Tow_Cena>").arg(k.Cena));
    l.OpenFromStream(TDokLoader::ZlibCompress(TDokLoader::ShortProlog() + body.toUtf8()));
    d = dynamic_cast<TDokSprzedazy *>(l.Dok());
    ASSERT_NE(d, nullptr);
    d->NewGUID();
    ASSERT_EQ(d->Towary().Count(), 1);
    EXPECT_DOUBLE_EQ(d->Towary()[0]->Ilosc(), k.Kept) << "as the line keeps it";
    const Currency due = *Currency::TryParse(QString(k.Due));
    EXPECT_EQ(d->DoZaplaty(), due);
    TDokStore store(c, App);
    ASSERT_EQ(Error([&] { store.AddDok(l); }), QString());
    const QVariant id = d->ID();
    EXPECT_EQ(TAppDataModule::ToCurrency(
                  c.ExecSQLScalar("select dozaplaty from dokument where dok_id = :i", {{"i", id}})),
              due);
    EXPECT_EQ(TAppDataModule::ToCurrency(c.ExecSQLScalar(
                  "select sum(amount) from payment where doc_id = :i", {{"i", id}})),
              due);
    // Opened again, twice: the body holds the quantity the amounts came from.
    for (int pass = 0; pass < 2; ++pass) {
      TDokStore again(c, App);
      auto *s = dynamic_cast<TDokSprzedazy *>(again.OpenDokToMemory(d->ID()));
      ASSERT_NE(s, nullptr);
      EXPECT_DOUBLE_EQ(s->Towary()[0]->Ilosc(), k.Kept);
      EXPECT_EQ(s->DoZaplaty(), due) << pass;
    }
  }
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
  const TCaseSettings settings(false, false);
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
}

} // namespace dokbounds
