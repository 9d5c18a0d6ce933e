/*
 * Holds named values as a type tag plus little-endian bytes, finds them by name without regard to
 * case, and converts them to and from text. A setter turns its value into bytes and passes them to
 * TData::Store, which marks the item and tells the owning TDataList; the list sets its own mark
 * and calls FOnChange, which TVariableList forwards to OnChange. Getters go the other way: they
 * check the payload size, decode the bytes and, for stored text, run the kwconv parsers. Lookups
 * use a name index that is rebuilt on the next search after positions or names change. Saving
 * relies on both kinds of mark, the list's and the items'.
 */
#include "core/variablelist.h"

#include "core/datetimeconv.h"
#include "core/exception.h"
#include "core/formatsettings.h"
#include "core/helpers.h"

#include <QIODevice>
#include <QLocale>
#include <QTime>

#include <QtEndian>
#include <cmath>
#include <cstring>
#include <limits>

namespace {

// Wider than the int64 behind Currency, so StrToCurr can go past the range by a digit and test for
// it afterwards.
__extension__ typedef __int128 Int128;

// The two-argument arg() fills both places in one pass, so a "%1" inside a variable name is
// printed as it is and not replaced.
QString Fmt2(const char *pattern, const QString &a, const QString &b)
{
  return QString::fromUtf8(pattern).arg(a, b);
}

// In these three texts %1 is the name of the operation and %2 the name of the variable.
const char *const MsgNoVariable = "%1: Nie ma takiej zmiennej: \"%2\"";
const char *const MsgBadType = "%1: Nieprawidłowy typ zmiennej: \"%2\"";
const char *const MsgBadSize = "%1: Nieprawidłowy rozmiar zmiennej: \"%2\"";

// The byte order is fixed here, so a payload has the same bytes on any host.
template <typename T> QByteArray ToLE(T value)
{
  QByteArray b(sizeof(T), Qt::Uninitialized);
  qToLittleEndian(value, b.data());
  return b;
}

// Reads sizeof(T) bytes without looking at the length of the array; the getters check the payload
// size before they come here.
template <typename T> T FromLE(const QByteArray &b)
{
  return qFromLittleEndian<T>(b.constData());
}

// The bits are copied into an integer of the same size, because the endian conversion works on the
// integer form.
QByteArray DoubleLE(double v)
{
  uint64_t bits;
  std::memcpy(&bits, &v, sizeof bits);
  return ToLE<uint64_t>(bits);
}

double DoubleFromLE(const QByteArray &b)
{
  const uint64_t bits = FromLE<uint64_t>(b);
  double v;
  std::memcpy(&v, &bits, sizeof v);
  return v;
}

// An odd last byte is dropped: 5 bytes give 2 characters.
QString Utf16FromLE(const QByteArray &b)
{
  const int n = static_cast<int>(b.size() / 2);
  QString s(n, Qt::Uninitialized);
  for (int i = 0; i < n; ++i)
    s[i] = QChar(qFromLittleEndian<uint16_t>(b.constData() + 2 * i));
  return s;
}

// Works on code units, so a character outside the basic plane is stored as its two surrogates, 4
// bytes.
QByteArray Utf16ToLE(const QString &s)
{
  QByteArray b(s.size() * 2, Qt::Uninitialized);
  for (int i = 0; i < s.size(); ++i)
    qToLittleEndian<uint16_t>(s.at(i).unicode(), b.data() + 2 * i);
  return b;
}

// Writes *size only when it returns true, so the result has to be tested before the size is used.
bool IsFixedSizeType(int t, int *size)
{
  switch (t) {
  case stInteger:
    *size = 4;
    return true;
  case stCurrency:
  case stDouble:
    *size = 8;
    return true;
  case stBool:
    *size = 1;
    return true;
  default:
    return false;
  }
}

} // namespace

// ---------------------------------------------------------------- conversions

