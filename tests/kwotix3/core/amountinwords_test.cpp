/*
 * Checks how amounts and whole numbers are spelled in Polish, German, English and French against
 * tables written by hand. AmountInWords takes the currency sign from the shared FormatSettings, so
 * its tests run on a fixture that saves and restores those settings; the plain number functions
 * take all they need as arguments and run without it. The tests walk local tables of cases, and
 * the text streamed after an expectation in a loop names the input that failed.
 */
#include "core/amountinwords.h"
#include "core/exception.h"
#include "core/formatsettings.h"

#include <gtest/gtest.h>

namespace {

// Parses decimal text, so that a case such as 1.9949 reaches the code exactly and not as the
// nearest binary fraction of a double.
Currency C(const char *s)
{
  return Currency::Parse(QString::fromLatin1(s));
}
// The expected words hold letters such as ł and signs such as €, which take several bytes in
// UTF-8; read as Latin-1 they would fall apart into several characters and no comparison would
// match.
QString U(const char *s)
{
  return QString::fromUtf8(s);
}

// A test here writes into settings shared by the whole process. Without the saved copy the last
// sign it set, for example €, would stay for whichever test runs next.
class AmountInWordsTest : public ::testing::Test
{
protected:
  void SetUp() override { Saved = FormatSettings(); }
  // Runs also after a failed assertion in the body, so a failing case does not leave its sign
  // behind.
  void TearDown() override { FormatSettings() = Saved; }
  TFormatSettings Saved;
};

TEST_F(AmountInWordsTest, AmountsWithCurrencyInEachLanguage)
{
  struct Case
  {
    // The code and the symbol are separate inputs. In these rows PLN spells the hundredths in
    // words before gr, while EUR and USD write them as an unpadded fraction, so 12.05 ends in
    // 5/100.
    const char *amount, *code, *symbol;
    // In this table 0 gives Polish, 1 and 2 German, 3 and 4 English, 5 French; 9 is outside the
    // known ones and falls back to Polish.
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
    // Set before the call, because AmountInWords has no parameter for the sign.
    FormatSettings().CurrencyString = U(c.symbol);
    EXPECT_EQ(AmountInWords(C(c.amount), c.code, c.language), U(c.words))
        << c.amount << " " << c.language;
  }
}

// The word for a group depends on its number: a lone 1 gives tysiąc, an ending of 2 to 4 gives
// tysiące (22, 24, 93), the rest tysięcy. The edge cases are 12, which ends in 2 but is a teen,
// and 21 and 101, which end in 1 but are not a lone 1.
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
  // The pair is needed to pin the rounding: half up would turn 2.5 into three, and cutting off
  // would turn 3.5 into three.
  EXPECT_EQ(NumberInWordsPL(C("3.5")), "cztery");
}

// English puts "and" after the hundreds of a group and a comma between groups; an empty group is
// left out, so 2000017 goes from the million straight to seventeen. French drops the s of
// quatre-vingts once a unit follows, as in 81, but keeps cents in 1205.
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
}

// Every whole amount a Currency holds has its words, past the billion in
// each language: the group words around each boundary.
TEST(NumberInWords, BillionsAndTrillionsInEachLanguage)
{
  const char *const nines = "dziewięćset dziewięćdziesiąt dziewięć";
  // The words of 999 999 999, reused with a group in front for 1999999999 and 999999999999.
  const QString pl999m = U(nines) + U(" milionów ") + U(nines) + U(" tysięcy ") + U(nines);
  struct Case
  {
    const char *n;
    QString pl;
    // English counts by the short scale and French by the long one: 1000000000000 is one trillion
    // in en and un billion in fr.
    const char *en, *fr;
    // Must hold the same number as n of its row, since GermanNumberWords takes an integer and the
    // other functions a Currency. The values pass the 32-bit range, hence int64_t.
    int64_t de;
    const char *deWords;
  } cases[] = {
      {"999999999", pl999m,
       "nine hundred and ninety nine million, nine hundred and ninety nine thousand, nine "
       "hundred and ninety nine",
       "neuf cents quatre-vingt-dix-neuf million neuf cents quatre-vingt-dix-neuf mille neuf "
       "cents quatre-vingt-dix-neuf",
       999999999,
       "neunhundertneunundneunzigmillionenneunhundertneunundneunzigtausendneunhundertneunundn"
       "eunzig"},
      {"1000000000", U("jeden miliard"), "one billion", "un milliard", 1000000000, "einemilliarde"},
      {"1999999999", U("jeden miliard ") + pl999m,
       "one billion, nine hundred and ninety nine million, nine hundred and ninety nine "
       "thousand, nine hundred and ninety nine",
       "un milliard neuf cents quatre-vingt-dix-neuf million neuf cents quatre-vingt-dix-neuf "
       "mille neuf cents quatre-vingt-dix-neuf",
       1999999999,
       "einemilliardeneunhundertneunundneunzigmillionenneunhundertneunundneunzigtausendneunhund"
       "ertneunundneunzig"},
      {"2000000000", U("dwa miliardy"), "two billion", "deux milliard", 2000000000,
       "zweimilliarden"},
      {"5000000001", U("pięć miliardów jeden"), "five billion, one", "cinq milliard un", 5000000001,
       "fünfmilliardenein"},
      {"22000000000", U("dwadzieścia dwa miliardy"), "twenty two billion", "vingt-deux milliard",
       22000000000, "zweiundzwanzigmilliarden"},
      {"999999999999", U(nines) + U(" miliardów ") + pl999m,
       "nine hundred and ninety nine billion, nine hundred and ninety nine million, nine "
       "hundred and ninety nine thousand, nine hundred and ninety nine",
       "neuf cents quatre-vingt-dix-neuf milliard neuf cents quatre-vingt-dix-neuf million neuf "
       "cents quatre-vingt-dix-neuf mille neuf cents quatre-vingt-dix-neuf",
       999999999999,
       "neunhundertneunundneunzigmilliardenneunhundertneunundneunzigmillionenneunhundertneunund"
       "neunzigtausendneunhundertneunundneunzig"},
      {"1000000000000", U("jeden bilion"), "one trillion", "un billion", 1000000000000,
       "einebillion"},
      {"3000001000000", U("trzy biliony jeden milion"), "three trillion, one million",
       "trois billion un million", 3000001000000, "dreibillioneneinemillion"},
      {"12000000000000", U("dwanaście bilionów"), "twelve trillion", "douze billion",
       12000000000000, "zwölfbillionen"},
  };
  for (const Case &c : cases) {
    EXPECT_EQ(NumberInWordsPL(C(c.n)), c.pl) << c.n;
    EXPECT_EQ(NumberInWordsEN(C(c.n)), c.en) << c.n;
    EXPECT_EQ(NumberInWordsFR(C(c.n)), c.fr) << c.n;
    EXPECT_EQ(GermanNumberWords(c.de), U(c.deWords)) << c.n;
  }
}

