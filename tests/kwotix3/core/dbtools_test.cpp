/*
 * Checks the helpers that turn text, names and filters into SQL, first by the exact strings they
 * give and then by running them in SQLite. The texts in Hostile go through a bare in-memory
 * database, where a quoting mistake shows up as a syntax error or a changed value. Filters are
 * checked as generated text with a parameter list, and then through a query on a file database
 * that is reopened with different conditions.
 */
#include "core/dbtools.h"
#include "core/exception.h"
#include "platform/dbconnection.h"
#include "platform/dbquery.h"
#include "support/testenv.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

namespace {

// Texts that break naive quoting.
const QString Hostile[] = {
    QString(),
    "O'Brien",
    "''; DROP TABLE t; --",
    "back\\slash\\",
    "\\'",
    QString("nul") + QChar(0) + "inside" + QChar(0),
    "tab\tlf\ncr\r ctrlz\x1a",
    QString::fromUtf8("zażółć `gęślą` \"jaźń\""),
};

// Gives the first column of the first row, or a null string when there is no row or the statement
// does not compile. The value is read by its byte count and not as a C string, so text after an
// embedded NUL is kept.
QString QueryOne(sqlite3 *db, const QString &sql)
{
  sqlite3_stmt *st = nullptr;
  const QByteArray u = sql.toUtf8();
  EXPECT_EQ(sqlite3_prepare_v2(db, u.constData(), int(u.size()), &st, nullptr), SQLITE_OK)
      << sqlite3_errmsg(db) << " in " << u.constData();
  QString out;
  if (st && sqlite3_step(st) == SQLITE_ROW)
    out = QString::fromUtf8(static_cast<const char *>(sqlite3_column_blob(st, 0)),
                            sqlite3_column_bytes(st, 0));
  // Finalizing a null statement does nothing, so a failed prepare needs no separate path.
  sqlite3_finalize(st);
  return out;
}

} // namespace

TEST(DbTools, QuotingForms)
{
  EXPECT_EQ(QuoteSqlString("O'Brien"), "'O''Brien'");
  EXPECT_EQ(QuoteSqlString(""), "''");
  // The quote is doubled even in the escaped form, while tab, line feed, carriage return and
  // backslash become two-character sequences.
  EXPECT_EQ(QuoteSqlStringEscaped("a\tb\\c'd\ne\rf"), "'a\\tb\\\\c''d\\ne\\rf'");
  EXPECT_EQ(QuoteSqlString("a\\b", TSqlDialect::MySQL), "'a\\\\b'");
  // The length is given because the first byte is zero and would end a plain C string.
  EXPECT_EQ(SqlHexLiteral(QByteArray("\x00\xab", 2)), "X'00AB'");
  EXPECT_EQ(SqlHexLiteral(QByteArray()), "X''");
  EXPECT_EQ(QuoteSqlIdentifier("settings"), "`settings`");
  EXPECT_EQ(QuoteSqlIdentifier("a`b"), "`a``b`");
  EXPECT_THROW(QuoteSqlIdentifier(QString("a") + QChar(0)), Exception);

  // Delete takes an index, not a value: 3, 5 becomes 1, 3, 5 after the insert, and deleting index
  // 1 leaves 1, 5.
  TIntList l;
  l.Add(3);
  l.Add(5);
  l.Insert(0, 1);
  l.Delete(1);
  EXPECT_EQ(l.Count(), 2);
  EXPECT_EQ(l[0], 1);
  EXPECT_TRUE(l.HasValue(5));
  EXPECT_FALSE(l.HasValue(3));
}

