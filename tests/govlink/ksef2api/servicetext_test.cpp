// Token rules of the service layer: the refresh margin and masked printing.
#include "internal/ksef2api/servicetext.h"

#include <gtest/gtest.h>

namespace {

using ksef2api::Time;
using ksef2api::TokenInfo;

// The current time is passed in, so the boundary can be tested exactly. 59 seconds left is expired
// and 60 is not: the token must last at least the full margin.
TEST(TokenRules, ATokenEndingWithinSixtySecondsCountsAsExpired)
{
  const Time now = Time::FromCivil(2026, 3, 1, 12, 0, 0);
  const struct
  {
    // Negative for a token whose end has already passed.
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

// The mask keeps the length, one star for each hidden character: 196 stars and four characters for
// a token of 200. At four characters or fewer everything is hidden, since showing the last four
// would show it all.
TEST(TokenRules, TokensArePrintedWithTheLastFourCharactersOnly)
{
  EXPECT_EQ(ksef2api::MaskToken(std::string(196, 'x') + "ab.Z"), std::string(196, '*') + "ab.Z");
  EXPECT_EQ(ksef2api::MaskToken("12345"), "*2345");
  EXPECT_EQ(ksef2api::MaskToken("1234"), "****");
  EXPECT_EQ(ksef2api::MaskToken("ab"), "**");
  EXPECT_EQ(ksef2api::MaskToken(""), "");
}

} // namespace

#include "internal/ksef2api/invoiceservice.h"

namespace {

TEST(FileNames, ReferencesBecomeNamesInsideTheirFolder)
{
  // Nine different characters are each replaced by one underscore, so the length stays the same
  // and separators cannot split the name.
  EXPECT_EQ(ksef2api::sanitizeFilename(R"(a\b/c:d*e?f"g<h>i|j)"), "a_b_c_d_e_f_g_h_i_j");
  const std::filesystem::path folder = "/data/upo_files";
  const struct
  {
    std::string Name;
    // Whether PathInside gives a path at all. The sanitized "../../etc/passwd" has lost its
    // slashes but still contains "..", which is refused anywhere in a name, even in the middle.
    bool Allowed;
  } cases[] = {{"UPO_Session_x_Invoice_y.xml", true},
               {"..", false},
               {"UPO_Session_.._Invoice_y.xml", false},
               {ksef2api::sanitizeFilename("../../etc/passwd"), false},
               {".", false},
               {"", false},
               {"a/b", false}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.Name);
    auto p = ksef2api::PathInside(folder, c.Name);
    EXPECT_EQ(p.has_value(), c.Allowed);
    if (p) {
      // The accepted name must land directly in the folder, not in a subfolder.
      EXPECT_EQ(p->parent_path(), folder);
    }
  }
}

TEST(InvoiceHashes, TheStandardFormIsTheServicesTheLinkFormHasNoPadding)
{
  ksef2api::SessionInvoiceStatusResponse record;
  // Base64 "+/8=" standard, "-_8" URL-safe without padding.
  record.InvoiceHash = ksef2api::Bytes{0xfb, 0xff};
  auto info = ksef2api::prepInvoiceResultInfo("S", record);
  EXPECT_EQ(info.InvoiceHashB64, "+/8=");
  EXPECT_EQ(info.InvoiceHashURLB64, "-_8");
  EXPECT_EQ(info.InvoiceLink, "");
  EXPECT_EQ(info.SessionReferenceNumber, "S");
  // A SHA-256: 44 characters with one "=" as the service gives it, 43 in the link.
  record.InvoiceHash = ksef2api::Bytes(32, 0x3f);
  info = ksef2api::prepInvoiceResultInfo("S", record);
  EXPECT_EQ(info.InvoiceHashB64, "Pz8/Pz8/Pz8/Pz8/Pz8/Pz8/Pz8/Pz8/Pz8/Pz8/Pz8=");
  EXPECT_EQ(info.InvoiceHashURLB64, "Pz8_Pz8_Pz8_Pz8_Pz8_Pz8_Pz8_Pz8_Pz8_Pz8_Pz8");
}

} // namespace
