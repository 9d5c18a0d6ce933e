// Inserts and reads back 100 000 rows once through our database layer and
// once through the bare sqlite3 API, in one run, and prints the ratio.
//   bench_dblayer_sqlite_rows [rows]

#include "platform/dbconnection.h"
#include "platform/dbquery.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QString>
#include <QTemporaryDir>

#include <sqlite3.h>

#include <cstdio>
#include <cstdlib>

namespace {

const char *const KCreate =
    "CREATE TABLE t (id INTEGER PRIMARY KEY, name VARCHAR(100), amount INTEGER, rate DOUBLE, "
    "payload BLOB)";

QString Name(int i)
{
  return QStringLiteral("Towar nr %1 zażółć").arg(i);
}
QByteArray Payload(int i)
{
  return QByteArray(32, char(i & 0xff));
}

struct TTimes
{
  qint64 InsertNs = 0;
  qint64 ReadNs = 0;
  qint64 Check = 0; // keeps the reading from being optimised away
};

TTimes Layer(const QString &file, int rows)
{
  TDbConnDef def;
  def.Name = QStringLiteral("bench");
  def.SetParam(QStringLiteral("DriverID"), QStringLiteral("LocSQLiteDriver"));
  def.SetParam(QStringLiteral("Database"), file);
  def.SetParam(QStringLiteral("OpenMode"), QStringLiteral("CreateUTF16"));
  TDbConnection c;
  c.SetConnDef(def);
  c.Open();
  c.ExecSQL(QString::fromLatin1(KCreate));
  TTimes t;
  QElapsedTimer timer;
  timer.start();
  c.StartTransaction();
  TDbQuery ins(&c);
  ins.SetSQL(QStringLiteral(
      "insert into t (id, name, amount, rate, payload) values (:id, :name, :amount, :rate, :p)"));
  for (int i = 0; i < rows; ++i) {
    ins.Bind(QStringLiteral("id"), i)
        .Bind(QStringLiteral("name"), Name(i))
        .Bind(QStringLiteral("amount"), qint64(i) * 10000)
        .Bind(QStringLiteral("rate"), 0.23)
        .Bind(QStringLiteral("p"), Payload(i));
    ins.Execute();
  }
  c.Commit();
  t.InsertNs = timer.nsecsElapsed();
  timer.restart();
  TDbQuery q(&c);
  q.SetSQL(QStringLiteral("select id, name, amount, rate, payload from t"));
  for (q.Open(); !q.Eof(); q.Next()) {
    t.Check += q.Field(0).toLongLong() + q.Field(1).toString().size() + q.Field(2).toLongLong() +
               static_cast<qint64>(q.Field(3).toDouble()) + q.Field(4).toByteArray().size();
  }
  t.ReadNs = timer.nsecsElapsed();
  return t;
}

TTimes Bare(const QString &file, int rows)
{
  sqlite3 *db = nullptr;
  sqlite3_open(file.toUtf8().constData(), &db);
  sqlite3_exec(db, "PRAGMA encoding='UTF-16'", nullptr, nullptr, nullptr);
  sqlite3_exec(db, KCreate, nullptr, nullptr, nullptr);
  TTimes t;
  QElapsedTimer timer;
  timer.start();
  sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
  sqlite3_stmt *ins = nullptr;
  sqlite3_prepare_v2(db, "insert into t (id, name, amount, rate, payload) values (?,?,?,?,?)", -1,
                     &ins, nullptr);
  for (int i = 0; i < rows; ++i) {
    const QString name = Name(i);
    const QByteArray p = Payload(i);
    sqlite3_bind_int64(ins, 1, i);
    sqlite3_bind_text16(ins, 2, name.utf16(), int(name.size() * 2), SQLITE_TRANSIENT);
    sqlite3_bind_int64(ins, 3, qint64(i) * 10000);
    sqlite3_bind_double(ins, 4, 0.23);
    sqlite3_bind_blob(ins, 5, p.constData(), int(p.size()), SQLITE_TRANSIENT);
    if (sqlite3_step(ins) != SQLITE_DONE) {
      std::fprintf(stderr, "insert failed: %s\n", sqlite3_errmsg(db));
      std::exit(1);
    }
    sqlite3_reset(ins);
  }
  sqlite3_finalize(ins);
  sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
  t.InsertNs = timer.nsecsElapsed();
  timer.restart();
  sqlite3_stmt *sel = nullptr;
  sqlite3_prepare_v2(db, "select id, name, amount, rate, payload from t", -1, &sel, nullptr);
  while (sqlite3_step(sel) == SQLITE_ROW) {
    const QString name(reinterpret_cast<const QChar *>(sqlite3_column_text16(sel, 1)),
                       sqlite3_column_bytes16(sel, 1) / 2);
    const QByteArray p(static_cast<const char *>(sqlite3_column_blob(sel, 4)),
                       sqlite3_column_bytes(sel, 4));
    t.Check += sqlite3_column_int64(sel, 0) + name.size() + sqlite3_column_int64(sel, 2) +
               static_cast<qint64>(sqlite3_column_double(sel, 3)) + p.size();
  }
  sqlite3_finalize(sel);
  t.ReadNs = timer.nsecsElapsed();
  sqlite3_close(db);
  return t;
}

} // namespace

int main(int argc, char **argv)
{
  QCoreApplication app(argc, argv);
  const int rows = argc > 1 ? std::atoi(argv[1]) : 100000;
  QTemporaryDir dir;
  // Each side twice, alternating, so that neither profits from a warm cache alone.
  TTimes layer, bare;
  for (int round = 0; round < 2; ++round) {
    const QString a = dir.filePath(QStringLiteral("layer%1.sqlite").arg(round));
    const QString b = dir.filePath(QStringLiteral("bare%1.sqlite").arg(round));
    const TTimes r = Bare(b, rows);
    const TTimes l = Layer(a, rows);
    if (l.Check != r.Check) {
      std::fprintf(stderr, "the two sides read different data\n");
      return 1;
    }
    {
      layer = round == 0 ? l
                         : TTimes{std::min(layer.InsertNs, l.InsertNs),
                                  std::min(layer.ReadNs, l.ReadNs), l.Check};
      bare = round == 0 ? r
                        : TTimes{std::min(bare.InsertNs, r.InsertNs),
                                 std::min(bare.ReadNs, r.ReadNs), r.Check};
    }
  }
  const double li = layer.InsertNs / 1e6, lr = layer.ReadNs / 1e6;
  const double bi = bare.InsertNs / 1e6, br = bare.ReadNs / 1e6;
  std::printf("rows: %d\n", rows);
  std::printf("insert: layer %.1f ms, bare sqlite3 %.1f ms, ratio %.2f\n", li, bi, li / bi);
  std::printf("read:   layer %.1f ms, bare sqlite3 %.1f ms, ratio %.2f\n", lr, br, lr / br);
  std::printf("total:  ratio %.2f (goal <= 1.30)\n", (li + lr) / (bi + br));
  return 0;
}
