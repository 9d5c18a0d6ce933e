// Opens the stock browser's grid of a store (every goods item with its
// batch sum and count) through our database layer and runs the same grouped
// query on bare sqlite3, reading every column of every row, in interleaved
// rounds; prints the median times and the median of the rounds' ratios
// (program / bare), by wall time and by the thread's CPU time.
//   bench_masterdata_stockgrid [goods] [batches] [rounds]

#include "masterdata/stockgrid.h"
#include "benchdb.h"
#include "platform/dbdataset.h"
#include "platform/sqlitecollation.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <sqlite3.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

using namespace benchmd;

void AddBatches(const QString &file, int goods, int batches)
{
  TDbConnection c(QStringLiteral("batches"));
  c.SetConnDef(SqliteDef(file));
  c.Open();
  c.StartTransaction();
  c.ExecSQL(QStringLiteral("UPDATE towar SET `limit` = towar_id % 7, pkwiu = '25.94.11', "
                           "data = '2026-01-05'"));
  TDbQuery q(&c);
  q.SetSQL(QStringLiteral("INSERT INTO storeprod (stor_id, prod_id, added_by, quantity, place) "
                          "VALUES (1, :p, 1, :q, 'Regał A')"));
  for (int i = 0; i < batches; ++i) {
    // Every goods item gets its share; a few batches are emptied.
    q.Bind(QStringLiteral("p"), i % goods + 1)
        .Bind(QStringLiteral("q"),
              QStringLiteral("%1.%2").arg(i % 13).arg(i % 10000, 4, 10, QLatin1Char('0')));
    q.Execute();
  }
  c.Commit();
}

TSpan Program(TDbConnection &c, int &rows)
{
  TStopwatch t;
  TDbDataset grid(QStringLiteral("grid"));
  OpenStockGrid(grid, c, 1, TStockFilter{}, 0);
  double sum = 0;
  for (grid.First(); !grid.Eof(); grid.Next())
    sum += grid.Field(QStringLiteral("CStanMag")).toDouble();
  rows = grid.RecordCount();
  const TSpan s = t.Elapsed();
  if (sum < 0)
    std::printf("%f\n", sum);
  return s;
}

TSpan Bare(sqlite3 *db, const QByteArray &sql, int &rows)
{
  TStopwatch t;
  sqlite3_stmt *st = nullptr;
  if (sqlite3_prepare_v2(db, sql.constData(), -1, &st, nullptr) != SQLITE_OK) {
    std::fprintf(stderr, "%s\n", sqlite3_errmsg(db));
    std::exit(1);
  }
  rows = 0;
  double sum = 0;
  const int cols = sqlite3_column_count(st);
  qint64 bytes = 0;
  while (sqlite3_step(st) == SQLITE_ROW) {
    ++rows;
    for (int i = 0; i < cols; ++i)
      switch (sqlite3_column_type(st, i)) {
      case SQLITE_INTEGER:
        bytes += sqlite3_column_int64(st, i) & 1;
        break;
      case SQLITE_FLOAT:
        sum += sqlite3_column_double(st, i);
        break;
      case SQLITE_TEXT:
        bytes += sqlite3_column_bytes16(st, i);
        break;
      default:
        break;
      }
  }
  sqlite3_finalize(st);
  const TSpan s = t.Elapsed();
  if (sum < 0 || bytes < 0)
    std::printf("%f\n", sum);
  return s;
}

double Median(std::vector<double> v)
{
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

} // namespace

int main(int argc, char **argv)
{
  QCoreApplication app(argc, argv);
  const int goods = argc > 1 ? std::atoi(argv[1]) : 5000;
  const int batches = argc > 2 ? std::atoi(argv[2]) : 200000;
  const int rounds = argc > 3 ? std::atoi(argv[3]) : 5;
  QTemporaryDir dir;
  const QString file = dir.filePath(QStringLiteral("stock.sqlite"));
  MakeDatabase(file, goods);
  AddBatches(file, goods, batches);

  TDbConnection c(QStringLiteral("program"));
  c.SetConnDef(SqliteDef(file));
  c.Open();
  // Opened as the layer opens it: no per-call mutex, the same collation.
  sqlite3 *db = nullptr;
  sqlite3_open_v2(file.toUtf8().constData(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX,
                  nullptr);
  sqlite3_busy_timeout(db, 3000);
  RegisterUTF16NoCase(db);
  // The same statement, in the order the grid asks for.
  const QByteArray sql =
      (StockGridSql(1, TStockFilter{}, 0, false) + StockGridOrder(QString())).toUtf8();

  std::vector<double> pw, pc, bw, bc, rw, rc;
  int pRows = 0, bRows = 0;
  for (int r = 0; r < rounds; ++r) {
    TSpan p, b;
    if (r % 2 == 0) {
      p = Program(c, pRows);
      b = Bare(db, sql, bRows);
    } else {
      b = Bare(db, sql, bRows);
      p = Program(c, pRows);
    }
    std::printf("round %d: program %.3f s (CPU %.3f s), bare %.3f s (CPU %.3f s)\n", r + 1,
                p.Wall / 1e9, p.Cpu / 1e9, b.Wall / 1e9, b.Cpu / 1e9);
    pw.push_back(p.Wall / 1e9);
    pc.push_back(p.Cpu / 1e9);
    bw.push_back(b.Wall / 1e9);
    bc.push_back(b.Cpu / 1e9);
    rw.push_back(double(p.Wall) / b.Wall);
    rc.push_back(double(p.Cpu) / b.Cpu);
  }
  sqlite3_close_v2(db);
  std::printf("%d goods rows from %d batches (bare %d rows)\n", pRows, batches, bRows);
  std::printf("median: program %.3f s (CPU %.3f s), bare %.3f s (CPU %.3f s)\n", Median(pw),
              Median(pc), Median(bw), Median(bc));
  std::printf("ratio:  %.3f wall, %.3f CPU (goal <= 1.5)\n", Median(rw), Median(rc));
  return pRows == bRows ? 0 : 1;
}
