// The size a decoded picture may have, whatever its file's header claims.
#include "common/pdfimage.h"

#include <gtest/gtest.h>

TEST(PictureSize, FitsUpToOneHundredMillionPixels)
{
  const struct
  {
    unsigned long long Width, Height;
    bool Fits;
  } cases[] = {
      {1, 1, true},
      {10000, 10000, true},
      {100000000, 1, true},
      {1, 100000000, true},
      {10001, 10000, false},
      {100000001, 1, false},
      {65535, 65535, false},
      // A product that wraps past 2^64 to a small number.
      {4294967296ULL, 4294967296ULL, false},
      {18446744073709551615ULL, 2, false},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(std::to_string(c.Width) + " x " + std::to_string(c.Height));
    const std::string why = kwpdf::PictureTooLarge(c.Width, c.Height);
    EXPECT_EQ(why.empty(), c.Fits) << why;
  }
  EXPECT_EQ(kwpdf::PictureTooLarge(10001, 10000),
            "a picture of 10001 x 10000 pixels is larger than 100000000 pixels");
}
