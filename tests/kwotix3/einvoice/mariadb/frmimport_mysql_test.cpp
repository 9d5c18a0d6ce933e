// "Import danych" on the test run's MariaDB server.
#include "kwotix3/core/appdbmysqlfixture.h"
#include "kwotix3/einvoice/frmimportfixture.h"

namespace {

using namespace frmimporttest;

class FrmImportMySql : public FrmImportFixture<apptest::AppDbMySqlTest>
{
protected:
  void OpenDb() override { Module->OpenDatabase(C(), "test"); }
};

TEST_F(FrmImportMySql, ImportsBothFilesSkippingNamesAlreadyThere)
{
  ExpectImportOfBothFiles();
}

TEST_F(FrmImportMySql, CancelKeepsTheContractorsSoFar)
{
  ExpectCancelDuringContractors();
}

} // namespace
