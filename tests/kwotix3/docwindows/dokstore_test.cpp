#include "core/formatsettings.h"
#include "core/gridtext.h"
#include "core/settings.h"
#include "documents/dokkorekta.h"
#include "documents/dokksefbase.h"
#include "documents/dokksefkorekta.h"
#include "documents/doksprzedazy.h"
#include "documents/doktypes.h"
#include "documents/langtexts.h"
#include "docwindows/dokstore.h"
#include "kwotix3/core/appdbfixture.h"
#include "kwotix3/docwindows/dictseen_cases.h"
#include "platform/dbquery.h"
#include "support/queryplan.h"

#include <QFile>

using namespace apptest;

namespace {

class DokStoreTest : public AppDbTest
{
protected:
  void SetUp() override
  {
    AppDbTest::SetUp();
    Module->ADManagerOnStartup();
    ASSERT_TRUE(C().Connected());
    SetLangTexts(0);
    Store = std::make_unique<TDokStore>(C());
    Store->DokLoader.DokFactory = [](int32_t typ) { return std::make_unique<TDokument>(typ); };
  }
  void TearDown() override
  {
    Store.reset();
    AppDbTest::TearDown();
  }
  TDbConnection &C() { return Module->MainADConnection; }
  // A `dokument` row and a loader holding its document.
  int Row(TDokLoader &loader, const QString &numer, const QString &guidInRow = {})
  {
    TDokument d(501);
    d.Clear();
    d.SetNumer(numer);
    loader.OpenFromStream(
        TDokLoader::ZlibCompress(TDokLoader::ShortProlog() + d.SaveToString().toUtf8()));
    C().ExecSQL("insert into dokument (dok_typ, numer, num_rok_mies, guid) values (501, :n, "
                "202603, :g)",
                {{"n", numer}, {"g", guidInRow.isEmpty() ? loader.Dok()->GUID() : guidInRow}});
    const int id = C().ExecSQLScalar("select max(dok_id) from dokument").toInt();
    loader.Dok()->SetIDHard(id);
    return id;
  }
  QString Error(const std::function<void()> &fn)
  {
    try {
      fn();
    } catch (const Exception &e) {
      return e.Message();
    }
    return "no error";
  }
  std::unique_ptr<TDokStore> Store;
};

TEST_F(DokStoreTest, BlobIsWrittenOnceAndReadBack)
{
  TDokLoader issuing;
  issuing.DokFactory = Store->DokLoader.DokFactory;
  const int id = Row(issuing, "F/1/03/26");
  Store->WriteDokToBlob(&issuing);
  Store->WriteDokToBlob(&issuing); // a second write replaces the row
  EXPECT_EQ(Count(C(), "dokblob"), 1);
  const QByteArray stored =
      C().ExecSQLScalar("select fileblob from dokblob where dok_id=:i", {{"i", id}}).toByteArray();
  EXPECT_EQ(stored, issuing.SaveToBlob());

  TDokument *d = Store->OpenDokToMemory(id);
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(d->GUID(), issuing.Dok()->GUID());
  EXPECT_EQ(d->Numer(), "F/1/03/26");
  EXPECT_EQ(d->ID(), id);
  EXPECT_FALSE(d->Modified());

  TDokLoader second;
  second.DokFactory = Store->DokLoader.DokFactory;
  const int id2 = Row(second, "F/2/03/26");
  Store->WriteDokToBlob(&second);
  TDokument *d2 = Store->OpenDokToMemory(id2);
  EXPECT_EQ(d2, Store->DokLoader.Dok());
  EXPECT_EQ(d2->Numer(), "F/2/03/26");
}

TEST_F(DokStoreTest, MissingOrForeignDocumentsAreRefused)
{
  EXPECT_EQ(Error([&] { Store->OpenDokToMemory(-1); }),
            "OpenDokToMemory: Nie można załadować dokumentu. Nie ustalono ID dokumentu.");
  TDokLoader l;
  l.DokFactory = Store->DokLoader.DokFactory;
  const int id = Row(l, "F/3");
  const QString guid = l.Dok()->GUID();
  EXPECT_EQ(Error([&] { Store->OpenDokToMemory(id); }),
            "OpenDokToMemory: Nie można załadować dokumentu. Strumień ma zerową długość.\r\n" +
                DokTypeName(501) + " F/3(ID: " + QString::number(id) + ". GUID:" + guid + ")");
  // A blob whose document is not the row's.
  const int other = Row(l, "F/4", "{00000000-0000-0000-0000-000000000000}");
  Store->WriteDokToBlob(&l);
  EXPECT_EQ(Error([&] { Store->OpenDokToMemory(other); }),
            "Załadowany dokument ma nieprawidłowy GUID: " + l.Dok()->GUID());
}

class AddDokTest : public DokStoreTest
{
protected:
  void SetUp() override
  {
    DokStoreTest::SetUp();
    Store = std::make_unique<TDokStore>(C(), App.get());
    Settings0 = std::make_unique<TSettings>(TSettings::DefaultsOnly);
    SetProgramSettings(Settings0.get());
    Loader.DokFactory = [](int32_t typ) { return CreateDokOfClass(*DokTypeClass(typ)); };
    for (int typ : {30, 50, 199, 230, 501, 550})
      C().ExecSQL("insert into numer (symbol, dok_typ, prefix, numer, size, sufix, reset_month, "
                  "reset_year) values ('F', :t, 'F', 1, 3, '/%m/%r', 1, 1)",
                  {{"t", typ}});
    C().ExecSQL("insert into towar (nazwa, ilosc) values ('Śruba', 10)");
    TowId = C().ExecSQLScalar("select max(towar_id) from towar").toInt();
  }
  // A document of a type, issued 2026-03-05, one line of 2 x 50.00 net at
  // 23 % (gross 123.00) taken from the warehouse, paid as given.
  TDokSprzedazy *New(int32_t typ, Currency paid = {}, bool paidInFull = false)
  {
    TDokument d(typ);
    Loader.OpenFromStream(
        TDokLoader::ZlibCompress(TDokLoader::ShortProlog() + CreateBody(typ).toUtf8()));
    auto *s = dynamic_cast<TDokSprzedazy *>(Loader.Dok());
    s->NewGUID();
    s->SetDataWyst(QDate(2026, 3, 5));
    s->SetDataSprz(QDate(2026, 3, 5));
    s->SetTerminPlatnosci(QDate(2026, 3, 19));
    s->SetFormaPl(1, "Przelew");
    s->Towary().NewTowar("S1", "Śruba", "", "", "szt.", "", "", TowId, 2, Currency::FromInt(50),
                         false, false, 0, Currency::FromParts(0, 2300), {}, -1, {}, "", "", QDate(),
                         {}, false);
    s->SetZaplacono(paid);
    s->SetZaplaconoCalosc(paidInFull);
    return s;
  }
  static QString CreateBody(int32_t typ)
  {
    auto d = CreateDokOfClass(*DokTypeClass(typ));
    d->Clear();
    return d->SaveToString();
  }
  static void Line(TTowary &list, int towId, double qty)
  {
    list.NewTowar("", "T", "", "", "szt.", "", "", towId, qty, Currency::FromInt(10), false, false,
                  0, Currency::FromParts(0, 2300), {}, -1, {}, "", "", QDate(), {}, false);
  }
  int NewGoods()
  {
    C().ExecSQL("insert into towar (nazwa, ilosc) values ('T', 10)");
    return C().ExecSQLScalar("select max(towar_id) from towar").toInt();
  }
  // Everything AddDok may touch, as one text.
  QString Snapshot()
  {
    QStringList s;
    for (const char *q :
         {"select count(*) from dokument", "select count(*) from dokblob",
          "select count(*) from payment", "select group_concat(numer) from numer",
          "select ilosc from towar where towar_id = (select max(towar_id) from towar)",
          "select count(*) from formaplatn", "select count(*) from dokmag"})
      s << C().ExecSQLScalar(q).toString();
    return s.join(" | ");
  }
  QStringList Payments(int id)
  {
    TDbQuery q(&C());
    q.SetSQL("select amount, currency, confirmed is not null from payment where doc_id = :d "
             "order by paym_id");
    q.Bind("d", id);
    q.Open();
    QStringList out;
    for (; !q.Eof(); q.Next())
      out << QString("%1 %2 %3")
                 .arg(q.AsFloat(0))
                 .arg(q.AsString(1))
                 .arg(q.AsInteger(2) ? "+" : "?");
    return out;
  }
  void TearDown() override
  {
    SetProgramSettings(nullptr);
    Settings0.reset();
    DokStoreTest::TearDown();
  }
  std::unique_ptr<TSettings> Settings0;
  TDokLoader Loader;
  int TowId = 0;
};

TEST_F(AddDokTest, StoresRowBlobNumberPaymentsAndStock)
{
  struct Case
  {
    const char *what;
    Currency paid;
    bool full;
    QStringList payments;
  } cases[] = {
      {"paid in full", {}, true, {"123 PLN +"}},
      {"unpaid", {}, false, {"123 PLN ?"}},
      {"partly paid", Currency::FromInt(23), false, {"23 PLN +", "100 PLN ?"}},
      {"overpaid", Currency::FromInt(150), false, {"150 PLN +", "-27 PLN ?"}},
  };
  int n = 1;
  for (const Case &c : cases) {
    TDokSprzedazy *d = New(30, c.paid, c.full);
    Store->AddDok(Loader);
    ASSERT_GE(d->ID(), 0) << c.what;
    EXPECT_EQ(d->Numer(), QString("F%1/03/26").arg(n, 3, 10, QChar('0'))) << c.what;
    EXPECT_EQ(Payments(d->ID()), c.payments) << c.what;
    TDbQuery row(&C());
    row.SetSQL("select numer, dok_typ, num_num, num_rok_mies, guid, dozaplaty, termin from "
               "dokument where dok_id = :i");
    row.Bind("i", d->ID());
    row.Open();
    EXPECT_EQ(row.AsString(0), d->Numer());
    EXPECT_EQ(row.AsInteger(2), n);
    EXPECT_EQ(row.AsInteger(3), 202603);
    EXPECT_EQ(row.AsString(4), d->GUID());
    EXPECT_DOUBLE_EQ(row.AsFloat(5), 123);
    EXPECT_EQ(row.Field("termin").toDate(), QDate(2026, 3, 19));
    // The stored blob opens as the same document.
    TDokument *back = Store->OpenDokToMemory(d->ID());
    EXPECT_EQ(back->GUID(), d->GUID());
    EXPECT_EQ(back->Numer(), d->Numer());
    ++n;
  }
  EXPECT_EQ(C().ExecSQLScalar("select numer from numer where dok_typ = 30").toInt(), 5);
  EXPECT_EQ(
      C().ExecSQLScalar("select ilosc from towar where towar_id = :i", {{"i", TowId}}).toDouble(),
      10 - 4 * 2);
}

// Sales of typed fractions leave the stock that was typed, not a float sum
// (0,1 then 0,2 from 10 is 9,7), and an older stock with noise is mended at
// its next change.
TEST_F(AddDokTest, FractionsSoldLeaveTheStockAsTyped)
{
  const auto stock = [&] {
    return C().ExecSQLScalar("select ilosc from towar where towar_id = :i", {{"i", TowId}});
  };
  for (const double start : {10.0, 10.000000000000002}) {
    C().ExecSQL("update towar set ilosc = :s where towar_id = :i", {{"s", start}, {"i", TowId}});
    for (const double q : {0.1, 0.2}) {
      TDokSprzedazy *d = New(30);
      d->Towary().Clear();
      Line(d->Towary(), TowId, q);
      Store->AddDok(Loader);
    }
    EXPECT_EQ(stock().toDouble(), 9.7) << start;
    EXPECT_EQ(GridValueText(stock()), QString("9") + FormatSettings().DecimalSeparator + "7");
  }
}

TEST_F(AddDokTest, NotesAndTemporaryWZKeepNoAmountsOrPayments)
{
  for (int typ : {50, 199}) {
    TDokSprzedazy *d = New(typ, Currency::FromInt(10));
    Store->AddDok(Loader);
    EXPECT_TRUE(Payments(d->ID()).isEmpty()) << typ;
    const QString cols = typ == 50 ? "datasprz, termin, dozaplaty, pozdozapl"
                                   : "termin, waluta, dozaplaty, pozdozapl";
    EXPECT_EQ(C().ExecSQLScalar("select count(*) from dokument where dok_id = :i and coalesce(" +
                                    cols + ") is null",
                                {{"i", d->ID()}})
                  .toInt(),
              1)
        << typ;
  }
  // Neither lowers stock.
  EXPECT_EQ(
      C().ExecSQLScalar("select ilosc from towar where towar_id = :i", {{"i", TowId}}).toDouble(),
      10);
}

TEST_F(AddDokTest, FailuresLeaveTheDatabaseAndTheDocumentAsTheyWere)
{
  TDokSprzedazy *first = New(30);
  Store->AddDok(Loader);
  EXPECT_EQ(ProgramSettings()->LastNumerId, first->NumerId());
  const QString guid = first->GUID();
  const QString before = Snapshot();

  struct Case
  {
    const char *what;
    std::function<void(TDokSprzedazy *)> prepare;
    QString message;
  } cases[] = {
      {"same GUID", [&](TDokSprzedazy *d) { d->SetGUID(guid); },
       "Dokument o takim GUID już istnieje w bazie danych."},
      {"same GUID in other letter case", [&](TDokSprzedazy *d) { d->SetGUID(guid.toLower()); },
       "Dokument o takim GUID już istnieje w bazie danych."},
      {"failure before the commit",
       [&](TDokSprzedazy *) { Store->FailAfterStoring = [] { throw Exception("awaria"); }; },
       "awaria"},
      {"no scheme for the type",
       [&](TDokSprzedazy *) { C().ExecSQL("update numer set dok_typ = 31 where dok_typ = 30"); },
       "Nie można wygenerować numeru dokumentu! Brak pasującej numeracji dla tego dokumentu."},
      {"hand-typed number with ???",
       [&](TDokSprzedazy *d) {
         d->SetManualNum(true);
         d->SetNumer("F\?\?\?/03/26");
       },
       "Nie podano poprawnego numeru. Dokument nie może być wystawiony."},
      // Checked against the columns on either engine, as the server would.
      {"an amount due the column cannot hold",
       [&](TDokSprzedazy *d) {
         d->Towary().NewTowar("S2", "Statek", "", "", "szt.", "", "", TowId, 1,
                              Currency::FromInt(20000000000), false, false, 0,
                              Currency::FromParts(0, 2300), {}, -1, {}, "", "", QDate(), {}, false);
       },
       "Liczba w polu \"Do zapłaty\" jest poza zakresem, który można zapisać w bazie danych: "
       "dozwolone są liczby od -9 999 999 999,99 do 9 999 999 999,99."},
      // Paid over a large amount due: a payment holds what an amount due
      // holds (over 9 840 000 000 due, 10 000 000 000 paid), no more.
      {"a payment the column cannot hold",
       [&](TDokSprzedazy *d) {
         d->Towary().NewTowar("S3", "Statek", "", "", "szt.", "", "", TowId, 1,
                              Currency::FromInt(8000000000), false, false, 0,
                              Currency::FromParts(0, 2300), {}, -1, {}, "", "", QDate(), {}, false);
         d->SetZaplacono(Currency::FromInt(10000000000));
       },
       "Liczba w polu \"Zapłacono\" jest poza zakresem, który można zapisać w bazie danych: "
       "dozwolone są liczby od -9 999 999 999,9999 do 9 999 999 999,9999."},
  };
  for (const Case &c : cases) {
    TDokSprzedazy *d = New(30, Currency::FromInt(5));
    d->Nabywca().SetID(-7);
    d->SetNumer("tymczasowy");
    c.prepare(d);
    const QString numer = d->Numer();
    ProgramSettings()->AutoAddKontrahent = true;
    d->Nabywca().SetName("Nowy Kontrahent");
    d->Nabywca().SetAddress("ul. Polna 1");
    try {
      Store->AddDok(Loader);
      ADD_FAILURE() << c.what << ": no error";
    } catch (const Exception &e) {
      EXPECT_EQ(e.Message(),
                "Wystąpił błąd podczas wprowadzania dokumentu do bazy:\r\n" + c.message)
          << c.what;
    }
    Store->FailAfterStoring = nullptr;
    C().ExecSQL("update numer set dok_typ = 30 where dok_typ = 31");
    EXPECT_EQ(Snapshot(), before) << c.what;
    EXPECT_EQ(d->ID(), -1) << c.what;
    EXPECT_EQ(d->Nabywca().ID(), -7) << c.what; // a retry does not add the contractor twice
    EXPECT_EQ(d->Numer(), numer) << c.what;
    EXPECT_EQ(Count(C(), "kontrahent"), 0) << c.what;
  }
}

TEST_F(AddDokTest, HandTypedNumberIsTrimmedAndLeavesTheScheme)
{
  TDokSprzedazy *d = New(30);
  d->SetManualNum(true);
  d->SetNumer("  FV/R/7  ");
  d->SetNum_num(7);
  Store->AddDok(Loader);
  EXPECT_EQ(d->Numer(), "FV/R/7");
  EXPECT_EQ(C().ExecSQLScalar("select numer from dokument where dok_id = :i", {{"i", d->ID()}})
                .toString(),
            "FV/R/7");
  EXPECT_EQ(C().ExecSQLScalar("select numer from numer where dok_typ = 30").toInt(), 1);
}

TEST_F(AddDokTest, UpdateKeepsPaymentsStockAndTheRecordedRemainder)
{
  TDokSprzedazy *other = New(30);
  Store->AddDok(Loader);
  const QString otherNumer = other->Numer();
  TDokSprzedazy *d = New(30, Currency::FromInt(23));
  Store->AddDok(Loader);
  const int id = d->ID();
  // A payment recorded later in the documents table.
  C().ExecSQL("insert into payment (paymenttype_id, user_id, doc_id, added, amount, currency, "
              "confirmed) values (1, 0, :d, '2026-03-10', 50, 'PLN', '2026-03-10')",
              {{"d", id}});
  QStringList log;
  Store->OnLogInfo = [&](const QString &s, const QString &t) { log << s + ": " + t; };
  const double stock =
      C().ExecSQLScalar("select ilosc from towar where towar_id = :i", {{"i", TowId}}).toDouble();
  const int payments = Count(C(), "payment");

  d->SetDataSprz(QDate(2026, 3, 1));
  Store->UpdateDok(Loader);
  EXPECT_EQ(Store->UpdatedDokID, id);
  EXPECT_EQ(log, QStringList{"TfrmDokumenty2.UpdateDok: Dokument w tabeli zmodyfikowany. ID = " +
                             QString::number(id)});
  EXPECT_EQ(
      C().ExecSQLScalar("select datasprz from dokument where dok_id = :i", {{"i", id}}).toDate(),
      QDate(2026, 3, 1));
  EXPECT_DOUBLE_EQ(
      C().ExecSQLScalar("select pozdozapl from dokument where dok_id = :i", {{"i", id}}).toDouble(),
      123 - 23 - 50);
  EXPECT_EQ(Count(C(), "payment"), payments);
  EXPECT_EQ(
      C().ExecSQLScalar("select ilosc from towar where towar_id = :i", {{"i", TowId}}).toDouble(),
      stock);
  EXPECT_EQ(Store->OpenDokToMemory(id)->GUID(), d->GUID());

  // A hand-typed number that another document of the type carries is refused.
  Store->OpenDokToMemory(id);
  auto *again = dynamic_cast<TDokSprzedazy *>(Store->DokLoader.Dok());
  again->SetManualNum(true);
  again->SetNumer(otherNumer);
  const QString msg = Error([&] { Store->UpdateDok(Store->DokLoader); });
  EXPECT_EQ(msg, "Wystąpił błąd podczas wprowadzania dokumentu do tabeli. Treść błędu:\r\n"
                 "Dokument o numerze " +
                     otherNumer + " już istnieje w bazie danych.");
  EXPECT_NE(
      C().ExecSQLScalar("select numer from dokument where dok_id = :i", {{"i", id}}).toString(),
      otherNumer);

  again->SetGUID("{11111111-2222-3333-4444-555555555555}");
  again->SetManualNum(false);
  EXPECT_TRUE(Error([&] { Store->UpdateDok(Store->DokLoader); })
                  .endsWith("Nie można modyfikować dokumentu. Bieżący dokument pochodzi z innej "
                            "bazy danych niż dokument w Twojej bazie."));
  // A row whose body is gone: no other user's change, the store's own word.
  Store->OpenDokToMemory(id);
  C().ExecSQL("delete from dokblob where dok_id = :i", {{"i", id}});
  EXPECT_EQ(Error([&] { Store->UpdateDok(Store->DokLoader); }),
            "Wystąpił błąd podczas wprowadzania dokumentu do tabeli. Treść błędu:\r\n"
            "Pole, w którym ma być zapisany edytowany dokument nie zostało znalezione.");

  New(30);
  EXPECT_EQ(Error([&] { Store->UpdateDok(Loader); }),
            "Nie można modyfikować dokumentu. Brak takiego dokumentu w bazie.");
}

int Stock(TDbConnection &c, int towId)
{
  return c.ExecSQLScalar("select ilosc from towar where towar_id = :i", {{"i", towId}}).toInt();
}

TEST_F(AddDokTest, CorrectionsMoveStockByWhatTheyChange)
{
  // Four goods of 10 each; line 0 goes from 5 to 3 of A, line 1 from 2 of B
  // to 2 of C, line 2 from 4 of a free-text item to 3 of D, line 3 (added by
  // the correction) takes 1 of A.
  int a = 0, b = 0, c = 0, dd = 0;
  for (int *id : {&a, &b, &c, &dd})
    *id = NewGoods();
  for (int typ : {230, 550}) {
    TDokSprzedazy *d = New(typ);
    d->Towary().Clear();
    TTowary *bylo = typ == 230 ? &dynamic_cast<TDokKorekta *>(d)->TowaryBylo()
                               : &dynamic_cast<TDokKSeFKorekta *>(d)->TowaryBylo();
    Line(*bylo, a, 5);
    Line(*bylo, b, 2);
    Line(*bylo, -1, 4);
    Line(d->Towary(), a, 3);
    Line(d->Towary(), c, 2);
    Line(d->Towary(), dd, 3);
    Line(d->Towary(), a, 1);
    const int before[] = {Stock(C(), a), Stock(C(), b), Stock(C(), c), Stock(C(), dd)};
    Store->AddDok(Loader);
    EXPECT_EQ(Stock(C(), a), before[0] + 2 - 1) << typ;
    EXPECT_EQ(Stock(C(), b), before[1] + 2) << typ;
    EXPECT_EQ(Stock(C(), c), before[2] - 2) << typ;
    EXPECT_EQ(Stock(C(), dd), before[3] - 3) << typ;
  }
  // An invoice takes its whole quantities.
  TDokSprzedazy *inv = New(501);
  inv->Towary().Clear();
  Line(inv->Towary(), a, 4);
  const int stockA = Stock(C(), a);
  Store->AddDok(Loader);
  EXPECT_EQ(Stock(C(), a), stockA - 4);
}

// What a line being edited would take out of stock (the line editor warns
// by it), and a deleted document giving back what its storing took.
TEST_F(AddDokTest, WhatALineTakesOutAndWhatADeleteGivesBack)
{
  const int a = NewGoods(), b = NewGoods();
  TDokSprzedazy *k = New(550);
  k->Towary().Clear();
  Line(dynamic_cast<TDokKSeFKorekta *>(k)->TowaryBylo(), a, 5);
  Line(k->Towary(), a, 3);
  struct
  {
    int Line, TowId;
    double Ilosc, Taken;
  } cases[] = {
      {0, a, 3, -2},               // gives two back
      {0, a, 6, 1},  {0, b, 2, 2}, // other goods on the line
      {1, a, 4, 4},                // a line the correction adds
      {0, -1, 3, 0},               // not from the catalogue
  };
  for (const auto &c : cases)
    EXPECT_DOUBLE_EQ(StockTakenOut(*k, c.Line, c.TowId, c.Ilosc), c.Taken)
        << c.Line << " " << c.TowId << " " << c.Ilosc;
  EXPECT_DOUBLE_EQ(StockTakenOut(*New(601), 0, a, 3), 0) << "a pro forma leaves stock";
  EXPECT_DOUBLE_EQ(StockTakenOut(*New(651), 0, a, 3), 0) << "so does an advance";
  EXPECT_DOUBLE_EQ(StockTakenOut(*New(551), 0, a, 3), 0) << "and its correction";
  EXPECT_DOUBLE_EQ(StockTakenOut(*New(701), 0, a, 3), 3) << "the settlement delivers";

  TDokSprzedazy *inv = New(501);
  inv->Towary().Clear();
  Line(inv->Towary(), a, 4);
  Line(inv->Towary(), b, 1);
  Line(inv->Towary(), a, 2);
  Store->AddDok(Loader);
  EXPECT_EQ(Stock(C(), a), 4);
  EXPECT_EQ(Stock(C(), b), 9);
  Store->DeleteDok(inv->ID());
  EXPECT_EQ(Stock(C(), a), 10);
  EXPECT_EQ(Stock(C(), b), 10);
  EXPECT_EQ(C().ExecSQLScalar("select count(*) from dokument").toInt(), 0);
}

// An advance and its correction take money, not goods: the settlement
// delivers, and its correction moves what it changes. Deleting gives back
// what each took.
TEST_F(AddDokTest, AdvancesMoveNoStockTheSettlementAndItsCorrectionDo)
{
  const int a = NewGoods();
  int n = 0;
  auto issue = [&](TDokSprzedazy *d) {
    d->SetManualNum(true);
    d->SetNumer(QString("D/%1").arg(++n));
    Store->AddDok(Loader);
    return d->ID();
  };
  auto doc = [&](int32_t typ, double qty, double before = -1) {
    TDokSprzedazy *d = New(typ);
    d->Towary().Clear();
    Line(d->Towary(), a, qty);
    if (before >= 0)
      Line(dynamic_cast<TDokKSeFKorekta *>(d)->TowaryBylo(), a, before);
    return issue(d);
  };
  // Each family's advance of 3, and its settlement of 3, from 10.
  for (int32_t zal = 651; zal <= 656; ++zal) {
    const int z = doc(zal, 3);
    EXPECT_EQ(Stock(C(), a), 10) << zal;
    const int r = doc(zal + 50, 3);
    EXPECT_EQ(Stock(C(), a), 7) << zal;
    Store->DeleteDok(z);
    EXPECT_EQ(Stock(C(), a), 7) << zal;
    Store->DeleteDok(r);
    EXPECT_EQ(Stock(C(), a), 10) << zal;
  }
  // An advance of 3 raised to 5, settled with 5, 2 of them returned: from 10
  // to 5, then 7; deleting in the order of issue gives back 0, 0, 5 and -2.
  const struct
  {
    int32_t Typ;
    double Qty, Before;
    int After, AfterDelete; // the stock of 10 after storing it, and after deleting it
  } steps[] = {{651, 3, -1, 10, 7}, {551, 5, 3, 10, 7}, {701, 5, -1, 5, 12}, {552, 3, 5, 7, 10}};
  QList<int> ids;
  for (const auto &st : steps) {
    ids << doc(st.Typ, st.Qty, st.Before);
    EXPECT_EQ(Stock(C(), a), st.After) << st.Typ;
  }
  for (int i = 0; i < ids.size(); ++i) {
    Store->DeleteDok(ids[i]);
    EXPECT_EQ(Stock(C(), a), steps[i].AfterDelete) << steps[i].Typ;
  }
  EXPECT_EQ(Count(C(), "dokmag"), 0);
}

// A document stored again with other lines gives back, when deleted, what
// its issuing took; one stored before that was recorded, what its lines hold.
TEST_F(AddDokTest, DeletingGivesBackWhatIssuingTookNotTheLinesStoredSince)
{
  const int a = NewGoods(), b = NewGoods();
  TDokSprzedazy *d = New(501);
  d->Towary().Clear();
  Line(d->Towary(), a, 4);
  Store->AddDok(Loader);
  const int id = d->ID();
  EXPECT_EQ(Stock(C(), a), 6);
  d->Towary()[0]->SetIlosc(6);
  Line(d->Towary(), b, 1);
  Store->UpdateDok(Loader);
  EXPECT_EQ(Stock(C(), a), 6) << "storing again moves nothing";
  EXPECT_EQ(Stock(C(), b), 10);
  Store->DeleteDok(id);
  EXPECT_EQ(Stock(C(), a), 10);
  EXPECT_EQ(Stock(C(), b), 10);

  // Issued without goods of the catalogue, given some since: it took none.
  TDokSprzedazy *free = New(501);
  free->Towary().Clear();
  Line(free->Towary(), -1, 3);
  Store->AddDok(Loader);
  free->Towary()[0]->SetTowID(a);
  Store->UpdateDok(Loader);
  Store->DeleteDok(free->ID());
  EXPECT_EQ(Stock(C(), a), 10);

  TDokSprzedazy *old = New(501);
  old->Towary().Clear();
  Line(old->Towary(), a, 2);
  Store->AddDok(Loader);
  C().ExecSQL("delete from dokmag where dok_id = :d", {{"d", old->ID()}});
  Store->DeleteDok(old->ID());
  EXPECT_EQ(Stock(C(), a), 10);
}

// Issuing costs the same however many documents are stored: no statement of
// the store reads whole a table that grows with them (each statement is
// looked at through its plan), for a document of a new buyer with a new
// unit and payment form, goods from the warehouse and a part paid, and for
// the next one that finds them stored. The dictionaries the first reads
// whole (units, payment forms, and the contractors once to add a buyer)
// grow only with what the user enters; the next store, with nothing written
// to the database between, reads no table whole at all.
TEST_F(AddDokTest, NoStatementOfTheStoreReadsATableOfDocumentsWhole)
{
  SetAppDataModule(App.get());
  ProgramSettings()->AutoAddKontrahent = true;
  QStringList run, next;
  QStringList *into = &run;
  const auto trace = [&run, &into](TDbConnection &, const QString &sql) {
    if (!run.contains(sql))
      run << sql;
    if (!into->contains(sql))
      *into << sql;
  };
  int32_t buyer = -1;
  for (int i = 0; i < 2; ++i) {
    if (i == 1)
      into = &next;
    TDokSprzedazy *d = New(30, Currency::FromInt(23));
    d->SetFormaPl(1, "Karta płatnicza");
    d->Towary()[0]->SetJM(1, "Opak.");
    d->Nabywca().SetID(buyer);
    d->Nabywca().SetName("Nowy Kontrahent");
    d->Nabywca().SetAddress("ul. Polna 1");
    d->Nabywca().SetNIP("5260250274");
    C().OnTrace = trace;
    Store->AddDok(Loader);
    C().OnTrace = nullptr;
    ASSERT_GT(d->ID(), 0);
    buyer = d->Nabywca().ID();
  }
  EXPECT_EQ(Count(C(), "kontrahent"), 1);
  EXPECT_EQ(Count(C(), "payment"), 4);
  const QStringList dictionaries = {"numer", "jm", "jml", "formaplatn", "formatplatnl"};
  ASSERT_GT(run.size(), 20);
  for (const QString &sql : run)
    for (const QString &scan : kwtest::TableScans(C(), sql))
      EXPECT_TRUE(dictionaries.contains(scan.section(' ', 1, 1)) ||
                  sql.startsWith("SELECT * FROM `kontrahent`"))
          << sql.toStdString() << "\n"
          << scan.toStdString();
  ASSERT_GT(next.size(), 10);
  for (const QString &sql : next)
    EXPECT_EQ(kwtest::TableScans(C(), sql), QStringList()) << sql.toStdString();
  SetAppDataModule(nullptr);
}

TEST_F(AddDokTest, DictionaryRowsWrittenBetweenTwoStoresAreSeen)
{
  SetAppDataModule(App.get());
  ExpectDictionaryRowsWrittenBetweenStoresSeen(C(), *Store, Loader, [this] { return New(30); });
  SetAppDataModule(nullptr);
}

TEST_F(AddDokTest, UnitsAndPaymentFormsMetInDocumentsAreAdded)
{
  SetAppDataModule(App.get());
  TDokSprzedazy *d = New(30);
  d->SetFormaPl(1, "Karta płatnicza");
  d->Towary()[0]->SetJM(1, "Opak.");
  d->Towary().NewTowar("", "Usługa", "", "", "SZTUKA", "", "", -1, 1, Currency::FromInt(10), false,
                       true, 0, Currency::FromParts(0, 2300), {}, -1, {}, "", "", QDate(), {},
                       false);
  const int units = Count(C(), "jm");
  Store->AddDok(Loader);
  EXPECT_EQ(Count(C(), "jm"), units + 1); // "SZTUKA" is the seeded "sztuka"
  EXPECT_EQ(Count(C(), "jm where tekst = 'Opak.'"), 1);
  const int forma =
      C().ExecSQLScalar("select forma_id from formaplatn where tekst = 'Karta płatnicza'").toInt();
  EXPECT_GT(forma, 0);
  EXPECT_EQ(C().ExecSQLScalar("select termin from formaplatn where forma_id = :f", {{"f", forma}})
                .toInt(),
            14);
  EXPECT_EQ(Count(C(), QString("payment where paymenttype_id = %1").arg(forma)), 1);

  // Without automatic adding a form not in the table cannot be paid with.
  ProgramSettings()->AutoAddOther = false;
  d = New(30);
  d->SetFormaPl(1, "Weksel");
  const QString before = Snapshot();
  EXPECT_EQ(Error([&] { Store->AddDok(Loader); }),
            "Wystąpił błąd podczas wprowadzania dokumentu do bazy:\r\nNie udało się zapisać w "
            "bazie danych rodzaju płatności.");
  EXPECT_EQ(Snapshot(), before);
  EXPECT_EQ(d->ID(), -1);
  SetAppDataModule(nullptr);
}

TEST_F(AddDokTest, UpdateKeepsWhatKSeFGaveAndTheRowFillsTheDocument)
{
  auto *d = dynamic_cast<TDokKSeFBase *>(New(501));
  ASSERT_NE(d, nullptr);
  Store->AddDok(Loader);
  const int id = d->ID();
  auto column = [&](const char *c) {
    return C().ExecSQLScalar(QString("select %1 from dokument where dok_id = :i").arg(c),
                             {{"i", id}});
  };
  // Sent: the references first, then the number, hash and date.
  d->SetInvoiceRefNum("20260305-EE-1");
  d->SetSessionRefNum("20260305-SE-1");
  d->SetStatusCode(100);
  d->SetStatusDescription("Przetwarzanie");
  Store->UpdateDok(Loader, TDokStore::TAgain::WithStatus);
  EXPECT_EQ(column("ksef_invref").toString(), "20260305-EE-1");
  EXPECT_TRUE(column("ksef_nr").isNull());
  d->SetNumerKSeF("5260250274-20260305-ABCDEF-12");
  d->SetInvoiceHash("aGFzaA==");
  d->SetInvoicingDate(QDateTime(QDate(2026, 3, 6), QTime(10, 0)));
  d->SetStatusCode(200);
  d->SetStatusDescription("Sukces");
  Store->UpdateDok(Loader, TDokStore::TAgain::WithStatus);
  EXPECT_EQ(column("ksef_nr").toString(), "5260250274-20260305-ABCDEF-12");
  EXPECT_EQ(column("ksef_sesref").toString(), "20260305-SE-1");
  EXPECT_EQ(column("ksef_invhash").toString(), "aGFzaA==");
  EXPECT_EQ(column("ksef_invdate").toDate(), QDate(2026, 3, 6));
  EXPECT_EQ(column("status_code").toInt(), 200);
  EXPECT_EQ(column("status_descr").toString(), "Sukces");
  // A later answer keeps the stored date; a long text is cut to its column.
  d->SetInvoicingDate(QDateTime(QDate(2026, 3, 9), QTime(8, 0)));
  d->SetStatusDescription(QString(99, u'x') + QStringLiteral("ąb"));
  Store->UpdateDok(Loader, TDokStore::TAgain::WithStatus);
  EXPECT_EQ(column("ksef_invdate").toDate(), QDate(2026, 3, 6));
  EXPECT_EQ(column("status_descr").toString(), QString(99, u'x') + QStringLiteral("ą"));

  // Only a status query writes the status: a copy holding another one (a
  // window's, one read from an older file) is stored with the stored status,
  // and takes it with its details.
  d->SetStatusCode(450);
  d->SetStatusDescription("Odrzucona");
  d->SetStatusDetails("Błąd weryfikacji");
  Store->UpdateDok(Loader, TDokStore::TAgain::WithStatus);
  const struct
  {
    const char *What;
    TDokStore::TAgain Mode;
    int Code;
    const char *Descr, *Details, *Row;
  } copies[] = {
      {"a copy with the older status", TDokStore::TAgain::Checked, 100, "Przetwarzanie", "",
       "450|Odrzucona"},
      {"the same, stored as sent", TDokStore::TAgain::AsSent, 100, "Przetwarzanie", "",
       "450|Odrzucona"},
      {"a query's answer", TDokStore::TAgain::WithStatus, 200, "Sukces", "", "200|Sukces"},
  };
  for (const auto &c : copies) {
    SCOPED_TRACE(c.What);
    auto *again = dynamic_cast<TDokKSeFBase *>(Store->OpenDokToMemory(id));
    ASSERT_NE(again, nullptr);
    const int before = column("status_code").toInt();
    const QString stored = column("status_descr").toString();
    again->SetStatusCode(c.Code);
    again->SetStatusDescription(c.Descr);
    again->SetStatusDetails(c.Details);
    Store->UpdateDok(Store->DokLoader, c.Mode);
    EXPECT_EQ(column("status_code").toString() + "|" + column("status_descr").toString(), c.Row);
    const bool kept = c.Mode != TDokStore::TAgain::WithStatus;
    EXPECT_EQ(again->StatusCode(), kept ? before : c.Code);
    EXPECT_EQ(again->StatusDescription(), kept ? stored : QString(c.Descr));
    auto *body = dynamic_cast<TDokKSeFBase *>(Store->OpenDokToMemory(id));
    ASSERT_NE(body, nullptr);
    EXPECT_EQ(body->StatusCode(), kept ? before : c.Code) << "the stored body";
    EXPECT_EQ(body->StatusDetails(), kept ? QString("Błąd weryfikacji") : QString(c.Details));
  }

  // A document whose KSeF data differ from the stored is refused.
  const struct
  {
    std::function<void(TDokKSeFBase *)> change;
    QString message;
  } mismatches[] = {
      {[](TDokKSeFBase *k) { k->SetNumerKSeF("inny"); }, "Numer KSeF nie jest zgodny."},
      {[](TDokKSeFBase *k) { k->SetInvoiceRefNum("Poza KSeF"); },
       "Numer referencyjny faktury nie jest zgodny."},
      {[](TDokKSeFBase *k) { k->SetSessionRefNum("inna"); },
       "Numer referencyjny sesji nie jest zgodny."},
      {[](TDokKSeFBase *k) { k->SetInvoiceHash("inny"); }, "Skrót (hash) nie jest zgodny."},
  };
  for (const auto &m : mismatches) {
    auto *again = dynamic_cast<TDokKSeFBase *>(Store->OpenDokToMemory(id));
    m.change(again);
    again->SetStatusCode(450);
    EXPECT_EQ(Error([&] { Store->UpdateDok(Store->DokLoader); }),
              "Wystąpił błąd podczas wprowadzania dokumentu do tabeli. Treść błędu:\r\nNie można "
              "nadpisać dokumentu. " +
                  m.message);
    EXPECT_EQ(column("status_code").toInt(), 200);
  }

  // A blob stored before KSeF answered takes the answer from its row.
  auto *late = dynamic_cast<TDokKSeFBase *>(New(501));
  Store->AddDok(Loader);
  C().ExecSQL("update dokument set ksef_nr = 'NR-2', ksef_invref = 'REF-2', ksef_sesref = "
              "'SES-2', ksef_invhash = 'SDI=', ksef_invdate = '2026-03-07', status_code = 200, "
              "status_descr = 'Sukces' where dok_id = :i",
              {{"i", late->ID()}});
  auto *back = dynamic_cast<TDokKSeFBase *>(Store->OpenDokToMemory(late->ID()));
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(back->NumerKSeF(), "NR-2");
  EXPECT_EQ(back->InvoiceRefNum(), "REF-2");
  EXPECT_EQ(back->SessionRefNum(), "SES-2");
  EXPECT_EQ(back->InvoiceHash(), "SDI=");
  EXPECT_EQ(back->InvoicingDate().date(), QDate(2026, 3, 7));
  EXPECT_EQ(back->StatusCode(), 200);
  EXPECT_TRUE(back->StatusDescription().isEmpty());
  EXPECT_FALSE(back->Modified());
  // What the document holds itself stays.
  auto *first = dynamic_cast<TDokKSeFBase *>(Store->OpenDokToMemory(id));
  C().ExecSQL("update dokument set ksef_nr = 'z wiersza' where dok_id = :i", {{"i", id}});
  first = dynamic_cast<TDokKSeFBase *>(Store->OpenDokToMemory(id));
  EXPECT_EQ(first->NumerKSeF(), "5260250274-20260305-ABCDEF-12");
}

} // namespace

