/*
 * Checks document numbering and database backup while two clients write to one database. The
 * second client is a thread with its own TDbConnection and TDokStore, and the fixture's connection
 * plays the first. The overlap is produced by a callback that runs in the middle of the first
 * client's work: FailAfterStoring during AddDok, OnConsolePut during ExportMySQL. What the thread
 * leaves in plain strings is read only after join.
 */
#include "documents/doksprzedazy.h"
#include "documents/doktypes.h"
#include "documents/langtexts.h"
#include "docwindows/dokstore.h"
#include "support/openedmysql.h"

#include "platform/dbscript.h"

#include <QUuid>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

using namespace apptest;

namespace {

class DokStoreMySql : public OpenedMySqlTest
{
protected:
  // A VAT invoice of 2026-03-05 with one line, numbered by the scheme.
  static void NewInvoice(TDokLoader &l)
  {
    l.DokFactory = [](int32_t typ) { return CreateDokOfClass(*DokTypeClass(typ)); };
    auto d = CreateDokOfClass(*DokTypeClass(30));
    d->Clear();
    // The empty document makes a round trip through the compressed stream, so the loader ends up
    // with a document of its own and d can go at the end of this function.
    l.OpenFromStream(
        TDokLoader::ZlibCompress(TDokLoader::ShortProlog() + d->SaveToString().toUtf8()));
    auto *s = dynamic_cast<TDokSprzedazy *>(l.Dok());
    s->NewGUID();
    // The month and year come back in the expected numbers, such as F001/03/26.
    s->SetDataWyst(QDate(2026, 3, 5));
    s->SetFormaPl(1, "przelew");
    s->Towary().NewTowar("S", "Usługa", "", "", "szt.", "", "", -1, 1, Currency::FromInt(100),
                         false, true, 0, Currency::FromParts(0, 2300), {}, -1, {}, "", "", QDate(),
                         {}, false);
  }
};

// Two clients issuing at once on one server: the second waits for the
// first one's scheme lock and takes the next number.
TEST_F(DokStoreMySql, TwoClientsIssuingTogetherGetDifferentNumbers)
{
  SeedInvoiceNumbering();
  TDokStore a(C(), App.get());
  TDokLoader la;
  NewInvoice(la);
  TDokLoader lb;
  NewInvoice(lb);
  std::atomic<bool> done = false;
  QString error, numberB;
  std::thread other;
  a.FailAfterStoring = [&] {
    // Client A holds its number and has not committed yet.
    other = std::thread([&] {
      try {
        TDbConnection b("other");
        b.SetConnDef(Def(DbName, "other"));
        b.Open();
        TDokStore sb(b, App.get());
        sb.AddDok(lb);
        numberB = lb.Dok()->Numer();
      } catch (const std::exception &e) {
        error = QString::fromUtf8(e.what());
      }
      // Set after a failure too, so a second client that breaks off early also fails the check for
      // waiting.
      done = true;
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_FALSE(done) << "the second client did not wait for the lock";
  };
  a.AddDok(la);
  // Joining inside the callback would hang: the second client waits for a commit that comes only
  // after the callback returns.
  other.join();
  EXPECT_TRUE(error.isEmpty()) << error.toStdString();
  EXPECT_EQ(la.Dok()->Numer(), "F001/03/26");
  EXPECT_EQ(numberB, "F002/03/26");
  EXPECT_EQ(C().ExecSQLScalar("select count(distinct numer) from dokument").toInt(), 2);
  // The counter holds the next number to give out: 1 and 2 are used, so 3.
  EXPECT_EQ(C().ExecSQLScalar("select numer from numer").toInt(), 3);
  EXPECT_EQ(Count(C(), "payment"), 2);
}

// A backup taken while another client issues documents reads one snapshot:
// restored, every document has its body and its payments, and the counter
// stands past the highest number.
TEST_F(DokStoreMySql, BackupWhileAnotherClientIssuesIsOneConsistentState)
{
  SeedInvoiceNumbering(5);
  TDokStore a(C(), App.get());
  for (int i = 0; i < 3; ++i) {
    TDokLoader l;
    NewInvoice(l);
    a.AddDok(l);
  }
  std::mutex m;
  std::condition_variable changed;
  int issued = 0;
  bool stop = false;
  QString error;
  std::thread other([&] {
    try {
      TDbConnection b("other");
      b.SetConnDef(Def(DbName, "other"));
      b.Open();
      TDokStore sb(b, App.get());
      for (int i = 0; i < 500; ++i) {
        {
          // The inner block frees the mutex before AddDok, so the backup's callback can read the
          // count while a document is being stored.
          std::lock_guard g(m);
          if (stop)
            break;
        }
        TDokLoader l;
        NewInvoice(l);
        sb.AddDok(l);
        std::lock_guard g(m);
        ++issued;
        changed.notify_all();
      }
    } catch (const std::exception &e) {
      error = QString::fromUtf8(e.what());
    }
    // Reached after an error as well, so a waiting callback wakes at once instead of sitting out
    // its 30 seconds.
    std::lock_guard g(m);
    stop = true;
    changed.notify_all();
  });
  // Between two tables of the dump the other client issues one more; its
  // writes are not held up by the backup.
  bool issuedDuring = false;
  Module->OnConsolePut = [&](const QString &line, TDbConsoleKind) {
    if (line != "dokblob: Table export finished.")
      return;
    std::unique_lock g(m);
    const int seen = issued;
    // The wait releases the mutex so the count can grow. Stop also ends it, hence the second test
    // of the count: with seen at 4, only a fifth document gives true.
    issuedDuring = changed.wait_for(g, std::chrono::seconds(30), [&] {
      return issued > seen || stop;
    }) && issued > seen;
  };
  QDir().mkpath(DataFolder);
  const QString dump = DataFolder + "/dump.sql";
  Module->ExportMySQL(dump, C());
  Module->OnConsolePut = nullptr;
  {
    // The lock must be gone before join, since the thread takes the same mutex to finish.
    std::lock_guard g(m);
    stop = true;
  }
  other.join();
  ASSERT_TRUE(error.isEmpty()) << error.toStdString();
  EXPECT_TRUE(issuedDuring);

  const QString copy = DbName + "_copy";
  Admin.ExecSQL("CREATE DATABASE `" + copy + "`");
  TDbConnection d("copy");
  d.SetConnDef(Def(copy, "copy"));
  d.Open();
  TDbScript script;
  script.Connection = &d;
  script.ExpandMacros = false;
  script.ExpandEscapes = false;
  script.StopOnError = false;
  script.ExecuteFile(dump);
  EXPECT_EQ(script.ErrorCount(), 0);
  const int docs = Count(d, "dokument");
  EXPECT_GE(docs, 3);
  // Strictly fewer, because at least one document was committed after the dump had begun.
  EXPECT_LT(docs, Count(C(), "dokument")) << "the dump holds the state of its start";
  EXPECT_EQ(Count(d, "dokument where dok_id not in (select dok_id from dokblob)"), 0);
  EXPECT_EQ(Count(d, "dokblob where dok_id not in (select dok_id from dokument)"), 0);
  EXPECT_EQ(Count(d, "payment where doc_id not in (select dok_id from dokument)"), 0);
  // Without coalesce a document with no payments would compare with null and slip through
  // uncounted.
  EXPECT_EQ(Count(d, "dokument where dozaplaty <> (select coalesce(sum(amount), 0) from payment "
                     "where doc_id = dok_id)"),
            0);
  EXPECT_GT(d.ExecSQLScalar("select numer from numer").toInt(),
            d.ExecSQLScalar("select max(num_num) from dokument").toInt());
  d.Close();
  Admin.ExecSQL("DROP DATABASE `" + copy + "`");
}

} // namespace
