/*
 * Implements the database engine interface on SQLite. OpenSQLiteEngine opens and checks the file,
 * the engine prepares statements, and each statement object binds, steps and converts values. A
 * statement's destructor hands its prepared form back to a cache shared with the engine, and the
 * next Prepare of the same text takes it from there. Statements hold that cache weakly, so they
 * may outlive the engine and then finalize their own handle. SQLite errors become exceptions in
 * Raise, with busy errors kept apart as lock conflicts.
 */
#include "platform/dbengine.h"
#include "platform/dberror.h"
#include "platform/dblockretry.h"
#include "platform/localdatetime.h"
#include "platform/sqlitecollation.h"
#include "platform/sqlquote.h"

#include <QDate>
#include <QDateTime>
#include <QFileInfo>
#include <QHash>
#include <QTime>

#include <sqlite3.h>

#include <memory>

namespace {

QString SqliteText(sqlite3 *db)
{
  return QString::fromUtf8(sqlite3_errmsg(db));
}

// Another program kept the file's write lock past the busy time-out: said
// in Polish as a server's lock wait is, and run again as one.
bool IsBusy(int rc)
{
  // Extended codes carry the base code in the low byte: SQLITE_BUSY_SNAPSHOT is 517, and 517 &
  // 0xff is 5, SQLITE_BUSY.
  return (rc & 0xff) == SQLITE_BUSY;
}

// The message belongs to the handle and later calls replace it, so this has to run before other
// work on the connection.
[[noreturn]] void Raise(sqlite3 *db, int rc)
{
  if (IsBusy(rc))
    throw LockConflictError(SqliteText(db), rc, true);
  throw EDatabaseError(SqliteText(db), rc);
}

enum class TColKind { Plain, Bool, Date, DateTime, Time };

TColKind KindOfDecl(const char *decl)
{
  // SQLite reports no declared type for an expression such as count(*).
  if (!decl)
    return TColKind::Plain;
  auto starts = [decl](const char *p) { return qstrnicmp(decl, p, qstrlen(p)) == 0; };
  if (starts("BOOL"))
    return TColKind::Bool;
  // Compared whole, because a prefix test for DATE would also catch DATETIME.
  if (qstricmp(decl, "DATE") == 0)
    return TColKind::Date;
  if (starts("DATETIME") || starts("TIMESTAMP"))
    return TColKind::DateTime;
  if (qstricmp(decl, "TIME") == 0)
    return TColKind::Time;
  return TColKind::Plain;
}

// Prepared statements not in use, one per text, for the connection's next
// query of the same text: parsing is most of what a short statement costs.
// Each is reset and has its values cleared.
class TStatementCache
{
public:
  static constexpr int MaxStatements = 200;
  ~TStatementCache() { Clear(); }
  // Hands ownership to the caller and removes the entry, so two live statements of the same text
  // never share one handle. Null means the text has to be prepared.
  sqlite3_stmt *Take(const QString &sql)
  {
    const auto it = FFree.find(sql);
    if (it == FFree.end())
      return nullptr;
    sqlite3_stmt *st = it.value();
    FFree.erase(it);
    return st;
  }
  // Takes ownership of st. When two statements of one text were in use together, the first
  // returned is kept and the second finalized. At the limit the whole cache is emptied: with 200
  // texts held, the next new one ends up alone in it.
  void Put(const QString &sql, sqlite3_stmt *st)
  {
    if (FFree.contains(sql)) {
      sqlite3_finalize(st);
      return;
    }
    if (FFree.size() >= MaxStatements)
      Clear();
    FFree.insert(sql, st);
  }
  void Clear()
  {
    for (sqlite3_stmt *st : std::as_const(FFree))
      sqlite3_finalize(st);
    FFree.clear();
  }

private:
  QHash<QString, sqlite3_stmt *> FFree;
};

class TSQLiteStatement final : public TDbStatementImpl
{
public:
  TSQLiteStatement(sqlite3 *db, sqlite3_stmt *stmt, QString sql,
                   std::weak_ptr<TStatementCache> cache)
      : FDb(db), FStmt(stmt), FSql(std::move(sql)), FCache(std::move(cache))
  {
    ReadKinds();
  }
  ~TSQLiteStatement() override
  {
    // The engine's destructor drops the only lasting reference to the cache, so a failed lock
    // means the engine is gone.
    const auto cache = FCache.lock();
    if (!cache) {
      sqlite3_finalize(FStmt);
      return;
    }
    sqlite3_reset(FStmt);
    // A reset alone keeps the bound values, and the next user of this text would inherit any
    // parameter it did not bind.
    sqlite3_clear_bindings(FStmt);
    cache->Put(FSql, FStmt);
  }

