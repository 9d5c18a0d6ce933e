/*
 * Checks the document-list filter from two sides: its SQL, run against seeded documents in a
 * connected database, and its date arithmetic, with no database at all. The database tests share a
 * fixture that connects the module and then installs default settings, which seeding looks up and
 * changes. The date test sets Today by hand, so its results do not depend on the clock.
 */
#include "documents/langtexts.h"
#include "kwotix3/core/appdbfixture.h"
#include "kwotix3/docwindows/doklistfixture.h"
#include "kwotix3/docwindows/salesstatementcases.h"

using namespace apptest;

namespace {

class DokListFilterTest : public AppDbTest
{
protected:
  void SetUp() override
  {
    AppDbTest::SetUp();
    Module->ADManagerOnStartup();
    ASSERT_TRUE(Module->MainADConnection.Connected());
    SetLangTexts(0);
    Settings0 = std::make_unique<TSettings>(TSettings::DefaultsOnly);
    SetProgramSettings(Settings0.get());
  }
  void TearDown() override
  {
    // Detach the settings first: Settings0 frees the object only when the fixture is destroyed,
    // after this method, and the program-wide pointer must not outlive it.
    SetProgramSettings(nullptr);
    AppDbTest::TearDown();
  }
  std::unique_ptr<TSettings> Settings0;
};

TEST_F(DokListFilterTest, KindBuyerPeriodYearAndSortGiveTheRowsInOrder)
{
  const QMap<int, int> ids = doklisttest::SeedDocuments(Module->MainADConnection, App.get());
  ASSERT_EQ(ids.size(), doklisttest::SeedDocs().size());
  // IssueDocument returns -1 when the loader gives no sales document; stopping here keeps that
  // from looking like a wrong filter result.
  ASSERT_FALSE(ids.values().contains(-1));
  doklisttest::ExpectFilterCases(Module->MainADConnection, ids);
}

TEST(DokListFilterRange, PeriodsAndYears)
{
  using F = TDokListFilter;
  // Year is a position in YearItems, not a calendar year: 0 picks none and 1 is Today's, so 3 in
  // 2026 gives 2024. pLast30 steps back a calendar month: 31 March gives 28 February, where 30
  // days would give 1 March.
  struct Case
  {
    QDate Today;
    int Period, Year;
    QDate Start, End;
  } cases[] = {
      {{2026, 2, 10}, F::pPrevQuarter, 0, {2025, 10, 1}, {2025, 12, 31}},
      {{2026, 5, 20}, F::pPrevQuarter, 0, {2026, 1, 1}, {2026, 3, 31}},
      {{2026, 1, 5}, F::pPrevMonth, 0, {2025, 12, 1}, {2025, 12, 31}},
      {{2026, 3, 31}, F::pLast30, 0, {2026, 2, 28}, {2026, 3, 31}},
      {{2026, 3, 31}, F::pLast7, 0, {2026, 3, 24}, {2026, 3, 31}},
      {{2026, 8, 17}, F::pThisQuarter, 0, {2026, 7, 1}, {2026, 8, 17}},
      // The last month of each quarter still belongs to it.
      {{2026, 3, 15}, F::pThisQuarter, 0, {2026, 1, 1}, {2026, 3, 15}},
      {{2026, 3, 15}, F::pPrevQuarter, 0, {2025, 10, 1}, {2025, 12, 31}},
      {{2026, 6, 30}, F::pThisQuarter, 0, {2026, 4, 1}, {2026, 6, 30}},
      {{2026, 9, 1}, F::pPrevQuarter, 0, {2026, 4, 1}, {2026, 6, 30}},
      {{2026, 12, 31}, F::pThisQuarter, 0, {2026, 10, 1}, {2026, 12, 31}},
      {{2026, 8, 17}, F::pAll, 3, {2024, 1, 1}, {2024, 12, 31}},
      {{2026, 8, 17}, F::pAll, 0, {}, {2026, 8, 17}},
  };
  for (const Case &c : cases) {
    F f;
    f.Today = c.Today;
    f.Period = c.Period;
    f.Year = c.Year;
    f.ComputeRange();
    EXPECT_EQ(f.Start, c.Start) << c.Period << " " << c.Today.toString().toStdString();
    EXPECT_EQ(f.End, c.End) << c.Period;
  }
  F f;
  f.Today = QDate(2026, 3, 3);
  // Early in a month the default is still the previous one: the 3rd gives pPrevMonth, the 8th
  // pThisMonth.
  EXPECT_EQ(F::DefaultPeriod(f.Today), F::pPrevMonth);
  EXPECT_EQ(F::DefaultPeriod(QDate(2026, 3, 8)), F::pThisMonth);
  EXPECT_EQ(F::YearItems(f.Today).first(), "<Wszystkie>");
  EXPECT_EQ(F::YearItems(f.Today).at(1), "2026");
  EXPECT_EQ(F::YearItems(f.Today).last(), "2004");
  // "<Wszystkie dni>" takes the current year, a year takes every day of it.
  f.Period = F::pLast7;
  f.Year = 0;
  // PeriodChosen and YearChosen refresh the range themselves, so Start is checked without a call
  // to ComputeRange.
  f.PeriodChosen(F::pAll);
  EXPECT_EQ(f.Year, 1);
  EXPECT_EQ(f.Start, QDate(2026, 1, 1));
  f.PeriodChosen(F::pThisMonth);
  EXPECT_EQ(f.Year, 0);
  f.YearChosen(2);
  EXPECT_EQ(f.Period, F::pAll);
  EXPECT_EQ(f.Start, QDate(2025, 1, 1));
}

// The sales summary's selection on the same seed.
TEST_F(DokListFilterTest, SalesSummaryStatementSelectsTheStoredDocuments)
{
  salestest::ExpectSalesStatementCases(Module->MainADConnection, App.get());
}

} // namespace
