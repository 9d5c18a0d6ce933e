// "Importowanie dokumentów" on a database of the test run's MariaDB server.
#include "kwotix3/core/appdbmysqlfixture.h"
#include "kwotix3/einvoice/importdokfixture.h"
#include "support/lockholder.h"

namespace {

using namespace importdoktest;

class ImportDokMySql : public ImportDokFixture<AppDbMySqlTest>
{
protected:
  void OpenDb() override { Module->OpenDatabase(C(), "test"); }
};

TEST_F(ImportDokMySql, ImportsFromTheCurrentRecordInTwoPasses)
{
  ExpectImportFromTheCurrentRecord();
}

TEST_F(ImportDokMySql, AmountsKeptAsDoublesAreRead)
{
  ExpectAmountsKeptAsDoubles();
}

TEST_F(ImportDokMySql, RecordsWithoutGuidNumberOrBuyerAreStoredOnceAndNamed)
{
  ExpectRecordsWithoutGuidNumberOrBuyer();
}

TEST_F(ImportDokMySql, AFileImportedAgainAfterReopeningStoresNothingTwice)
{
  ExpectReimportAfterReopening();
}

TEST_F(ImportDokMySql, NumbersAndGuidsBeyondTheirColumnsAreNamedAndNotStored)
{
  ExpectTextsBeyondTheirColumnsNamed();
}

TEST_F(ImportDokMySql, AGuidStoredInOtherLetterCaseIsTheSameDocument)
{
  ExpectAGuidInOtherLetterCaseFound();
}

TEST_F(ImportDokMySql, AQuantityOfSixDecimalsIsStoredWithTheAmountsComputedFromIt)
{
  ExpectAQuantityOfSixDecimalsStoredAsItsAmounts();
}

TEST_F(ImportDokMySql, AnEmptyRemainderInTheTableLeavesTheDocumentsOwn)
{
  ExpectAnEmptyRemainderLeavesTheDocumentsOwn();
}

// Another user holds the documents table while the import stores into it.
class ImportDokLockMySql : public ImportDokMySql
{
protected:
  void WriteLockTable()
  {
    DbfWriter d = DokumentTable();
    AddDokRecord(d, 40, "FV 1/2010", G(1), "");
    AddDokRecord(d, 41, "FV 2/2010", G(2), DbBlob(DokXml("FV 2/2010", G(2), 3)));
    d.Save(Older.path() / "dokument.dbf");
    C().ExecSQL("SET SESSION innodb_lock_wait_timeout = 1");
    Other.Hold(Def(DbName, "other"), "SELECT dok_id FROM dokument FOR UPDATE");
    Form->btnShow->click();
    Form->grdDok->setCurrentCell(0, 0);
  }
  void TearDown() override
  {
    Other.LetGo(); // before the database is dropped
    ImportDokMySql::TearDown();
  }
  // The lines of one import: the empty record in both passes.
  QStringList ImportLines()
  {
    const QString empty = "40: Dokument  [FV 1/2010]: Pusty łańcuch danych. Nie można odczytać "
                          "danych. Prawdopodobnie dokument nie został prawidłowo wystawiony.";
    return {"Plik " + Table + " otwarty.",
            "Rozpoczynam importowanie dokumentów do aktualnej bazy danych. Ewentualne "
            "nieprawidłowości zostaną wyświetlone.",
            empty, empty};
  }
  kwtest::LockHolder Other;
};

TEST_F(ImportDokLockMySql, AnImportBrokenOffByALockWaitRunsAgainOnce)
{
  WriteLockTable();
  QStringList retries;
  Form->Import().OnRetry = [&](int attempt, const QString &text) {
    retries << QString("%1: %2").arg(attempt).arg(text);
    Other.LetGo(); // the other user ends before the rerun
  };
  Form->actImport->trigger();
  EXPECT_TRUE(Boxes.Shown.empty()) << Boxes.Shown.front().Msg.toStdString();
  EXPECT_EQ(Other.Error, "");
  ASSERT_EQ(retries.size(), 1);
  EXPECT_TRUE(retries[0].startsWith("2: ")) << retries[0].toStdString();
  EXPECT_EQ(this->Rows("select numer, guid from dokument"), "FV 2/2010|" + G(2));
  EXPECT_EQ(Count("dokblob"), 1);
  // The broken attempt's lines were put back: each line once.
  EXPECT_EQ(LogLines(), ImportLines());
  EXPECT_EQ(QStringDecoder("windows-1250")
                .decode(QByteArray::fromStdString(
                    kwtest::ReadFile(QDir(DataFolder).filePath("import_log.txt").toStdString()))),
            ImportLines().join("\r\n") + "\r\n");
}

TEST_F(ImportDokLockMySql, AnImportKeptWaitingEndsWithThePolishMessageAndNothingStored)
{
  WriteLockTable();
  Form->actImport->trigger();
  Other.LetGo();
  ASSERT_EQ(Boxes.Shown.size(), 1u);
  EXPECT_EQ(Boxes.Shown[0].Msg,
            "Baza danych jest zajęta przez innego użytkownika (inny użytkownik zbyt długo "
            "trzyma te same dane). Nic nie zostało zapisane. Spróbuj ponownie.");
  EXPECT_EQ(Count("dokument"), 0);
  EXPECT_EQ(Count("dokblob"), 0);
  // The last attempt's lines stay, those of the one before do not.
  EXPECT_EQ(LogLines(), ImportLines().mid(0, 3));
  // Once the other user is done, the same import stores the document.
  Form->mmoLog->clear();
  Form->actImport->trigger();
  EXPECT_EQ(this->Rows("select numer from dokument"), "FV 2/2010");
}

TEST_F(ImportDokMySql, FailureOutsideARecordRollsBack)
{
  ExpectFailureOutsideARecordRollsBack();
}

} // namespace
