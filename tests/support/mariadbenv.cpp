/*
 * Reads the test server's settings from the environment; the host alone decides whether one counts
 * as configured.
 */
#include "support/mariadbenv.h"

#include <cstdlib>

namespace kwtest {

static std::string Env(const char *name)
{
  const char *v = std::getenv(name);
  return v ? v : "";
}

std::optional<MariaDbEnv> ConfiguredMariaDb()
{
  MariaDbEnv e;
  e.Host = Env("KW_TEST_MYSQL_HOST");
  if (e.Host.empty())
    return std::nullopt;
  // An unset port reads as empty, which atoi turns into 0.
  e.Port = std::atoi(Env("KW_TEST_MYSQL_PORT").c_str());
  e.User = Env("KW_TEST_MYSQL_USER");
  e.Password = Env("KW_TEST_MYSQL_PASSWORD");
  return e;
}

} // namespace kwtest
