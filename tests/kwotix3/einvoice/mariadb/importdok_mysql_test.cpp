// "Importowanie dokumentów" on a database of the test run's MariaDB server.
#include "kwotix3/core/appdbmysqlfixture.h"
#include "kwotix3/einvoice/importdokfixture.h"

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

TEST_F(ImportDokMySql, RecordsWithoutGuidNumberOrBuyerAreStoredOnceAndNamed)
{
  ExpectRecordsWithoutGuidNumberOrBuyer();
}

TEST_F(ImportDokMySql, FailureOutsideARecordRollsBack)
{
  ExpectFailureOutsideARecordRollsBack();
}

} // namespace
