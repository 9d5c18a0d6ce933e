// The program's PDF writer: the object layout of its files read back through
// their own cross-reference table, and the files checked with qpdf and
// poppler's tools.
#include "printing/jpfpdf.h"
#include "support/testenv.h"

#include <QColor>
#include <QImage>
#include <QLocale>

#include <gtest/gtest.h>

#include <clocale>
#include <locale>
#include <map>
#include <regex>

namespace {

namespace fs = std::filesystem;

std::tm FixedTime()
{
  // tm_year counts from 1900 and tm_mon from 0, so this is 7 March 2026, 09:05:03, which the files
  // show as D:20260307090503.
  std::tm t{};
  t.tm_year = 2026 - 1900;
  t.tm_mon = 2;
  t.tm_mday = 7;
  t.tm_hour = 9;
  t.tm_min = 5;
  t.tm_sec = 3;
  return t;
}

// Reaches the writer's state as a subclass (the header and footer drawers) does.
class Probe : public TJPFpdf
{
public:
  using TJPFpdf::bMargin;
  using TJPFpdf::cMargin;
  using TJPFpdf::dh;
  using TJPFpdf::dw;
  using TJPFpdf::lMargin;
  using TJPFpdf::Out;
  using TJPFpdf::PageBreakTrigger;
  using TJPFpdf::pLineWidth;
  using TJPFpdf::rMargin;
  using TJPFpdf::TJPFpdf;
  using TJPFpdf::tMargin;
};

// The objects of a file as its xref table finds them: number -> text from
// "N 0 obj" to its "endobj".
struct Parsed
{
  // The text lies between the "N 0 obj" line and "endobj", both left out; the free entry 0 is not
  // stored.
  std::map<int, std::string> Objects;
  std::string Trailer;
};

// Reads the file the way a viewer does, from the end: startxref gives the table, the table gives
// the offset of each object, and each offset must land on the right object head. A wrong offset
// therefore fails here, whichever test asked. The checks are EXPECTs because the function returns
// a value.
Parsed Parse(const std::string &pdf)
{
  Parsed p;
  // The last occurrence is the valid one, and picture bytes earlier in the file could hold the
  // same text. The 10 added below is the length of "startxref" with its line feed.
  const auto sx = pdf.rfind("startxref\n");
  EXPECT_NE(sx, std::string::npos);
  const std::size_t xref = std::stoul(pdf.substr(sx + 10));
  EXPECT_EQ(pdf.compare(xref, 5, "xref\n"), 0);
  std::size_t at = xref + 5;
  const auto eol = pdf.find('\n', at);
  // The subsection header reads "0 11" for ten objects: the first two characters are skipped, and
  // the count includes entry 0.
  const int count = std::stoi(pdf.substr(at + 2, eol - at - 2));
  at = eol + 1;
  // Entry 0 heads the list of free objects and has this fixed form in each PDF table.
  EXPECT_EQ(pdf.substr(at, 20), "0000000000 65535 f \n");
  for (int i = 1; i < count; ++i) {
    // Entries are exactly 20 bytes long, a ten-digit offset, a five-digit generation, the type
    // letter and the line end, so entry i can be reached by multiplication.
    const std::string entry = pdf.substr(at + 20 * i, 20);
    EXPECT_EQ(entry.substr(10), " 00000 n \n") << i;
    const std::size_t off = std::stoul(entry.substr(0, 10));
    const std::string head = std::to_string(i) + " 0 obj\n";
    EXPECT_EQ(pdf.compare(off, head.size(), head), 0) << "object " << i;
    const auto end = pdf.find("endobj\n", off);
    p.Objects[i] = pdf.substr(off + head.size(), end - off - head.size());
  }
  // Runs to the end of the file, startxref included; callers cut off what they do not compare.
  p.Trailer = pdf.substr(pdf.find("trailer\n"));
  return p;
}

class JPFpdfTest : public ::testing::Test
{
protected:
  kwtest::TempDir Dir;

