#pragma once

#include <optional>
#include <string>

namespace kwtest {

// The MariaDB server that scripts/test starts. Tests that need it call
// RequireMariaDb(): it skips only when no server was configured at all
// (a developer running one test by hand) and fails when one was configured
// but does not answer.
struct MariaDbEnv
{
  std::string Host;
  int Port = 0;
  std::string User;
  std::string Password;
};

std::optional<MariaDbEnv> ConfiguredMariaDb();

} // namespace kwtest

#define KW_REQUIRE_MARIADB(var)                                                                  \
  auto var##_opt = ::kwtest::ConfiguredMariaDb();                                                \
  if (!var##_opt)                                                                                \
    GTEST_SKIP() << "KW_TEST_MYSQL_HOST not set (scripts/test sets it)";                         \
  const ::kwtest::MariaDbEnv &var = *var##_opt