namespace kwconv {

namespace {

[[noreturn]] void ConvError(const char *pattern, const QString &s)
{
  throw EConvertError(QString::fromUtf8(pattern).arg(s));
}

// A decimal number: sign, digits, one separator ("," or "."), digits, an
// optional exponent. Gives the digits without separator and the power of ten.
struct Decimal
{
  bool Negative = false;
  QString Digits;
  int Exponent = 0;
};

// Appends to out.Digits and sets Negative only when a sign is present, so out must be freshly
// constructed. "-12,50e1" gives Negative, Digits "1250" and Exponent 1 - 2 = -1, that is -125. On
// false, out may be partly filled.
bool ParseDecimal(const QString &text, Decimal &out)
{
  const QString s = text.trimmed();
  int i = 0;
  const int n = s.size();
  if (i < n && (s[i] == '+' || s[i] == '-')) {
    out.Negative = s[i] == '-';
    ++i;
  }
  int intDigits = 0, fracDigits = 0;
  // isDigit() also accepts digits of other scripts; the limit of 128 leaves just 0 to 9.
  while (i < n && s[i].isDigit() && s[i].unicode() < 128) {
    out.Digits += s[i++];
    ++intDigits;
  }
  // Point and comma are both accepted whatever the configured separator is, but one separator at
  // most: "1,234.5" stops at the point and fails the end check below.
  const QChar sep = FormatSettings().DecimalSeparator;
  if (i < n && (s[i] == sep || s[i] == '.' || s[i] == ',')) {
    ++i;
    while (i < n && s[i].isDigit() && s[i].unicode() < 128) {
      out.Digits += s[i++];
      ++fracDigits;
    }
  }
  // ",5" and "5," pass with one digit; a lone sign or separator does not.
  if (intDigits + fracDigits == 0)
    return false;
  int exp = 0;
  if (i < n && (s[i] == 'e' || s[i] == 'E')) {
    ++i;
    bool neg = false;
    if (i < n && (s[i] == '+' || s[i] == '-'))
      neg = s[i++] == '-';
    int expDigits = 0;
    while (i < n && s[i].isDigit() && s[i].unicode() < 128) {
      // Stops adding digits once the exponent reaches 100000, so it stays below a million and
      // cannot overflow; further digits are still consumed as part of the number.
      if (exp < 100000)
        exp = exp * 10 + s[i].digitValue();
      ++i;
      ++expDigits;
    }
    if (expDigits == 0)
      return false;
    if (neg)
      exp = -exp;
  }
  if (i != n)
    return false;
  // Each digit after the separator lowers the power by one: "12,345" is 12345 with exponent -3.
  out.Exponent = exp - fracDigits;
  return true;
}

} // namespace

QString IntToStr(int32_t v)
{
  return QString::number(v);
}

// Takes decimal, or hexadecimal after "$" or "0x". The value is read as 64 bits and then tested
// against the int32 range, so "$FF" is 255, while "$FFFFFFFF" is 4294967295 and raises instead of
// wrapping to -1.
int32_t StrToInt(const QString &text)
{
  const QString s = text.trimmed();
  bool ok = false;
  qlonglong v = 0;
  if (s.startsWith('$'))
    v = s.mid(1).toLongLong(&ok, 16);
  else if (s.startsWith(QLatin1String("0x"), Qt::CaseInsensitive))
    v = s.mid(2).toLongLong(&ok, 16);
  else {
    // Plain decimal digits only: no blanks, separators or exponents.
    int i = (s.startsWith('-') || s.startsWith('+')) ? 1 : 0;
    // False for an empty text or a sign with nothing after it.
    ok = i < s.size();
    for (; i < s.size() && ok; ++i)
      ok = s[i].unicode() >= '0' && s[i].unicode() <= '9';
    if (ok)
      v = s.toLongLong(&ok, 10);
  }
  if (!ok || v < std::numeric_limits<int32_t>::min() || v > std::numeric_limits<int32_t>::max())
    ConvError("'%1' nie jest prawidłową liczbą całkowitą", text);
  return static_cast<int32_t>(v);
}

// Raw holds ten-thousandths. With a comma as separator, -12500 splits into 1 and 2500 and prints
// as "-1,25"; a whole amount gets no separator.
QString CurrToStr(Currency v)
{
  const int64_t raw = v.Raw();
  const bool neg = raw < 0;
  // Through unsigned so the smallest value has a magnitude too.
  const uint64_t mag = neg ? 0 - static_cast<uint64_t>(raw) : static_cast<uint64_t>(raw);
  QString s = QString::number(mag / 10000);
  uint64_t frac = mag % 10000;
  if (frac) {
    // The zeros on the left carry the place value: raw 10500 leaves 500, which must become "0500"
    // and then "05", giving 1,05 and not 1,5.
    QString f = QString::number(frac).rightJustified(4, '0');
    while (f.endsWith('0'))
      f.chop(1);
    s += FormatSettings().DecimalSeparator + f;
  }
  return neg ? QLatin1Char('-') + s : s;
}

// Works on the decimal digits throughout and never through a double, so no binary rounding gets
// into an amount.
Currency StrToCurr(const QString &text)
{
  Decimal d;
  if (!ParseDecimal(text, d))
    ConvError("'%1' nie jest prawidłową kwotą", text);
  // Scale to four decimals, rounding the cut digits half to even.
  const int shift = d.Exponent + 4;
  QString digits = d.Digits;
  // The last digit stays even when it is zero, so digits is never empty and digits[keep] below has
  // something to read when keep is 0.
  while (digits.size() > 1 && digits.startsWith('0'))
    digits.remove(0, 1);
  Int128 value = 0;
  // One above the int64 maximum, because the smallest int64 has that magnitude. The sign is
  // applied later, and the last range test refuses this value when it is positive.
  const Int128 limit = static_cast<Int128>(std::numeric_limits<int64_t>::max()) + 1;
  // The test after each digit keeps value at or below limit before the next multiplication, so
  // neither a long text nor a large exponent can overflow the 128 bits.
  auto push = [&](int digit) {
    value = value * 10 + digit;
    if (value > limit)
      ConvError("'%1' nie jest prawidłową kwotą", text);
  };
  if (shift >= 0) {
    for (QChar c : digits)
      push(c.digitValue());
    for (int k = 0; k < shift; ++k)
      push(0);
  } else {
    // keep is negative when the number starts more than one place beyond the fourth decimal;
    // nothing is pushed then, first counts as 0 and the result is 0. "0,00001" gives keep 0 and
    // first 1, which also rounds to 0.
    const int keep = static_cast<int>(digits.size()) + shift; // digits before the cut
    for (int k = 0; k < keep; ++k)
      push(digits[k].digitValue());
    const int first = keep >= 0 ? digits[keep].digitValue() : 0;
    bool restNonZero = false;
    for (int k = std::max(keep + 1, 0); k < digits.size(); ++k)
      restNonZero |= digits[k] != '0';
    // A tie goes to the even neighbour: "1,23455" keeps 12345 with 5 cut and becomes 1,2346, while
    // "1,23445" keeps 12344 and stays. Any nonzero digit after the 5 breaks the tie upwards.
    if (first > 5 || (first == 5 && (restNonZero || (value % 2) != 0)))
      value += 1;
  }
  if (d.Negative)
    value = -value;
  // Tested again after rounding and sign, since rounding can add one and limit itself fits only as
  // a negative amount.
  if (value > std::numeric_limits<int64_t>::max() || value < std::numeric_limits<int64_t>::min())
    ConvError("'%1' nie jest prawidłową kwotą", text);
  return Currency::FromRaw(static_cast<int64_t>(value));
}

QString FloatToStr(double v)
{
  // One general format for the whole program.
  return FloatToStrGeneral(v);
}

// Rewrites the parsed parts in a form without a separator, so "12,5" becomes "125e-1" and the C
// locale reads it whatever the user's settings are.
double StrToFloat(const QString &text)
{
  Decimal d;
  if (!ParseDecimal(text, d))
    ConvError("'%1' nie jest prawidłową liczbą", text);
  const QString c = (d.Negative ? QStringLiteral("-") : QString()) + d.Digits + QLatin1Char('e') +
                    QString::number(d.Exponent);
  bool ok = false;
  const double v = QLocale::c().toDouble(c, &ok);
  // A number too large for a double, such as 1e999, raises instead of being stored as infinity.
  if (!ok || !std::isfinite(v))
    ConvError("'%1' nie jest prawidłową liczbą", text);
  return v;
}

// A value with no valid date prints as a plain number, and a time of exactly midnight is left out.
QString DateTimeToStr(double v)
{
  const QDateTime dt = kwdt::ToQDateTime(v);
  if (!dt.isValid())
    return FloatToStr(v);
  const TFormatSettings &fs = FormatSettings();
  QString s = dt.date().toString(fs.ShortDateFormat);
  if (dt.time().msecsSinceStartOfDay() != 0)
    s += QLatin1Char(' ') + dt.time().toString(fs.LongTimeFormat);
  return s;
}

namespace {

// Fixed forms are tried before the configured one. After a failure t is invalid, not the value it
// had on entry.
bool ParseTime(const QString &s, QTime &t)
{
  for (const char *f : {"H:mm:ss", "H:mm:ss.zzz", "H:mm", "HH:mm:ss", "HH:mm"}) {
    t = QTime::fromString(s, QString::fromLatin1(f));
    if (t.isValid())
      return true;
  }
  t = QTime::fromString(s, FormatSettings().LongTimeFormat);
  return t.isValid();
}

// The configured format goes first, so it wins for a text that could also be read as
// year-month-day. A failure leaves d invalid.
bool ParseDate(const QString &s, QDate &d)
{
  d = QDate::fromString(s, FormatSettings().ShortDateFormat);
  if (d.isValid())
    return true;
  for (const char *f : {"yyyy-M-d", "yyyy-MM-dd"}) {
    d = QDate::fromString(s, QString::fromLatin1(f));
    if (d.isValid())
      return true;
  }
  return false;
}

} // namespace

// Surrounding and repeated blanks are reduced first, so the first blank is the border between date
// and time. With both parts present, both must parse.
double StrToDateTime(const QString &text)
{
  const QString s = text.simplified();
  const int blank = s.indexOf(' ');
  QDate d;
  QTime t(0, 0);
  bool ok;
  if (blank < 0) {
    ok = ParseDate(s, d);
    // A text without a blank may be a time alone. The failed ParseDate has left d invalid, so the
    // epoch date is set here for the time to stand on.
    if (!ok && s.contains(':')) {
      ok = ParseTime(s, t);
      d = kwdt::EpochDate();
    }
  } else {
    ok = ParseDate(s.left(blank), d) && ParseTime(s.mid(blank + 1), t);
  }
  if (!ok)
    ConvError("'%1' nie jest prawidłową datą i godziną", text);
  return kwdt::FromQDateTime(QDateTime(d, t));
}

// Besides the two words, a number counts as true when it has a nonzero digit: "0,00" and "0e5" are
// false, "-3" and "0,0001" are true. This also reads back the "1" and "0" that GetAsString gives
// for an stBool item.
bool StrToBool(const QString &text)
{
  const QString s = text.trimmed();
  if (s.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0)
    return true;
  if (s.compare(QLatin1String("false"), Qt::CaseInsensitive) == 0)
    return false;
  Decimal d;
  if (!ParseDecimal(s, d))
    ConvError("'%1' nie jest prawidłową wartością logiczną", text);
  for (QChar c : d.Digits)
    if (c != '0')
      return true;
  return false;
}

QString BinaryToStr(const QByteArray &bytes)
{
  static const char hex[] = "0123456789ABCDEF";
  QString s;
  s.reserve(bytes.size() * 3);
  for (int i = 0; i < bytes.size(); ++i) {
    if (i)
      s += QLatin1Char(' ');
    // Without the unsigned cast a byte from 0x80 up could be negative and index outside the hex
    // table.
    const auto b = static_cast<unsigned char>(bytes[i]);
    s += QLatin1Char(hex[b >> 4]);
    s += QLatin1Char(hex[b & 15]);
  }
  return s;
}

// "0A FF" and "0AFF" give the same two bytes. "0 A" fails because a pair is split, and lower-case
// digits are refused. An empty text gives an empty array, which empties the item when stored.
QByteArray StrToBinary(const QString &s)
{
  auto fail = [&]() -> QByteArray {
    throw Exception(QStringLiteral("StrToBinary: Incorrect string: \"%1\"").arg(s));
  };
  auto nibble = [](QChar c) -> int {
    const char16_t u = c.unicode();
    if (u >= '0' && u <= '9')
      return u - '0';
    if (u >= 'A' && u <= 'F')
      return u - 'A' + 10;
    return -1;
  };
  QByteArray out;
  out.reserve(s.size() / 2);
  int i = 0;
  while (i < s.size()) {
    // Blanks only between whole pairs, as the writer puts them.
    if (s[i] == ' ') {
      ++i;
      continue;
    }
    // A single digit left at the end has no partner; this also keeps s[i + 1] in range.
    if (i + 1 >= s.size())
      return fail();
    const int hi = nibble(s[i]), lo = nibble(s[i + 1]);
    if (hi < 0 || lo < 0)
      return fail();
    out.append(static_cast<char>(hi * 16 + lo));
    i += 2;
  }
  return out;
}

} // namespace kwconv

