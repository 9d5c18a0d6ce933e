/*
 * Holds the shared conversions between values and text: money, plain numbers, dates, tax numbers,
 * escapes and file names. An amount is rounded by RoundRawTo, laid out by FormatScaled and given
 * its sign and symbol by ApplyCurrencyPattern. The number, date and Boolean parsers are strict:
 * text that does not fit raises EConvertError, or gives no value in TryStrToDateFixed. Some
 * functions read the shared format settings or today's date, so the same input can give another
 * result later.
 */
#include "core/helpers.h"

#include <QIODevice>
#include <QStringEncoder>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace {

bool IsAsciiLetter(QChar c)
{
  // Capitals only: callers change the case first or test a to z themselves.
  return c >= u'A' && c <= u'Z';
}
bool IsDigit(QChar c)
{
  return c >= u'0' && c <= u'9';
}

// raw rounded to `decimals` (0..4) places, half away from zero; returns the
// value in units of 10^-decimals.
int64_t RoundRawTo(int64_t raw, int decimals)
{
  // Raw units in one unit of the result: 100 for two decimals, 1 for four.
  int64_t div = 1;
  for (int i = decimals; i < 4; ++i)
    div *= 10;
  int64_t q = raw / div, r = raw % div;
  // The remainder has the sign of raw, hence the absolute value. For two decimals 12350 gives 123
  // with 50 left, and 100 >= 100 lifts it to 124; -12350 gives -124.
  if (std::llabs(r) * 2 >= div)
    q += raw < 0 ? -1 : 1;
  return q;
}

// Applies the positive or negative currency pattern.
QString ApplyCurrencyPattern(const TFormatSettings &fs, bool negative, const QString &n,
                             const QString &c)
{
  if (!negative) {
    switch (fs.CurrencyFormat) {
    case 0:
      return c + n;
    case 1:
      return n + c;
    case 2:
      return c + u' ' + n;
    case 3:
      return n + u' ' + c;
    default:
      return n;
    }
  }
  switch (fs.NegCurrFormat) {
  case 0:
    return u'(' + c + n + u')';
  case 1:
    return u'-' + c + n;
  case 2:
    return c + u'-' + n;
  case 3:
    return c + n + u'-';
  case 4:
    return u'(' + n + c + u')';
  case 5:
    return u'-' + n + c;
  case 6:
    return n + u'-' + c;
  case 7:
    return n + c + u'-';
  case 8:
    return u'-' + n + u' ' + c;
  case 9:
    return u'-' + c + u' ' + n;
  case 10:
    return n + u' ' + c + u'-';
  case 11:
    return c + u' ' + n + u'-';
  case 12:
    return c + u' ' + u'-' + n;
  case 13:
    return n + u'-' + u' ' + c;
  case 14:
    return u'(' + c + u' ' + n + u')';
  case 15:
    return u'(' + n + u' ' + c + u')';
  // As with the positive patterns, an unknown number leaves the symbol out, but the minus stays.
  default:
    return u'-' + n;
  }
}

// v in units of 10^-decimals, grouped, with the currency pattern.
QString FormatScaled(const TFormatSettings &fs, int64_t v, int decimals, const QString &symbol)
{
  bool negative = v < 0;
  // Negated as unsigned, because the lowest int64_t has no positive counterpart and negating it as
  // signed would overflow.
  uint64_t mag = negative ? uint64_t(0) - uint64_t(v) : uint64_t(v);
  uint64_t div = 1;
  for (int i = 0; i < decimals; ++i)
    div *= 10;
  // Digits written straight into one buffer: every printed amount comes here.
  char16_t buf[48];
  int len = 0;
  char16_t whole[24];
  int d = 0;
  // The digits come out last first. The test for d == 0 makes a zero whole part print as one 0.
  for (uint64_t w = mag / div; d == 0 || w > 0; w /= 10)
    whole[d++] = char16_t(u'0' + w % 10);
  for (int i = d - 1; i >= 0; --i) {
    buf[len++] = whole[i];
    // i digits are still to come, so a separator follows when they form full groups: 1234567
    // breaks after the 1 and after the 4.
    if (i > 0 && i % 3 == 0)
      buf[len++] = fs.ThousandSeparator.unicode();
  }
  if (decimals > 0) {
    buf[len++] = fs.DecimalSeparator.unicode();
    // Filled from the last place backwards, which keeps leading zeros: 1205 with two decimals has
    // 5 left over and prints as 05 after the separator.
    uint64_t f = mag % div;
    for (int i = decimals - 1; i >= 0; --i) {
      buf[len + i] = char16_t(u'0' + f % 10);
      f /= 10;
    }
    len += decimals;
  }
  const QString n(reinterpret_cast<const QChar *>(buf), len);
  // With an empty symbol, a pattern such as "n c" leaves a blank at the end; the trim removes it.
  return ApplyCurrencyPattern(fs, negative, n, symbol).trimmed();
}