  fs::path Jpeg(const std::string &name, int w, int h, QColor colour,
                QImage::Format format = QImage::Format_RGB32)
  {
    QImage img(w, h, format);
    img.fill(colour);
    const fs::path p = Dir.path() / name;
    // JPEG is lossy, so tests that look at rendered colours allow a range instead of asking for
    // exact values.
    EXPECT_TRUE(img.save(QString::fromStdString(p.string()), "JPEG", 90));
    return p;
  }

  // Returns what the tool printed. The exit code is handed back only when the caller passes a
  // place for it.
  static std::string Run(const std::vector<std::string> &argv, int *code = nullptr)
  {
    auto r = kwtest::RunProcess(argv, 30);
    if (code)
      *code = r.ExitCode;
    return r.Output;
  }

  // qpdf's verdict on a file: exit 0 and no warning.
  static void ExpectClean(const fs::path &pdf)
  {
    int code = -1;
    const std::string out = Run({"qpdf", "--check", pdf.string()}, &code);
    EXPECT_EQ(code, 0) << out;
    // Checked beside the exit code, so a file that can be read but draws a complaint fails too.
    EXPECT_EQ(out.find("WARNING"), std::string::npos) << out;
    EXPECT_NE(out.find("No syntax or stream encoding errors"), std::string::npos) << out;
  }

