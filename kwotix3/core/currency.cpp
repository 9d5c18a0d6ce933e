/*
 * Converts money between its raw count of ten-thousandths and floating-point values or text. Both
 * ways in round to four decimals, ties to even, and refuse amounts beyond 64 bits. TryParse
 * reports bad input by an empty result, which Parse turns into an EConvertError.
 */
#include "core/currency.h"

#include "core/exception.h"

#include <cfenv>
#include <cmath>

Currency Currency::FromDouble(long double value)
{
  // NaN compares false with both limits below, so without this test it would reach the integer
  // cast, where the result is undefined.
  if (!std::isfinite(value))
    throw EConvertError(QStringLiteral("Wartość nie jest liczbą skończoną"));
  long double scaled = value * Scale;
  // Beyond the int64 range the amount cannot be held.
  if (scaled >= 9223372036854775807.0L || scaled <= -9223372036854775808.0L)
    throw EConvertError(QStringLiteral("Kwota poza zakresem typu pieniężnego"));
  // The default rounding mode of the FPU is to nearest, ties to even.
  int previous = std::fegetround();
  // nearbyintl follows the current rounding mode, so another mode is set aside for this call and
  // then restored for the caller. A scaled 2.5 becomes 2 and 3.5 becomes 4.
  if (previous != FE_TONEAREST)
    std::fesetround(FE_TONEAREST);
  long double rounded = std::nearbyintl(scaled);
  if (previous != FE_TONEAREST)
    std::fesetround(previous);
  return FromRaw(static_cast<int64_t>(rounded));
}

QString Currency::ToString(QChar decimalSeparator) const
{
  // Work on the magnitude as unsigned so INT64_MIN has no overflow.
  bool negative = FRaw < 0;
  uint64_t mag = negative ? uint64_t(0) - uint64_t(FRaw) : uint64_t(FRaw);
  QString text = QString::number(mag / Scale);
  uint64_t frac = mag % Scale;
  if (frac != 0) {
    // The padding keeps zeros after the point: raw 120500 leaves 500, which becomes "0500", then
    // "05", giving "12.05".
    QString digits = QString::number(frac).rightJustified(4, u'0');
    while (digits.endsWith(u'0'))
      digits.chop(1);
    text += decimalSeparator;
    text += digits;
  }
  if (negative)
    text.prepend(u'-');
  return text;
}

std::optional<Currency> Currency::TryParse(QStringView text)
{
  text = text.trimmed();
  qsizetype i = 0, n = text.size();
  bool negative = false;
  if (i < n && (text[i] == u'-' || text[i] == u'+')) {
    negative = text[i] == u'-';
    ++i;
  }
  UInt128 whole = 0;
  int wholeDigits = 0;
  while (i < n && text[i] >= u'0' && text[i] <= u'9') {
    whole = whole * 10 + (text[i].unicode() - u'0');
    // Testing at each digit keeps whole small enough that neither the next step nor the later
    // product with Scale can overflow 128 bits, however long the text.
    if (whole > (UInt128)INT64_MAX)
      return std::nullopt;
    ++wholeDigits;
    ++i;
  }
  int64_t frac = 0;
  int fracDigits = 0;
  bool beyondHalf = false, exactHalf = false, sawBeyond = false;
  int roundDigit = -1;
  if (i < n && (text[i] == u'.' || text[i] == u',')) {
    ++i;
    while (i < n && text[i] >= u'0' && text[i] <= u'9') {
      int d = text[i].unicode() - u'0';
      if (fracDigits < 4) {
        frac = frac * 10 + d;
        ++fracDigits;
      } else if (roundDigit < 0) {
        // The fifth decimal decides the rounding; later ones matter only by being non-zero, which
        // tells a true half from more than a half.
        roundDigit = d;
      } else if (d != 0) {
        sawBeyond = true;
      }
      ++i;
    }
  }
  // Refuses leftover characters and a sign or point without digits; "5." and ".5" both pass.
  if (i != n || (wholeDigits == 0 && fracDigits == 0))
    return std::nullopt;
  while (fracDigits < 4) {
    frac *= 10;
    ++fracDigits;
  }
  UInt128 raw = whole * Scale + frac;
  if (roundDigit >= 0) {
    // 1.00005 is a tie on the even 10000 and stays 1; 1.00015 is a tie on the odd 10001 and
    // becomes 1.0002; 1.000051 is past the half and becomes 1.0001.
    beyondHalf = roundDigit > 5 || (roundDigit == 5 && sawBeyond);
    exactHalf = roundDigit == 5 && !sawBeyond;
    if (beyondHalf || (exactHalf && (raw % 2) != 0))
      ++raw;
  }
  // Tested after rounding, which may add one. Both signs share the limit INT64_MAX, so negating r
  // cannot overflow.
  if (raw > (UInt128)INT64_MAX)
    return std::nullopt;
  int64_t r = static_cast<int64_t>(raw);
  return FromRaw(negative ? -r : r);
}

Currency Currency::Parse(QStringView text)
{
  if (auto c = TryParse(text))
    return *c;
  throw EConvertError(QStringLiteral("'%1' nie jest poprawną kwotą").arg(text.toString()));
}