QString FormatWithDecimals(const TFormatSettings &fs, int64_t raw, int decimals,
                           const QString &symbol)
{
  return FormatScaled(fs, RoundRawTo(raw, decimals), decimals, symbol);
}

} // namespace

// ---- Money and numbers ---------------------------------------------------

Currency RoundMoney(Currency amount)
{
  // The rounded hundredths are scaled back to ten-thousandths: 12350 becomes 124, then 12400.
  return Currency::FromRaw(RoundRawTo(amount.Raw(), 2) * 100);
}

Currency RoundMoneyFrac(Int128 num, Int128 den)
{
  if (den == 0)
    throw EConvertError(QStringLiteral("Dzielenie przez zero"));
  // The sign moves to the numerator, so the divisor below is positive and rounding works on
  // magnitudes.
  if (den < 0) {
    num = -num;
    den = -den;
  }
  Int128 d;
  // The quotient num / den is in raw units; dividing by 100 times more gives hundredths. An
  // overflow raises instead of wrapping.
  if (__builtin_mul_overflow(den, Int128(100), &d))
    throw EConvertError(QStringLiteral("Kwota poza zakresem typu pieniężnego"));
  const bool negative = num < 0;
  const Int128 a = negative ? -num : num;
  Int128 q = a / d;
  const Int128 r = a % d;
  // Half or more rounds away from zero. Comparing with d - r says the same as 2 * r >= d without
  // doubling r, which could overflow.
  if (r >= d - r)
    ++q;
  Int128 raw;
  if (__builtin_mul_overflow(q, Int128(100), &raw))
    throw EConvertError(QStringLiteral("Kwota poza zakresem typu pieniężnego"));
  return Currency::FromRaw(Currency::Checked(negative ? -raw : raw));
}

Currency RoundMoneyMul(Currency a, Currency b)
{
  // The product of two raw values carries the scale twice, so one is divided out. For 1.25 times
  // 0.1, 12500 * 1000 over 10000 * 100 is 12 with half left over, rounded to 13 hundredths.
  // Rounding happens once, on the exact product.
  return RoundMoneyFrac(static_cast<Int128>(a.Raw()) * b.Raw(), Currency::Scale);
}

Currency ClampVatRate(Currency rate)
{
  // Keeps the rate between 0 and 1, so it must be passed as a fraction: 23 becomes 1, not 0.23.
  if (rate < Currency())
    return Currency();
  if (rate > Currency::FromInt(1))
    return Currency::FromInt(1);
  return rate;
}

QString FormatAmountFS(const TFormatSettings &fs, Currency amount, bool twoDecimals,
                       bool withCurrency, bool emptyIfZero)
{
  // Tested before rounding: an amount of 0.001 is not zero and prints as 0 with two zero decimals.
  if (emptyIfZero && amount == Currency())
    return QString();
  int decimals = 2;
  // Further places appear only when they hold something: raw 12345 shows four decimals, 12340
  // three and 12300 two.
  if (!twoDecimals) {
    int64_t raw = amount.Raw();
    if (raw % 10 != 0)
      decimals = 4;
    else if (raw % 100 != 0)
      decimals = 3;
  }
  return FormatWithDecimals(fs, amount.Raw(), decimals,
                            withCurrency ? fs.CurrencyString : QString());
}

QString FormatAmount(Currency amount, bool twoDecimals, bool withCurrency, bool emptyIfZero)
{
  // The process-wide record is read, never changed: the symbol is simply left
  // out, so nothing has to be restored afterwards.
  return FormatAmountFS(FormatSettings(), amount, twoDecimals, withCurrency, emptyIfZero);
}

