#include "core/amountinwords.h"
#include "core/exception.h"
#include "core/formatsettings.h"

#include <gtest/gtest.h>

namespace {

Currency C(const char *s)
{
  return Currency::Parse(QString::fromLatin1(s));
}
QString U(const char *s)
{
  return QString::fromUtf8(s);
}

class AmountInWordsTest : public ::testing::Test
{
protected:
  void SetUp() override { Saved = FormatSettings(); }
  void TearDown() override { FormatSettings() = Saved; }
  TFormatSettings Saved;
};

TEST_F(AmountInWordsTest, AmountsWithCurrencyInEachLanguage)
{
  struct Case
  {
    const char *amount, *code, *symbol;
    int language;
    const char *words;
  } cases[] = {
      {"123.45", "PLN", "zł", 0, "sto dwadzieścia trzy zł czterdzieści pięć gr"},
      {"0.99", "PLN", "zł", 0, "zero zł dziewięćdziesiąt dziewięć gr"},
      {"1", "PLN", "zł", 0, "jeden zł zero gr"},
      {"-3.10", "PLN", "zł", 1, "minus drei zł zehn gr"},
      {"1.01", "PLN", "zł", 2, "eins zł eins gr"},
      {"0", "PLN", "zł", 2, "null zł null gr"},
      {"12.05", "EUR", "€", 3, "twelve € 5/100"},
      {"12.00", "EUR", "€", 4, "twelve € 0/100"},
      {"71.5", "EUR", "€", 5, "soixante et onze € 50/100"},
      {"1000", "USD", "$", 0, "jeden tysiąc $ 0/100"},
      {"1.995", "PLN", "zł", 0, "dwa zł zero gr"}, // rounded to the grosz first
      {"1.9949", "PLN", "zł", 0, "jeden zł dziewięćdziesiąt dziewięć gr"},
      {"-0.5", "EUR", "€", 9, "minus zero € 50/100"}, // unknown language: Polish
  };
  for (const Case &c : cases) {
    FormatSettings().CurrencyString = U(c.symbol);
    EXPECT_EQ(AmountInWords(C(c.amount), c.code, c.language), U(c.words))
        << c.amount << " " << c.language;
  }
}

TEST(NumberInWords, PolishGroupWords)
{
  struct Case
  {
    const char *n, *words;
  } cases[] = {
      {"0", "zero"},
      {"1000", "jeden tysiąc"},
      {"1000000", "jeden milion"},
      {"2000000", "dwa miliony"},
      {"5000000", "pięć milionów"},
      {"22000", "dwadzieścia dwa tysiące"},
      {"24000", "dwadzieścia cztery tysiące"},
      {"34000000", "trzydzieści cztery miliony"},
      {"93000", "dziewięćdziesiąt trzy tysiące"},
      {"12000", "dwanaście tysięcy"},
      {"101000", "sto jeden tysięcy"},
      {"100000", "sto tysięcy"},
      {"25000", "dwadzieścia pięć tysięcy"},
      {"21000000", "dwadzieścia jeden milionów"},
      {"914", "dziewięćset czternaście"},
      {"999999999", "dziewięćset dziewięćdziesiąt dziewięć milionów dziewięćset "
                    "dziewięćdziesiąt dziewięć tysięcy dziewięćset dziewięćdziesiąt dziewięć"},
      {"1000001", "jeden milion jeden"},
  };
  for (const Case &c : cases)
    EXPECT_EQ(NumberInWordsPL(C(c.n)), U(c.words)) << c.n;
  // The money-taking functions round to a whole number, ties to even.
  EXPECT_EQ(NumberInWordsPL(C("2.5")), "dwa");
  EXPECT_EQ(NumberInWordsPL(C("3.5")), "cztery");
  EXPECT_THROW(NumberInWordsPL(C("1000000000")), Exception);
}

TEST(NumberInWords, EnglishAndFrench)
{
  struct Case
  {
    const char *n, *en, *fr;
  } cases[] = {
      {"0", "zero", "zero"},
      {"21", "twenty one", "vingt et un"},
      {"22", "twenty two", "vingt-deux"},
      {"70", "seventy", "soixantedix"}, // the program's own joining
      {"71", "seventy one", "soixante et onze"},
      {"80", "eighty", "quatre-vingts"},
      {"81", "eighty one", "quatre-vingt et un"},
      {"91", "ninety one", "quatre-vingt-onze"},
      {"115", "one hundred and fifteen", "cent quinze"},
      {"120", "one hundred and twenty", "cent vingt"},
      {"200", "two hundred", "deux cents"},
      {"1000", "one thousand", "un mille"},
      {"1205", "one thousand, two hundred and five", "un mille deux cents cinq"},
      {"2000017", "two million, seventeen", "deux million dix-sept"},
      {"999999999",
       "nine hundred and ninety nine million, nine hundred and ninety nine thousand, nine "
       "hundred and ninety nine",
       "neuf cents quatre-vingt-dix-neuf million neuf cents quatre-vingt-dix-neuf mille neuf "
       "cents quatre-vingt-dix-neuf"},
  };
  for (const Case &c : cases) {
    EXPECT_EQ(NumberInWordsEN(C(c.n)), c.en) << c.n;
    EXPECT_EQ(NumberInWordsFR(C(c.n)), c.fr) << c.n;
  }
  for (auto fn : {NumberInWordsEN, NumberInWordsFR}) {
    try {
      fn(C("1000000000"));
      ADD_FAILURE() << "no error above the limit";
    } catch (const Exception &e) {
      EXPECT_EQ(e.Message(), "Can't express more than 999,999,999 in words");
    }
  }
  EXPECT_THROW(AmountInWords(C("1000000000"), "EUR", 3), Exception);
}

TEST(NumberInWords, German)
{
  struct Case
  {
    int64_t n;
    const char *words;
  } cases[] = {
      {21, "einundzwanzig"},
      {101, "einhundertein"},
      {2000000, "zweimillionen"},
      {1000000, "einemillion"},
      {18, "achtzehn"},
      {17, "siebzehn"},
      {30, "dreissig"},
      {1001, "eintausendein"},
      {999, "neunhundertneunundneunzig"},
      {0, ""},
      {1234567, "einemillionzweihundertvierunddreissigtausendfünfhundertsiebenundsechzig"},
  };
  for (const Case &c : cases)
    EXPECT_EQ(GermanNumberWords(c.n), U(c.words)) << c.n;
  EXPECT_EQ(GermanIntegerWords(0), "null");
  EXPECT_EQ(GermanIntegerWords(1), "eins");
  EXPECT_EQ(GermanIntegerWords(-21), "minus einundzwanzig");
}

} // namespace
