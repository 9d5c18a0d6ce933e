#include "core/storednumbers.h"

#include "core/storedcodes.h"

#include "platform/dbconnection.h"
#include "platform/dbquery.h"

QString DokNumberKey(const QString &Numer)
{
  // Blanks at the end by the one blank rule (a zero width space or a byte
  // order mark pasted after a number too); leading ones count.
  QString key = Numer;
  while (!key.isEmpty()) {
    const qsizetype n = key.size() > 1 && key.back().isLowSurrogate() ? 2 : 1;
    if (!TrimBlank(key.right(n)).isEmpty())
      break;
    key.chop(n);
  }
  return key;
}

bool DokNumberStored(TDbConnection &c, const QString &Numer, int Typ, qint64 ExceptId)
{
  const QString key = DokNumberKey(Numer);
  TDbQuery q(&c);
  // The index narrows the rows to the numbers that begin with the key (on
  // MariaDB as its collation compares), whatever follows it; the rule picks
  // among them; an empty key, the numbers of blanks only.
  const bool server = c.Dialect() == TSqlDialect::MySQL;
  QString sql = server && !key.isEmpty()
                    ? QStringLiteral("select numer from dokument where numer like :p escape '!'")
                : server
                    ? QStringLiteral("select numer from dokument where numer = :n")
                    : QStringLiteral("select numer from dokument where numer >= :n and numer < :e");
  if (Typ >= 0)
    sql += QStringLiteral(" and dok_typ = :t");
  if (ExceptId >= 0)
    sql += QStringLiteral(" and dok_id <> :i");
  q.SetSQL(sql);
  if (server && !key.isEmpty()) {
    QString like = key;
    for (const char *special : {"!", "%", "_"})
      like.replace(QLatin1String(special), QLatin1Char('!') + QLatin1String(special));
    q.Bind(QStringLiteral("p"), like + QLatin1Char('%'));
  } else {
    q.Bind(QStringLiteral("n"), key);
    // Past every code unit a number can hold after the key, as SQLite's
    // binary order compares a UTF-16 database's text.
    if (!server)
      q.Bind(QStringLiteral("e"), key.isEmpty() ? QStringLiteral("!") : key + QChar(0xFFFF));
  }
  if (Typ >= 0)
    q.Bind(QStringLiteral("t"), Typ);
  if (ExceptId >= 0)
    q.Bind(QStringLiteral("i"), ExceptId);
  for (q.Open(); !q.Eof(); q.Next())
    if (DokNumberKey(q.AsString(0)) == key)
      return true;
  return false;
}
