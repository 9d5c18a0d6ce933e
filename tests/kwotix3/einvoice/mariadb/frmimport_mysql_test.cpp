// "Import danych" on the test run's MariaDB server.
#include "kwotix3/core/appdbmysqlfixture.h"
#include "kwotix3/einvoice/frmimportfixture.h"
#include "shell/applog.h"
#include "support/lockholder.h"

namespace {

using namespace frmimporttest;

// Runs the fixture's import checks on a MariaDB database and adds two cases in which a second
// connection keeps the contractor table locked. The plain cases only open the database and hand
// over to the fixture's Expect functions. The lock cases share one setup of files, lock and log
// position; each runs the import through the dialog and then compares the table rows, the
// collected errors and the log lines written since the setup.
class FrmImportMySql : public FrmImportFixture<apptest::AppDbMySqlTest>
{
protected:
  void OpenDb() override { Module->OpenDatabase(C(), "test"); }
};

TEST_F(FrmImportMySql, ImportsBothFilesSkippingNamesAlreadyThere)
{
  ExpectImportOfBothFiles();
}

TEST_F(FrmImportMySql, NumbersNoColumnHoldsLeaveTheirRecordOut)
{
  ExpectNumbersNoColumnHoldsLeftOut();
}

TEST_F(FrmImportMySql, CancelKeepsTheContractorsSoFar)
{
  ExpectCancelDuringContractors();
}

TEST_F(FrmImportMySql, PolishNamesArriveAsWrittenInTheWindowsCodePage)
{
  ExpectPolishNamesAsWritten();
}

TEST_F(FrmImportMySql, FilesTheOldProgramRewroteShorterAreImportedWhole)
{
  ExpectFilesTheOldProgramLeft();
}

// Another user holds the contractor table while the import appends to it.
class FrmImportLockMySql : public FrmImportMySql
{
protected:
  void SetUp() override
  {
    FrmImportMySql::SetUp();
    if (IsSkipped())
      return;
    // Stored before the lock is taken, since this insert would otherwise wait on it too. The
    // file's "ALFA" then meets "Alfa" as a name already there, so only "Beta" is new.
    C().ExecSQL("insert into kontrahent (symbol, nazwa, adres) values ('A', 'Alfa', 'a')");
    PutKontr(KontrFile(4, {{"", "", "ALFA", "b"}, {"", "", "Beta", "c"}}));
    PutTow(TowFile(3, {{"Kubek"}}));
    // Applies to the import's own session, so that a blocked insert gives up after one second
    // instead of the server's much longer default.
    C().ExecSQL("SET SESSION innodb_lock_wait_timeout = 1");
    Other.Hold(Def(DbName, "other"), "SELECT kontr_id FROM kontrahent FOR UPDATE");
    Logged = AppLog().Count();
  }
  void TearDown() override
  {
    Other.LetGo(); // before the database is dropped
    FrmImportMySql::TearDown();
  }
  QStringList Said()
  {
    QStringList lines = AppLog().Lines().mid(Logged);
    // Drops whatever stands before the tag, so lines compare by their text; a line without the tag
    // stays whole, as indexOf gives -1.
    for (QString &l : lines)
      l = l.mid(l.indexOf("[Import danych]"));
    return lines;
  }
  kwtest::LockHolder Other;
  qsizetype Logged = 0;
};

TEST_F(FrmImportLockMySql, AnImportBrokenOffByALockWaitRunsAgainOnce)
{
  int retries = 0;
  // Releasing the lock here puts the release between the broken attempt and the rerun, so the
  // second attempt finds the table free.
  Dlg->OnRetry = [&](int, const QString &) {
    ++retries;
    Other.LetGo();
  };
  RunImport();
  EXPECT_TRUE(Errors.isEmpty()) << Errors.join('\n').toStdString();
  EXPECT_EQ(retries, 1);
  EXPECT_EQ(Rows("select nazwa from kontrahent order by kontr_id"), QStringList({"Alfa", "Beta"}));
  EXPECT_EQ(Rows("select nazwa from towar"), QStringList({"Kubek"}));
  // The broken attempt said nothing: each record passed over is named once.
  EXPECT_EQ(Said(), QStringList({"[Import danych]: Pominięto kontrahenta \"ALFA\": ta nazwa już "
                                 "jest w bazie."}));
}

TEST_F(FrmImportLockMySql, AnImportKeptWaitingEndsWithThePolishMessage)
{
  // The lock is held until RunImport returns, so no attempt can get through.
  RunImport();
  Other.LetGo();
  EXPECT_EQ(Errors, QStringList({"Baza danych jest zajęta przez innego użytkownika (inny "
                                 "użytkownik zbyt długo trzyma te same dane). Nic nie zostało "
                                 "zapisane. Spróbuj ponownie."}));
  EXPECT_EQ(Rows("select nazwa from kontrahent"), QStringList({"Alfa"}));
  EXPECT_EQ(Count("towar"), 0); // a database error ends the whole import
  // No record's note of the broken attempt; the end names both files.
  const QString kontr = ": " + Errors.value(0),
                tow = ": import przerwano po błędzie pliku kontrahenci.db.";
  EXPECT_EQ(Said(),
            QStringList(
                {"[Import danych]: Nie zaimportowano pliku " + Q(Folder / "kontrahenci.db") + kontr,
                 "[Import danych]: Nie zaimportowano pliku " + Q(Folder / "towary.db") + tow}));
  EXPECT_EQ(Dlg->lblAction->text(), "Zakończono importowanie z błędami.\nNie zaimportowano pliku "
                                    "kontrahenci.db" +
                                        kontr + "\nNie zaimportowano pliku towary.db" + tow);
}

} // namespace
