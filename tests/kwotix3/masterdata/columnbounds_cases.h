#pragma once

// Values a column cannot hold, a number or a text, written through the
// program's own paths (a dataset's Post, a warehouse document's save): each
// is refused in Polish naming the field, nothing is written, and a value at
// the limit is stored exactly. Run on SQLite, which would keep anything, and
// on MariaDB, which would answer "Out of range value for column ..." or
// "Data too long for column ...".
#include "core/exception.h"
#include "documents/doktowarowy.h"
#include "masterdata/przyjtow.h"
#include "masterdata/stordok.h"
#include "platform/dbconnection.h"
#include "platform/dbdataset.h"

#include <gtest/gtest.h>

#include <functional>

#include <cfloat>
#include <limits>
#include <memory>

namespace boundstest {

inline QString Range(const char *Caption, const char *From, const char *To)
{
  return QString::fromUtf8("Liczba w polu \"%1\" jest poza zakresem, który można zapisać w bazie "
                           "danych: dozwolone są liczby od %2 do %3.")
      .arg(QString::fromUtf8(Caption), QString::fromUtf8(From), QString::fromUtf8(To));
}

inline QString TooLong(const char *Caption, const char *Max, const char *Given)
{
  return QString::fromUtf8("Tekst w polu \"%1\" jest za długi, aby zapisać go w bazie danych: "
                           "może mieć najwyżej %2, a ma %3.")
      .arg(QString::fromUtf8(Caption), QString::fromUtf8(Max), QString::fromUtf8(Given));
}

inline QString Error(const std::function<void()> &f)
{
  try {
    f();
  } catch (const Exception &e) {
    return e.Message();
  } catch (const std::exception &e) {
    return QString::fromUtf8(e.what());
  }
  return QString();
}

inline void ExpectColumnBoundsKept(TDbConnection &c)
{
  const QString rabat = Range("Rabat [%]", "-99,9999", "99,9999");
  const QString termin = Range("Termin płatn.", "-2 147 483 648", "2 147 483 647");
  const QString ilosc = Range("Ilość (stan)", "-1,7976931 · 10^308", "1,7976931 · 10^308");
  const QString nazwa = TooLong("Nazwa firmy lub imię i nazwisko", "200 znaków", "201 znaków");
  const double inf = std::numeric_limits<double>::infinity();
  QString wide200; // two hundred characters for the server, four hundred UTF-16 units
  for (int i = 0; i < 200; ++i)
    wide200 += QString::fromUtf8("😀");
  const QString cena = Range("Cena", "-99 999 999,9999", "99 999 999,9999");
  c.ExecSQL("insert into kontrahent (kontr_id, symbol, nazwa, adres) values (7, 'K', 'F', 'A')");
  c.ExecSQL("insert into towar (towar_id, symbol, nazwa) values (5, 'T5', 'Towar 5')");
  const struct
  {
    const char *Table, *Key, *Column;
    QVariant Value;
    QString Error;  // empty: stored
    QString Stored; // what the stored value equals, as SQL, or a condition on %1
  } cases[] = {
      {"kontrahent", "kontr_id", "rabat", "100", rabat, nullptr},
      {"kontrahent", "kontr_id", "rabat", "150.5", rabat, nullptr},
      {"kontrahent", "kontr_id", "rabat", "-100", rabat, nullptr},
      // Rounded to four decimals by the server it would be 100.
      {"kontrahent", "kontr_id", "rabat", 99.99996, rabat, nullptr},
      {"kontrahent", "kontr_id", "rabat", "99.9999", QString(), "99.9999"},
      // ... and this one 99.9999, which fits (SQLite keeps it as it came).
      {"kontrahent", "kontr_id", "rabat", 99.99994, QString(), "round(%1, 4) = 99.9999"},
      {"kontrahent", "kontr_id", "rabat", "-99.99994", QString(), "round(%1, 4) = -99.9999"},
      {"kontrahent", "kontr_id", "termin", qint64(2147483648), termin, nullptr},
      {"kontrahent", "kontr_id", "termin", 2147483647, QString(), "2147483647"},
      {"towar", "towar_id", "ilosc", inf, ilosc, nullptr},
      {"towar", "towar_id", "ilosc", -inf, ilosc, nullptr},
      {"towar", "towar_id", "ilosc", 1e303, QString(), "1e303"},
      {"towar", "towar_id", "ilosc", 12.5, QString(), "12.5"},
      {"towar", "towar_id", "ilosc", 1.123456789, QString(), "1.123456789"},
      // Texts: at most as many characters as the column holds, counted as
      // the server counts them; a column an upgrade step added is known too.
      {"kontrahent", "kontr_id", "nazwa", QString(201, 'N'), nazwa, nullptr},
      {"kontrahent", "kontr_id", "nazwa", QString(200, 'N'), QString(),
       "'" + QString(200, 'N') + "'"},
      {"kontrahent", "kontr_id", "nazwa", wide200, QString(), "'" + wide200 + "'"},
      {"kontrahent", "kontr_id", "kraj", "PLX", TooLong("Kraj", "2 znaki", "3 znaki"), nullptr},
      {"towar", "towar_id", "symbol", QString(21, 'S'), TooLong("Symbol", "20 znaków", "21 znaków"),
       nullptr},
      {"tow_cena", "cena_id", "cena", "100000000", cena, nullptr},
      {"tow_cena", "cena_id", "cena", "99999999.9999", QString(), "99999999.9999"},
  };
  for (const auto &k : cases) {
    SCOPED_TRACE(QString("%1.%2 = %3").arg(k.Table, k.Column, k.Value.toString()).toStdString());
    c.ExecSQL("delete from tow_cena");
    c.ExecSQL("insert into tow_cena (cena_id, towar_id, cena, jestbrutto, waluta, stawkavat) "
              "values (3, 5, 1, 0, 'PLN', 23)");
    c.ExecSQL("update kontrahent set rabat = 5, termin = 14");
    c.ExecSQL("update towar set ilosc = 2");
    const QString col = QString::fromUtf8(k.Column), table = QString::fromUtf8(k.Table);
    const QString read = QString("select %1 from %2").arg(col, table);
    const QString before = c.ExecSQLScalar(read).toString();
    TDbDataset ds;
    ds.Connection = &c;
    ds.TableName = table;
    ds.KeyFields = {QString::fromUtf8(k.Key)};
    ds.IndexFieldNames = ds.KeyFields.first();
    ds.Open();
    ds.Edit();
    ds.SetField(col, k.Value);
    EXPECT_EQ(Error([&] { ds.Post(); }), k.Error);
    if (!k.Stored.isEmpty()) {
      // Compared as values: the engines print decimals each their own way.
      const QString holds =
          k.Stored.contains("%1") ? k.Stored.arg(col) : QString("%1 = %2").arg(col, k.Stored);
      EXPECT_EQ(
          c.ExecSQLScalar(QString("select count(*) from %1 where %2").arg(table, holds)).toInt(),
          1);
    } else {
      ds.Cancel();
      EXPECT_EQ(c.ExecSQLScalar(read).toString(), before) << "nothing written";
    }
  }
}

// A receipt into warehouse Stor from contractor 7 of one line of goods 5.
inline TTowarMag &FillReceipt(TDokMagazynowy &d, int Stor, double Qty, Currency Price)
{
  d.SetMagDokTyp(1);
  d.SetDataWyst(QDate(2026, 2, 10));
  d.SetDataCzynnosci(QDate(2026, 2, 10));
  d.Magazyn().SetID(Stor);
  d.Kontrahent().SetID(7);
  d.Kontrahent().SetName("Firma");
  d.Kontrahent().SetAddress("Ulica 1");
  d.Kontrahent().SetCountryCode("PL");
  auto *t = new TTowarMag;
  t->SetTowID(5);
  t->SetSymbol("T5");
  t->SetNazwa(0, "Towar 5");
  t->SetJM(1, "szt");
  t->SetIlosc(Qty);
  t->SetCena(Price);
  d.Towary().Add(t);
  return *t;
}

// A warehouse receipt whose line the columns cannot hold is refused before
// its number is taken; nothing of it is stored.
inline void ExpectWarehouseLinesKept(TDbConnection &c)
{
  c.ExecSQL("insert into storage (symbol, name, currency, added_by) values ('MAG', 'M', 'PLN', 1)");
  const int stor = c.ExecSQLScalar("select max(stor_id) from storage").toInt();
  const struct
  {
    double Qty;
    const char *Price;
    QString Error;
  } cases[] = {
      {1e40, "1", "Pozycja 1 (T5): " + Range("Ilość", "-99 999 999,9999", "99 999 999,9999")},
      {100000000, "1", "Pozycja 1 (T5): " + Range("Ilość", "-99 999 999,9999", "99 999 999,9999")},
      {1, "100000000", "Pozycja 1 (T5): " + Range("Cena", "-99 999 999,9999", "99 999 999,9999")},
  };
  for (const auto &k : cases) {
    SCOPED_TRACE(k.Qty);
    TDokMagazynowy d;
    FillReceipt(d, stor, k.Qty, Currency::Parse(QString::fromUtf8(k.Price)));
    EXPECT_EQ(Error([&] { TStorDokStore(c, 1).SaveStorDok(d); }), k.Error);
    for (const char *table : {"storedoc", "stordoc_item", "storeprod"})
      EXPECT_EQ(c.ExecSQLScalar(QString("select count(*) from %1").arg(table)).toInt(), 0) << table;
  }
}

// A warehouse receipt whose texts are longer than their columns is refused
// before its number is taken, naming the field; at the limit it is stored.
inline void ExpectWarehouseTextsKept(TDbConnection &c)
{
  // 100 characters, the last past U+FFFF.
  static const QString KIssuer = QString(99, 'W') + QString::fromUcs4(U"\U0001F600");
  c.ExecSQL("insert into kontrahent (kontr_id, symbol, nazwa, adres) values (7, 'K', 'F', 'A')");
  c.ExecSQL("insert into towar (towar_id, symbol, nazwa) values (5, 'T5', 'Towar 5')");
  c.ExecSQL("insert into storage (symbol, name, currency, added_by) values ('MAG', 'M', 'PLN', 1)");
  const int stor = c.ExecSQLScalar("select max(stor_id) from storage").toInt();
  const struct
  {
    const char *What;
    std::function<void(TDokMagazynowy &, TTowarMag &)> Set;
    QString Error; // empty: stored
  } cases[] = {
      {"confirming document of 51",
       [](TDokMagazynowy &d, TTowarMag &) { d.SetDokumentPotw(QString(51, 'D')); },
       TooLong("Dokument potwierdzający", "50 znaków", "51 znaków")},
      {"contractor's name of 201",
       [](TDokMagazynowy &d, TTowarMag &) { d.Kontrahent().SetName(QString(201, 'F')); },
       TooLong("Nazwa kontrahenta", "200 znaków", "201 znaków")},
      {"place of 31", [](TDokMagazynowy &, TTowarMag &t) { t.SetPlace(QString(31, 'P')); },
       "Pozycja 1 (T5): " + TooLong("Położenie", "30 znaków", "31 znaków")},
      {"serial number of 51",
       [](TDokMagazynowy &, TTowarMag &t) { t.SetSerialNum(QString(51, 'S')); },
       "Pozycja 1 (T5): " + TooLong("Numer seryjny", "50 znaków", "51 znaków")},
      {"unit of 51", [](TDokMagazynowy &, TTowarMag &t) { t.SetJM(1, QString(51, 'j')); },
       "Pozycja 1 (T5): " + TooLong("J.m.", "50 znaków", "51 znaków")},
      {"issuer of 101", [](TDokMagazynowy &d, TTowarMag &) { d.SetWystawil(KIssuer + 'W'); },
       TooLong("Wystawił", "100 znaków", "101 znaków")},
      {"every text at its limit",
       [](TDokMagazynowy &d, TTowarMag &t) {
         d.SetDokumentPotw(QString(50, 'D'));
         d.Kontrahent().SetName(QString(200, 'F'));
         t.SetPlace(QString(30, 'P'));
         t.SetPackage(QString(30, 'O'));
         t.SetSerialNum(QString(50, 'S'));
         t.SetJM(1, QString(50, 'j'));
         d.SetWystawil(KIssuer);
       },
       QString()},
  };
  for (const auto &k : cases) {
    SCOPED_TRACE(k.What);
    TDokMagazynowy d;
    k.Set(d, FillReceipt(d, stor, 1, Currency::FromInt(1)));
    EXPECT_EQ(Error([&] { TStorDokStore(c, 1).SaveStorDok(d); }), k.Error);
    EXPECT_EQ(c.ExecSQLScalar("select count(*) from storedoc").toInt(), k.Error.isEmpty() ? 1 : 0);
  }
  EXPECT_EQ(c.ExecSQLScalar("select related_doc from storedoc").toString(), QString(50, 'D'));
  EXPECT_EQ(c.ExecSQLScalar("select serialnum from storeprod").toString(), QString(50, 'S'));
  EXPECT_EQ(c.ExecSQLScalar("select wystawil from storedoc").toString(), KIssuer);
}

// The simple goods receipt adds to a stock of a DOUBLE column: what the
// column cannot hold after the addition is refused naming the goods, and the
// whole booking is rolled back; fractions are kept as booked.
inline void ExpectStockBookingsKept(TDbConnection &c)
{
  const QString ilosc =
      "Towar \"T5\" (ID 5): " + Range("Ilość (stan)", "-1,7976931 · 10^308", "1,7976931 · 10^308");
  c.ExecSQL("insert into towar (towar_id, symbol, nazwa) values (4, 'T4', 'Towar 4'), (5, 'T5', "
            "'Towar 5')");
  const struct
  {
    QVariant Stock; // of goods 5 before
    double Qty;
    QString Error;
    double After;
  } cases[] = {
      {1.7e308, 1e308, ilosc, 0},
      {-1.7e308, -1e308, ilosc, 0},
      {2.0, 12.5, QString(), 14.5},
      {QVariant(), 3e38, QString(), 3e38},
      {100000.0, 0.001, QString(), 100000.001},
      {QVariant(), 1e300, QString(), 1e300},
  };
  for (const auto &k : cases) {
    SCOPED_TRACE(QString("%1 + %2").arg(k.Stock.toString()).arg(k.Qty).toStdString());
    c.ExecSQL("update towar set ilosc = 1 where towar_id = 4");
    c.ExecSQL("update towar set ilosc = :s where towar_id = 5", {{"s", k.Stock}});
    const QString before = c.ExecSQLScalar("select ilosc from towar where towar_id = 5").toString();
    // Goods 4 first: its addition is taken back with the refusal.
    EXPECT_EQ(Error([&] { BookPrzyjTow(c, {{4, 1}, {5, k.Qty}}); }), k.Error);
    const QVariant now = c.ExecSQLScalar("select ilosc from towar where towar_id = 5");
    if (k.Error.isEmpty()) {
      EXPECT_DOUBLE_EQ(now.toDouble(), k.After);
      EXPECT_EQ(c.ExecSQLScalar("select ilosc from towar where towar_id = 4").toDouble(), 2);
    } else {
      EXPECT_EQ(now.toString(), before) << "nothing written";
      EXPECT_EQ(c.ExecSQLScalar("select ilosc from towar where towar_id = 4").toDouble(), 1);
    }
  } // Receipts of typed fractions add up to what was typed.
  c.ExecSQL("update towar set ilosc = null where towar_id = 5");
  BookPrzyjTow(c, {{5, 0.2}});
  BookPrzyjTow(c, {{5, 0.1}});
  EXPECT_EQ(c.ExecSQLScalar("select ilosc from towar where towar_id = 5").toDouble(), 0.3);
}

} // namespace boundstest