// ---------------------------------------------------------------- TData

TData::TData(const QString &AName) : FName(AName)
{
}

// The mark is set before the owner is told, so a change handler already sees the item as changed.
// An item without an owner just marks itself.
void TData::Notify(bool nameChanged)
{
  FChanged = true;
  if (FOwner)
    FOwner->ItemChanged(nameChanged);
}

// Setters end here, and this is what keeps size 0 and stEmpty together. The item is marked even
// when the new value equals the old one. Notify comes last, so handlers read the new value.
void TData::Store(TDataType AType, QByteArray APayload)
{
  if (APayload.isEmpty() || AType == stEmpty) {
    FData.clear();
    FType = stEmpty;
  } else {
    FData = std::move(APayload);
    FType = AType;
  }
  Notify();
}

// A null buffer or a size of zero or less empties the item; otherwise the bytes are copied and the
// caller keeps its buffer.
void TData::SetData(TDataType AType, int ASize, const void *Buffer)
{
  if (ASize > 0 && Buffer)
    Store(AType, QByteArray(static_cast<const char *>(Buffer), ASize));
  else
    Store(stEmpty, {});
}

void TData::SetData(TDataType AType, const QByteArray &APayload)
{
  Store(AType, APayload);
}

void TData::Clear()
{
  // Clearing an item that is already empty must not mark it, or a later save would have work
  // without a change.
  if (FType == stEmpty && FData.isEmpty())
    return;
  Store(stEmpty, {});
}