  int ParamCount() const override { return sqlite3_bind_parameter_count(FStmt); }

  void Bind(int pos, const QVariant &v) override
  {
    // Callers count parameters from 0, SQLite from 1.
    const int i = pos + 1;
    int rc;
    // The flag is QVariant::isNull() without its call, for the value kinds
    // below; a pointer kind is asked in full under default.
    if (!v.isValid() || v.data_ptr().is_null) {
      rc = sqlite3_bind_null(FStmt, i);
    } else {
      // The common kinds are read in place, without a conversion.
      const void *data = v.constData();
      switch (v.typeId()) {
      case QMetaType::Bool:
        rc = sqlite3_bind_int(FStmt, i, *static_cast<const bool *>(data) ? 1 : 0);
        break;
      case QMetaType::Int:
        rc = sqlite3_bind_int64(FStmt, i, *static_cast<const int *>(data));
        break;
      case QMetaType::LongLong:
        rc = sqlite3_bind_int64(FStmt, i, *static_cast<const qlonglong *>(data));
        break;
      case QMetaType::UInt:
      case QMetaType::Short:
      case QMetaType::UShort:
      case QMetaType::Char:
      case QMetaType::UChar:
      case QMetaType::Long:
        rc = sqlite3_bind_int64(FStmt, i, v.toLongLong());
        break;
      case QMetaType::ULongLong:
      case QMetaType::ULong:
        rc = sqlite3_bind_int64(FStmt, i, static_cast<sqlite3_int64>(v.toULongLong()));
        break;
      case QMetaType::Double:
        rc = sqlite3_bind_double(FStmt, i, *static_cast<const double *>(data));
        break;
      case QMetaType::Float:
        rc = sqlite3_bind_double(FStmt, i, v.toDouble());
        break;
      case QMetaType::QByteArray: {
        const QByteArray &b = *static_cast<const QByteArray *>(data);
        // SQLITE_TRANSIENT makes SQLite copy the bytes now, as the variant may be gone by the time
        // the statement runs.
        rc = sqlite3_bind_blob64(FStmt, i, b.constData(), static_cast<sqlite3_uint64>(b.size()),
                                 SQLITE_TRANSIENT);
        break;
      }
      case QMetaType::QString: {
        const QString &s = *static_cast<const QString *>(data);
        // The length is in bytes, two for each UTF-16 unit; the same holds for the text under
        // default.
        rc = sqlite3_bind_text16(FStmt, i, s.utf16(), static_cast<int>(s.size() * 2),
                                 SQLITE_TRANSIENT);
        break;
      }
      default: {
        if (v.isNull()) {
          rc = sqlite3_bind_null(FStmt, i);
          break;
        }
        const QString s = DbDateTimeText(v);
        rc = sqlite3_bind_text16(FStmt, i, s.utf16(), static_cast<int>(s.size() * 2),
                                 SQLITE_TRANSIENT);
      }
      }
    }
    if (rc != SQLITE_OK)
      Raise(FDb, rc);
  }

  // Takes the first step right away, so a statement without rows does its work here and errors
  // show up here. The row found, if any, waits for the first Fetch.
  void Execute() override
  {
    Reset();
    FPending = Step();
    // A schema change since the statement was prepared made the engine
    // prepare it again; its columns may differ.
    if (sqlite3_stmt_status(FStmt, SQLITE_STMTSTATUS_REPREPARE, 0) != FReprepared)
      ReadKinds();
    FFirst = true;
    // Copied now, because later statements on the same connection change both numbers.
    FChanges = sqlite3_changes64(FDb);
    FLastId = sqlite3_last_insert_rowid(FDb);
  }

  // With two rows, the first call returns the row Execute reached, the second steps to row two,
  // and the third steps to the end and returns false. Later calls return false without stepping,
  // since stepping a finished statement would run it again.
  bool Fetch() override
  {
    if (FFirst) {
      FFirst = false;
      return FPending;
    }
    if (!FPending)
      return false;
    FPending = Step();
    return FPending;
  }

