// Opens the documents table over 100 000 stored documents and changes one
// filter, against the same two SELECTs stepped through the bare sqlite3 API
// with every column read. Prints both times and their ratio, by wall time
// and by the thread's CPU time. One run.
//   bench_docwindows_doctable [documents] [folder]

#include "core/anydacmodule.h"
#include "core/appdatamodule.h"
#include "core/dbsettings.h"
#include "core/dbsettingsmanager.h"
#include "core/settings.h"
#include "documents/langtexts.h"
#include "docwindows/ui/frmdokumenty2.h"
#include "platform/dbconnection.h"
#include "platform/dbquery.h"

#include "support/benchdb.h"
#include "support/stopwatch.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QUuid>

#include <sqlite3.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>

namespace {

// Steps a SELECT with its parameters bound, reading every column as its kind.
qint64 StepBare(sqlite3 *db, const TDokListFilter &f)
{
  sqlite3_stmt *st = nullptr;
  QString sql = f.SQL();
  const TDbParams params = f.Params();
  // The bare side binds by position in the order the names stand.
  QList<QVariant> values;
  // Turns each ":name" into "?" and appends its value in the same pass, so the values end up in
  // the order of the marks. "a = :k and b >= :d" becomes "a = ? and b >= ?" with the values of k
  // and d, and a name that stands twice is appended twice. A colon is always taken as the start of
  // a parameter, so the statement must hold none inside a literal.
  for (qsizetype at = sql.indexOf(u':'); at >= 0; at = sql.indexOf(u':', at)) {
    qsizetype end = at + 1;
    while (end < sql.size() && (sql[end].isLetterOrNumber() || sql[end] == u'_'))
      ++end;
    const QString name = sql.mid(at + 1, end - at - 1);
    for (const auto &[n, v] : params)
      if (n == name)
        values << v;
    sql.replace(at, end - at, QStringLiteral("?"));
    // The name has shrunk to one character, so the search goes on right after the "?".
    at += 1;
  }
  const QByteArray text = sql.toUtf8();
  if (sqlite3_prepare_v2(db, text.constData(), int(text.size()), &st, nullptr) != SQLITE_OK)
    Fail("prepare", QString::fromUtf8(sqlite3_errmsg(db)));
  for (int i = 0; i < values.size(); ++i) {
    const QVariant &v = values[i];
    // Dates are bound as ISO text such as 2022-01-31. SQLITE_TRANSIENT makes SQLite copy the
    // bytes, which it needs because d is gone before the first step.
    if (v.typeId() == QMetaType::QDate) {
      const QByteArray d = v.toDate().toString(Qt::ISODate).toUtf8();
      sqlite3_bind_text(st, i + 1, d.constData(), int(d.size()), SQLITE_TRANSIENT);
    } else {
      sqlite3_bind_int64(st, i + 1, v.toLongLong());
    }
  }
  // The sink gives the values read a use, so that fetching the columns is real work on this side
  // too.
  qint64 rows = 0, sink = 0;
  const int cols = sqlite3_column_count(st);
  while (sqlite3_step(st) == SQLITE_ROW) {
    ++rows;
    for (int c = 0; c < cols; ++c)
      switch (sqlite3_column_type(st, c)) {
      case SQLITE_INTEGER:
        sink += sqlite3_column_int64(st, c);
        break;
      case SQLITE_FLOAT:
        sink += qint64(sqlite3_column_double(st, c));
        break;
      case SQLITE_TEXT:
        sink += sqlite3_column_bytes(st, c) + (sqlite3_column_text(st, c) ? 1 : 0);
        break;
      // NULLs and blobs add nothing; only their type is asked.
      default:
        break;
      }
  }
  sqlite3_finalize(st);
  return rows + (sink == 42 ? 1 : 0);
}

double Ms(qint64 ns)
{
  return double(ns) / 1e6;
}

} // namespace

