/*
 * Writes JSON text and converts Base64, times and dates to and from their text forms. JsonWriter
 * appends to one string, FOut, and BeforeValue decides from the stack of open levels which comma,
 * line break and indentation go before the next item. Callers pair each Begin with its End and
 * call Key before an object's value. An error does not stop the writing: the first one is kept,
 * and Finish returns it in place of the text. Time arithmetic runs on day counts from 1970-01-01
 * and uses floor division, so earlier dates work too.
 */
#include "internal/ksef2api/jsonenc.h"

#include <nlohmann/json.hpp>

#include <charconv>
#include <chrono>
#include <cmath>

namespace ksef2api {

// ---- Base64 ----------------------------------------------------------------

namespace {

constexpr char kB64[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Returns -1 for anything outside the alphabet, including "=", which Base64Decode has to handle
// before it calls this.
int B64Value(unsigned char c)
{
  if (c >= 'A' && c <= 'Z')
    return c - 'A';
  if (c >= 'a' && c <= 'z')
    return c - 'a' + 26;
  if (c >= '0' && c <= '9')
    return c - '0' + 52;
  if (c == '+')
    return 62;
  if (c == '/')
    return 63;
  return -1;
}

std::string B64Encode(const std::uint8_t *p, std::size_t n)
{
  std::string out;
  // Each started group of three bytes takes four characters: 4 bytes give (4 + 2) / 3 * 4 = 8.
  out.reserve((n + 2) / 3 * 4);
  std::size_t i = 0;
  for (; i + 3 <= n; i += 3) {
    std::uint32_t v = (p[i] << 16) | (p[i + 1] << 8) | p[i + 2];
    out += kB64[(v >> 18) & 63];
    out += kB64[(v >> 12) & 63];
    out += kB64[(v >> 6) & 63];
    out += kB64[v & 63];
  }
  if (n - i == 1) {
    std::uint32_t v = p[i] << 16;
    out += kB64[(v >> 18) & 63];
    out += kB64[(v >> 12) & 63];
    // One leftover byte fills two characters, two leftover bytes fill three, and "=" completes the
    // group. The bytes 4D 61 become "TWE=".
    out += "==";
  } else if (n - i == 2) {
    std::uint32_t v = (p[i] << 16) | (p[i + 1] << 8);
    out += kB64[(v >> 18) & 63];
    out += kB64[(v >> 12) & 63];
    out += kB64[(v >> 6) & 63];
    out += '=';
  }
  return out;
}

} // namespace

std::string Base64Encode(std::span<const std::uint8_t> data)
{
  return B64Encode(data.data(), data.size());
}

std::string Base64Encode(std::string_view data)
{
  // The cast to unsigned bytes matters: a negative char would be sign-extended in the shifts and
  // spill into the neighbouring bits.
  return B64Encode(reinterpret_cast<const std::uint8_t *>(data.data()), data.size());
}

Result<Bytes> Base64Decode(std::string_view text)
{
  // Line breaks are dropped first, so the positions in error messages count in the text without
  // them. Other white space is refused.
  std::string clean;
  clean.reserve(text.size());
  for (char c : text)
    if (c != '\r' && c != '\n')
      clean += c;
  auto bad = [&](std::size_t at) {
    return Fail(Errorf("illegal base64 data at input byte {}", at));
  };
  // Names the start of the incomplete group: for 7 characters that is 7 - 3 = 4.
  if (clean.size() % 4 != 0)
    return bad(clean.size() - clean.size() % 4);
  Bytes out;
  out.reserve(clean.size() / 4 * 3);
  for (std::size_t i = 0; i < clean.size(); i += 4) {
    int v[4];
    int pad = 0;
    for (int k = 0; k < 4; ++k) {
      unsigned char c = clean[i + k];
      // Padding counts only as the third or fourth character of the last group. An "=" elsewhere
      // falls through to B64Value and is refused.
      if (c == '=' && i + 4 == clean.size() && k >= 2) {
        // Padding only at the end, and nothing but padding after it.
        if (k == 2 && clean[i + 3] != '=')
          return bad(i + k);
        v[k] = 0;
        ++pad;
        continue;
      }
      if (pad > 0)
        return bad(i + k);
      v[k] = B64Value(c);
      if (v[k] < 0)
        return bad(i + k);
    }
    // Padding went in as zero bits, and pad tells how many bytes to leave out. "TQ==" has the
    // values 19 and 16 and pad 2, which yields the single byte 4D.
    std::uint32_t x = (v[0] << 18) | (v[1] << 12) | (v[2] << 6) | v[3];
    out.push_back(static_cast<std::uint8_t>(x >> 16));
    if (pad < 2)
      out.push_back(static_cast<std::uint8_t>(x >> 8));
    if (pad < 1)
      out.push_back(static_cast<std::uint8_t>(x));
  }
  return out;
}

// ---- Time and Date -----------------------------------------------------------

namespace {

// Rounds towards minus infinity, where C++ division rounds towards zero. One second before 1970 is
// thus day -1 with a remainder of 86399 seconds: FloorDiv(-1, 86400) is -1, not 0. Callers divide
// by positive constants and rely on the non-negative remainder.
std::int64_t FloorDiv(std::int64_t a, std::int64_t b)
{
  std::int64_t q = a / b;
  if ((a % b != 0) && ((a < 0) != (b < 0)))
    --q;
  return q;
}

// Days from 1970-01-01 to a Gregorian date. Years are counted from March, so the leap day falls at
// the end and the month formula needs no leap-year case. 1970-01-01 is taken as year 1969, day 306
// of that year; era 4 gives 4 * 146097 + 135080 - 719468 = 0.
std::int64_t DaysFromCivil(std::int64_t y, unsigned m, unsigned d)
{
  y -= m <= 2;
  const std::int64_t era = FloorDiv(y, 400);
  const std::int64_t yoe = y - era * 400;
  const std::int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const std::int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468;
}

// Inverse of DaysFromCivil, with the same March-based years and 400-year eras of 146097 days.
void CivilFromDays(std::int64_t z, std::int64_t &y, int &m, int &d)
{
  z += 719468;
  const std::int64_t era = FloorDiv(z, 146097);
  const std::int64_t doe = z - era * 146097;
  // Takes the leap days out of the day count before dividing by 365, so that the last day of a
  // leap year does not slip into the next year.
  const std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const std::int64_t mp = (5 * doy + 2) / 153;
  d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  // Months 10 and 11 of the March-based year are January and February, which belong to the next
  // calendar year.
  y = yoe + era * 400 + (m <= 2);
}

bool IsLeap(int y)
{
  return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
}

int DaysIn(int month, int year)
{
  static const int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // month must be 1 to 12, as it indexes the table. The callers check it before they call.
  return month == 2 && IsLeap(year) ? 29 : kDays[month - 1];
}

// Fixed-width decimal field; -1 when not all digits or out of [lo, hi].
int Digits(std::string_view s, std::size_t at, std::size_t n, int lo, int hi)
{
  // A field reaching past the end gives -1, which lets ParseDate read fields before it has checked
  // the length.
  if (at + n > s.size())
    return -1;
  int v = 0;
  for (std::size_t i = at; i < at + n; ++i) {
    if (s[i] < '0' || s[i] > '9')
      return -1;
    v = v * 10 + (s[i] - '0');
  }
  return v < lo || v > hi ? -1 : v;
}

// Needs a value from 0 to 99, and Put4 one from 0 to 9999; outside that the characters written are
// not digits.
void Put2(std::string &out, int v)
{
  out += static_cast<char>('0' + v / 10);
  out += static_cast<char>('0' + v % 10);
}

void Put4(std::string &out, std::int64_t v)
{
  Put2(out, static_cast<int>(v / 100));
  Put2(out, static_cast<int>(v % 100));
}

} // namespace

Time Time::Now()
{
  auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(
                std::chrono::system_clock::now().time_since_epoch())
                .count();
  return FromUnix(FloorDiv(ns, 1000000000),
                  static_cast<std::int32_t>(ns - FloorDiv(ns, 1000000000) * 1000000000));
}

Time Time::FromUnix(std::int64_t seconds, std::int32_t nanos, std::int32_t offset)
{
  // Carries nanoseconds outside 0 to 999999999 into the seconds: 5 seconds and -1 nanoseconds
  // become 4 seconds and 999999999. FormatRFC3339 needs Nanos non-negative to write its digits.
  seconds += FloorDiv(nanos, 1000000000);
  nanos = static_cast<std::int32_t>(nanos - FloorDiv(nanos, 1000000000) * 1000000000);
  Time t;
  t.Unix = seconds;
  t.Nanos = nanos;
  t.Offset = offset;
  return t;
}

Time Time::FromCivil(int year, int month, int day, int hour, int minute, int second,
                     std::int32_t nanos, std::int32_t offset)
{
  // A month outside 1 to 12 moves the year: month 13 of 2024 becomes January 2025, month 0 becomes
  // December 2023. The day is added to the first of the month, so January 32 comes out as February
  // 1.
  std::int64_t y = year + FloorDiv(month - 1, 12);
  unsigned m = static_cast<unsigned>(month - 1 - FloorDiv(month - 1, 12) * 12 + 1);
  std::int64_t days = DaysFromCivil(y, m, 1) + (day - 1);
  std::int64_t local =
      days * 86400 + std::int64_t(hour) * 3600 + std::int64_t(minute) * 60 + second;
  // Unix counts in UTC, so the offset is taken off: 12:00 at offset 7200 is stored as 10:00 UTC.
  // Local adds it back.
  return FromUnix(local - offset, nanos, offset);
}

Time::Civil Time::Local() const
{
  std::int64_t local = Unix + Offset;
  std::int64_t days = FloorDiv(local, 86400);
  std::int64_t secs = local - days * 86400;
  std::int64_t y;
  int m, d;
  CivilFromDays(days, y, m, d);
  return Civil{static_cast<int>(y),
               m,
               d,
               static_cast<int>(secs / 3600),
               static_cast<int>(secs / 60 % 60),
               static_cast<int>(secs % 60)};
}

Result<std::string> FormatRFC3339(const Time &t)
{
  std::int64_t local = t.Unix + t.Offset;
  std::int64_t days = FloorDiv(local, 86400);
  std::int64_t secs = local - days * 86400;
  std::int64_t y;
  int m, d;
  CivilFromDays(days, y, m, d);
  // The limit applies to the local year, after the offset is added, because that is the year
  // written in four digits.
  if (y < 0 || y > 9999)
    return Fail("Time.MarshalJSON: year outside of range [0,9999]");
  // The text holds the offset as hours and minutes only, so one with odd seconds cannot be
  // written.
  if (t.Offset % 60 != 0 || t.Offset <= -24 * 3600 || t.Offset >= 24 * 3600)
    return Fail("Time.MarshalJSON: timezone hour outside of range [0,23]");
  std::string out;
  out.reserve(35);
  Put4(out, y);
  out += '-';
  Put2(out, m);
  out += '-';
  Put2(out, d);
  out += 'T';
  Put2(out, static_cast<int>(secs / 3600));
  out += ':';
  Put2(out, static_cast<int>(secs / 60 % 60));
  out += ':';
  Put2(out, static_cast<int>(secs % 60));
  // Fills nine digits from the right, then cuts trailing zeros: 120000000 is written as ".12".
  // Nanos is not zero here, so at least one digit remains.
  if (t.Nanos != 0) {
    char frac[10];
    std::int32_t n = t.Nanos;
    for (int i = 8; i >= 0; --i) {
      frac[i] = static_cast<char>('0' + n % 10);
      n /= 10;
    }
    int len = 9;
    while (len > 0 && frac[len - 1] == '0')
      --len;
    out += '.';
    out.append(frac, len);
  }
  if (t.Offset == 0) {
    out += 'Z';
  } else {
    int off = t.Offset / 60;
    // The sign is written before abs is taken, so the hours and minutes are split from a positive
    // number: -5400 seconds are -90 minutes and give "-01:30".
    out += off < 0 ? '-' : '+';
    off = std::abs(off);
    Put2(out, off / 60);
    out += ':';
    Put2(out, off % 60);
  }
  return out;
}

Result<Time> ParseRFC3339(std::string_view s)
{
  auto bad = [&] {
    return Fail(
        Errorf("parsing time {} as \"2006-01-02T15:04:05Z07:00\": cannot parse", QuoteJson(s)));
  };
  // The shortest accepted form, with "Z" and no fraction, has 20 characters. This check also makes
  // the fixed positions read below exist.
  if (s.size() < 20)
    return bad();
  int year = Digits(s, 0, 4, 0, 9999);
  int month = Digits(s, 5, 2, 1, 12);
  int hour = Digits(s, 11, 2, 0, 23);
  int minute = Digits(s, 14, 2, 0, 59);
  int second = Digits(s, 17, 2, 0, 59);
  if (year < 0 || month < 0 || hour < 0 || minute < 0 || second < 0 || s[4] != '-' || s[7] != '-' ||
      s[10] != 'T' || s[13] != ':' || s[16] != ':')
    return bad();
  // The day comes after the month and year checks because DaysIn needs a valid month. February 29
  // passes only in a leap year.
  int day = Digits(s, 8, 2, 1, DaysIn(month, year));
  if (day < 0)
    return bad();
  std::string_view rest = s.substr(19);
  std::int32_t nanos = 0;
  if (!rest.empty() && rest[0] == '.') {
    std::size_t n = 1;
    while (n < rest.size() && rest[n] >= '0' && rest[n] <= '9')
      ++n;
    if (n == 1)
      return bad();
    // Digits beyond the ninth are dropped, as the service's own parser does.
    std::int32_t scale = 100000000;
    // The first digit counts hundreds of millions, so ".5" becomes 500000000. Further digits are
    // skipped here, but n still covers them and rest starts at the zone.
    for (std::size_t i = 1; i < n && i <= 9; ++i, scale /= 10)
      nanos += (rest[i] - '0') * scale;
    rest = rest.substr(n);
  }
  std::int32_t offset = 0;
  if (rest == "Z") {
    offset = 0;
  } else {
    if (rest.size() != 6 || (rest[0] != '+' && rest[0] != '-') || rest[3] != ':')
      return bad();
    int oh = Digits(rest, 1, 2, 0, 23);
    int om = Digits(rest, 4, 2, 0, 59);
    if (oh < 0 || om < 0)
      return bad();
    // The sign covers hours and minutes together: "-01:30" gives -(1 * 60 + 30) * 60 = -5400.
    offset = (oh * 60 + om) * 60 * (rest[0] == '-' ? -1 : 1);
  }
  return Time::FromCivil(year, month, day, hour, minute, second, nanos, offset);
}

Result<std::string> FormatDate(const Date &d)
{
  // The month is tested before DaysIn is reached; the order of these conditions keeps the table
  // index in range.
  if (d.Year < 0 || d.Year > 9999 || d.Month < 1 || d.Month > 12 || d.Day < 1 ||
      d.Day > DaysIn(d.Month, d.Year))
    return Fail(Errorf("date {:04}-{:02}-{:02} cannot be written", d.Year, d.Month, d.Day));
  std::string out;
  Put4(out, d.Year);
  out += '-';
  Put2(out, d.Month);
  out += '-';
  Put2(out, d.Day);
  return out;
}

Result<Date> ParseDate(std::string_view s)
{
  int year = Digits(s, 0, 4, 0, 9999);
  int month = Digits(s, 5, 2, 1, 12);
  // The length is compared first, so a short text never gets to s[4] or s[7].
  if (s.size() != 10 || year < 0 || month < 0 || s[4] != '-' || s[7] != '-')
    return Fail(Errorf("parsing time {} as \"2006-01-02\": cannot parse", QuoteJson(s)));
  int day = Digits(s, 8, 2, 1, DaysIn(month, year));
  if (day < 0)
    return Fail(Errorf("parsing time {}: day out of range", QuoteJson(s)));
  return Date{year, month, day};
}

// ---- Text ------------------------------------------------------------------

namespace {

// Decodes one UTF-8 sequence at s[i]; returns its length, or 0 when invalid.
std::size_t Utf8Len(std::string_view s, std::size_t i, std::uint32_t &cp)
{
  auto b = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
  unsigned char c = b(i);
  std::size_t n;
  std::uint32_t min;
  // C0 and C1 could only begin overlong forms, 80 to BF are continuation bytes, and lead bytes
  // above F4 would exceed 10FFFF; they all end in 0.
  if (c >= 0xC2 && c <= 0xDF) {
    n = 2, cp = c & 0x1F, min = 0x80;
  } else if (c >= 0xE0 && c <= 0xEF) {
    n = 3, cp = c & 0x0F, min = 0x800;
  } else if (c >= 0xF0 && c <= 0xF4) {
    n = 4, cp = c & 0x07, min = 0x10000;
  } else {
    return 0;
  }
  if (i + n > s.size())
    return 0;
  for (std::size_t k = 1; k < n; ++k) {
    if ((b(i + k) & 0xC0) != 0x80)
      return 0;
    cp = (cp << 6) | (b(i + k) & 0x3F);
  }
  // min catches overlong forms, such as E0 80 80 for zero. Surrogates such as ED A0 80 (D800) are
  // not valid in UTF-8 either.
  if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
    return 0;
  return n;
}

void AppendQuoted(std::string &out, std::string_view s)
{
  static const char kHex[] = "0123456789abcdef";
  out += '"';
  // start marks the first byte not yet copied. Plain text is appended in whole runs, when an
  // escape interrupts it or at the end, so each branch that writes an escape must also move start
  // past the input it replaced.
  std::size_t start = 0;
  for (std::size_t i = 0; i < s.size();) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    if (c < 0x80) {
      if (c >= 0x20 && c != '"' && c != '\\' && c != '<' && c != '>' && c != '&') {
        ++i;
        continue;
      }
      out.append(s.substr(start, i - start));
      switch (c) {
      case '"':
      case '\\':
        out += '\\';
        out += static_cast<char>(c);
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      default:
        out += "\\u00";
        out += kHex[c >> 4];
        out += kHex[c & 0xF];
      }
      start = ++i;
      continue;
    }
    std::uint32_t cp = 0;
    std::size_t n = Utf8Len(s, i, cp);
    if (n == 0) {
      out.append(s.substr(start, i - start));
      // Replaces a single byte and tries again at the next, so a sequence cut off after two bytes
      // yields two replacement marks.
      out += "\\ufffd";
      start = ++i;
      continue;
    }
    // Both are legal in JSON but ended a line in older JavaScript string literals.
    if (cp == 0x2028 || cp == 0x2029) {
      out.append(s.substr(start, i - start));
      out += cp == 0x2028 ? "\\u2028" : "\\u2029";
      i += n;
      start = i;
      continue;
    }
    // Steps over the whole sequence and leaves it in the pending run; advancing by one would take
    // its continuation bytes for invalid input.
    i += n;
  }
  out.append(s.substr(start));
  out += '"';
}

} // namespace

std::string QuoteJson(std::string_view text)
{
  std::string out;
  out.reserve(text.size() + 2);
  AppendQuoted(out, text);
  return out;
}

// v must be finite, because the text of an infinity or NaN has no exponent to split at;
// JsonWriter::Float tests this before calling.
std::string FormatJsonFloat(double v)
{
  // Shortest digits first (scientific form), then laid out as Go does:
  // fixed notation pads the shortest digits with zeros instead of printing
  // the binary value's exact decimal expansion.
  char buf[64];
  auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::scientific);
  std::string sci(buf, r.ptr);
  double a = std::fabs(v);
  // Very small and very large values keep the scientific form: 1e-7 stays so, while 1e-6 is
  // written 0.000001. Zero is excepted, as it would otherwise count as small.
  if (a != 0 && (a < 1e-6 || a >= 1e21)) {
    // e-07 -> e-7
    std::size_t n = sci.size();
    if (n >= 4 && sci[n - 4] == 'e' && sci[n - 3] == '-' && sci[n - 2] == '0')
      sci.erase(n - 2, 1);
    return sci;
  }
  std::size_t e = sci.find('e');
  int exp = std::stoi(sci.substr(e + 1));
  std::string out;
  std::size_t i = 0;
  if (sci[0] == '-') {
    out += '-';
    i = 1;
  }
  std::string digits;
  for (; i < e; ++i)
    if (sci[i] != '.')
      digits += sci[i];
  // exp places the decimal point among the digits. 0.0015 has digits "15" and exp -3, giving "0."
  // + "00" + "15"; 1500 has exp 3 and gets two zeros appended; 12.5 has digits "125" and exp 1 and
  // is split after "12".
  if (exp < 0) {
    out += "0.";
    out.append(static_cast<std::size_t>(-exp - 1), '0');
    out += digits;
  } else if (static_cast<std::size_t>(exp) + 1 >= digits.size()) {
    out += digits;
    out.append(exp + 1 - digits.size(), '0');
  } else {
    out += digits.substr(0, exp + 1);
    out += '.';
    out += digits.substr(exp + 1);
  }
  return out;
}

