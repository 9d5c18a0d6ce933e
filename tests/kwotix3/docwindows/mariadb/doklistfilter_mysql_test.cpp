/*
 * Runs the shared filter and sales-statement cases on a server database; each test depends on the
 * documents seeded for it alone.
 */
#include "documents/langtexts.h"
#include "kwotix3/docwindows/doklistfixture.h"
#include "kwotix3/docwindows/salesstatementcases.h"
#include "support/openedmysql.h"

using namespace apptest;

namespace {

class DokListFilterMySql : public OpenedMySqlTest
{
protected:
  bool DefaultSettings() const override { return true; }
};

TEST_F(DokListFilterMySql, KindBuyerPeriodYearAndSortGiveTheRowsInOrder)
{
  const QMap<int, int> ids = doklisttest::SeedDocuments(C(), App.get());
  ASSERT_EQ(ids.size(), doklisttest::SeedDocs().size());
  // An id of -1 means the document was never stored, so no filter case could find its row.
  ASSERT_FALSE(ids.values().contains(-1));
  doklisttest::ExpectFilterCases(C(), ids);
}

// The sales summary's selection on the same seed.
TEST_F(DokListFilterMySql, SalesSummaryStatementSelectsTheStoredDocuments)
{
  salestest::ExpectSalesStatementCases(C(), App.get());
}

} // namespace
