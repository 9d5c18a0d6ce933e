// "Transfer danych" into a SQLite database.
#include "kwotix3/einvoice/dbtransferfixture.h"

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

} // namespace
