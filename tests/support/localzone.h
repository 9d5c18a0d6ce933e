#pragma once

// The process's local time zone set for a scope (TZ), the one before put
// back at its end; local date-times made meanwhile follow the zone.

#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>

namespace kwtest {

class TLocalZone
{
public:
  explicit TLocalZone(const char *Zone)
  {
    if (const char *tz = std::getenv("TZ"))
      FSaved = tz;
    setenv("TZ", Zone, 1);
    tzset();
  }
  ~TLocalZone()
  {
    if (FSaved)
      setenv("TZ", FSaved->c_str(), 1);
    else
      unsetenv("TZ");
    tzset();
  }
  TLocalZone(const TLocalZone &) = delete;
  TLocalZone &operator=(const TLocalZone &) = delete;

private:
  std::optional<std::string> FSaved;
};

} // namespace kwtest
