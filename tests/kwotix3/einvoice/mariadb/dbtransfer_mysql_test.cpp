// "Transfer danych" into a database of the test run's MariaDB server.
#include "kwotix3/core/appdbmysqlfixture.h"
#include "kwotix3/einvoice/dbtransferfixture.h"
#include "support/lockholder.h"

namespace {

using namespace dbtransfertest;

// The checks themselves come from the shared fixture; this class supplies the MariaDB side of it,
// and the tests below pass in whatever SQL is particular to this server.
class DbTransferMySql : public DbTransferFixture<AppDbMySqlTest>
{
protected:
  void OpenDb() override { Module->OpenDatabase(C(), "test"); }
};

TEST_F(DbTransferMySql, TransfersEveryTableAndBothDocumentPasses)
{
  ExpectFullTransfer();
}

TEST_F(DbTransferMySql, AnEmptyRemainderInTheTableLeavesTheDocumentsOwn)
{
  ExpectAnEmptyRemainderLeavesTheDocumentsOwn();
}

TEST_F(DbTransferMySql, NumbersPastTheirColumnsAreNamedWithTheirRecords)
{
  ExpectNumbersPastTheirColumnsNamed();
}

TEST_F(DbTransferMySql, CancelDuringGoodsLeavesTheDatabaseUnchanged)
{
  ExpectCancelDuringGoods();
}

TEST_F(DbTransferMySql, FailingDocumentIsUndoneAlone)
{
  // The trigger looks the number up in dokument by the new row's dok_id, so it bites only once the
  // document row is stored. The failure thus comes midway through FV 2/2010, with something to
  // undo. SQLSTATE 45000 is the general state for errors raised by SQL code.
  ExpectFailingDocumentUndoneAlone(
      "create trigger refuse_blob before insert on dokblob for each row begin if (select numer "
      "from dokument where dok_id = new.dok_id) = 'FV 2/2010' then signal sqlstate '45000' set "
      "message_text = 'blob refused'; end if; end");
}

TEST_F(DbTransferMySql, BadOlderDataChangesNothing)
{
  ExpectRefusedFolders();
}

// Another user holds the documents table while the transfer stores into it.
class DbTransferLockMySql : public DbTransferMySql
{
protected:
  void SetUp() override
  {
    DbTransferMySql::SetUp();
    // A skip in the base SetUp only leaves that function, so without this check the steps below
    // would run with no database.
    if (IsSkipped())
      return;
    WriteOlderFolder();
    // Taken before the lock, as the state that a transfer which gives up must leave behind.
    Before = this->Snapshot();
    // Applies to the transfer's own connection, so that it gives up after one second and not after
    // the server's usual, much longer wait.
    C().ExecSQL("SET SESSION innodb_lock_wait_timeout = 1");
    // A second connection locks the document rows and keeps them until LetGo. The contractors are
    // not locked, so an attempt gets some work done before it is stopped.
    Other.Hold(Def(DbName, "other"), "SELECT dok_id FROM dokument FOR UPDATE");
  }
  void TearDown() override
  {
    Other.LetGo(); // before the database is dropped
    DbTransferMySql::TearDown();
  }
  kwtest::LockHolder Other;
  QString Before;
};

TEST_F(DbTransferLockMySql, ATransferBrokenOffByALockWaitRunsAgainOnce)
{
  int retries = 0;
  // Runs between the attempts: releasing the lock here makes the first attempt fail and the second
  // succeed.
  Form->Transfer().OnRetry = [&](int, const QString &) {
    ++retries;
    Other.LetGo();
  };
  Form->btnTransfer->click();
  const QString log = Log();
  EXPECT_EQ(Form->lblStatus->text(), "Transferowanie danych zakończone.") << log.toStdString();
  EXPECT_EQ(retries, 1);
  EXPECT_EQ(this->Rows("select numer from dokument order by numer"),
            "FV 1/2010,FV 2/2010,FV 3/2010");
  EXPECT_EQ(this->Rows("select kontr_id from kontrahent order by kontr_id"), "1,2");
  // The broken attempt's lines were put back, and the rerun is named.
  EXPECT_EQ(log.count(": Transfer danych: Baza danych była zajęta przez innego użytkownika; "
                      "transfer rozpoczęto od nowa (próba 2)."),
            1)
      << log.toStdString();
  // Each line must occur once although the work was begun twice, and the server's own English
  // error text must not occur at all.
  for (const char *once : {": Kontrahent: Tabela zaimportowana.", ": Dokument: Przebieg I.",
                           ": Transfer danych: Rozpoczęto.", "Lock wait"})
    EXPECT_EQ(log.count(QString::fromUtf8(once)), QString(once) == "Lock wait" ? 0 : 1) << once;
  // The log file must match the window's log, with Windows line ends and one more at the end.
  EXPECT_EQ(this->ReadText(QDir(DataFolder).filePath("transferlog.txt")),
            QString(log).replace('\n', "\r\n") + "\r\n");
}

TEST_F(DbTransferLockMySql, ATransferKeptWaitingEndsWithThePolishMessageAndNothingStored)
{
  // No retry hook is set, so the lock outlasts every attempt and the transfer has to give up.
  Form->btnTransfer->click();
  Other.LetGo();
  EXPECT_EQ(Form->lblStatus->text(), "Transferowanie danych nie zostało wykonane.");
  EXPECT_TRUE(Log().contains(": Transfer danych: Błąd: Baza danych jest zajęta przez innego "
                             "użytkownika (inny użytkownik zbyt długo trzyma te same dane). Nic "
                             "nie zostało zapisane. Spróbuj ponownie."))
      << Log().toStdString();
  // The contractors were imported in the attempt that then failed. The line stays once as a record
  // of it, while the snapshot below shows that the rows themselves were rolled back.
  EXPECT_EQ(Log().count(": Kontrahent: Tabela zaimportowana."), 1);
  EXPECT_EQ(this->Snapshot(), Before);
  EXPECT_TRUE(Form->btnTransfer->isEnabled());
}

} // namespace