int main(int argc, char **argv)
{
  // Has to be set before QApplication is constructed, which picks the platform plugin from it.
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  // atoi gives 0 for text that is no number, and the lower bound turns that into one document.
  const int count = argc > 1 ? std::max(1, std::atoi(argv[1])) : 100000;
  TBenchDb bench(QStringLiteral("doctable"),
                 argc > 2 ? QString::fromLocal8Bit(argv[2]) : QString());
  TDbSettingsManager &settings = *bench.Settings;
  TAppDataModule &data = *bench.Data;
  TDbConnection &c = bench.C();
  SetAppDataModule(&data);
  TSettings programSettings(TSettings::DefaultsOnly);
  SetProgramSettings(&programSettings);
  SetLangTexts(0);

  // Documents of a few kinds over five years, a third unpaid, 50 buyers.
  c.StartTransaction();
  // The ids are given explicitly as 1 to 50, so that 1 + i % 50 below always names a stored buyer.
  for (int k = 1; k <= 50; ++k)
    c.ExecSQL(QStringLiteral("insert into kontrahent (kontr_id, symbol, nazwa, adres, nip) values "
                             "(:k, :s, :n, 'ul. Długa 1', '5210000000')"),
              {{QStringLiteral("k"), k},
               {QStringLiteral("s"), QStringLiteral("K%1").arg(k)},
               {QStringLiteral("n"), QStringLiteral("Nabywca nr %1 sp. z o.o.").arg(k)}});
  {
    // Picked by i % 10, so a type listed more often gets a larger share: 501 stands three times
    // and makes three documents in ten.
    static const int types[] = {501, 501, 501, 502, 601, 651, 551, 10, 50, 30};
    TDbQuery ins(&c);
    ins.SetSQL(QStringLiteral(
        "insert into dokument (user_id, dok_typ, numer, num_num, num_rok_mies, datasprz, "
        "datawyst, termin, kontr_id, waluta, jezyk, dozaplaty, pozdozapl, data_dost_dok, guid) "
        "values (1, :t, :n, :nn, :rm, :d, :d, :te, :k, 'PLN', 0, :dz, :pz, :d, :g)"));
    const QDate first(2022, 1, 1);
    for (int i = 0; i < count; ++i) {
      // The dates start again after 1800 days: document 1799 falls on 2026-12-05 and document 1800
      // on 2022-01-01 again.
      const QDate d = first.addDays(i % 1800);
      ins.Bind(QStringLiteral("t"), types[i % 10]);
      ins.Bind(QStringLiteral("n"), QStringLiteral("FV/%1/%2").arg(i + 1).arg(d.year()));
      ins.Bind(QStringLiteral("nn"), i + 1);
      // Year and month in one number: March 2024 gives 202403.
      ins.Bind(QStringLiteral("rm"), d.year() * 100 + d.month());
      ins.Bind(QStringLiteral("d"), d);
      ins.Bind(QStringLiteral("te"), d.addDays(14));
      ins.Bind(QStringLiteral("k"), 1 + i % 50);
      ins.Bind(QStringLiteral("dz"), QStringLiteral("1230.00"));
      ins.Bind(QStringLiteral("pz"), i % 3 == 0 ? QStringLiteral("1230.00") : QStringLiteral("0"));
      ins.Bind(QStringLiteral("g"), QUuid::createUuid().toString().toUpper());
      ins.Execute();
    }
  }
  // One transaction spares a commit per row, and the separate connection opened later can see the
  // rows only once they are committed.
  c.Commit();
  TDBSettings *db = settings.DbMain();
  // Saved before the window is constructed, so it starts from these values and not from whatever
  // the database held.
  db->SetInteger(QStringLiteral("DefDokDaysIndex"), 0);
  db->SetInteger(QStringLiteral("DefDokYearIndex"), 0);
  db->SetInteger(QStringLiteral("DefaultDokSort"), 0);
  db->SetBoolean(QStringLiteral("ItfShowDokTypeColors"), true);
  db->Save();

  // The window: shown (the list opens), then "Faktury".
  TfrmDokumenty2 w(nullptr);
  w.setModal(false);
  w.resize(1200, 700);
  TStopwatch sw;
  sw.Start();
  w.show();
  // Runs the events queued by show(), so that work the window put off still falls inside the timed
  // span.
  QCoreApplication::processEvents();
  // A copy, because the next change of the combo box alters the window's filter and the bare run
  // needs both states.
  const TDokListFilter opened = w.Filter;
  const int openedShown = w.qDokumenty.RecordCount();
  w.cmbTyp->setCurrentIndex(TDokListFilter::kInvoices);
  QCoreApplication::processEvents();
  const TSpan table = sw.Stop();
  const TDokListFilter changed = w.Filter;
  const int changedShown = w.qDokumenty.RecordCount();
  // What the list holds once every row is read (timed apart).
  sw.Start();
  // Reads the rows the window had not fetched yet. It is kept out of the table's time, but the
  // full count is needed for the comparison with the bare run.
  w.qDokumenty.FetchAll();
  const TSpan rest = sw.Stop();
  const int changedRows = w.qDokumenty.RecordCount();
  // The opening filter is expected to leave no document out; the check after the bare run fails if
  // it does.
  const int openedRows = count;
  w.hide();

  // The same two statements, bare.
  sqlite3 *bare = nullptr;
  // A connection of its own to the same file, so the bare run does not draw on pages cached by the
  // window's connection.
  const QByteArray file = c.ConnDef().Param(QStringLiteral("Database")).toUtf8();
  if (sqlite3_open_v2(file.constData(), &bare, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK)
    Fail("open", QString::fromUtf8(file));
  sw.Start();
  const qint64 a = StepBare(bare, opened);
  const qint64 b = StepBare(bare, changed);
  const TSpan plain = sw.Stop();
  sqlite3_close(bare);
  // The ratio means something only if both sides went through the same rows, so a difference ends
  // the run before any time is printed.
  if (a != openedRows || b != changedRows)
    Fail("the row counts differ",
         QStringLiteral("%1/%2 %3/%4").arg(a).arg(openedRows).arg(b).arg(changedRows));

  std::printf("documents: %d; listed %d, then %d invoices (%d and %d rows read at first)\n", count,
              openedRows, changedRows, openedShown, changedShown);
  std::printf("table: %.1f ms wall, %.1f ms CPU\n", Ms(table.Wall), Ms(table.Cpu));
  std::printf("reading the other invoices afterwards: %.1f ms wall\n", Ms(rest.Wall));
  std::printf("bare sqlite3: %.1f ms wall, %.1f ms CPU\n", Ms(plain.Wall), Ms(plain.Cpu));
  std::printf("ratio: %.2f by wall time, %.2f by CPU time (goal: at most 2)\n",
              double(table.Wall) / double(plain.Wall), double(table.Cpu) / double(plain.Cpu));
  // The globals are cleared while the objects they point to still exist; bench and programSettings
  // are destroyed when main returns.
  SetAppDataModule(nullptr);
  SetProgramSettings(nullptr);
  SetSettingsManager(nullptr);
  return 0;
}