namespace {

// New and similar documents take the program's defaults from the database
// settings and a provisional number from the scheme.
class NewDokTest : public AddDokTest
{
};

TEST_F(NewDokTest, NewDocumentDefaultsAndRefusedKinds)
{
  TDBSettings *db = Settings->DbMain();
  db->SetString("DokMiejsceWyst", "Kraków");
  db->SetString("DokFormaPlatnosci", "przelew");
  db->SetInteger("DokTerminPlatnosci", 14);
  db->SetString("SprzedKodKraju", "PL");
  TDokLoader l;
  l.DokFactory = Loader.DokFactory;
  SetAppDataModule(App.get());
  l.OpenNew(501);
  auto *d = dynamic_cast<TDokSprzedazy *>(l.Dok());
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(d->DokTyp(), 501);
  EXPECT_EQ(d->MiejsceWyst(), "Kraków");
  EXPECT_EQ(d->FormaPl(1), "przelew");
  EXPECT_EQ(d->TerminPlatnosci(), d->DataWyst().addDays(14));
  EXPECT_EQ(d->Nabywca().CountryCode(), "PL");
  // The type's scheme: "F", 1 in three digits, "/%m/%r".
  EXPECT_EQ(d->NumerId(),
            C().ExecSQLScalar("select num_id from numer where dok_typ = 501").toInt());
  EXPECT_EQ(d->Numer(), QString("F001/%1").arg(QDate::currentDate().toString("MM/yy")));
  // The older kinds are refused and the held document stays.
  EXPECT_THROW(l.OpenNew(30), EDocumentError);
  EXPECT_EQ(l.Dok(), d);
  // A contractor-group template names where the buyer comes from.
  l.OpenNew(501, 3);
  auto *g = dynamic_cast<TDokSprzedazy *>(l.Dok());
  EXPECT_EQ(g->GrupID(), 3);
  EXPECT_EQ(g->Nabywca().Name(), "[Dane nabywcy zostaną pobrane]");
  SetAppDataModule(nullptr);
}

// A due date or a sale period that would end past the last day a document
// holds is refused naming the field, and the document held stays; a period
// from that last day ends that day, is stored and opens again as it was.
TEST_F(NewDokTest, DatesPastTheLastDayADocumentHoldsAreRefusedNamingTheField)
{
  TDBSettings *db = Settings->DbMain();
  TDokLoader l;
  l.DokFactory = Loader.DokFactory;
  SetAppDataModule(App.get());
  db->SetInteger("DokTerminPlatnosci", 3000000);
  try {
    l.OpenNew(501);
    ADD_FAILURE() << "opened";
  } catch (const Exception &e) {
    EXPECT_EQ(e.Message(), "Pole \"Termin płatności\": data wypadłaby po 9999-12-31, ostatnim "
                           "dniu, który dokument może zapisać.");
  }
  EXPECT_EQ(l.Dok(), nullptr);
  db->SetInteger("DokTerminPlatnosci", 14);
  l.OpenNew(501);
  auto *d = dynamic_cast<TDokSprzedazy *>(l.Dok());
  ASSERT_NE(d, nullptr);
  // Copied to today, a due date as far from an issue in 2020 falls past it.
  d->SetDataWyst(QDate(2020, 1, 1));
  d->SetDataSprz(QDate(2020, 1, 1));
  d->SetTerminPlatnosci(QDate(9999, 12, 31));
  try {
    l.OpenSimilarTo(*d, 501);
    ADD_FAILURE() << "opened";
  } catch (const Exception &e) {
    EXPECT_TRUE(e.Message().startsWith("Pole \"Termin płatności\": data wypadłaby po 9999-12-31"))
        << e.Message().toStdString();
  }
  EXPECT_EQ(l.Dok(), d);
  SetAppDataModule(nullptr);

  TDokSprzedazy *s = New(501);
  s->SetDataSprz(QDate(9999, 12, 31));
  s->SetSprzedazCiagla(true);
  EXPECT_EQ(s->DataSprzKonc(), QDate(9999, 12, 31));
  s->SetDataSprzKonc(QDate(9999, 12, 30));
  EXPECT_EQ(s->DataSprzKonc(), QDate(9999, 12, 31));
  s->SetTerminPlatnosci(QDate());
  Store->AddDok(Loader);
  TDokument *back = Store->OpenDokToMemory(s->ID());
  auto *b = dynamic_cast<TDokSprzedazy *>(back);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(b->DataSprz(), QDate(9999, 12, 31));
  EXPECT_EQ(b->DataSprzKonc(), QDate(9999, 12, 31));
}

// A Polish-English invoice carries the payment form in English from the
// start, and issuing it twice leaves every translation of the dictionaries
// as it was: a line without unit 2 or name 2 gives none, and unit 1 never
// stands in for one.
TEST_F(NewDokTest, BilingualDocumentIssuedTwiceKeepsEveryTranslation)
{
  TDBSettings *db = Settings->DbMain();
  db->SetInteger("NewDokJezyk", 3); // English
  db->SetString("DokFormaPlatnosci", "przelew");
  SetAppDataModule(App.get());
  // The English text of a dictionary row, by its Polish one.
  auto translation = [&](const char *table, const char *key, const char *text) {
    const QString l = QString(table) == "jm" ? "jml" : "formatplatnl";
    return C()
        .ExecSQLScalar(QString("select l.tekst from %1 l join %2 m on m.%3 = l.%3 where m.tekst "
                               "= :t and l.jezyk = 'EN'")
                           .arg(l, table, key),
                       {{"t", text}})
        .toString();
  };
  auto line = [](TDokSprzedazy *d, const QString &nazwa2, const QString &jm1, const QString &jm2) {
    d->Towary().NewTowar("", "Śruba " + jm1, nazwa2, "", jm1, jm2, "", -1, 1, Currency::FromInt(10),
                         false, false, 0, Currency::FromParts(0, 2300), {}, -1, {}, "", "", QDate(),
                         {}, false);
  };
  for (int round = 1; round <= 2; ++round) {
    SCOPED_TRACE(round);
    TDokLoader l;
    l.DokFactory = Loader.DokFactory;
    l.OpenNew(501);
    auto *d = dynamic_cast<TDokSprzedazy *>(l.Dok());
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->Jezyk(), 3);
    EXPECT_EQ(d->FormaPl(2), "transfer");
    EXPECT_EQ(d->GetValue("FormaPl2"), "transfer");
    // What the line editor offers for unit 2 is the dictionary's.
    line(d, "Bolt", "sztuka", App->GetJMTranslation("sztuka", 3));
    EXPECT_EQ(d->Towary()[0]->GetJM(2), "piece");
    line(d, "", "sztuka", "");          // seeded, EN "piece"
    line(d, "", "kg", "");              // seeded, no EN row
    line(d, "", "paleta", "");          // met first time
    line(d, "  ", "metr kwadr.", "  "); // blanks are no translation either
    ASSERT_NO_THROW(Store->AddDok(l));
    EXPECT_GE(d->ID(), 0);
    EXPECT_EQ(translation("formaplatn", "forma_id", "przelew"), "transfer");
    EXPECT_EQ(translation("jm", "jm_id", "sztuka"), "piece");
    EXPECT_EQ(translation("jm", "jm_id", "metr kwadr."), "square meter");
    EXPECT_EQ(Count(C(), "jml l join jm m on m.jm_id = l.jm_id where m.tekst in ('kg', 'paleta') "
                         "and l.jezyk = 'EN'"),
              0);
    EXPECT_EQ(Count(C(), "jm where tekst = 'paleta'"), 1);
    EXPECT_EQ(Count(C(), "jml where trim(tekst) = ''"), 0);
    EXPECT_EQ(Count(C(), "formatplatnl where trim(tekst) = ''"), 0);
    EXPECT_EQ(Count(C(), "tow_nazwa where trim(nazwa) = ''"), 0);
    EXPECT_EQ(Count(C(), "tow_nazwa where nazwa = 'Bolt' and jezyk = 'EN'"), round);
  }
  // A form met for the first time, without a translation, gets no empty row;
  // a unit that has a translation keeps it.
  TDokLoader l;
  l.DokFactory = Loader.DokFactory;
  l.OpenNew(501);
  auto *d = dynamic_cast<TDokSprzedazy *>(l.Dok());
  d->SetFormaPl(1, "Karta");
  d->SetFormaPl(2, "");
  line(d, "", "sztuka", "pcs.");
  ASSERT_NO_THROW(Store->AddDok(l));
  EXPECT_EQ(Count(C(), "formatplatnl l join formaplatn m on m.forma_id = l.forma_id where "
                       "m.tekst = 'Karta'"),
            0);
  EXPECT_EQ(translation("jm", "jm_id", "sztuka"), "piece") << "a unit keeps its translation";
  // The goods' own translation is not blanked from the line editor either.
  const qint64 bolt = C().ExecSQLScalar("select towar_id from tow_nazwa where nazwa = 'Bolt' "
                                        "order by towar_id")
                          .toLongLong();
  App->AddTowarTransl(bolt, "EN", "   ");
  EXPECT_EQ(C().ExecSQLScalar("select nazwa from tow_nazwa where towar_id = :t and jezyk = 'EN'",
                              {{"t", bolt}})
                .toString(),
            "Bolt");
  SetAppDataModule(nullptr);
}

