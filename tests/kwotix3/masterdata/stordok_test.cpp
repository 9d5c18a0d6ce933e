// Warehouse documents on a real SQLite database made by the schema.

#include "core/exception.h"
#include "dictfixture.h"
#include "documents/doktowarowy.h"
#include "masterdata/stordok.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace {

// Every test starts with one store, goods 5 and contractor 7. A document is put together with Dok,
// Line and Contractor, given its store data and number by ReadStorageData, and written by
// SaveStorDok.
class StorDokTest : public dicttest::DictTest
{
protected:
  int Stor = 0;
  void SetUp() override
  {
    DictTest::SetUp();
    Conn().ExecSQL("INSERT INTO storage (symbol, name, currency, added_by) "
                   "VALUES ('MAG', 'Główny', 'PLN', 1)");
    // The database assigns the id, so it is read back; the highest one belongs to the row just
    // inserted.
    Stor = Conn().ExecSQLScalar("SELECT max(stor_id) FROM storage").toInt();
    Conn().ExecSQL("INSERT INTO towar (towar_id, symbol, nazwa) VALUES (5, 'T5', 'Towar 5')");
    Conn().ExecSQL("INSERT INTO kontrahent (kontr_id, symbol, nazwa, adres) "
                   "VALUES (7, 'K', 'Firma', 'Ulica 1')");
    Store = std::make_unique<TStorDokStore>(Conn(), 1);
  }
  // Both dates are the same, and the document has neither lines nor a contractor until the test
  // adds them.
  std::unique_ptr<TDokMagazynowy> Dok(int typ, QDate d)
  {
    auto dok = std::make_unique<TDokMagazynowy>();
    dok->SetMagDokTyp(typ);
    dok->SetDataWyst(d);
    dok->SetDataCzynnosci(d);
    dok->Magazyn().SetID(Stor);
    return dok;
  }
  // Returns the added line so that a test can look at it after saving. Another tow changes only
  // the goods id; the symbol stays T5.
  TTowarMag *Line(TDokMagazynowy &d, double q, int tow = 5)
  {
    auto *t = new TTowarMag;
    t->SetTowID(tow);
    t->SetSymbol("T5");
    t->SetNazwa(0, "Towar 5");
    t->SetJM(0, "szt");
    t->SetIlosc(q);
    d.Towary().Add(t);
    return t;
  }
  void Contractor(TDokMagazynowy &d, const QString &nip)
  {
    d.Kontrahent().SetID(7);
    d.Kontrahent().SetName("Firma");
    d.Kontrahent().SetAddress("Ulica 1");
    d.Kontrahent().SetCountryCode("PL");
    d.Kontrahent().SetNIP(nip);
  }
  // Puts a batch of goods 5 straight into the store without a document. The quantity is text that
  // goes into the SQL as it stands.
  void Batch(int id, const char *q)
  {
    Conn().ExecSQL(QString("INSERT INTO storeprod (storeprod_id, stor_id, prod_id, added_by, "
                           "quantity) VALUES (%1, %2, 5, 1, %3)")
                       .arg(id)
                       .arg(Stor)
                       .arg(q));
  }
  // Row counts of five tables plus the batch quantities as one string, so equal strings before and
  // after a save mean that no rows were added and no stock was moved.
  QString Snapshot()
  {
    QString s;
    for (const char *t : {"storeprod", "storedoc", "stordoc_item", "storedocnum", "kontr_adr"})
      s += QString("%1=%2;").arg(t).arg(Count(Conn(), t));
    return s + Db("SELECT group_concat(quantity) FROM storeprod");
  }
  // Batch and quantity of each item in the order written, for example "10:-5 11:-2".
  QString Items()
  {
    return Db("SELECT group_concat(storprod_id || ':' || quantity, ' ') FROM "
              "(SELECT * FROM stordoc_item ORDER BY stordocitem_id)");
  }
  std::unique_ptr<TStorDokStore> Store;
};

TEST_F(StorDokTest, TypeSymbolsAndNames)
{
  QString s, n;
  StorDokTypeSymbol(8, s);
  StorDokTypeName(9, n);
  EXPECT_EQ(s, "MMp");
  EXPECT_EQ(n, "Przesunięcie międzymagazynowe r");
  // A known value is put in first to show that types 10 and 0, which have no text, leave the
  // string untouched.
  s = "keep";
  StorDokTypeSymbol(10, s);
  StorDokTypeName(0, s);
  EXPECT_EQ(s, "keep");
}

