/*
 * Builds a PDF document in memory. Drawing and text calls append operators to the open page's
 * string; closing turns pages, fonts and pictures into numbered objects followed by the
 * cross-reference table. Font, colours, line width and the cursor are state shared by the drawing
 * calls, and AddPage carries all but the cursor over to the next page. A page has to be open
 * before anything is drawn, because Out otherwise appends to the document buffer. Positions are in
 * user units measured down from the top edge, so y values are written negated. Picture bytes stay
 * out of the buffer and are put between its stretches when the result is handed out.
 */
#include "printing/jpfpdf.h"

#include "common/atomicfile.h"
#include "common/pdfimage.h"
#include "common/pdfwriter.h"
#include "common/readfile.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <filesystem>

namespace {

// Halves go away from zero: Round(0.125, 2) gives 0.13.
double Round(double v, int decimals)
{
  const double f = std::pow(10.0, decimals);
  return std::round(v * f) / f;
}

std::string Int(long long v)
{
  return std::to_string(v);
}

bool IsAscii(const std::string &s)
{
  for (unsigned char c : s)
    if (c >= 0x80)
      return false;
  return true;
}

// An information value: a plain string while it is ASCII; Polish letters
// have no single-byte form there, so anything else goes as UTF-16BE.
std::string InfoString(const std::string &s)
{
  if (!IsAscii(s))
    return kwpdf::TextString(s);
  std::string out = "(";
  for (char c : s) {
    if (c == '\\' || c == '(' || c == ')')
      out += '\\';
    out += c;
  }
  return out + ")";
}

// The font encoding of Windows-1250 text (defined with the glyph tables).
std::string Cp1250Encoding();

} // namespace

// Formats a number for the file with up to 15 significant digits and a point whatever the locale
// is, which std::to_chars guarantees. Zero, infinities and NaN all become "0", since PDF has no
// notation for the last two.
std::string JPFNum(double v)
{
  if (v == 0 || !std::isfinite(v))
    return "0";
  char buf[400];
  auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::general, 15);
  std::string s(buf, r.ptr);
  if (s.find('e') == std::string::npos)
    return s;
  // PDF has no exponent form.
  r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, std::fabs(v) >= 1 ? 0 : 15);
  // 0.00001 first comes out as "1e-05", then as "0.000010000000000", and loses its trailing zeros
  // to become "0.00001". Large values take no decimals; the 400 characters hold even the 309
  // digits of the largest double.
  s.assign(buf, r.ptr);
  if (s.find('.') != std::string::npos) {
    while (s.back() == '0')
      s.pop_back();
    if (s.back() == '.')
      s.pop_back();
  }
  // A tiny negative value such as -1e-20 has nothing but zeros left after the stripping.
  return s == "-0" ? "0" : s;
}

// Sets up units, page size and defaults. pgK is the number of points in one user unit; sizes are
// kept both in points (the names with Pt) and in units. For A4 in millimetres pgK is about 2.8346,
// which makes the page 210 by 297.
TJPFpdf::TJPFpdf(TPDFOrientation orientation, TPDFUnit pageUnit, TPDFPageFormat pageFormat)
{
  pDrawColor = "0 G";
  pFillColor = "0 g";
  pTextColor = "0 g";
  switch (pageUnit) {
  case puPT:
    pgK = 1;
    break;
  case puMM:
    pgK = 72 / 25.4;
    break;
  case puCM:
    pgK = 72 / 2.54;
    break;
  case puIN:
    pgK = 72;
    break;
  }
  cFontSize = cFontSizePt / pgK;
  switch (pageFormat) {
  case pfA3:
    fwPt = 841.89, fhPt = 1190.55;
    break;
  case pfA4:
    fwPt = 595.28, fhPt = 841.89;
    break;
  case pfA5:
    fwPt = 420.94, fhPt = 595.28;
    break;
  case pfLetter:
    fwPt = 612, fhPt = 792;
    break;
  case pfLegal:
    fwPt = 612, fhPt = 1008;
    break;
  }
  fw = Round(fwPt / pgK, 2);
  fh = Round(fhPt / pgK, 2);
  if (orientation == poLandscape) {
    DefOrientation = CurOrientation = poLandscape;
    wPt = fhPt;
    hPt = fwPt;
  } else {
    DefOrientation = CurOrientation = poPortrait;
    wPt = fwPt;
    hPt = fhPt;
  }
  dw = Round(wPt / pgK, 2);
  dh = Round(hPt / pgK, 2);
  // In millimetres this gives margins of 10, a cell padding of 1, a line width of 0.2 and a bottom
  // margin of 20. SetAutoPageBreak subtracts from dh, so the page height has to be known by now.
  const double m = Round(28.35 / pgK, 2);
  SetMargins(m, m);
  cMargin = m / 10;
  pLineWidth = Round(0.567 / pgK, 3);
  SetAutoPageBreak(true, 2 * m);
  SetDisplayMode(dmFullWidth);
  SetCompression(false);
  FClock = [] {
    std::time_t t = std::time(nullptr);
    std::tm tm{};
    localtime_r(&t, &tm);
    return tm;
  };
}

TJPFpdf::~TJPFpdf() = default;

// A right margin of -1 means the same as the left one.
void TJPFpdf::SetMargins(double marginLeft, double marginTop, double marginRight)
{
  lMargin = marginLeft;
  tMargin = marginTop;
  rMargin = marginRight == -1 ? marginLeft : marginRight;
}

// On an open page a cursor left of the new margin is moved onto it; one further right stays.
void TJPFpdf::SetLeftMargin(double marginLeft)
{
  lMargin = marginLeft;
  if (page > 0 && cpX < marginLeft)
    cpX = marginLeft;
}

void TJPFpdf::SetRightMargin(double marginRight)
{
  rMargin = marginRight;
}

// PageBreakTrigger is the y that a cell's lower edge may not pass: 297 high with a margin of 20
// gives 277. It depends on the page height, so BeginPage works it out again when the orientation
// turns.
void TJPFpdf::SetAutoPageBreak(bool vAuto, double vMargin)
{
  AutoPageBreak = vAuto;
  bMargin = vMargin;
  PageBreakTrigger = dh - vMargin;
}

// The mode is kept as a word, a zoom as its decimal digits; PutCatalog tells them apart again when
// it writes the opening view.
void TJPFpdf::SetDisplayMode(TPDFDisplayMode mode, short zoom)
{
  switch (mode) {
  case dmFullPage:
    DocDisplayMode = "fullpage";
    break;
  case dmFullWidth:
    DocDisplayMode = "fullwidth";
    break;
  case dmReal:
    DocDisplayMode = "real";
    break;
  case dmDefault:
    DocDisplayMode = "default";
    break;
  case dmZoom:
    DocDisplayMode = Int(zoom);
    break;
  }
}

void TJPFpdf::SetCompression(bool scompress)
{
  compress = scompress;
}

void TJPFpdf::Error(const std::string &TextMsg) const
{
  throw EJPFpdfError("JPFPDF error: " + TextMsg);
}