void TData::ClearSilently()
{
  FData.clear();
  FType = stEmpty;
}

void TData::SetString(const QString &Value)
{
  Store(stString, Utf16ToLE(Value));
}
void TData::SetInteger(int32_t Value)
{
  Store(stInteger, ToLE<int32_t>(Value));
}
void TData::SetCurrency(Currency Value)
{
  Store(stCurrency, ToLE<int64_t>(Value.Raw()));
}
void TData::SetDouble(double Value)
{
  Store(stDouble, DoubleLE(Value));
}
void TData::SetBoolean(bool Value)
{
  Store(stBool, QByteArray(1, Value ? 1 : 0));
}
void TData::SetDateTime(double Value)
{
  Store(stDateTime, DoubleLE(Value));
}

// Each parser finishes before the setter is called, so a text that fails to convert raises while
// the item is still untouched.
void TData::SetFromString(int AType, const QString &Text)
{
  switch (AType) {
  case stEmpty:
    Clear();
    break;
  case stString:
    SetString(Text);
    break;
  case stInteger:
    SetInteger(kwconv::StrToInt(Text));
    break;
  case stCurrency:
    SetCurrency(kwconv::StrToCurr(Text));
    break;
  case stDouble:
    SetDouble(kwconv::StrToFloat(Text));
    break;
  case stBool:
    SetBoolean(kwconv::StrToBool(Text));
    break;
  case stBinary:
    SetData(stBinary, kwconv::StrToBinary(Text));
    break;
  case stDateTime:
    SetDateTime(kwconv::StrToDateTime(Text));
    break;
  default:
    break;
  }
}

// The size is checked before Store, so a refused payload leaves the old value and mark in place.
// Type numbers outside the enumeration have no known size and are stored as they come.
void TData::SetFromBytes(int AType, const QByteArray &Bytes)
{
  if (Bytes.isEmpty() || AType == stEmpty) {
    Clear();
    return;
  }
  int size = 0;
  if (IsFixedSizeType(AType, &size) && Bytes.size() != size)
    SizeError("TData.SetFromStream");
  Store(static_cast<TDataType>(AType), Bytes);
}

