// Warehouse documents saved by two clients at once on the MariaDB server of
// the test run: the counter and the batches are read under row locks.
#include "core/appschema.h"
#include "documents/doktowarowy.h"
#include "kwotix3/core/appdbmysqlfixture.h"
#include "kwotix3/masterdata/olderstoredoc_cases.h"
#include "masterdata/stordok.h"
#include "masterdata/storhist.h"
#include "masterdata/ui/frmstoragedok.h"
#include "masterdata/ui/frmstoragehistory.h"
#include "support/lockholder.h"

#include <QAbstractItemModel>
#include <QAction>
#include <QTableView>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

using namespace apptest;

namespace {

class StorDokMySql : public AppDbMySqlTest
{
protected:
  int Stor = 0;
  void SetUp() override
  {
    AppDbMySqlTest::SetUp();
    if (IsSkipped())
      return;
    Module->OpenDatabase(C(), "test");
    C().ExecSQL("INSERT INTO storage (symbol, name, currency, added_by) "
                "VALUES ('MAG', 'Główny', 'PLN', 1)");
    Stor = C().ExecSQLScalar("SELECT max(stor_id) FROM storage").toInt();
    C().ExecSQL("INSERT INTO towar (towar_id, symbol, nazwa) VALUES (5, 'T5', 'Towar 5')");
    C().ExecSQL("INSERT INTO kontrahent (kontr_id, symbol, nazwa, adres) "
                "VALUES (7, 'K', 'Firma', 'Ulica 1')");
  }
  std::unique_ptr<TDokMagazynowy> Dok(int typ, double qty)
  {
    auto d = std::make_unique<TDokMagazynowy>();
    d->SetMagDokTyp(typ);
    d->SetDataWyst(QDate(2026, 2, 10));
    d->SetDataCzynnosci(QDate(2026, 2, 10));
    d->Magazyn().SetID(Stor);
    d->Kontrahent().SetID(7);
    d->Kontrahent().SetName("Firma");
    d->Kontrahent().SetAddress("Ulica 1");
    d->Kontrahent().SetCountryCode("PL");
    d->Kontrahent().SetNIP("123");
    auto *t = new TTowarMag;
    t->SetTowID(5);
    t->SetSymbol("T5");
    t->SetNazwa(0, "Towar 5");
    t->SetJM(0, "szt");
    t->SetIlosc(qty);
    d->Towary().Add(t);
    return d;
  }
  QString Db(const QString &sql) { return C().ExecSQLScalar(sql).toString(); }