// The amounts due of 999 999 999,99, 1 000 000 000,00 and the largest and
// lowest a document's amount holds, with the currency, in each language.
TEST_F(AmountInWordsTest, AmountsPastTheBillionInEachLanguage)
{
  // The raw value counts ten-thousandths: INT64_MAX is 922337203685477.5807, and its hundredths
  // round to 58. The lowest value has no positive counterpart in 64 bits, so its row also covers
  // taking the sign off without overflow.
  const Currency largest = Currency::FromRaw(INT64_MAX), lowest = Currency::FromRaw(INT64_MIN);
  // The whole part alone, 922 337 203 685 477; the rows add the minus, the sign and the
  // hundredths.
  const QString plLargest =
      U("dziewięćset dwadzieścia dwa biliony trzysta trzydzieści siedem miliardów dwieście "
        "trzy miliony sześćset osiemdziesiąt pięć tysięcy czterysta siedemdziesiąt siedem");
  const char *const enLargest =
      "nine hundred and twenty two trillion, three hundred and thirty seven billion, two "
      "hundred and three million, six hundred and eighty five thousand, four hundred and "
      "seventy seven";
  const char *const frLargest =
      "neuf cents vingt-deux billion trois cents trente-sept milliard deux cents trois million "
      "six cents quatre-vingt-cinq mille quatre cents soixante-dix-sept";
  const QString deLargest =
      U("neunhundertzweiundzwanzigbillionendreihundertsiebenunddreissigmilliardenzweihundertdr"
        "eimillionensechshundertfünfundachtzigtausendvierhundertsiebenundsiebzig");
  struct Case
  {
    // Held as a Currency and not as text, because the two extremes come from raw values.
    Currency amount;
    const char *code;
    int language;
    QString words;
  } cases[] = {
      {C("999999999.99"), "PLN", 0,
       U("dziewięćset dziewięćdziesiąt dziewięć milionów dziewięćset dziewięćdziesiąt "
         "dziewięć tysięcy dziewięćset dziewięćdziesiąt dziewięć zł dziewięćdziesiąt dziewięć "
         "gr")},
      {C("1000000000.00"), "PLN", 0, U("jeden miliard zł zero gr")},
      {C("1000000000.00"), "PLN", 1, U("einemilliarde zł null gr")},
      {C("1000000000.00"), "EUR", 3, U("one billion zł 0/100")},
      {C("1000000000.00"), "EUR", 5, U("un milliard zł 0/100")},
      {largest, "PLN", 0, plLargest + U(" zł pięćdziesiąt osiem gr")},
      {lowest, "PLN", 0, U("minus ") + plLargest + U(" zł pięćdziesiąt osiem gr")},
      {largest, "PLN", 2, deLargest + U(" zł achtundfünfzig gr")},
      {largest, "EUR", 4, U(enLargest) + U(" zł 58/100")},
      {lowest, "EUR", 6, U("minus ") + U(frLargest) + U(" zł 58/100")},
  };
  // One sign serves all rows, so the EUR rows print zł as well: the printed sign comes from the
  // settings, and the code decides the form of the hundredths.
  FormatSettings().CurrencyString = U("zł");
  for (const Case &c : cases)
    EXPECT_EQ(AmountInWords(c.amount, c.code, c.language), c.words)
        << c.amount.ToString().toStdString() << " " << c.language;
}

// GermanNumberWords gives the bare joined words: the unit stands before the ten (21), a final one
// stays "ein" (101), and 0 gives an empty text.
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
      {999000000, "neunhundertneunundneunzigmillionen"},
  };
  for (const Case &c : cases)
    EXPECT_EQ(GermanNumberWords(c.n), U(c.words)) << c.n;
  // GermanIntegerWords adds what a number standing alone needs: a word for 0, "eins" in place of
  // "ein", and the minus in front.
  EXPECT_EQ(GermanIntegerWords(0), "null");
  EXPECT_EQ(GermanIntegerWords(1), "eins");
  EXPECT_EQ(GermanIntegerWords(-21), "minus einundzwanzig");
}

} // namespace
