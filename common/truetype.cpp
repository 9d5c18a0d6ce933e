/*
 * Parses a TrueType font held in memory, measures text with it and writes a smaller font of chosen
 * glyphs. Load and FromBytes both lead to Parse, which checks the table directory and fills the
 * metrics, advances and character map; a font is handed out only when that succeeds, and then as
 * const. Measuring goes from UTF-8 to characters, to glyph numbers, to advances. Subset goes back
 * to the raw tables and relies on the bounds Parse has checked. Numbers in the file are
 * big-endian, hence the small readers and writers at the top.
 */
#include "common/truetype.h"
#include "common/readfile.h"

#include <algorithm>
#include <cstring>

namespace kwpdf {

namespace {

// A read past the end gives 0 instead of failing, so a field missing from a short table counts as
// zero. S16 and U32 inherit this.
std::uint16_t U16(std::string_view d, std::size_t at)
{
  if (at + 2 > d.size())
    return 0;
  return static_cast<std::uint16_t>((static_cast<unsigned char>(d[at]) << 8) |
                                    static_cast<unsigned char>(d[at + 1]));
}
std::int16_t S16(std::string_view d, std::size_t at)
{
  return static_cast<std::int16_t>(U16(d, at));
}
std::uint32_t U32(std::string_view d, std::size_t at)
{
  return (static_cast<std::uint32_t>(U16(d, at)) << 16) | U16(d, at + 2);
}

// Overwrites in place, so both bytes must already exist in d; Append16 is the one that grows the
// string.
void Put16(std::string &d, std::size_t at, std::uint16_t v)
{
  d[at] = static_cast<char>(v >> 8);
  d[at + 1] = static_cast<char>(v & 0xFF);
}
void Put32(std::string &d, std::size_t at, std::uint32_t v)
{
  Put16(d, at, static_cast<std::uint16_t>(v >> 16));
  Put16(d, at + 2, static_cast<std::uint16_t>(v & 0xFFFF));
}
void Append16(std::string &d, std::uint16_t v)
{
  d.push_back(static_cast<char>(v >> 8));
  d.push_back(static_cast<char>(v & 0xFF));
}
void Append32(std::string &d, std::uint32_t v)
{
  Append16(d, static_cast<std::uint16_t>(v >> 16));
  Append16(d, static_cast<std::uint16_t>(v & 0xFFFF));
}

// Sums big-endian 32-bit words modulo 2^32, a short last word being filled with zeros: 01 02 03 04
// 05 gives 0x01020304 + 0x05000000 = 0x06020304.
std::uint32_t Checksum(std::string_view d)
{
  std::uint32_t sum = 0;
  for (std::size_t i = 0; i < d.size(); i += 4) {
    std::uint32_t v = 0;
    for (std::size_t j = 0; j < 4; ++j)
      v = (v << 8) | (i + j < d.size() ? static_cast<unsigned char>(d[i + j]) : 0u);
    sum += v;
  }
  return sum;
}

} // namespace

std::u32string DecodeUtf8(std::string_view s)
{
  std::u32string out;
  out.reserve(s.size());
  for (std::size_t i = 0; i < s.size();) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    // The lead byte's high bits give the length: 0xC4 >> 5 is 6, so two bytes. A stray
    // continuation byte, or 0xF8 and above, gives 0 and is rejected.
    int len = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
    char32_t cp = len == 1 ? c : len == 2 ? (c & 0x1F) : len == 3 ? (c & 0x0F) : (c & 0x07);
    bool ok = len > 0 && i + static_cast<std::size_t>(len) <= s.size();
    for (int k = 1; ok && k < len; ++k) {
      unsigned char cc = static_cast<unsigned char>(s[i + static_cast<std::size_t>(k)]);
      if ((cc >> 6) != 2)
        ok = false;
      else
        cp = (cp << 6) | (cc & 0x3F);
    }
    // Overlong forms, surrogates and values past U+10FFFF are no characters.
    if (ok && ((len == 2 && cp < 0x80) || (len == 3 && cp < 0x800) ||
               (len == 4 && (cp < 0x10000 || cp > 0x10FFFF)) || (cp >= 0xD800 && cp <= 0xDFFF)))
      ok = false;
    // Only one byte is skipped, so a cut sequence gives one U+FFFD for each of its bytes and a
    // good character right after it is still read.
    if (!ok) {
      out.push_back(0xFFFD);
      ++i;
      continue;
    }
    out.push_back(cp);
    i += static_cast<std::size_t>(len);
  }
  return out;
}