  // Saves a on the module's connection; after its header, b is saved on a
  // second connection while a still holds its transaction open for 300 ms.
  // The second save's error text, empty when it succeeded.
  QString SaveTogether(TDokMagazynowy &a, TDokMagazynowy &b)
  {
    TStorDokStore store(C(), 1);
    std::atomic<bool> done = false;
    QString error;
    std::thread other;
    store.AfterHeader = [&] {
      other = std::thread([&] {
        try {
          TDbConnection c("other");
          c.SetConnDef(Def(DbName, "other"));
          c.Open();
          TStorDokStore(c, 1).SaveStorDok(b);
        } catch (const std::exception &e) {
          error = DbErrorText(e);
        }
        done = true;
      });
      std::this_thread::sleep_for(std::chrono::milliseconds(300));
      EXPECT_FALSE(done) << "the second client did not wait: " << error.toStdString();
    };
    store.SaveStorDok(a);
    other.join();
    return error;
  }
};

// "Otwórz" in a goods item's history prints the document with its every
// line, read from the server.
TEST_F(StorDokMySql, OpenInAGoodsHistoryPrintsEveryLineOfTheDocument)
{
  C().ExecSQL("INSERT INTO towar (towar_id, symbol, nazwa) VALUES (6, 'T6', 'Towar 6')");
  auto pz = Dok(1, 3);
  auto *t = new TTowarMag;
  t->SetTowID(6);
  t->SetSymbol("T6");
  t->SetIlosc(2);
  pz->Towary().Add(t);
  TStorDokStore(C(), 1).SaveStorDok(*pz);
  SetAppDataModule(App.get());
  Settings->DbMain()->SetInteger("DefaultStoreID", Stor);
  QList<double> printed;
  TfrmStorageDok::ShowPrintout() = [&](QWidget *, TDokMagazynowy &d) {
    for (int i = 0; i < d.Towary().Count(); ++i)
      printed << d.Towary()[i]->Ilosc();
  };
  {
    TfrmStorageHistory w;
    w.StorHistMode = shTowar;
    w.StorHistSlaveId = 6;
    w.show();
    ASSERT_EQ(w.grDocs->model()->rowCount(), 1);
    w.grDocs->setCurrentIndex(w.grDocs->model()->index(0, 0));
    EXPECT_EQ(w.grItems->model()->rowCount(), 1) << "the grid shows the goods' row";
    w.actOpen->trigger();
    w.close();
  }
  TfrmStorageDok::ShowPrintout() = nullptr;
  SetAppDataModule(nullptr);
  EXPECT_EQ(printed, (QList<double>{3, 2}));
}

TEST_F(StorDokMySql, TwoSavesAtOnceGetConsecutiveNumbers)
{
  auto a = Dok(1, 1), b = Dok(1, 1);
  // Both windows were opened before either saved: both show number 1.
  TStorDokStore(C(), 1).ReadStorageData(*a);
  TStorDokStore(C(), 1).ReadStorageData(*b);
  ASSERT_EQ(b->Numer(), "PZ/0001/MAG/02/2026");
  EXPECT_EQ(SaveTogether(*a, *b), "");
  EXPECT_EQ(a->Numer(), "PZ/0001/MAG/02/2026");
  EXPECT_EQ(b->Numer(), "PZ/0002/MAG/02/2026");
  EXPECT_EQ(Db("SELECT group_concat(numer ORDER BY stordoc_id SEPARATOR ' ') FROM storedoc"),
            "PZ/0001/MAG/02/2026 PZ/0002/MAG/02/2026");
  EXPECT_EQ(Db("SELECT num FROM storedocnum"), "3");
}

// Two windows open the first document of a store, type and year at the same
// moment: both find no counter, and both make it.
TEST_F(StorDokMySql, TwoFirstPreparationsOfOneCounterShareOneRow)
{
  auto a = Dok(1, 1), b = Dok(1, 1);
  TStorDokStore store(C(), 1);
  std::atomic<bool> done = false;
  std::thread other;
  store.BeforeCounterInsert = [&] {
    other = std::thread([&] {
      TDbConnection c("other");
      c.SetConnDef(Def(DbName, "other"));
      c.Open();
      TStorDokStore(c, 1).ReadStorageData(*b);
      done = true;
    });
    // The second one makes the row meanwhile (given the time to).
    for (int i = 0; i < 300 && !done; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
  };
  store.ReadStorageData(*a);
  other.join();
  EXPECT_EQ(Db("SELECT count(*) FROM storedocnum"), "1");
  const int id = C().ExecSQLScalar("SELECT num_id FROM storedocnum").toInt();
  EXPECT_EQ(a->NumerId(), id);
  EXPECT_EQ(b->NumerId(), id);
  EXPECT_EQ(a->Numer(), "PZ/0001/MAG/02/2026");
  EXPECT_EQ(b->Numer(), "PZ/0001/MAG/02/2026");
  // Saved one after the other, they take the counter's next numbers.
  TStorDokStore(C(), 1).SaveStorDok(*b);
  TStorDokStore(C(), 1).SaveStorDok(*a);
  EXPECT_EQ(b->Numer(), "PZ/0001/MAG/02/2026");
  EXPECT_EQ(a->Numer(), "PZ/0002/MAG/02/2026");
  EXPECT_EQ(Db("SELECT num FROM storedocnum"), "3");
}

TEST_F(StorDokMySql, TwoIssuesFromOneBatchNeverTakeMoreThanItHolds)
{
  C().ExecSQL(QString("INSERT INTO storeprod (storeprod_id, stor_id, prod_id, added_by, quantity) "
                      "VALUES (10, %1, 5, 1, 5)")
                  .arg(Stor));
  auto a = Dok(2, 4), b = Dok(2, 4);
  TStorDokStore(C(), 1).ReadStorageData(*a);
  TStorDokStore(C(), 1).ReadStorageData(*b);
  EXPECT_EQ(SaveTogether(*a, *b), "Brak odpowiedniej ilości towaru w magazynie. Towar: T5");
  EXPECT_EQ(Db("SELECT count(*) FROM storedoc"), "1");
  EXPECT_EQ(Db("SELECT group_concat(quantity ORDER BY stordocitem_id) FROM stordoc_item"),
            "-4.0000");
  EXPECT_EQ(Db("SELECT quantity FROM storeprod"), "1");
  EXPECT_EQ(Db("SELECT num FROM storedocnum"), "2");
}

} // namespace

namespace {

// Another user holds the counter row locked while a receipt is saved: the
// save waits, the server breaks it off, and it runs again.
class StorDokLockMySql : public StorDokMySql
{
protected:
  kwtest::LockHolder Other;

