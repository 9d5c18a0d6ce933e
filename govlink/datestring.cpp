#include "datestring.h"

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

// "YYYY-MM-DD" with optional " hh:mm" and ":ss", the whole text.
bool ParseLocalForm(const std::string &s, ksef2api::Time &out)
{
  int y, mo, d, h = 0, mi = 0, se = 0;
  if (!Digits(s, 0, 4, y) || s.size() < 10 || s[4] != '-' || !Digits(s, 5, 2, mo) || s[7] != '-' ||
      !Digits(s, 8, 2, d))
    return false;
  if (s.size() != 10) {
    if (s.size() != 16 && s.size() != 19)
      return false;
    if (s[10] != ' ' || !Digits(s, 11, 2, h) || s[13] != ':' || !Digits(s, 14, 2, mi))
      return false;
    if (s.size() == 19 && (s[16] != ':' || !Digits(s, 17, 2, se)))
      return false;
  }
  if (mo < 1 || mo > 12 || d < 1 || d > DaysIn(y, mo) || h > 23 || mi > 59 || se > 59)
    return false;
  out = ksef2api::Time::FromCivil(y, mo, d, h, mi, se);
  return true;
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
    return *t;
  ksef2api::Time t;
  if (ParseLocalForm(s, t))
    return t;
  return ksef2api::Fail("invalid date format: " + Quote(s) +
                        " (use YYYY-MM-DD, YYYY-MM-DD HH:MM[:SS], or RFC3339)");
}

} // namespace govlink