double StrToFloatDot(const QString &text)
{
  const QChar dec = FormatSettings().DecimalSeparator;
  QString s = TrimText(text);
  // A point is accepted beside the program's separator. Only the first one is changed, so "1.2.3"
  // still has a separator too many and fails the end-of-text test below.
  if (qsizetype dot = s.indexOf(u'.'); dot >= 0)
    s[dot] = dec;
  // Strict: sign, digits, one decimal separator, optional exponent.
  qsizetype i = 0, n = s.size();
  QString c;
  if (i < n && (s[i] == u'+' || s[i] == u'-'))
    c += s[i++];
  int digits = 0;
  while (i < n && IsDigit(s[i])) {
    c += s[i++];
    ++digits;
  }
  if (i < n && s[i] == dec) {
    c += u'.';
    ++i;
    while (i < n && IsDigit(s[i])) {
      c += s[i++];
      ++digits;
    }
  }
  // Digits on either side of the separator count, so ".5" passes this test and a lone separator
  // does not.
  bool ok = digits > 0;
  if (ok && i < n && (s[i] == u'e' || s[i] == u'E')) {
    c += u'e';
    ++i;
    if (i < n && (s[i] == u'+' || s[i] == u'-'))
      c += s[i++];
    int expDigits = 0;
    while (i < n && IsDigit(s[i])) {
      c += s[i++];
      ++expDigits;
    }
    ok = expDigits > 0;
  }
  double v = 0;
  // Text left over after the number, such as a unit, makes the whole input invalid.
  if (ok && i == n)
    v = c.toDouble(&ok);
  else
    ok = false;
  if (!ok || !std::isfinite(v))
    throw EConvertError(
        QStringLiteral("'%1' nie jest poprawną liczbą zmiennoprzecinkową").arg(text));
  return v;
}

namespace {
// The shortest digits of a value that is the double nearest to n / 10^k with
// at most 15 significant digits and k <= 6: the 15-digit form gives exactly
// those digits (such decimals survive the trip through a double).
bool ShortFloatText(double value, QChar sep, QString &out)
{
  static constexpr double KPow[] = {1, 10, 100, 1e3, 1e4, 1e5, 1e6};
  const double a = std::fabs(value);
  // Written as a negated comparison so that NaN is turned away too. Refused values take the longer
  // path of the caller.
  if (!(a < 1e9) || a == 0)
    return false;
  for (int k = 0; k <= 6; ++k) {
    const double scaled = a * KPow[k];
    if (!(scaled < 1e15))
      return false;
    int64_t n = std::llround(scaled);
    // Accepts the first number of places whose decimal gives back exactly this double. For 0.25, 0
    // and 0.3 fail and 25 / 100 fits.
    if (double(n) / KPow[k] != a)
      continue;
    while (k > 0 && n % 10 == 0) {
      n /= 10;
      --k;
    }
    char digits[24];
    int d = 0;
    for (int64_t m = n; m > 0; m /= 10)
      digits[d++] = char('0' + m % 10);
    // digits[] holds them from the last; d - k before the point.
    const int before = d - k;
    if (before < -4)
      return false; // exponent form
    out.clear();
    out.reserve(d + 8);
    if (value < 0)
      out += u'-';
    // A value below 1. For 0.05 there is one digit and k is 2, so before is -1 and one zero goes
    // between the separator and the 5.
    if (before <= 0) {
      out += u'0';
      out += sep;
      for (int i = 0; i < -before; ++i)
        out += u'0';
      for (int i = d - 1; i >= 0; --i)
        out += QChar(char16_t(digits[i]));
    } else {
      for (int i = d - 1; i >= 0; --i) {
        // For a whole number before equals d, so this never holds and no separator is written.
        if (d - 1 - i == before)
          out += sep;
        out += QChar(char16_t(digits[i]));
      }
    }
    return true;
  }
  return false;
}
} // namespace

QString StoredNumberText(double Value, QChar Sep)
{
  if (!std::isfinite(Value))
    return FloatToStrGeneral(Value, Sep);
  if (Value == 0)
    return QStringLiteral("0");
  // Fifteen significant digits drop the binary noise: the sum of 0.1 and 0.2 comes out as 3 with
  // exponent -1, printed as 0,3 when the separator is a comma.
  const QString e = QString::number(std::fabs(Value), 'e', 14); // d.dddddddddddddde+XX
  const qsizetype at = e.indexOf(u'e');
  QString digits = e.left(at).remove(u'.');
  while (digits.size() > 1 && digits.endsWith(u'0'))
    digits.chop(1);
  // Says where the separator falls in the digits. For digits 125, point 2 gives 12,5, point 4
  // gives 1250 and point -1 gives 0,0125.
  const int point = e.mid(at + 1).toInt() + 1; // digits before the separator
  QString out;
  if (point <= 0)
    out = u'0' + QString(Sep) + QString(-point, u'0') + digits;
  else if (digits.size() <= point)
    out = digits + QString(point - digits.size(), u'0');
  else
    out = digits.left(point) + Sep + digits.mid(point);
  return Value < 0 ? u'-' + out : out;
}

