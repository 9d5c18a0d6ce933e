/*
 * Logs in with the plain MariaDB C client, without the database layer, so a failure here points to
 * the server or its settings.
 */
#include "support/mariadbenv.h"

#include <gtest/gtest.h>
#include <mysql.h>

// The server of the test run answers; every MariaDB test relies on it.
TEST(MariaDbServer, AnswersOnTheConfiguredAddress)
{
  KW_REQUIRE_MARIADB(db);
  MYSQL *m = mysql_init(nullptr);
  ASSERT_NE(m, nullptr);
  // Set before connecting, as the option governs the attempt itself; an address that does not
  // answer fails after seconds instead of stalling the run.
  unsigned int timeout = 5;
  mysql_options(m, MYSQL_OPT_CONNECT_TIMEOUT, &timeout);
  MYSQL *ok = mysql_real_connect(m, db.Host.c_str(), db.User.c_str(), db.Password.c_str(), nullptr,
                                 static_cast<unsigned>(db.Port), nullptr, 0);
  ASSERT_NE(ok, nullptr) << "server configured but unreachable: " << mysql_error(m);
  ASSERT_EQ(mysql_query(m, "SELECT @@character_set_server"), 0) << mysql_error(m);
  MYSQL_RES *res = mysql_store_result(m);
  MYSQL_ROW row = mysql_fetch_row(res);
  ASSERT_NE(row, nullptr);
  EXPECT_STREQ(row[0], "utf8mb4");
  mysql_free_result(res);
  mysql_close(m);
}
