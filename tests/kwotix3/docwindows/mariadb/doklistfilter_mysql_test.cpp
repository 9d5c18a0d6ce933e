#include "documents/langtexts.h"
#include "kwotix3/core/appdbmysqlfixture.h"
#include "kwotix3/docwindows/doklistfixture.h"
#include "kwotix3/docwindows/salesstatementcases.h"

using namespace apptest;

namespace {

class DokListFilterMySql : public AppDbMySqlTest
{
protected:
  void SetUp() override
  {
    AppDbMySqlTest::SetUp();
    if (IsSkipped())
      return;
    Module->OpenDatabase(C(), "test");
    SetLangTexts(0);
    Settings0 = std::make_unique<TSettings>(TSettings::DefaultsOnly);
    SetProgramSettings(Settings0.get());
  }
  void TearDown() override
  {
    SetProgramSettings(nullptr);
    AppDbMySqlTest::TearDown();
  }
  std::unique_ptr<TSettings> Settings0;
};

TEST_F(DokListFilterMySql, KindBuyerPeriodYearAndSortGiveTheRowsInOrder)
{
  const QMap<int, int> ids = doklisttest::SeedDocuments(C(), App.get());
  ASSERT_EQ(ids.size(), doklisttest::SeedDocs().size());
  ASSERT_FALSE(ids.values().contains(-1));
  doklisttest::ExpectFilterCases(C(), ids);
}

// The sales summary's selection on the same seed.
TEST_F(DokListFilterMySql, SalesSummaryStatementSelectsTheStoredDocuments)
{
  salestest::ExpectSalesStatementCases(C(), App.get());
}

} // namespace
