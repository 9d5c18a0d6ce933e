/*
 * Spells money amounts and whole numbers in Polish, English, French and German. For the first
 * three a number is cut into groups of three digits from the right, each group is worded on its
 * own and put in front of the text built so far. Polish has its own loop because its group words
 * change with the digits, English and French share GroupedWords, and German builds its joined
 * words by recursion. AmountInWords rounds, takes off sign and cents and picks the language
 * through InWords, while the NumberInWords functions round to a whole number and go straight to
 * one language.
 */
#include "core/amountinwords.h"

#include "core/exception.h"
#include "core/formatsettings.h"
#include "core/helpers.h"

#include <array>

namespace {

// Every whole amount a Currency holds (up to 922 337 203 685 477) has its
// words: groups of three digits up to the trillions.
const int KGroups = 5;
// The largest number that fits in KGroups groups of three digits. Above it the loops would drop
// the digits beyond the fifth group, so both constants and the tables of group names have to
// change together.
const int64_t MaxInWords = 999999999999999;

// The wording loops call this for a negative number as well, since they have no word for a sign.
[[noreturn]] void TooLarge()
{
  throw Exception(QStringLiteral("Kwoty większej niż 999 999 999 999 999 nie da się zapisać "
                                 "słownie."));
}

// Works on the raw scaled integer: 2.5 gives 2 and 3.5 gives 4. The sign is kept, so a negative
// amount that does not round to 0 ends in the exception of TooLarge.
int64_t WholeOf(Currency amount)
{
  return Currency::DivHalfEven(amount.Raw(), Currency::Scale);
}

// ---- Polish ----

const char16_t *const PlOnes[] = {u"",      u" jeden", u" dwa",    u" trzy",  u" cztery",
                                  u" pięć", u" sześć", u" siedem", u" osiem", u" dziewięć"};
// Indexed by the ones digit of 10 to 19, so entry 0 is ten itself. The Polish words carry their
// own leading space, which lets them be joined without separators; PlWords trims the first one.
const char16_t *const PlTeens[] = {
    u" dziesięć",   u" jedenaście", u" dwanaście",    u" trzynaście",  u" czternaście",
    u" piętnaście", u" szesnaście", u" siedemnaście", u" osiemnaście", u" dziewiętnaście"};
const char16_t *const PlTens[] = {u"",
                                  u"",
                                  u" dwadzieścia",
                                  u" trzydzieści",
                                  u" czterdzieści",
                                  u" pięćdziesiąt",
                                  u" sześćdziesiąt",
                                  u" siedemdziesiąt",
                                  u" osiemdziesiąt",
                                  u" dziewięćdziesiąt"};
const char16_t *const PlHundreds[] = {u"",           u" sto",        u" dwieście", u" trzysta",
                                      u" czterysta", u" pięćset",    u" sześćset", u" siedemset",
                                      u" osiemset",  u" dziewięćset"};

// Takes the hundreds, tens and ones digits, each 0 to 9. For 10 to 19 the entry PlTens[1] is empty
// and the teens word covers both digits: 1, 1, 2 gives " sto dwanaście".
QString PlGroup(int h, int t, int u)
{
  QString s = QString::fromUtf16(PlHundreds[h]) + QString::fromUtf16(PlTens[t]);
  s += QString::fromUtf16(t == 1 ? PlTeens[u] : PlOnes[u]);
  return s;
}

// The group word by the program's rule on the group's three digits.
QString PlGroupWord(int h, int t, int u, const char16_t *one, const char16_t *few,
                    const char16_t *many)
{
  // The last two digits decide. 1 takes the singular when there are no hundreds, 2 to 4 take few,
  // 5 to 21 take many, and above that the ones digit chooses: 22 gives " tysiące", 25 gives "
  // tysięcy". A group of three zeros gets no word, so 1 000 000 does not mention thousands.
  int m = 10 * t + u;
  if (m == 0)
    return h != 0 ? QString::fromUtf16(many) : QString();
  if (m == 1)
    return QString::fromUtf16(h != 0 ? many : one);
  if (m <= 4)
    return QString::fromUtf16(few);
  if (m <= 21)
    return QString::fromUtf16(many);
  return QString::fromUtf16(u >= 2 && u <= 4 ? few : many);
}

// The group words of the thousands, millions, billions and trillions:
// one, few, many.
const char16_t *const PlNames[KGroups][3] = {{u"", u"", u""},
                                             {u" tysiąc", u" tysiące", u" tysięcy"},
                                             {u" milion", u" miliony", u" milionów"},
                                             {u" miliard", u" miliardy", u" miliardów"},
                                             {u" bilion", u" biliony", u" bilionów"}};

QString PlWords(int64_t n)
{
  if (n == 0)
    return QStringLiteral("zero");
  if (n < 0 || n > MaxInWords)
    TooLarge();
  QString text;
  // Runs from the ones upwards, hence the prepending. For 2 005 the first pass gives " pięć" and
  // the second " dwa tysiące", which makes "dwa tysiące pięć".
  for (int i = 0; i < KGroups; ++i, n /= 1000) {
    const int h = int(n % 1000 / 100), t = int(n % 100 / 10), u = int(n % 10);
    QString group = PlGroup(h, t, u);
    if (i > 0)
      group += PlGroupWord(h, t, u, PlNames[i][0], PlNames[i][1], PlNames[i][2]);
    text = group + text;
  }
  return TrimText(text);
}

// ---- English and French share the grouping ----

const char *const EnOnes[] = {"",     "one", "two",   "three", "four",
                              "five", "six", "seven", "eight", "nine"};
// Indexed by the last two digits minus 10, from 1 to 9. Ten itself stands in EnTens, so the teens
// branch of EnGroup starts at 11.
const char *const EnTeens[] = {"",        "eleven",  "twelve",    "thirteen", "fourteen",
                               "fifteen", "sixteen", "seventeen", "eighteen", "nineteen"};
const char *const EnTens[] = {"",      "ten",   "twenty",  "thirty", "forty",
                              "fifty", "sixty", "seventy", "eighty", "ninety"};

QString EnGroup(int g)
{
  int h = g / 100, t = (g / 10) % 10, u = g % 10;
  QString s;
  if (g % 100 >= 11 && g % 100 <= 19) {
    s = QLatin1String(EnTeens[g % 100 - 10]);
  } else {
    if (u > 0)
      s = QLatin1String(EnOnes[u]);
    // For a round ten the joining space is left at the end, and the trim below removes it.
    if (t > 0)
      s = QLatin1String(EnTens[t]) + u' ' + s;
    s = TrimText(s);
  }
  // 115 goes from "fifteen" to "and fifteen" to "one hundred and fifteen". 300 has nothing after
  // the hundreds, so it gets no "and".
  if (h != 0) {
    if (!s.isEmpty())
      s = QStringLiteral("and ") + s;
    s = QLatin1String(EnOnes[h]) + QStringLiteral(" hundred ") + s;
    s = TrimText(s);
  }
  return s;
}

const char *const FrOnes[] = {"",     "un",  "deux", "trois", "quatre",
                              "cinq", "six", "sept", "huit",  "neuf"};
const char *const FrTeens[] = {"dix",    "onze",  "douze",    "treize",   "quatorze",
                               "quinze", "seize", "dix-sept", "dix-huit", "dix-neuf"};
const char *const FrTens[] = {"", "", "vingt", "trente", "quarante", "cinquante", "soixante"};

QString FrGroup(int g)
{
  int h = g / 100, t = (g / 10) % 10, u = g % 10;
  QString s;
  // With 1, 7 or 9 as the tens digit the count runs on from ten to nineteen, so the ones digit
  // picks from FrTeens: 71 starts as "onze", 95 as "quinze".
  if (t == 1 || t == 7 || t == 9)
    s = QLatin1String(FrTeens[u]);
  else if (u > 0)
    s = QLatin1String(FrOnes[u]);
  if (t >= 2) {
    // 71 becomes " et onze" here and "soixante et onze" below; 91 is kept out of this rule and
    // gives "quatre-vingt-onze".
    if (u == 1 && t != 9)
      s = QStringLiteral(" et ") + s;
    else if (u > 0)
      s = u'-' + s;
    // FrTens ends at sixty, so 7, 8 and 9 have to be caught before the last branch indexes it. 80
    // alone takes the plural "quatre-vingts".
    if (t == 7)
      s = QStringLiteral("soixante") + s;
    else if (g % 100 == 80)
      s = QStringLiteral("quatre-vingts");
    else if (t == 8 || t == 9)
      s = QStringLiteral("quatre-vingt") + s;
    else
      s = QLatin1String(FrTens[t]) + s;
  }
  if (h == 1)
    s = QStringLiteral("cent ") + s;
  else if (h >= 2)
    s = QLatin1String(FrOnes[h]) + QStringLiteral(" cents ") + s;
  return TrimText(s);
}

// Names: the words of the thousands, millions, billions and trillions.
QString GroupedWords(int64_t n, QString (*group)(int), const QString &separator,
                     const std::array<QString, KGroups - 1> &names)
{
  if (n == 0)
    return QStringLiteral("zero");
  if (n < 0 || n > MaxInWords)
    TooLarge();
  QString text;
  for (int i = 0; i < KGroups; ++i, n /= 1000) {
    int g = int(n % 1000);
    // A zero group adds neither a name nor a separator. In English 1 002 003 grows from "three" to
    // "two thousand, three" to "one million, two thousand, three".
    if (g == 0)
      continue;
    if (!text.isEmpty())
      text = separator + text;
    if (i > 0)
      text = names[size_t(i - 1)] + text;
    text = TrimText(group(g) + text);
  }
  return text;
}

QString EnWords(int64_t n)
{
  return GroupedWords(n, EnGroup, QStringLiteral(", "),
                      {QStringLiteral(" thousand"), QStringLiteral(" million"),
                       QStringLiteral(" billion"), QStringLiteral(" trillion")});
}

QString FrWords(int64_t n)
{
  return GroupedWords(n, FrGroup, QStringLiteral(" "),
                      {QStringLiteral(" mille"), QStringLiteral(" million"),
                       QStringLiteral(" milliard"), QStringLiteral(" billion")});
}

// ---- German ----

const char16_t *const DeSmall[] = {u"",         u"ein",      u"zwei",    u"drei",     u"vier",
                                   u"fünf",     u"sechs",    u"sieben",  u"acht",     u"neun",
                                   u"zehn",     u"elf",      u"zwölf",   u"dreizehn", u"vierzehn",
                                   u"fünfzehn", u"sechzehn", u"siebzehn"};
const char16_t *const DeTens[] = {u"",        u"zehn",    u"zwanzig", u"dreissig", u"vierzig",
                                  u"fünfzig", u"sechzig", u"siebzig", u"achtzig",  u"neunzig"};

// A language number outside 1 to 6 falls through to Polish. AmountInWords takes the sign off
// first, as only the German branch can word a negative number.
QString InWords(int64_t whole, int language)
{
  if (language == 1 || language == 2)
    return GermanIntegerWords(whole);
  if (language == 3 || language == 4)
    return EnWords(whole);
  if (language == 5 || language == 6)
    return FrWords(whole);
  return PlWords(whole);
}

} // namespace

