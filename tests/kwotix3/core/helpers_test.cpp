/*
 * Checks the helpers for money, numbers, dates, Polish text, CSV fields and file names, mostly by
 * running tables of inputs against expected results. Tests that change the process-wide format
 * settings or the currency lookup use the FormatTest fixture, which puts them back; the others are
 * plain tests. Input that cannot be converted is expected to raise EConvertError, and the table
 * tests name the failing input in their messages. Towards the end, very long and malformed texts
 * go through the same conversions, and the printing of Qt strings in test failures is checked.
 */
#include "core/columntext.h"
#include "core/helpers.h"

#include <QBuffer>
#include <gtest/gtest.h>

namespace {

// Amounts are given as text so that a value such as 2.345, which no double holds exactly, reaches
// the rounding unchanged. The point is read as the decimal sign even while the format settings say
// comma.
Currency C(const char *s)
{
  return Currency::Parse(QString::fromLatin1(s));
}

// Restores the process-wide format after each test.
class FormatTest : public ::testing::Test
{
protected:
  void SetUp() override { Saved = FormatSettings(); }
  void TearDown() override
  {
    // FormatSettings() returns a reference to the shared settings, so this assignment undoes
    // whatever the test changed.
    FormatSettings() = Saved;
    // A lookup set by a test may hold references to that test's locals; left in place, it would
    // outlive them.
    SetCurrencyRowLookup({});
  }
  TFormatSettings Saved;
};

// Halves go away from zero on both sides: -2.345 gives -2.35, and 2.365 gives 2.37 where rounding
// to even would give 2.36. The last case lies just under the largest amount a 64-bit count of
// ten-thousandths can hold, so rounding must not overflow there.
TEST(Money, RoundMoneyHalfAwayFromZero)
{
  struct Case
  {
    const char *in, *out;
  } cases[] = {
      {"2.345", "2.35"},   {"2.3449", "2.34"},
      {"-2.345", "-2.35"}, {"-2.3449", "-2.34"},
      {"0.005", "0.01"},   {"0.0049", "0"},
      {"-0.005", "-0.01"}, {"-0.0049", "0"},
      {"2.355", "2.36"},   {"2.365", "2.37"},
      {"12", "12"},        {"0.9999", "1"},
      {"-0.9951", "-1"},   {"922337203685477.5", "922337203685477.5"},
  };
  for (const Case &c : cases)
    EXPECT_EQ(RoundMoney(C(c.in)), C(c.out)) << c.in;
}

// A rate is a fraction, 0.23 for 23 percent. Values outside 0 to 1 are moved to the nearer bound
// without an error, and both bounds are allowed.
TEST(Money, ClampVatRate)
{
  EXPECT_EQ(ClampVatRate(C("-4")), C("0"));
  EXPECT_EQ(ClampVatRate(C("-0.1")), C("0"));
  EXPECT_EQ(ClampVatRate(C("1.5")), C("1"));
  EXPECT_EQ(ClampVatRate(C("0.23")), C("0.23"));
  EXPECT_EQ(ClampVatRate(C("1")), C("1"));
}

TEST_F(FormatTest, FormatAmountDecimalsAndFlags)
{
  // Without the two flag an amount shows two to four decimals, as many as it needs: 12.5 gives
  // 12,50 and 12.1234 stays whole. With it the amount is rounded first, and the sign is taken from
  // the rounded value.
  struct Case
  {
    const char *amount;
    bool two, withCur, emptyIfZero;
    const char *text;
  } cases[] = {
      {"12.5", false, false, false, "12,50"},
      {"12.125", false, false, false, "12,125"},
      {"12.1234", false, false, false, "12,1234"},
      {"12.125", true, false, false, "12,13"}, // half away from zero
      {"-12.125", true, false, false, "-12,13"},
      {"12.1249", true, false, false, "12,12"},
      {"0", false, false, true, ""},
      {"0", false, false, false, "0,00"},
      {"-0.001", true, false, false, "0,00"}, // no minus before a rounded zero
      {"1234567.5", true, true, false, "1 234 567,50 zł"},
      {"-1234.5", true, true, false, "-1 234,50 zł"},
      {"-1234.5", true, false, false, "-1 234,50"},
      {"999", false, false, false, "999,00"},
      {"1000", true, false, false, "1 000,00"},
      {"0.05", false, false, false, "0,05"},
      {"-0.0001", false, false, false, "-0,0001"},
      {"123456789012.34", true, false, false, "123 456 789 012,34"},
  };
  // The blank between thousands and the zł behind the amount come from the defaults of
  // TFormatSettings; a change to those defaults breaks the expected texts.
  FormatSettings() = TFormatSettings();
  FormatSettings().DecimalSeparator = u',';
  for (const Case &c : cases)
    EXPECT_EQ(FormatAmount(C(c.amount), c.two, c.withCur, c.emptyIfZero), QString::fromUtf8(c.text))
        << c.amount;
  EXPECT_EQ(FormatSettings().CurrencyString, "zł"); // untouched by the calls
}

// A quantity shows the decimals a line keeps it with (six at most), two at
// least, grouped: the amounts computed from it can be checked by hand.
TEST_F(FormatTest, QuantityTextShowsTheDecimalsALineKeeps)
{
  // The value is rounded to six decimals, then trailing zeros are dropped down to two: 12.345
  // keeps three, 2.5 is filled up to 2,50. -0.000001 keeps its minus because it does not round to
  // zero.
  const struct
  {
    double Quantity;
    const char *Text;
  } cases[] = {
      {2.5, "2,50"},
      {12.345, "12,345"},
      {1.3333, "1,3333"},
      {1.33333, "1,33333"},
      {0.666665, "0,666665"},
      {-0.000001, "-0,000001"},
      {0.0000004, "0,00"}, // below the six decimals
      {0.1 + 0.2, "0,30"}, // noise past 15 digits is no decimal
      {1234567.123456, "1 234 567,123456"},
      {-1000, "-1 000,00"},
      {999999999999.5, "999 999 999 999,50"},
  };
  FormatSettings() = TFormatSettings();
  FormatSettings().DecimalSeparator = u',';
  for (const auto &c : cases)
    EXPECT_EQ(QuantityText(c.Quantity), QString::fromUtf8(c.Text)) << c.Quantity;
}

TEST_F(FormatTest, AllCurrencyPatterns)
{
  // These settings are local and handed to FormatAmountFS, so the shared ones play no part here.
  TFormatSettings fs;
  fs.CurrencyString = "$";
  fs.ThousandSeparator = ',';
  fs.DecimalSeparator = '.';
  const char *positive[] = {"$1,000.50", "1,000.50$", "$ 1,000.50", "1,000.50 $"};
  // The pattern number is the index into the array, so the order of the expected texts is part of
  // the check. The same holds for the sixteen negative patterns below.
  for (int f = 0; f < 4; ++f) {
    fs.CurrencyFormat = f;
    EXPECT_EQ(FormatAmountFS(fs, C("1000.5"), true, true, false), positive[f]) << f;
  }
  const char *negative[] = {"($1.50)", "-$1.50",  "$-1.50",   "$1.50-",  "(1.50$)", "-1.50$",
                            "1.50-$",  "1.50$-",  "-1.50 $",  "-$ 1.50", "1.50 $-", "$ 1.50-",
                            "$ -1.50", "1.50- $", "($ 1.50)", "(1.50 $)"};
  for (int f = 0; f < 16; ++f) {
    fs.NegCurrFormat = f;
    EXPECT_EQ(FormatAmountFS(fs, C("-1.5"), true, true, false), negative[f]) << f;
  }
  // Without the symbol the pattern's blanks are trimmed away at the ends.
  fs.NegCurrFormat = 8;
  // Pattern 8 writes "-1.50 $"; dropping the symbol leaves a blank at the end, which must go too.
  EXPECT_EQ(FormatAmountFS(fs, C("-1.5"), true, false, false), "-1.50");
}

TEST_F(FormatTest, ChangeLocalesAppliesRowsAndIgnoresUnknownCodes)
{
  // Each row holds code, symbol, positive pattern, negative pattern, thousands separator and
  // decimal separator. The symbol "&24" is written in the form DecodeAmpHex reads, and comes out
  // as "$".
  std::vector<TCurrencyFormatRow> table = {
      {"PLN", QString::fromUtf8("zł"), 3, 8, " ", ","},
      {"USD", "&24", 0, 0, "'", "."},
      {"EUR", QString::fromUtf8("€"), 3, 8, "", ","},
  };
  int lookups = 0;
  SetCurrencyRowLookup([&](const QString &code) -> std::optional<TCurrencyFormatRow> {
    ++lookups;
    for (const auto &r : table)
      if (r.Oznaczenie.compare(code, Qt::CaseInsensitive) == 0)
        return r;
    return std::nullopt;
  });
  ChangeLocales("usd");
  // Negative pattern 0 is the one with brackets, and the row's apostrophe parts the thousands.
  EXPECT_EQ(FormatAmount(C("-1234.5"), true, true, false), "($1'234.50)");
  ChangeLocales("XYZ"); // unknown: the code is its symbol, the USD patterns stay
  EXPECT_EQ(FormatAmount(C("1234.5"), true, true, false), "XYZ1'234.50");
  ChangeLocales("EUR"); // empty thousands separator gives a blank
  EXPECT_EQ(FormatAmount(C("1234.5"), true, true, false), QString::fromUtf8("1 234,50 €"));
  ChangeLocales(""); // PLN
  EXPECT_EQ(FormatSettings().CurrencyString, QString::fromUtf8("zł"));
  // One lookup for each of the four calls so far, the unknown code and the empty one included.
  EXPECT_EQ(lookups, 4);

  SetCurrencyRowLookup({}); // table closed
  // With no lookup set, the call changes nothing: the symbol is still the one PLN left.
  ChangeLocales("USD");
  EXPECT_EQ(FormatSettings().CurrencyString, QString::fromUtf8("zł"));
}

TEST_F(FormatTest, StrToFloatDotAndGeneralFloatText)
{
  // A comma is accepted while it is the decimal separator in force, and a point is read in either
  // case. That is why "1,5" is among the refused texts only after the switch to a point.
  FormatSettings().DecimalSeparator = ',';
  EXPECT_DOUBLE_EQ(StrToFloatDot("1.5"), 1.5);
  EXPECT_DOUBLE_EQ(StrToFloatDot(" -2,25 "), -2.25);
  EXPECT_DOUBLE_EQ(StrToFloatDot("1e3"), 1000);
  FormatSettings().DecimalSeparator = '.';
  EXPECT_DOUBLE_EQ(StrToFloatDot("1.5"), 1.5); // also under a "." separator
  // "1e999" is well formed but too large for a double; it has to be refused, not turned into
  // infinity.
  for (const char *bad : {"", "abc", "1.2.3", "1,5", "1e", "--1", "1 5", "nan", "inf", "1e999"})
    EXPECT_THROW(StrToFloatDot(QString::fromLatin1(bad)), EConvertError) << bad;
  try {
    StrToFloatDot("x1");
    FAIL();
  } catch (const EConvertError &e) {
    EXPECT_TRUE(e.Message().contains(QString::fromUtf8("nie jest poprawną liczbą")));
  }

  // Fifteen significant digits are kept and trailing zeros dropped. Plain notation holds from
  // 0.00001 up to fifteen digits before the separator; outside that an exponent is used, so
  // 1234567890123456 is rounded to 1,23456789012346E15. The separator comes from the argument: the
  // shared setting is a point at this stage.
  struct Case
  {
    double v;
    const char *text;
  } general[] = {
      {3, "3"},
      {100, "100"},
      {4.1235, "4,1235"},
      {-0.5, "-0,5"},
      {0.0001, "0,0001"},
      {0.00001, "0,00001"},
      {0.0000123, "0,0000123"},
      {0.000001, "1E-6"},
      {-0.00000999, "-9,99E-6"},
      {1e20, "1E20"},
      {1.5e-7, "1,5E-7"},
      {123456789012345, "123456789012345"},
      {1234567890123456, "1,23456789012346E15"},
      {0.1 + 0.2, "0,3"},
      {0, "0"},
      {1234.5, "1234,5"},
      {-0.05, "-0,05"},
      {0.23 * 100, "23"},
      {0.07 * 100, "7"}, // 7.000000000000001
      {12.3456, "12,3456"},
      {100.000001, "100,000001"},
      {-999999999, "-999999999"},
      {1e9, "1000000000"},
  };
  for (const Case &c : general)
    EXPECT_EQ(FloatToStrGeneral(c.v, ','), c.text) << c.v;
}

TEST(Nip, Table)
{
  // The tenth digit must equal the weighted sum of the first nine modulo 11, with weights 6, 5, 7,
  // 2, 3, 4, 5, 6, 7. For 526025027 the sum is 169, remainder 4, so 5260250274 passes and
  // 5260250275 fails. Ten zeros pass by the same arithmetic. Blanks, dashes, slashes and a PL
  // prefix in either case are ignored; another country's prefix is not.
  struct Case
  {
    const char *text;
    bool valid;
  } cases[] = {
      {"5260250274", true},
      {"526-025-02-74", true},
      {" 526 025 02 74 ", true},
      {"PL5260250274", true},
      {"pl 526/025/02/74", true},
      {"DE5260250274", false},
      {"526025027", false},
      {"52602502745", false},
      {"52602a0274", false},
      {"5260250275", false},
      {"", false},
      {"PL", false},
      {"0000000000", true},
      {"1234567890", false}, // remainder 10 never matches
  };
  for (const Case &c : cases)
    EXPECT_EQ(IsValidNIP(QString::fromLatin1(c.text)), c.valid) << c.text;
}

TEST(FixedDates, ReadsYearMonthDayWithTheCenturyWindow)
{
  EXPECT_EQ(StrToDateFixed("2024-03-15"), QDate(2024, 3, 15));
  EXPECT_EQ(StrToDateFixed(" 2024-3-5 "), QDate(2024, 3, 5));
  // The expected years are worked out from today, so the cases keep their distance from the
  // window's edge whenever the test runs.
  int year = QDate::currentDate().year();
  // Two-digit years land within 50 years of today.
  int y10 = year - 10, y2 = y10 % 100;
  EXPECT_EQ(StrToDateFixed(QString("%1-01-02").arg(y2, 2, 10, QChar('0'))).year(), y10);
  // With 2026 as the current year this is 2075, written "75": 49 years ahead is inside the window,
  // whereas 1975 would be 51 years back.
  int y49 = year + 49;
  EXPECT_EQ(StrToDateFixed(QString("%1-01-02").arg(y49 % 100, 2, 10, QChar('0'))).year(), y49);
  // Two parts are month and day, and the current year is filled in.
  EXPECT_EQ(StrToDateFixed("3-15"), QDate(year, 3, 15));
  EXPECT_EQ(DateToStrFixed(QDate(2024, 3, 5)), "2024-03-05");
  // Refused are days and months that do not exist, other separators or orders, a time after the
  // date, empty parts and a year too long for an int.
  for (const char *bad :
       {"", "2024", "2024-02-30", "2024-13-01", "2024/03/15", "15.03.2024", "2024-03-15 10:00",
        "20x4-01-01", "2024--01", "-1-1-1", "99999999999-01-01"})
    EXPECT_THROW(StrToDateFixed(QString::fromLatin1(bad)), EConvertError) << bad;
}

TEST(Texts, BooleansAndSmallHelpers)
{
  for (const char *t : {"yes", " TRUE ", "On", "tak", "Prawda", "1"})
    EXPECT_TRUE(TextToBool(QString::fromLatin1(t))) << t;
  // An empty or blank text counts as false and raises no error.
  for (const char *t : {"no", "false", "OFF", "nie", "0", "", "  "})
    EXPECT_FALSE(TextToBool(QString::fromLatin1(t))) << t;
  EXPECT_FALSE(TextToBool(QString::fromUtf8("FAŁSZ")));
  try {
    TextToBool(" Maybe ");
    FAIL();
  } catch (const EConvertError &e) {
    // The message quotes the text after trimming and lower-casing, so " Maybe " appears as
    // "maybe".
    EXPECT_EQ(e.Message(), "StrToBool convert error. Cannot convert string: maybe");
  }
  // The second argument picks the pair of words; left out, the result is a digit.
  EXPECT_EQ(BoolToText(true), "1");
  EXPECT_EQ(BoolToText(false, 1), "no");
  EXPECT_EQ(BoolToText(true, 2), "true");
  EXPECT_EQ(BoolToText(false, 3), "off");
  EXPECT_EQ(LeftChars("abcdef", 3), "abc");
  EXPECT_EQ(LeftChars("ab", 3), "ab");
  EXPECT_EQ(LeftChars("ab", -1), "");
  // A run of blanks, tabs and line breaks becomes one blank, and the control character at the end
  // disappears.
  EXPECT_EQ(CollapseSpaces(" a\t\r\n b  c\x01"), "a b c");
  // Quotes are removed as a pair only. A single quote character is both first and last, yet must
  // not count as a pair.
  EXPECT_EQ(StripQuotes("  \"abc\" "), "abc");
  EXPECT_EQ(StripQuotes("\"abc"), "\"abc");
  EXPECT_EQ(StripQuotes("\""), "\"");
  // The first piece gets no separator because the target is empty. After that false joins with ".
  // " and true starts a new line without adding a full stop.
  QString target;
  AppendSentence(target, "a", false);
  AppendSentence(target, "b", false);
  AppendSentence(target, "c", true);
  EXPECT_EQ(target, "a. b\r\nc");
}

TEST(Texts, ShortenText)
{
  // The sole blank is the third character, too far back to cut at, so the text is cut hard to nine
  // characters, one below the limit. The dots are not counted in the limit.
  QString thirty = "ab " + QString(27, 'x');
  EXPECT_EQ(ShortenText(thirty, 10), QString(thirty.left(9)) + "...");
  EXPECT_EQ(ShortenText("one two three four", 10), "one two..."); // blank at 8
  EXPECT_EQ(ShortenText("one two three", 13), "one two three");   // fits, no dots
  EXPECT_EQ(ShortenText("abcdefghij klm", 10), "abcdefghij...");  // blank at n + 1
  // Blanks are collapsed before the length is measured, so this text has three characters and
  // fits.
  EXPECT_EQ(ShortenText("  a   b  ", 3), "a b");
  EXPECT_EQ(ShortenText("abc", 0), "...");
}

TEST(Texts, FoldingAndAlphanumeric)
{
  EXPECT_EQ(FoldPolishLetters(QString::fromUtf8("Zażółć gęślą jaźń ŁĄKA ŚĆŹŻĘŃÓ")),
            "Zazolc gesla jazn LAKA SCZZENO");
  // ISO-8859-2 spellings read as Windows-1250: ± (177) is ą, ¶ (182) ś, ¦ (166) Ś.
  EXPECT_EQ(FoldPolishLetters(QString::fromUtf8("±¶¦ˇ¬Ľ")), "asSAZz");
  EXPECT_EQ(FoldPolishLetters(QString::fromUtf8("日本")), QString::fromUtf8("日本"));
  // Polish letters are folded before anything is dropped, so Ł and ź survive as l and z. The ü in
  // the next case has no such folding and is removed.
  EXPECT_EQ(StripToAlphanumeric(QString::fromUtf8("Łódź-12 / Ab_C!")), "lodz12abc");
  EXPECT_EQ(StripToAlphanumeric(QString::fromUtf8("ü日")), "");
}

TEST(Texts, EscapesAndDecoders)
{
  // The apostrophe is left alone, so the result fits a value in double quotes, not one in single
  // quotes.
  EXPECT_EQ(EscapeXmlQuoted("a&b<c>\"d'"), "a&amp;b&lt;c&gt;&quot;d'");
  EXPECT_EQ(UnescapeSlash("a/sb"), "a;b");
  // The text is read from left to right: "//" is used up as one slash and the n after it is an
  // ordinary letter. Replacing "/n" in a separate pass would produce a line break here.
  EXPECT_EQ(UnescapeSlash("a//n"), "a/n");
  EXPECT_EQ(UnescapeSlash("x/ny/q/"), "x\n\ry/q/");
  EXPECT_EQ(DecodeAmpHex("z&2Al"), "z*l");
  // A doubled ampersand stands for one, and the 20 behind it is then plain text, not the code of a
  // blank.
  EXPECT_EQ(DecodeAmpHex("&&20"), "&20");
  EXPECT_EQ(DecodeAmpHex("&24&a3 &G1 &2"), QString::fromUtf8("$£ &G1 &2"));
  EXPECT_EQ(DecodeAmpHex("&"), "&");
}

TEST(Texts, CsvField)
{
  // An empty second argument still leaves the semicolon as the separator that calls for quotes;
  // "a,b" needs them only when the comma is passed.
  EXPECT_EQ(CsvField("a;b", "", "", true), "\"a;b\"");
  // Inner quotes are doubled even when the field itself is not put in quotes.
  EXPECT_EQ(CsvField("say \"hi\"", "", "", false), "say \"\"hi\"\"");
  EXPECT_EQ(CsvField("say \"hi\"", "", "", true), "\"say \"\"hi\"\"\"");
  EXPECT_EQ(CsvField("a,b", ",", "", true), "\"a,b\"");
  EXPECT_EQ(CsvField("a,b", "", "", true), "a,b");
  // A two-character break in either order counts as one, so it yields one replacement and not two.
  EXPECT_EQ(CsvField("1\r\n2\n\r3\n4\r5", "", " | ", false), "1 | 2 | 3 | 4 | 5");
  // Two equal characters are two breaks. With no replacement given each is written as CR LF, and a
  // field holding a break is quoted.
  EXPECT_EQ(CsvField("1\n\n2", "", "", true), "\"1\r\n\r\n2\"");
}

// One helper for every column and setting written from user text: what XML
// cannot hold never stays, a line is trimmed, a memo keeps its blanks and
// inner line breaks, an exact text (a password, a path) is kept as typed.
TEST(Texts, ColumnTextByKind)
{
  // Together the halves form U+1F600, a valid character; either one alone is not allowed in XML.
  const QString nul(QChar(0)), hi(QChar(0xD83D)), lo(QChar(0xDE00));
  const QString pair = hi + lo;
  // Controls go before the ends are trimmed. Trimming " \t\x02X \x1b " first would stop at the
  // controls and leave a blank after the X. One literal is split after \x01 because a hex escape
  // takes in all hex digits that follow, and B is one.
  struct Case
  {
    const char *what;
    QString in, line, memo;
  } cases[] = {
      {"plain text", "Firma ABC", "Firma ABC", "Firma ABC"},
      {"NUL inside", "Fir" + nul + "ma", "Firma", "Firma"},
      {"C0 controls inside and at the end",
       "A\x01"
       "B\x1f\x0b",
       "AB", "AB"},
      {"blanks and a tab around a control", " \t\x02X \x1b ", "X", " \tX  "},
      {"U+FFFE and U+FFFF", QString(QChar(0xFFFE)) + "Z" + QChar(0xFFFF), "Z", "Z"},
      {"a lone high surrogate", "a" + hi + "b", "ab", "ab"},
      {"a lone low surrogate at the end", "ab" + lo, "ab", "ab"},
      {"a whole pair stays", "x" + pair, "x" + pair, "x" + pair},
      {"inner line breaks of a memo", "ul. Długa 1\r\n00-001 Warszawa\n",
       "ul. Długa 1\r\n00-001 Warszawa", "ul. Długa 1\r\n00-001 Warszawa\n"},
      {"only controls", "\x01\x02", "", ""},
      {"a blank alone (a thousands separator)", " ", "", " "},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    // Line is the default kind, so this result and the next must agree.
    EXPECT_EQ(ColumnText(c.in), c.line);
    EXPECT_EQ(ColumnText(c.in, TColumnTextKind::Line), c.line);
    EXPECT_EQ(ColumnText(c.in, TColumnTextKind::Memo), c.memo);
    EXPECT_EQ(ColumnText(c.in, TColumnTextKind::Exact), c.in);
  }
  // A CSV cell written from text stored before the columns were cleaned.
  EXPECT_EQ(CsvField("a" + nul + "\x01;b", "", "", true), "\"a;b\"");
  // A tab is allowed in XML and is not the separator here, so it stays and brings no quotes.
  EXPECT_EQ(CsvField("a\tb", ";", "", true), "a\tb");
}

// A required field is blank when nothing of it would print: Unicode's
// White_Space, controls and default-ignorable code points, each range with a
// neighbour on either side that draws (values from the Unicode tables).
TEST(Texts, TextIsBlankAtTheEdgesOfEachRange)
{
  // Code points above U+FFFF become two QChars, so TextIsBlank has to join the pair before it can
  // judge a case such as 0x1D173.
  auto ch = [](char32_t c) { return QString::fromUcs4(&c, 1); };
  // 0xFFFE counts as filled here although ColumnText removes it. A column check therefore has to
  // clean first and test afterwards.
  struct Case
  {
    char32_t c;
    bool blank;
  } cases[] = {
      {0x0000, true},   {0x001F, true},   {0x0020, true},   {0x0021, false}, {0x007E, false},
      {0x007F, true},   {0x009F, true},   {0x00A0, true},   {0x00A1, false}, {0x00AC, false},
      {0x00AD, true},   {0x00AE, false},  {0x034E, false},  {0x034F, true},  {0x0350, false},
      {0x061B, false},  {0x061C, true},   {0x115E, false},  {0x115F, true},  {0x1160, true},
      {0x1161, false},  {0x1680, true},   {0x17B3, false},  {0x17B4, true},  {0x17B5, true},
      {0x17B6, false},  {0x180A, false},  {0x180B, true},   {0x180E, true},  {0x180F, true},
      {0x1810, false},  {0x1FFF, false},  {0x2000, true},   {0x200A, true},  {0x200B, true},
      {0x200E, true},   {0x200F, true},   {0x2010, false},  {0x2027, false}, {0x2028, true},
      {0x2029, true},   {0x202A, true},   {0x202E, true},   {0x202F, true},  {0x2030, false},
      {0x205E, false},  {0x205F, true},   {0x2060, true},   {0x2064, true},  {0x2066, true},
      {0x206F, true},   {0x2070, false},  {0x2FFF, false},  {0x3000, true},  {0x3001, false},
      {0x3163, false},  {0x3164, true},   {0x3165, false},  {0xFDFF, false}, {0xFE00, true},
      {0xFE0F, true},   {0xFE10, false},  {0xFEFC, false},  {0xFEFF, true},  {0xFF9F, false},
      {0xFFA0, true},   {0xFFA1, false},  {0xFFEF, false},  {0xFFF0, true},  {0xFFF8, true},
      {0xFFF9, false},  {0xFFFE, false},  {0x1BC9F, false}, {0x1BCA0, true}, {0x1BCA3, true},
      {0x1BCA4, false}, {0x1D172, false}, {0x1D173, true},  {0x1D17A, true}, {0x1D17B, false},
      {0xDFFFF, false}, {0xE0000, true},  {0xE0001, true},  {0xE0FFF, true}, {0xF0000, false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(QString::number(uint(c.c), 16).toStdString());
    EXPECT_EQ(TextIsBlank(ch(c.c)), c.blank);
    // Among blanks, one character that draws makes the text filled.
    EXPECT_EQ(TextIsBlank(QString(QChar(0x3000)) + ch(c.c) + QChar(0x200B)), c.blank);
  }
  EXPECT_TRUE(TextIsBlank(QString()));
  EXPECT_TRUE(TextIsBlank(QStringLiteral(" \t\r\n")));
  EXPECT_FALSE(TextIsBlank(QString(QChar(0xFEFF)) + QChar(0x2060) + u'a'));
  // Half a surrogate pair is no blank (the cleaning drops it before a check).
  EXPECT_FALSE(TextIsBlank(QString(QChar(0xDB40))));
  // Joined with the half above, this is U+E0001, which the table lists as blank; each half alone
  // counts as filled.
  EXPECT_FALSE(TextIsBlank(QString(QChar(0xDC01))));
  // As a column stores it: what the cleaning drops, then what prints blank.
  EXPECT_TRUE(ColumnTextIsBlank("kontrahent", "nazwa", QString(QChar(0xFFFE)) + QChar(0x3000)));
  EXPECT_FALSE(ColumnTextIsBlank("kontrahent", "nazwa", QString(QChar(0x3000)) + u'x'));
}

// A name the user typed keeps its dots: only the file type's extension is
// added, or (where the dialog replaces one) an extension of letters replaced.
TEST(Texts, AFileNameGetsItsExtensionKeepingTheDotsOfANumber)
{
  // With Replace set, the part after the last dot is exchanged when it starts with a letter and is
  // longer than one character: "v2" and "tar" go, while "2026", "2b", "o" and "j" stay as parts of
  // the name. Dots in a folder name do not count, a dot at the end is reused, and an extension
  // already there matches in any case.
  const struct
  {
    const char *Typed;
    bool Replace;
    const char *Stored;
  } cases[] = {
      {"/d/Oferta v1.2", false, "/d/Oferta v1.2.pdf"},
      {"/d/Faktura_FV_1.2026", false, "/d/Faktura_FV_1.2026.pdf"},
      {"/d/faktura.PDF", false, "/d/faktura.PDF"},
      {"/d/faktura.txt", false, "/d/faktura.txt.pdf"},
      {"/d/faktura.", false, "/d/faktura.pdf"},
      {"/d/faktura", false, "/d/faktura.pdf"},
      {"/d/dane.txt", true, "/d/dane.pdf"},
      {"/d/Kontrahenci 1.2026", true, "/d/Kontrahenci 1.2026.pdf"},
      {"/d/v1.2/kontrahenci", true, "/d/v1.2/kontrahenci.pdf"},
      {"/d/.pdf", false, "/d/.pdf"},
      {"/d/JPK v1.2b", true, "/d/JPK v1.2b.pdf"},
      {"/d/dane.v2", true, "/d/dane.pdf"},
      {"/d/JPK v1.2 b", true, "/d/JPK v1.2 b.pdf"},
      {"/d/ABC Sp. z o.o", true, "/d/ABC Sp. z o.o.pdf"},
      {"/d/ABC Sp.j", true, "/d/ABC Sp.j.pdf"},
      {"/d/raport.tar", true, "/d/raport.pdf"},
      {"/d/x.pdf.pdf", false, "/d/x.pdf.pdf"},
  };
  for (const auto &c : cases)
    EXPECT_EQ(WithFileExtension(c.Typed, {"pdf"}, c.Replace), c.Stored) << c.Typed;
  // A match with any extension in the list is enough; when none matches, the first one is added.
  EXPECT_EQ(WithFileExtension("/d/strona.htm", {"html", "htm"}), "/d/strona.htm");
  EXPECT_EQ(WithFileExtension("/d/strona 1.2", {"html", "htm"}), "/d/strona 1.2.html");
}

TEST(Texts, SafeFileNameAndPaths)
{
  // Slashes, backslashes and bars turn into a dash, blanks into an underscore.
  EXPECT_EQ(SafeFileName("FV 1/2024|a\\b"), "FV_1-2024-a-b");
  // A whole run of blanks and other forbidden characters gives one underscore, not one for each.
  EXPECT_EQ(SafeFileName("a  *?:b\"<>[]=+,;c"), "a_b_c");
  EXPECT_EQ(SafeFileName(QString("a") + QChar(0) + "b\tc"), "a_b_c");
  EXPECT_EQ(SafeFileName("ok-name.pdf"), "ok-name.pdf");
  EXPECT_EQ(AddBackslash("/tmp/x"), "/tmp/x/");
  EXPECT_EQ(AddBackslash("/tmp/x/"), "/tmp/x/");
  // The separator is added even to an empty path, which turns it into the root folder.
  EXPECT_EQ(AddBackslash(""), "/");
}

TEST(Texts, NumbersAsText)
{
  // Red sits in the lowest byte, so the bytes are written in reverse: 9667123 is 0x938233 and
  // becomes #338293.
  EXPECT_EQ(ColorToHex(9667123), "#338293");
  EXPECT_EQ(ColorToHex(0x0A0B0C), "#0C0B0A");
  EXPECT_EQ(FileSizeText(0), "0 B");
  EXPECT_EQ(FileSizeText(1023), "1023 B");
  EXPECT_EQ(FileSizeText(1024), "1 KB");
  // Sizes are cut, not rounded: 1048575 bytes are one short of 1024 KB. MB is the largest unit in
  // these cases, so five times 1024 MB reads 5120 MB.
  EXPECT_EQ(FileSizeText(1048575), "1023 KB");
  EXPECT_EQ(FileSizeText(1048576), "1 MB");
  EXPECT_EQ(FileSizeText(5368709120LL), "5120 MB");
  // The length is passed because the data starts with a zero byte, at which a plain C string would
  // end. The second argument of HexBytes is an upper limit and may exceed the data.
  EXPECT_EQ(HexBytes(QByteArray("\x00\xab\x10", 3), 3), "00 AB 10");
  EXPECT_EQ(HexBytes(QByteArray("\x00\xab\x10", 3), 2), "00 AB");
  EXPECT_EQ(HexBytes(QByteArray(), 5), "");
  QBuffer buf;
  buf.open(QIODevice::WriteOnly);
  WriteStringToStream(buf, QString::fromUtf8("Aż"));
  // Two bytes per character, low byte first: ż is U+017C and is stored as 7C 01. Neither a length
  // nor a closing zero is written.
  EXPECT_EQ(buf.data(), QByteArray("A\x00\x7c\x01", 4));
  EXPECT_TRUE(IsYearAfter2010());
}

} // namespace

namespace {

// Hostile texts: every conversion either gives a value or its conversion
// error, never a crash or another exception.
TEST(HostileInput, ConversionsFailCleanly)
{
  std::vector<QString> inputs = {
      QString(),
      QString(1 << 20, u'9'),
      QString(1 << 20, u'-'),
      "1" + QString(100000, u'0') + ".5",
      "0." + QString(100000, u'5'),
      QString::fromUtf8("\xff\xfe\xfd"),
      QString::fromUtf8("\xc3\x28"),
      QString(QChar(0)) + "1",
      "1\n2",
      QString::fromUtf8("１２"), // full-width digits are no digits here
      "2024-02-29-01",
      QString(50000, u'-'),
      "9223372036854775807",
      "-9223372036854775808",
  };
  for (const QString &s : inputs) {
    // Only EConvertError is caught, so another exception type fails the test. The calls after the
    // three try blocks have no handler: they must cope with every input without throwing.
    try {
      (void)StrToFloatDot(s);
    } catch (const EConvertError &) {
    }
    try {
      (void)StrToDateFixed(s);
    } catch (const EConvertError &) {
    }
    try {
      (void)TextToBool(s);
    } catch (const EConvertError &) {
    }
    (void)Currency::TryParse(s);
    (void)IsValidNIP(s);
    (void)SafeFileName(s);
    (void)ShortenText(s, 10);
    (void)CsvField(s, "", "", true);
  }
  // Too large an amount gives an empty result instead of wrapping round. Raw() in the last check
  // counts ten-thousandths, so 0.5555 followed by more fives rounds to 5556.
  EXPECT_FALSE(Currency::TryParse(QString(1 << 20, u'9')));
  EXPECT_FALSE(Currency::TryParse(QString::fromUtf8("１２")));
  // Unicode classes full-width digits as digits, so a general digit test would let this date
  // through.
  EXPECT_THROW(StrToDateFixed(QString::fromUtf8("２０２４-01-01")), EConvertError);
  // Many decimals are rounded, not refused.
  EXPECT_EQ(Currency::TryParse("0." + QString(100000, u'5'))->Raw(), 5556);
}

} // namespace

namespace {
// The shared printer of tests/support: a failed compare shows the text.
TEST(TestSupport, QStringPrintsAsItsText)
{
  // Inner quotes are printed as they are, without a backslash, and the Polish letters stay
  // readable.
  EXPECT_EQ(testing::PrintToString(QString::fromUtf8("zażółć \"gęś\"")), "\"zażółć \"gęś\"\"");
  EXPECT_EQ(testing::PrintToString(QStringList{"a", "b"}), "{ \"a\", \"b\" }");
}
} // namespace