// ---- Writer ----------------------------------------------------------------

void JsonWriter::Fail(Error e)
{
  // Only the first error is kept, as later ones may just follow from it.
  if (!FError)
    FError = std::move(e);
}

void JsonWriter::BeforeValue()
{
  // The value belongs to the key just written, and Key has already placed the comma and
  // indentation for the pair.
  if (FAfterKey) {
    FAfterKey = false;
    return;
  }
  if (FStack.empty())
    return;
  Level &l = FStack.back();
  // Count is the number of keys in an object or elements in an array so far; the first sees 0 and
  // gets no comma.
  if (l.Count++ > 0)
    FOut += ',';
  if (FPretty) {
    FOut += '\n';
    FOut += FPrefix;
    for (std::size_t i = 0; i < FStack.size(); ++i)
      FOut += FIndent;
  }
}

void JsonWriter::Open(char c)
{
  // Has to run before the push, so that the new container is counted in its parent and indented at
  // the parent's depth.
  BeforeValue();
  FOut += c;
  FStack.push_back(Level{c == '{', 0});
}

void JsonWriter::Close(char c)
{
  if (FStack.empty()) {
    Fail(Error("json writer: close without open"));
    return;
  }
  bool had = FStack.back().Count > 0;
  // Popped before the indentation is written, so the closing bracket lines up with the line that
  // opened it. An empty container stays on one line as {} or [].
  FStack.pop_back();
  if (FPretty && had) {
    FOut += '\n';
    FOut += FPrefix;
    for (std::size_t i = 0; i < FStack.size(); ++i)
      FOut += FIndent;
  }
  FOut += c;
}