// Form 2 by the document's language: none for Polish, the dictionary's
// for German and English, a typed one kept; a similar document from a
// source in another language without it takes it too.
TEST_F(NewDokTest, PaymentFormTwoComesFromTheDictionaryByLanguage)
{
  TDBSettings *db = Settings->DbMain();
  db->SetString("DokFormaPlatnosci", "przelew");
  // A Polish document takes none, even where the dictionary holds a "PL" row.
  C().ExecSQL("insert into formatplatnl (forma_id, jezyk, tekst) values (2, 'PL', 'przelew PL')");
  SetAppDataModule(App.get());
  const struct
  {
    int Jezyk;
    const char *Given, *Form2;
  } rows[] = {
      {0, "", ""},
      {1, "", "Überweisung"},
      {3, "", "transfer"},
      {3, "przelew bankowy", "przelew bankowy"},
  };
  for (const auto &r : rows) {
    SCOPED_TRACE(r.Jezyk);
    db->SetInteger("NewDokJezyk", r.Jezyk);
    TDokLoader l;
    l.DokFactory = Loader.DokFactory;
    l.OpenNew(501);
    auto *d = dynamic_cast<TDokSprzedazy *>(l.Dok());
    ASSERT_NE(d, nullptr);
    if (!*r.Given) {
      EXPECT_EQ(d->FormaPl(2), QString::fromUtf8(r.Form2)) << "new";
    }
    // A source in that language, its form 2 as given.
    d->SetFormaPl(2, QString::fromUtf8(r.Given));
    db->SetInteger("NewDokJezyk", 0);
    TDokLoader similar;
    similar.DokFactory = Loader.DokFactory;
    similar.OpenSimilarTo(*d);
    auto *s = dynamic_cast<TDokSprzedazy *>(similar.Dok());
    EXPECT_EQ(s->Jezyk(), r.Jezyk);
    EXPECT_EQ(s->FormaPl(2), QString::fromUtf8(r.Form2)) << "similar";
    EXPECT_FALSE(s->Modified());
  }
  SetAppDataModule(nullptr);
}

