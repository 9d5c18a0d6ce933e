#pragma once

// How the engine runs a statement of the program: SQLite's EXPLAIN QUERY
// PLAN, MariaDB's EXPLAIN, read for tables read whole.
#include "platform/dbconnection.h"
#include "platform/dbquery.h"

#include <QStringList>

namespace kwtest {

// The plan's lines of Sql (with its ":name" parameters): SQLite's "detail"
// column ("SEARCH dokument USING INDEX dok_guid_nocase (guid=?)"), MariaDB's
// "table type key" per row ("dokument const dok_guid"). Parameters take
// their Values; MariaDB is given the others as the text "1" (a text compares
// with a column of any type without keeping it from its index), SQLite NULL
// (its plan does not depend on the values).
inline QStringList QueryPlan(TDbConnection &c, const QString &Sql, const TDbParams &Values = {})
{
  const bool mysql = c.Dialect() == TSqlDialect::MySQL;
  TDbQuery q(&c);
  q.SetSQL((mysql ? QStringLiteral("EXPLAIN ") : QStringLiteral("EXPLAIN QUERY PLAN ")) + Sql);
  for (const QString &p : q.ParamNames())
    q.Bind(p, mysql ? QVariant(QStringLiteral("1")) : QVariant());
  for (const auto &[name, value] : Values)
    q.Bind(name, value);
  QStringList lines;
  for (q.Open(); !q.Eof(); q.Next())
    lines << (mysql ? q.Field("table").toString() + u' ' + q.Field("type").toString() + u' ' +
                          q.Field("key").toString()
                    : q.Field("detail").toString());
  return lines;
}

// The lines of the plan that read a table whole: SQLite's "SCAN t" (a scan
// of a constant row or of a virtual table such as a pragma's is no stored
// table's), MariaDB's type ALL or index (every entry of an index, in its
// order).
inline QStringList TableScans(TDbConnection &c, const QString &Sql, const TDbParams &Values = {})
{
  QStringList scans;
  for (const QString &l : QueryPlan(c, Sql, Values)) {
    const QString type = l.section(u' ', 1, 1);
    if (c.Dialect() == TSqlDialect::MySQL
            ? type == QLatin1String("ALL") || type == QLatin1String("index")
            : l.startsWith(QLatin1String("SCAN ")) &&
                  !l.startsWith(QLatin1String("SCAN CONSTANT")) &&
                  !l.contains(QLatin1String(" VIRTUAL TABLE")))
      scans << l;
  }
  return scans;
}

} // namespace kwtest