// The month appears in the number but does not restart it: February and March 2026 give 0001 and
// 0002, and January 2027 begins again at 0001.
TEST_F(StorDokTest, NumberPerStoreTypeAndYear)
{
  struct Case
  {
    QDate Date;
    const char *Numer;
  } cases[] = {{QDate(2026, 2, 10), "PZ/0001/MAG/02/2026"},
               {QDate(2026, 3, 1), "PZ/0002/MAG/03/2026"},
               {QDate(2027, 1, 5), "PZ/0001/MAG/01/2027"}};
  for (const Case &c : cases) {
    auto d = Dok(1, c.Date);
    Contractor(*d, "123");
    Line(*d, 1);
    Store->ReadStorageData(*d);
    Store->SaveStorDok(*d);
    EXPECT_EQ(d->Numer(), c.Numer);
    EXPECT_EQ(Db("SELECT numer FROM storedoc ORDER BY stordoc_id DESC LIMIT 1"), c.Numer);
  }
  // The counter holds the next number to give: 3 after two documents in 2026, 2 after one in 2027.
  EXPECT_EQ(Db("SELECT num FROM storedocnum WHERE rok_mies = 2026"), "3");
  EXPECT_EQ(Db("SELECT num FROM storedocnum WHERE rok_mies = 2027"), "2");
  // The same four contractor values reuse one address row.
  EXPECT_EQ(Count(Conn(), "kontr_adr"), 1);
}

// Taking 7 from batches of 5 and 5 empties batch 10 and takes 2 from batch 11, leaving 0 and 3. In
// the second case the empty batch 10 still gets an item, with quantity 0.
TEST_F(StorDokTest, IssueTakesOldestBatchesFirst)
{
  struct Case
  {
    const char *B10, *B11;
    double Qty;
    const char *Left, *Items;
  } cases[] = {{"5", "5", 7, "0,3", "10:-5 11:-2"}, {"0", "5", 3, "0,2", "10:0 11:-3"}};
  for (const Case &c : cases) {
    // Both tables are emptied so that the second case can use batch ids 10 and 11 again.
    Conn().ExecSQL("DELETE FROM stordoc_item");
    Conn().ExecSQL("DELETE FROM storeprod");
    Batch(10, c.B10);
    Batch(11, c.B11);
    auto d = Dok(4, QDate(2026, 2, 10));
    Line(*d, c.Qty);
    Store->ReadStorageData(*d);
    Store->SaveStorDok(*d);
    EXPECT_EQ(Db("SELECT group_concat(quantity) FROM (SELECT quantity FROM storeprod ORDER BY "
                 "storeprod_id)"),
              c.Left);
    EXPECT_EQ(Items(), c.Items);
  }
}

TEST_F(StorDokTest, ShortageWritesNothing)
{
  Batch(10, "5");
  auto d = Dok(4, QDate(2026, 2, 10));
  Line(*d, 6);
  Store->ReadStorageData(*d);
  // Taken after ReadStorageData, so the comparison covers the save alone.
  const QString before = Snapshot();
  try {
    Store->SaveStorDok(*d);
    FAIL();
  } catch (const Exception &e) {
    EXPECT_EQ(e.Message(), "Brak odpowiedniej ilości towaru w magazynie. Towar: T5");
  }
  EXPECT_EQ(Snapshot(), before);
}

TEST_F(StorDokTest, ReceiptBatchesAndRetryAfterFailure)
{
  auto d = Dok(3, QDate(2026, 2, 10));
  TTowarMag *a = Line(*d, 1.23456);
  Line(*d, 2);
  Store->ReadStorageData(*d);
  // The hook runs in the middle of the save, so throwing here proves that what was already written
  // is taken back.
  Store->AfterHeader = [] { throw Exception("przerwano"); };
  const QString before = Snapshot();
  EXPECT_THROW(Store->SaveStorDok(*d), Exception);
  EXPECT_EQ(Snapshot(), before);
  // The line must not keep the id of a batch that was rolled back; still at -1, the same document
  // can be saved again below.
  EXPECT_EQ(a->StoreProdID(), -1);
  Store->AfterHeader = nullptr;
  Store->SaveStorDok(*d);
  // Two lines of the same goods make two batches; they are not merged.
  EXPECT_EQ(Count(Conn(), "storeprod WHERE prod_id = 5"), 2);
  // Quantities are stored to four decimal places, so 1.23456 becomes 1.2346.
  EXPECT_EQ(Db("SELECT quantity FROM storeprod WHERE storeprod_id = " +
               QString::number(a->StoreProdID())),
            "1.2346");
  EXPECT_EQ(Count(Conn(), "stordoc_item i JOIN storeprod p ON p.storeprod_id = i.storprod_id"), 2);
  EXPECT_TRUE(Db("SELECT kontr_id FROM storedoc").isEmpty());
}

