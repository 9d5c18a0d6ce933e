/*
 * Writes progress text to standard output and formats times and tokens for it, and decides when a
 * token is too close to its end to use.
 */
#include "internal/ksef2api/servicetext.h"

#include <cstdio>
#include <ctime>

namespace ksef2api {

void Print(std::string_view text)
{
  std::fwrite(text.data(), 1, text.size(), stdout);
  std::fflush(stdout);
}

void Println(std::string_view text)
{
  std::fwrite(text.data(), 1, text.size(), stdout);
  std::fputc('\n', stdout);
  std::fflush(stdout);
}

std::string FormatLocalTime(const Time &t)
{
  std::time_t secs = static_cast<std::time_t>(t.Unix);
  std::tm tm{};
  if (!localtime_r(&secs, &tm))
    return "0001-01-01 00:00:00";
  char buf[48];
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d", tm.tm_year + 1900, tm.tm_mon + 1,
                tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec);
  return buf;
}

// "abcdef" becomes "**cdef"; the length stays visible.
std::string MaskToken(std::string_view token)
{
  if (token.size() <= 4)
    return std::string(token.size(), '*');
  return std::string(token.size() - 4, '*') + std::string(token.substr(token.size() - 4));
}

bool TokenExpired(const TokenInfo &token, const Time &now)
{
  // With the margin of 60 seconds, a token ending 59 seconds from now is expired, one ending in
  // exactly 60 is not.
  return token.ValidUntil.Before(now.AddSeconds(TokenSafetyMarginSeconds));
}

} // namespace ksef2api
