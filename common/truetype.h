#pragma once

#include <array>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

// A TrueType font file read for measuring text and embedding it in a PDF:
// character map, advance widths, the metrics a font descriptor needs, and a
// subset that keeps glyph numbers (unused glyphs are emptied).
namespace kwpdf {

class TrueTypeFont
{
public:
  static std::expected<std::shared_ptr<const TrueTypeFont>, std::string>
  Load(const std::filesystem::path &path);
  static std::expected<std::shared_ptr<const TrueTypeFont>, std::string>
  FromBytes(std::string data, std::string origin);

  // Glyph of a character; 0 (the missing-glyph box) when the font has none.
  std::uint16_t Glyph(char32_t c) const;
  // Advance width of a glyph in font units.
  int Advance(std::uint16_t glyph) const;
  // Width of UTF-8 text at a font size, in the size's unit.
  double TextWidth(std::string_view utf8, double size) const;
  double CharWidth(char32_t c, double size) const;

  int UnitsPerEm() const { return FUnitsPerEm; }
  int Ascent() const { return FAscent; }
  int Descent() const { return FDescent; }
  int CapHeight() const { return FCapHeight; }
  const std::array<int, 4> &BBox() const { return FBBox; }
  double ItalicAngle() const { return FItalicAngle; }
  bool FixedPitch() const { return FFixedPitch; }
  bool Bold() const { return FBold; }
  bool Italic() const { return FItalic; }
  const std::string &PostScriptName() const { return FPostScriptName; }
  const std::string &Data() const { return FData; }
  std::uint16_t GlyphCount() const { return FGlyphCount; }

  // A font file holding only the given glyphs (and those composite glyphs
  // are made of); glyph numbers stay as they are.
  std::string Subset(const std::set<std::uint16_t> &glyphs) const;

private:
  TrueTypeFont() = default;
  std::expected<void, std::string> Parse();
  struct Table
  {
    std::uint32_t Offset = 0, Length = 0;
  };
  std::string_view TableData(const char *tag) const;

  std::string FData, FOrigin;
  std::map<std::string, Table> FTables;
  std::unordered_map<char32_t, std::uint16_t> FCmap;
  std::vector<std::uint16_t> FAdvances;
  std::uint16_t FGlyphCount = 0;
  int FUnitsPerEm = 1000, FAscent = 0, FDescent = 0, FCapHeight = 0;
  std::array<int, 4> FBBox{};
  double FItalicAngle = 0;
  bool FFixedPitch = false, FBold = false, FItalic = false, FLongLoca = false;
  std::string FPostScriptName;
};

// Decodes UTF-8; a byte that starts no valid sequence gives U+FFFD.
std::u32string DecodeUtf8(std::string_view s);
std::string EncodeUtf8(char32_t c);

} // namespace kwpdf