void JsonWriter::BeginObject()
{
  Open('{');
}
void JsonWriter::EndObject()
{
  Close('}');
}
void JsonWriter::BeginArray()
{
  Open('[');
}
void JsonWriter::EndArray()
{
  Close(']');
}

void JsonWriter::Key(std::string_view key)
{
  BeforeValue();
  AppendQuoted(FOut, key);
  FOut += FPretty ? ": " : ":";
  FAfterKey = true;
}

void JsonWriter::Null()
{
  BeforeValue();
  FOut += "null";
}

void JsonWriter::Bool(bool v)
{
  BeforeValue();
  FOut += v ? "true" : "false";
}

void JsonWriter::Int(std::int64_t v)
{
  BeforeValue();
  FOut += std::to_string(v);
}

void JsonWriter::Uint(std::uint64_t v)
{
  BeforeValue();
  FOut += std::to_string(v);
}

void JsonWriter::Float(double v)
{
  BeforeValue();
  if (!std::isfinite(v)) {
    Fail(Errorf("json: unsupported value: {}", std::isnan(v) ? "NaN" : (v > 0 ? "+Inf" : "-Inf")));
    // JSON has no form for NaN or infinities. The null keeps the text well formed while writing
    // goes on, though Finish will return the error.
    FOut += "null";
    return;
  }
  FOut += FormatJsonFloat(v);
}