  void HoldCounter() { Other.Hold(Def(DbName, "other"), "SELECT num FROM storedocnum FOR UPDATE"); }
  void TearDown() override
  {
    Other.LetGo();
    StorDokMySql::TearDown();
  }
};

TEST_F(StorDokLockMySql, SaveBrokenOffByALockWaitRunsAgain)
{
  auto a = Dok(1, 3);
  TStorDokStore(C(), 1).ReadStorageData(*a);
  C().ExecSQL("SET SESSION innodb_lock_wait_timeout = 1");
  HoldCounter();
  TStorDokStore store(C(), 1);
  QStringList retries;
  store.OnRetry = [&](int attempt, const QString &text) {
    retries << QString("%1: %2").arg(attempt).arg(text);
    // The other user ends before the rerun.
    Other.LetGo();
  };
  EXPECT_NO_THROW(store.SaveStorDok(*a));
  Other.LetGo();
  EXPECT_EQ(Other.Error, "");
  ASSERT_EQ(retries.size(), 1);
  EXPECT_TRUE(retries[0].startsWith("2: Lock wait timeout exceeded")) << retries[0].toStdString();
  EXPECT_EQ(a->Numer(), "PZ/0001/MAG/02/2026");
  EXPECT_EQ(Db("SELECT group_concat(numer) FROM storedoc"), "PZ/0001/MAG/02/2026");
  EXPECT_EQ(Db("SELECT group_concat(quantity) FROM stordoc_item"), "3.0000");
  EXPECT_EQ(Db("SELECT count(*) FROM storeprod"), "1");
  EXPECT_EQ(QString::number(static_cast<TTowarMag *>(a->Towary()[0])->StoreProdID()),
            Db("SELECT storeprod_id FROM storeprod"));
}

TEST_F(StorDokLockMySql, SaveKeptWaitingEndsWithThePolishMessageAndNothingStored)
{
  auto a = Dok(1, 3);
  TStorDokStore(C(), 1).ReadStorageData(*a);
  C().ExecSQL("SET SESSION innodb_lock_wait_timeout = 1");
  HoldCounter();
  QString error;
  try {
    TStorDokStore(C(), 1).SaveStorDok(*a);
  } catch (const std::exception &e) {
    error = DbErrorText(e);
  }
  Other.LetGo();
  EXPECT_EQ(error, "Baza danych jest zajęta przez innego użytkownika (inny użytkownik zbyt długo "
                   "trzyma te same dane). Nic nie zostało zapisane. Spróbuj ponownie.");
  EXPECT_EQ(Db("SELECT count(*) FROM storedoc"), "0");
  EXPECT_EQ(Db("SELECT count(*) FROM stordoc_item"), "0");
  EXPECT_EQ(Db("SELECT count(*) FROM storeprod"), "0");
  EXPECT_EQ(Db("SELECT count(*) FROM kontr_adr"), "0");
  EXPECT_EQ(static_cast<TTowarMag *>(a->Towary()[0])->StoreProdID(), -1);
  // Once the other user is done, the same document saves.
  TStorDokStore(C(), 1).SaveStorDok(*a);
  EXPECT_EQ(Db("SELECT group_concat(numer) FROM storedoc"), "PZ/0001/MAG/02/2026");
}

using OlderStoreDocMySql = AppDbMySqlTest;

TEST_F(OlderStoreDocMySql, OlderDocumentsReprintWithTheirAdder)
{
  // The last layout that kept no issuer.
  BuildAtVersion("test", 14);
  storhistcases::ExpectOlderDocumentsReprintWithTheirAdder(C(), [&] {
    Module->CloseDatabase(C());
    Module->OpenDatabase(C(), "test");
    EXPECT_EQ(Version(), KAppDbVersion);
  });
}

} // namespace
