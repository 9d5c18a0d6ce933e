/*
 * Builds documents in memory, writes them to a temporary directory and reads them back with
 * pdftotext, pdfinfo, pdffonts and pdftoppm, comparing what those tools print. The font tests skip
 * the PDF and ask the font lookup, its metrics and the UTF-8 helpers directly. The results depend
 * on the machine: the tools must be installed, and so must the Liberation faces expected for Arial
 * and Courier New.
 */
#include "common/fontfiles.h"
#include "common/pdfwriter.h"
#include "support/testenv.h"

#include <gtest/gtest.h>

namespace fs = std::filesystem;

namespace {

// Only the output is returned, not the exit code, so a tool that fails shows up as a mismatch in
// the caller's comparison.
std::string Tool(const std::vector<std::string> &argv)
{
  return kwtest::RunProcess(argv, 30).Output;
}

// The text of one page without the blank lines and page break around it.
std::string PageText(const fs::path &file, int page)
{
  std::string p = std::to_string(page);
  std::string t = Tool({"pdftotext", "-f", p, "-l", p, file.string(), "-"});
  // pdftotext ends a page with a form feed, which would spoil an exact comparison. The empty check
  // comes first because back() on an empty string is undefined.
  while (!t.empty() && (t.back() == '\n' || t.back() == '\f'))
    t.pop_back();
  return t;
}

TEST(PdfWriter, PolishTextInEmbeddedSubsetsExtractsAsWritten)
{
  auto sans = kwpdf::FindFont("Arial", false, false);
  auto mono = kwpdf::FindFont("courier new", true, false);
  ASSERT_TRUE(sans) << sans.error();
  ASSERT_TRUE(mono) << mono.error();

  kwpdf::PdfWriter pdf;
  int f1 = pdf.AddFont(*sans), f2 = pdf.AddFont(*mono);
  EXPECT_EQ(pdf.AddFont(*sans), f1) << "one resource per font";
  pdf.SetTitle("Próba – zapis");
  pdf.AddPage(595.28, 841.89);
  // FontResource and EncodeText must get the same index, since the string's codes are read through
  // the font that Tf selected.
  pdf.Append("BT /" + pdf.FontResource(f1) + " 14 Tf 72 720 Td " +
             pdf.EncodeText(f1, "Zażółć gęślą jaźń") + " Tj ET\n");
  pdf.AddPage(300, 200);
  pdf.Append("BT /" + pdf.FontResource(f2) + " 10 Tf 20 100 Td " +
             pdf.EncodeText(f2, "ZAŻÓŁĆ 0123 €") + " Tj ET\n");

  kwtest::TempDir dir;
  fs::path file = dir.path() / "t.pdf";
  std::string bytes = pdf.Finish();
  kwtest::WriteFile(file, bytes);
  // Subsets, not whole fonts: each face is several hundred kilobytes.
  EXPECT_LT(bytes.size(), 40000u);

  EXPECT_EQ(PageText(file, 1), "Zażółć gęślą jaźń");
  EXPECT_EQ(PageText(file, 2), "ZAŻÓŁĆ 0123 €");
  std::string info = Tool({"pdfinfo", file.string()});
  EXPECT_NE(info.find("Pages:           2"), std::string::npos) << info;
  EXPECT_NE(info.find("Title:           Próba – zapis"), std::string::npos) << info;
  std::string fonts = Tool({"pdffonts", file.string()});
  EXPECT_NE(fonts.find("+LiberationSans "), std::string::npos) << fonts;
  EXPECT_NE(fonts.find("+LiberationMono-Bold "), std::string::npos) << fonts;
  // pdffonts answers yes or no in its emb, sub and uni columns, so one " no " is enough to fail
  // either face.
  EXPECT_EQ(fonts.find(" no "), std::string::npos) << "embedded, subset, with Unicode:\n" << fonts;
  // The subset programs render without complaint.
  EXPECT_EQ(Tool({"pdftoppm", "-r", "20", "-png", file.string(), (dir.path() / "p").string()}), "");
}

TEST(PdfWriter, EmptyDocumentIsOneA4Page)
{
  kwpdf::PdfWriter pdf;
  kwtest::TempDir dir;
  // Finish is called without any AddPage, so the page counted below is one the writer supplies
  // itself.
  kwtest::WriteFile(dir.path() / "e.pdf", pdf.Finish());
  std::string info = Tool({"pdfinfo", (dir.path() / "e.pdf").string()});
  EXPECT_NE(info.find("Pages:           1"), std::string::npos) << info;
  EXPECT_NE(info.find("595.28 x 841.89 pts (A4)"), std::string::npos) << info;
}

TEST(TrueTypeFont, MetricsAndMissingCharacters)
{
  auto font = kwpdf::FindFont("Helvetica", false, false);
  ASSERT_TRUE(font) << font.error();
  const kwpdf::TrueTypeFont &t = **font;
  EXPECT_EQ(t.UnitsPerEm(), 2048);
  // Glyph 0 is TrueType's slot for a missing character, so a nonzero index means the face has the
  // letter.
  EXPECT_NE(t.Glyph(U'ż'), 0);
  EXPECT_EQ(t.Glyph(U'\U0001F600'), 0) << "no emoji in the face";
  // Arial's metrics: "i" is narrower than "W"; a text is the sum of its letters.
  EXPECT_LT(t.CharWidth(U'i', 10), t.CharWidth(U'W', 10));
  EXPECT_DOUBLE_EQ(t.TextWidth("iW", 10), t.CharWidth(U'i', 10) + t.CharWidth(U'W', 10));
  // About 1933 of the 2048 units per em: 1933 * 1000 / 2048 = 943.85.
  EXPECT_NEAR(t.TextWidth("W", 1000), 943.8, 0.1);
  // An unknown family is an error, not a silent substitute.
  EXPECT_FALSE(kwpdf::FindFont("Comic Sans", false, false));
}

TEST(TrueTypeFont, Utf8DecodingReplacesBrokenSequences)
{
  struct Case
  {
    std::string In;
    std::u32string Out;
  } cases[] = {
      {"ąę€", U"ąę€"},
      {"a\xC3", U"a\uFFFD"},                   // cut short
      {"\xC0\xAF", U"\uFFFD\uFFFD"},           // overlong "/"
      {"\xED\xA0\x80", U"\uFFFD\uFFFD\uFFFD"}, // a surrogate
      {"\xF0\x9F\x98\x80", U"\U0001F600"},
      {"\xFF", U"\uFFFD"},
  };
  for (const Case &c : cases)
    EXPECT_EQ(kwpdf::DecodeUtf8(c.In), c.Out) << c.In;
  EXPECT_EQ(kwpdf::EncodeUtf8(U'ł') + kwpdf::EncodeUtf8(U'\U0001F600'), "ł\xF0\x9F\x98\x80");
}

} // namespace
