#include "core/settings.h"
#include "documents/doksprzedazy.h"
#include "documents/doktypes.h"
#include "documents/langtexts.h"
#include "docwindows/dokstore.h"
#include "kwotix3/core/appdbfixture.h"
#include "platform/dbquery.h"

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
    for (int typ : {30, 50, 199})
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
  // Everything AddDok may touch, as one text.
  QString Snapshot()
  {
    QStringList s;
    for (const char *q :
         {"select count(*) from dokument", "select count(*) from dokblob",
          "select count(*) from payment", "select group_concat(numer) from numer",
          "select ilosc from towar where towar_id = (select max(towar_id) from towar)",
          "select count(*) from formaplatn"})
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
      {"failure before the commit",
       [&](TDokSprzedazy *) { Store->FailAfterStoring = [] { throw Exception("awaria"); }; },
       "awaria"},
      {"no scheme for the type",
       [&](TDokSprzedazy *) { C().ExecSQL("update numer set dok_typ = 31 where dok_typ = 30"); },
       "Nie można wygenerować numeru dokumentu! Brak pasującej numeracji dla tego dokumentu."},
      {"hand-typed number with ???",
       [&](TDokSprzedazy *d) {
         d->SetManualNum(true);
         d->SetNumer("F???/03/26");
       },
       "Nie podano poprawnego numeru. Dokument nie może być wystawiony."},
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
  New(30);
  EXPECT_EQ(Error([&] { Store->UpdateDok(Loader); }),
            "Nie można modyfikować dokumentu. Brak takiego dokumentu w bazie.");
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
  EXPECT_GE(d->NumerId(), 0);
  EXPECT_FALSE(d->Numer().isEmpty());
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

} // namespace
