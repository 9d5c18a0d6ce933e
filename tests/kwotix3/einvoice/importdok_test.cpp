// "Importowanie dokumentów" on a SQLite database, alone and opened from the
// wired main window.
#include "kwotix3/einvoice/docpathfixture.h"
#include "kwotix3/einvoice/importdokfixture.h"
#include "support/nonregularfiles.h"

#include "einvoice/ui/frmdbtransfer.h"
#include "einvoice/ui/frmimportdok.h"

#include <QLabel>

#include <map>

namespace {

using namespace importdoktest;

// Runs the import checks of ImportDokFixture on the database that ADManagerOnStartup opens. The
// tests that only call an Expect method keep their tables and expected logs in the fixture, so
// that the same checks can serve another engine; a change there reaches each class built on it.
// The tests written out here cover the state of the actions and files that cannot be opened.
class ImportDokTest : public ImportDokFixture<AppDbTest>
{
protected:
  void OpenDb() override { Module->ADManagerOnStartup(); }
};

TEST_F(ImportDokTest, ImportsFromTheCurrentRecordInTwoPasses)
{
  // Row 1 is made current, so record 5 in row 0 stays out. Record 11 is FV 2/2010 in the table but
  // FV 2/2011 in its document: the first pass skips it and the second adds it under the document's
  // number.
  ExpectImportFromTheCurrentRecord();
}

TEST_F(ImportDokTest, RecordsWithoutGuidNumberOrBuyerAreStoredOnceAndNamed)
{
  // Record 22 has neither a GUID nor a matching number, so it is logged twice: skipped in the
  // first pass, then stored with a new GUID in the second.
  ExpectRecordsWithoutGuidNumberOrBuyer();
}

TEST_F(ImportDokTest, AFileImportedAgainAfterReopeningStoresNothingTwice)
{
  // Works only because a missing GUID is derived from the record's data: a random one would differ
  // on the second run and the document would be stored again.
  ExpectReimportAfterReopening();
}

TEST_F(ImportDokTest, NumbersAndGuidsBeyondTheirColumnsAreNamedAndNotStored)
{
  // Each text is one character over its limit, 41 against 40 and 39 against 38, and the good
  // record after them must still be stored.
  ExpectTextsBeyondTheirColumnsNamed();
}

TEST_F(ImportDokTest, AGuidStoredInOtherLetterCaseIsTheSameDocument)
{
  ExpectAGuidInOtherLetterCaseFound();
}

TEST_F(ImportDokTest, AQuantityOfSixDecimalsIsStoredWithTheAmountsComputedFromIt)
{
  // The quantity and price are patched into the document's XML, and each pattern must match
  // exactly once, so the test cannot go on with the template's own values.
  ExpectAQuantityOfSixDecimalsStoredAsItsAmounts();
}

TEST_F(ImportDokTest, AnEmptyRemainderInTheTableLeavesTheDocumentsOwn)
{
  // An empty amount and 0.00 must stay apart: the first leaves 100.00 to pay, the second marks the
  // document as paid and keeps it off the unpaid list.
  ExpectAnEmptyRemainderLeavesTheDocumentsOwn();
}

TEST_F(ImportDokTest, PolishNumbersAreReadAsTheTableWroteThem)
{
  // The IDs, and with them the GUIDs, run on from the first table to the second; repeated ones
  // would be found as already stored.
  ExpectPolishNumbersAsWritten();
}

TEST_F(ImportDokTest, AmountsKeptAsDoublesAreRead)
{
  ExpectAmountsKeptAsDoubles();
}

TEST_F(ImportDokTest, ThePreviewShowsNumbersAsTheGrids)
{
  ExpectThePreviewShowsNumbersAsTheGrids();
}

TEST_F(ImportDokTest, FailureOutsideARecordRollsBack)
{
  // A folder stands where the log file should be, so writing the log fails after the records have
  // been handled.
  ExpectFailureOutsideARecordRollsBack();
}

TEST_F(ImportDokTest, ActionsNeedACurrentRecordWhoseDocumentIsNotOpen)
{
  EXPECT_FALSE(Enabled()); // no table
  DbfWriter d = DokumentTable();
  d.Save(Older.path() / "dokument.dbf");
  Form->btnShow->click();
  EXPECT_EQ(Form->mmoLog->toPlainText(), "Plik " + Table + " otwarty.");
  EXPECT_FALSE(Enabled()); // a table without records

  WriteTable();
  Form->btnShow->click();
  // The records in front are 5, 10 and 11, so row 2 is record 11, whose GUID is G(2).
  Form->grdDok->setCurrentCell(2, 0);
  EXPECT_TRUE(Enabled());
  OpenGuids << G(2);
  // Changing OpenGuids tells the form nothing; it asks IsDocOpened again when UpdateActions runs.
  Form->UpdateActions();
  EXPECT_FALSE(Enabled());
  OpenGuids.clear();
  // Needed before the delete, as triggering a disabled action does nothing.
  Form->UpdateActions();

  // "Usuń" marks the record deleted in the file: a reopened table lacks it.
  Form->actDelete->trigger();
  // WriteTable adds 8 records, one of them already deleted, so 7 were listed and 6 are left.
  EXPECT_EQ(Form->grdDok->rowCount(), 6);
  Form->btnShow->click();
  EXPECT_EQ(Form->grdDok->rowCount(), 6);
  for (int r = 0; r < Form->grdDok->rowCount(); ++r)
    EXPECT_NE(Form->grdDok->item(r, 0)->text(), "11");
  TDbf t;
  t.Open(Table);
  // Records are counted from 0 here. Row and record number agree only because the record deleted
  // beforehand lies further down the table.
  EXPECT_TRUE(t.IsDeleted(2));
  EXPECT_TRUE(Boxes.Shown.empty());
}

TEST_F(ImportDokTest, FilesThatAreNoTableOfDocumentsAreRefused)
{
  const QString prefix = "Wystąpił błąd podczas otwierania tabeli dokumentów. Prawdopodobnie "
                         "nieprawidłowy lub uszkodzony plik. Treść błędu:\r\n";
  struct Case
  {
    const char *what;
    std::function<void()> make;
  };
  const std::vector<Case> cases = {
      {"missing file", [] {}},
      {"garbage", [this] { DbfWriter::Write(Older.path() / "dokument.dbf", "garbage"); }},
      {"another layout",
       [this] {
         DbfWriter w({{"ID", '+', 4}, {"NUMER", 'C', 40}});
         w.Add({"1", "FV 1"});
         w.Save(Older.path() / "dokument.dbf");
       }},
      {"a truncated memo file",
       [this] {
         // The table itself is good here; only its memo file is cut down to eight zero bytes.
         WriteTable();
         DbfWriter::Write(Older.path() / "dokument.dbt", QByteArray(8, '\0'));
       }},
  };
  for (const Case &c : cases) {
    // Each case starts from an empty folder, or a file left by the case before could decide the
    // result.
    std::filesystem::remove_all(Older.path());
    std::filesystem::create_directories(Older.path());
    c.make();
    Boxes.Shown.clear();
    Form->btnShow->click();
    ASSERT_EQ(Boxes.Shown.size(), 1u) << c.what;
    EXPECT_TRUE(Boxes.Shown[0].Msg.startsWith(prefix))
        << c.what << ": " << Boxes.Shown[0].Msg.toStdString();
    // Some reason must follow the fixed text, whatever its wording.
    EXPECT_GT(Boxes.Shown[0].Msg.size(), prefix.size()) << c.what;
    EXPECT_EQ(Form->grdDok->rowCount(), 0) << c.what;
    EXPECT_FALSE(Enabled()) << c.what;
  }
}

// A FIFO named as the table or standing as its memo file (its writer behind
// it with the file's bytes, so a reader that takes it ends) is refused naming
// it, nothing read.
TEST_F(ImportDokTest, AFifoAsTheTableOrItsMemoFileIsRefusedUnread)
{
  WriteTable();
  std::map<std::string, std::string> bytes;
  // Both files are read while they are still regular ones, to serve as the pipe's content and to
  // restore them in each round.
  for (const char *name : {"dokument.dbf", "dokument.dbt"})
    bytes[name] = kwtest::ReadFile(Older.path() / name);
  for (const char *name : {"dokument.dbf", "dokument.dbt"}) {
    SCOPED_TRACE(name);
    for (const auto &[file, content] : bytes) {
      // The round before left a FIFO under one of the names. It is removed first, since writing to
      // that name would go into the pipe instead of making a file.
      std::filesystem::remove(Older.path() / file);
      kwtest::WriteFile(Older.path() / file, content);
    }
    const std::filesystem::path path = Older.path() / name;
    std::filesystem::remove(path);
    const kwtest::FedFifo fifo(path, bytes[name]);
    Boxes.Shown.clear();
    Form->btnShow->click();
    ASSERT_EQ(Boxes.Shown.size(), 1u);
    EXPECT_TRUE(Boxes.Shown[0].Msg.contains("Nie można odczytać pliku " + Q(path) +
                                            ": pod tą nazwą jest potok (FIFO), a nie zwykły "
                                            "plik."))
        << Boxes.Shown[0].Msg.toStdString();
    EXPECT_EQ(Form->grdDok->rowCount(), 0);
    EXPECT_FALSE(Enabled());
  }
}

// Opened from the hidden panel of the wired main window: "Otwórz" shows the
// record's document, which then keeps the actions off.
class ImportDokMainTest : public docpath::DocPathTest
{
};

TEST_F(ImportDokMainTest, OpenShowsTheDocumentInAWindow)
{
  kwtest::TempDir dir;
  DbfWriter d = olddata::DokumentTable();
  olddata::AddDokRecord(d, 1, "FV 1/2010", G(1),
                        olddata::DbBlob(olddata::DokXml("FV 1/2010", G(1), 3)));
  d.Save(dir.path() / "dokument.dbf");

  W->OpenWindow("TfrmImportDok", "Odzyskanie dokumentów");
  auto *f = W->findChild<TfrmImportDok *>();
  ASSERT_NE(f, nullptr);
  ASSERT_TRUE(f->isVisible());
  f->edtDbfFile->setText(olddata::Q(dir.path() / "dokument.dbf"));
  f->btnShow->click();
  ASSERT_TRUE(f->actOpen->isEnabled());
  // Counted after the import window is open, so the one window more can only come from "Otwórz".
  const int before = W->MdiArea()->subWindowList().size();
  f->actOpen->trigger();
  ASSERT_EQ(W->MdiArea()->subWindowList().size(), before + 1);
  // The test sets no list of open GUIDs here, so the actions go off by what the main window itself
  // reports as open.
  f->UpdateActions();
  EXPECT_FALSE(f->actOpen->isEnabled());
  EXPECT_FALSE(f->actImport->isEnabled());
  kwtest::SaveScreenshot(f, "importdok_open");
  WindowShot("importdok_main");
  f->close();
}

// The main window's opener of the transfer shows it modally over the
// program's own database.
TEST_F(ImportDokMainTest, TransferWindowRunsOverTheProgramsDatabase)
{
  // The transfer takes only an empty database.
  for (const char *t : {"kontr_gr", "kontrahent", "grupa", "tow_cena", "tow_nazwa", "towar"})
    Conn().ExecSQL(QString("delete from %1").arg(t));
  kwtest::TempDir dir;
  DbfWriter k({{"ID", '+', 4}, {"SYMBOL", 'C', 20}, {"NAZWA", 'C', 100}, {"ADRES", 'C', 100}});
  k.Add({"50", "STARY", "Stary Kontrahent", "ul. Stara 1"});
  k.Save(dir.path() / "kontrahent.dbf");
  QString status;
  // Set up before OpenWindow, which does not return while the modal window is open. The handler
  // therefore does all the work and closes the window itself with reject.
  OnModal([&](QWidget *m) {
    auto *f = qobject_cast<TfrmDbTransfer *>(m);
    ASSERT_NE(f, nullptr);
    f->edtPath->setText(olddata::Q(dir.path()));
    f->btnTransfer->click();
    // Copied out, because the label is to be compared after the window has closed.
    status = f->lblStatus->text();
    kwtest::SaveScreenshot(f, "dbtransfer_main");
    f->reject();
  });
  W->OpenWindow("TfrmDbTransfer", "Transfer danych z Kwotix 2.15");
  // Shows that the handler ran at all; its own checks would otherwise be passed over in silence.
  EXPECT_TRUE(ModalSeen);
  EXPECT_EQ(status, "Transferowanie danych zakończone.");
  TDbQuery q(&Conn());
  // The old ID 50 is kept as kontr_id, and the row is read over the program's own connection.
  q.SetSQL("select nazwa from kontrahent where kontr_id = 50");
  q.Open();
  ASSERT_FALSE(q.Eof());
  EXPECT_EQ(q.AsString(0), "Stary Kontrahent");
  EXPECT_TRUE(std::filesystem::exists(Home.data() / "Tervane" / "Kwotix 3" / "transferlog.txt"));
}

} // namespace