  // The writer stays usable afterwards; SameDocumentGivesTheSameBytes saves the same one twice.
  fs::path Save(TJPFpdf &pdf, const std::string &name)
  {
    const fs::path p = Dir.path() / name;
    pdf.SaveToFile(p.string());
    return p;
  }
};

TEST_F(JPFpdfTest, FreshWriterForMillimetresOnA4)
{
  Probe pdf(poPortrait, puMM, pfA4);
  EXPECT_DOUBLE_EQ(pdf.dw, 210);
  EXPECT_DOUBLE_EQ(pdf.dh, 297);
  EXPECT_DOUBLE_EQ(pdf.lMargin, 10);
  EXPECT_DOUBLE_EQ(pdf.tMargin, 10);
  EXPECT_DOUBLE_EQ(pdf.rMargin, 10);
  EXPECT_DOUBLE_EQ(pdf.bMargin, 20);
  EXPECT_DOUBLE_EQ(pdf.cMargin, 1);
  EXPECT_DOUBLE_EQ(pdf.pLineWidth, 0.2);
  // The height less the bottom margin: 297 - 20 = 277. Content that would pass this line goes to a
  // new page.
  EXPECT_DOUBLE_EQ(pdf.PageBreakTrigger, 277);
  EXPECT_EQ(pdf.DocDisplayMode, "fullwidth");
  // No page exists until AddPage is called, and the first one is then number 1.
  EXPECT_EQ(pdf.PageNo(), 0);

  // Landscape swaps the A5 sides, and with points as the unit the same 10 mm margin reads 28.35.
  Probe land(poLandscape, puPT, pfA5);
  EXPECT_DOUBLE_EQ(land.dw, 595.28);
  EXPECT_DOUBLE_EQ(land.dh, 420.94);
  EXPECT_DOUBLE_EQ(land.lMargin, 28.35);
}

// The document PDF's pattern: two page pictures, each on its own A4 page.
TEST_F(JPFpdfTest, TwoPagePictureDocumentHasTheFixedObjectLayout)
{
  // One pixel for each millimetre of the sheet, so the picture fills the page without being
  // distorted.
  const fs::path p1 = Jpeg("page1.jpg", 210, 297, Qt::red);
  const fs::path p2 = Jpeg("page2.jpg", 210, 297, Qt::blue);
  TJPFpdf pdf(poPortrait, puMM, pfA4);
  pdf.SetClock(FixedTime);
  pdf.DocDisplayMode = "fullwidth";
  pdf.DocTitle = "Faktura VAT nr 12/2026 – Żółć";
  pdf.DocAuthor = "Jan Kowalski";
  pdf.DocCreator = "Kwotix3";
  for (const auto &p : {p1, p2}) {
    pdf.AddPage(poDefault);
    pdf.Image(p.string(), 0, 0, 210, 297);
  }
  EXPECT_EQ(pdf.PageNo(), 2);
  const fs::path out = Save(pdf, "doc.pdf");
  ExpectClean(out);

  const std::string bytes = kwtest::ReadFile(out);
  EXPECT_EQ(bytes.substr(0, 9), "%PDF-1.7\n");
  EXPECT_TRUE(bytes.ends_with("%%EOF\n"));
  const Parsed f = Parse(bytes);
  // The numbers follow from the contents: 1 is the page tree, 2 the resources, then a page and its
  // content for each sheet (3 to 6), the pictures (7 and 8), the information (9) and the catalog
  // (10).
  ASSERT_EQ(f.Objects.size(), 10u);
  for (int page : {3, 5})
    EXPECT_TRUE(f.Objects.at(page).starts_with("<</Type /Page\n/Parent 1 0 R\n/Resources 2 0 R\n"
                                               "/Contents " +
                                               std::to_string(page + 1) + " 0 R>>"))
        << f.Objects.at(page);
  // 2.834646 is 72 / 25.4, points per millimetre, and 841.89 moves the origin to the top of the
  // sheet. The picture is placed by its lower left corner, hence y = -297 for one that starts at
  // the top.
  const std::string firstContent = "2.834646 0 0 2.834646 0 841.89 cm\n2 J\n0.2 w\n"
                                   "q 210 0 0 297 0 -297 cm /I1 Do Q\n";
  // Length has to be the exact number of bytes between the stream line and endstream, so it is
  // taken from the expected text and not written as a figure.
  EXPECT_EQ(f.Objects.at(4), "<</Length " + std::to_string(firstContent.size()) + ">>\nstream\n" +
                                 firstContent + "endstream\n");
  EXPECT_NE(f.Objects.at(6).find("q 210 0 0 297 0 -297 cm /I2 Do Q\n"), std::string::npos);
  for (int img : {7, 8}) {
    // The comparison ends before the length, which depends on the JPEG encoder.
    EXPECT_TRUE(f.Objects.at(img).starts_with(
        "<</Type /XObject\n/Subtype /Image\n/Width 210\n/Height 297\n/ColorSpace /DeviceRGB\n"
        "/BitsPerComponent 8\n/Filter /DCTDecode\n/Length "));
  }
  // The picture bytes go in unchanged.
  EXPECT_NE(f.Objects.at(7).find(kwtest::ReadFile(p1)), std::string::npos);
  EXPECT_EQ(f.Objects.at(1), "<</Type /Pages\n/Kids [3 0 R 5 0 R ]\n/Count 2\n"
                             "/MediaBox [0 0 595.28 841.89]\n>>\n");
  EXPECT_EQ(f.Objects.at(2), "<</ProcSet [/PDF /Text /ImageB /ImageC /ImageI]\n/Font <<\n>>\n"
                             "/XObject <<\n/I1 7 0 R\n/I2 8 0 R\n>>\n>>\n");
  EXPECT_EQ(f.Objects.at(10), "<</Type /Catalog\n/OpenAction [3 0 R /FitH null]\n/Pages 1 0 R>>\n");
  // The title has letters outside ASCII, so it is written as hexadecimal UTF-16 beginning with the
  // mark FEFF; the plain author name below stays a readable string.
  EXPECT_TRUE(f.Objects.at(9).starts_with("<</Producer (Kwotix3)\n/Title <FEFF"));
  EXPECT_NE(f.Objects.at(9).find("/Author (Jan Kowalski)\n/Creator (Kwotix3)\n"
                                 "/ModDate (D:20260307090503)\n/CreationDate (D:20260307090503)>>"),
            std::string::npos)
      << f.Objects.at(9);
  // Size is one more than the ten objects, as it counts the free entry 0 too.
  EXPECT_EQ(f.Trailer.substr(0, f.Trailer.find("startxref")),
            "trailer\n<</Size 11\n/Root 10 0 R\n/Info 9 0 R>>\n");

  const std::string info = Run({"pdfinfo", out.string()});
  EXPECT_NE(info.find("Title:           Faktura VAT nr 12/2026 – Żółć\n"), std::string::npos)
      << info;
  EXPECT_NE(info.find("Author:          Jan Kowalski\n"), std::string::npos);
  EXPECT_NE(info.find("Pages:           2\n"), std::string::npos);
  const std::string images = Run({"pdfimages", "-list", out.string()});
  EXPECT_EQ(std::count(images.begin(), images.end(), '\n'), 4) << images; // two header lines
  EXPECT_NE(images.find("jpeg"), std::string::npos);
  // The first page shows the red picture over the whole sheet.
  Run({"pdftoppm", "-r", "10", "-f", "1", "-l", "1", "-singlefile", out.string(),
       (Dir.path() / "p1").string()});
  const QImage shown(QString::fromStdString((Dir.path() / "p1.ppm").string()));
  ASSERT_FALSE(shown.isNull());
  // Two opposite corners, a little inside the edge: a picture that was shifted or too small would
  // leave white at one of them.
  for (QPoint at : {QPoint(2, 2), QPoint(shown.width() - 3, shown.height() - 3)}) {
    const QColor c = shown.pixelColor(at);
    EXPECT_GT(c.red(), 200) << at.x();
    EXPECT_LT(c.blue(), 60) << at.x();
  }
}

TEST_F(JPFpdfTest, SameFileIsEmbeddedOnceAndSizedFromItsProportions)
{
  // Two files of different proportions, used in turn, so a name mixed up between them would show
  // in the sizes as well as in the numbers.
  const fs::path a = Jpeg("a.jpeg", 640, 480, Qt::green);
  const fs::path b = Jpeg("b.jpg", 100, 100, Qt::black);
  Probe pdf;
  pdf.SetClock(FixedTime);
  pdf.AddPage();
  pdf.Image(a.string(), 10, 20, 0, 100); // 100 * 640 / 480 = 133.333…
  pdf.AddPage();
  // A width or height of 0 is worked out from the other one. This picture is square, so 30 wide
  // makes it 30 high.
  pdf.Image(b.string(), 5, 5, 30, 0);
  // 50 * 480 / 640 = 37.5 high, so the lower edge is at 20 + 37.5 = 57.5. The first page's picture
  // is used again here under its old name I1.
  pdf.Image(a.string(), 10, 20, 50, 0); // 50 * 480 / 640
  // The width from the height: 60 * 640 / 480 = 80.
  pdf.Image(a.string(), 0, 0, 0, 60);
  // With both at 0 there is nothing to work from, and the picture is written with size 0 by 0, not
  // at its natural size.
  pdf.Image(b.string(), 1, 2, 0, 0);
  const fs::path out = Save(pdf, "reuse.pdf");
  ExpectClean(out);
  const Parsed f = Parse(kwtest::ReadFile(out));
  // Sizes are rounded to two decimals in the content, so 133.333 becomes 133.33. The first page's
  // content is object 4 and the second's object 6.
  EXPECT_NE(f.Objects.at(4).find("q 133.33 0 0 100 10 -120 cm /I1 Do Q\n"), std::string::npos)
      << f.Objects.at(4);
  EXPECT_NE(f.Objects.at(6).find("q 30 0 0 30 5 -35 cm /I2 Do Q\n"
                                 "q 50 0 0 37.5 10 -57.5 cm /I1 Do Q\n"
                                 "q 80 0 0 60 0 -60 cm /I1 Do Q\n"
                                 "q 0 0 0 0 1 -2 cm /I2 Do Q\n"),
            std::string::npos)
      << f.Objects.at(6);
  int xobjects = 0;
  for (const auto &[n, text] : f.Objects)
    xobjects += text.starts_with("<</Type /XObject") ? 1 : 0;
  // Five calls to Image, but one object for each of the two files.
  EXPECT_EQ(xobjects, 2);
  EXPECT_NE(f.Objects.at(2).find("/I1 7 0 R\n/I2 8 0 R\n"), std::string::npos);
  const std::string images = Run({"pdfimages", "-list", out.string()});
  EXPECT_NE(images.find(" 640   480  rgb"), std::string::npos) << images;
}

TEST_F(JPFpdfTest, ExplicitLandscapePageCarriesItsOwnMediaBox)
{
  const fs::path a = Jpeg("a.jpg", 20, 20, Qt::white);
  TJPFpdf pdf(poPortrait, puMM, pfA4);
  pdf.AddPage(poDefault);
  // The orientation differs from the document's, so this page must state its own size; the others
  // take theirs from the page tree.
  pdf.AddPage(poLandscape);
  pdf.Image(a.string(), 0, 0, 297, 210);
  pdf.AddPage(poDefault);
  // Portrait is asked for outright but is also the document's own orientation, so no size is
  // written: object 9 is checked for that below.
  pdf.AddPage(poPortrait);
  const fs::path out = Save(pdf, "land.pdf");
  ExpectClean(out);
  const Parsed f = Parse(kwtest::ReadFile(out));
  EXPECT_EQ(f.Objects.at(3).find("/MediaBox"), std::string::npos);
  EXPECT_NE(f.Objects.at(5).find("/Parent 1 0 R\n/MediaBox [0 0 841.89 595.28]\n"),
            std::string::npos)
      << f.Objects.at(5);
  // The content's transform has to follow the page as well: the origin moves up by 595.28, the
  // height of the turned sheet, not by 841.89.
  EXPECT_NE(f.Objects.at(6).find("stream\n2.834646 0 0 2.834646 0 595.28 cm\n"), std::string::npos);
  EXPECT_NE(f.Objects.at(6).find("q 297 0 0 210 0 -210 cm /I1 Do Q"), std::string::npos);
  for (int page : {7, 9})
    EXPECT_EQ(f.Objects.at(page).find("/MediaBox"), std::string::npos) << page;
  EXPECT_NE(f.Objects.at(1).find("/MediaBox [0 0 595.28 841.89]"), std::string::npos);
  const std::string info = Run({"pdfinfo", "-f", "1", "-l", "4", out.string()});
  EXPECT_NE(info.find("Page    1 size:  595.28 x 841.89"), std::string::npos) << info;
  EXPECT_NE(info.find("Page    2 size:  841.89 x 595.28"), std::string::npos) << info;
  EXPECT_NE(info.find("Page    3 size:  595.28 x 841.89"), std::string::npos) << info;

  // A landscape writer: the tree is landscape, an explicit portrait page is the exception.
  TJPFpdf wide(poLandscape, puMM, pfA4);
  wide.AddPage();
  wide.AddPage(poPortrait);
  const Parsed w = Parse(wide.SaveToString());
  EXPECT_NE(w.Objects.at(1).find("/MediaBox [0 0 841.89 595.28]"), std::string::npos);
  EXPECT_EQ(w.Objects.at(3).find("/MediaBox"), std::string::npos);
  EXPECT_NE(w.Objects.at(5).find("/MediaBox [0 0 595.28 841.89]"), std::string::npos);
}

TEST_F(JPFpdfTest, InformationLeavesEmptyFieldsOutAndEscapesParentheses)
{
  TJPFpdf pdf;
  pdf.SetClock(FixedTime);
  // The C++ literal holds a single backslash. In the file it is doubled and each parenthesis gets
  // a backslash in front, since those characters delimit PDF strings.
  pdf.SetTitle("Raport (wersja 2) \\ koniec");
  pdf.SetKeywords("faktura");
  pdf.AddPage();
  const fs::path out = Save(pdf, "info.pdf");
  ExpectClean(out);
  const Parsed f = Parse(kwtest::ReadFile(out));
  // Without pictures the information follows directly after the only page and its content: objects
  // 3, 4 and then 5.
  const std::string &info = f.Objects.at(5);
  EXPECT_EQ(info, "<</Producer (Kwotix3)\n/Title (Raport \\(wersja 2\\) \\\\ koniec)\n"
                  "/Keywords (faktura)\n/ModDate (D:20260307090503)\n"
                  "/CreationDate (D:20260307090503)>>\n");
  const std::string shown = Run({"pdfinfo", out.string()});
  EXPECT_NE(shown.find("Title:           Raport (wersja 2) \\ koniec\n"), std::string::npos)
      << shown;
  // An author that was never set must be missing altogether, not shown as an empty line.
  EXPECT_EQ(shown.find("Author:"), std::string::npos);
}

TEST_F(JPFpdfTest, OpeningViewFollowsTheDisplayMode)
{
  const struct
  {
    TPDFDisplayMode Mode;
    // In percent, and used by dmZoom alone: 150 is written as the factor 1.5 and 75 as 0.75.
    short Zoom;
    const char *Catalog;
  } cases[] = {
      {dmFullPage, 0, "<</Type /Catalog\n/OpenAction [3 0 R /Fit]\n/Pages 1 0 R>>\n"},
      {dmFullWidth, 0, "<</Type /Catalog\n/OpenAction [3 0 R /FitH null]\n/Pages 1 0 R>>\n"},
      {dmReal, 0, "<</Type /Catalog\n/OpenAction [3 0 R /XYZ null null 1]\n/Pages 1 0 R>>\n"},
      {dmZoom, 150, "<</Type /Catalog\n/OpenAction [3 0 R /XYZ null null 1.5]\n/Pages 1 0 R>>\n"},
      {dmZoom, 75, "<</Type /Catalog\n/OpenAction [3 0 R /XYZ null null 0.75]\n/Pages 1 0 R>>\n"},
      {dmDefault, 0, "<</Type /Catalog\n/Pages 1 0 R>>\n"},
  };
  for (const auto &c : cases) {
    TJPFpdf pdf;
    pdf.SetDisplayMode(c.Mode, c.Zoom);
    pdf.AddPage();
    const fs::path out = Save(pdf, "view.pdf");
    ExpectClean(out);
    // With one page and no picture the catalog is object 6, and the page to open at is object 3.
    // dmDefault leaves the opening action out, so the viewer decides.
    EXPECT_EQ(Parse(kwtest::ReadFile(out)).Objects.at(6), c.Catalog) << c.Catalog;
  }
}

TEST_F(JPFpdfTest, OnlyTheFirstAliasOnAPageIsReplaced)
{
  Probe pdf;
  // The number of pages is not known while they are being drawn, so the mark stands in the content
  // until the document is finished.
  pdf.AliasNbPages("{nb}");
  for (int i = 0; i < 7; ++i) {
    pdf.AddPage();
    // The leading "%" makes the line a PDF comment, so it is part of the content without drawing
    // anything.
    pdf.Out("% {nb} of {nb}");
  }
  const Parsed f = Parse(pdf.SaveToString());
  // Content objects have the numbers 2 * page + 2, from 4 to 16. The count of 7 is written with
  // four digits, as 0007, which is as long as the mark "{nb}" itself.
  for (int page = 1; page <= 7; ++page)
    EXPECT_NE(f.Objects.at(2 * page + 2).find("% 0007 of {nb}\n"), std::string::npos) << page;
}

TEST_F(JPFpdfTest, ErrorsCarryTheWritersPrefix)
{
  // Gives back the text of a writer's error, or "no error" when nothing was thrown. Exceptions of
  // other kinds pass through and fail the test.
  auto message = [](auto &&f) {
    try {
      f();
    } catch (const EJPFpdfError &e) {
      return std::string(e.what());
    }
    return std::string("no error");
  };
  EXPECT_EQ(message([] { TJPFpdf().Close(); }), "JPFPDF error: Document contains no page");
  const fs::path target = Dir.path() / "none.pdf";
  EXPECT_EQ(message([&] { TJPFpdf().SaveToFile(target.string()); }),
            "JPFPDF error: Document contains no page");
  // A document without pages is refused before the target is opened, so no empty file is left on
  // the disk.
  EXPECT_FALSE(fs::exists(target));
  const fs::path bare = Jpeg("picture", 10, 10, Qt::red);
  EXPECT_EQ(message([&] {
              TJPFpdf pdf;
              pdf.AddPage();
              pdf.Image(bare.string(), 0, 0, 10, 10);
            }),
            "JPFPDF error: File without an extension!");
  // The folder does not exist, so the file cannot be created, and the message must name the whole
  // path.
  const fs::path blocked = Dir.path() / "no-such-folder" / "out.pdf";
  EXPECT_EQ(message([&] {
              TJPFpdf pdf;
              pdf.AddPage();
              pdf.SaveToFile(blocked.string());
            }),
            "JPFPDF error: Unable to create output file: " + blocked.string());

  // Only JPEG files are embedded, whatever their extension.
  const fs::path png = Dir.path() / "fake.jpg";
  // PNG data under a .jpg name: the extension passes, so the refusal has to come from reading the
  // contents.
  QImage fake(4, 4, QImage::Format_RGB32);
  fake.fill(Qt::white);
  fake.save(QString::fromStdString(png.string()), "PNG");
  TJPFpdf pdf;
  pdf.AddPage();
  // Here and for the missing file only the kind of exception is fixed, not its wording.
  EXPECT_THROW(pdf.Image(png.string(), 0, 0, 10, 10), std::runtime_error);
  EXPECT_THROW(pdf.Image((Dir.path() / "missing.jpg").string(), 0, 0, 10, 10), std::runtime_error);
}

// A grey picture keeps its own colour space instead of being called RGB.
TEST_F(JPFpdfTest, GreyPictureKeepsItsColourSpace)
{
  const fs::path g = Jpeg("grey.jpg", 30, 40, QColor(128, 128, 128), QImage::Format_Grayscale8);
  TJPFpdf pdf;
  pdf.AddPage();
  pdf.Image(g.string(), 0, 0, 30, 40);
  const fs::path out = Save(pdf, "grey.pdf");
  ExpectClean(out);
  // With a single page the picture is object 5, right after the page and its content.
  EXPECT_NE(Parse(kwtest::ReadFile(out)).Objects.at(5).find("/ColorSpace /DeviceGray\n"),
            std::string::npos);
  const std::string images = Run({"pdfimages", "-list", out.string()});
  EXPECT_NE(images.find("gray"), std::string::npos) << images;
}

TEST_F(JPFpdfTest, CompressedContentInflatesToThePlainOne)
{
  const fs::path a = Jpeg("a.jpg", 20, 20, Qt::white);
  TJPFpdf pdf;
  pdf.SetCompression(true);
  pdf.AddPage();
  pdf.Image(a.string(), 0, 0, 210, 297);
  const fs::path out = Save(pdf, "packed.pdf");
  ExpectClean(out);
  const Parsed f = Parse(kwtest::ReadFile(out));
  // The filter must be named in front of the data, or a viewer would take the packed bytes for
  // drawing commands.
  EXPECT_TRUE(f.Objects.at(4).starts_with("<</Filter /FlateDecode /Length "));
  // qpdf unpacks the stream, and the result has to equal what the writer puts out with compression
  // off.
  EXPECT_EQ(Run({"qpdf", "--show-object=4", "--filtered-stream-data", out.string()}),
            "2.834646 0 0 2.834646 0 841.89 cm\n2 J\n0.2 w\nq 210 0 0 297 0 -297 cm /I1 Do Q\n");
}

// With a fixed clock the bytes depend on nothing else: not on a second save,
// not on a decimal-comma locale of the process.
TEST_F(JPFpdfTest, SameDocumentGivesTheSameBytes)
{
  const fs::path a = Jpeg("a.jpg", 640, 480, Qt::yellow);
  // Builds the same document from scratch on each call, so it can run under different locales. It
  // also saves twice, which shows that closing and writing leave the document unchanged.
  auto build = [&](const std::string &name) {
    TJPFpdf pdf(poPortrait, puMM, pfA4);
    pdf.SetClock(FixedTime);
    pdf.SetTitle("Zestawienie");
    pdf.AddPage();
    pdf.Image(a.string(), 12.5, 7.25, 0, 100);
    pdf.AddPage(poLandscape);
    pdf.Image(a.string(), 0.1, 0.2, 30.2, 0);
    const fs::path first = Save(pdf, name);
    const std::string bytes = kwtest::ReadFile(first);
    const fs::path again = Save(pdf, name + ".again");
    EXPECT_EQ(kwtest::ReadFile(again), bytes);
    return bytes;
  };
  const std::string plain = build("c.pdf");
  // Fractions in position and size, since these are what a locale could spoil: 7.25 + 100 = 107.25
  // here, and below 30.2 * 480 / 640 = 22.65 with 0.2 + 22.65 = 22.85.
  EXPECT_NE(plain.find("q 133.33 0 0 100 12.5 -107.25 cm /I1 Do Q"), std::string::npos);
  EXPECT_NE(plain.find("q 30.2 0 0 22.65 0.1 -22.85 cm /I1 Do Q"), std::string::npos);

  // Gives C++ streams a decimal comma and blanks between groups of three digits, without needing
  // an installed system locale.
  struct Comma : std::numpunct<char>
  {
    char do_decimal_point() const override { return ','; }
    char do_thousands_sep() const override { return ' '; }
    std::string do_grouping() const override { return "\3"; }
  };
  // The locale takes ownership of the new facet. A locale put together like this has no name, so
  // making it global does not change the C library's locale, which is set separately below.
  const std::locale before = std::locale::global(std::locale(std::locale::classic(), new Comma));
  // Copied into a string because the buffer returned by setlocale may be overwritten by the next
  // call.
  const std::string cBefore = std::setlocale(LC_ALL, nullptr);
  // Takes the first of these that the machine has installed. If it has none, the C locale stays as
  // it was and the C++ and Qt settings still test the comma.
  for (const char *name : {"pl_PL.UTF-8", "pl_PL.utf8", "de_DE.UTF-8"})
    if (std::setlocale(LC_ALL, name))
      break;
  QLocale::setDefault(QLocale(QLocale::Polish, QLocale::Poland));
  const std::string comma = build("comma.pdf");
  // All three settings belong to the whole process, so they are put back before the comparison and
  // later tests do not inherit them.
  QLocale::setDefault(QLocale::c());
  std::setlocale(LC_ALL, cBefore.c_str());
  std::locale::global(before);
  EXPECT_EQ(comma, plain);
}

TEST_F(JPFpdfTest, ContentStreamStartsWithItsHeaderLines)
{
  TJPFpdf pdf;
  // The document is written several times below, and a running clock could change its dates
  // between two of them.
  pdf.SetClock(FixedTime);
  pdf.AddPage();
  const std::string doc = pdf.SaveToString();
  // Puts a zero byte after each character, which for this ASCII text is UTF-16 with the low byte
  // first. Only the header lines take this form; the document follows as plain bytes.
  auto wide = [](const std::string &s) {
    std::string out;
    for (char c : s)
      out += std::string{c, '\0'};
    return out;
  };
  // The lines end in LF CR, in this order, and the comparison is byte for byte.
  const std::string head = wide("Content-Disposition: attachment; filename=\"doc.pdf\"\n\r"
                                "Cache-Control: private, max-age=0, must-revalidate\n\r"
                                "Pragma: public\n\r");
  EXPECT_EQ(pdf.CreateContentStream(csToDownload)->str(), head + doc);
  EXPECT_TRUE(pdf.CreateContentStream(csToViewBrowser)
                  ->str()
                  .starts_with(wide("Content-Disposition: inline; filename=\"doc.pdf\"\n\r")));
  // The plain stream carries the document alone, without header lines.
  EXPECT_EQ(pdf.SaveToStream()->str(), doc);
}

} // namespace
