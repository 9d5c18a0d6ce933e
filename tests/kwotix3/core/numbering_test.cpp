/*
 * Checks how document numbers are formatted and how a scheme's counter moves between months and
 * years. A scheme holds the next number for its last numbered month and, optionally, one for the
 * month before, so that late documents can still be numbered there. CalcNumer and FormatNumer work
 * out the number for a date, while Advance issues it and moves the scheme on.
 */
#include "core/exception.h"
#include "core/numbering.h"

#include <gtest/gtest.h>

namespace {

QDateTime D(int y, int m, int d)
{
  return QDateTime(QDate(y, m, d), QTime(10, 30));
}

TEST(Numbering, TokensAndPaddingFollowTheTable)
{
  struct Case
  {
    int Numer, Size;
    const char *Prefix, *Sufix, *Expected;
  };
  const Case cases[] = {
      {7, 3, "%R/%m/", "", "2026/02/007"},
      {7, 1, "%D.%s", "", "05. 7"},
      {7, 1, "%d-", "", "5-7"},
      {1, 4, "F", "/%m/%r", "F0001/02/26"},
      {1, 1, "a%xb", "", "ab1"},  // unknown token: both characters go
      {1, 1, "", "end%", "1end"}, // "%" standing last goes
      {1, 1, "%%R", "", "R1"},    // "%%" is an unknown token
      {3, 0, "", "", "3"},        // size below 1 pads to 1
      {3, -5, "", "", "3"},
      {3, 12, "", "", "0000000003"}, // size above 10 pads to 10
      {123456, 4, "", "", "123456"}, // a longer counter keeps its digits
      {-1, 4, "%R-", "-%m", "2026-\?\?\?-02"},
  };
  for (const Case &c : cases)
    EXPECT_EQ(FormatNumer(c.Numer, c.Size, c.Prefix, c.Sufix, D(2026, 2, 5)), c.Expected)
        << c.Prefix << " " << c.Numer;
}

TNumerScheme Scheme(bool resetMonth, bool resetYear, int lastYear, int lastMonth, int numer,
                    std::optional<int> lastMonthNum)
{
  TNumerScheme s;
  s.ResetMonth = resetMonth;
  s.ResetYear = resetYear;
  s.LastYear = lastYear;
  s.LastMonth = lastMonth;
  s.Numer = numer;
  s.LastMonthNum = lastMonthNum;
  return s;
}

TEST(Numbering, CounterOfADateFollowsTheResetsAndThePreviousMonth)
{
  // The next number is 15 for March and 9 for February. April resets to 1, January lies too far
  // back and gives -1, and a February counter that is absent or 0 falls back to 15.
  const TNumerScheme monthly = Scheme(true, false, 2026, 3, 15, 9);
  EXPECT_EQ(monthly.CalcNumer(D(2026, 4, 1)), 1);
  EXPECT_EQ(monthly.CalcNumer(D(2026, 3, 31)), 15);
  EXPECT_EQ(monthly.CalcNumer(D(2026, 2, 10)), 9);
  EXPECT_EQ(Scheme(true, false, 2026, 3, 15, std::nullopt).CalcNumer(D(2026, 2, 10)), 15);
  EXPECT_EQ(Scheme(true, false, 2026, 3, 15, 0).CalcNumer(D(2026, 2, 10)), 15);
  EXPECT_EQ(monthly.CalcNumer(D(2026, 1, 10)), -1);
  const TNumerScheme yearly = Scheme(false, true, 2025, 12, 40, std::nullopt);
  EXPECT_EQ(yearly.CalcNumer(D(2026, 1, 2)), 1);
  EXPECT_EQ(yearly.CalcNumer(D(2025, 11, 2)), 40);
  EXPECT_EQ(yearly.CalcNumer(D(2025, 12, 30)), 40);
  // Without a numbered month a scheme simply counts on.
  TNumerScheme fresh;
  fresh.Numer = 5;
  fresh.ResetMonth = true;
  EXPECT_FALSE(fresh.LastMonthExists());
  EXPECT_EQ(fresh.CalcNumer(D(2020, 1, 1)), 5);
  EXPECT_THROW(fresh.LastMonthDifference(D(2026, 1, 1)), Exception);
  // Counted from the numbered month to the date: March 2025 against March 2026 gives -12.
  EXPECT_EQ(monthly.LastMonthDifference(D(2025, 3, 1)), -12);
}

TEST(Numbering, IssuingMovesTheSchemeOnAndKeepsCountingThePreviousMonth)
{
  TNumerScheme s = Scheme(true, true, 2026, 3, 15, std::nullopt);
  s.Prefix = "F";
  s.Sufix = "/%m/%r";
  EXPECT_EQ(s.FormatNumer(D(2026, 4, 2)), "F0001/04/26");
  EXPECT_EQ(s.Advance(D(2026, 4, 2)), 1);
  EXPECT_EQ(s.Numer, 2);
  // March's next number, 15, is set aside when April begins; a late March document takes it and
  // leaves 16, while April's counter stays at 2.
  EXPECT_EQ(s.LastMonthNum, 15);
  EXPECT_EQ(s.LastYear, 2026);
  EXPECT_EQ(s.LastMonth, 4);
  EXPECT_EQ(s.FormatNumer(D(2026, 3, 30)), "F0015/03/26");
  EXPECT_EQ(s.Advance(D(2026, 3, 30)), 15);
  EXPECT_EQ(s.LastMonthNum, 16);
  EXPECT_EQ(s.Numer, 2);
  EXPECT_EQ(s.Advance(D(2026, 4, 3)), 2);
  EXPECT_EQ(s.Numer, 3);
  EXPECT_EQ(s.LastMonthNum, 16); // same month: the previous month's counter stays
  // Two months later the previous month is no longer the numbered one.
  EXPECT_EQ(s.Advance(D(2026, 6, 1)), 1);
  // The scheme stood at April, so May, the month before June, has no counter to keep.
  EXPECT_FALSE(s.LastMonthNum.has_value());
  // The default scheme: a first invoice of January 2026.
  TNumerScheme def = Scheme(true, true, 1, 1, 1, 1);
  def.Prefix = "F";
  def.Sufix = "/%m/%r";
  EXPECT_EQ(def.FormatNumer(D(2026, 1, 7)), "F0001/01/26");
}

TEST(Numbering, ExampleShowsThePreviousMonthWhileItStillCounts)
{
  TNumerScheme s = Scheme(true, true, 2026, 5, 4, 12);
  s.Prefix = "F";
  s.Sufix = "/%m";
  EXPECT_EQ(s.ExampleText(QDate(2026, 5, 20)), "F0004/05 lub F0012/04");
  // June starts again at 1 and no second number is offered, though the scheme itself still stands
  // at May.
  EXPECT_EQ(s.ExampleText(QDate(2026, 6, 1)), "F0001/06");
}

} // namespace
