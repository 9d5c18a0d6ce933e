// The memory a decoded picture may take, whatever its file's header claims.
#include "common/pdfimage.h"

#include <gtest/gtest.h>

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
