// Truth values of "config.env", read as every key that takes one reads them.
#include "configenv.h"
#include "support/testenv.h"

#include <gtest/gtest.h>

#include <optional>

namespace {

struct TTruthCase
{
  const char *Text;
  std::optional<bool> Value; // none: does not read
};

const TTruthCase KTruthCases[] = {
    {"1", true},
    {"t", true},
    {"T", true},
    {"TRUE", true},
    {"true", true},
    {"True", true},
    {"0", false},
    {"f", false},
    {"F", false},
    {"FALSE", false},
    {"false", false},
    {"False", false},
    // Other letter cases, other words, other numbers.
    {"tRUE", {}},
    {"TRue", {}},
    {"truE", {}},
    {"fALSE", {}},
    {"FaLsE", {}},
    {"yes", {}},
    {"no", {}},
    {"on", {}},
    {"off", {}},
    {"y", {}},
    {"2", {}},
    {"-1", {}},
    {"01", {}},
    {"1.0", {}},
    {"tr", {}},
    {"truee", {}},
    {"", {}},
    {" true", {}},
    {"true\t", {}},
};

TEST(ConfigEnv, TruthValuesReadInTwelveFormsOnly)
{
  for (const TTruthCase &c : KTruthCases)
    EXPECT_EQ(govlink::ParseTruth(c.Text), c.Value) << '"' << c.Text << '"';
}

// From the file: a value that reads is taken, one that does not gives the
// fallback with one warning however often it is asked; the blanks around a
// value are the line's, not the value's.
TEST(ConfigEnv, TruthValuesFromTheFileTakeTheirFormOrTheFallback)
{
  kwtest::TempDir dir;
  const auto file = dir.path() / "config.env";
  for (const TTruthCase &c : KTruthCases) {
    const std::string text = c.Text;
    if (text != "" && (text.front() == ' ' || text.back() == '\t'))
      continue;
    SCOPED_TRACE('"' + text + '"');
    kwtest::WriteFile(file, "ENV=test\nprintSessionToken=" + text + "\n");
    govlink::ConfigEnv cfg;
    ASSERT_TRUE(cfg.Read(file));
    testing::internal::CaptureStdout();
    const bool a = cfg.GetBool(govlink::cfgkey::PrintSessionToken, true);
    const bool b = cfg.GetBool(govlink::cfgkey::PrintSessionToken, false);
    const std::string out = testing::internal::GetCapturedStdout();
    if (c.Value) {
      EXPECT_EQ(a, *c.Value);
      EXPECT_EQ(b, *c.Value);
      EXPECT_EQ(out, "");
    } else {
      EXPECT_TRUE(a);
      EXPECT_FALSE(b);
      std::size_t n = 0;
      for (auto at = out.find("true or false expected"); at != std::string::npos;
           at = out.find("true or false expected", at + 1))
        ++n;
      EXPECT_EQ(n, 1u) << out;
      EXPECT_NE(out.find(file.string() + " line 2"), std::string::npos) << out;
    }
  }
  kwtest::WriteFile(file, "PRINTSESSIONTOKEN =  True \t\n");
  govlink::ConfigEnv cfg;
  ASSERT_TRUE(cfg.Read(file));
  EXPECT_TRUE(cfg.GetBool(govlink::cfgkey::PrintSessionToken, false));
}

} // namespace