void JsonWriter::String(std::string_view v)
{
  BeforeValue();
  AppendQuoted(FOut, v);
}

void JsonWriter::Base64(std::span<const std::uint8_t> v)
{
  BeforeValue();
  FOut += '"';
  // Written without AppendQuoted, since no character of the Base64 alphabet needs escaping.
  FOut += Base64Encode(v);
  FOut += '"';
}

void JsonWriter::Time(const ksef2api::Time &v)
{
  BeforeValue();
  auto s = FormatRFC3339(v);
  if (!s) {
    Fail(s.error().Wrap("json: error calling MarshalJSON for type time.Time"));
    FOut += "null";
    return;
  }
  FOut += '"';
  FOut += *s;
  FOut += '"';
}

void JsonWriter::Date(const ksef2api::Date &v)
{
  BeforeValue();
  auto s = FormatDate(v);
  if (!s) {
    Fail(s.error().Wrap("json: error calling MarshalJSON for type Date"));
    FOut += "null";
    return;
  }
  FOut += '"';
  FOut += *s;
  FOut += '"';
}

void JsonWriter::Any(const nlohmann::json &v)
{
  switch (v.type()) {
  case nlohmann::json::value_t::null:
  case nlohmann::json::value_t::discarded:
    Null();
    break;
  case nlohmann::json::value_t::boolean:
    Bool(v.get<bool>());
    break;
  case nlohmann::json::value_t::number_integer:
  case nlohmann::json::value_t::number_unsigned:
  case nlohmann::json::value_t::number_float:
    // Integers go through double as well, so beyond 2^53 they are rounded to the nearest one:
    // 9007199254740993 is written as 9007199254740992.
    Float(v.get<double>());
    break;
  case nlohmann::json::value_t::string:
    String(v.get_ref<const std::string &>());
    break;
  case nlohmann::json::value_t::array:
    BeginArray();
    for (const auto &e : v)
      Any(e);
    EndArray();
    break;
  case nlohmann::json::value_t::object: {
    // nlohmann's default object is a std::map: keys already in byte order.
    BeginObject();
    for (auto it = v.begin(); it != v.end(); ++it) {
      Key(it.key());
      Any(it.value());
    }
    EndObject();
    break;
  }
  case nlohmann::json::value_t::binary:
    Fail(Error("json: unsupported binary value"));
    Null();
    break;
  }
}

Result<std::string> JsonWriter::Finish()
{
  if (FError)
    return std::unexpected(*FError);
  // An open level or a key without its value would give broken JSON. The namespace is spelled out
  // because a plain Fail here means the member, which records an error and returns nothing.
  if (!FStack.empty() || FAfterKey)
    return ksef2api::Fail("json writer: unfinished value");
  return FOut;
}

void EncodeValue(JsonWriter &w, const nlohmann::json &v)
{
  w.Any(v);
}

} // namespace ksef2api