QString NumberInWordsPL(Currency amount)
{
  return PlWords(WholeOf(amount));
}
QString NumberInWordsEN(Currency amount)
{
  return EnWords(WholeOf(amount));
}
QString NumberInWordsFR(Currency amount)
{
  return FrWords(WholeOf(amount));
}

// Works from the top group down and calls itself for the count and for the rest. A rest of 0 gives
// an empty text and so ends the recursion: 2 021 is "zwei", "tausend" and "einundzwanzig".
QString GermanNumberWords(int64_t n)
{
  if (n <= 0)
    return QString();
  if (n <= 17)
    return QString::fromUtf16(DeSmall[n]);
  if (n <= 19)
    return QString::fromUtf16(DeSmall[n % 10]) + QStringLiteral("zehn");
  if (n <= 99) {
    if (n % 10 == 0)
      return QString::fromUtf16(DeTens[n / 10]);
    return QString::fromUtf16(DeSmall[n % 10]) + QStringLiteral("und") +
           QString::fromUtf16(DeTens[n / 10]);
  }
  if (n <= 999)
    return GermanNumberWords(n / 100) + QStringLiteral("hundert") + GermanNumberWords(n % 100);
  if (n <= 999999)
    return GermanNumberWords(n / 1000) + QStringLiteral("tausend") + GermanNumberWords(n % 1000);
  // eine million, zwei millionen; eine milliarde, zwei milliarden; eine
  // billion, zwei billionen.
  const auto large = [](int64_t count, const QString &name, const QString &plural) {
    // A count of 1 needs "eine", where the recursion would give "ein". The plural ending starts at
    // 2: "einemillion", "zweimillionen".
    return (count == 1 ? QStringLiteral("eine") : GermanNumberWords(count)) + name +
           (count > 1 ? plural : QString());
  };
  if (n < 1000000000)
    return large(n / 1000000, QStringLiteral("million"), QStringLiteral("en")) +
           GermanNumberWords(n % 1000000);
  if (n < 1000000000000)
    return large(n / 1000000000, QStringLiteral("milliarde"), QStringLiteral("n")) +
           GermanNumberWords(n % 1000000000);
  return large(n / 1000000000000, QStringLiteral("billion"), QStringLiteral("en")) +
         GermanNumberWords(n % 1000000000000);
}

