// The PDF writer's drawing, text and barcode operations, read as the page's
// content lines; expected lines are worked out by hand from the A4
// millimetre page (margins 10, cell margin 1, Helvetica 12 pt = 4.23 mm).
#include "printing/jpfpdf.h"
#include "support/screenshot.h"
#include "support/testenv.h"

#include <gtest/gtest.h>

#include <functional>
#include <sstream>

namespace {

// Makes the writer's raw page text readable to the tests. Pages are numbered from 1, and at()
// throws for a page that does not exist.
class Page : public TJPFpdf
{
public:
  using TJPFpdf::TJPFpdf;
  // The content lines of a page (from 1), without the page's opening lines.
  std::vector<std::string> Lines(int n) const
  {
    // Splits the text at line feeds. The transform, line cap and line width that open a page are
    // part of the result, and MultiCellBordersByLine counts them.
    std::vector<std::string> out;
    std::istringstream in(pages.at(static_cast<std::size_t>(n)));
    for (std::string l; std::getline(in, l);)
      out.push_back(l);
    return out;
  }
  bool Has(const std::string &line, int n = 1) const
  {
    // Compares whole lines, so "0 Tw" is not found inside "10 Tw"; expected lines must match down
    // to a trailing blank.
    for (const auto &l : Lines(n))
      if (l == line)
        return true;
    return false;
  }
  int Count(const std::string &line, int n = 1) const
  {
    int c = 0;
    for (const auto &l : Lines(n))
      c += l == line;
    return c;
  }
  std::string Dump(int n = 1) const { return pages.at(static_cast<std::size_t>(n)); }
};

struct Case
{
  const char *Name;
  std::function<void(Page &)> Draw;
  // Their order on the page is not checked, nor is what else stands there.
  std::vector<std::string> Lines; // each must stand in page 1 as a whole line
};

TEST(JpfDraw, ContentLines)
{
  // The page's transform puts the origin in the top left corner with y growing upwards, so
  // distances from the top are written negated: a line at y = 20 is drawn at -20, and a rectangle
  // 40 high gets the height -40. A cell of width 0 from x = 10 is 210 - 10 - 10 = 190 wide.
  const std::vector<Case> cases = {
      {"black draw colour", [](Page &p) { p.SetDrawColor(0, 0, 0); }, {"0 G"}},
      {"red fill", [](Page &p) { p.SetFillColor(255, 0, 0); }, {"1 0 0 rg"}},
      {"grey fill from red alone", [](Page &p) { p.SetFillColor(128, -1, -1); }, {"0.501 g"}},
      {"named colour", [](Page &p) { p.SetDrawColor(cNavy); }, {"0 0 0.501 RG"}},
      {"line width and line",
       [](Page &p) {
         p.SetLineWidth(0.5);
         p.Line(10, 20, 100, 20);
       },
       {"0.5 w", "10 -20 m 100 -20 l S"}},
      {"rectangles",
       [](Page &p) {
         // The style picks the closing operator: "f" fills, "DF" fills and strokes with B, and no
         // style only strokes with S.
         p.Rect(10, 20, 30, 40, "f");
         p.Rect(10, 20, 30, 40, "DF");
         p.Rect(10, 20, 30, 40);
       },
       {"10 -20 30 -40 re f", "10 -20 30 -40 re B", "10 -20 30 -40 re S"}},
      {"font selection",
       [](Page &p) {
         // Sizes are given in points and written in millimetres: 12 * 25.4 / 72 = 4.23 and 10 *
         // 25.4 / 72 = 3.53. Fonts are numbered in the order of their first use, so Times becomes
         // F2 here.
         p.SetFont(ffHelvetica, fsBold, 12);
         p.SetFont(ffTimes, fsItalic, 10);
       },
       {"BT /F1 4.23 Tf ET", "BT /F2 3.53 Tf ET"}},
      {"text in a colour",
       [](Page &p) {
         p.SetFont(ffHelvetica, 12);
         // The text colour is the fill colour in PDF, so the text is wrapped in q and Q; otherwise
         // it would also colour later filled shapes.
         p.SetTextColor(cRed);
         p.Text(20, 30, "Tak");
       },
       {"q 1 0 0 rg BT 20 -30 Td (Tak) Tj ET Q"}},
      {"cell of width 0 to the right margin",
       [](Page &p) { p.Cell(0, 10, "", "1"); },
       {"10 -10 190 -10 re S "}},
      {"cell text right aligned with sides",
       [](Page &p) {
         p.SetFont(ffCourier, 12);
         // 2 glyphs of 600 at 4.23 = 5.076; x = 10 + 50 - 1 - 5.076.
         p.Cell(50, 10, "ab", "LB", 1, "R");
       },
       {"10 -10 m 10 -20 l S 10 -20 m 60 -20 l S BT 53.924 -16.269 Td (ab) Tj ET"}},
      {"justified line with one blank",
       [](Page &p) {
         p.SetFont(ffHelvetica, 12);
         // Each word is 7 * 667 * 4.23 / 1000 = 19.75 wide, so two do not fit into the 28 between
         // the cell margins. The line breaks at its only blank and nothing is left to stretch.
         p.MultiCell(30, 5, "AAAAAAA BBBBBBB", "0", "J");
       },
       {"0 Tw"}},
      {"justified line with two blanks",
       [](Page &p) {
         p.SetFont(ffHelvetica, 12);
         // (28 * 1000 / 4.23 - 2946) / 1000 * 4.23 = 15.538
         p.MultiCell(30, 5, "AA AA BBBBBB", "0", "J");
       },
       {"15.538 Tw", "0 Tw"}},
      {"underline as long as the printed text",
       [](Page &p) {
         p.SetFont(ffHelvetica, 10, true);
         // a ( b: 556 + 333 + 556 = 1445 at 3.53 = 5.10; 20 + 0.353; 0.1765.
         p.Text(10, 20, "a(b");
       },
       {"BT 10 -20 Td (a\\(b) Tj ET 10.00 -20.35 5.10 -0.18 re f"}},
  };
  for (const Case &c : cases) {
    // A new writer for each case, so font numbers start at F1 and no colour or width carries over.
    Page p;
    p.AddPage();
    c.Draw(p);
    for (const std::string &l : c.Lines)
      EXPECT_TRUE(p.Has(l)) << c.Name << ": no line \"" << l << "\" in\n" << p.Dump();
  }
}

TEST(JpfDraw, GlyphWidthsAreTheCoreFontMetrics)
{
  // 1000 pt in points: widths come out in thousandths.
  Page p(poPortrait, puPT, pfA4);
  struct W
  {
    TPDFFontFamily F;
    TPDFFontStyle S;
    const char *Text;
    double Width;
  };
  // In most of these fonts a control character counts as much as a blank: Helvetica gives 278 +
  // 278 = 556 and Courier 3 * 600 = 1800. In Zapfdingbats it adds nothing to the blank's 278. The
  // two Polish letters take two bytes each in UTF-8, so measuring bytes would give another sum.
  const W rows[] = {{ffCourier, fsBold, "A\x01 ", 1800},
                    {ffHelvetica, fsNormal, "A", 667},
                    {ffHelvetica, fsNormal, "\x01 ", 556},
                    {ffHelvetica, fsBold, "A", 722},
                    {ffTimes, fsNormal, "A", 722},
                    {ffTimes, fsNormal, "\x1f ", 500},
                    {ffSymbol, fsNormal, "A", 722},
                    {ffSymbol, fsNormal, "\x02", 250},
                    {ffZapfdingbats, fsNormal, "\x05 ", 278},
                    // Polish letters measure as their own glyphs.
                    {ffHelvetica, fsNormal, "Łł", 556 + 222}};
  for (const W &w : rows) {
    p.SetFont(w.F, w.S, 1000);
    EXPECT_DOUBLE_EQ(p.GetStringWidth(w.Text), w.Width) << w.F << "/" << w.S << " " << w.Text;
  }
}

TEST(JpfDraw, PageBreakKeepsXAndTheFont)
{
  Page p;
  p.AddPage();
  p.SetFont(ffHelvetica, 12);
  p.SetXY(50, 270);
  p.Cell(20, 10, "x");
  // The trigger is the page height less the bottom margin, 297 - 20 = 277. The cell moves to the
  // new page as a whole.
  EXPECT_EQ(p.PageNo(), 2) << "270 + 10 passes the trigger at 277";
  EXPECT_TRUE(p.Has("BT /F1 4.23 Tf ET", 2)) << "the font is selected on the new page";
  // x stays at 50, plus the cell margin of 1, while y starts again at the top margin: 10 + 5 +
  // 1.269 = 16.269.
  EXPECT_TRUE(p.Has("BT 51 -16.269 Td (x) Tj ET", 2)) << p.Dump(2);
  EXPECT_DOUBLE_EQ(p.GetX(), 70);

  // Times is the page's own start: nothing to select again.
  Page t;
  t.AddPage();
  t.SetFont(ffTimes, 12);
  t.SetFont(ffTimes, 12);
  t.AddPage();
  EXPECT_EQ(t.Count("BT /F1 4.23 Tf ET", 2), 0) << t.Dump(2);
}

TEST(JpfDraw, MultiCellBordersByLine)
{
  Page p;
  p.AddPage();
  p.SetFont(ffHelvetica, 12);
  // The border of the whole block is shared out among its lines: the first gets the top, the last
  // the bottom, and each gets its two sides. Lines are 5 high, so the edges lie at 10, 15, 20 and
  // 25.
  p.MultiCell(50, 5, "a\nb\nc\n", "1", "L");
  const std::string top = "10 -10 m 60 -10 l S", bottom = "10 -25 m 60 -25 l S";
  const std::string all = p.Dump();
  // The trailing "BT" shows that the border ends there and the text follows in the same content
  // line.
  EXPECT_NE(all.find("10 -10 m 10 -15 l S " + top + " 60 -10 m 60 -15 l S BT"), std::string::npos)
      << all;
  EXPECT_NE(all.find("10 -15 m 10 -20 l S 60 -15 m 60 -20 l S BT"), std::string::npos) << all;
  EXPECT_NE(all.find("10 -20 m 10 -25 l S 60 -20 m 60 -25 l S " + bottom + " BT"),
            std::string::npos)
      << all;
  EXPECT_EQ(all.find("10 -15 m 60 -15 l S"), std::string::npos) << "no rule between lines";
  // The transform, caps, line width, font and three cells: no fourth for the
  // final line feed.
  EXPECT_EQ(p.Lines(1).size(), 7u);
  EXPECT_DOUBLE_EQ(p.GetX(), 10);
  EXPECT_DOUBLE_EQ(p.GetY(), 25);
}

TEST(JpfDraw, PositionsFromTheEdges)
{
  Page p;
  p.AddPage();
  // Set first to show that SetY also takes x back to the left margin.
  p.SetX(50);
  p.SetY(-20);
  // Negative positions count from the far edge: 297 - 20 = 277 here, and 210 - 30 = 180 for x
  // below.
  EXPECT_DOUBLE_EQ(p.GetY(), 277);
  EXPECT_DOUBLE_EQ(p.GetX(), 10);
  p.SetX(-30);
  EXPECT_DOUBLE_EQ(p.GetX(), 180);
  p.SetXY(5, 6);
  p.Ln(7);
  // Ln goes back to the left margin, not to the 5 set before, and moves down by its argument: 6 +
  // 7 = 13.
  EXPECT_DOUBLE_EQ(p.GetX(), 10);
  EXPECT_DOUBLE_EQ(p.GetY(), 13);
}

TEST(JpfDraw, Code25)
{
  Page p;
  p.AddPage();
  // The code works in pairs of digits, so an odd number of them gets a leading zero and "123" is
  // drawn and captioned as 0123. A narrow element is 1 wide and a wide one 3.
  p.Code25(10, 20, "123", 3, 10);
  EXPECT_TRUE(p.Has("BT 10 -34 Td (0123) Tj ET")) << p.Dump();
  // AA: narrow bar and space twice; pair 01 (bars nnwwn, spaces wnnnw).
  std::vector<std::string> bars;
  for (const auto &l : p.Lines(1))
    if (l.ends_with(" re f"))
      bars.push_back(l);
  // The start bars lie at 10 and 12. From 14 on the bars follow digit 0 and the spaces digit 1:
  // bar 1, space 3, bar at 18, space 1, wide bar at 20, space 1, wide bar at 24, space 1, bar at
  // 28.
  const std::vector<std::string> first = {
      "10 -20 1 -10 re f", "12 -20 1 -10 re f", "14 -20 1 -10 re f", "18 -20 1 -10 re f",
      "20 -20 3 -10 re f", "24 -20 3 -10 re f", "28 -20 1 -10 re f"};
  ASSERT_GE(bars.size(), first.size());
  // The assertion on the size above keeps begin() + 7 inside the list.
  EXPECT_EQ(std::vector<std::string>(bars.begin(), bars.begin() + 7), first);
  // 2 + 10 bars of the pairs + 2 of the stop, the last one narrow.
  EXPECT_EQ(bars.size(), 14u);
  EXPECT_TRUE(bars.back().ends_with(" 1 -10 re f")) << bars.back();

  try {
    p.Code25(10, 20, "12A");
    FAIL() << "a letter in the code";
  } catch (const EJPFpdfError &e) {
    // The message names the letter in lower case although "A" was passed.
    EXPECT_STREQ(e.what(), "JPFPDF error: Invalid character in barcode: a");
  }
  Page q;
  q.AddPage();
  try {
    // Changing the size needs a selected font. On a new writer there is none, and the error names
    // the font the page starts with.
    q.SetFontSize(14);
    FAIL() << "no font selected";
  } catch (const EJPFpdfError &e) {
    EXPECT_STREQ(e.what(), "JPFPDF error: Font not found: Times-Roman");
  }
}

// Polish text written through the fonts' Windows-1250 encoding comes back
// from poppler as typed, and the file is clean for qpdf.
TEST(JpfDraw, PolishTextReadsBack)
{
  // Kept beside the screenshots for a person to look at.
  const std::string file = (kwtest::ArtefactDir() / "jpfdraw-tekst.pdf").string();
  {
    Page p;
    p.SetClock([] { return std::tm{}; });
    p.AddPage();
    p.SetFont(ffHelvetica, 12);
    p.Cell(0, 10, "Zażółć gęślą jaźń – ŻÓŁW", "1", 1);
    p.SetFont(ffTimes, fsBold, 11, true);
    p.MultiCell(80, 6, "Pierwszy wiersz (z nawiasem) i dłuższy tekst, który się zawija.", "LR",
                "J");
    p.Writer(6, "Dalej płynący tekst ");
    p.Code25(20, 120, "2026");
    p.SaveToFile(file);
  }
  const auto check = kwtest::RunProcess({"qpdf", "--check", file});
  // Looks for qpdf's own closing sentence, so a run that fails to start is reported as well. Both
  // qpdf and poppler's tools must be installed.
  EXPECT_NE(check.Output.find("No syntax or stream encoding errors"), std::string::npos)
      << check.Output;
  // The final "-" makes pdftotext write to its standard output, which RunProcess collects.
  const auto text = kwtest::RunProcess({"pdftotext", "-layout", file, "-"});
  ASSERT_EQ(text.ExitCode, 0) << text.Output;
  EXPECT_NE(text.Output.find("Zażółć gęślą jaźń – ŻÓŁW"), std::string::npos) << text.Output;
  EXPECT_NE(text.Output.find("(z nawiasem)"), std::string::npos) << text.Output;
  EXPECT_NE(text.Output.find("Dalej płynący tekst"), std::string::npos) << text.Output;
  EXPECT_NE(text.Output.find("2026"), std::string::npos);
}

} // namespace
