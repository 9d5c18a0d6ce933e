/*
 * Turns a JSON list of drawing elements into a one-page PDF. GeneratePDF reads the file under a
 * size bound, DecodeDescription and DecodeElement turn the text into PDFElement records, and a
 * loop then draws them in list order, so that later elements lie over earlier ones. Decoding ends
 * before drawing starts, so one malformed element fails the whole file before a PDF is begun.
 * Colours stay text in the records and become numbers through hexToRGB only when an element is
 * drawn.
 */
#include "pdfgen/pdfgen.h"

#include "common/readfile.h"
#include "pdfgen/document.h"

#include <nlohmann/json.hpp>

#include <cctype>
#include <cerrno>
#include <cstring>
#include <vector>

namespace pdfgen {

using ksef2api::Errorf;
using ksef2api::Fail;

namespace {

// One flat record serves all kinds of element; Type decides which fields the drawing loop reads.
// For Thickness, Font and Size, zero or empty means "not given" and is replaced by a default while
// drawing.
struct PDFElement
{
  std::string Type;
  double X = 0, Y = 0, X2 = 0, Y2 = 0, Width = 0, Height = 0;
  std::string Text, Path, Font;
  double Size = 0;
  std::string Color;
  double Thickness = 0;
  std::string FillColor;
};

// The cast to unsigned char is needed because tolower is undefined for negative values, which a
// byte above 127 has where plain char is signed.
std::string Lower(std::string s)
{
  for (char &c : s)
    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// Keys match without regard to case; unknown keys are passed over; a null
// leaves the field as it is; a value of another kind fails the file.
ksef2api::Result<PDFElement> DecodeElement(const nlohmann::json &j, std::size_t index)
{
  if (!j.is_object())
    return Fail(Errorf("element {} is not an object", index));
  PDFElement e;
  // nlohmann::json keeps object keys sorted by bytes, so when both "X" and "x" are present "x"
  // comes later and its value wins.
  for (auto it = j.begin(); it != j.end(); ++it) {
    std::string key = Lower(it.key());
    const nlohmann::json &v = it.value();
    if (v.is_null())
      continue;
    // The two helpers name the key as the file spells it, not in its lowered form, so that the
    // user can find it.
    auto number = [&](double &into) -> ksef2api::Status {
      if (!v.is_number())
        return Fail(Errorf("element {}: \"{}\" must be a number", index, it.key()));
      into = v.get<double>();
      return {};
    };
    auto text = [&](std::string &into) -> ksef2api::Status {
      if (!v.is_string())
        return Fail(Errorf("element {}: \"{}\" must be a string", index, it.key()));
      into = v.get<std::string>();
      return {};
    };
    ksef2api::Status r;
    if (key == "type")
      r = text(e.Type);
    else if (key == "x")
      r = number(e.X);
    else if (key == "y")
      r = number(e.Y);
    else if (key == "x2")
      r = number(e.X2);
    else if (key == "y2")
      r = number(e.Y2);
    else if (key == "width")
      r = number(e.Width);
    else if (key == "height")
      r = number(e.Height);
    else if (key == "text")
      r = text(e.Text);
    else if (key == "path")
      r = text(e.Path);
    else if (key == "font")
      r = text(e.Font);
    else if (key == "size")
      r = number(e.Size);
    else if (key == "color")
      r = text(e.Color);
    else if (key == "thickness")
      r = number(e.Thickness);
    else if (key == "fill_color")
      r = text(e.FillColor);
    if (!r)
      return Fail(r.error());
  }
  return e;
}

ksef2api::Result<std::vector<PDFElement>> DecodeDescription(const std::string &text)
{
  // The false turns exceptions off: bad syntax comes back as a discarded value, which is tested
  // next.
  nlohmann::json doc = nlohmann::json::parse(text, nullptr, false);
  if (doc.is_discarded())
    return Fail("the file is not valid JSON");
  if (!doc.is_object())
    return Fail("the description must be a JSON object");
  std::vector<PDFElement> elements;
  for (auto it = doc.begin(); it != doc.end(); ++it) {
    if (Lower(it.key()) != "elements" || it.value().is_null())
      continue;
    if (!it.value().is_array())
      return Fail("\"elements\" must be a list");
    // With two spellings of the key, such as "Elements" and "elements", the later list replaces
    // the earlier one and is not added to it. Without the key the vector stays empty and the page
    // is blank.
    elements.clear();
    for (std::size_t i = 0; i < it.value().size(); ++i) {
      auto e = DecodeElement(it.value()[i], i);
      if (!e)
        return Fail(e.error());
      elements.push_back(std::move(*e));
    }
  }
  return elements;
}

void SetColour(const std::string &hex, auto setter)
{
  auto c = hexToRGB(hex);
  setter(c[0], c[1], c[2]);
}

} // namespace

std::array<int, 3> hexToRGB(std::string_view hex)
{
  std::array<int, 3> rgb{0, 0, 0};
  if (hex.size() != 7 || hex[0] != '#')
    return rgb;
  auto digit = [](char c) {
    if (c >= '0' && c <= '9')
      return c - '0';
    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (c >= 'a' && c <= 'f')
      return c - 'a' + 10;
    return -1;
  };
  // Pair i sits at positions 1 + 2i and 2 + 2i, so "#1a2b3c" gives 26, 43, 60. Pairs read before a
  // bad one are kept: "#ffzz00" gives 255, 0, 0.
  for (int i = 0; i < 3; ++i) {
    int hi = digit(hex[1 + 2 * i]), lo = digit(hex[2 + 2 * i]);
    if (hi < 0 || lo < 0)
      break;
    rgb[i] = hi * 16 + lo;
  }
  return rgb;
}

ksef2api::Result<std::string> GeneratePDF(const std::string &jsonPath)
{
  auto text = kwfile::ReadRegularFile(jsonPath, kwfile::KPageDescriptionBound);
  if (!text)
    return Fail(Errorf("failed to read JSON file: {}", text.error()));
  auto elements = DecodeDescription(*text);
  if (!elements)
    return Fail(elements.error().Wrap("failed to parse JSON"));

  Document pdf;
  pdf.AddPage();
  for (const PDFElement &e : *elements) {
    // 0 means the default; a width below zero is none either, and PDF
    // leaves a negative one to the reader.
    const double thickness = e.Thickness > 0 ? e.Thickness : 0.5;
    auto draw = [&pdf](int r, int g, int b) { pdf.SetDrawColor(r, g, b); };
    // Unlike the keys, the type is matched exactly: "Line" or an unknown word draws nothing and is
    // no error.
    if (e.Type == "line") {
      pdf.SetLineWidth(thickness);
      SetColour(e.Color, draw);
      pdf.Line(e.X, e.Y, e.X2, e.Y2);
    } else if (e.Type == "rect") {
      pdf.SetLineWidth(thickness);
      SetColour(e.Color, draw);
      std::string style = "D";
      // A fill without an outline colour is drawn with no outline; with both, the shape is filled
      // and outlined; without a fill, only the outline is drawn.
      if (!e.FillColor.empty()) {
        SetColour(e.FillColor, [&pdf](int r, int g, int b) { pdf.SetFillColor(r, g, b); });
        style = e.Color.empty() ? "F" : "DF";
      }
      pdf.Rect(e.X, e.Y, e.Width, e.Height, style);
    } else if (e.Type == "text") {
      pdf.SetFont(e.Font.empty() ? "Arial" : e.Font, "", e.Size == 0 ? 12 : e.Size);
      SetColour(e.Color, [&pdf](int r, int g, int b) { pdf.SetTextColor(r, g, b); });
      pdf.Text(e.X, e.Y, e.Text);
    } else if (e.Type == "image") {
      if (!e.Path.empty())
        pdf.Image(e.Path, e.X, e.Y, e.Width, e.Height);
    }
  }
  // The ending is added to the full name, so "page.json" becomes "page.json.pdf".
  std::string out = jsonPath + ".pdf";
  if (auto r = pdf.Output(out); !r)
    return Fail(r.error().Wrap("failed to write PDF"));
  return out;
}

} // namespace pdfgen
