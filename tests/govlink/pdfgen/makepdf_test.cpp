#include "pdfcheck.h"
#include "pdfgen/pdfgen.h"

#include <zlib.h>

#include <gtest/gtest.h>

#include <cstdint>

namespace {

namespace fs = std::filesystem;
using pdfcheck::Near;

const std::array<int, 3> kWhite{255, 255, 255}, kBlack{0, 0, 0}, kRed{255, 0, 0}, kBlue{0, 0, 255},
    kGreen{0, 255, 0};

std::string Fixture(const std::string &name)
{
  return (kwtest::DataDir() / "govlink" / "pdfgen" / name).string();
}

class MakePdf : public ::testing::Test
{
protected:
  kwtest::TempDir Dir;
  fs::path Write(const std::string &json)
  {
    fs::path p = Dir.path() / "page.json";
    kwtest::WriteFile(p, json);
    return p;
  }
};

TEST_F(MakePdf, DrawsEveryKindOfElement)
{
  fs::path json = Write(R"({"elements": [
    {"type": "line", "x": 10, "y": 10, "x2": 100, "y2": 10, "thickness": 2, "color": "#00ff00"},
    {"type": "line", "x": 10, "y": 250, "x2": 100, "y2": 250},
    {"type": "rect", "x": 20, "y": 30, "width": 40, "height": 20, "fill_color": "#ff0000"},
    {"TYPE": "rect", "X": 80, "Y": 30, "Width": 40, "Height": 20, "fill_color": "#0000ff",
     "color": "#000000", "thickness": 1},
    {"type": "rect", "x": 140, "y": 30, "width": 40, "height": 20, "color": "red", "thickness": 1},
    {"type": "text", "x": 20, "y": 80, "text": "Zażółć gęślą jaźń"},
    {"type": "text", "x": 20, "y": 90, "text": "Kurier", "font": "Courier", "size": 20},
    {"type": "image", "x": 20, "y": 100, "width": 40, "height": 20, "path": ")" +
                        Fixture("red.jpg") + R"("},
    {"type": "image", "x": 80, "y": 100, "width": 20, "path": ")" +
                        Fixture("half-transparent.png") + R"("},
    {"type": "image", "x": 140, "y": 100, "path": ")" +
                        Fixture("red.jpg") + R"("},
    {"type": "image", "x": 140, "y": 140, "path": ""},
    {"type": "circle", "x": 50, "y": 50, "width": 10},
    {"type": "text", "x": 20, "y": 200, "text": "unknown keys pass", "shadow": true}
  ]})");
  auto out = pdfgen::GeneratePDF(json.string());
  ASSERT_TRUE(out) << out.error().Message();
  EXPECT_EQ(*out, json.string() + ".pdf");
  ASSERT_EQ(pdfcheck::Pages(*out), 1);

  std::string text = pdfcheck::Text(*out);
  for (const char *t : {"Zażółć gęślą jaźń", "Kurier", "unknown keys pass"})
    EXPECT_NE(text.find(t), std::string::npos) << t << "\n" << text;
  std::string fonts = pdfcheck::Tool({"pdffonts", *out});
  EXPECT_NE(fonts.find("LiberationSans "), std::string::npos) << "Arial by default\n" << fonts;
  EXPECT_NE(fonts.find("LiberationMono "), std::string::npos) << fonts;

  pdfcheck::Raster page(*out, 10);
  EXPECT_TRUE(Near(page.At(50, 10), kGreen));
  EXPECT_TRUE(Near(page.At(50, 10.8), kGreen)) << "2 mm wide";
  EXPECT_TRUE(Near(page.At(50, 250.15), kBlack)) << "thickness 0 draws 0.5 mm";
  EXPECT_TRUE(Near(page.At(50, 250.5), kWhite));
  // Fill only: red up to its edge, no border.
  EXPECT_TRUE(Near(page.At(40, 40), kRed));
  EXPECT_TRUE(Near(page.At(20.1, 40), kRed));
  // Fill and stroke: blue inside a black border.
  EXPECT_TRUE(Near(page.At(100, 40), kBlue));
  EXPECT_TRUE(Near(page.At(80, 40), kBlack));
  // An unreadable colour name strokes in black and fills nothing.
  EXPECT_TRUE(Near(page.At(140, 40), kBlack));
  EXPECT_TRUE(Near(page.At(160, 40), kWhite));
  // Images: stretched JPEG; PNG with its proportions and its transparency;
  // a JPEG at its own size (40 x 20 pixels at 96 dpi).
  EXPECT_TRUE(Near(page.At(58, 118), kRed));
  EXPECT_TRUE(Near(page.At(85, 118), kBlue));
  EXPECT_TRUE(Near(page.At(95, 110), kWhite)) << "the transparent half shows the page";
  EXPECT_TRUE(Near(page.At(85, 121), kWhite)) << "20 mm high, like its width";
  EXPECT_TRUE(Near(page.At(150, 104.5), kRed));
  EXPECT_TRUE(Near(page.At(151.5, 104.5), kWhite));
  EXPECT_TRUE(Near(page.At(145, 106), kWhite));
}

