#include "core/storednumbers.h"

#include "platform/dbconnection.h"
#include "platform/dbquery.h"

QString DokNumberKey(const QString &Numer)
{
  QString key = Numer;
  while (key.endsWith(QLatin1Char(' ')))
    key.chop(1);
  return key;
}

bool DokNumberStored(TDbConnection &c, const QString &Numer, int Typ, qint64 ExceptId)
{
  const QString key = DokNumberKey(Numer);
  TDbQuery q(&c);
  // The index narrows the rows (on MariaDB every number its collation takes
  // as the same; on SQLite the number with anything below "!" after it);
  // the rule picks among them.
  QString sql = c.Dialect() == TSqlDialect::MySQL
                    ? QStringLiteral("select numer from dokument where numer = :n")
                    : QStringLiteral("select numer from dokument where numer >= :n and numer < :e");
  if (Typ >= 0)
    sql += QStringLiteral(" and dok_typ = :t");
  if (ExceptId >= 0)
    sql += QStringLiteral(" and dok_id <> :i");
  q.SetSQL(sql);
  q.Bind(QStringLiteral("n"), key);
  if (c.Dialect() != TSqlDialect::MySQL)
    q.Bind(QStringLiteral("e"), key + QLatin1Char('!'));
  if (Typ >= 0)
    q.Bind(QStringLiteral("t"), Typ);
  if (ExceptId >= 0)
    q.Bind(QStringLiteral("i"), ExceptId);
  for (q.Open(); !q.Eof(); q.Next())
    if (DokNumberKey(q.AsString(0)) == key)
      return true;
  return false;
}
