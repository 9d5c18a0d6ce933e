#pragma once

// What the warehouse benchmarks share: a database of the application's
// warehouse tables and a stopwatch of wall and thread CPU time.

#include "core/appdatamodule.h"
#include "platform/dbconnection.h"
#include "platform/dbquery.h"
#include "platform/dbscript.h"

#include <QElapsedTimer>

#include <ctime>

namespace benchmd {

struct TSpan
{
  qint64 Wall = 0, Cpu = 0; // ns
};

class TStopwatch
{
public:
  TStopwatch()
  {
    FWall.start();
    FCpu = CpuNow();
  }
  TSpan Elapsed() const { return {FWall.nsecsElapsed(), CpuNow() - FCpu}; }

private:
  static qint64 CpuNow()
  {
    timespec ts;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return qint64(ts.tv_sec) * 1000000000 + ts.tv_nsec;
  }
  QElapsedTimer FWall;
  qint64 FCpu = 0;
};

inline TDbConnDef SqliteDef(const QString &file)
{
  TDbConnDef d;
  d.Name = QStringLiteral("bench");
  d.SetParam(QStringLiteral("DriverID"), QStringLiteral("LocSQLiteDriver"));
  d.SetParam(QStringLiteral("Database"), file);
  d.SetParam(QStringLiteral("OpenMode"), QStringLiteral("CreateUTF16"));
  return d;
}

// The warehouse tables and what they refer to, made by the schema scripts,
// with one store (id 1, "MAG"), one supplier (id 1) and the goods 1 to
// goods ("T0001", "Towar nr 1", ...).
inline void MakeDatabase(const QString &file, int goods)
{
  TDbConnection c(QStringLiteral("seed"));
  c.SetConnDef(SqliteDef(file));
  c.Open();
  TAppDataModule app;
  for (const char *t : {"kontrahent", "towar", "storage", "storedocnum", "storeprod", "storedoc",
                        "stordoc_item", "kontr_adr", "towgrupa", "towar_towgrupa"}) {
    TDbScript s;
    s.Connection = &c;
    s.AddSection(QStringLiteral("MAIN"), app.scrCreate.FindSection(QLatin1String(t))->Lines);
    s.ExecuteAll();
  }
  // The users the warehouse rows refer to belong to the database manager.
  c.ExecSQL(QStringLiteral("CREATE TABLE `user` (user_id INTEGER PRIMARY KEY)"));
  c.StartTransaction();
  c.ExecSQL(QStringLiteral("INSERT INTO `user` (user_id) VALUES (1)"));
  c.ExecSQL(QStringLiteral("INSERT INTO storage (symbol, name, currency, added_by) VALUES "
                           "('MAG', 'Magazyn główny', 'PLN', 1)"));
  c.ExecSQL(QStringLiteral("INSERT INTO kontrahent (kontr_id, symbol, nazwa, adres, nip) "
                           "VALUES (1, 'DOST', 'Dostawca sp. z o.o.', 'ul. Długa 1', "
                           "'5260250274')"));
  TDbQuery q(&c);
  q.SetSQL(QStringLiteral("INSERT INTO towar (towar_id, symbol, nazwa, jm) VALUES (:i, :s, :n, "
                          "'szt.')"));
  for (int g = 1; g <= goods; ++g) {
    q.Bind(QStringLiteral("i"), g)
        .Bind(QStringLiteral("s"), QStringLiteral("T%1").arg(g, 4, 10, QLatin1Char('0')))
        .Bind(QStringLiteral("n"), QStringLiteral("Towar nr %1").arg(g));
    q.Execute();
  }
  c.Commit();
}

} // namespace benchmd
