// The settled-advances table on SQLite.
#include "kwotix3/docwindows/doksettledfixture.h"

namespace {

using namespace doksettledtest;

class DokSettledTest : public DokSettledFixture<AppDbTest>
{
protected:
  void AddDef() override
  {
    QDir().mkpath(DataFolder + "/data");
    TDbConnDef d;
    d.Name = "test";
    d.SetParam("DriverID", "LocSQLiteDriver");
    d.SetParam("Database", DataFolder + "/data/test.sqlite");
    d.SetParam("OpenMode", "CreateUTF16");
    Module->ConnDefs.Add(d);
  }
};

TEST_F(DokSettledTest, KeptWithTheSettlementAndAnsweredWithoutItsBody)
{
  KeptWithTheSettlementAndAnsweredWithoutItsBody();
}

TEST_F(DokSettledTest, MadeAndFilledOnceFromTheBodiesOfAnOlderDatabase)
{
  MadeAndFilledOnceFromTheBodiesOfAnOlderDatabase();
}

TEST_F(DokSettledTest, CorrectionThatDeductsAFurtherAdvanceRecordsIt)
{
  CorrectionThatDeductsAFurtherAdvanceRecordsIt();
}

} // namespace