QString QuantityText(double Quantity)
{
  // The value is counted in millionths below, and 9.0e12 of them units still fit a 64-bit integer.
  // Larger and non-finite values are written without grouping.
  if (!std::isfinite(Quantity) || std::fabs(Quantity) >= 9.0e12)
    return StoredNumberText(Quantity, FormatSettings().DecimalSeparator);
  // What was entered (binary noise past 15 digits is no digit of it), at the
  // six decimals a line keeps a quantity with.
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.15g", Quantity);
  std::snprintf(buf, sizeof buf, "%.6f", std::strtod(buf, nullptr));
  QByteArray digits(buf);
  // Without its point the text is the quantity in millionths: 2.5 becomes 2500000. Trailing zeros
  // are then dropped down to two decimals, leaving 250, shown as 2,50 with a comma separator.
  digits.remove(digits.indexOf('.'), 1);
  int64_t v = digits.toLongLong();
  int decimals = 6;
  while (decimals > 2 && v % 10 == 0) {
    v /= 10;
    --decimals;
  }
  return FormatScaled(FormatSettings(), v, decimals, QString());
}

QString FloatToStrGeneral(double value, QChar decimalSeparator)
{
  QString quick;
  // The quick path covers short decimals below 1e9; zero, special values and longer fractions go
  // on below.
  if (ShortFloatText(value, decimalSeparator, quick))
    return quick;
  if (std::isnan(value))
    return QStringLiteral("NAN");
  if (std::isinf(value))
    return value < 0 ? QStringLiteral("-INF") : QStringLiteral("INF");
  if (value == 0)
    return QStringLiteral("0");
  QString e = QString::number(std::fabs(value), 'e', 14); // d.dddddddddddddde+XX
  qsizetype ePos = e.indexOf(u'e');
  int exp = e.mid(ePos + 1).toInt();
  QString digits = e.left(ePos).remove(u'.');
  while (digits.size() > 1 && digits.endsWith(u'0'))
    digits.chop(1);
  // Rounding to 15 digits may carry into a new leading digit ("9.99...e+00" is
  // already normalised by the e-format, so exp is right here).
  int pointPos = exp + 1; // digits before the decimal point
  QString out;
  // Exponent form above 15 digits before the point and below 0.00001.
  if (pointPos > 15 || pointPos < -4) {
    // One digit stands before the separator: 1.5e20 is written 1,5E20 with a comma separator, and
    // 0.000001 is written 1E-6.
    out = digits.left(1);
    if (digits.size() > 1)
      out += decimalSeparator + digits.mid(1);
    out += u'E' + QString::number(exp);
  } else if (pointPos <= 0) {
    out = u'0' + QString(decimalSeparator) + QString(-pointPos, u'0') + digits;
  } else if (digits.size() <= pointPos) {
    out = digits + QString(pointPos - digits.size(), u'0');
  } else {
    out = digits.left(pointPos) + decimalSeparator + digits.mid(pointPos);
  }
  return value < 0 ? u'-' + out : out;
}

bool IsValidNIP(const QString &text)
{
  QString s = TrimText(text).toUpper();
  if (s.isEmpty())
    return false;
  // Two leading letters are a country prefix, and only PL is accepted. A single leading letter
  // fails the digit test below.
  if (s.size() >= 2 && IsAsciiLetter(s[0]) && IsAsciiLetter(s[1])) {
    if (!s.startsWith(QLatin1String("PL")))
      return false;
    s.remove(0, 2);
  }
  QString digits;
  for (QChar c : s) {
    if (c == u' ' || c == u'-' || c == u'/')
      continue;
    if (!IsDigit(c))
      return false;
    digits += c;
  }
  // Counted after blanks, hyphens and slashes were dropped, so the grouping of the number does not
  // matter.
  if (digits.size() != 10)
    return false;
  static const int weights[9] = {6, 5, 7, 2, 3, 4, 5, 6, 7};
  int sum = 0;
  for (int i = 0; i < 9; ++i)
    sum += (digits[i].unicode() - u'0') * weights[i];
  // The weighted sum modulo 11 must equal the tenth digit. For ten ones the sum is 45 and the
  // remainder 1, which matches. A remainder of 10 equals no digit, so such a number is invalid.
  return sum % 11 == digits[9].unicode() - u'0';
}

// ---- Dates ----------------------------------------------------------------