void TData::SetFromStream(int AType, QIODevice &Stream)
{
  // A sequential device cannot seek, so it is read from where it stands.
  if (!Stream.isSequential())
    Stream.seek(0);
  SetFromBytes(AType, Stream.readAll());
}

// The item keeps its owner, and its own mark is set by Store rather than copied from Source.
void TData::Assign(const TData &Source)
{
  if (&Source == this)
    return;
  const bool renamed = FName != Source.FName;
  FName = Source.FName;
  // Done before Store, which notifies without reporting a new name; a handler that looks up a name
  // during that call would otherwise use the old index.
  if (renamed && FOwner)
    FOwner->FNameHashValid = false;
  Store(Source.FType, Source.FData);
}

void TData::TypeError(const char *op) const
{
  throw EListError(Fmt2(MsgBadType, QString::fromLatin1(op), FName));
}

void TData::SizeError(const char *op) const
{
  throw EListError(Fmt2(MsgBadSize, QString::fromLatin1(op), FName));
}

// Guards the fixed-width reads: FromLE does not check the length, and a payload from outside may
// have the wrong one.
void TData::NeedSize(const char *op, int size) const
{
  if (FData.size() != size)
    SizeError(op);
}

// Numbers and dates use the formats in force, a flag prints its byte as a number, and binary data
// prints as hex pairs. A type number with no case here leaves the switch and raises.
QString TData::GetAsString() const
{
  const char *op = "TData.GetAsString";
  switch (FType) {
  case stEmpty:
    return QString();
  case stString:
    return Utf16FromLE(FData);
  case stInteger:
    NeedSize(op, 4);
    return kwconv::IntToStr(FromLE<int32_t>(FData));
  case stCurrency:
    NeedSize(op, 8);
    return kwconv::CurrToStr(Currency::FromRaw(FromLE<int64_t>(FData)));
  case stDouble:
    NeedSize(op, 8);
    return kwconv::FloatToStr(DoubleFromLE(FData));
  case stBool:
    NeedSize(op, 1);
    return QString::number(static_cast<unsigned char>(FData[0]));
  case stBinary:
    return kwconv::BinaryToStr(FData);
  case stDateTime:
    NeedSize(op, 8);
    return kwconv::DateTimeToStr(DoubleFromLE(FData));
  }
  TypeError(op);
}

// Amounts, doubles and dates raise a type error rather than lose their fraction. Binary data is
// accepted when it is exactly 4 bytes long.
int32_t TData::GetAsInteger() const
{
  const char *op = "TData.GetAsInteger";
  switch (FType) {
  case stEmpty:
    return 0;
  case stString:
    return kwconv::StrToInt(Utf16FromLE(FData));
  case stInteger:
  case stBinary:
    NeedSize(op, 4);
    return FromLE<int32_t>(FData);
  case stBool:
    NeedSize(op, 1);
    return FData[0] != 0 ? 1 : 0;
  default:
    TypeError(op);
  }
}

// An integer is taken as whole units through FromInt, but 8 bytes of binary data are taken as the
// raw scaled value.
Currency TData::GetAsCurrency() const
{
  const char *op = "TData.GetAsCurrency";
  switch (FType) {
  case stEmpty:
    return Currency();
  case stString:
    return kwconv::StrToCurr(Utf16FromLE(FData));
  case stInteger:
    NeedSize(op, 4);
    return Currency::FromInt(FromLE<int32_t>(FData));
  case stCurrency:
  case stBinary:
    NeedSize(op, 8);
    return Currency::FromRaw(FromLE<int64_t>(FData));
  case stDouble: {
    NeedSize(op, 8);
    // Rounds to the nearest ten-thousandth, ties to even in the default rounding mode: 1.25
    // becomes raw 12500.
    const double scaled = std::nearbyint(DoubleFromLE(FData) * Currency::Scale);
    // The bound lies a little under the int64 limit of about 9.223e18, so the cast below is
    // defined; NaN and infinity are caught by the first test.
    if (!std::isfinite(scaled) || std::fabs(scaled) >= 9.2e18)
      throw EConvertError(QStringLiteral("%1: wartość poza zakresem kwoty: \"%2\"")
                              .arg(QString::fromLatin1(op), FName));
    return Currency::FromRaw(static_cast<int64_t>(scaled));
  }
  default:
    TypeError(op);
  }
}

double TData::GetAsDouble() const
{
  const char *op = "TData.GetAsDouble";
  switch (FType) {
  case stEmpty:
    return 0;
  case stString:
    return kwconv::StrToFloat(Utf16FromLE(FData));
  case stInteger:
    NeedSize(op, 4);
    return FromLE<int32_t>(FData);
  case stCurrency:
    NeedSize(op, 8);
    // The cast comes before the division, so raw 12500 gives 1.25 and not 1.
    return static_cast<double>(FromLE<int64_t>(FData)) / Currency::Scale;
  case stDouble:
  case stBinary:
  case stDateTime:
    NeedSize(op, 8);
    return DoubleFromLE(FData);
  default:
    TypeError(op);
  }
}

// An integer is read as whole days, with no time part. Amounts and flags raise a type error.
double TData::GetAsDateTime() const
{
  const char *op = "TData.GetAsDateTime";
  switch (FType) {
  case stEmpty:
    return 0;
  case stString:
    return kwconv::StrToDateTime(Utf16FromLE(FData));
  case stInteger:
    NeedSize(op, 4);
    return FromLE<int32_t>(FData);
  case stDouble:
  case stBinary:
  case stDateTime:
    NeedSize(op, 8);
    return DoubleFromLE(FData);
  default:
    TypeError(op);
  }
}