// Appends one line to where the state directs it: the current page's content in state 2, the
// document buffer otherwise. State 0 is not begun, 1 begun, 2 inside a page and 3 finished. The
// objects EndDoc writes therefore need the last page to be ended first.
void TJPFpdf::Out(const std::string &s)
{
  if (state == 2)
    pages[page] += s + '\n';
  else
    buffer += s + '\n';
}

// Starts the next numbered object. Its position is noted before the heading is written, because
// the cross-reference table must point at the object number itself.
void TJPFpdf::NewObj()
{
  ++numObj;
  if (offsets.size() <= static_cast<std::size_t>(numObj))
    offsets.resize(numObj + 1);
  offsets[numObj] = Pos();
  Out(Int(numObj) + " 0 obj");
}

void TJPFpdf::Open()
{
  if (state == 0)
    BeginDoc();
}

// Numbers 1 and 2 are held back for the page tree and the resources, which are written after the
// pages that refer to them. Entry 0 of pages and OrientationChanges is a filler, so that both are
// indexed by page number from 1.
void TJPFpdf::BeginDoc()
{
  offsets.assign(3, 0);
  pages.assign(1, {});
  OrientationChanges.assign(1, false);
  state = 1;
  Out("%PDF-1.7");
}

// Opens a page with the cursor at the top left margin. The letter is 'P', 'L' or 0 for the
// document's own orientation. OrientationChanges compares with that default and decides about a
// separate MediaBox, while the test against the current orientation decides whether the working
// sizes must be swapped.
void TJPFpdf::BeginPage(char letter)
{
  ++page;
  pages.emplace_back();
  OrientationChanges.push_back(false);
  state = 2;
  cpX = lMargin;
  cpY = tMargin;
  hLasth = 0;
  cFontFamily = ffTimes;
  const char def = DefOrientation == poPortrait ? 'P' : 'L';
  if (letter == 0)
    letter = def;
  else if (letter != def)
    OrientationChanges[page] = true;
  const char cur = CurOrientation == poPortrait ? 'P' : 'L';
  if (letter != cur) {
    if (letter == 'P') {
      wPt = fwPt, hPt = fhPt, dw = fw, dh = fh;
      CurOrientation = poPortrait;
    } else {
      wPt = fhPt, hPt = fwPt, dw = fh, dh = fw;
      CurOrientation = poLandscape;
    }
    PageBreakTrigger = dh - bMargin;
  }
  // The matrix scales user units to points and moves the origin to the top left corner. With A4 in
  // millimetres it is "2.834646 0 0 2.834646 0 841.89 cm". PDF's y axis still points up, hence the
  // negated y in the drawing operators.
  char buf[32];
  auto r = std::to_chars(buf, buf + sizeof buf, pgK, std::chars_format::fixed, 6);
  const std::string k(buf, r.ptr);
  Out(k + " 0 0 " + k + " 0 " + JPFNum(hPt) + " cm");
}

// Ends the current page with its footer, opens a new one and calls Header. The font, colours and
// line width in force at the call are in force again on return, whatever Footer and Header did to
// them; CellBytes relies on this when it breaks a page in the middle of a text.
void TJPFpdf::AddPage(TPDFOrientation Orientation)
{
  // Pages after the end would be appended behind the finished file.
  if (state == 3)
    Error("Document already closed");
  if (state == 0)
    BeginDoc();
  // Taken before Footer runs, so that the footer's own font and colours do not leak into the new
  // page.
  const TPDFFontFamily family = cFontFamily;
  const TPDFFontStyle style = cFontStyle;
  const double size = cFontSizePt;
  const double lw = pLineWidth;
  const std::string dc = pDrawColor, fc = pFillColor, tc = pTextColor;
  const bool cf = pColorFlag;
  if (page > 0) {
    // While InFooter is set CellBytes does not break the page; a footer lies below the break limit
    // and would otherwise open page after page.
    InFooter = true;
    Footer();
    InFooter = false;
    EndPage();
  }
  BeginPage(Orientation == poPortrait ? 'P' : Orientation == poLandscape ? 'L' : 0);
  Out("2 J");
  pLineWidth = lw;
  Out(JPFNum(lw) + " w");
  // The page start made the family Times: only another font is written.
  SetFont(family, style, size, false);
  pDrawColor = dc;
  if (dc != "0 G")
    Out(dc);
  pFillColor = fc;
  if (fc != "0 g")
    Out(fc);
  pTextColor = tc;
  pColorFlag = cf;
  Header();
  // Header may have changed any of these. Operators are written just for what differs, as the page
  // stream already holds the rest.
  if (pLineWidth != lw) {
    pLineWidth = lw;
    Out(JPFNum(lw) + " w");
  }
  SetFont(family, style, size, false);
  if (pDrawColor != dc) {
    pDrawColor = dc;
    Out(dc);
  }
  if (pFillColor != fc) {
    pFillColor = fc;
    Out(fc);
  }
  pTextColor = tc;
  pColorFlag = cf;
}

// Places a picture with its top left corner at the given point. A path already used takes the
// stored bytes, so the file is read once per document and a later change on disk is not noticed.
// An unreadable file or one that is not a JPEG raises an exception before anything is added.
void TJPFpdf::Image(const std::string &vFile, double vX, double vY, double vWidth, double vHeight)
{
  const TJPImageInfo *info = nullptr;
  for (const auto &i : pImages)
    if (i.filePath == vFile) {
      info = &i;
      break;
    }
  if (!info) {
    const std::string ext = std::filesystem::path(vFile).extension().string();
    if (ext.size() <= 1)
      Error("File without an extension!");
    // Read straight into the string: a page picture is megabytes. A folder,
    // a device or a FIFO in its place is refused, not read.
    auto read = kwfile::ReadRegularFile(vFile, kwfile::KPictureFileBound, true);
    if (!read)
      throw std::runtime_error("Nie można odczytać pliku obrazu: " + vFile);
    const std::string &bytes = *read;
    // The colour space comes from the frame; anything but a JPEG is refused.
    auto jpeg = kwpdf::LoadJpeg(bytes);
    if (!jpeg)
      throw std::runtime_error("Plik obrazu nie jest poprawnym plikiem JPEG (" + jpeg.error() +
                               "): " + vFile);
    TJPImageInfo rec;
    rec.filePath = vFile;
    rec.imgSource = std::move(bytes);
    rec.w = jpeg->Width;
    rec.h = jpeg->Height;
    rec.cs = jpeg->ColorSpace;
    rec.bpc = jpeg->BitsPerComponent;
    rec.f = "DCTDecode";
    rec.decode = jpeg->Decode;
    // Numbered from 1 in order of first use; the page content calls the picture by this number as
    // /I1, /I2 and so on, and PutResources ties the name to its object.
    rec.n = static_cast<int>(pImages.size()) + 1;
    pImages.push_back(std::move(rec));
    info = &pImages.back();
  }
  // A zero side follows from the other by the picture's proportions: 800 by 600 pixels with a
  // width of 40 and a height of 0 become 40 by 30.
  if (vWidth == 0)
    vWidth = Round(vHeight * info->w / info->h, 2);
  if (vHeight == 0)
    vHeight = Round(vWidth * info->h / info->w, 2);
  // PDF paints an image into a unit square standing on its lower left corner, so the matrix holds
  // the size and the bottom edge vY + vHeight. The q and Q keep that matrix from affecting what
  // follows.
  Out("q " + JPFNum(vWidth) + " 0 0 " + JPFNum(vHeight) + " " + JPFNum(vX) + " -" +
      JPFNum(vY + vHeight) + " cm /I" + Int(info->n) + " Do Q");
}