std::optional<QDate> TryStrToDateFixed(const QString &text)
{
  const TFormatSettings &fs = DateFormatSettings();
  QStringList parts = TrimText(text).split(fs.DateSeparator);
  // Three parts are year, month and day; two are month and day of the current year.
  if (parts.size() != 2 && parts.size() != 3)
    return std::nullopt;
  int values[3] = {0, 0, 0};
  int yearDigits = 0;
  for (qsizetype i = 0; i < parts.size(); ++i) {
    const QString &p = parts[i];
    // At most nine digits, so that toInt cannot overflow.
    if (p.isEmpty() || p.size() > 9)
      return std::nullopt;
    for (QChar c : p)
      if (!IsDigit(c))
        return std::nullopt;
    values[i] = p.toInt();
  }
  int y, m, d;
  const int currentYear = QDate::currentDate().year();
  if (parts.size() == 3) {
    y = values[0];
    m = values[1];
    d = values[2];
    yearDigits = int(parts[0].size());
    if (yearDigits <= 2) {
      // Places a short year in the hundred years that start at base. With 2025 as the current year
      // and a window of 50, base is 1975: 80 becomes 1980, while 30 first becomes 1930 and then
      // moves to 2030.
      int base = currentYear - fs.TwoDigitYearCenturyWindow;
      y += base / 100 * 100;
      if (fs.TwoDigitYearCenturyWindow > 0 && y < base)
        y += 100;
    }
  } else {
    y = currentYear;
    m = values[0];
    d = values[1];
  }
  if (y < 1 || y > 9999)
    return std::nullopt;
  // Refuses days the month does not have, such as 30 February.
  QDate date(y, m, d);
  if (!date.isValid())
    return std::nullopt;
  return date;
}

QDate StrToDateFixed(const QString &text)
{
  if (auto d = TryStrToDateFixed(text))
    return *d;
  throw EConvertError(QStringLiteral("'%1' nie jest poprawną datą").arg(text));
}

QString DateToStrFixed(const QDate &date)
{
  return date.toString(QStringLiteral("yyyy-MM-dd"));
}

// ---- Texts ------------------------------------------------------------------

void AppendUtf8(QByteArray &out, QStringView text)
{
  QStringEncoder utf8(QStringEncoder::Utf8);
  const qsizetype at = out.size();
  const qsizetype most = utf8.requiredSpace(text.size());
  // Grows to at least twice the capacity, so a long run of small appends does not reallocate each
  // time.
  if (out.capacity() < at + most)
    out.reserve(std::max(at + most, 2 * out.capacity()));
  // Enlarged to the most the text can need, encoded in place, then cut back to the bytes really
  // written.
  out.resize(at + most);
  char *end = utf8.appendToBuffer(out.data() + at, text);
  out.resize(end - out.constData());
}

QString TrimText(const QString &text)
{
  qsizetype b = 0, e = text.size();
  // Cuts codes up to 32, control characters and NUL included. A no-break space, code 160, stays.
  while (b < e && text[b].unicode() <= 32)
    ++b;
  while (e > b && text[e - 1].unicode() <= 32)
    --e;
  return text.mid(b, e - b);
}

namespace {

// Unicode's Default_Ignorable_Code_Point (DerivedCoreProperties.txt), the
// noncharacters and unassigned ranges of it left out: nothing of them is drawn.
bool IsDefaultIgnorable(char32_t c)
{
  static constexpr std::pair<char32_t, char32_t> ranges[] = {
      {0x00AD, 0x00AD},   {0x034F, 0x034F},   {0x061C, 0x061C}, {0x115F, 0x1160},
      {0x17B4, 0x17B5},   {0x180B, 0x180F},   {0x200B, 0x200F}, {0x202A, 0x202E},
      {0x2060, 0x2064},   {0x2066, 0x206F},   {0x3164, 0x3164}, {0xFE00, 0xFE0F},
      {0xFEFF, 0xFEFF},   {0xFFA0, 0xFFA0},   {0xFFF0, 0xFFF8}, {0x1BCA0, 0x1BCA3},
      {0x1D173, 0x1D17A}, {0xE0000, 0xE0FFF},
  };
  for (const auto &[from, to] : ranges)
    if (c >= from && c <= to)
      return true;
  return false;
}

} // namespace

bool TextIsBlank(QStringView text)
{
  for (qsizetype i = 0; i < text.size(); ++i) {
    char32_t c = text[i].unicode();
    // A surrogate pair is joined first, since some of the ignorable ranges lie above U+FFFF. A
    // lone surrogate is tested as it stands and makes the text not blank.
    if (QChar::isHighSurrogate(c) && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
      c = QChar::surrogateToUcs4(text[i], text[i + 1]);
      ++i;
    }
    if (!(QChar::isSpace(c) || QChar::category(c) == QChar::Other_Control || IsDefaultIgnorable(c)))
      return false;
  }
  return true;
}

bool TextToBool(const QString &text)
{
  const QString s = TrimText(text).toLower();
  static const QStringList yes = {"yes", "true", "on", "tak", "prawda", "1"};
  // The empty entry makes an empty or blank text mean false instead of raising.
  static const QStringList no = {"no", "false", "off", "nie", QStringLiteral("fałsz"), "0", ""};
  if (yes.contains(s))
    return true;
  if (no.contains(s))
    return false;
  throw EConvertError(QStringLiteral("StrToBool convert error. Cannot convert string: ") + s);
}

