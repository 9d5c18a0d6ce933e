#pragma once

// Sessions of a database waiting for a row lock on the run's MariaDB server.
#include "platform/dbconnection.h"
#include "platform/dbquery.h"

#include <QRegularExpression>
#include <QSet>

namespace kwtest {

// Read from the engine's status, which the server makes at each call: the
// information_schema tables of transactions are a cache it refreshes only
// when nobody read them for 0.1 s, which tests polling at once on one server
// can keep from happening for minutes.
inline int MySqlLockWaits(TDbConnection &Admin, const QString &Db)
{
  QSet<qint64> sessions;
  TDbQuery p(&Admin);
  p.SetSQL("select id from information_schema.processlist where db = :db");
  p.Bind("db", Db);
  for (p.Open(); !p.Eof(); p.Next())
    sessions.insert(p.Field(0).toLongLong());
  p.Close();
  TDbQuery s(&Admin);
  s.SetSQL("show engine innodb status");
  s.Open();
  const QString status = s.Eof() ? QString() : s.Field(2).toString();
  s.Close();
  // The live transactions stand between these two headings; the latest
  // deadlock, which names past waits, comes before them.
  const qsizetype from = status.indexOf("\nTRANSACTIONS\n");
  const qsizetype to = status.indexOf("\nFILE I/O\n", from);
  const QString live = from < 0 ? QString() : status.mid(from, to < 0 ? -1 : to - from);
  static const QRegularExpression thread("(?:MySQL|MariaDB) thread id (\\d+)");
  int waits = 0;
  for (const QString &trx : live.split("\n---TRANSACTION ").mid(1)) {
    if (!trx.contains("LOCK WAIT"))
      continue;
    const QRegularExpressionMatch m = thread.match(trx);
    if (m.hasMatch() && sessions.contains(m.captured(1).toLongLong()))
      ++waits;
  }
  return waits;
}

} // namespace kwtest