// Finishes the document: footer of the last page, then all the objects. Calling it again does
// nothing; a document without pages is refused.
void TJPFpdf::Close()
{
  if (state == 3)
    return;
  if (page == 0)
    Error("Document contains no page");
  InFooter = true;
  Footer();
  InFooter = false;
  EndPage();
  EndDoc();
}

void TJPFpdf::PutStream(const std::string &s)
{
  Out("stream");
  buffer += s;
  Out("endstream");
}

// Writes the whole file body in an order that matters. Pages must come first to get the numbers
// from 3 that the page tree counts on; fonts and pictures must precede the resources, which quote
// their object numbers; the catalog comes last, so that /Root is simply the highest number.
void TJPFpdf::EndDoc()
{
  // The pictures are written from where they were read; room for the rest.
  std::size_t room = buffer.size() + 65536 + 512 * pImages.size();
  for (const auto &p : pages)
    room += p.size() + 256;
  buffer.reserve(room);
  PutPages();
  PutFonts();
  PutImages();
  PutPageTree();
  PutResources();
  PutInfo();
  const int info = numObj;
  PutCatalog();
  const std::size_t xref = Pos();
  Out("xref");
  Out("0 " + Int(numObj + 1));
  Out("0000000000 65535 f ");
  for (int i = 1; i <= numObj; ++i) {
    // An entry has to be exactly 20 bytes: 10 digits, a blank, 5 digits, a blank, the letter, a
    // blank and the line feed that Out adds. Readers find entry i by multiplying.
    char entry[32];
    std::snprintf(entry, sizeof entry, "%010zu 00000 n ", offsets[i]);
    Out(entry);
  }
  Out("trailer");
  Out("<</Size " + Int(numObj + 1));
  Out("/Root " + Int(numObj) + " 0 R");
  Out("/Info " + Int(info) + " 0 R>>");
  Out("startxref");
  Out(Int(static_cast<long long>(xref)));
  Out("%%EOF");
  state = 3;
}

// Writes two objects per page, the page and its content: page 1 takes 3 and 4, page 2 takes 5 and
// 6. PutPageTree relies on this pattern.
void TJPFpdf::PutPages()
{
  const int nb = page;
  // The page total is known just now, so its placeholder is replaced here, before any compression
  // hides it. The number is padded with zeros to the placeholder's length: 12 pages in a
  // four-character one give "0012". The first occurrence on a page is replaced, further ones stay.
  if (!DocAliasNbPages.empty()) {
    std::string count = Int(nb);
    if (count.size() < DocAliasNbPages.size())
      count.insert(0, DocAliasNbPages.size() - count.size(), '0');
    for (int n = 1; n <= nb; ++n)
      if (auto at = pages[n].find(DocAliasNbPages); at != std::string::npos)
        pages[n].replace(at, DocAliasNbPages.size(), count);
  }
  const bool portrait = DefOrientation == poPortrait;
  const double wDef = portrait ? fwPt : fhPt, hDef = portrait ? fhPt : fwPt;
  for (int n = 1; n <= nb; ++n) {
    NewObj();
    Out("<</Type /Page");
    Out("/Parent 1 0 R");
    // A page in the default orientation inherits the MediaBox of the page tree; a turned one gets
    // its own, with the sides exchanged.
    if (OrientationChanges[n])
      Out("/MediaBox [0 0 " + JPFNum(hDef) + " " + JPFNum(wDef) + "]");
    Out("/Resources 2 0 R");
    Out("/Contents " + Int(numObj + 1) + " 0 R>>");
    Out("endobj");
    // /Length must count the bytes as stored, so the compression is done before the dictionary is
    // written.
    const std::string p = compress ? kwpdf::Deflate(pages[n], 9) : pages[n];
    NewObj();
    Out(std::string("<<") + (compress ? "/Filter /FlateDecode " : "") + "/Length " +
        Int(static_cast<long long>(p.size())) + ">>");
    PutStream(p);
    Out("endobj");
  }
}

// Fills in the reserved object 1. The /Kids follow from the numbering in PutPages: three pages
// give 3, 5 and 7.
void TJPFpdf::PutPageTree()
{
  const bool portrait = DefOrientation == poPortrait;
  const double wDef = portrait ? fwPt : fhPt, hDef = portrait ? fhPt : fwPt;
  offsets[1] = Pos();
  Out("1 0 obj");
  Out("<</Type /Pages");
  std::string kids = "/Kids [";
  for (int n = 1; n <= page; ++n)
    kids += Int(2 * n + 1) + " 0 R ";
  Out(kids + "]");
  Out("/Count " + Int(page));
  Out("/MediaBox [0 0 " + JPFNum(wDef) + " " + JPFNum(hDef) + "]");
  Out(">>");
  Out("endobj");
}

// FFontObjects runs parallel to pFonts: the entry at the same index is the font's object number,
// needed by PutResources.
void TJPFpdf::PutFonts()
{
  FFontObjects.clear();
  for (const auto &font : pFonts) {
    NewObj();
    FFontObjects.push_back(numObj);
    Out("<</Type /Font");
    Out("/Subtype /Type1");
    Out("/BaseFont /" + font.Name);
    // Text is written in Windows-1250: its upper half named glyph by glyph.
    if (font.Name != "Symbol" && font.Name != "ZapfDingbats")
      Out("/Encoding " + Cp1250Encoding());
    Out(">>");
    Out("endobj");
  }
}

// Writes the dictionaries of the pictures but not their data, which saves copying megabytes into
// the buffer. FImageObjects runs parallel to pImages.
void TJPFpdf::PutImages()
{
  FImageObjects.clear();
  for (std::size_t i = 0; i < pImages.size(); ++i) {
    const auto &img = pImages[i];
    NewObj();
    FImageObjects.push_back(numObj);
    Out("<</Type /XObject");
    Out("/Subtype /Image");
    Out("/Width " + JPFNum(img.w));
    Out("/Height " + JPFNum(img.h));
    Out("/ColorSpace /" + img.cs);
    if (!img.decode.empty())
      Out("/Decode " + img.decode);
    Out("/BitsPerComponent " + Int(img.bpc));
    Out("/Filter /" + img.f);
    Out("/Length " + Int(static_cast<long long>(img.imgSource.size())) + ">>");
    Out("stream");
    // Notes that picture i belongs at this place in the buffer, right after the "stream" line.
    // FSplicedSize counts the bytes that the buffer lacks, so that the offsets of later objects
    // can allow for them.
    FSplices.emplace_back(buffer.size(), i);
    FSplicedSize += img.imgSource.size();
    // The leading line feed separates the data from the keyword and is not part of /Length.
    Out("\nendstream");
    Out("endobj");
  }
}