QString BoolToText(bool flag, int style)
{
  switch (style) {
  case 1:
    return flag ? QStringLiteral("yes") : QStringLiteral("no");
  case 2:
    return flag ? QStringLiteral("true") : QStringLiteral("false");
  case 3:
    return flag ? QStringLiteral("on") : QStringLiteral("off");
  default:
    return flag ? QStringLiteral("1") : QStringLiteral("0");
  }
}

QString LeftChars(const QString &text, int n)
{
  // The guard is needed because QString::left returns the whole text for a negative length.
  return n <= 0 ? QString() : text.left(n);
}

QString CollapseSpaces(const QString &text)
{
  QString out;
  out.reserve(text.size());
  for (QChar c : text) {
    ushort u = c.unicode();
    // Tabs and line breaks count as blanks, and a run of them leaves one. A NUL is outside the
    // range and is kept.
    if (u >= 1 && u <= 32) {
      if (!out.endsWith(u' '))
        out += u' ';
    } else {
      out += c;
    }
  }
  return TrimText(out);
}

QString ShortenText(const QString &text, int n)
{
  QString s = CollapseSpaces(text);
  if (s.size() <= n)
    return s;
  // 1-based positions n + 1 down to n div 2 + 1.
  for (int pos = n + 1; pos >= n / 2 + 1; --pos) {
    // Searches backwards for a blank, no further than the middle, so the cut falls between words.
    // "Ala ma kota" with n = 8 finds the blank at position 7 and gives "Ala ma...".
    if (pos >= 1 && pos <= s.size() && s[pos - 1] == u' ')
      return s.left(pos - 1) + QStringLiteral("...");
  }
  // No blank in that stretch, so the word itself is cut. The dots come on top of n - 1 characters,
  // so the result may be longer than n.
  return s.left(qMax(0, n - 1)) + QStringLiteral("...");
}

QString StripQuotes(const QString &text)
{
  QString s = TrimText(text);
  // The length test keeps a single quote mark, which is both start and end, from being treated as
  // a pair.
  if (s.size() >= 2 && s.startsWith(u'"') && s.endsWith(u'"'))
    return s.mid(1, s.size() - 2);
  return s;
}

void AppendSentence(QString &target, const QString &text, bool asLine)
{
  if (!target.isEmpty())
    target += asLine ? QStringLiteral("\r\n") : QStringLiteral(". ");
  target += text;
}

QString StripToAlphanumeric(const QString &text)
{
  // Folded before the filter, so a Polish letter leaves its base letter instead of vanishing:
  // "Żółw-1" gives "zolw1".
  QString folded = FoldPolishLetters(text).toLower();
  QString out;
  for (QChar c : folded)
    if (IsDigit(c) || (c >= u'a' && c <= u'z') || IsAsciiLetter(c))
      out += c;
  return out;
}

QString FoldPolishLetters(const QString &text)
{
  // Unicode letters of the Windows-1250 codes the fold table names; those that
  // are not Polish letters in Windows-1250 are the ISO-8859-2 codes of Polish
  // letters (e.g. 177 "±" is "ą" there).
  struct Fold
  {
    char16_t From;
    char16_t To;
  };
  static const Fold table[] = {
      {u'Ś', u'S'},      {u'\u00A6', u'S'},               // 140, 166
      {u'Ź', u'Z'},      {u'\u00AC', u'Z'}, {u'Ż', u'Z'}, // 143, 172, 175
      {u'ś', u's'},      {u'\u00B6', u's'},               // 156, 182
      {u'ź', u'z'},      {u'\u013D', u'z'}, {u'ż', u'z'}, // 159, 188, 191
      {u'\u02C7', u'A'}, {u'Ą', u'A'},                    // 161, 165
      {u'Ł', u'L'},      {u'\u00B1', u'a'}, {u'ą', u'a'}, // 163, 177, 185
      {u'ł', u'l'},      {u'Ć', u'C'},      {u'Ę', u'E'}, {u'Ń', u'N'}, {u'Ó', u'O'},
      {u'ć', u'c'},      {u'ę', u'e'},      {u'ń', u'n'}, {u'ó', u'o'},
  };
  QString out = text;
  for (QChar &c : out) {
    // The table has no ASCII entry; most text is ASCII.
    if (c.unicode() < 0x80)
      continue;
    for (const Fold &f : table)
      if (c.unicode() == f.From) {
        c = QChar(f.To);
        break;
      }
  }
  return out;
}

