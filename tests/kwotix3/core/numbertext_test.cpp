// How every number field reads what a user typed or pasted.
#include "core/numbertext.h"

#include <gtest/gtest.h>

namespace {

TEST(NumberText, OneRuleForThousandsSeparatorsAndDecimals)
{
  const QString nbsp = QString(QChar(0x00A0)), narrow = QString(QChar(0x202F));
  const struct
  {
    QString Text;
    int Decimals;
    bool Read;
    std::optional<int64_t> Raw; // the value read, ten-thousandths
  } cases[] = {
      // Grouped by a blank as the program prints amounts, with either separator.
      {"1 234,50", 2, true, 12345000},
      {"1" + nbsp + "234,50", 2, true, 12345000},
      {"1" + narrow + "234.5", 2, true, 12345000},
      {" -12,5 ", 2, true, -125000},
      {"7", 0, true, 70000},
      // A dot never groups thousands: two separators are no number.
      {"1.234,56", 2, false, {}},
      {"1,234.56", -1, false, {}},
      {"1.234", 4, true, 12340},
      // A fraction of a grosz is refused, never rounded or kept.
      {"12,505", 2, false, {}},
      {"0,005", 2, false, {}},
      {"12,5050", 4, true, 125050},
      {"12,50501", 4, false, {}},
      {"1,5", 0, false, {}},
      // Where none is fixed, four (the most a number holds): never rounded.
      {"2,1234", -1, true, 21234},
      {"2,123456", -1, false, {}},
      {"0,00004", -1, false, {}},
      // Units, signs of currency and unfinished text do not read.
      {"12,50 zł", 2, false, {}},
      {"10%", 4, false, {}},
      {"-", 2, false, {}},
      {",", 2, false, {}},
      {"1e3", -1, false, {}},
      {"2,5e1", 4, false, {}},
      {"1E3", 0, false, {}},
      // The minus sign U+2212 is a minus; other dashes are no sign.
      {QString(QChar(0x2212)) + "5", 2, true, -50000},
      {QString(QChar(0x2212)) + "1 234,5", 2, true, -12345000},
      {"-5", 2, true, -50000},
      {QString(QChar(0x2010)) + "5", 2, false, {}},
      {QString(QChar(0x2013)) + "5", 2, false, {}},
      {QString(QChar(0x2212)), 2, false, {}},
      {"5" + QString(QChar(0x2212)), 2, false, {}},
      // Nothing typed holds nothing.
      {"", 2, true, {}},
      {"  ", 2, true, {}},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.Text.toStdString() + " /" + std::to_string(c.Decimals));
    const TFieldNumber r = ReadNumberText(c.Text, c.Decimals);
    EXPECT_EQ(r.Read, c.Read);
    EXPECT_EQ(r.Value.has_value(), c.Raw.has_value());
    if (r.Value && c.Raw) {
      EXPECT_EQ(r.Value->Raw(), *c.Raw);
    }
  }
}

// The reader's bound, one step each side: d decimals read for every d a field
// holds, d + 1 are refused as too many; outside 0..4 the bound is four. Also
// its other faults, each with the words that name the field.
TEST(NumberText, DecimalsUpToTheBoundReadAndOneMoreIsRefused)
{
  for (int d = 0; d <= KNumberDecimalsMax; ++d) {
    SCOPED_TRACE(d);
    const QString fits = "3," + QString(d, '1');
    const TFieldNumber read = ReadNumberText(d == 0 ? QString("3") : fits, d);
    ASSERT_TRUE(read.Read);
    ASSERT_TRUE(read.Value);
    int64_t raw = 30000;
    for (int k = 0, unit = 1000; k < d; ++k, unit /= 10)
      raw += unit;
    EXPECT_EQ(read.Value->Raw(), raw);
    const TFieldNumber over = ReadNumberText("3," + QString(d + 1, '1'), d);
    EXPECT_FALSE(over.Read);
    EXPECT_FALSE(over.Value);
    EXPECT_EQ(over.Fault, TNumberFault::TooManyDecimals);
  }
  for (int d : {-1, 5, 9}) {
    EXPECT_TRUE(ReadNumberText("0,0001", d).Read) << d;
    EXPECT_EQ(ReadNumberText("0,00001", d).Fault, TNumberFault::TooManyDecimals) << d;
  }
  EXPECT_EQ(NumberDecimals(-1), 4);
  EXPECT_EQ(NumberDecimals(5), 4);
  EXPECT_EQ(NumberDecimals(2), 2);

  // The largest number a field holds reads exactly; one more is too large.
  const TFieldNumber most = ReadNumberText("922 337 203 685 477,5807", 4);
  ASSERT_TRUE(most.Value);
  EXPECT_EQ(most.Value->Raw(), INT64_MAX);
  EXPECT_EQ(ReadNumberText("922337203685477,5808", 4).Fault, TNumberFault::TooLarge);
  // A minus only where the field takes one; minus zero is zero.
  EXPECT_EQ(ReadNumberText("-0,01", 2, false).Fault, TNumberFault::Negative);
  EXPECT_FALSE(ReadNumberText("-0,01", 2, false).Value);
  EXPECT_TRUE(ReadNumberText("-0", 2, false).Read);
  EXPECT_EQ(ReadNumberText("-0,01", 2, true).Value->Raw(), -100);
  EXPECT_EQ(ReadNumberText(QString(QChar(0x2212)) + "0,01", 2, false).Fault,
            TNumberFault::Negative);
  EXPECT_TRUE(IsNumberMinus(u'-'));
  EXPECT_TRUE(IsNumberMinus(QChar(0x2212)));
  EXPECT_FALSE(IsNumberMinus(QChar(0x2211)));
  EXPECT_FALSE(IsNumberMinus(QChar(0x2213)));
  EXPECT_FALSE(IsNumberMinus(QChar(0x2013)));
  for (const char *t : {"1e3", "2,5e1", "1.234,56", ",", "-", "12 zł"})
    EXPECT_EQ(ReadNumberText(t, 4).Fault, TNumberFault::NotANumber) << t;

  EXPECT_EQ(NumberFaultText(TNumberFault::NotANumber, "Ilość", 4),
            "Wpisz liczbę w polu \"Ilość\".");
  EXPECT_EQ(NumberFaultText(TNumberFault::TooManyDecimals, "Kwota", 2),
            "W polu \"Kwota\" można wpisać najwyżej 2 miejsca po przecinku.");
  EXPECT_EQ(NumberFaultText(TNumberFault::TooManyDecimals, "Ilość", -1),
            "W polu \"Ilość\" można wpisać najwyżej 4 miejsca po przecinku.");
  EXPECT_EQ(NumberFaultText(TNumberFault::TooManyDecimals, "Termin", 0),
            "Wpisz liczbę w polu \"Termin\".");
  EXPECT_EQ(NumberFaultText(TNumberFault::Negative, "Kurs", 4),
            "W polu \"Kurs\" nie można wpisać liczby ujemnej.");
  EXPECT_EQ(NumberFaultText(TNumberFault::TooLarge, "Ilość", 4),
            "Liczba w polu \"Ilość\" jest za duża.");
}

} // namespace
