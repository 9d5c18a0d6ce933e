/*
 * Collects fonts, pictures and page content, then writes them out as one PDF file. AddFont and
 * AddImage return indices that also number the resource names. EncodeText turns text into glyph
 * numbers and records the glyphs used, while Append adds drawing operators to the last page.
 * Finish embeds only the recorded glyphs, so text has to be encoded before it is called. It
 * gathers the objects first and measures their byte offsets for the cross-reference table while
 * joining them.
 */
#include "common/pdfwriter.h"

#include <cmath>
#include <cstdio>

namespace kwpdf {

namespace {

std::string Hex4(unsigned v)
{
  char buf[8];
  std::snprintf(buf, sizeof buf, "%04X", v & 0xFFFFu);
  return buf;
}

// UTF-16BE hex of one character, a surrogate pair above the first plane.
std::string Utf16Hex(char32_t c)
{
  if (c < 0x10000)
    return Hex4(static_cast<unsigned>(c));
  // U+1F600 leaves 0xF600 here: its upper bits 0x3D give D83D, its lower ten bits 0x200 give DE00.
  c -= 0x10000;
  return Hex4(0xD800 + static_cast<unsigned>(c >> 10)) +
         Hex4(0xDC00 + static_cast<unsigned>(c & 0x3FF));
}

// Six capital letters for the subset's name, from the glyphs it holds.
std::string SubsetTag(const std::map<std::uint16_t, char32_t> &used, int index)
{
  // The map is ordered by glyph, so the order in which text was encoded does not change the tag.
  // The index goes in so that two fonts using the same glyph numbers start from different values.
  std::uint32_t h = 2166136261u ^ static_cast<std::uint32_t>(index);
  for (const auto &[g, c] : used)
    h = (h ^ g) * 16777619u;
  std::string tag;
  for (int i = 0; i < 6; ++i) {
    tag.push_back(static_cast<char>('A' + h % 26));
    h /= 26;
  }
  return tag;
}

std::string ToUnicodeCMap(const std::map<std::uint16_t, char32_t> &used)
{
  std::string s = "/CIDInit /ProcSet findresource begin\n12 dict begin\nbegincmap\n"
                  "/CIDSystemInfo << /Registry (Adobe) /Ordering (UCS) /Supplement 0 >> def\n"
                  "/CMapName /Adobe-Identity-UCS def\n/CMapType 2 def\n"
                  "1 begincodespacerange\n<0000> <FFFF>\nendcodespacerange\n";
  std::vector<std::pair<std::uint16_t, char32_t>> list(used.begin(), used.end());
  // A CMap allows at most 100 entries in one bfchar block: 250 glyphs become blocks of 100, 100
  // and 50.
  for (std::size_t i = 0; i < list.size(); i += 100) {
    std::size_t n = std::min<std::size_t>(100, list.size() - i);
    s += std::to_string(n) + " beginbfchar\n";
    for (std::size_t k = i; k < i + n; ++k)
      s += "<" + Hex4(list[k].first) + "> <" + Utf16Hex(list[k].second) + ">\n";
    s += "endbfchar\n";
  }
  s += "endcmap\nCMapName currentdict /CMap defineresource pop\nend\nend\n";
  return s;
}

} // namespace

std::string Num(double v)
{
  if (!std::isfinite(v))
    v = 0;
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.4f", v);
  std::string s = buf;
  while (!s.empty() && s.back() == '0')
    s.pop_back();
  if (!s.empty() && s.back() == '.')
    s.pop_back();
  if (s == "-0" || s.empty())
    s = "0";
  return s;
}

std::string TextString(std::string_view utf8)
{
  // The leading FEFF marks the string as UTF-16BE, and the hex form needs no escaping: "A" gives
  // <FEFF0041>.
  std::string s = "<FEFF";
  for (char32_t c : DecodeUtf8(utf8))
    s += Utf16Hex(c);
  return s + ">";
}

int PdfWriter::AddFont(std::shared_ptr<const TrueTypeFont> font)
{
  // Compares pointers, not contents: the same font loaded twice as separate objects would be
  // embedded twice.
  for (std::size_t i = 0; i < FFonts.size(); ++i)
    if (FFonts[i].Font == font)
      return static_cast<int>(i);
  FFonts.push_back({std::move(font), {}});
  return static_cast<int>(FFonts.size() - 1);
}

int PdfWriter::AddImage(PdfImage image)
{
  FImages.push_back(std::move(image));
  return static_cast<int>(FImages.size() - 1);
}

void PdfWriter::AddPage(double widthPt, double heightPt)
{
  FPages.push_back({widthPt, heightPt, {}});
}

void PdfWriter::Append(std::string_view operators)
{
  if (FPages.empty())
    AddPage(595.28, 841.89);
  FPages.back().Content.append(operators);
}

std::string PdfWriter::EncodeText(int font, std::string_view utf8)
{
  FontEntry &f = FFonts.at(font);
  std::string s = "<";
  for (char32_t c : DecodeUtf8(utf8)) {
    std::uint16_t g = f.Font->Glyph(c);
    // Glyph 0 stands for a missing character; it is written but not recorded, or it would map back
    // to an arbitrary character when text is copied. If two characters share a glyph, emplace
    // keeps the first.
    if (g != 0)
      f.Used.emplace(g, c);
    s += Hex4(g);
  }
  return s + ">";
}

std::string PdfWriter::Finish()
{
  if (FPages.empty())
    AddPage(595.28, 841.89);

  // Object numbers: 1 catalogue, 2 page tree, 3 information, then the rest
  // in the order they are made.
  std::vector<std::string> objects(3);
  // The size after the push is the object's number, so the first one added is 4. An object must be
  // added before another can refer to it through this result.
  auto add = [&objects](std::string body) {
    objects.push_back(std::move(body));
    return static_cast<int>(objects.size());
  };
  auto ref = [](int n) { return std::to_string(n) + " 0 R"; };
  auto stream = [](const std::string &dict, const std::string &data) {
    return "<< " + dict + " /Length " + std::to_string(data.size()) + " >>\nstream\n" + data +
           "\nendstream";
  };

  std::string fontRes, imageRes;
  for (std::size_t i = 0; i < FFonts.size(); ++i) {
    const FontEntry &f = FFonts[i];
    const TrueTypeFont &t = *f.Font;
    // PDF glyph measures are in thousandths of the em: with 2048 units per em, an advance of 1024
    // becomes 500.
    double scale = 1000.0 / t.UnitsPerEm();
    std::set<std::uint16_t> glyphs;
    for (const auto &[g, c] : f.Used)
      glyphs.insert(g);
    std::string program = t.Subset(glyphs);
    std::string name = SubsetTag(f.Used, static_cast<int>(i)) + "+" + t.PostScriptName();
    int file = add(stream("/Filter /FlateDecode /Length1 " + std::to_string(program.size()),
                          Deflate(program)));
    // Descriptor flag bits: 32 nonsymbolic, 1 fixed pitch, 64 italic. A slanted monospaced face
    // gets 97.
    int flags = 32 | (t.FixedPitch() ? 1 : 0) | (t.ItalicAngle() != 0 ? 64 : 0);
    const auto &bb = t.BBox();
    int descriptor =
        add("<< /Type /FontDescriptor /FontName /" + name + " /Flags " + std::to_string(flags) +
            " /FontBBox [" + Num(bb[0] * scale) + " " + Num(bb[1] * scale) + " " +
            Num(bb[2] * scale) + " " + Num(bb[3] * scale) + "] /ItalicAngle " +
            Num(t.ItalicAngle()) + " /Ascent " + Num(t.Ascent() * scale) + " /Descent " +
            Num(t.Descent() * scale) + " /CapHeight " + Num(t.CapHeight() * scale) + " /StemV " +
            (t.Bold() ? "120" : "80") + " /FontFile2 " + ref(file) + " >>");
    // Lists a width for each recorded glyph. Glyph 0 is not among them and gets its width from /DW
    // below.
    std::string widths = "[";
    for (std::uint16_t g : glyphs)
      widths += std::to_string(g) + " [" + Num(t.Advance(g) * scale) + "] ";
    widths += "]";
    int cid = add("<< /Type /Font /Subtype /CIDFontType2 /BaseFont /" + name +
                  " /CIDSystemInfo << /Registry (Adobe) /Ordering (Identity) /Supplement 0 >>"
                  " /FontDescriptor " +
                  ref(descriptor) + " /DW " + Num(t.Advance(0) * scale) + " /W " + widths +
                  " /CIDToGIDMap /Identity >>");
    std::string cmap = ToUnicodeCMap(f.Used);
    int toUnicode = add(stream("/Filter /FlateDecode", Deflate(cmap)));
    int type0 = add("<< /Type /Font /Subtype /Type0 /BaseFont /" + name +
                    " /Encoding /Identity-H /DescendantFonts [" + ref(cid) + "] /ToUnicode " +
                    ref(toUnicode) + " >>");
    fontRes += "/" + FontResource(static_cast<int>(i)) + " " + ref(type0) + " ";
  }
  for (std::size_t i = 0; i < FImages.size(); ++i) {
    const PdfImage &img = FImages[i];
    std::string dict = "/Type /XObject /Subtype /Image /Width " + std::to_string(img.Width) +
                       " /Height " + std::to_string(img.Height) + " /BitsPerComponent " +
                       std::to_string(img.BitsPerComponent);
    std::string mask;
    // The mask is added before the picture that refers to it, and takes dict while that holds only
    // the size and depth, before the picture's own colour space and filter are appended.
    if (!img.SoftMask.empty())
      mask = " /SMask " +
             ref(add(stream(dict + " /ColorSpace /DeviceGray /Filter /FlateDecode", img.SoftMask)));
    dict += " /ColorSpace /" + img.ColorSpace + " /Filter /" + img.Filter;
    if (!img.Decode.empty())
      dict += " /Decode " + img.Decode;
    int obj = add(stream(dict + mask, img.Data));
    imageRes += "/" + ImageResource(static_cast<int>(i)) + " " + ref(obj) + " ";
  }
  int resources = add("<< /ProcSet [/PDF /Text /ImageB /ImageC /ImageI] /Font << " + fontRes +
                      ">> /XObject << " + imageRes + ">> >>");

  std::string kids;
  for (const Page &p : FPages) {
    int content = add(stream("/Filter /FlateDecode", Deflate(p.Content)));
    int page =
        add("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 " + Num(p.Width) + " " + Num(p.Height) +
            "] /Resources " + ref(resources) + " /Contents " + ref(content) + " >>");
    kids += ref(page) + " ";
  }
  objects[0] = "<< /Type /Catalog /Pages 2 0 R >>";
  objects[1] =
      "<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(FPages.size()) + " >>";
  std::string info = "<< /Producer " + TextString("Tervane kwpdf");
  if (!FTitle.empty())
    info += " /Title " + TextString(FTitle);
  if (!FAuthor.empty())
    info += " /Author " + TextString(FAuthor);
  if (!FCreator.empty())
    info += " /Creator " + TextString(FCreator);
  objects[2] = info + " >>";

  std::string out = "%PDF-1.4\n%\xE2\xE3\xCF\xD3\n";
  std::vector<std::size_t> offsets;
  for (std::size_t i = 0; i < objects.size(); ++i) {
    // Taken before the object is appended, so it points at the object's number.
    offsets.push_back(out.size());
    out += std::to_string(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
  }
  std::size_t xref = out.size();
  out += "xref\n0 " + std::to_string(objects.size() + 1) + "\n0000000000 65535 f \n";
  for (std::size_t off : offsets) {
    char buf[24];
    // Each entry must be exactly 20 bytes, as readers find entries by position: 10 digits, a
    // space, 5 digits, a space, "n", and the two-byte line end of space and newline.
    std::snprintf(buf, sizeof buf, "%010zu 00000 n \n", off);
    out += buf;
  }
  out += "trailer\n<< /Size " + std::to_string(objects.size() + 1) +
         " /Root 1 0 R /Info 3 0 R >>\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n";
  return out;
}

} // namespace kwpdf