bool TData::GetAsBoolean() const
{
  const char *op = "TData.GetAsBoolean";
  switch (FType) {
  case stEmpty:
    return false;
  case stString:
    return kwconv::StrToBool(Utf16FromLE(FData));
  case stInteger:
    NeedSize(op, 4);
    return FromLE<int32_t>(FData) != 0;
  case stBool:
    NeedSize(op, 1);
    return FData[0] != 0;
  case stBinary:
    // Binary data may hold a flag as an int32 or as one byte. For other lengths SizeError raises,
    // so control does not run on into the default case.
    if (FData.size() == 4)
      return FromLE<int32_t>(FData) != 0;
    if (FData.size() == 1)
      return FData[0] != 0;
    SizeError(op);
  default:
    TypeError(op);
  }
}

int TData::GetAsBinary(void *Buffer, int MaxSize) const
{
  // A null buffer gives 0, not the size needed; ask Size() for that.
  if (FData.isEmpty() || !Buffer)
    return 0;
  const int n = (MaxSize < 0 || MaxSize >= FData.size()) ? static_cast<int>(FData.size()) : MaxSize;
  std::memcpy(Buffer, FData.constData(), n);
  return n;
}

// ---------------------------------------------------------------- TStringHash

uint32_t TStringHash::Hash(const QString &key)
{
  // Rotates left by two bits and mixes in each code unit. "AB" goes from 65 to 260 xor 66 = 326,
  // which is also its bucket. ValueOfAscii repeats this formula, so the two must change together.
  uint32_t h = 0;
  for (QChar c : key)
    h = ((h << 2) | (h >> 30)) ^ c.unicode();
  return h;
}

void TStringHash::Clear()
{
  for (auto &b : FBuckets)
    b.clear();
}

// Does not look for an equal key; the callers test with ValueOf first.
void TStringHash::Add(const QString &key, int value)
{
  FBuckets[Hash(key) % BucketCount].push_back({key, value});
}

int TStringHash::ValueOf(const QString &key) const
{
  for (const Entry &e : FBuckets[Hash(key) % BucketCount])
    if (e.Key == key)
      return e.Value;
  return -1;
}

// The result tells whether the question was answered, not whether the name exists: true with value
// -1 means absent. On false, value is not written.
bool TStringHash::ValueOfAscii(QStringView key, int &value) const
{
  // Upper-casing plain ASCII maps a-z only; names are looked up for every
  // printed value, so no upper-cased copy is made.
  const auto up = [](char16_t c) { return c >= u'a' && c <= u'z' ? char16_t(c - 32) : c; };
  uint32_t h = 0;
  for (QChar c : key) {
    if (c.unicode() >= 0x80)
      return false;
    h = ((h << 2) | (h >> 30)) ^ up(c.unicode());
  }
  value = -1;
  for (const Entry &e : FBuckets[h % BucketCount]) {
    // Equal lengths are required first, so e.Key[i] stays in range in the loop below.
    if (e.Key.size() != key.size())
      continue;
    qsizetype i = 0;
    while (i < key.size() && e.Key[i].unicode() == up(key[i].unicode()))
      ++i;
    if (i == key.size()) {
      value = e.Value;
      return true;
    }
  }
  return true;
}

// ---------------------------------------------------------------- TDataList

int TDataList::IndexOf(const QString &name) const
{
  // The index is rebuilt here and not at each change, so a run of inserts or removals costs one
  // rebuild at the next lookup. For names that differ only in case, the first item keeps the
  // entry.
  if (!FNameHashValid) {
    FNameHash.Clear();
    for (int i = 0; i < Count(); ++i) {
      const QString key = FItems[i]->FName.toUpper();
      if (FNameHash.ValueOf(key) < 0)
        FNameHash.Add(key, i);
    }
    FNameHashValid = true;
  }
  // Left unset on purpose of the call below: it is read only when ValueOfAscii returns true and
  // has filled it.
  int i;
  if (FNameHash.ValueOfAscii(name, i))
    return i;
  return FNameHash.ValueOf(name.toUpper());
}

// The items are held by pointer, so the result stays good while the list grows, until that item is
// removed.
TData *TDataList::Find(const QString &name) const
{
  const int i = IndexOf(name);
  return i < 0 ? nullptr : FItems[i].get();
}

TData &TDataList::GetItemByName(const QString &name) const
{
  TData *d = Find(name);
  if (!d)
    throw EListError(Fmt2(MsgNoVariable, QStringLiteral("TDataList.GetItemByName"), name));
  return *d;
}

// Does not check for an existing name; a second item of the same name would be reachable by
// position but not by lookup.
TData &TDataList::Add(const QString &name)
{
  auto item = std::make_unique<TData>(name);
  item->FOwner = this;
  FItems.push_back(std::move(item));
  // Appending keeps a valid index valid: no rebuild after each new name.
  const bool keep = FNameHashValid;
  // Clears FNameHashValid, which is why keep was read first.
  MembershipChanged();
  if (keep) {
    // A change handler may have searched the list during the call above and so rebuilt the index
    // with the new item in it; the test keeps the key from being entered twice.
    const QString key = name.toUpper();
    if (FNameHash.ValueOf(key) < 0)
      FNameHash.Add(key, Count() - 1);
    FNameHashValid = true;
  }
  return *FItems.back();
}