QString EscapeXmlQuoted(const QString &text)
{
  // Most texts hold nothing to escape: kept as they are, without a copy.
  const auto special = [](QChar c) { return c == u'&' || c == u'<' || c == u'>' || c == u'"'; };
  if (std::none_of(text.cbegin(), text.cend(), special))
    return text;
  QString out;
  out.reserve(text.size());
  for (QChar c : text) {
    switch (c.unicode()) {
    case u'&':
      out += QStringLiteral("&amp;");
      break;
    case u'<':
      out += QStringLiteral("&lt;");
      break;
    case u'>':
      out += QStringLiteral("&gt;");
      break;
    case u'"':
      out += QStringLiteral("&quot;");
      break;
    default:
      out += c;
    }
  }
  return out;
}

bool IsXmlChar(char32_t c)
{
  return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) ||
         (c >= 0xE000 && c <= 0xFFFD) || (c >= 0x10000 && c <= 0x10FFFF);
}

QString ColumnText(const QString &text, TColumnTextKind kind)
{
  switch (kind) {
  case TColumnTextKind::Exact:
    return text;
  case TColumnTextKind::Memo:
    return XmlCharsOnly(text);
  case TColumnTextKind::Line:
    break;
  }
  // Trimmed last, because a dropped character may have stood between a blank and the end of the
  // text.
  return TrimText(XmlCharsOnly(text));
}

// What the JPK and e-invoice writers drop goes here already.
QString XmlCharsOnly(const QString &text)
{
  // Length of the XML character at i, 0 when there is none.
  auto charAt = [&text](qsizetype i) -> qsizetype {
    const char16_t u = text[i].unicode();
    // A proper pair counts as two units; half a pair is no character and is dropped.
    if (QChar::isHighSurrogate(u))
      return i + 1 < text.size() && text[i + 1].isLowSurrogate() ? 2 : 0;
    return IsXmlChar(u) ? 1 : 0;
  };
  // Most of a text is plain characters of the first plane: passed over
  // without the general test.
  const ushort *u = text.utf16();
  qsizetype i = 0;
  while (i < text.size()) {
    // All codes in this range are XML characters. Tabs, line breaks, surrogates and higher codes
    // take the full test.
    if (u[i] >= 0x20 && u[i] < 0xD800) {
      ++i;
      continue;
    }
    const qsizetype n = charAt(i);
    if (n == 0)
      break;
    i += n;
  }
  // Nothing to drop, so the text is returned without building a new one.
  if (i == text.size())
    return text;
  QString out = text.left(i);
  out.reserve(text.size());
  while (i < text.size()) {
    const qsizetype n = charAt(i);
    if (n > 0)
      out += QStringView(text).mid(i, n);
    // Moves on by at least one unit, since a dropped one has length 0 and would hold the loop in
    // place.
    i += std::max<qsizetype>(n, 1);
  }
  return out;
}

QString UnescapeSlash(const QString &text)
{
  QString out;
  for (qsizetype i = 0; i < text.size(); ++i) {
    QChar c = text[i];
    // The pair is used up together, so a doubled slash shields what follows: "a/sb//n" gives
    // "a;b/n". A slash before another character, or at the end, stays as it is.
    if (c == u'/' && i + 1 < text.size()) {
      QChar next = text[i + 1];
      if (next == u'/') {
        out += u'/';
        ++i;
        continue;
      }
      if (next == u's') {
        out += u';';
        ++i;
        continue;
      }
      if (next == u'n') {
        out += QStringLiteral("\n\r");
        ++i;
        continue;
      }
    }
    out += c;
  }
  return out;
}

QString DecodeAmpHex(const QString &text)
{
  auto hex = [](QChar c) -> int {
    if (IsDigit(c))
      return c.unicode() - u'0';
    if (c >= u'a' && c <= u'f')
      return c.unicode() - u'a' + 10;
    if (c >= u'A' && c <= u'F')
      return c.unicode() - u'A' + 10;
    return -1;
  };
  QString out;
  for (qsizetype i = 0; i < text.size(); ++i) {
    if (text[i] == u'&' && i + 1 < text.size()) {
      if (text[i + 1] == u'&') {
        out += u'&';
        ++i;
        continue;
      }
      if (i + 2 < text.size()) {
        // Exactly two hex digits make one code: "&7A" is 7 * 16 + 10 = 122, the letter z. An
        // ampersand without two such digits after it is kept as plain text.
        int h = hex(text[i + 1]), l = hex(text[i + 2]);
        if (h >= 0 && l >= 0) {
          out += QChar(char16_t(h * 16 + l));
          i += 2;
          continue;
        }
      }
    }
    out += text[i];
  }
  return out;
}