TEST_F(NewDokTest, SimilarDocumentKeepsDistancesAndTakesTheNewType)
{
  TDokSprzedazy *src = New(30);
  const QDate today = QDate::currentDate();
  const QDate wyst = today.addDays(-40);
  src->SetDataWyst(wyst);
  src->SetDataSprz(wyst.addDays(-1));
  src->SetTerminPlatnosci(wyst.addDays(14));
  TDokLoader l;
  l.DokFactory = Loader.DokFactory;
  l.OpenSimilarTo(*src);
  auto *d = dynamic_cast<TDokSprzedazy *>(l.Dok());
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(d->DokTyp(), 501);
  EXPECT_NE(d->GUID(), src->GUID());
  EXPECT_EQ(d->DataWyst(), today);
  EXPECT_EQ(d->DataSprz(), today.addDays(-1));
  EXPECT_EQ(d->TerminPlatnosci(), today.addDays(14));
  EXPECT_EQ(d->Towary().Count(), 1);
  EXPECT_FALSE(d->Modified());
  l.OpenSimilarTo(*src, 30);
  EXPECT_EQ(l.Dok()->DokTyp(), 30);
}

TEST_F(NewDokTest, FileOpensWithTheRateQuestionAndAProvisionalNumber)
{
  SetAppDataModule(App.get());
  const QString file = DataFolder + "/F.kw3";
  const struct
  {
    const char *what;
    const char *waluta;
    int id;
    bool manual;
    bool asked;
    bool numbered;
  } cases[] = {
      {"not issued, EUR", "EUR", -1, false, true, true},
      {"not issued, PLN", "PLN", -1, false, false, true},
      {"issued, EUR", "EUR", 7, false, false, false},
      {"hand-typed number, EUR", "EUR", -1, true, true, false},
  };
  for (const auto &c : cases) {
    TDokSprzedazy *d = New(30);
    d->SetWaluta(c.waluta);
    d->SetNumer("ręczny");
    d->SetManualNum(c.manual);
    d->SetNumerId(-1);
    d->SetIDHard(c.id);
    QFile::remove(file);
    ASSERT_TRUE(Loader.SaveToFile(file));
    TDokLoader l;
    l.DokFactory = Loader.DokFactory;
    int asked = 0;
    l.OnAskKurs = [&](TDokSprzedazy &k) {
      ++asked;
      k.SetKurs(Currency::FromParts(4, 2655));
    };
    l.OpenFromFile(file);
    auto *o = dynamic_cast<TDokSprzedazy *>(l.Dok());
    ASSERT_NE(o, nullptr) << c.what;
    EXPECT_EQ(asked, c.asked ? 1 : 0) << c.what;
    if (c.asked) {
      EXPECT_EQ(o->Kurs(), Currency::FromParts(4, 2655)) << c.what;
    }
    if (c.numbered) {
      EXPECT_EQ(o->NumerId(),
                C().ExecSQLScalar("select num_id from numer where dok_typ = 30").toInt())
          << c.what;
      EXPECT_EQ(o->Numer(), QString("F%1/%2").arg("001", QDate::currentDate().toString("MM/yy")))
          << c.what;
      EXPECT_FALSE(o->Modified()) << c.what;
    } else {
      EXPECT_EQ(o->Numer(), "ręczny") << c.what;
    }
  }
  SetAppDataModule(nullptr);
}

} // namespace
