// "Transfer danych" into a SQLite database.
#include "kwotix3/einvoice/dbtransferfixture.h"
#include "support/scriptedmessages.h"

#include <QApplication>
#include <QClipboard>

namespace {

using namespace dbtransfertest;

class DbTransferTest : public DbTransferFixture<AppDbTest>
{
protected:
  void OpenDb() override { Module->ADManagerOnStartup(); }
};

TEST_F(DbTransferTest, TransfersEveryTableAndBothDocumentPasses)
{
  ExpectFullTransfer();
  Form->btnCopy->click();
  EXPECT_EQ(QApplication::clipboard()->text(), Form->mmoLog->toPlainText());
  Form->resize(760, 520);
  kwtest::SaveScreenshot(Form.get(), "dbtransfer_done");
}

TEST_F(DbTransferTest, DocumentsWithoutGuidArriveOnceEachWithAGuidOfTheirOwn)
{
  ExpectDocumentsWithoutGuid();
}

TEST_F(DbTransferTest, AnEmptyRemainderInTheTableLeavesTheDocumentsOwn)
{
  ExpectAnEmptyRemainderLeavesTheDocumentsOwn();
}

TEST_F(DbTransferTest, PolishTextsAreReadAsTheTablesWroteThem)
{
  ExpectPolishTextsAsWritten();
}

TEST_F(DbTransferTest, NumbersPastTheirColumnsAreNamedWithTheirRecords)
{
  ExpectNumbersPastTheirColumnsNamed();
}

TEST_F(DbTransferTest, CancelDuringGoodsLeavesTheDatabaseUnchanged)
{
  ExpectCancelDuringGoods();
}

TEST_F(DbTransferTest, FailingDocumentIsUndoneAlone)
{
  ExpectFailingDocumentUndoneAlone(
      "create trigger refuse_blob before insert on dokblob when (select numer from dokument "
      "where dok_id = new.dok_id) = 'FV 2/2010' begin select raise(abort, 'blob refused'); end");
}

TEST_F(DbTransferTest, BadOlderDataChangesNothing)
{
  ExpectRefusedFolders();
}

TEST_F(DbTransferTest, StartsAtTheOlderProgramsLastFolder)
{
  EXPECT_EQ(TfrmDbTransfer::DefaultDbPath(),
            Q(Home.data() / "Tervane" / "Kwotix 2" / "BazaDanych"));
  {
    TRegistry reg;
    ASSERT_TRUE(reg.OpenKey("Software\\TERVANE\\Kwotix3", true));
    reg.WriteString("DBPath", "/dane/kwotix2");
  }
  TKwotixDataModule older;
  TfrmDbTransfer f(*App, older);
  EXPECT_EQ(f.edtPath->text(), "/dane/kwotix2");
  EXPECT_EQ(f.lblStatus->text(), "Aby rozpocząć kliknij [Transferuj].");
  EXPECT_TRUE(f.btnTransfer->isEnabled());
  EXPECT_FALSE(f.btnCancel->isEnabled());
}

// The older ids are kept: into a database that already has contractors,
// groups or goods the transfer is refused in Polish before it starts.
TEST_F(DbTransferTest, RefusedBeforeStartingIntoADatabaseWithData)
{
  WriteOlderFolder();
  kwtest::ScriptedMessages boxes;
  const struct
  {
    const char *Insert, *Found;
  } cases[] = {
      {"insert into kontrahent (kontr_id, symbol, nazwa, adres) values (1, 'K', 'F', 'A')",
       "kontrahenci"},
      {"insert into towar (towar_id, symbol, nazwa) values (1, 'T', 'Towar')", "towary"},
      {"insert into grupa (grupa_id, nazwa, `data`) values (1, 'G', '2026-01-01')",
       "grupy kontrahentów"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.Found);
    C().ExecSQL("delete from kontrahent");
    C().ExecSQL("delete from towar");
    C().ExecSQL("delete from grupa");
    C().ExecSQL(c.Insert);
    const QString before = this->Snapshot();
    boxes.Shown.clear();
    Form->show();
    Form->btnTransfer->click();
    ASSERT_EQ(boxes.Shown.size(), 1u);
    EXPECT_EQ(boxes.Shown[0].Msg,
              QString::fromUtf8("Transfer danych jest możliwy tylko do pustej bazy danych, a w "
                                "bieżącej bazie są już %1. Utwórz nową pustą bazę danych i "
                                "wykonaj transfer w niej. Nic nie zostało przeniesione.")
                  .arg(QString::fromUtf8(c.Found)));
    EXPECT_EQ(this->Snapshot(), before);
    EXPECT_EQ(Form->mmoLog->toPlainText(), "");
    EXPECT_TRUE(Form->btnTransfer->isEnabled());
    EXPECT_FALSE(Form->btnCancel->isEnabled());
    EXPECT_FALSE(Settings->RegMain().Exists("ImportedKW2DbfBase"));
  }
  // Emptied again, the same folder transfers.
  C().ExecSQL("delete from grupa");
  ExpectFullTransfer();
}

} // namespace
