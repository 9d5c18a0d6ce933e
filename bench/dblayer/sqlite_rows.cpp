// Inserts and reads back 100 000 rows through our database layer and through
// the bare sqlite3 API, both opened the same way (flags and pragmas as the
// layer's SQLite engine uses them), in several interleaved rounds, and prints
// the insert and read ratios apart: the median of the rounds' ratios, by wall
// time and by the thread's CPU time (which a busy machine disturbs less).
//   bench_dblayer_sqlite_rows [rows] [rounds]

#include "platform/dbconnection.h"
#include "platform/dbquery.h"
#include "platform/sqlitecollation.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QString>
#include <QTemporaryDir>

#include <sqlite3.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <vector>

namespace {

// Name and Payload generate every row from its index alone, so Layer and Bare store identical data
// without sharing any state. Each creates the table in the file it is given, then times its phases
// with a TStopwatch and returns a TTimes. Its Check is a sum over the values read, and main
// compares the two sums before it uses the times. main gathers one value per round in vectors, and
// Median reduces each vector to the figure printed.
const char *const KCreate =
    "CREATE TABLE t (id INTEGER PRIMARY KEY, name VARCHAR(100), amount INTEGER, rate DOUBLE, "
    "payload BLOB)";

// The Polish letters make the text non-ASCII. For i = 0 the result has 17 UTF-16 units, which is
// what size() adds to the check sum.
QString Name(int i)
{
  return QStringLiteral("Towar nr %1 zażółć").arg(i);
}
// The fill byte is the low eight bits of i, so the content repeats every 256 rows: i = 300 gives
// 32 bytes of value 44.
QByteArray Payload(int i)
{
  return QByteArray(32, char(i & 0xff));
}

struct TSpan
{
  qint64 Wall = 0, Cpu = 0; // ns
};

// Wall and thread CPU time since the last lap.
class TStopwatch
{
public:
  TStopwatch() { Restart(); }
  void Restart()
  {
    FWall.start();
    FCpu = CpuNow();
  }
  // Returns the time since the last restart and restarts at once, so consecutive laps adjoin and a
  // phase's set-up counts in the lap that follows it.
  TSpan Lap()
  {
    const TSpan s{FWall.nsecsElapsed(), CpuNow() - FCpu};
    Restart();
    return s;
  }

private:
  static qint64 CpuNow()
  {
    timespec ts;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    // Widened to 64 bits before the multiplication, as the nanosecond total soon passes the 32-bit
    // range.
    return qint64(ts.tv_sec) * 1000000000 + ts.tv_nsec;
  }
  QElapsedTimer FWall;
  qint64 FCpu = 0;
};

struct TTimes
{
  TSpan Insert;
  TSpan Read;        // typed reads by position, as rows are read in bulk
  TSpan VariantRead; // Field(i) as QVariant, for comparison
  TSpan NamedRead;   // Field("name") as QVariant, for comparison
  qint64 Check = 0;  // keeps the reading from being optimised away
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
  TStopwatch timer;
  // The clock already runs here, so the insert lap covers starting the transaction, setting the
  // SQL and the commit, but not opening the file or creating the table. Bare draws the same line.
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
  t.Insert = timer.Lap();
  TDbQuery q(&c);
  q.SetSQL(QStringLiteral("select id, name, amount, rate, payload from t"));
  for (q.Open(); !q.Eof(); q.Next()) {
    const QString name = q.AsString(1);
    const QByteArray p = q.AsBytes(4);
    // Row 1 adds 1 + 17 + 10000 + 0 + 32 = 10050. The rate 0.23 is truncated to 0, so it is read
    // but adds nothing.
    t.Check += q.AsInteger(0) + name.size() + q.AsInteger(2) + static_cast<qint64>(q.AsFloat(3)) +
               p.size();
  }
  t.Read = timer.Lap();
  qint64 check = 0;
  // The same query object is opened again for each pass, so every read lap includes its own Open.
  for (q.Open(); !q.Eof(); q.Next()) {
    check += q.Field(0).toLongLong() + q.Field(1).toString().size() + q.Field(2).toLongLong() +
             static_cast<qint64>(q.Field(3).toDouble()) + q.Field(4).toByteArray().size();
  }
  t.VariantRead = timer.Lap();
  qint64 named = 0;
  for (q.Open(); !q.Eof(); q.Next()) {
    named += q.Field(QStringLiteral("id")).toLongLong() +
             q.Field(QStringLiteral("name")).toString().size() +
             q.Field(QStringLiteral("amount")).toLongLong() +
             static_cast<qint64>(q.Field(QStringLiteral("rate")).toDouble()) +
             q.Field(QStringLiteral("payload")).toByteArray().size();
  }
  t.NamedRead = timer.Lap();
  // All three passes must arrive at the same sum, otherwise their times would not describe equal
  // work.
  if (check != t.Check || named != t.Check) {
    std::fprintf(stderr, "typed and QVariant reads differ\n");
    std::exit(1);
  }
  return t;
}

TTimes Bare(const QString &file, int rows)
{
  // Opened as the layer's engine opens a new file: no per-call mutex, the
  // same time-out, collation and pragmas.
  sqlite3 *db = nullptr;
  if (sqlite3_open_v2(file.toUtf8().constData(), &db,
                      SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX,
                      nullptr) != SQLITE_OK) {
    std::fprintf(stderr, "open failed\n");
    std::exit(1);
  }
  sqlite3_extended_result_codes(db, 1);
  sqlite3_busy_timeout(db, 3000);
  RegisterUTF16NoCase(db);
  // SQLite accepts a change of encoding only before the database has content, so this must precede
  // the CREATE TABLE.
  sqlite3_exec(db, "PRAGMA encoding='UTF-16'", nullptr, nullptr, nullptr);
  sqlite3_exec(db, "SELECT count(*) FROM sqlite_master", nullptr, nullptr, nullptr);
  sqlite3_exec(db, "PRAGMA foreign_keys=ON", nullptr, nullptr, nullptr);
  sqlite3_exec(db, KCreate, nullptr, nullptr, nullptr);
  TTimes t;
  TStopwatch timer;
  sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
  sqlite3_stmt *ins = nullptr;
  sqlite3_prepare_v2(db, "insert into t (id, name, amount, rate, payload) values (?,?,?,?,?)", -1,
                     &ins, nullptr);
  for (int i = 0; i < rows; ++i) {
    const QString name = Name(i);
    const QByteArray p = Payload(i);
    sqlite3_bind_int64(ins, 1, i);
    // The length is in bytes, two per UTF-16 unit: 34 for the name of row 0.
    sqlite3_bind_text16(ins, 2, name.utf16(), int(name.size() * 2), SQLITE_TRANSIENT);
    sqlite3_bind_int64(ins, 3, qint64(i) * 10000);
    sqlite3_bind_double(ins, 4, 0.23);
    sqlite3_bind_blob(ins, 5, p.constData(), int(p.size()), SQLITE_TRANSIENT);
    if (sqlite3_step(ins) != SQLITE_DONE) {
      std::fprintf(stderr, "insert failed: %s\n", sqlite3_errmsg(db));
      std::exit(1);
    }
    // A statement that has been stepped must be reset before it takes new bindings. The old values
    // stay bound, but the next turn overwrites all five.
    sqlite3_reset(ins);
  }
  sqlite3_finalize(ins);
  sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
  t.Insert = timer.Lap();
  sqlite3_stmt *sel = nullptr;
  sqlite3_prepare_v2(db, "select id, name, amount, rate, payload from t", -1, &sel, nullptr);
  // Any result other than a row ends the loop, so a read cut short shows up as a smaller Check,
  // which main compares.
  while (sqlite3_step(sel) == SQLITE_ROW) {
    // SQLite's buffer is valid only until the next step, so QString copies it. The byte count is
    // halved to get UTF-16 units.
    const QString name(reinterpret_cast<const QChar *>(sqlite3_column_text16(sel, 1)),
                       sqlite3_column_bytes16(sel, 1) / 2);
    const QByteArray p(static_cast<const char *>(sqlite3_column_blob(sel, 4)),
                       sqlite3_column_bytes(sel, 4));
    t.Check += sqlite3_column_int64(sel, 0) + name.size() + sqlite3_column_int64(sel, 2) +
               static_cast<qint64>(sqlite3_column_double(sel, 3)) + p.size();
  }
  sqlite3_finalize(sel);
  t.Read = timer.Lap();
  sqlite3_close(db);
  return t;
}

// Takes its own copy to sort, leaving the caller's order alone. The vector must not be empty. An
// even count averages the middle two: 1, 2, 3, 4 gives 2.5.
double Median(std::vector<double> v)
{
  std::sort(v.begin(), v.end());
  const size_t n = v.size();
  return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2.0;
}

} // namespace

