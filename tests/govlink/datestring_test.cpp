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
  for (const char *bad : {"", "2025-2-01", "2025-02-30", "2023-02-29", "2025-13-01",
                          "2025-02-01 24:00", "2025-02-01 10:60", "2025-02-01T10:00:00",
                          "2025-02-01 10:05:09Z", "01.02.2025", " 2025-02-01", "2025-02-01\n"}) {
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

} // namespace
