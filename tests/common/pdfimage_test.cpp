// The memory a decoded picture may take, whatever its file's header claims,
// and the compression of every PDF stream.
#include "common/pdfimage.h"
#include "support/boundedinputs.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdint>
#include <fstream>

TEST(PictureSize, HoldsUpToFortyMillionBytesOfSamples)
{
  const struct
  {
    unsigned long long Width, Height;
    unsigned Channels;
    bool Fits;
  } cases[] = {
      {1, 1, 4, true},
      // An A4 page at 300 dpi in colour with its mask.
      {2480, 3508, 4, true},
      {10000, 1000, 4, true},
      {10001, 1000, 4, false},
      {40000000, 1, 1, true},
      {1, 40000000, 1, true},
      {40000001, 1, 1, false},
      {6324, 6324, 1, true},
      {6325, 6325, 1, false},
      {6324, 6324, 2, false},
      // What a 43-byte GIF's screen claims.
      {10000, 10000, 4, false},
      // A product that wraps past 2^64 to a small number.
      {4294967296ULL, 4294967296ULL, 1, false},
      {18446744073709551615ULL, 2, 1, false},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(std::to_string(c.Width) + " x " + std::to_string(c.Height) + " x " +
                 std::to_string(c.Channels));
    const std::string why = kwpdf::PictureTooLarge(c.Width, c.Height, c.Channels);
    EXPECT_EQ(why.empty(), c.Fits) << why;
  }
  EXPECT_EQ(kwpdf::PictureTooLarge(10001, 1000, 4),
            "a picture of 10001 x 1000 pixels in 4 channels is larger than the 40000000 bytes a "
            "picture may hold");
}

// Bytes that do not compress: deflate's output is larger than its input.
std::string Noise(std::size_t n, std::uint32_t seed)
{
  std::string s(n, '\0');
  for (char &c : s) {
    seed ^= seed << 13;
    seed ^= seed >> 17;
    seed ^= seed << 5;
    c = static_cast<char>(seed >> 24);
  }
  return s;
}

// A stream of any size comes out whole, also one whose compressed form
// takes many of the compressor's output chunks (a picture, a font program).
TEST(Deflate, StreamsOfAnySizeInflateBackWhole)
{
  for (std::size_t n : {std::size_t(0), std::size_t(1), std::size_t(65536), std::size_t(70000),
                        std::size_t(300000)})
    for (int level : {0, 6, 9}) {
      SCOPED_TRACE(std::to_string(n) + " bytes at level " + std::to_string(level));
      const std::string data = Noise(n, 0x9E3779B9u + static_cast<std::uint32_t>(n));
      for (int pass = 0; pass < 2; ++pass) {
        const std::string packed = kwpdf::Deflate(data, level);
        if (n >= 70000) {
          EXPECT_GT(packed.size(), 65536u);
        }
        std::string back(n + 1, '\0');
        uLongf got = back.size();
        ASSERT_EQ(uncompress(reinterpret_cast<Bytef *>(back.data()), &got,
                             reinterpret_cast<const Bytef *>(packed.data()), packed.size()),
                  Z_OK);
        back.resize(got);
        EXPECT_TRUE(back == data) << "inflated to " << got << " bytes";
      }
    }
}

namespace {

std::string Chunk(const char *type, const std::string &data, std::uint32_t claimed)
{
  std::string c;
  for (int s = 24; s >= 0; s -= 8)
    c += static_cast<char>(claimed >> s);
  c += std::string(type, 4) + data;
  const uLong crc = crc32(crc32(0, nullptr, 0), reinterpret_cast<const Bytef *>(c.data() + 4),
                          static_cast<uInt>(4 + data.size()));
  for (int s = 24; s >= 0; s -= 8)
    c += static_cast<char>(crc >> s);
  return c;
}

// A 1 x 1 red picture with `head` before its pixels and `tail` after them.
std::string RedPixelPng(const std::string &head, const std::string &tail, bool withEnd)
{
  const std::string ihdr("\0\0\0\1\0\0\0\1\x08\x02\0\0\0", 13);
  const std::string row("\0\xFF\0\0", 4);
  std::string z(64, '\0');
  uLongf zl = z.size();
  compress(reinterpret_cast<Bytef *>(z.data()), &zl, reinterpret_cast<const Bytef *>(row.data()),
           row.size());
  z.resize(zl);
  return "\x89PNG\r\n\x1A\n" + Chunk("IHDR", ihdr, 13) + head + Chunk("IDAT", z, zl) + tail +
         (withEnd ? Chunk("IEND", "", 0) : "");
}

} // namespace

// A chunk whose length claims more than the file holds is where the file
// ends: nothing is allocated for what it claims, and a picture before it
// still reads.
TEST(PngChunks, AClaimPastTheFileAllocatesNothing)
{
  const std::string text = "Comment" + std::string(1, '\0') + std::string(200, 'a');
  const struct
  {
    const char *What;
    std::string File;
    bool Reads;
  } cases[] = {
      {"a text claiming 2 GB before the picture",
       RedPixelPng(Chunk("tEXt", text, 0x7FFFFFFF), "", true), false},
      {"a text claiming 50 MB before the picture",
       RedPixelPng(Chunk("tEXt", text, 50'000'000), "", true), false},
      {"a text claiming 2 GB after the picture",
       RedPixelPng("", Chunk("tEXt", text, 0x7FFFFFFF), true), true},
      {"the same without an end", RedPixelPng("", Chunk("tEXt", text, 0x7FFFFFFF), false), true},
      {"a picture without an end", RedPixelPng("", "", false), true},
      {"a whole picture", RedPixelPng(Chunk("tEXt", text, text.size()), "", true), true},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.What);
    for (int pass = 0; pass < 2; ++pass) {
      const long before = kwtest::VmPeakKb();
      auto img = kwpdf::LoadPng(c.File);
      EXPECT_LT(kwtest::VmPeakKb() - before, 100 * 1024);
      ASSERT_EQ(bool(img), c.Reads) << (img ? "" : img.error());
      if (img) {
        EXPECT_EQ(img->Width, 1);
        EXPECT_EQ(img->Height, 1);
      }
    }
  }
}
