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
      // Any number of decimals where none is fixed: kept to four.
      {"2,123456", -1, true, 21235},
      // Units, signs of currency and unfinished text do not read.
      {"12,50 zł", 2, false, {}},
      {"10%", 4, false, {}},
      {"-", 2, false, {}},
      {",", 2, false, {}},
      {"1e3", -1, false, {}},
      // Nothing typed holds nothing.
      {"", 2, true, {}},
      {"  ", 2, true, {}},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.Text.toStdString() + " /" + std::to_string(c.Decimals));
    const TFieldNumber r = ReadNumberText(c.Text, c.Decimals);
    EXPECT_EQ(r.Read, c.Read);
    EXPECT_EQ(r.Value.has_value(), c.Raw.has_value());
    if (r.Value && c.Raw)
      EXPECT_EQ(r.Value->Raw(), *c.Raw);
  }
}

} // namespace
