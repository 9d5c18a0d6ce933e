/*
 * Turns drawing calls in millimetres, with y counted down from the top edge, into PDF content
 * operators in points, with y counted up from the bottom. Line, Rect, Text and Image draw where
 * they are told; Cell draws at the current position and moves it, and MultiCell splits its text
 * into rows and hands each to Cell. Text needs a font from an earlier SetFont call. The first
 * failure stays in FError, makes later drawing calls return early, and comes out of Bytes, which
 * Output calls before it touches the file.
 */
#include "pdfgen/document.h"

#include "common/atomicfile.h"
#include "common/fontfiles.h"
#include "common/readfile.h"
#include "pdfgen/gifimage.h"

#include <algorithm>
#include <cctype>

namespace pdfgen {

namespace fs = std::filesystem;
using kwpdf::Num;

Document::Document() : FK(72.0 / 25.4)
{
}

void Document::Fail(const std::string &text)
{
  if (FError.empty())
    FError = text;
}

void Document::AddPage()
{
  if (!Ok())
    return;
  FPdf.AddPage(FPageW * FK, FPageH * FK);
  FX = FLeft;
  FY = FTop;
}

void Document::SetFont(std::string_view family, std::string_view style, double sizePt)
{
  if (!Ok())
    return;
  std::string st(style);
  std::transform(st.begin(), st.end(), st.begin(),
                 [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
  bool bold = st.find('B') != std::string::npos, italic = st.find('I') != std::string::npos;
  auto font = kwpdf::FindFont(family, bold, italic);
  if (!font) {
    Fail(font.error());
    return;
  }
  FFont = FPdf.AddFont(*font);
  FFontSize = sizePt;
}

std::string Document::ColourOp(const Rgb &c, const char *op) const
{
  return Num(c.R / 255.0) + " " + Num(c.G / 255.0) + " " + Num(c.B / 255.0) + " " + op + " ";
}

void Document::Line(double x1, double y1, double x2, double y2)
{
  if (!Ok())
    return;
  // The q and Q pair keeps the width and colour inside this one stroke, so no drawing call depends
  // on what an earlier one set in the page.
  FPdf.Append("q " + Num(FLineWidth * FK) + " w " + ColourOp(FDraw, "RG") + Num(x1 * FK) + " " +
              Num(Y(y1)) + " m " + Num(x2 * FK) + " " + Num(Y(y2)) + " l S Q\n");
}

void Document::Rect(double x, double y, double w, double h, std::string_view style)
{
  if (!Ok())
    return;
  std::string st(style);
  std::transform(st.begin(), st.end(), st.begin(),
                 [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
  const char *op = st == "F" ? "f" : (st == "DF" || st == "FD") ? "B" : "S";
  // Y has flipped the axis, so the height is negative to run down from the top edge: y 10 and h 20
  // span 287 to 267 mm above the bottom.
  FPdf.Append("q " + Num(FLineWidth * FK) + " w " + ColourOp(FDraw, "RG") + ColourOp(FFill, "rg") +
              Num(x * FK) + " " + Num(Y(y)) + " " + Num(w * FK) + " " + Num(-h * FK) + " re " + op +
              " Q\n");
}

void Document::Text(double x, double y, std::string_view text)
{
  if (!Ok())
    return;
  if (FFont < 0) {
    Fail("no font set before drawing text");
    return;
  }
  FPdf.Append("q " + ColourOp(FText, "rg") + "BT /" + FPdf.FontResource(FFont) + " " +
              Num(FFontSize) + " Tf " + Num(x * FK) + " " + Num(Y(y)) + " Td " +
              FPdf.EncodeText(FFont, text) + " Tj ET Q\n");
}

void Document::Image(const fs::path &path, double x, double y, double w, double h)
{
  if (!Ok())
    return;
  std::string ext = path.extension().string();
  std::transform(ext.begin(), ext.end(), ext.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  auto read = kwfile::ReadRegularFile(path, kwfile::KPictureFileBound);
  if (!read) {
    Fail("cannot read image file: " + read.error());
    return;
  }
  const std::string &bytes = *read;
  std::expected<kwpdf::PdfImage, std::string> img;
  if (ext == ".jpg" || ext == ".jpeg")
    img = kwpdf::LoadJpeg(bytes);
  else if (ext == ".png")
    img = kwpdf::LoadPng(bytes);
  else if (ext == ".gif")
    img = LoadGif(bytes);
  else {
    Fail("unsupported image type \"" + ext + "\" of " + path.string() + " (JPEG, PNG or GIF)");
    return;
  }
  if (!img) {
    Fail(img.error() + ": " + path.string());
    return;
  }
  double pw = img->Width, ph = img->Height;
  if (w == 0 && h == 0) { // the picture at 96 dots per inch
    w = pw * 25.4 / 96.0;
    h = ph * 25.4 / 96.0;
  } else if (w == 0) {
    w = h * pw / ph;
  } else if (h == 0) {
    h = w * ph / pw;
  }
  int id = FPdf.AddImage(std::move(*img));
  // PDF draws an image as a unit square from its lower-left corner, so the matrix scales it to w
  // by h and puts that corner at y + h.
  FPdf.Append("q " + Num(w * FK) + " 0 0 " + Num(h * FK) + " " + Num(x * FK) + " " + Num(Y(y + h)) +
              " cm /" + FPdf.ImageResource(id) + " Do Q\n");
}

double Document::StringWidth(std::u32string_view s) const
{
  if (FFont < 0)
    return 0;
  const kwpdf::TrueTypeFont &t = FPdf.Font(FFont);
  double w = 0;
  for (char32_t c : s)
    w += t.CharWidth(c, FFontSize / FK);
  return w;
}

void Document::PutCellText(double w, double h, std::string_view text, char align)
{
  std::u32string chars = kwpdf::DecodeUtf8(text);
  double width = StringWidth(chars);
  // With w 38 and a text 20 mm wide, the text starts 17 mm into the cell for 'R', 9 for 'C' and 1
  // for any other value.
  double dx = align == 'R' ? w - FCellMargin - width : align == 'C' ? (w - width) / 2 : FCellMargin;
  double baseline = FY + 0.5 * h + 0.3 * (FFontSize / FK);
  Text(FX + dx, baseline, text);
}

void Document::Cell(double w, double h, std::string_view text, int ln, char align)
{
  if (!Ok())
    return;
  // Cells may reach down to 277 mm: one of 6 mm at 272 goes to a new page. AddPage resets the
  // column, so FX is put back and a row under way keeps its place.
  if (FY + h > FPageH - FBreakMargin && FPdf.PageCount() > 0) {
    double x = FX;
    AddPage();
    FX = x;
  }
  if (w == 0)
    w = FPageW - FRight - FX;
  if (!text.empty()) {
    if (FFont < 0) {
      Fail("no font set before drawing text");
      return;
    }
    PutCellText(w, h, text, align);
  }
  FLastH = h;
  if (ln > 0) {
    FY += h;
    if (ln == 1)
      FX = FLeft;
  } else {
    FX += w;
  }
}

void Document::MultiCell(double w, double h, std::string_view text, char align)
{
  if (!Ok())
    return;
  if (w == 0)
    w = FPageW - FRight - FX;
  double wmax = w - 2 * FCellMargin;
  std::u32string s = kwpdf::DecodeUtf8(text);
  std::erase(s, U'\r');
  std::size_t nb = s.size();
  if (nb > 0 && s[nb - 1] == U'\n')
    --nb;
  auto piece = [&](std::size_t from, std::size_t to) {
    std::string out;
    for (std::size_t k = from; k < to; ++k)
      out += kwpdf::EncodeUtf8(s[k]);
    return out;
  };
  std::size_t i = 0, j = 0;
  std::ptrdiff_t sep = -1;
  double l = 0;
  // j is where the current row starts, i the character being measured, sep the last blank in the
  // row and l the width so far. Rows use ln 2 so that they stack in the starting column.
  while (i < nb) {
    char32_t c = s[i];
    if (c == U'\n') {
      Cell(w, h, piece(j, i), 2, align);
      ++i;
      sep = -1;
      j = i;
      l = 0;
      continue;
    }
    if (c == U' ')
      sep = static_cast<std::ptrdiff_t>(i);
    l += StringWidth(std::u32string_view(&s[i], 1));
    if (l > wmax) {
      // Without a blank the row is cut before the character that overflowed; if that character is
      // the first in its row it is taken anyway, or the loop would not move on.
      if (sep == -1) {
        if (i == j)
          ++i;
        Cell(w, h, piece(j, i), 2, align);
      } else {
        Cell(w, h, piece(j, static_cast<std::size_t>(sep)), 2, align);
        i = static_cast<std::size_t>(sep) + 1;
      }
      sep = -1;
      j = i;
      l = 0;
    } else {
      ++i;
    }
  }
  // The last row is drawn even when nothing is left, so an empty text still takes up one row of
  // height h.
  Cell(w, h, piece(j, i), 2, align);
  FX = FLeft;
}

void Document::Ln(double h)
{
  FX = FLeft;
  FY += h;
}

ksef2api::Result<std::string> Document::Bytes()
{
  if (!Ok())
    return ksef2api::Fail(FError);
  if (FPdf.PageCount() == 0)
    AddPage();
  return FPdf.Finish();
}

ksef2api::Status Document::Output(const fs::path &path)
{
  auto bytes = Bytes();
  if (!bytes)
    return ksef2api::Fail(bytes.error());
  if (auto r = kwfile::WriteAtomically(path, *bytes, kwfile::KeepReplacedMode{0666}); !r)
    return ksef2api::Fail(r.error().Text());
  return {};
}

} // namespace pdfgen
