#include "core/dbtools.h"
#include "support/mariadbenv.h"

#include <gtest/gtest.h>
#include <mysql.h>

// The escaped literal stands for exactly the text on a real server, in the
// default mode and with NO_BACKSLASH_ESCAPES it still cannot end early.
TEST(DbToolsMariaDb, EscapedLiteralsAreExact)
{
  KW_REQUIRE_MARIADB(db);
  MYSQL *m = mysql_init(nullptr);
  ASSERT_TRUE(mysql_real_connect(m, db.Host.c_str(), db.User.c_str(), db.Password.c_str(), nullptr,
                                 unsigned(db.Port), nullptr, 0))
      << mysql_error(m);
  mysql_set_character_set(m, "utf8mb4");
  const QString texts[] = {"O'Brien",
                           "back\\slash\\",
                           "\\'",
                           "''; SELECT 1; --",
                           "tab\tlf\ncr\r\x1a",
                           QString("nul") + QChar(0) + "x",
                           QString::fromUtf8("zażółć")};
  auto select = [&](const QString &sql, QByteArray &out) {
    const QByteArray q = sql.toUtf8();
    if (mysql_real_query(m, q.constData(), q.size()) != 0)
      return false;
    MYSQL_RES *r = mysql_store_result(m);
    MYSQL_ROW row = mysql_fetch_row(r);
    unsigned long *len = mysql_fetch_lengths(r);
    out = QByteArray(row[0], int(len[0]));
    mysql_free_result(r);
    return true;
  };
  for (const QString &t : texts) {
    QByteArray got;
    ASSERT_TRUE(select("SELECT " + QuoteSqlString(t, TSqlDialect::MySQL), got)) << mysql_error(m);
    EXPECT_EQ(QString::fromUtf8(got), t) << t.toStdString();
  }
  ASSERT_EQ(mysql_query(m, "SET SESSION sql_mode='NO_BACKSLASH_ESCAPES'"), 0);
  for (const QString &t : texts) {
    QByteArray got;
    // The value may differ in this mode, but the statement stays one literal.
    EXPECT_TRUE(select("SELECT " + QuoteSqlString(t, TSqlDialect::MySQL), got))
        << t.toStdString() << ": " << mysql_error(m);
  }
  mysql_close(m);
}
