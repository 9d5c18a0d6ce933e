// A configuration value that does not read is shown in the warning as a
// bounded, escaped form: no byte that is not UTF-8, no character that turns
// or hides the text, no megabyte line.
#include "govlink/govlinktest.h"

#include <gtest/gtest.h>

namespace {

using gltest::Contains;

class ConfigValueShown : public gltest::GovlinkTest
{
};

TEST_F(ConfigValueShown, AWarningShowsTheValueEscapedAndCut)
{
  const std::string tail(100000, 'x');
  const struct
  {
    const char *What;
    std::string Value, Shown;
  } cases[] = {
      {"a byte that is not UTF-8",
       "1\xFF"
       "2",
       "1\\xFF2"},
      {"a right-to-left override",
       "5\xE2\x80\xAE"
       "9",
       "5\\xE2\\x80\\xAE9"},
      {"a zero-width space and a C1 control", "\xE2\x80\x8B\xC2\x85", "\\xE2\\x80\\x8B\\xC2\\x85"},
      {"Polish letters", "pięć", "pięć"},
      {"a long value", "\xFF" + tail, "\\xFF" + std::string(63, 'x') + "... (100001 bytes)"},
      {"a cut sequence", "ab\xC5", "ab\\xC5"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.What);
    WriteConfig("LOCKWAIT=" + c.Value + "\n");
    const auto r = Run({"makeqrcode", "-t", "x", "-o", (Home.home() / "q.png").string()});
    ASSERT_EQ(r.ExitCode, 0) << r.Output;
    EXPECT_TRUE(Contains(r.Output, "WARNING: ignoring LOCKWAIT=" + c.Shown + " (" +
                                       ConfigFile().string() +
                                       " line 1): seconds from 0 to 3600 expected\n"))
        << r.Output;
    EXPECT_LT(r.Output.size(), 4000u);
    EXPECT_EQ(r.Output.find("\xE2\x80\xAE"), std::string::npos);
  }
}

} // namespace