  int ColumnCount() const override { return FKinds.size(); }
  QString ColumnName(int i) const override
  {
    return QString::fromUtf8(sqlite3_column_name(FStmt, i));
  }

  QVariant Column(int i) const override
  {
    // The stored type of each value decides first, because SQLite lets a column hold values of
    // other types than declared. The declared kind only refines integers and text, so a number in
    // a DATE column comes back as a number.
    switch (sqlite3_column_type(FStmt, i)) {
    case SQLITE_NULL:
      return QVariant();
    case SQLITE_INTEGER: {
      const qint64 v = sqlite3_column_int64(FStmt, i);
      if (FKinds[i] == TColKind::Bool)
        return QVariant(v != 0);
      return QVariant(v);
    }
    case SQLITE_FLOAT:
      return QVariant(sqlite3_column_double(FStmt, i));
    case SQLITE_BLOB: {
      const void *p = sqlite3_column_blob(FStmt, i);
      const int n = sqlite3_column_bytes(FStmt, i);
      return QVariant(QByteArray(static_cast<const char *>(p), n));
    }
    default: {
      const void *p = sqlite3_column_text16(FStmt, i);
      // Asked after the text pointer, since fetching UTF-16 may convert the value and change its
      // size.
      const int n = sqlite3_column_bytes16(FStmt, i);
      QString s(reinterpret_cast<const QChar *>(p), n / 2);
      if (FKinds[i] == TColKind::Plain)
        return QVariant(std::move(s));
      switch (FKinds[i]) {
      case TColKind::Date: {
        // Only the date part is read: "2024-05-01 00:00:00" gives 2024-05-01. Text that does not
        // parse is returned unchanged, here and for the other kinds.
        QDate d = QDate::fromString(s.left(10), Qt::ISODate);
        return d.isValid() ? QVariant(d) : QVariant(s);
      }
      case TColKind::DateTime: {
        QDateTime d = ReadLocalDateTime(s);
        if (!d.isValid())
          d = QDateTime::fromString(s, Qt::ISODate);
        return d.isValid() ? QVariant(d) : QVariant(s);
      }
      case TColKind::Time: {
        QTime t = QTime::fromString(s, Qt::ISODateWithMs);
        return t.isValid() ? QVariant(t) : QVariant(s);
      }
      // "TRUE" and "1" give true, while a word such as "yes" stays text.
      case TColKind::Bool:
        if (s == QLatin1String("0") || s.compare(QLatin1String("false"), Qt::CaseInsensitive) == 0)
          return QVariant(false);
        if (s == QLatin1String("1") || s.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0)
          return QVariant(true);
        return QVariant(s);
      default:
        return QVariant(std::move(s));
      }
    }
    }
  }

  // The direct readers skip the declared kind and rely on SQLite's own conversion, so NULL reads
  // as 0 here and as an empty string in ColumnText.
  qint64 ColumnInt64(int i) const override { return sqlite3_column_int64(FStmt, i); }
  double ColumnDouble(int i) const override { return sqlite3_column_double(FStmt, i); }
  QString ColumnText(int i) const override
  {
    const void *p = sqlite3_column_text16(FStmt, i);
    return QString(static_cast<const QChar *>(p), sqlite3_column_bytes16(FStmt, i) / 2);
  }
  QByteArray ColumnBytes(int i) const override
  {
    const void *p = sqlite3_column_blob(FStmt, i);
    return QByteArray(static_cast<const char *>(p), sqlite3_column_bytes(FStmt, i));
  }

  qint64 RowsAffected() const override { return FChanges; }
  qint64 LastInsertId() const override { return FLastId; }
  // Ends the run early and lets go of the read position, keeping the statement and its bound
  // values for another Execute. Fetch returns false until then.
  void Finish() override
  {
    Reset();
    FPending = false;
    FFirst = false;
  }

private:
  void ReadKinds()
  {
    // Remembers the counter that Execute compares, so the kinds are read again only after SQLite
    // has prepared the statement anew.
    FReprepared = sqlite3_stmt_status(FStmt, SQLITE_STMTSTATUS_REPREPARE, 0);
    const int n = sqlite3_column_count(FStmt);
    FKinds.clear();
    FKinds.reserve(n);
    for (int i = 0; i < n; ++i)
      FKinds.append(KindOfDecl(sqlite3_column_decltype(FStmt, i)));
  }

  // A statement that has not been stepped since its last reset needs none.
  void Reset()
  {
    if (FStepped) {
      sqlite3_reset(FStmt);
      FStepped = false;
    }
  }