void TDataList::Insert(int index, const QString &name)
{
  auto item = std::make_unique<TData>(name);
  item->FOwner = this;
  // A position outside the list is moved to the nearer end. The items behind it shift, so the
  // index is not kept as it is in Add.
  index = std::clamp(index, 0, Count());
  FItems.insert(FItems.begin() + index, std::move(item));
  MembershipChanged();
}

// The index must be in range. The item is destroyed, so references to it must not be used
// afterwards.
void TDataList::RemoveAt(int index)
{
  FItems.erase(FItems.begin() + index);
  MembershipChanged();
}

void TDataList::Clear()
{
  FItems.clear();
  MembershipChanged();
}

void TDataList::ItemChanged(bool nameChanged)
{
  // Flags are set before the callback, so a handler that searches or asks Changed() gets the new
  // state.
  if (nameChanged)
    FNameHashValid = false;
  FChanged = true;
  if (FOnChange)
    FOnChange(*this);
}

void TDataList::MembershipChanged()
{
  // The index stores positions, and these shift when an item is inserted or removed.
  FNameHashValid = false;
  FChanged = true;
  if (FOnChange)
    FOnChange(*this);
}

// ---------------------------------------------------------------- TVariableList

TVariableList::TVariableList()
{
  // OnChange is read at each call, so it may be set or replaced at any time after construction.
  // Capturing this is sound because the class cannot be copied.
  FList.FOnChange = [this](TDataList &) {
    if (OnChange)
      OnChange(*this);
  };
}

TVariableList::~TVariableList() = default;

void TVariableList::SaveOnDestroy() noexcept
{
  try {
    Save();
  } catch (const std::exception &e) {
    // The function is noexcept, so an exception that got past these handlers would end the
    // program.
    qWarning("Saving settings on close failed: %s", e.what());
  } catch (...) {
    qWarning("Saving settings on close failed");
  }
}

void TVariableList::Clear()
{
  FList.Clear();
}

// FValueMustExists stops only the creation of a name; an existing item is returned either way. The
// named setters below come through here.
TData &TVariableList::AddItemIfDoesntExists(const QString &Name)
{
  if (TData *d = FList.Find(Name))
    return *d;
  if (FValueMustExists)
    throw EListError(
        Fmt2(MsgNoVariable, QStringLiteral("TVariableList.AddItemIfDoesntExists"), Name));
  return FList.Add(Name);
}

// Ignores FValueMustExists, so names can still be declared while that flag keeps setters from
// adding new ones.
TData &TVariableList::AddEmptyItem(const QString &Name)
{
  if (TData *d = FList.Find(Name))
    return *d;
  return FList.Add(Name);
}

namespace {

// With ';' as separator, "A;;B ;" yields A and B. Trimming on each round also makes a run of
// blanks act as one separator when the separator is a blank.
template <typename F> void SplitNames(const QString &Names, QChar Separator, F each)
{
  QString rest = Names;
  for (;;) {
    rest = rest.trimmed();
    const int p = rest.indexOf(Separator);
    if (p < 0)
      break;
    // A separator that stands first gives no name; it is skipped.
    if (p > 0) {
      const QString name = rest.left(p).trimmed();
      if (!name.isEmpty())
        each(name);
    }
    rest = rest.mid(p + 1);
  }
  if (!rest.isEmpty())
    each(rest);
}

} // namespace

void TVariableList::AddEmptyItems(const QString &Names, QChar Separator)
{
  SplitNames(Names, Separator, [this](const QString &n) { AddEmptyItem(n); });
}

void TVariableList::Delete(const QString &Name)
{
  const int i = FList.IndexOf(Name);
  if (i < 0)
    return;
  // Passes the name as the item spells it, which may differ in case from the argument. If the
  // store raises, the item stays in the list.
  DeleteValue(FList.Item(i).Name());
  // The store may have changed the list meanwhile; look the name up again.
  const int j = FList.IndexOf(Name);
  if (j >= 0)
    FList.RemoveAt(j);
}

void TVariableList::DeleteItems(const QString &Names, QChar Separator)
{
  SplitNames(Names, Separator, [this](const QString &n) { Delete(n); });
}

// Merges rather than replaces: items that Source lacks stay. Copied items take over the spelling
// of the name and are marked changed even when the value was the same.
void TVariableList::Assign(const TVariableList &Source)
{
  if (&Source == this)
    return;
  for (int i = 0; i < Source.Count(); ++i) {
    const TData &src = Source.GetItem(i);
    if (!FValueMustExists || Exists(src.Name()))
      AddEmptyItem(src.Name()).Assign(src);
  }
}