// The reverse of DecodeUtf8: U+0105 becomes 0xC0 | 4 and 0x80 | 5, the bytes C4 85.
std::string EncodeUtf8(char32_t c)
{
  std::string s;
  if (c < 0x80) {
    s.push_back(static_cast<char>(c));
  } else if (c < 0x800) {
    s.push_back(static_cast<char>(0xC0 | (c >> 6)));
    s.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else if (c < 0x10000) {
    s.push_back(static_cast<char>(0xE0 | (c >> 12)));
    s.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    s.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else {
    s.push_back(static_cast<char>(0xF0 | (c >> 18)));
    s.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
    s.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    s.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  }
  return s;
}

std::expected<std::shared_ptr<const TrueTypeFont>, std::string>
TrueTypeFont::Load(const std::filesystem::path &path)
{
  auto data = kwfile::ReadRegularFile(path, kwfile::KFontFileBound, true);
  if (!data)
    return std::unexpected("cannot read font file: " + data.error());
  return FromBytes(std::move(*data), path.string());
}

std::expected<std::shared_ptr<const TrueTypeFont>, std::string>
TrueTypeFont::FromBytes(std::string data, std::string origin)
{
  std::shared_ptr<TrueTypeFont> font(new TrueTypeFont);
  // Both must be set before Parse, which reads the data and names the origin in its errors.
  font->FData = std::move(data);
  font->FOrigin = std::move(origin);
  if (auto r = font->Parse(); !r)
    return std::unexpected(r.error());
  return font;
}

// The view points into FData and is valid only as long as the font. A missing table gives an empty
// view.
std::string_view TrueTypeFont::TableData(const char *tag) const
{
  auto it = FTables.find(tag);
  if (it == FTables.end())
    return {};
  return std::string_view(FData).substr(it->second.Offset, it->second.Length);
}

std::expected<void, std::string> TrueTypeFont::Parse()
{
  auto bad = [this](const std::string &why) {
    return std::unexpected("font file " + FOrigin + " is not usable: " + why);
  };
  std::string_view d = FData;
  if (d.size() < 12)
    return bad("too short");
  std::uint32_t version = U32(d, 0);
  if (version != 0x00010000 && version != 0x74727565) // TrueType outlines only
    return bad("not a TrueType font");
  std::uint16_t numTables = U16(d, 4);
  if (12 + 16u * numTables > d.size())
    return bad("table directory cut short");
  for (std::uint16_t i = 0; i < numTables; ++i) {
    std::size_t rec = 12 + 16u * i;
    Table t{U32(d, rec + 8), U32(d, rec + 12)};
    // Added in 64 bits, so that a large offset and length cannot wrap round and pass. TableData
    // cuts its views without checking again.
    if (static_cast<std::uint64_t>(t.Offset) + t.Length > d.size())
      return bad("table outside the file");
    FTables[std::string(d.substr(rec, 4))] = t;
  }
  for (const char *need : {"head", "hhea", "hmtx", "maxp", "cmap", "loca", "glyf"})
    if (!FTables.count(need))
      return bad(std::string("no ") + need + " table");

  std::string_view head = TableData("head");
  // 54 bytes cover the fields read here and those Subset overwrites at 8 and 50.
  if (head.size() < 54)
    return bad("head table too short");
  FUnitsPerEm = U16(head, 18);
  // CharWidth and TextWidth divide by this.
  if (FUnitsPerEm == 0)
    return bad("zero units per em");
  FBBox = {S16(head, 36), S16(head, 38), S16(head, 40), S16(head, 42)};
  std::uint16_t macStyle = U16(head, 44);
  FBold = macStyle & 1;
  FItalic = macStyle & 2;
  FLongLoca = S16(head, 50) == 1;

  std::string_view maxp = TableData("maxp");
  FGlyphCount = U16(maxp, 4);

  std::string_view hhea = TableData("hhea");
  FAscent = S16(hhea, 4);
  FDescent = S16(hhea, 6);
  std::uint16_t numHMetrics = U16(hhea, 34);
  std::string_view hmtx = TableData("hmtx");
  if (numHMetrics == 0 || hmtx.size() < 4u * numHMetrics)
    return bad("hmtx table too short");
  FAdvances.resize(FGlyphCount);
  // Glyphs past the last metric share its advance: with 3 metrics, glyph 7 uses entry 2. An entry
  // is 4 bytes, the advance first.
  for (std::uint16_t g = 0; g < FGlyphCount; ++g)
    FAdvances[g] = U16(hmtx, 4u * std::min<std::uint16_t>(g, numHMetrics - 1));

  FCapHeight = FAscent;
  if (std::string_view os2 = TableData("OS/2"); os2.size() >= 90 && U16(os2, 0) >= 2)
    FCapHeight = S16(os2, 88);
  if (std::string_view post = TableData("post"); post.size() >= 16) {
    // Signed 16.16 fixed point: 0xFFF40000 is -786432, which gives -12 degrees.
    FItalicAngle = static_cast<double>(static_cast<std::int32_t>(U32(post, 4))) / 65536.0;
    FFixedPitch = U32(post, 12) != 0;
  }

  // PostScript name: name 6, Windows (UTF-16BE) or Macintosh (Roman) record.
  if (std::string_view name = TableData("name"); name.size() >= 6) {
    std::uint16_t count = U16(name, 2), strings = U16(name, 4);
    for (std::uint16_t i = 0; i < count && FPostScriptName.empty(); ++i) {
      std::size_t rec = 6 + 12u * i;
      if (rec + 12 > name.size() || U16(name, rec + 6) != 6)
        continue;
      std::uint16_t platform = U16(name, rec), len = U16(name, rec + 8), off = U16(name, rec + 10);
      // The start is held to the table's size, since substr throws beyond it; a length that is too
      // long is merely cut.
      std::string_view s = name.substr(std::min<std::size_t>(name.size(), strings + off), len);
      std::string out;
      if (platform == 3 || platform == 0) {
        // Keeps the low byte of each UTF-16BE unit, so 00 41 gives "A".
        for (std::size_t k = 0; k + 1 < s.size(); k += 2)
          out.push_back(s[k + 1]);
      } else {
        out = s;
      }
      FPostScriptName = out;
    }
  }
  // Only characters PDF names allow.
  std::erase_if(FPostScriptName, [](char c) {
    // Bytes from 0x80 up go too: they are below the space where char is signed and above the tilde
    // where it is not.
    return c <= ' ' || c > '~' || std::strchr("()<>[]{}/%#", c) != nullptr;
  });
  if (FPostScriptName.empty())
    FPostScriptName = "Font";

  // Character map: the Unicode subtable, full repertoire (format 12) first.
  std::string_view cmap = TableData("cmap");
  std::uint16_t subtables = U16(cmap, 2);
  std::size_t best = 0;
  int bestRank = 0;
  for (std::uint16_t i = 0; i < subtables; ++i) {
    std::size_t rec = 4 + 8u * i;
    std::uint16_t platform = U16(cmap, rec), encoding = U16(cmap, rec + 2);
    std::uint32_t off = U32(cmap, rec + 4);
    if (off >= cmap.size())
      continue;
    std::uint16_t format = U16(cmap, off);
    int rank = 0;
    if (format == 12 && (platform == 3 || platform == 0))
      rank = 3;
    else if (format == 4 && ((platform == 3 && encoding == 1) || platform == 0))
      rank = 2;
    // Strictly greater, so the first of equally ranked subtables wins.
    if (rank > bestRank) {
      bestRank = rank;
      best = off;
    }
  }
  if (bestRank == 0)
    return bad("no Unicode character map");
  std::string_view sub = cmap.substr(best);
  if (U16(sub, 0) == 12) {
    std::uint32_t groups = U32(sub, 12);
    for (std::uint32_t gidx = 0; gidx < groups; ++gidx) {
      std::size_t at = 16 + 12u * gidx;
      if (at + 12 > sub.size())
        break;
      std::uint32_t start = U32(sub, at), end = U32(sub, at + 4), glyph = U32(sub, at + 8);
      // Glyph numbers run along with the characters: a group from 0x41 at glyph 36 maps 0x43 to
      // 38. Without the cap at 0x10FFFF, a group ending at 0xFFFFFFFF would never finish.
      for (std::uint32_t c = start; c <= end && c <= 0x10FFFF; ++c, ++glyph)
        if (glyph < FGlyphCount)
          FCmap.emplace(c, static_cast<std::uint16_t>(glyph));
    }
  } else {
    // Format 4 stores twice the segment count, then four parallel arrays with two spare bytes
    // after the first. Three segments put them at 14, 22, 28 and 34.
    std::uint16_t segs = U16(sub, 6) / 2;
    std::size_t ends = 14, starts = 16 + 2u * segs, deltas = starts + 2u * segs,
                ranges = deltas + 2u * segs;
    for (std::uint16_t s = 0; s < segs; ++s) {
      std::uint16_t end = U16(sub, ends + 2u * s), start = U16(sub, starts + 2u * s);
      std::uint16_t delta = U16(sub, deltas + 2u * s), range = U16(sub, ranges + 2u * s);
      for (std::uint32_t c = start; c <= end && c != 0xFFFF; ++c) {
        std::uint16_t glyph;
        if (range == 0) {
          // The sum wraps at 65536, which lets delta act as a negative number: 0x41 with 0xFFE3
          // gives glyph 36.
          glyph = static_cast<std::uint16_t>(c + delta);
        } else {
          // The range value is an offset counted from its own place in the array, not from the
          // start of the subtable.
          std::size_t at = ranges + 2u * s + range + 2u * (c - start);
          glyph = U16(sub, at);
          // A stored 0 means no glyph and must stay 0, so delta is not added to it.
          if (glyph != 0)
            glyph = static_cast<std::uint16_t>(glyph + delta);
        }
        if (glyph != 0 && glyph < FGlyphCount)
          FCmap.emplace(static_cast<char32_t>(c), glyph);
      }
    }
  }
  // One entry more than there are glyphs, because a glyph ends where the next begins: 100 glyphs
  // with short offsets need 202 bytes.
  std::size_t locaSize = (FLongLoca ? 4u : 2u) * (FGlyphCount + 1u);
  if (TableData("loca").size() < locaSize)
    return bad("loca table too short");
  return {};
}

std::uint16_t TrueTypeFont::Glyph(char32_t c) const
{
  auto it = FCmap.find(c);
  return it == FCmap.end() ? 0 : it->second;
}

int TrueTypeFont::Advance(std::uint16_t glyph) const
{
  return glyph < FAdvances.size() ? FAdvances[glyph] : 0;
}

double TrueTypeFont::CharWidth(char32_t c, double size) const
{
  return Advance(Glyph(c)) * size / FUnitsPerEm;
}

double TrueTypeFont::TextWidth(std::string_view utf8, double size) const
{
  // Added up in whole font units and scaled once, so no rounding builds up along the text.
  long units = 0;
  for (char32_t c : DecodeUtf8(utf8))
    units += Advance(Glyph(c));
  return static_cast<double>(units) * size / FUnitsPerEm;
}

std::string TrueTypeFont::Subset(const std::set<std::uint16_t> &wanted) const
{
  std::string_view loca = TableData("loca"), glyf = TableData("glyf");
  auto glyphRange = [&](std::uint16_t g) -> std::pair<std::uint32_t, std::uint32_t> {
    // Short entries hold half the offset: a stored 50 means byte 100.
    std::uint32_t a = FLongLoca ? U32(loca, 4u * g) : 2u * U16(loca, 2u * g);
    std::uint32_t b = FLongLoca ? U32(loca, 4u * (g + 1u)) : 2u * U16(loca, 2u * (g + 1u));
    // A reversed or outside range counts as an empty glyph, which keeps the subtraction and substr
    // on the result in bounds.
    if (b < a || b > glyf.size())
      return {0, 0};
    return {a, b};
  };

  // Composite glyphs bring the glyphs they are built from.
  std::set<std::uint16_t> keep;
  std::vector<std::uint16_t> todo(wanted.begin(), wanted.end());
  todo.push_back(0); // the missing-glyph box is always kept
  while (!todo.empty()) {
    std::uint16_t g = todo.back();
    todo.pop_back();
    // A glyph already kept is not expanded again, so composites that refer to each other still
    // come to an end.
    if (g >= FGlyphCount || !keep.insert(g).second)
      continue;
    auto [a, b] = glyphRange(g);
    // A negative contour count marks a composite glyph; its component records follow the 10-byte
    // header.
    if (b - a < 10 || S16(glyf, a) >= 0)
      continue;
    std::size_t at = a + 10;
    for (;;) {
      if (at + 4 > b)
        break;
      std::uint16_t flags = U16(glyf, at), component = U16(glyf, at + 2);
      todo.push_back(component);
      // The record's length depends on its flags: wide arguments, then one scale, two, or a 2x2
      // matrix. Flags 0x0021 mean 8 bytes with another record to follow.
      at += 4 + ((flags & 0x0001) ? 4 : 2);
      if (flags & 0x0008)
        at += 2;
      else if (flags & 0x0040)
        at += 4;
      else if (flags & 0x0080)
        at += 8;
      if (!(flags & 0x0020))
        break;
    }
  }

  std::string newGlyf, newLoca;
  for (std::uint32_t g = 0; g < FGlyphCount; ++g) {
    // Written for dropped glyphs too: theirs equals the next offset, so they are empty and the
    // numbering stays.
    Append32(newLoca, static_cast<std::uint32_t>(newGlyf.size()));
    if (!keep.count(static_cast<std::uint16_t>(g)))
      continue;
    auto [a, b] = glyphRange(static_cast<std::uint16_t>(g));
    newGlyf.append(glyf.substr(a, b - a));
    while (newGlyf.size() % 4)
      newGlyf.push_back('\0');
  }
  Append32(newLoca, static_cast<std::uint32_t>(newGlyf.size()));

  std::string newHead(TableData("head"));
  // Must be zero while the checksums are taken.
  Put32(newHead, 8, 0);  // checkSumAdjustment, set below
  // newLoca is written with 32-bit offsets whatever the source font used.
  Put16(newHead, 50, 1); // long loca offsets

  // The map keeps the tags sorted, as the table directory requires. The character map and names
  // are not carried over, so the result is addressed by glyph number.
  std::map<std::string, std::string> tables;
  for (const char *tag : {"cvt ", "fpgm", "hhea", "hmtx", "maxp", "prep"})
    if (FTables.count(tag))
      tables[tag] = std::string(TableData(tag));
  tables["glyf"] = std::move(newGlyf);
  tables["head"] = std::move(newHead);
  tables["loca"] = std::move(newLoca);

  std::uint16_t n = static_cast<std::uint16_t>(tables.size());
  std::uint16_t entrySelector = 0;
  // Finds the largest power of two within n: 9 tables give selector 3, search range 128 and a
  // remainder of 16.
  while ((2u << entrySelector) <= n)
    ++entrySelector;
  std::uint16_t searchRange = static_cast<std::uint16_t>(16u << entrySelector);
  std::string out;
  Append32(out, 0x00010000);
  Append16(out, n);
  Append16(out, searchRange);
  Append16(out, entrySelector);
  Append16(out, static_cast<std::uint16_t>(16u * n - searchRange));
  std::size_t dir = out.size();
  // The directory's space comes first, so each record can be filled in as its body is appended.
  out.resize(dir + 16u * n);
  std::size_t headAt = 0, i = 0;
  for (auto &[tag, body] : tables) {
    std::size_t rec = dir + 16u * i++;
    out.replace(rec, 4, tag);
    Put32(out, rec + 4, Checksum(body));
    // Taken before the body is appended, so it is the body's offset; the length leaves out the
    // padding.
    Put32(out, rec + 8, static_cast<std::uint32_t>(out.size()));
    Put32(out, rec + 12, static_cast<std::uint32_t>(body.size()));
    if (tag == "head")
      headAt = out.size();
    out += body;
    while (out.size() % 4)
      out.push_back('\0');
  }
  // Comes last, over the finished file with this field still zero, so that the whole file then
  // sums to 0xB1B0AFBA.
  Put32(out, headAt + 8, 0xB1B0AFBAu - Checksum(out));
  return out;
}

} // namespace kwpdf