  bool Step()
  {
    FStepped = true;
    const int rc = sqlite3_step(FStmt);
    if (rc == SQLITE_ROW)
      return true;
    if (rc == SQLITE_DONE)
      return false;
    // The failed statement is reset so it can be run again; the error stays on the connection for
    // Raise to read.
    sqlite3_reset(FStmt);
    FStepped = false;
    Raise(FDb, rc);
  }

  sqlite3 *FDb;
  sqlite3_stmt *FStmt;
  QString FSql;
  std::weak_ptr<TStatementCache> FCache;
  int FReprepared = 0;
  QList<TColKind> FKinds;
  // True while the last step stopped on a row.
  bool FPending = false;
  // True while the row state found by Execute has not yet been reported by Fetch.
  bool FFirst = false;
  bool FStepped = false;
  qint64 FChanges = 0;
  qint64 FLastId = 0;
};

class TSQLiteEngine final : public TDbEngine
{
public:
  // Takes over the handle and closes it in the destructor.
  explicit TSQLiteEngine(sqlite3 *db) : FDb(db), FCache(std::make_shared<TStatementCache>()) {}
  ~TSQLiteEngine() override
  {
    FCache.reset(); // statements still in use finalize themselves
    // Unlike sqlite3_close, this accepts statements still open and puts off the real close until
    // the last is finalized.
    sqlite3_close_v2(FDb);
  }

  TSqlDialect Dialect() const override { return TSqlDialect::SQLite; }

  std::unique_ptr<TDbStatementImpl> Prepare(const QString &sql) override
  {
    // A cached text has already passed the checks below.
    if (sqlite3_stmt *cached = FCache->Take(sql))
      return std::make_unique<TSQLiteStatement>(FDb, cached, sql, FCache);
    sqlite3_stmt *stmt = nullptr;
    const void *tail = nullptr;
    int rc = sqlite3_prepare16_v3(FDb, sql.utf16(), static_cast<int>(sql.size() * 2),
                                  SQLITE_PREPARE_PERSISTENT, &stmt, &tail);
    if (rc != SQLITE_OK)
      Raise(FDb, rc);
    // Blank text or a lone comment prepares without error but yields no statement.
    if (!stmt)
      throw EDatabaseError(QStringLiteral("Puste polecenie SQL."));
    // SQLite compiles only the first statement and points tail behind it. "SELECT 1;" leaves
    // nothing over, while "SELECT 1; SELECT 2" leaves "SELECT 2" and is refused, so that the
    // second part is not silently dropped.
    const auto *t = static_cast<const QChar *>(tail);
    const auto *end = reinterpret_cast<const QChar *>(sql.utf16()) + sql.size();
    const QString rest = QString(t, end - t).trimmed();
    if (!rest.isEmpty() && rest != QLatin1String(";")) {
      sqlite3_finalize(stmt);
      throw EDatabaseError(QStringLiteral("Polecenie zawiera więcej niż jedną instrukcję SQL."));
    }
    return std::make_unique<TSQLiteStatement>(FDb, stmt, sql, FCache);
  }

  void ExecDirect(const QString &sql) override
  {
    auto st = Prepare(sql);
    st->Execute();
  }

  void Ping() override {}

  QStringList TableNames() override
  {
    QStringList names;
    // The underscore is escaped because LIKE takes it as any character; only SQLite's own tables,
    // such as sqlite_sequence, are left out.
    auto st = Prepare(QStringLiteral(
        "SELECT name FROM sqlite_master WHERE type='table' AND name NOT LIKE 'sqlite\\_%' "
        "ESCAPE '\\'"));
    st->Execute();
    while (st->Fetch())
      names.append(st->Column(0).toString());
    return names;
  }

  QList<TDbColumnInfo> Columns(const QString &table) override
  {
    QList<TDbColumnInfo> cols;
    auto st = Prepare(QStringLiteral("PRAGMA table_info(%1)").arg(DbQuoteIdentifier(table)));
    st->Execute();
    while (st->Fetch())
      cols.append({st->Column(1).toString(), st->Column(2).toString().toUpper(),
                   st->Column(3).toLongLong() != 0});
    return cols;
  }

  QString CurrentCatalog() override { return QStringLiteral("MAIN"); }