// An 8-bit RGB PNG of these pixels (three bytes each, rows top down).
std::string RgbPng(int width, int height, const std::string &pixels)
{
  auto be32 = [](std::uint32_t v) {
    return std::string{static_cast<char>(v >> 24), static_cast<char>(v >> 16),
                       static_cast<char>(v >> 8), static_cast<char>(v)};
  };
  auto chunk = [&](const std::string &type, const std::string &data) {
    const std::string body = type + data;
    const auto crc = crc32(0, reinterpret_cast<const Bytef *>(body.data()), body.size());
    return be32(static_cast<std::uint32_t>(data.size())) + body +
           be32(static_cast<std::uint32_t>(crc));
  };
  std::string raw;
  for (int y = 0; y < height; ++y)
    raw += '\0' + pixels.substr(static_cast<std::size_t>(y) * width * 3, width * 3);
  std::string packed(compressBound(raw.size()), '\0');
  uLongf n = packed.size();
  compress2(reinterpret_cast<Bytef *>(packed.data()), &n,
            reinterpret_cast<const Bytef *>(raw.data()), raw.size(), 6);
  packed.resize(n);
  return std::string("\x89PNG\r\n\x1A\n", 8) +
         chunk("IHDR", be32(width) + be32(height) + std::string("\x08\x02\0\0\0", 5)) +
         chunk("IDAT", packed) + chunk("IEND", "");
}

// A picture whose stream compresses to more than 64 KiB (200 x 200 pixels
// of noise) is placed whole: its last rows show their own colours.
TEST_F(MakePdf, APictureOfNoiseIsPlacedWhole)
{
  constexpr int side = 200;
  std::string pixels(side * side * 3, '\0');
  std::uint32_t seed = 12345;
  for (char &c : pixels) {
    seed = seed * 1664525u + 1013904223u;
    c = static_cast<char>(seed >> 24);
  }
  kwtest::WriteFile(Dir.path() / "noise.png", RgbPng(side, side, pixels));
  // Half a millimetre a pixel, at ten raster pixels a millimetre: each
  // picture pixel is five raster pixels wide, which poppler does not smooth.
  auto out = pdfgen::GeneratePDF(Write(R"({"elements": [{"type": "image", "x": 10, "y": 10, )"
                                       R"("width": 100, "height": 100, "path": ")" +
                                       (Dir.path() / "noise.png").string() + "\"}]}")
                                     .string());
  ASSERT_TRUE(out) << out.error().Message();
  pdfcheck::Raster page(*out, 10);
  for (const auto &[x, y] : std::initializer_list<std::pair<int, int>>{
           {0, 0}, {199, 0}, {77, 60}, {5, 120}, {150, 150}, {0, 199}, {100, 199}, {199, 199}}) {
    const std::size_t at = (static_cast<std::size_t>(y) * side + x) * 3;
    const std::array<int, 3> want{static_cast<unsigned char>(pixels[at]),
                                  static_cast<unsigned char>(pixels[at + 1]),
                                  static_cast<unsigned char>(pixels[at + 2])};
    EXPECT_TRUE(Near(page.At(10 + 0.5 * x + 0.25, 10 + 0.5 * y + 0.25), want, 8))
        << "pixel " << x << ", " << y;
  }
}