// Fills in the reserved object 2, which all pages share. It maps the names used in page content,
// such as /F1 and /I1, to objects, so fonts and pictures must have been written before.
void TJPFpdf::PutResources()
{
  offsets[2] = Pos();
  Out("2 0 obj");
  Out("<</ProcSet [/PDF /Text /ImageB /ImageC /ImageI]");
  Out("/Font <<");
  for (std::size_t i = 0; i < pFonts.size(); ++i)
    Out("/F" + Int(pFonts[i].number) + " " + Int(FFontObjects[i]) + " 0 R");
  Out(">>");
  if (!pImages.empty()) {
    Out("/XObject <<");
    for (std::size_t i = 0; i < pImages.size(); ++i)
      Out("/I" + Int(pImages[i].n) + " " + Int(FImageObjects[i]) + " 0 R");
    Out(">>");
  }
  Out(">>");
  Out("endobj");
}

// Writes the information dictionary; empty fields are left out. Both dates come from one reading
// of FClock, so they are equal.
void TJPFpdf::PutInfo()
{
  NewObj();
  Out("<</Producer (Kwotix3)");
  const std::pair<const char *, const std::string *> fields[] = {{"/Title ", &DocTitle},
                                                                 {"/Subject ", &DocSubject},
                                                                 {"/Author ", &DocAuthor},
                                                                 {"/Keywords ", &DocKeywords},
                                                                 {"/Creator ", &DocCreator}};
  for (const auto &[key, value] : fields)
    if (!value->empty())
      Out(key + InfoString(*value));
  const std::tm t = FClock();
  char now[32];
  std::snprintf(now, sizeof now, "%04d%02d%02d%02d%02d%02d", t.tm_year + 1900, t.tm_mon + 1,
                t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec);
  Out(std::string("/ModDate (D:") + now + ")");
  Out(std::string("/CreationDate (D:") + now + ")>>");
  Out("endobj");
}

// Writes the root object with the opening view. Object 3 in the actions is the first page. A zoom
// is recognised by being all digits and becomes a factor, 150 giving 1.5; the limit of 9 digits
// keeps std::stoi within range, and a negative zoom writes no action.
void TJPFpdf::PutCatalog()
{
  NewObj();
  Out("<</Type /Catalog");
  const std::string &mode = DocDisplayMode;
  if (mode == "fullpage")
    Out("/OpenAction [3 0 R /Fit]");
  else if (mode == "fullwidth")
    Out("/OpenAction [3 0 R /FitH null]");
  else if (mode == "real")
    Out("/OpenAction [3 0 R /XYZ null null 1]");
  else if (!mode.empty() && mode.size() <= 9 &&
           mode.find_first_not_of("0123456789") == std::string::npos)
    Out("/OpenAction [3 0 R /XYZ null null " + JPFNum(std::stoi(mode) / 100.0) + "]");
  // "default" leaves the opening view to the reader.
  Out("/Pages 1 0 R>>");
  Out("endobj");
}

// Cuts the buffer at the noted places and puts the pictures between, n pictures giving 2n + 1
// pieces. The pieces are views into buffer and pImages, so they hold while this object lives and
// neither is changed.
std::vector<std::string_view> TJPFpdf::Parts() const
{
  std::vector<std::string_view> parts;
  parts.reserve(2 * FSplices.size() + 1);
  std::size_t from = 0;
  for (const auto &[at, image] : FSplices) {
    parts.emplace_back(buffer.data() + from, at - from);
    parts.emplace_back(pImages[image].imgSource);
    from = at;
  }
  parts.emplace_back(buffer.data() + from, buffer.size() - from);
  return parts;
}

void TJPFpdf::SaveToFile(const std::string &vFile)
{
  const std::vector<std::string_view> parts = Content();
  // A file someone named: a link is followed, its mode kept.
  if (auto w = kwfile::WriteAtomically(vFile, parts, kwfile::KeepReplacedMode{0666}); !w)
    Error("Unable to create output file: " + vFile);
}

// Finishes the document and returns it as consecutive pieces that must be written in this order.
// They point into this object and must not outlive it.
std::vector<std::string_view> TJPFpdf::Content()
{
  Finish();
  return Parts();
}

// Returns the document as a copy that no longer depends on this object.
std::unique_ptr<std::stringstream> TJPFpdf::SaveToStream()
{
  Finish();
  try {
    auto s = std::make_unique<std::stringstream>(std::ios::in | std::ios::out | std::ios::binary);
    for (std::string_view part : Parts())
      s->write(part.data(), static_cast<std::streamsize>(part.size()));
    if (!*s)
      Error("Unable to save to stream");
    return s;
  } catch (const EJPFpdfError &) {
    throw;
  } catch (const std::exception &) {
    Error("Unable to save to stream");
  }
}

std::string TJPFpdf::SaveToString()
{
  Finish();
  try {
    std::string all;
    all.reserve(Pos());
    for (std::string_view part : Parts())
      all += part;
    return all;
  } catch (const std::exception &) {
    Error("Unable to save to string");
  }
}

// Puts download headers before the document in one stream; cs chooses between showing it in the
// browser and saving it as an attachment.
std::unique_ptr<std::stringstream> TJPFpdf::CreateContentStream(TPDFContentStream cs)
{
  Finish();
  try {
    const std::string lines[] = {
        std::string(cs == csToViewBrowser ? "Content-Disposition: inline; filename="
                                          : "Content-Disposition: attachment; filename=") +
            "\"doc.pdf\"",
        "Cache-Control: private, max-age=0, must-revalidate", "Pragma: public"};
    // The header text is widened to two bytes a character by a zero after each; the document's
    // bytes then follow as they are.
    std::string head;
    for (const auto &line : lines)
      for (char c : line + "\n\r") {
        head += c;
        head += '\0';
      }
    auto s = std::make_unique<std::stringstream>(std::ios::in | std::ios::out | std::ios::binary);
    s->write(head.data(), static_cast<std::streamsize>(head.size()));
    for (std::string_view part : Parts())
      s->write(part.data(), static_cast<std::streamsize>(part.size()));
    if (!*s)
      Error("Unable to Create Content Stream");
    return s;
  } catch (const EJPFpdfError &) {
    throw;
  } catch (const std::exception &) {
    Error("Unable to Create Content Stream");
  }
}

// ---- Drawing, text and barcode ----------------------------------------------

