#include "printing/jpfpdf.h"

#include "common/atomicfile.h"
#include "common/pdfimage.h"
#include "common/pdfwriter.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>

namespace {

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

} // namespace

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
  s.assign(buf, r.ptr);
  if (s.find('.') != std::string::npos) {
    while (s.back() == '0')
      s.pop_back();
    if (s.back() == '.')
      s.pop_back();
  }
  return s == "-0" ? "0" : s;
}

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

void TJPFpdf::SetMargins(double marginLeft, double marginTop, double marginRight)
{
  lMargin = marginLeft;
  tMargin = marginTop;
  rMargin = marginRight == -1 ? marginLeft : marginRight;
}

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

void TJPFpdf::SetAutoPageBreak(bool vAuto, double vMargin)
{
  AutoPageBreak = vAuto;
  bMargin = vMargin;
  PageBreakTrigger = dh - vMargin;
}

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

void TJPFpdf::Out(const std::string &s)
{
  if (state == 2)
    pages[page] += s + '\n';
  else
    buffer += s + '\n';
}

void TJPFpdf::NewObj()
{
  ++numObj;
  if (offsets.size() <= static_cast<std::size_t>(numObj))
    offsets.resize(numObj + 1);
  offsets[numObj] = buffer.size();
  Out(Int(numObj) + " 0 obj");
}

void TJPFpdf::Open()
{
  if (state == 0)
    BeginDoc();
}

void TJPFpdf::BeginDoc()
{
  offsets.assign(3, 0);
  pages.assign(1, {});
  OrientationChanges.assign(1, false);
  state = 1;
  Out("%PDF-1.7");
}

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
  char buf[32];
  auto r = std::to_chars(buf, buf + sizeof buf, pgK, std::chars_format::fixed, 6);
  const std::string k(buf, r.ptr);
  Out(k + " 0 0 " + k + " 0 " + JPFNum(hPt) + " cm");
}

void TJPFpdf::AddPage(TPDFOrientation Orientation)
{
  // Pages after the end would be appended behind the finished file.
  if (state == 3)
    Error("Document already closed");
  if (state == 0)
    BeginDoc();
  const double lw = pLineWidth;
  const std::string dc = pDrawColor, fc = pFillColor, tc = pTextColor;
  const bool cf = pColorFlag;
  if (page > 0) {
    InFooter = true;
    Footer();
    InFooter = false;
    EndPage();
  }
  BeginPage(Orientation == poPortrait ? 'P' : Orientation == poLandscape ? 'L' : 0);
  Out("2 J");
  pLineWidth = lw;
  Out(JPFNum(lw) + " w");
  pDrawColor = dc;
  if (dc != "0 G")
    Out(dc);
  pFillColor = fc;
  if (fc != "0 g")
    Out(fc);
  pTextColor = tc;
  pColorFlag = cf;
  Header();
  if (pLineWidth != lw) {
    pLineWidth = lw;
    Out(JPFNum(lw) + " w");
  }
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
    std::ifstream in(vFile, std::ios::binary | std::ios::ate);
    if (!in.is_open())
      throw std::runtime_error("Nie można otworzyć pliku obrazu: " + vFile);
    const std::streamoff size = in.tellg();
    std::string bytes(size > 0 ? static_cast<std::size_t>(size) : 0, '\0');
    in.seekg(0);
    if (size < 0 || !in.read(bytes.data(), size))
      throw std::runtime_error("Nie można odczytać pliku obrazu: " + vFile);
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
    rec.n = static_cast<int>(pImages.size()) + 1;
    pImages.push_back(std::move(rec));
    info = &pImages.back();
  }
  if (vWidth == 0)
    vWidth = Round(vHeight * info->w / info->h, 2);
  if (vHeight == 0)
    vHeight = Round(vWidth * info->h / info->w, 2);
  Out("q " + JPFNum(vWidth) + " 0 0 " + JPFNum(vHeight) + " " + JPFNum(vX) + " -" +
      JPFNum(vY + vHeight) + " cm /I" + Int(info->n) + " Do Q");
}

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