TEST_F(StorDokTest, RefusedDocuments)
{
  struct Case
  {
    int Typ;
    double Qty;
    int Tow;
    bool Kontr;
    const char *Msg;
  } cases[] = {
      {1, 0, 0, true, "Dokument nie zawiera żadnych pozycji i nie może być wystawiony."},
      {2, 1, 5, false, "Nie wybrano kontrahenta. Dokument nie może być wystawiony."},
      {4, 0, 5, false,
       "Pozycja 1 (T5) ma ilość nie większą od zera. Dokument nie może być wystawiony."},
      {3, 1, 0, false, "Pozycja 1 nie wskazuje towaru. Dokument nie może być wystawiony."},
  };
  for (const Case &c : cases) {
    auto d = Dok(c.Typ, QDate(2026, 2, 10));
    if (c.Kontr)
      Contractor(*d, "1");
    // The type 1 case gets no line at all, whatever its Qty and Tow say; that is how it becomes
    // the document without items.
    if (c.Tow >= 0 && !(c.Typ == 1))
      Line(*d, c.Qty, c.Tow);
    EXPECT_EQ(TStorDokStore::CheckStorDok(*d), c.Msg);
    EXPECT_THROW(Store->SaveStorDok(*d), Exception);
  }
  // A contractor whose name or address prints blank is no contractor's data.
  for (const QString &blank :
       {QStringLiteral("  "), QString(2, QChar(0x3000)), QString(QChar(0x200B)) + QChar(0xFEFF)})
    for (const bool name : {true, false}) {
      // An ideographic space and zero-width characters count as blank just as plain spaces do,
      // tried once in the name and once in the address.
      auto d = Dok(2, QDate(2026, 2, 10));
      Contractor(*d, "1");
      if (name)
        d->Kontrahent().SetName(blank);
      else
        d->Kontrahent().SetAddress(blank);
      Line(*d, 1, 5);
      EXPECT_EQ(TStorDokStore::CheckStorDok(*d),
                "Nie podano danych kontrahenta. Dokument nie może być wystawiony.");
    }
  EXPECT_EQ(Count(Conn(), "storedoc"), 0);
}

// Without a NIP the address is not matched to an earlier one, so two otherwise equal contractors
// give two rows.
TEST_F(StorDokTest, EmptyNipGetsNewAddressRow)
{
  for (int i = 0; i < 2; ++i) {
    auto d = Dok(1, QDate(2026, 2, 10));
    Contractor(*d, "");
    Line(*d, 1);
    Store->ReadStorageData(*d);
    Store->SaveStorDok(*d);
  }
  EXPECT_EQ(Count(Conn(), "kontr_adr"), 2);
}

// Two windows showed the same number; the one saving second waits for the
// first one's counter and takes the next number instead of failing.
TEST_F(StorDokTest, ASecondSaverWaitsForTheCounterAndTakesTheNextNumber)
{
  auto a = Dok(1, QDate(2026, 2, 10));
  auto b = Dok(1, QDate(2026, 2, 11));
  for (auto *d : {a.get(), b.get()}) {
    Contractor(*d, "123");
    Line(*d, 1);
    Store->ReadStorageData(*d);
    // Neither document is saved yet, so both are shown number 1.
    EXPECT_EQ(d->Num_num(), 1);
  }
  std::atomic<bool> done = false;
  QString error;
  std::thread other;
  // Runs while the first save is still unfinished, which is the moment the second one has to be
  // held back. The other thread opens a connection of its own to the same database.
  Store->AfterHeader = [&] {
    other = std::thread([&] {
      try {
        TDbConnection c("other");
        c.SetConnDef(Conn().ConnDef());
        c.Open();
        TStorDokStore(c, 1).SaveStorDok(*b);
      } catch (const std::exception &e) {
        // Kept as text for the main thread, because an exception leaving a thread function would
        // end the whole program.
        error = DbErrorText(e);
      }
      done = true;
    });
    // Gives a save that does not wait time to finish and set done, which the check below would
    // then catch.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_FALSE(done) << "the second saver did not wait: " << error.toStdString();
  };
  Store->SaveStorDok(*a);
  // The other thread writes to error and b, so both may be read only after it has ended.
  other.join();
  EXPECT_EQ(error, "");
  EXPECT_EQ(a->Numer(), "PZ/0001/MAG/02/2026");
  EXPECT_EQ(b->Numer(), "PZ/0002/MAG/02/2026");
  EXPECT_EQ(Db("SELECT group_concat(numer, ' ') FROM (SELECT numer FROM storedoc ORDER BY "
               "stordoc_id)"),
            "PZ/0001/MAG/02/2026 PZ/0002/MAG/02/2026");
  EXPECT_EQ(Db("SELECT num FROM storedocnum"), "3");
}

} // namespace
