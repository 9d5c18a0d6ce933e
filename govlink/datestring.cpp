#include "datestring.h"

#include "internal/ksef2api/invoiceservice.h"

#include <cctype>
#include <cstdio>

namespace govlink {

namespace {

bool Digits(const std::string &s, size_t at, size_t n, int &out)
{
  if (at + n > s.size())
    return false;
  out = 0;
  for (size_t i = at; i < at + n; ++i) {
    if (!std::isdigit(static_cast<unsigned char>(s[i])))
      return false;
    out = out * 10 + (s[i] - '0');
  }
  return true;
}

int DaysIn(int year, int month)
{
  static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  return month == 2 && leap ? 29 : days[month - 1];
}

// "YYYY-MM-DD" with optional " hh:mm" and ":ss", the whole text; "T" in
// place of the blank as well (the form without an offset that the service
// names first); dateOnly tells the first form.
bool ParseLocalForm(const std::string &s, ksef2api::Time::Civil &out, bool &dateOnly)
{
  int y, mo, d, h = 0, mi = 0, se = 0;
  if (!Digits(s, 0, 4, y) || s.size() < 10 || s[4] != '-' || !Digits(s, 5, 2, mo) || s[7] != '-' ||
      !Digits(s, 8, 2, d))
    return false;
  if (s.size() != 10) {
    if (s.size() != 16 && s.size() != 19)
      return false;
    if ((s[10] != ' ' && s[10] != 'T') || !Digits(s, 11, 2, h) || s[13] != ':' ||
        !Digits(s, 14, 2, mi))
      return false;
    if (s.size() == 19 && (s[16] != ':' || !Digits(s, 17, 2, se)))
      return false;
  }
  // Year 0000 is no year of the calendar the service reads (nor is 10000,
  // which has five digits).
  if (y < 1 || mo < 1 || mo > 12 || d < 1 || d > DaysIn(y, mo) || h > 23 || mi > 59 || se > 59)
    return false;
  out = {y, mo, d, h, mi, se};
  dateOnly = s.size() == 10;
  return true;
}

ksef2api::Error BadForm(const std::string &s)
{
  return ksef2api::Error("invalid date format: " + Quote(s) +
                         " (use YYYY-MM-DD, YYYY-MM-DD HH:MM[:SS], or RFC3339)");
}

// A wall-clock reading in Poland as the instant it names; in the hour that
// the clocks skip or repeat, the reading in winter time (the skipped 02:30
// is 03:30 summer time; of the repeated 02:30, the second one).
ksef2api::Time PolishWallClock(const ksef2api::Time::Civil &c, std::int32_t nanos)
{
  using ksef2api::Time;
  const Time winter =
      Time::FromCivil(c.Year, c.Month, c.Day, c.Hour, c.Minute, c.Second, nanos, 3600);
  if (ksef2api::PolishOffset(winter) == 7200) {
    const Time summer =
        Time::FromCivil(c.Year, c.Month, c.Day, c.Hour, c.Minute, c.Second, nanos, 7200);
    if (ksef2api::PolishOffset(summer) == 7200)
      return summer;
  }
  return winter;
}

// A time the service's JSON can carry in UTC as in its own offset (years
// 0000 to 9999), else the same refusal as a text that is no date.
ksef2api::Result<ksef2api::Time> Writable(const std::string &s, const ksef2api::Time &t)
{
  if (!ksef2api::FormatRFC3339(t) || !ksef2api::FormatRFC3339(t.UTC()))
    return ksef2api::Fail(BadForm(s));
  return t;
}

} // namespace

std::string Quote(const std::string &s)
{
  std::string out = "\"";
  for (unsigned char c : s) {
    switch (c) {
    case '"':
      out += "\\\"";
      break;
    case '\\':
      out += "\\\\";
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
      if (c < 0x20 || c == 0x7f) {
        char buf[8];
        std::snprintf(buf, sizeof buf, "\\x%02x", c);
        out += buf;
      } else {
        out += static_cast<char>(c);
      }
    }
  }
  return out + "\"";
}

ksef2api::Result<ksef2api::Time> parseDateString(const std::string &s)
{
  if (auto t = ksef2api::ParseRFC3339(s))
    return Writable(s, *t);
  ksef2api::Time::Civil c;
  bool dateOnly = false;
  if (ParseLocalForm(s, c, dateOnly))
    return Writable(s,
                    ksef2api::Time::FromCivil(c.Year, c.Month, c.Day, c.Hour, c.Minute, c.Second));
  return ksef2api::Fail(BadForm(s));
}

ksef2api::Result<ksef2api::Time> parseQueryDate(const std::string &s, bool rangeEnd)
{
  if (auto t = ksef2api::ParseRFC3339(s))
    return Writable(s, *t);
  ksef2api::Time::Civil c;
  bool dateOnly = false;
  if (!ParseLocalForm(s, c, dateOnly))
    return ksef2api::Fail(BadForm(s));
  if (dateOnly && rangeEnd) {
    // The whole day, to its last millisecond (finer the service does not read).
    c.Hour = 23;
    c.Minute = 59;
    c.Second = 59;
    return Writable(s, PolishWallClock(c, 999000000));
  }
  return Writable(s, PolishWallClock(c, 0));
}

} // namespace govlink
