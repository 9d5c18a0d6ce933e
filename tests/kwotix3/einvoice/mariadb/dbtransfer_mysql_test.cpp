// "Transfer danych" into a database of the test run's MariaDB server.
#include "kwotix3/core/appdbmysqlfixture.h"
#include "kwotix3/einvoice/dbtransferfixture.h"

namespace {

using namespace dbtransfertest;

class DbTransferMySql : public DbTransferFixture<AppDbMySqlTest>
{
protected:
  void OpenDb() override { Module->OpenDatabase(C(), "test"); }
};

TEST_F(DbTransferMySql, TransfersEveryTableAndBothDocumentPasses)
{
  ExpectFullTransfer();
}

TEST_F(DbTransferMySql, CancelDuringGoodsLeavesTheDatabaseUnchanged)
{
  ExpectCancelDuringGoods();
}

TEST_F(DbTransferMySql, FailingDocumentIsUndoneAlone)
{
  ExpectFailingDocumentUndoneAlone(
      "create trigger refuse_blob before insert on dokblob for each row begin if (select numer "
      "from dokument where dok_id = new.dok_id) = 'FV 2/2010' then signal sqlstate '45000' set "
      "message_text = 'blob refused'; end if; end");
}

TEST_F(DbTransferMySql, BadOlderDataChangesNothing)
{
  ExpectRefusedFolders();
}

} // namespace