// Every literal and name reads back as exactly the text in a real SQLite.
TEST(DbTools, QuotedTextsAreExactInSqlite)
{
  sqlite3 *db = nullptr;
  ASSERT_EQ(sqlite3_open(":memory:", &db), SQLITE_OK);
  for (const QString &t : Hostile) {
    // SQLite stops reading a statement at a NUL, so the text holding NULs passes only if its
    // literal spells them some other way.
    EXPECT_EQ(QueryOne(db, "SELECT " + QuoteSqlString(t)), t) << t.toStdString();
    // Names with a NUL are refused by QuoteSqlIdentifier, and the empty text is left out as a
    // name.
    if (!t.contains(QChar(0)) && !t.isEmpty()) {
      const QString table = QuoteSqlIdentifier(t);
      ASSERT_EQ(sqlite3_exec(db, ("CREATE TABLE " + table + "(" + table + " TEXT)").toUtf8(),
                             nullptr, nullptr, nullptr),
                SQLITE_OK)
          << sqlite3_errmsg(db);
      EXPECT_EQ(QueryOne(db, "SELECT name FROM sqlite_master WHERE name=" + QuoteSqlString(t)), t);
      sqlite3_exec(db, ("DROP TABLE " + table).toUtf8(), nullptr, nullptr, nullptr);
    }
  }
  sqlite3_close(db);
}

TEST(DbTools, FilterClauseBindsValues)
{
  const TFilterClause c =
      BuildFilterClause({{"name", 5, "="}, {"kind", 2, ">"}, {"d.nazwa", "x'y", "like"}});
  // Parameters are numbered by position from p0, a dotted name is quoted part by part, and the
  // operator comes out in upper case.
  EXPECT_EQ(c.Sql, "WHERE `name` = :p0 AND `kind` > :p1 AND `d`.`nazwa` LIKE :p2");
  ASSERT_EQ(c.Params.size(), 3);
  EXPECT_EQ(c.Params[0].first, "p0");
  EXPECT_EQ(c.Params[0].second.toInt(), 5);
  EXPECT_EQ(c.Params[2].second.toString(), "x'y");
  EXPECT_TRUE(BuildFilterClause({}).Sql.isEmpty());
  EXPECT_EQ(BuildFilterClause({{"a` OR 1=1 --", 1, "="}}).Sql, "WHERE `a`` OR 1=1 --` = :p0");
  // An operator becomes part of the SQL text and cannot be bound, so an unknown or empty one must
  // throw.
  for (const char *bad : {"= 1 OR 1=1 --", ";", "", "IS NULL OR"})
    EXPECT_THROW(BuildFilterClause({{"a", 1, bad}}), Exception) << bad;
}

TEST(DbTools, OpenFilteredQueryOnSqlite)
{
  // Declared before the connection, so the folder is removed only after the connection is
  // destroyed.
  kwtest::TempDir dir;
  TDbConnDef def;
  def.Name = "test";
  def.SetParam("DriverID", "LocSQLiteDriver");
  def.SetParam("Database", QString::fromStdString((dir.path() / "f.sqlite").string()));
  def.SetParam("OpenMode", "CreateUTF16");
  TDbConnection conn("MainADConnection");
  conn.SetConnDef(def);
  conn.Open();
  conn.ExecSQL("create table t (name VARCHAR, kind INTEGER)");
  TDbQuery ins(&conn);
  ins.SetSQL("insert into t (name, kind) values (:n, :k)");
  for (auto [n, k] :
       std::initializer_list<std::pair<const char *, int>>{{"a", 1}, {"a", 3}, {"b'; --", 3}})
    ins.Bind("n", QString(n)).Bind("k", k).Execute();

  TDbQuery q(&conn);
  q.SetSQL("select name, kind from t &FILTER order by kind");
  // Counting moves the query to its end, so each count needs a fresh OpenFilteredQuery before it.
  auto rows = [&] {
    int n = 0;
    for (; !q.Eof(); q.Next())
      ++n;
    return n;
  };
  // With no conditions the clause is empty and &FILTER leaves a plain select, giving all three
  // rows.
  OpenFilteredQuery(q, {});
  EXPECT_EQ(rows(), 3);
  // Of the two rows named a, with kinds 1 and 3, only the second has a kind above 2.
  OpenFilteredQuery(q, {{"name", "a", "="}, {"kind", 2, ">"}});
  EXPECT_EQ(rows(), 1);
  OpenFilteredQuery(q, {{"name", "b'; --", "="}});
  EXPECT_EQ(rows(), 1);
  // A second filter replaces the first one's parameters.
  OpenFilteredQuery(q, {{"kind", 3, "="}});
  EXPECT_EQ(rows(), 2);
}
