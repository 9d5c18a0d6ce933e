// The settled-advances table on the test run's MariaDB server.
#include "kwotix3/core/appdbmysqlfixture.h"
#include "kwotix3/docwindows/doksettledfixture.h"

namespace {

using namespace doksettledtest;

using DokSettledMySql = DokSettledFixture<AppDbMySqlTest>;

TEST_F(DokSettledMySql, KeptWithTheSettlementAndAnsweredWithoutItsBody)
{
  // The macro builds the test's class name from fixture and test name together, so this call
  // reaches the inherited fixture method that holds the checks, although it is spelled like the
  // test.
  KeptWithTheSettlementAndAnsweredWithoutItsBody();
}

TEST_F(DokSettledMySql, MadeAndFilledOnceFromTheBodiesOfAnOlderDatabase)
{
  MadeAndFilledOnceFromTheBodiesOfAnOlderDatabase();
}

TEST_F(DokSettledMySql, CorrectionThatDeductsAFurtherAdvanceRecordsIt)
{
  CorrectionThatDeductsAFurtherAdvanceRecordsIt();
}

} // namespace