// These getters raise for a missing name, while an item that exists but is empty reads as an empty
// text, zero or false.
QString TVariableList::GetString(const QString &Name) const
{
  return GetItemByName(Name).GetAsString();
}
int32_t TVariableList::GetInteger(const QString &Name) const
{
  return GetItemByName(Name).GetAsInteger();
}
Currency TVariableList::GetCurrency(const QString &Name) const
{
  return GetItemByName(Name).GetAsCurrency();
}
double TVariableList::GetDouble(const QString &Name) const
{
  return GetItemByName(Name).GetAsDouble();
}
double TVariableList::GetDateTime(const QString &Name) const
{
  return GetItemByName(Name).GetAsDateTime();
}
bool TVariableList::GetBoolean(const QString &Name) const
{
  return GetItemByName(Name).GetAsBoolean();
}
std::optional<bool> TVariableList::FindBoolean(const QString &Name) const
{
  // Unlike GetBoolean, this tells a stored false from a value that was never set.
  const TData *d = FindItem(Name);
  if (!d || d->IsEmpty())
    return std::nullopt;
  try {
    return d->GetAsBoolean();
  } catch (const std::exception &) {
    return std::nullopt;
  }
}
bool TVariableList::IsEmpty(const QString &Name) const
{
  return GetItemByName(Name).IsEmpty();
}
int TVariableList::GetBinary(const QString &Name, void *Buffer, int MaxSize) const
{
  return GetItemByName(Name).GetAsBinary(Buffer, MaxSize);
}
QByteArray TVariableList::GetBinary(const QString &Name) const
{
  return GetItemByName(Name).GetAsBinary();
}

// For a new name the list notifies twice, first for the added item and then for its value, so a
// handler can see the item while it is still empty.
void TVariableList::SetString(const QString &Name, const QString &Value)
{
  AddItemIfDoesntExists(Name).SetString(Value);
}
void TVariableList::SetInteger(const QString &Name, int32_t Value)
{
  AddItemIfDoesntExists(Name).SetInteger(Value);
}
void TVariableList::SetCurrency(const QString &Name, Currency Value)
{
  AddItemIfDoesntExists(Name).SetCurrency(Value);
}
void TVariableList::SetDouble(const QString &Name, double Value)
{
  AddItemIfDoesntExists(Name).SetDouble(Value);
}
void TVariableList::SetDateTime(const QString &Name, double Value)
{
  AddItemIfDoesntExists(Name).SetDateTime(Value);
}
void TVariableList::SetBoolean(const QString &Name, bool Value)
{
  AddItemIfDoesntExists(Name).SetBoolean(Value);
}
void TVariableList::SetBinary(const QString &Name, const void *Value, int Size)
{
  AddItemIfDoesntExists(Name).SetData(stBinary, Size, Value);
}
void TVariableList::SetBinary(const QString &Name, const QByteArray &Value)
{
  AddItemIfDoesntExists(Name).SetData(stBinary, Value);
}

// Resets only the list's mark; the items keep theirs, and a store uses those to know what to
// write.
bool TVariableList::NeedSave()
{
  const bool changed = FList.Changed();
  FList.SetChanged(false);
  return changed;
}

bool TVariableList::TakeSaveNeed()
{
  // NeedSave runs in any case, so the list's mark is always cleared. After a removal it is true
  // with no item marked; after a failed save it can be false while an item is still marked, which
  // the loop finds.
  bool need = NeedSave();
  for (int i = 0; !need && i < Count(); ++i)
    need = GetItem(i).Changed();
  return need;
}

void TVariableList::ClearChangeMarks()
{
  // SetChanged does not notify, so OnChange is not called here.
  for (int i = 0; i < Count(); ++i)
    GetItem(i).SetChanged(false);
  FList.SetChanged(false);
}

namespace {

// A single pass over the source characters, so the ampersand of an entity just written is not
// escaped again. Quotes stay as they are, because the result is used as element text and not
// inside an attribute.
QString EscapeXmlText(const QString &s)
{
  QString out;
  out.reserve(s.size());
  for (QChar c : s) {
    if (c == '&')
      out += QLatin1String("&amp;");
    else if (c == '<')
      out += QLatin1String("&lt;");
    else if (c == '>')
      out += QLatin1String("&gt;");
    else
      out += c;
  }
  return out;
}

} // namespace

// The type number goes out with each value, so a flag is written as type 5 with the text 1 or 0.
// Amounts and dates follow the formats in force, and a fixed-size payload of the wrong length
// raises from GetAsString.
QString TVariableList::FormatAsXml(const QString &Intend) const
{
  QString out;
  for (int i = 0; i < Count(); ++i) {
    const TData &d = GetItem(i);
    QString value;
    switch (d.DataType()) {
    case stEmpty:
      break;
    case stString:
      value = EscapeXmlText(d.GetAsString());
      break;
    case stBinary:
      value = kwconv::BinaryToStr(d.Payload());
      break;
    case stInteger:
    case stCurrency:
    case stDouble:
    case stBool:
    case stDateTime:
      value = d.GetAsString();
      break;
    default:
      break; // a type this program does not know has no text form
    }
    out += Intend;
    out += u'<';
    out += d.Name();
    out += u" type=\"";
    out += QString::number(d.DataType());
    out += u"\">";
    out += value;
    out += u"</";
    out += d.Name();
    out += u">\r\n";
  }
  return out;
}

void TVariableList::WriteAsXml(QIODevice &Stream, const QString &Intend) const
{
  // The whole text is built before the write, so an item that raises leaves the stream untouched.
  Stream.write(Utf16ToLE(FormatAsXml(Intend)));
}
