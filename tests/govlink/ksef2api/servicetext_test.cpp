// Token rules of the service layer: the refresh margin and masked printing.
#include "internal/ksef2api/servicetext.h"

#include <gtest/gtest.h>

namespace {

using ksef2api::Time;
using ksef2api::TokenInfo;

TEST(TokenRules, ATokenEndingWithinSixtySecondsCountsAsExpired)
{
  const Time now = Time::FromCivil(2026, 3, 1, 12, 0, 0);
  const struct
  {
    std::int64_t SecondsLeft;
    bool Expired;
  } cases[] = {{-1, true}, {0, true}, {59, true}, {60, false}, {61, false}, {3600, false}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.SecondsLeft);
    EXPECT_EQ(ksef2api::TokenExpired(TokenInfo{"t", now.AddSeconds(c.SecondsLeft)}, now),
              c.Expired);
  }
  // Fractions count: 59.9 s left is still within the margin.
  EXPECT_TRUE(
      ksef2api::TokenExpired(TokenInfo{"t", Time::FromUnix(now.Unix + 59, 900000000)}, now));
  // A token with no validity (the zero time) is expired.
  EXPECT_TRUE(ksef2api::TokenExpired(TokenInfo{}, now));
}

TEST(TokenRules, TokensArePrintedWithTheLastFourCharactersOnly)
{
  EXPECT_EQ(ksef2api::MaskToken(std::string(196, 'x') + "ab.Z"), std::string(196, '*') + "ab.Z");
  EXPECT_EQ(ksef2api::MaskToken("12345"), "*2345");
  EXPECT_EQ(ksef2api::MaskToken("1234"), "****");
  EXPECT_EQ(ksef2api::MaskToken("ab"), "**");
  EXPECT_EQ(ksef2api::MaskToken(""), "");
}

} // namespace