QString GermanIntegerWords(int64_t n)
{
  // -INT64_MIN does not fit into int64_t, so INT64_MAX is worded in its place.
  if (n < 0)
    return QStringLiteral("minus ") + GermanIntegerWords(n == INT64_MIN ? INT64_MAX : -n);
  if (n == 0)
    return QStringLiteral("null");
  if (n == 1)
    return QStringLiteral("eins");
  return GermanNumberWords(n);
}

QString AmountInWords(Currency amount, const QString &currencyCode, int language)
{
  // Rounded to the grosz first, as the amount is printed: 1.995 is two units
  // and no cents, never one unit and "100" cents. Rounded before its sign is
  // taken off, so that the lowest amount a Currency holds has a magnitude.
  const int64_t rounded = RoundMoney(amount).Raw() / 100;
  // The sign comes from the rounded value, so -0.004, which rounds to 0, gets no "minus ".
  const QString prefix = rounded < 0 ? QStringLiteral("minus ") : QString();
  const int64_t cents = rounded < 0 ? -rounded : rounded;
  const int64_t whole = cents / 100, frac = cents % 100;
  const QString symbol = FormatSettings().CurrencyString;
  QString text = prefix + InWords(whole, language) + u' ' + symbol + u' ';
  // The code is compared with its case. 12.05 ends in the words for 5 and " gr" for PLN, and in
  // "5/100", without a leading zero, for other codes.
  if (currencyCode == QLatin1String("PLN"))
    return text + InWords(frac, language) + QStringLiteral(" gr");
  return text + QString::number(frac) + QStringLiteral("/100");
}