namespace {

#include "jpfwidths.inc"

// Unicode of the Windows-1250 codes 128 to 255 (0: no character).
constexpr char16_t Cp1250High[128] = {
    0x20AC, 0x0000, 0x201A, 0x0000, 0x201E, 0x2026, 0x2020, 0x2021, 0x0000, 0x2030, 0x0160, 0x2039,
    0x015A, 0x0164, 0x017D, 0x0179, 0x0000, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x0000, 0x2122, 0x0161, 0x203A, 0x015B, 0x0165, 0x017E, 0x017A, 0x00A0, 0x02C7, 0x02D8, 0x0141,
    0x00A4, 0x0104, 0x00A6, 0x00A7, 0x00A8, 0x00A9, 0x015E, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x017B,
    0x00B0, 0x00B1, 0x02DB, 0x0142, 0x00B4, 0x00B5, 0x00B6, 0x00B7, 0x00B8, 0x0105, 0x015F, 0x00BB,
    0x013D, 0x02DD, 0x013E, 0x017C, 0x0154, 0x00C1, 0x00C2, 0x0102, 0x00C4, 0x0139, 0x0106, 0x00C7,
    0x010C, 0x00C9, 0x0118, 0x00CB, 0x011A, 0x00CD, 0x00CE, 0x010E, 0x0110, 0x0143, 0x0147, 0x00D3,
    0x00D4, 0x0150, 0x00D6, 0x00D7, 0x0158, 0x016E, 0x00DA, 0x0170, 0x00DC, 0x00DD, 0x0162, 0x00DF,
    0x0155, 0x00E1, 0x00E2, 0x0103, 0x00E4, 0x013A, 0x0107, 0x00E7, 0x010D, 0x00E9, 0x0119, 0x00EB,
    0x011B, 0x00ED, 0x00EE, 0x010F, 0x0111, 0x0144, 0x0148, 0x00F3, 0x00F4, 0x0151, 0x00F6, 0x00F7,
    0x0159, 0x016F, 0x00FA, 0x0171, 0x00FC, 0x00FD, 0x0163, 0x02D9};

// UTF-8 to Windows-1250; anything without a code (or broken UTF-8) is "?".
std::string ToCp1250(const std::string &s)
{
  std::string out;
  out.reserve(s.size());
  for (std::size_t i = 0; i < s.size();) {
    const unsigned char c = static_cast<unsigned char>(s[i]);
    // For "ł", bytes C5 82, the lead byte gives 5 and a length of 2; shifting in the low six bits
    // of the second byte gives 0x142. That stands at index 51 of the table, so the result is 0x80
    // + 51 = 0xB3.
    char32_t cp = 0;
    int len = 1;
    if (c < 0x80)
      cp = c;
    else if ((c & 0xE0) == 0xC0)
      cp = c & 0x1F, len = 2;
    else if ((c & 0xF0) == 0xE0)
      cp = c & 0x0F, len = 3;
    else if ((c & 0xF8) == 0xF0)
      cp = c & 0x07, len = 4;
    else
      cp = 0xFFFD;
    bool ok = cp != 0xFFFD && i + len <= s.size();
    for (int k = 1; ok && k < len; ++k) {
      const unsigned char n = static_cast<unsigned char>(s[i + k]);
      ok = (n & 0xC0) == 0x80;
      cp = (cp << 6) | (n & 0x3F);
    }
    // After a broken sequence just one byte is skipped, so that a valid character right behind it
    // is still read.
    i += ok ? len : 1;
    if (!ok) {
      out += '?';
      continue;
    }
    if (cp < 0x80) {
      out += static_cast<char>(cp);
      continue;
    }
    char b = '?';
    for (int k = 0; k < 128; ++k)
      if (Cp1250High[k] == cp) {
        b = static_cast<char>(0x80 + k);
        break;
      }
    out += b;
  }
  return out;
}

// Describes the upper half of the code page to the PDF reader. The names are assigned to
// consecutive codes from 128, so their order in the table is what makes letters appear correctly.
std::string Cp1250Encoding()
{
  std::string s = "<</Type /Encoding /BaseEncoding /WinAnsiEncoding /Differences [128";
  for (const char *name : Cp1250GlyphNames) {
    s += " /";
    s += name;
  }
  return s + "]>>";
}

std::string Fixed2(double v)
{
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.2f", v);
  std::string s(buf);
  // snprintf follows the C locale's decimal point; the file never does.
  for (char &c : s)
    if (c == ',')
      c = '.';
  return s;
}

std::string Neg(double y)
{
  return JPFNum(-y);
}

// A colour component as the file writes it: its share of 255, at most 5
// characters (128 gives 0.501).
std::string Component(int v)
{
  return JPFNum(v / 255.0).substr(0, 5);
}

// Builds the colour operator, in capitals for strokes and small letters for fills. Black, or a
// green of -1, gives the short grey form with the red value as the grey level: 0, 0, 0 filled is
// "0 g".
std::string ColorOp(int r, int g, int b, bool stroke)
{
  if ((r == 0 && g == 0 && b == 0) || g == -1)
    return Component(r) + (stroke ? " G" : " g");
  return Component(r) + ' ' + Component(g) + ' ' + Component(b) + (stroke ? " RG" : " rg");
}

struct TRgb
{
  int R, G, B;
};
// Indexed directly by TJPColor, so the rows must keep the order of that enumeration.
constexpr TRgb KColors[] = {{0, 0, 0},   {192, 192, 192}, {128, 128, 128}, {255, 255, 255},
                            {128, 0, 0}, {255, 0, 0},     {128, 0, 128},   {255, 0, 255},
                            {0, 128, 0}, {0, 255, 0},     {128, 128, 0},   {255, 255, 0},
                            {0, 0, 128}, {0, 0, 255},     {0, 128, 128},   {0, 255, 255}};

std::string EscapeText(const std::string &s)
{
  std::string out;
  out.reserve(s.size());
  for (char c : s) {
    if (c == '\\' || c == ')' || c == '(')
      out += '\\';
    out += c;
  }
  return out;
}

bool Has(const std::string &s, char c)
{
  return s.find(c) != std::string::npos;
}

std::string Upper(std::string s)
{
  for (char &c : s)
    c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

} // namespace

// Before the first page the colour is just remembered; AddPage writes it when the page begins. The
// fill colour and the line width work the same way.
void TJPFpdf::SetDrawColor(int ValR, int ValG, int ValB)
{
  pDrawColor = ColorOp(ValR, ValG, ValB, true);
  if (page > 0)
    Out(pDrawColor);
}

void TJPFpdf::SetDrawColor(TJPColor color)
{
  const TRgb &c = KColors[color];
  SetDrawColor(c.R, c.G, c.B);
}

void TJPFpdf::SetFillColor(int ValR, int ValG, int ValB)
{
  pFillColor = ColorOp(ValR, ValG, ValB, false);
  // PDF paints text with the fill colour. The flag says that the text colour differs from it, and
  // text must then be wrapped in its own colour setting.
  pColorFlag = pFillColor != pTextColor;
  if (page > 0)
    Out(pFillColor);
}

void TJPFpdf::SetFillColor(TJPColor color)
{
  const TRgb &c = KColors[color];
  SetFillColor(c.R, c.G, c.B);
}

// Writes nothing by itself: Text and CellBytes switch to the colour around each piece of text when
// pColorFlag is set.
void TJPFpdf::SetTextColor(int ValR, int ValG, int ValB)
{
  pTextColor = ColorOp(ValR, ValG, ValB, false);
  pColorFlag = pFillColor != pTextColor;
}

void TJPFpdf::SetTextColor(TJPColor color)
{
  const TRgb &c = KColors[color];
  SetTextColor(c.R, c.G, c.B);
}

void TJPFpdf::SetLineWidth(double vWidth)
{
  pLineWidth = vWidth;
  if (page > 0)
    Out(JPFNum(vWidth) + " w");
}

void TJPFpdf::Line(double vX1, double vY1, double vX2, double vY2)
{
  Out(JPFNum(vX1) + ' ' + Neg(vY1) + " m " + JPFNum(vX2) + ' ' + Neg(vY2) + " l S");
}

// Style "F" fills, "FD" or "DF" fills and outlines, anything else outlines; the case does not
// matter. The height is negated because the rectangle extends downwards from its top left corner.
void TJPFpdf::Rect(double vX, double vY, double vWidht, double vHeight, const std::string &vStyle)
{
  const std::string st = Upper(vStyle);
  const char *op = st == "F" ? "f" : (st == "FD" || st == "DF") ? "B" : "S";
  Out(JPFNum(vX) + ' ' + Neg(vY) + ' ' + JPFNum(vWidht) + ' ' + Neg(vHeight) + " re " + op);
}

// Composes the standard PDF font name by using family and style as indexes, so both lists must
// keep the order of their enumerations.
std::string TJPFpdf::CurrentFontName() const
{
  static const char *const families[] = {"Courier", "Helvetica", "Times", "Symbol", "ZapfDingbats"};
  static const char *const suffixes[] = {"", "-Bold", "-Oblique", "-BoldOblique"};
  // The symbol fonts have no styled faces: a style keeps the plain font.
  if (cFontFamily == ffSymbol || cFontFamily == ffZapfdingbats)
    return families[cFontFamily];
  if (cFontFamily == ffTimes) {
    if (cFontStyle == fsNormal)
      return "Times-Roman";
    // Times calls its slanted faces Italic: "-BoldOblique" becomes "Times-BoldItalic".
    std::string s = suffixes[cFontStyle];
    const auto at = s.find("Oblique");
    if (at != std::string::npos)
      s.replace(at, 7, "Italic");
    return "Times" + s;
  }
  return std::string(families[cFontFamily]) + suffixes[cFontStyle];
}

// Numbers begin at 1, so 0 means that the font has not been used in this document yet.
int TJPFpdf::FontNumber(const std::string &name) const
{
  for (const auto &f : pFonts)
    if (f.Name == name)
      return f.number;
  return 0;
}

// The size is given in user units because the page matrix scales it back to points: 12 pt in
// millimetres is 4.23.
std::string TJPFpdf::FontSelection() const
{
  return "BT /F" + Int(FontNumber(CurrentFontName())) + ' ' + Fixed2(cFontSize) + " Tf ET";
}

// Selects a font, registering it on first use so that PutFonts will write it. A size of 0 keeps
// the current one.
void TJPFpdf::SetFont(TPDFFontFamily fFamily, TPDFFontStyle fStyle, double fSize, bool fUnderline)
{
  // Set before the early return below: underlining is drawn separately and may change while the
  // font stays the same.
  pUnderlineFlag = fUnderline;
  if (fSize == 0)
    fSize = cFontSizePt;
  if (fFamily == cFontFamily && fStyle == cFontStyle && fSize == cFontSizePt)
    return;
  cFontFamily = fFamily;
  cFontStyle = fStyle;
  cFontSizePt = fSize;
  cFontSize = Round(fSize / pgK, 2);
  const std::string name = CurrentFontName();
  if (!FontNumber(name))
    pFonts.push_back({name, static_cast<int>(pFonts.size()) + 1});
  if (page > 0)
    Out(FontSelection());
}

void TJPFpdf::SetFont(TPDFFontFamily fFamily, double fSize, bool fUnderline)
{
  SetFont(fFamily, fsNormal, fSize, fUnderline);
}

void TJPFpdf::SetFontSize(double fSize, bool fUnderline)
{
  pUnderlineFlag = fUnderline;
  if (fSize == cFontSizePt)
    return;
  if (!FontNumber(CurrentFontName()))
    Error("Font not found: " + CurrentFontName());
  cFontSizePt = fSize;
  cFontSize = Round(fSize / pgK, 2);
  if (page > 0)
    Out(FontSelection());
}

// The symbol fonts have a code table of their own, so their text passes as raw bytes; other text
// is converted to Windows-1250, in which it is also measured.
std::string TJPFpdf::Encode(const std::string &text) const
{
  if (cFontFamily == ffSymbol || cFontFamily == ffZapfdingbats)
    return text;
  return ToCp1250(text);
}

// Row layout of the width table: 0 is Courier, which has one width for all styles, 1 to 4
// Helvetica by style, 5 to 8 Times by style, 9 Symbol and 10 ZapfDingbats.
const unsigned short *TJPFpdf::Widths() const
{
  switch (cFontFamily) {
  case ffCourier:
    return JpdfCharWidths[0];
  case ffHelvetica:
    return JpdfCharWidths[1 + cFontStyle];
  case ffTimes:
    return JpdfCharWidths[5 + cFontStyle];
  case ffSymbol:
    return JpdfCharWidths[9];
  case ffZapfdingbats:
    break;
  }
  return JpdfCharWidths[10];
}

// Widths are in thousandths of the font size: a sum of 2500 at size 4 is 10 units. The bytes must
// already be encoded, since they index the table.
double TJPFpdf::BytesWidth(const std::string &bytes) const
{
  const unsigned short *cw = Widths();
  long long sum = 0;
  for (unsigned char c : bytes)
    sum += cw[c];
  return sum * cFontSize / 1000;
}

double TJPFpdf::GetStringWidth(const std::string &vText) const
{
  return BytesWidth(Encode(vText));
}

// The underline is a thin filled bar, at size 4 lying 0.4 below the baseline and 0.2 thick. Word
// spacing widens each blank when the text is drawn, so it is added to the measured width too.
std::string TJPFpdf::Underline(double x, double y, const std::string &bytes) const
{
  const double blanks = static_cast<double>(std::count(bytes.begin(), bytes.end(), ' '));
  const double w = BytesWidth(bytes) + pgWs * blanks;
  return Fixed2(x) + " -" + Fixed2(y + 0.1 * cFontSize) + ' ' + Fixed2(w) + " -" +
         Fixed2(0.05 * cFontSize) + " re f";
}

// vY is the baseline, not the top of the letters. The underline goes inside the q and Q with the
// text, as it is painted in the same fill colour.
void TJPFpdf::Text(double vX, double vY, const std::string &vText)
{
  const std::string bytes = Encode(vText);
  std::string s = "BT " + JPFNum(vX) + ' ' + Neg(vY) + " Td (" + EscapeText(bytes) + ") Tj ET";
  if (pUnderlineFlag && !bytes.empty())
    s += ' ' + Underline(vX, vY, bytes);
  if (pColorFlag)
    s = "q " + pTextColor + ' ' + s + " Q";
  Out(s);
}

void TJPFpdf::Cell(double vWidth, double vHeight, const std::string &vText,
                   const std::string &vBorder, int vLineBreak, const std::string &vAlign, int vFill)
{
  CellBytes(vWidth, vHeight, Encode(vText), vBorder, vLineBreak, vAlign, vFill);
}

// Draws one cell at the cursor from text that is already encoded, starting a new page first if it
// would not fit. Cell, MultiCell and Writer all end up here; the latter two split their encoded
// text, which must not be converted twice.
void TJPFpdf::CellBytes(double w, double h, const std::string &bytes, const std::string &border,
                        int ln, const std::string &align, int fill)
{
  if (cpY + h > PageBreakTrigger && !InFooter && AcceptPageBreak()) {
    // AddPage moves the cursor to the left margin, so x is put back to keep the column. Word
    // spacing is switched off meanwhile, or the footer and header would be stretched, and is
    // written again for the new page.
    const double x = cpX;
    const double ws = pgWs;
    if (ws > 0) {
      pgWs = 0;
      Out("0 Tw");
    }
    AddPage(CurOrientation);
    cpX = x;
    if (ws > 0) {
      pgWs = ws;
      Out(JPFNum(ws) + " Tw");
    }
  }
  // A width of 0 reaches to the right margin.
  if (w == 0)
    w = dw - rMargin - cpX;
  std::string s;
  // One rectangle serves the background, the full frame or both: filling with border "1" gives B,
  // filling alone f, the frame alone S. Other borders are drawn side by side below, after the
  // fill, so that it does not cover them.
  if (fill == 1 || border == "1")
    s = JPFNum(cpX) + ' ' + Neg(cpY) + ' ' + JPFNum(w) + ' ' + Neg(h) + " re " +
        (fill != 1       ? "S "
         : border == "1" ? "B "
                         : "f ");
  if (border != "1") {
    const double x = cpX, y = cpY;
    auto side = [&](double x1, double y1, double x2, double y2) {
      s += JPFNum(x1) + ' ' + Neg(y1) + " m " + JPFNum(x2) + ' ' + Neg(y2) + " l S ";
    };
    if (Has(border, 'L'))
      side(x, y, x, y + h);
    if (Has(border, 'T'))
      side(x, y, x + w, y);
    if (Has(border, 'R'))
      side(x + w, y, x + w, y + h);
    if (Has(border, 'B'))
      side(x, y + h, x + w, y + h);
  }
  if (!bytes.empty()) {
    // Left is the default, and "J" falls under it too, as justification is done by word spacing
    // and not by the start position.
    double dx = cMargin;
    if (align == "R")
      dx = w - cMargin - BytesWidth(bytes);
    else if (align == "C")
      dx = (w - BytesWidth(bytes)) / 2;
    if (pColorFlag)
      s += "q " + pTextColor + ' ';
    // The baseline lies a little below the middle, which makes the letters look centred: height 10
    // and size 4 put it 6.2 under the top edge.
    const double ty = cpY + 0.5 * h + 0.3 * cFontSize;
    s += "BT " + JPFNum(cpX + dx) + ' ' + Neg(ty) + " Td (" + EscapeText(bytes) + ") Tj ET";
    if (pUnderlineFlag)
      s += ' ' + Underline(cpX + dx, ty, bytes);
    if (pColorFlag)
      s += " Q";
  }
  if (!s.empty())
    Out(s);
  // Remembered as the step for Ln without a height.
  hLasth = h;
  // 0 leaves the cursor to the right of the cell, 1 puts it at the left margin of the next line,
  // and a higher value goes straight below with the same x.
  if (ln > 0) {
    cpY += h;
    if (ln == 1)
      cpX = lMargin;
  } else {
    cpX += w;
  }
}

// Breaks a text into lines of equal width and draws each as a cell below the last. Lines end at a
// line feed, at the last blank that fits, or inside a word longer than the line. Empty text still
// draws one empty cell. Afterwards the cursor is at the left margin under the block.
void TJPFpdf::MultiCell(double vWidth, double vHeight, const std::string &vText,
                        const std::string &vBorder, const std::string &vAlign, int vFill)
{
  const bool utf8 = pUTF8;
  pUTF8 = false;
  const unsigned short *cw = Widths();
  double w = vWidth == 0 ? dw - rMargin - cpX : vWidth;
  // The limit is converted to the unit of the width table, so that the loop can add up plain table
  // values: width 100, padding 1 and size 4 give 98 * 1000 / 4 = 24500.
  const double wmax = (w - 2 * cMargin) * 1000 / cFontSize;
  std::string s;
  for (char c : Encode(vText))
    if (c != '\r')
      s += c;
  std::size_t nb = s.size();
  // One closing line feed is dropped, or it would add an empty line at the end.
  if (nb > 0 && s[nb - 1] == '\n')
    --nb;
  std::string border = vBorder, b, b2;
  const bool framed = border != "0" && !border.empty();
  // The frame is spread over the lines: b is for the current line and b2 for those after the
  // first. With "1" the first gets LRT, the middle ones LR and the last LRB; a single line gets
  // all four sides.
  if (framed) {
    if (border == "1") {
      border = "LTRB";
      b = "LRT";
      b2 = "LR";
    } else {
      if (Has(border, 'L'))
        b2 += 'L';
      if (Has(border, 'R'))
        b2 += 'R';
      b = Has(border, 'T') ? b2 + 'T' : b2;
    }
  }
  auto resetWs = [this] {
    if (pgWs > 0) {
      pgWs = 0;
      Out("0 Tw");
    }
  };
  // i is the character being measured and j the start of the line; sep is the last blank on it, or
  // -1. l is the width so far, ls the width before that blank, and ns the number of blanks.
  std::ptrdiff_t sep = -1;
  std::size_t i = 0, j = 0, ns = 0;
  int nl = 1;
  double l = 0, ls = 0;
  while (i < nb) {
    const unsigned char c = static_cast<unsigned char>(s[i]);
    if (c == '\n') {
      resetWs();
      CellBytes(w, vHeight, s.substr(j, i - j), b, 2, vAlign, vFill);
      ++i;
      sep = -1;
      j = i;
      l = 0;
      ns = 0;
      ++nl;
      if (framed && nl == 2)
        b = b2;
      continue;
    }
    if (c == ' ') {
      sep = static_cast<std::ptrdiff_t>(i);
      ls = l;
      ++ns;
    }
    l += cw[c];
    if (l > wmax) {
      if (sep == -1) {
        // Takes at least one character even if it is wider than the cell; otherwise the loop would
        // never advance.
        if (i == j)
          ++i;
        resetWs();
        CellBytes(w, vHeight, s.substr(j, i - j), b, 2, vAlign, vFill);
      } else {
        if (vAlign == "J") {
          // The blank at the break is not printed, so ns - 1 gaps share the free space. With a
          // limit of 24500, ls of 23500, size 4 and 5 blanks, 4 units go to 4 gaps, 1 each. A lone
          // word stays unstretched.
          pgWs = ns > 1 ? Round((wmax - ls) / 1000 * cFontSize / (ns - 1), 3) : 0;
          Out(JPFNum(pgWs) + " Tw");
        }
        CellBytes(w, vHeight, s.substr(j, sep - j), b, 2, vAlign, vFill);
        // Goes back to just behind the blank; the characters read since then are measured again as
        // part of the next line.
        i = static_cast<std::size_t>(sep) + 1;
      }
      sep = -1;
      j = i;
      l = 0;
      ns = 0;
      ++nl;
      if (framed && nl == 2)
        b = b2;
    } else {
      ++i;
    }
  }
  // The last line keeps its natural spacing, and so does a line ended by a line feed.
  resetWs();
  if (framed && Has(border, 'B'))
    b += 'B';
  CellBytes(w, vHeight, s.substr(j, i - j), b, 2, vAlign, vFill);
  cpX = lMargin;
  pUTF8 = utf8;
}

// Writes running text from the cursor on, wrapping at the right margin and continuing at the left
// one. The cursor is left behind the last character, so that another call, perhaps in a different
// font, carries on in the same line.
void TJPFpdf::Writer(double vHeight, const std::string &vText)
{
  const bool utf8 = pUTF8;
  pUTF8 = false;
  const unsigned short *cw = Widths();
  double w = dw - rMargin - cpX;
  double wmax = (w - 2 * cMargin) * 1000 / cFontSize;
  // The first line may start anywhere, so its width differs. Once it is finished this sets the
  // full width for the rest; nl == 1 makes sure it happens at the first break.
  auto fromLeft = [&] {
    cpX = lMargin;
    w = dw - rMargin - cpX;
    wmax = (w - 2 * cMargin) * 1000 / cFontSize;
  };
  std::string s;
  for (char c : Encode(vText))
    if (c != '\r')
      s += c;
  const std::size_t nb = s.size();
  std::ptrdiff_t sep = -1;
  std::size_t i = 0, j = 0;
  double l = 0;
  int nl = 1;
  while (i < nb) {
    const unsigned char c = static_cast<unsigned char>(s[i]);
    if (c == '\n') {
      CellBytes(w, vHeight, s.substr(j, i - j), "0", 2, "", 0);
      ++i;
      sep = -1;
      j = i;
      l = 0;
      if (nl == 1)
        fromLeft();
      ++nl;
      continue;
    }
    if (c == ' ')
      sep = static_cast<std::ptrdiff_t>(i);
    l += cw[c];
    if (l > wmax) {
      if (sep == -1) {
        if (cpX > lMargin) {
          // A word that does not fit behind earlier text starts the next line;
          // what was measured of it so far goes with it.
          cpX = lMargin;
          cpY += vHeight;
          w = dw - rMargin - cpX;
          wmax = (w - 2 * cMargin) * 1000 / cFontSize;
          ++i;
          ++nl;
          continue;
        }
        // Already at the left margin, so the word is longer than a whole line and is cut; at least
        // one character is taken to keep the loop moving.
        if (i == j)
          ++i;
        CellBytes(w, vHeight, s.substr(j, i - j), "0", 2, "", 0);
      } else {
        CellBytes(w, vHeight, s.substr(j, sep - j), "0", 2, "", 0);
        i = static_cast<std::size_t>(sep) + 1;
      }
      sep = -1;
      j = i;
      l = 0;
      if (nl == 1)
        fromLeft();
      ++nl;
    } else {
      ++i;
    }
  }
  // The rest gets a cell as wide as its text, which moves the cursor by that much. Text ending in
  // a line feed has no rest, and the cursor stays at the start of the new line.
  if (i != j)
    CellBytes(Round(l / 1000 * cFontSize, 2), vHeight, s.substr(j), "0", 0, "", 0);
  pUTF8 = utf8;
}

// Without a positive height the step is that of the last cell, which is 0 at the top of a new
// page.
void TJPFpdf::Ln(double vHeight)
{
  cpX = lMargin;
  cpY += vHeight > 0 ? vHeight : hLasth;
}

// A negative value counts from the right edge: -15 on a page 210 wide is 195.
void TJPFpdf::SetX(double vX)
{
  cpX = vX >= 0 ? vX : dw + vX;
}

// Also returns x to the left margin. A negative value counts from the bottom edge, which suits
// footers.
void TJPFpdf::SetY(double vY)
{
  cpX = lMargin;
  cpY = vY >= 0 ? vY : dh + vY;
}

// SetY resets x, so it has to come first.
void TJPFpdf::SetXY(double vX, double vY)
{
  SetY(vY);
  SetX(vX);
}

// Draws an interleaved 2 of 5 barcode with the digits printed beneath. Digits go in pairs, the
// first shown by five bars and the second by the five gaps between them. vBaseWidth is the wide
// element, a narrow one being a third of it. The font and the black fill stay set afterwards.
void TJPFpdf::Code25(double vXPos, double vYPos, const std::string &vTextCode, double vBaseWidth,
                     double vHeight)
{
  const double wide = vBaseWidth, narrow = vBaseWidth / 3;
  std::string code = vTextCode;
  // An odd number of digits gets a leading zero, because the encoding needs pairs: "123" becomes
  // "0123".
  if (code.size() % 2 == 1)
    code = "0" + code;
  SetFont(ffHelvetica, fsNormal, 10);
  Text(vXPos, vYPos + vHeight + 4, code);
  SetFillColor(0);
  auto pattern = [this](char c) -> const char * {
    switch (c) {
    case '0':
      return "nnwwn";
    case '1':
      return "wnnnw";
    case '2':
      return "nwnnw";
    case '3':
      return "wwnnn";
    case '4':
      return "nnwnw";
    case '5':
      return "wnwnn";
    case '6':
      return "nwwnn";
    case '7':
      return "nnnww";
    case '8':
      return "wnnwn";
    case '9':
      return "nwnwn";
    case 'A':
      return "nn";
    case 'Z':
      return "wn";
    default:
      Error(std::string("Invalid character in barcode: ") + c);
    }
  };
  // Small letters cannot match the 'A' and 'Z' patterns, which stand for the start and stop marks,
  // so letters in the caller's code are refused instead of being drawn as such marks.
  std::string symbol = code;
  for (char &c : symbol)
    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  symbol = "AA" + symbol + "ZA";
  double x = vXPos;
  for (std::size_t i = 0; i + 1 < symbol.size(); i += 2) {
    const std::string bars = pattern(symbol[i]);
    const std::string spaces = pattern(symbol[i + 1]);
    // Bars and gaps are merged in turn: for "12", wnnnw and nwnnw give wnnwnnnnww. With a base
    // width of 3 that is 4 * 3 + 6 * 1 = 18 units.
    std::string seq;
    for (std::size_t k = 0; k < bars.size(); ++k) {
      seq += bars[k];
      if (k < spaces.size())
        seq += spaces[k];
    }
    for (std::size_t e = 0; e < seq.size(); ++e) {
      const double lw = seq[e] == 'n' ? narrow : wide;
      // Even elements are bars and are painted; odd ones are gaps that just move x on.
      if (e % 2 == 0)
        Rect(x, vYPos, lw, vHeight, "F");
      x += lw;
    }
  }
}
