// Opens a large SQLite database the way the program starts on it (settings,
// database manager, the two-pass opening with its integrity check, the main
// window's connection hooks with their REINDEX and login) and compares that
// with what it cannot do without: "PRAGMA integrity_check" and "REINDEX" run
// by bare sqlite3 on the same file. The database (the application's schema,
// `docs` documents with a body of `body` bytes each) is made first, in a
// temporary folder. Rounds alternate which side goes first; the page cache is
// warm for both.
//   bench_dbopen_open_large [docs] [rounds] [body]

#include "platform/sqlitecollation.h"
#include "shell/appstartup.h"
#include "shell/ksefenvironment.h"
#include "shell/maindbhooks.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QTemporaryDir>

#include <sqlite3.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

namespace {

void Check(int rc, sqlite3 *db, const char *what)
{
  if (rc != SQLITE_OK && rc != SQLITE_DONE && rc != SQLITE_ROW) {
    std::fprintf(stderr, "%s: %s\n", what, sqlite3_errmsg(db));
    std::exit(1);
  }
}

void Exec(sqlite3 *db, const char *sql)
{
  Check(sqlite3_exec(db, sql, nullptr, nullptr, nullptr), db, sql);
}

// The program's start on its database, up to the open main connection.
qint64 ProgramOpen()
{
  QElapsedTimer t;
  t.start();
  TAppStartup startup([](const QString &text, TMsgDlgType type) {
    if (type == TMsgDlgType::mtError)
      std::fprintf(stderr, "%s\n", text.toLocal8Bit().constData());
  });
  TKsefEnvironment ksef;
  TMainDbHooks hooks(startup.Module(), startup.AppData(), startup.Settings(), ksef);
  hooks.Attach();
  if (!startup.OpenDatabase()) {
    std::fprintf(stderr, "the program did not open its database\n");
    std::exit(1);
  }
  const qint64 ns = t.nsecsElapsed();
  startup.CloseDatabase();
  hooks.Detach();
  return ns;
}

// What any program must do for the same file: check it and rebuild its indexes.
qint64 BareOpen(const QString &file)
{
  QElapsedTimer t;
  t.start();
  sqlite3 *db = nullptr;
  Check(sqlite3_open_v2(file.toUtf8().constData(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX,
                        nullptr),
        db, "open");
  RegisterUTF16NoCase(db);
  sqlite3_stmt *st = nullptr;
  Check(sqlite3_prepare_v2(db, "PRAGMA integrity_check", -1, &st, nullptr), db, "prepare");
  int rc;
  while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
  }
  Check(rc, db, "integrity_check");
  sqlite3_finalize(st);
  Exec(db, "REINDEX");
  const qint64 ns = t.nsecsElapsed();
  sqlite3_close_v2(db);
  return ns;
}

void Fill(const QString &file, int docs, int body)
{
  sqlite3 *db = nullptr;
  Check(sqlite3_open_v2(file.toUtf8().constData(), &db, SQLITE_OPEN_READWRITE, nullptr), db,
        "open");
  RegisterUTF16NoCase(db);
  Exec(db, "BEGIN");
  sqlite3_stmt *dok = nullptr, *blob = nullptr;
  Check(
      sqlite3_prepare_v2(db,
                         "INSERT INTO dokument (dok_id, dok_typ, numer, num_num, num_rok_mies, "
                         "datasprz, datawyst, termin, kontr_id, waluta, jezyk, dozaplaty, "
                         "pozdozapl, guid) VALUES (?1, 501, ?2, ?3, ?4, ?5, ?5, ?6, ?7, 'PLN', 0, "
                         "?8, ?9, ?10)",
                         -1, &dok, nullptr),
      db, "prepare dokument");
  Check(sqlite3_prepare_v2(db, "INSERT INTO dokblob (dok_id, fileblob) VALUES (?1, ?2)", -1, &blob,
                           nullptr),
        db, "prepare dokblob");
  std::vector<char> bytes(size_t(std::max(body, 0)));
  for (int i = 1; i <= docs; ++i) {
    const int year = 2020 + i / 200000, month = 1 + (i / 16000) % 12, num = i % 16000 + 1;
    const QByteArray numer = QStringLiteral("FV%1/%2/%3")
                                 .arg(num, 5, 10, QLatin1Char('0'))
                                 .arg(month, 2, 10, QLatin1Char('0'))
                                 .arg(year)
                                 .toUtf8();
    const QByteArray day = QStringLiteral("%1-%2-%3")
                               .arg(year)
                               .arg(month, 2, 10, QLatin1Char('0'))
                               .arg(1 + i % 28, 2, 10, QLatin1Char('0'))
                               .toUtf8();
    const QByteArray due =
        QStringLiteral("%1-%2-28").arg(year).arg(month, 2, 10, QLatin1Char('0')).toUtf8();
    const QByteArray guid =
        QStringLiteral("{%1-0000-4000-8000-%2}")
            .arg(i, 8, 16, QLatin1Char('0'))
            .arg(quint64(i) * 2654435761u % 1000000000000ull, 12, 16, QLatin1Char('0'))
            .toUtf8();
    sqlite3_bind_int(dok, 1, i);
    sqlite3_bind_text(dok, 2, numer.constData(), int(numer.size()), SQLITE_TRANSIENT);
    sqlite3_bind_int(dok, 3, num);
    sqlite3_bind_int(dok, 4, year * 100 + month);
    sqlite3_bind_text(dok, 5, day.constData(), int(day.size()), SQLITE_TRANSIENT);
    sqlite3_bind_text(dok, 6, due.constData(), int(due.size()), SQLITE_TRANSIENT);
    sqlite3_bind_int(dok, 7, 1 + i % 5000);
    sqlite3_bind_double(dok, 8, double(i % 100000) / 100);
    sqlite3_bind_double(dok, 9, double(i % 7) * 12.5);
    sqlite3_bind_text(dok, 10, guid.constData(), int(guid.size()), SQLITE_TRANSIENT);
    Check(sqlite3_step(dok), db, "insert dokument");
    sqlite3_reset(dok);
    for (size_t k = 0; k < bytes.size(); ++k)
      bytes[k] = char('a' + (i + k) % 26);
    sqlite3_bind_int(blob, 1, i);
    sqlite3_bind_blob(blob, 2, bytes.data(), int(bytes.size()), SQLITE_STATIC);
    Check(sqlite3_step(blob), db, "insert dokblob");
    sqlite3_reset(blob);
  }
  sqlite3_finalize(dok);
  sqlite3_finalize(blob);
  Exec(db, "COMMIT");
  sqlite3_close_v2(db);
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
  const int docs = argc > 1 ? std::atoi(argv[1]) : 1000000;
  const int rounds = argc > 2 ? std::atoi(argv[2]) : 3;
  const int body = argc > 3 ? std::atoi(argv[3]) : 400;
  QTemporaryDir home;
  if (!home.isValid())
    return 1;
  // The program's own folders, private to this run.
  for (const auto &[name, sub] : {std::pair{"HOME", ""},
                                  {"XDG_CONFIG_HOME", "/.config"},
                                  {"XDG_DATA_HOME", "/.local/share"},
                                  {"XDG_CACHE_HOME", "/.cache"},
                                  {"XDG_STATE_HOME", "/.local/state"}})
    qputenv(name, (home.path() + QLatin1String(sub)).toLocal8Bit());

  // The first start makes the database with the application's schema.
  ProgramOpen();
  const QString file =
      QDir(home.path())
          .filePath(QStringLiteral(".local/share/Tervane/Kwotix 3/data/kwotix3.sqlite"));
  QElapsedTimer fill;
  fill.start();
  Fill(file, docs, body);
  std::printf("database: %d documents, %d-byte bodies, %.1f MB, made in %.1f s\n", docs, body,
              double(QFileInfo(file).size()) / 1e6, double(fill.nsecsElapsed()) / 1e9);

  std::vector<double> program, bare, ratio;
  for (int r = 0; r < rounds; ++r) {
    qint64 p = 0, b = 0;
    if (r % 2 == 0) {
      p = ProgramOpen();
      b = BareOpen(file);
    } else {
      b = BareOpen(file);
      p = ProgramOpen();
    }
    program.push_back(double(p) / 1e9);
    bare.push_back(double(b) / 1e9);
    ratio.push_back(double(p) / double(b));
    std::printf("round %d: program %.2f s, bare sqlite3 %.2f s, ratio %.3f\n", r + 1,
                program.back(), bare.back(), ratio.back());
  }
  std::printf("median: program %.2f s, bare sqlite3 %.2f s, ratio %.3f (goal <= 1.2)\n",
              Median(program), Median(bare), Median(ratio));
  return 0;
}
