// The shipped FA(3) schema: loaded from the compiled-in copies only.
#include "internal/ksef2api/schemafa3.h"

#include "support/testenv.h"

#include <gtest/gtest.h>

namespace {

using ksef2api::ValidateFa3;

// Reads the file anew on each call, so every case starts from an unchanged valid invoice and
// alters its own copy.
std::string Minimal()
{
  return kwtest::ReadFile(kwtest::DataDir() / "govlink" / "fa3" / "minimal.xml");
}

// Changes the first match and records a failure when there is none. Without that check, an edit to
// minimal.xml could leave a case testing the unaltered invoice.
std::string Replace(std::string s, const std::string &from, const std::string &to)
{
  size_t at = s.find(from);
  EXPECT_NE(at, std::string::npos) << from;
  if (at != std::string::npos)
    s.replace(at, from.size(), to);
  return s;
}

TEST(Fa3Schema, ShippedCopiesAreTheOfficialFilesByteForByte)
{
  auto files = ksef2api::Fa3SchemaFiles();
  ASSERT_EQ(files.size(), 4u);
  // The order must match that of Fa3SchemaFiles(), because the loop pairs both by index.
  const char *names[] = {"schemat_FA(3)_v1-0E.xsd", "bazowe/StrukturyDanych_v10-0E.xsd",
                         "bazowe/ElementarneTypyDanych_v10-0E.xsd", "bazowe/KodyKrajow_v10-0E.xsd"};
  for (size_t i = 0; i < files.size(); ++i) {
    SCOPED_TRACE(names[i]);
    std::string onDisk = kwtest::ReadFile(kwtest::SourceDir() / "govlink/schemas/FA" / names[i]);
    EXPECT_EQ(files[i].Content, onDisk);
  }
  // A fixed digest also notices a change made to the file on disk and the built-in copy together,
  // which the comparison above would let through.
  EXPECT_EQ(ksef2api::Sha256Hex(ksef2api::ShippedFa3Schema()),
            "b646b6b525f51adf1bb2545f111fc8ca6e7aa6dd2f98948f1667d3695c06d958");
}

TEST(Fa3Schema, ValidInvoicePassesAndFaultsAreNamed)
{
  auto ok = ValidateFa3(Minimal());
  EXPECT_TRUE(ok.has_value()) << ok.error().Message();

  struct Case
  {
    const char *Name;
    std::string Xml;
    // A part of the message, so the wording around it may vary. The unclosed "<Faktura>" must fail
    // as XML, before any schema rule applies, and the amount 1.005 must lead to a message naming
    // its element, P_15.
    const char *Expect;
  };
  const Case cases[] = {
      {"bad NIP", Replace(Minimal(), "<NIP>1234567890</NIP>", "<NIP>12AB</NIP>"),
       "schema validation failed: line "},
      {"missing total", Replace(Minimal(), "<P_15>123.00</P_15>", ""), "schema validation failed"},
      {"three decimals in an amount",
       Replace(Minimal(), "<P_15>123.00</P_15>", "<P_15>1.005</P_15>"), "P_15"},
      {"foreign namespace",
       Replace(Minimal(), "http://crd.gov.pl/wzor/2025/06/25/13775/", "urn:other"),
       "schema validation failed"},
      {"not XML", "<Faktura>", "XML parsing failed"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.Name);
    auto r = ValidateFa3(c.Xml);
    ASSERT_FALSE(r.has_value());
    EXPECT_NE(r.error().Message().find(c.Expect), std::string::npos) << r.error().Message();
  }
}

TEST(Fa3Schema, DocumentsCannotReachFilesOrTheNetwork)
{
  // An external entity naming a local file is neither loaded nor expanded.
  kwtest::TempDir dir;
  // The file has to exist with known content; otherwise a loaded entity would leave no trace to
  // look for.
  kwtest::WriteFile(dir.path() / "secret.txt", "SECRET-CONTENT");
  std::string xml = Minimal();
  // The DOCTYPE must follow the XML declaration, so the declaration is replaced by itself plus the
  // DOCTYPE. The entity is then used in P_2, since declaring it alone would not ask for its
  // content.
  xml =
      Replace(xml, "<?xml version=\"1.0\" encoding=\"UTF-8\"?>",
              "<?xml version=\"1.0\" encoding=\"UTF-8\"?><!DOCTYPE Faktura [<!ENTITY x SYSTEM \"" +
                  (dir.path() / "secret.txt").string() + "\">]>");
  xml = Replace(xml, "<P_2>FV/1/2026</P_2>", "<P_2>&x;</P_2>");
  auto r = ValidateFa3(xml);
  ASSERT_FALSE(r.has_value());
  // Validation messages can quote the text of an element, so an expanded entity would show up here
  // even though the document is refused.
  EXPECT_EQ(r.error().Message().find("SECRET-CONTENT"), std::string::npos) << r.error().Message();
}

} // namespace
