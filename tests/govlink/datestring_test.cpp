// Dates given on the command line.
#include "datestring.h"

#include <gtest/gtest.h>

namespace {

TEST(ParseDateString, AcceptedFormsAndTheirInstants)
{
  const std::pair<const char *, const char *> cases[] = {
      {"2025-02-01", "2025-02-01T00:00:00Z"},
      {"2025-02-01 10:05", "2025-02-01T10:05:00Z"},
      {"2025-02-01 10:05:09", "2025-02-01T10:05:09Z"},
      {"2024-02-29", "2024-02-29T00:00:00Z"},
      {"2025-02-01T10:05", "2025-02-01T10:05:00Z"},
      {"2025-02-01T10:05:09", "2025-02-01T10:05:09Z"},
      {"2025-02-01T10:00:00+01:00", "2025-02-01T10:00:00+01:00"},
      {"2025-02-01T10:00:00.25Z", "2025-02-01T10:00:00.25Z"},
  };
  for (const auto &[in, want] : cases) {
    auto t = govlink::parseDateString(in);
    ASSERT_TRUE(t.has_value()) << in << ": " << t.error().Message();
    EXPECT_EQ(ksef2api::FormatRFC3339(*t).value_or("?"), want) << in;
  }
}

TEST(ParseDateString, EverythingElseIsRefusedWithTheFormsNamed)
{
  for (const char *bad :
       {"", "2025-2-01", "2025-02-30", "2023-02-29", "2025-13-01", "2025-02-01 24:00",
        "2025-02-01 10:60", "2025-02-01t10:00:00", "2025-02-01T10", "2025-02-01T",
        "2025-02-01T10:00:00.5", "2025-02-01_10:00", "2025-02-01 10:05:09Z", "01.02.2025",
        " 2025-02-01", "2025-02-01\n"}) {
    auto t = govlink::parseDateString(bad);
    EXPECT_FALSE(t.has_value()) << bad;
    if (!t) {
      EXPECT_TRUE(
          t.error().Message().ends_with("(use YYYY-MM-DD, YYYY-MM-DD HH:MM[:SS], or RFC3339)"))
          << t.error().Message();
    }
  }
  EXPECT_EQ(
      govlink::parseDateString("a\"b\n").error().Message(),
      "invalid date format: \"a\\\"b\\n\" (use YYYY-MM-DD, YYYY-MM-DD HH:MM[:SS], or RFC3339)");
}

// The invoice query reads a text without an offset as Polish time, as the
// service does, and an end given as a date alone takes in its whole day.
// Instants worked by hand: CET is UTC+1, CEST (from 01:00 UTC of the last
// Sunday of March to 01:00 UTC of the last Sunday of October) UTC+2; in
// 2026 those Sundays are 29 March and 25 October.
TEST(ParseQueryDate, PolishTimeAndAWholeDayAsTheEnd)
{
  const struct
  {
    const char *In;
    bool End;
    const char *Utc;
  } cases[] = {
      {"2026-02-03", false, "2026-02-02T23:00:00Z"},
      {"2026-02-03", true, "2026-02-03T22:59:59.999Z"},
      {"2026-07-01", false, "2026-06-30T22:00:00Z"},
      {"2026-07-01", true, "2026-07-01T21:59:59.999Z"},
      {"2026-02-03 10:05", true, "2026-02-03T09:05:00Z"},
      {"2026-02-03 10:05:09", false, "2026-02-03T09:05:09Z"},
      // The last winter second and the first summer reading of 29 March.
      {"2026-03-29 01:59:59", false, "2026-03-29T00:59:59Z"},
      {"2026-03-29 03:00", false, "2026-03-29T01:00:00Z"},
      // 25 October: 03:00 is winter time again, 01:59:59 still summer.
      {"2026-10-25 01:59:59", false, "2026-10-24T23:59:59Z"},
      {"2026-10-25 03:00", false, "2026-10-25T02:00:00Z"},
      // "T" for the blank, the form without an offset the service names first.
      {"2026-02-12T10:00:00", false, "2026-02-12T09:00:00Z"},
      {"2026-02-12T10:00", true, "2026-02-12T09:00:00Z"},
      {"2026-07-01T00:00:00", false, "2026-06-30T22:00:00Z"},
      // The skipped hour of 29 March is read as winter time (02:30 is 03:30
      // summer time); of the hour 25 October repeats, the second, winter one.
      {"2026-03-29T02:00", false, "2026-03-29T01:00:00Z"},
      {"2026-03-29 02:30", false, "2026-03-29T01:30:00Z"},
      {"2026-03-29T02:59:59", true, "2026-03-29T01:59:59Z"},
      {"2026-10-25T01:59:59", false, "2026-10-24T23:59:59Z"},
      {"2026-10-25T02:00:00", false, "2026-10-25T01:00:00Z"},
      {"2026-10-25 02:30", true, "2026-10-25T01:30:00Z"},
      {"2026-10-25T02:59:59", false, "2026-10-25T01:59:59Z"},
      {"2026-03-28", true, "2026-03-28T22:59:59.999Z"},
      {"2026-03-29", true, "2026-03-29T21:59:59.999Z"},
      // An offset or "Z" is taken as given, also as the end.
      {"2026-02-03T00:00:00Z", true, "2026-02-03T00:00:00Z"},
      {"2026-02-03T10:00:00+05:00", false, "2026-02-03T05:00:00Z"},
  };
  for (const auto &c : cases) {
    auto t = govlink::parseQueryDate(c.In, c.End);
    ASSERT_TRUE(t.has_value()) << c.In << ": " << t.error().Message();
    EXPECT_EQ(ksef2api::FormatRFC3339(t->UTC()).value_or("?"), c.Utc)
        << c.In << (c.End ? " as the end" : " as the start");
  }
  for (bool end : {false, true}) {
    EXPECT_FALSE(govlink::parseQueryDate("2026-02-12T10:00:00.5", end).has_value());
    auto bad = govlink::parseQueryDate("2026-02-30", end);
    ASSERT_FALSE(bad.has_value());
    EXPECT_EQ(bad.error().Message(), "invalid date format: \"2026-02-30\" (use YYYY-MM-DD, "
                                     "YYYY-MM-DD HH:MM[:SS], or RFC3339)");
    // Years the service's JSON cannot carry, in UTC or as given, are no date
    // either, whatever form names them.
    for (const char *far :
         {"0000-01-01", "0000-01-01 00:30", "9999-12-31T23:30:00-01:00", "10000-01-01"}) {
      auto t = govlink::parseQueryDate(far, end);
      ASSERT_FALSE(t.has_value()) << far;
      EXPECT_EQ(t.error().Message(), "invalid date format: \"" + std::string(far) +
                                         "\" (use YYYY-MM-DD, YYYY-MM-DD HH:MM[:SS], or RFC3339)");
    }
    EXPECT_TRUE(govlink::parseQueryDate("0001-01-01", end).has_value());
    EXPECT_TRUE(govlink::parseQueryDate("9999-12-31", end).has_value());
  }
}

} // namespace