  void SetForeignKeys(bool on) override
  {
    ExecDirect(on ? QStringLiteral("PRAGMA foreign_keys=ON")
                  : QStringLiteral("PRAGMA foreign_keys=OFF"));
  }

  bool IsLostConnection(int) const override { return false; }
  bool IsLockConflict(int code) const override { return IsBusy(code); }
  bool IsLockWaitTimeout(int code) const override { return IsBusy(code); }
  void *NativeHandle() override { return FDb; }

  // This connection's changes by any path, with data_version for the
  // commits of other connections; the count is asked of the library, not
  // through a statement.
  QString WriteMark() override
  {
    auto st = Prepare(QStringLiteral("PRAGMA data_version"));
    st->Execute();
    if (!st->Fetch())
      return {};
    // 12 changes at data_version 3 give "12/3"; the slash keeps that apart from "1/23".
    return QString::number(sqlite3_total_changes64(FDb)) + u'/' +
           QString::number(st->ColumnInt64(0));
  }

  bool HoldsWriteLock() override { return sqlite3_txn_state(FDb, "main") == SQLITE_TXN_WRITE; }

private:
  sqlite3 *FDb;
  std::shared_ptr<TStatementCache> FCache;
};

} // namespace

std::unique_ptr<TDbEngine> OpenSQLiteEngine(const TDbConnDef &def, bool foreignKeys)
{
  const QString path = def.Database();
  if (path.isEmpty())
    throw EDatabaseError(QStringLiteral("nie podano pliku bazy danych."));
  const QString openMode = def.Param(QStringLiteral("OpenMode"));
  const bool mayCreate = openMode.startsWith(QLatin1String("Create"), Qt::CaseInsensitive);
  const QFileInfo info(path);
  // SQLite treats an empty file as a new database, so it counts as new here as well.
  const bool isNew = !info.exists() || info.size() == 0;
  if (!info.exists() && !mayCreate)
    throw EDatabaseError(QStringLiteral("plik bazy danych \"%1\" nie istnieje.").arg(path));
  sqlite3 *db = nullptr;
  // A connection is used by one thread only (the GUI thread): no per-call mutex.
  int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX | (mayCreate ? SQLITE_OPEN_CREATE : 0);
  int rc = sqlite3_open_v2(path.toUtf8().constData(), &db, flags, nullptr);
  if (rc != SQLITE_OK) {
    // A failed open usually still yields a handle, which holds the message and must be closed; it
    // is null only when memory ran out. The text is copied before the close.
    QString text = db ? SqliteText(db) : QStringLiteral("brak pamięci");
    sqlite3_close_v2(db);
    throw EDatabaseError(QStringLiteral("nie można otworzyć pliku \"%1\": %2").arg(path, text), rc);
  }
  // From here the engine owns the handle, so an exception below closes it too.
  auto engine = std::make_unique<TSQLiteEngine>(db);
  sqlite3_extended_result_codes(db, 1);
  bool ok = false;
  const int timeout = def.Param(QStringLiteral("BusyTimeout")).toInt(&ok);
  // In milliseconds; a missing or non-numeric parameter gives 3000. It is set before the first
  // query so that query already waits for a lock.
  sqlite3_busy_timeout(db, ok ? timeout : 3000);
  RegisterUTF16NoCase(db);
  try {
    // The encoding is fixed once the database has content, so it is set only on a new file and
    // before any other statement.
    if (isNew && openMode.compare(QLatin1String("CreateUTF16"), Qt::CaseInsensitive) == 0)
      engine->ExecDirect(QStringLiteral("PRAGMA encoding='UTF-16'"));
    // Reading the schema tells a foreign or locked file before anything else.
    engine->ExecDirect(QStringLiteral("SELECT count(*) FROM sqlite_master"));
    engine->SetForeignKeys(foreignKeys);
  } catch (const EDatabaseError &e) {
    // Extended codes are on, so the base code is cut out for the comparison while the full code
    // goes into the new exception.
    const int base = e.EngineCode() & 0xff;
    if (base == SQLITE_NOTADB)
      throw EDatabaseError(QStringLiteral("plik \"%1\" nie jest bazą danych SQLite.").arg(path),
                           e.EngineCode());
    if (base == SQLITE_BUSY || base == SQLITE_LOCKED)
      throw EDatabaseError(
          QStringLiteral("plik bazy danych \"%1\" jest zablokowany przez inny program.").arg(path),
          e.EngineCode());
    throw;
  }
  return engine;
}