// A thickness below zero is no width: drawn as one of 0, half a millimetre.
TEST_F(MakePdf, ANegativeThicknessDrawsTheDefaultWidth)
{
  auto out = pdfgen::GeneratePDF(Write(R"({"elements": [
    {"type": "line", "x": 10, "y": 20, "x2": 100, "y2": 20, "thickness": -2},
    {"type": "rect", "x": 120, "y": 20, "width": 40, "height": 20, "color": "#0000ff",
     "thickness": -3}
  ]})")
                                     .string());
  ASSERT_TRUE(out) << out.error().Message();
  pdfcheck::Raster page(*out, 10);
  EXPECT_TRUE(Near(page.At(50, 20.15), kBlack));
  EXPECT_TRUE(Near(page.At(50, 19.85), kBlack));
  EXPECT_TRUE(Near(page.At(50, 20.5), kWhite));
  EXPECT_TRUE(Near(page.At(50, 19.5), kWhite));
  EXPECT_TRUE(Near(page.At(140, 20.15), kBlue));
  EXPECT_TRUE(Near(page.At(140, 20.6), kWhite));
  EXPECT_TRUE(Near(page.At(120.15, 30), kBlue));
  EXPECT_TRUE(Near(page.At(119.4, 30), kWhite));
}

TEST_F(MakePdf, EmptyListGivesOneBlankA4Page)
{
  auto out = pdfgen::GeneratePDF(Write(R"({"elements": []})").string());
  ASSERT_TRUE(out) << out.error().Message();
  std::string info = pdfcheck::Tool({"pdfinfo", *out});
  EXPECT_NE(info.find("Pages:           1"), std::string::npos) << info;
  EXPECT_NE(info.find("(A4)"), std::string::npos) << info;
  EXPECT_EQ(pdfcheck::Text(*out), "\f");
}

TEST_F(MakePdf, FailuresNameTheirStep)
{
  struct Case
  {
    const char *Json; // nullptr: no file at all
    const char *Prefix;
  } cases[] = {
      {nullptr, "failed to read JSON file: "},
      {"{\"elements\": [", "failed to parse JSON: "},
      {R"({"elements": [{"type": "line", "x": "10"}]})", "failed to parse JSON: "},
      {R"({"elements": {"type": "line"}})", "failed to parse JSON: "},
      {R"({"elements": [{"type": "image", "path": "/nonexistent/a.png"}]})",
       "failed to write PDF: cannot read image file: open /nonexistent/a.png: "},
      {R"({"elements": [{"type": "text", "text": "x", "font": "Wingdings"}]})",
       "failed to write PDF: unknown font family \"Wingdings\""},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.Json ? c.Json : "(no file)");
    fs::path json = c.Json ? Write(c.Json) : Dir.path() / "missing.json";
    auto out = pdfgen::GeneratePDF(json.string());
    ASSERT_FALSE(out);
    EXPECT_TRUE(out.error().Message().starts_with(c.Prefix)) << out.error().Message();
    EXPECT_FALSE(fs::exists(json.string() + ".pdf"));
  }
  // A damaged GIF or PNG is refused with its name and the decoder's reason.
  kwtest::WriteFile(Dir.path() / "a.gif", "GIF89a");
  kwtest::WriteFile(Dir.path() / "b.png", "\x89PNG broken");
  for (const char *name : {"a.gif", "b.png"}) {
    auto out = pdfgen::GeneratePDF(Write(R"({"elements": [{"type": "image", "path": ")" +
                                         (Dir.path() / name).string() + "\"}]}")
                                       .string());
    ASSERT_FALSE(out);
    EXPECT_TRUE(out.error().Message().starts_with("failed to write PDF: "))
        << out.error().Message();
    EXPECT_NE(out.error().Message().find(name), std::string::npos) << out.error().Message();
  }
}

TEST(HexToRgb, OnlyHashAndSixDigits)
{
  struct Case
  {
    const char *In;
    std::array<int, 3> Out;
  } cases[] = {
      {"#ff0000", {255, 0, 0}}, {"#00FF7f", {0, 255, 127}},
      {"#000000", {0, 0, 0}},   {"red", {0, 0, 0}},
      {"#f00", {0, 0, 0}},      {"ff00000", {0, 0, 0}},
      {"#ffzz00", {255, 0, 0}}, // reading stops at the first bad pair
      {"#zz00ff", {0, 0, 0}},   {"", {0, 0, 0}},
  };
  for (const Case &c : cases)
    EXPECT_EQ(pdfgen::hexToRGB(c.In), c.Out) << c.In;
}

} // namespace
