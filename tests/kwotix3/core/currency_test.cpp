/*
 * Pins down a decimal money type that keeps a signed 64-bit count of ten-thousandths, so 12.5 is
 * held as 125000. The cases build values from text through C, then check arithmetic, conversion
 * from floating point, parsing and printing. Products, quotients and text with too many decimals
 * round half to even at the fourth one, and text or numbers out of range are refused.
 */
#include "core/currency.h"
#include "core/exception.h"

#include <gtest/gtest.h>

#include <limits>

namespace {

Currency C(const char *s)
{
  return Currency::Parse(QString::fromLatin1(s));
}

TEST(Currency, ProductsAndQuotientsRoundHalfToEvenAtFourDecimals)
{
  struct Case
  {
    const char *a, *b, *product;
  } products[] = {
      {"0.0001", "0.5", "0"},        // 0.00005 -> even 0
      {"0.0003", "0.5", "0.0002"},   // 0.00015 -> even 0.0002
      {"0.0005", "0.5", "0.0002"},   // 0.00025 -> even 0.0002
      {"-0.0003", "0.5", "-0.0002"}, // ties to even also below zero
      {"1.2345", "0.23", "0.2839"},  // 0.283935 -> 0.2839
      {"1.2347", "0.23", "0.284"},   // 0.283981 -> 0.2840
      {"922337203685.4775", "1", "922337203685.4775"},
  };
  // The last row needs a wide intermediate: 9223372036854775 times 10000 passes the int64 limit
  // before the scale is divided out again, though the result fits.
  for (const Case &c : products)
    EXPECT_EQ(C(c.a) * C(c.b), C(c.product)) << c.a << " * " << c.b;

  EXPECT_EQ(C("1") / C("3"), C("0.3333"));
  EXPECT_EQ(C("2") / C("3"), C("0.6667"));
  EXPECT_EQ(C("-2") / C("3"), C("-0.6667"));
  EXPECT_EQ(C("0.0001") / C("2"), C("0"));      // 0.00005 -> 0
  EXPECT_EQ(C("0.0003") / C("2"), C("0.0002")); // 0.00015 -> 0.0002
  EXPECT_EQ(C("0.0003") / C("-2"), C("-0.0002"));
}

TEST(Currency, FromDoubleRoundsToFourDecimals)
{
  EXPECT_EQ(Currency::FromDouble(4.2345L), C("4.2345"));
  EXPECT_EQ(Currency::FromDouble(0.23L), C("0.23"));
  EXPECT_EQ(C("100").MulFloat(0.23), C("23"));
  EXPECT_EQ(C("123.45").MulFloat(4.3215), C("533.4892")); // 533.489175
  EXPECT_THROW(Currency::FromDouble(1e30L), EConvertError);
  EXPECT_THROW(Currency::FromDouble(std::numeric_limits<long double>::quiet_NaN()), EConvertError);
}

TEST(Currency, ParsesEitherSeparatorAndPrintsPlainText)
{
  struct Case
  {
    const char *text;
    int64_t raw;
  } good[] = {
      {"12.5", 125000},
      {"12,5", 125000},
      {" -0.0001 ", -1},
      {"+3", 30000},
      {".5", 5000},
      {"7.", 70000},
      {"1.23455", 12346},
      {"1.23465", 12346},
      {"1.234651", 12347},
      {"-1.23455", -12346},
      {"922337203685477.5807", INT64_MAX},
  };
  for (const Case &c : good) {
    // 1.23465 is 12346.5 units and ties to the even 12346, while 1.234651 lies past the tie and
    // gives 12347, so digits after the fifth decimal still count.
    auto v = Currency::TryParse(QString::fromLatin1(c.text));
    ASSERT_TRUE(v) << c.text;
    EXPECT_EQ(v->Raw(), c.raw) << c.text;
  }
  for (const char *bad : {"", " ", "-", ".", "1.2.3", "1,2.3", "12a", "1e5", "1 000",
                          "922337203685477.5808", "99999999999999999999999"})
    EXPECT_FALSE(Currency::TryParse(QString::fromLatin1(bad))) << bad;
  EXPECT_THROW(Currency::Parse(u"abc"), EConvertError);

  EXPECT_EQ(C("12.5").ToString(), "12.5");
  EXPECT_EQ(C("-0.0001").ToString(u','), "-0,0001");
  EXPECT_EQ(C("3").ToString(), "3");
  // INT64_MIN has no positive counterpart in 64 bits, so printing can't simply negate it.
  EXPECT_EQ(Currency::FromRaw(INT64_MIN).ToString(), "-922337203685477.5808");
}

} // namespace