QString CsvField(const QString &text, const QString &separator, const QString &lineBreak,
                 bool quoteIfNeeded)
{
  // Text stored before the columns were cleaned is cleaned here: a NUL or
  // another control character cuts or garbles a cell in the reading program.
  const QString value = XmlCharsOnly(text);
  const QString sep = separator.isEmpty() ? QStringLiteral(";") : separator;
  const QString br = lineBreak.isEmpty() ? QStringLiteral("\r\n") : lineBreak;
  // Decided on the cleaned text and the separator in use. Inner quotes are doubled below even when
  // the field is not quoted.
  bool quote = quoteIfNeeded && (value.contains(sep) || value.contains(u'"') ||
                                 value.contains(u'\n') || value.contains(u'\r'));
  QString out;
  for (qsizetype i = 0; i < value.size(); ++i) {
    QChar c = value[i];
    if (c == u'"') {
      out += QStringLiteral("\"\"");
    } else if (c == u'\n' || c == u'\r') {
      QChar pair = c == u'\n' ? u'\r' : u'\n';
      // CR LF and LF CR count as one break, so CR LF LF gives two breaks and not three.
      if (i + 1 < value.size() && value[i + 1] == pair)
        ++i;
      out += br;
    } else {
      out += c;
    }
  }
  return quote ? u'"' + out + u'"' : out;
}

QString WithFileExtension(const QString &Name, const QStringList &Exts, bool ReplaceOther)
{
  // A name that already ends in one of the accepted extensions is kept, whatever its case.
  for (const QString &e : Exts)
    if (Name.endsWith(u'.' + e, Qt::CaseInsensitive))
      return Name;
  QString base = Name;
  const qsizetype dot = base.lastIndexOf(u'.');
  // The dot must stand after the first character of the file name itself. A dot in a folder name
  // or at the start of a name such as ".profile" begins no extension.
  if (ReplaceOther && dot > base.lastIndexOf(u'/') + 1) {
    const QString ext = base.mid(dot + 1);
    // One letter after a dot ends a firm's legal form ("Sp. z o.o", "S.A"),
    // not a file type.
    bool plain = ext.size() > 1 && ext.front().isLetter();
    for (QChar c : ext)
      plain = plain && c.isLetterOrNumber();
    if (plain)
      base.truncate(dot);
  }
  // Avoids a double dot: "S.A." with pdf becomes "S.A.pdf".
  if (base.endsWith(u'.'))
    base.chop(1);
  return base + u'.' + Exts.value(0);
}

QString SafeFileName(const QString &text)
{
  static const QString underscored = QStringLiteral("\"*+,:;<=>?[]");
  QString out;
  out.reserve(text.size());
  for (QChar c : text) {
    QChar r = c;
    if (c == u'/' || c == u'\\' || c == u'|')
      r = u'-';
    // Code 0 as well: it would cut the name short in every system call.
    else if (c.unicode() <= 32 || underscored.contains(c))
      r = u'_';
    // Replaced characters in a row leave one underscore: "a: b" becomes "a_b".
    if (r == u'_' && out.endsWith(u'_'))
      continue;
    out += r;
  }
  return out;
}

QString AddBackslash(const QString &path)
{
  return path.endsWith(u'/') ? path : path + u'/';
}

QString ColorToHex(uint32_t colour)
{
  // Red is the lowest byte and blue the third, so the number 0x0000FF gives #FF0000.
  return QStringLiteral("#%1%2%3")
      .arg(colour & 0xFF, 2, 16, QChar(u'0'))
      .arg((colour >> 8) & 0xFF, 2, 16, QChar(u'0'))
      .arg((colour >> 16) & 0xFF, 2, 16, QChar(u'0'))
      .toUpper();
}

QString FileSizeText(int64_t n)
{
  if (n < 1024)
    return QString::number(n) + QStringLiteral(" B");
  // The divisions drop the remainder: 1535 bytes show as 1 KB and 1048575 as 1023 KB.
  if (n / 1024 >= 1024)
    return QString::number(n / 1048576) + QStringLiteral(" MB");
  return QString::number(n / 1024) + QStringLiteral(" KB");
}

QString HexBytes(const QByteArray &bytes, int count)
{
  // Clipped to the bytes there are; a negative count gives an empty text.
  count = qBound(0, count, int(bytes.size()));
  return QString::fromLatin1(bytes.left(count).toHex(' ').toUpper());
}

void WriteStringToStream(QIODevice &stream, const QString &text)
{
  QByteArray data;
  data.resize(text.size() * 2);
  // Each UTF-16 unit goes out low byte first, whatever the machine's byte order. Neither a length
  // nor an end mark is written, so a reader must know the size.
  for (qsizetype i = 0; i < text.size(); ++i) {
    char16_t u = text[i].unicode();
    data[2 * i] = char(u & 0xFF);
    data[2 * i + 1] = char(u >> 8);
  }
  stream.write(data);
}

bool IsYearAfter2010()
{
  return QDate::currentDate().year() > 2010;
}