void TJPFpdf::EndDoc()
{
  PutPages();
  PutFonts();
  PutImages();
  PutPageTree();
  PutResources();
  PutInfo();
  const int info = numObj;
  PutCatalog();
  const std::size_t xref = buffer.size();
  Out("xref");
  Out("0 " + Int(numObj + 1));
  Out("0000000000 65535 f ");
  for (int i = 1; i <= numObj; ++i) {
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

void TJPFpdf::PutPages()
{
  const int nb = page;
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
    if (OrientationChanges[n])
      Out("/MediaBox [0 0 " + JPFNum(hDef) + " " + JPFNum(wDef) + "]");
    Out("/Resources 2 0 R");
    Out("/Contents " + Int(numObj + 1) + " 0 R>>");
    Out("endobj");
    const std::string p = compress ? kwpdf::Deflate(pages[n], 9) : pages[n];
    NewObj();
    Out(std::string("<<") + (compress ? "/Filter /FlateDecode " : "") + "/Length " +
        Int(static_cast<long long>(p.size())) + ">>");
    PutStream(p);
    Out("endobj");
  }
}

void TJPFpdf::PutPageTree()
{
  const bool portrait = DefOrientation == poPortrait;
  const double wDef = portrait ? fwPt : fhPt, hDef = portrait ? fhPt : fwPt;
  offsets[1] = buffer.size();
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

void TJPFpdf::PutFonts()
{
  FFontObjects.clear();
  for (const auto &font : pFonts) {
    NewObj();
    FFontObjects.push_back(numObj);
    Out("<</Type /Font");
    Out("/Subtype /Type1");
    Out("/BaseFont /" + font.Name);
    if (font.Name != "Symbol" && font.Name != "ZapfDingbats")
      Out("/Encoding /WinAnsiEncoding");
    Out(">>");
    Out("endobj");
  }
}

void TJPFpdf::PutImages()
{
  FImageObjects.clear();
  for (const auto &img : pImages) {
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
    buffer += img.imgSource;
    Out("\nendstream");
    Out("endobj");
  }
}

void TJPFpdf::PutResources()
{
  offsets[2] = buffer.size();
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

void TJPFpdf::SaveToFile(const std::string &vFile)
{
  Finish();
  if (auto w = kwfile::WriteAtomically(vFile, buffer, 0644); !w)
    Error("Unable to create output file: " + vFile);
}

std::unique_ptr<std::stringstream> TJPFpdf::SaveToStream()
{
  Finish();
  try {
    auto s = std::make_unique<std::stringstream>(std::ios::in | std::ios::out | std::ios::binary);
    s->write(buffer.data(), static_cast<std::streamsize>(buffer.size()));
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
    return buffer;
  } catch (const std::exception &) {
    Error("Unable to save to string");
  }
}

std::unique_ptr<std::stringstream> TJPFpdf::CreateContentStream(TPDFContentStream cs)
{
  Finish();
  try {
    const std::string lines[] = {
        std::string(cs == csToViewBrowser ? "Content-Disposition: inline; filename="
                                          : "Content-Disposition: attachment; filename=") +
            "\"doc.pdf\"",
        "Cache-Control: private, max-age=0, must-revalidate", "Pragma: public"};
    std::string head;
    for (const auto &line : lines)
      for (char c : line + "\n\r") {
        head += c;
        head += '\0';
      }
    auto s = std::make_unique<std::stringstream>(std::ios::in | std::ios::out | std::ios::binary);
    s->write(head.data(), static_cast<std::streamsize>(head.size()));
    s->write(buffer.data(), static_cast<std::streamsize>(buffer.size()));
    if (!*s)
      Error("Unable to Create Content Stream");
    return s;
  } catch (const EJPFpdfError &) {
    throw;
  } catch (const std::exception &) {
    Error("Unable to Create Content Stream");
  }
}
