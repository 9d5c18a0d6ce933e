/*
 * Checks the functions that turn the program's SQL into the text an engine is given; they work on
 * strings, so no database is opened. Sections for another engine are removed, escapes and macros
 * are expanded, and named parameters become question marks with their names listed in order.
 * SqlEngineText gives the combined result for one dialect. A rule shared by these steps is that
 * the content of quoted literals is left alone, so most inputs hold a literal that looks like
 * something to replace.
 */
#include "platform/sqlquote.h"
#include "platform/sqltext.h"

#include <gtest/gtest.h>

namespace {

TEST(SqlText, QuotesIdentifiersSoNoNameEndsTheQuoting)
{
  EXPECT_EQ(DbQuoteIdentifier(QStringLiteral("user")), QStringLiteral("`user`"));
  // The backtick inside the name is doubled, so the engine reads it as part of the name and the
  // rest stays within the quotes. An empty name still gives a quoted pair.
  EXPECT_EQ(DbQuoteIdentifier(QStringLiteral("a`; DROP TABLE x; --")),
            QStringLiteral("`a``; DROP TABLE x; --`"));
  EXPECT_EQ(DbQuoteIdentifier(QString()), QStringLiteral("``"));
}

TEST(SqlText, ConditionalSectionsKeepOnlyTheirEngine)
{
  // The MYSQL section nested in the SQLITE one is dropped for both engines: for SQLite by its own
  // condition, for MySQL because the section around it goes. F, whose tag is in small letters,
  // remains for MySQL.
  const QString text = QStringLiteral("A {if SQLITE}B;{if MYSQL}C{fi}D{fi} E {if mysql}F{fi} "
                                      "'{if MYSQL}kept{fi}'");
  EXPECT_EQ(SqlApplyConditionals(text, TSqlDialect::SQLite),
            QStringLiteral("A B;D E  '{if MYSQL}kept{fi}'"));
  EXPECT_EQ(SqlApplyConditionals(text, TSqlDialect::MySQL),
            QStringLiteral("A  E F '{if MYSQL}kept{fi}'"));
}

// What the engine is given, asked again and again for one text by both
// engines in turn, as the queries of one program on two connections ask it:
// each engine gets its own sections, escapes and markers every time.
TEST(SqlText, TheEngineTextOfARepeatedStatementIsEachEnginesOwn)
{
  const QString text = QStringLiteral(
      "select a from t where g = :g{if SQLITE} collate nocase{fi} and d < {fn NOW()} and e = ':x'");
  // The second round asks for texts already seen, so a result stored under the text alone, without
  // its dialect, would give one engine the other's SQL.
  for (int round = 0; round < 2; ++round) {
    const TSqlParamText &lite = SqlEngineText(text, TSqlDialect::SQLite);
    EXPECT_EQ(lite.Sql, QStringLiteral("select a from t where g = ? collate nocase and d < "
                                       "strftime('%Y-%m-%d %H:%M:%S','now','localtime') and e "
                                       "= ':x'"));
    EXPECT_EQ(lite.Names, QStringList{QStringLiteral("g")});
    const TSqlParamText &my = SqlEngineText(text, TSqlDialect::MySQL);
    EXPECT_EQ(my.Sql, QStringLiteral("select a from t where g = ? and d < NOW() and e = ':x'"));
    EXPECT_EQ(my.Names, QStringList{QStringLiteral("g")});
  }
}

// A text asked for stays what it was while more texts than are kept are
// asked after it (statements built with values in them).
TEST(SqlText, AnEngineTextOutlivesTheTextsAskedAfterIt)
{
  const QString text = QStringLiteral("select a from t where g = :held");
  // Held by reference on purpose, while the loop below copies its results. The reference must stay
  // valid through 1200 further texts, all different because the number is padded into the column
  // name.
  const TSqlParamText &held = SqlEngineText(text, TSqlDialect::SQLite);
  for (int i = 0; i < 1200; ++i) {
    const TSqlParamText other = SqlEngineText(
        QStringLiteral("select b%1 from t where g = :x").arg(i, 4, 10, QLatin1Char('0')),
        i % 2 ? TSqlDialect::MySQL : TSqlDialect::SQLite);
    ASSERT_EQ(other.Names.size(), 1);
  }
  EXPECT_EQ(held.Sql, QStringLiteral("select a from t where g = ?"));
  EXPECT_EQ(held.Names, QStringList{QStringLiteral("held")});
}

TEST(SqlText, EscapesAndMacros)
{
  EXPECT_EQ(
      SqlExpandEscapes(QStringLiteral("VALUES ({fn NOW()}, '{fn NOW()}')"), TSqlDialect::MySQL),
      QStringLiteral("VALUES (NOW(), '{fn NOW()}')"));
  EXPECT_TRUE(SqlExpandEscapes(QStringLiteral("{fn NOW()}"), TSqlDialect::SQLite)
                  .contains(QLatin1String("localtime")));
  // Macros are found with either & or ! in front and whatever their case. An empty value removes
  // the name and leaves the space before the comma; an unknown name stays as written.
  const QMap<QString, QString> macros{{QStringLiteral("AUTOINC"), QString()},
                                      {QStringLiteral("FILTER"), QStringLiteral("WHERE a = :p0")}};
  EXPECT_EQ(
      SqlExpandMacros(QStringLiteral("id INTEGER &autoinc, x &UNKNOWN '&FILTER' !FILTER"), macros),
      QStringLiteral("id INTEGER , x &UNKNOWN '&FILTER' WHERE a = :p0"));
}

TEST(SqlText, NamedParametersBecomeMarkersOutsideLiterals)
{
  struct Case
  {
    const char *Sql;
    TSqlDialect Dialect;
    const char *Expected;
    QStringList Names;
  };
  // Names has one entry for each marker, in order and as spelled, so id and Id are listed
  // separately. Colons in literals, quoted names and comments are passed over, as are the double
  // colon of a cast and the := of an assignment.
  const Case cases[] = {
      {"select * from t where a=:id and b=:Id",
       TSqlDialect::SQLite,
       "select * from t where a=? and b=?",
       {"id", "Id"}},
      {"select ':x', \":y\", `:z` -- :c\n from t where v=:v /* :d */",
       TSqlDialect::SQLite,
       "select ':x', \":y\", `:z` -- :c\n from t where v=? /* :d */",
       {"v"}},
      {"select 'it''s :a', :b", TSqlDialect::SQLite, "select 'it''s :a', ?", {"b"}},
      // A backslash escapes a quote only in MySQL literals.
      {"select 'a\\':b', :c", TSqlDialect::MySQL, "select 'a\\':b', ?", {"c"}},
      {"select a::int, @x:=1, :p1", TSqlDialect::MySQL, "select a::int, @x:=1, ?", {"p1"}},
  };
  for (const Case &c : cases) {
    const TSqlParamText r = SqlPositionalParams(QString::fromUtf8(c.Sql), c.Dialect);
    EXPECT_EQ(r.Sql, QString::fromUtf8(c.Expected)) << c.Sql;
    EXPECT_EQ(r.Names, c.Names) << c.Sql;
  }
}

TEST(SqlText, SeparatorAndBlankText)
{
  const QString t = QStringLiteral("insert into t values ('a;b'); next");
  // The semicolon at index 24 lies inside the literal, so the search goes on to the one at 28. In
  // the next check the only separator is in a comment, which gives -1.
  EXPECT_EQ(SqlFindSeparator(t, 0, QStringLiteral(";"), TSqlDialect::SQLite), 28);
  EXPECT_EQ(
      SqlFindSeparator(QStringLiteral("x -- ;\n"), 0, QStringLiteral(";"), TSqlDialect::SQLite),
      -1);
  // Comments, white space and a lone separator together still count as blank, so such text holds
  // nothing to run.
  EXPECT_TRUE(SqlIsBlank(QStringLiteral("  -- note\n /* x */ ;\n")));
  EXPECT_FALSE(SqlIsBlank(QStringLiteral("-- note\nselect 1")));
}

} // namespace