int main(int argc, char **argv)
{
  QCoreApplication app(argc, argv);
  const int rows = argc > 1 ? std::atoi(argv[1]) : 100000;
  // At least one round runs even for zero or non-numeric input, so Median never gets an empty
  // vector.
  const int rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 21;
  QTemporaryDir dir;
  // Per round: the times (ms) and the layer's ratios to bare sqlite3.
  std::vector<double> li, lr, bi, br, insWall, insCpu, readWall, readCpu, varCpu, namedCpu;
  for (int round = 0; round < rounds; ++round) {
    // Each round on fresh files, the side that goes first alternating.
    const QString a = dir.filePath(QStringLiteral("layer%1.sqlite").arg(round));
    const QString b = dir.filePath(QStringLiteral("bare%1.sqlite").arg(round));
    TTimes l, r;
    // Even rounds start with the bare side, so with the default 21 rounds it goes first 11 times
    // and the layer 10.
    if (round % 2 == 0) {
      r = Bare(b, rows);
      l = Layer(a, rows);
    } else {
      l = Layer(a, rows);
      r = Bare(b, rows);
    }
    if (l.Check != r.Check) {
      std::fprintf(stderr, "the two sides read different data\n");
      return 1;
    }
    li.push_back(l.Insert.Wall / 1e6);
    lr.push_back(l.Read.Wall / 1e6);
    bi.push_back(r.Insert.Wall / 1e6);
    br.push_back(r.Read.Wall / 1e6);
    // Ratios are formed within a round, where both sides ran close together. Their median
    // therefore need not equal the quotient of the two median times printed beside it.
    insWall.push_back(double(l.Insert.Wall) / r.Insert.Wall);
    insCpu.push_back(double(l.Insert.Cpu) / r.Insert.Cpu);
    readWall.push_back(double(l.Read.Wall) / r.Read.Wall);
    readCpu.push_back(double(l.Read.Cpu) / r.Read.Cpu);
    // Both QVariant passes are divided by the bare typed read, so they compare directly with the
    // read ratio.
    varCpu.push_back(double(l.VariantRead.Cpu) / r.Read.Cpu);
    namedCpu.push_back(double(l.NamedRead.Cpu) / r.Read.Cpu);
    QFile::remove(a);
    QFile::remove(b);
  }
  std::printf("rows: %d, rounds: %d (medians; ratio = layer / bare sqlite3, goal <= 1.15)\n", rows,
              rounds);
  std::printf("insert: layer %.1f ms, bare %.1f ms; ratio by wall time %.3f, by CPU time %.3f\n",
              Median(li), Median(bi), Median(insWall), Median(insCpu));
  std::printf("read:   layer %.1f ms, bare %.1f ms; ratio by wall time %.3f, by CPU time %.3f\n",
              Median(lr), Median(br), Median(readWall), Median(readCpu));
  std::printf("for comparison, reading through QVariant (CPU time): Field(i) ratio %.3f, "
              "Field(\"name\") ratio %.3f\n",
              Median(varCpu), Median(namedCpu));
  return 0;
}
