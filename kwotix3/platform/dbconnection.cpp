/*
 * Runs one database session on an SQLite or MySQL-family engine chosen by the definition's driver.
 * Open creates the engine; transactions, queries and catalogue calls then reach it through
 * Engine(), which raises while there is none. Nested transactions are counted in FTxLevel: level 1
 * is the real transaction, deeper levels are savepoints, and commits, rollbacks and the deferred
 * WhenCommitted work go by that count. HandleError notes a transaction the server has ended and
 * tells the callbacks. Queries are held by plain pointer, so Close and the destructor deal with
 * them before the engine goes.
 */
#include "platform/dbconnection.h"

#include "platform/dbquery.h"

#include <QDate>
#include <QDateTime>
#include <QElapsedTimer>
#include <QTime>

#include <sqlite3.h>

#include <algorithm>
#include <utility>

// Milliseconds are written only when they are not zero: 12:30:05 gives "12:30:05", and a quarter
// of a second later gives "12:30:05.250". A date with time has a space, not a "T", between its
// parts.
QString DbDateTimeText(const QVariant &v)
{
  switch (v.typeId()) {
  case QMetaType::QDate:
    return v.toDate().toString(Qt::ISODate);
  case QMetaType::QTime: {
    const QTime t = v.toTime();
    return t.toString(t.msec() ? QStringLiteral("HH:mm:ss.zzz") : QStringLiteral("HH:mm:ss"));
  }
  case QMetaType::QDateTime: {
    const QDateTime d = v.toDateTime();
    return d.toString(d.time().msec() ? QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz")
                                      : QStringLiteral("yyyy-MM-dd HH:mm:ss"));
  }
  default:
    return v.toString();
  }
}

QString DbDriverBaseId(const QString &driverId)
{
  if (driverId.compare(QLatin1String("LocSQLiteDriver"), Qt::CaseInsensitive) == 0 ||
      driverId.compare(QLatin1String("SQLite"), Qt::CaseInsensitive) == 0)
    return QStringLiteral("SQLite");
  if (driverId.compare(QLatin1String("SrvMySQLDriver"), Qt::CaseInsensitive) == 0 ||
      driverId.compare(QLatin1String("SrvMariaDbDriver"), Qt::CaseInsensitive) == 0 ||
      driverId.compare(QLatin1String("MySQL"), Qt::CaseInsensitive) == 0)
    return QStringLiteral("MySQL");
  return QString();
}

TDbConnection::TDbConnection(const QString &name) : Name(name)
{
}

// The queries are detached first, because they may outlive the connection and hold a pointer to
// it.
TDbConnection::~TDbConnection()
{
  for (TDbQuery *q : FQueries)
    q->Detach();
  FQueries.clear();
  if (FEngine) {
    // No events from a destructor: the objects they reach may be gone.
    FEngine.reset();
  }
}

// Close runs before FDef changes, so the disconnect events still see the old definition. Values
// set with SetParam stay and override the new definition too.
void TDbConnection::SetConnDef(const TDbConnDef &def)
{
  if (Connected())
    Close();
  FDef = def;
}

void TDbConnection::SetParam(const QString &key, const QString &value)
{
  // The old value is taken before it is overwritten and may come from the definition. Case is
  // ignored, so going from "On" to "on" keeps the connection open.
  const QString old = Param(key);
  bool found = false;
  for (auto &p : FParams)
    if (p.first.compare(key, Qt::CaseInsensitive) == 0) {
      p.second = value;
      found = true;
    }
  if (!found)
    FParams.append({key, value});
  // Foreign key handling is passed to the engine when it is created, so a change takes effect at
  // the next Open.
  if (Connected() && key.compare(QLatin1String("ForeignKeys"), Qt::CaseInsensitive) == 0 &&
      old.compare(value, Qt::CaseInsensitive) != 0)
    Close();
}

QString TDbConnection::Param(const QString &key) const
{
  for (const auto &p : FParams)
    if (p.first.compare(key, Qt::CaseInsensitive) == 0)
      return p.second;
  return FDef.Param(key);
}

// A driver that is not of the MySQL family, even an unknown or empty one, counts as SQLite here;
// Open is what refuses it.
TSqlDialect TDbConnection::Dialect() const
{
  return DriverBaseId() == QLatin1String("MySQL") ? TSqlDialect::MySQL : TSqlDialect::SQLite;
}

void TDbConnection::Open()
{
  if (Connected())
    return;
  if (BeforeConnect)
    BeforeConnect(*this);
  const QString fk = Param(QStringLiteral("ForeignKeys"));
  // compare gives 0 for equal texts, so "Off" in any case yields false, while an empty or any
  // other value leaves foreign keys on.
  const bool foreignKeys = fk.isEmpty() || fk.compare(QLatin1String("Off"), Qt::CaseInsensitive);
  const QString base = DriverBaseId();
  try {
    if (base == QLatin1String("SQLite"))
      FEngine = OpenSQLiteEngine(FDef, foreignKeys);
    else if (base == QLatin1String("MySQL"))
      FEngine = OpenMySQLEngine(FDef, foreignKeys);
    else if (FDef.DriverID().isEmpty())
      throw EDatabaseError(QStringLiteral("nie podano sterownika bazy danych."));
    else
      throw EDatabaseError(
          QStringLiteral("nieobsługiwany sterownik bazy danych \"%1\".").arg(FDef.DriverID()));
  } catch (const EDatabaseError &e) {
    // OnError is called directly, not through HandleError, as there is no engine to classify the
    // code. The new error adds the definition's name and keeps the engine code.
    FEngine.reset();
    const EDatabaseError named(QStringLiteral("Połączenie \"%1\": %2").arg(FDef.Name, e.Message()),
                               e.EngineCode());
    if (OnError)
      OnError(*this, named);
    throw named;
  }
  // A new session starts outside any transaction. This is reset before AfterConnect, which may
  // already run statements or open a transaction.
  FTxLevel = 0;
  FTxBroken.reset();
  FWhenCommitted.clear();
  if (AfterConnect)
    AfterConnect(*this);
}

void TDbConnection::Close()
{
  if (!Connected())
    return;
  // An exception from BeforeDisconnect is held until the connection is really closed, then thrown
  // again at the end.
  std::exception_ptr pending;
  try {
    if (BeforeDisconnect)
      BeforeDisconnect(*this);
  } catch (...) {
    pending = std::current_exception();
  }
  // A failing ROLLBACK is ignored, since the session ends anyway. AfterRollback is not called on
  // this path.
  if (FTxLevel > 0) {
    try {
      Direct(FEngine.get(), QStringLiteral("ROLLBACK"));
    } catch (const EDatabaseError &) {
    }
    FTxLevel = 0;
  }
  FTxBroken.reset();
  FWhenCommitted.clear();
  // Prepared statements belong to the engine, so they are released while it still exists. The
  // queries stay registered and are not detached.
  for (TDbQuery *q : FQueries)
    q->Unprepare();
  FEngine.reset();
  if (AfterDisconnect)
    AfterDisconnect(*this);
  if (pending)
    std::rethrow_exception(pending);
}

TDbEngine *TDbConnection::Engine()
{
  if (!FEngine)
    throw EDatabaseError(QStringLiteral("Brak połączenia z bazą danych (%1).")
                             .arg(Name.isEmpty() ? FDef.Name : Name));
  return FEngine.get();
}

void TDbConnection::HandleError(const EDatabaseError &e)
{
  // The broken state is noted before OnError runs, so the callback can already see
  // TransactionBroken(). The first such error is kept, and it is the one thrown later.
  if (FTxLevel > 0 && FEngine && FEngine->EndsTransaction(e.EngineCode()) && !FTxBroken)
    FTxBroken = e;
  if (OnError)
    OnError(*this, e);
  // FEngine is tested again because the OnError callback may have closed the connection.
  if (FEngine && FEngine->IsLostConnection(e.EngineCode()) && OnLost)
    OnLost(*this);
}

bool TDbConnection::IsLockConflict(const EDatabaseError &e) const
{
  return FEngine && FEngine->IsLockConflict(e.EngineCode());
}

bool TDbConnection::IsLockWaitTimeout(const EDatabaseError &e) const
{
  return FEngine && FEngine->IsLockWaitTimeout(e.EngineCode());
}

void TDbConnection::ThrowIfTransactionBroken() const
{
  if (FTxBroken)
    throw *FTxBroken;
}

void TDbConnection::Direct(TDbEngine *engine, const QString &sql)
{
  // Traced before it runs, so a statement that fails shows in the trace as well.
  Trace(sql);
  engine->ExecDirect(sql);
}

void TDbConnection::StartTransaction()
{
  TDbEngine *engine = Engine();
  ThrowIfTransactionBroken();
  if (FTxLevel == 0 && BeforeStartTransaction)
    BeforeStartTransaction(*this);
  try {
    if (FTxLevel == 0)
      Direct(engine, Dialect() == TSqlDialect::MySQL ? QStringLiteral("START TRANSACTION")
                                                     : QStringLiteral("BEGIN"));
    else
      Direct(engine, QStringLiteral("SAVEPOINT kw_sp_%1").arg(FTxLevel));
  } catch (const EDatabaseError &e) {
    HandleError(e);
    throw;
  }
  // Counted only after the statement succeeded; a failed start needs no Rollback.
  ++FTxLevel;
}

bool TDbConnection::StartWriteTransaction(int WaitSeconds)
{
  if (FTxLevel > 0)
    throw EDatabaseError(
        QStringLiteral("Nie można rozpocząć transakcji zapisu w trakcie innej transakcji."));
  if (Dialect() == TSqlDialect::MySQL) {
    StartTransaction();
    return true;
  }
  TDbEngine *engine = Engine();
  if (BeforeStartTransaction)
    BeforeStartTransaction(*this);
  // Each attempt waits the connection's busy time-out before it gives up.
  QElapsedTimer waited;
  waited.start();
  for (;;) {
    try {
      Direct(engine, QStringLiteral("BEGIN IMMEDIATE"));
      break;
    } catch (const EDatabaseError &e) {
      // The low byte is SQLite's primary result code, so extended codes count as well:
      // SQLITE_BUSY_SNAPSHOT is 517, and 517 & 0xff is 5, SQLITE_BUSY. The time is checked after
      // an attempt, so WaitSeconds 0 still tries once. Running out of time returns false without
      // calling OnError.
      if ((e.EngineCode() & 0xff) != SQLITE_BUSY || waited.elapsed() >= WaitSeconds * 1000LL) {
        if ((e.EngineCode() & 0xff) == SQLITE_BUSY)
          return false;
        HandleError(e);
        throw;
      }
    }
  }
  FTxLevel = 1;
  return true;
}

void TDbConnection::StartReadSnapshot()
{
  if (Dialect() != TSqlDialect::MySQL)
    throw EDatabaseError(QStringLiteral("Migawka danych jest dostępna tylko dla MySQL/MariaDB."));
  // A START TRANSACTION inside one would silently commit it.
  if (FTxLevel > 0)
    throw EDatabaseError(
        QStringLiteral("Nie można rozpocząć odczytu migawki danych w trakcie transakcji."));
  TDbEngine *engine = Engine();
  if (BeforeStartTransaction)
    BeforeStartTransaction(*this);
  try {
    // Without SESSION or GLOBAL this holds for the next transaction alone, so it must come
    // directly before the start. The server takes a consistent snapshot only at this isolation
    // level.
    engine->ExecDirect(QStringLiteral("SET TRANSACTION ISOLATION LEVEL REPEATABLE READ"));
    engine->ExecDirect(QStringLiteral("START TRANSACTION WITH CONSISTENT SNAPSHOT, READ ONLY"));
  } catch (const EDatabaseError &e) {
    HandleError(e);
    throw;
  }
  FTxLevel = 1;
}

void TDbConnection::Commit()
{
  if (FTxLevel == 0)
    return;
  TDbEngine *engine = Engine();
  ThrowIfTransactionBroken();
  try {
    if (FTxLevel > 1)
      Direct(engine, QStringLiteral("RELEASE SAVEPOINT kw_sp_%1").arg(FTxLevel - 1));
    else
      Direct(engine, QStringLiteral("COMMIT"));
  } catch (const EDatabaseError &e) {
    // The level is left as it was, so the caller still has a transaction to roll back.
    HandleError(e);
    throw;
  }
  --FTxLevel;
  // A released savepoint's work now waits for the level around it.
  for (auto &w : FWhenCommitted)
    w.first = std::min(w.first, FTxLevel);
  if (FTxLevel == 0 && AfterCommit)
    AfterCommit(*this);
  // AfterCommit may have opened a new transaction, hence the second test of the level. The list is
  // emptied before the work runs, so a function that calls WhenCommitted does not change the list
  // being walked.
  if (FTxLevel == 0 && !FWhenCommitted.isEmpty()) {
    const auto work = std::exchange(FWhenCommitted, {});
    for (const auto &w : work)
      w.second();
  }
}

void TDbConnection::WhenCommitted(std::function<void()> Fn)
{
  if (!Fn)
    return;
  if (FTxLevel == 0) {
    Fn();
    return;
  }
  FWhenCommitted.append({FTxLevel, std::move(Fn)});
}

// Work given at Level or below belongs to a transaction level that is still open and stays. For
// example, work from level 3 released into level 2 counts as 2, and is dropped when level 2 is
// rolled back to 1.
void TDbConnection::DropWhenCommittedAbove(int Level)
{
  FWhenCommitted.removeIf([Level](const auto &w) { return w.first > Level; });
}

void TDbConnection::Rollback()
{
  // A closed connection is passed over quietly instead of raising through Engine(), so cleanup
  // code can call this after a loss.
  if (FTxLevel == 0 || !FEngine)
    return;
  TDbEngine *engine = FEngine.get();
  if (FTxBroken && FTxLevel > 1) {
    // The server holds no savepoint any more; the outermost level ends it.
    --FTxLevel;
    DropWhenCommittedAbove(FTxLevel);
    return;
  }
  // Only the outermost level can still be marked broken here. Its ROLLBACK clears the mark, and
  // statements are accepted again.
  FTxBroken.reset();
  try {
    if (FTxLevel > 1) {
      const QString sp = QStringLiteral("kw_sp_%1").arg(FTxLevel - 1);
      // ROLLBACK TO undoes the work but leaves the savepoint in place; RELEASE then removes it.
      Direct(engine, QStringLiteral("ROLLBACK TO SAVEPOINT ") + sp);
      Direct(engine, QStringLiteral("RELEASE SAVEPOINT ") + sp);
    } else {
      Direct(engine, QStringLiteral("ROLLBACK"));
    }
  } catch (const EDatabaseError &e) {
    // Unlike in Commit, the level goes down even on failure, so nested callers that each roll back
    // once still reach zero.
    --FTxLevel;
    DropWhenCommittedAbove(FTxLevel);
    HandleError(e);
    throw;
  }
  --FTxLevel;
  DropWhenCommittedAbove(FTxLevel);
  if (FTxLevel == 0 && AfterRollback)
    AfterRollback(*this);
}

qint64 TDbConnection::ExecSQL(const QString &sql, const TDbParams &params)
{
  TDbQuery q(this);
  q.SetSQL(sql);
  for (const auto &p : params)
    q.Bind(p.first, p.second);
  return q.Execute();
}

QVariant TDbConnection::ExecSQLScalar(const QString &sql, const TDbParams &params)
{
  TDbQuery q(this);
  q.SetSQL(sql);
  for (const auto &p : params)
    q.Bind(p.first, p.second);
  q.Open();
  return q.Eof() ? QVariant() : q.Field(0);
}

QStringList TDbConnection::GetTableNames()
{
  try {
    // Engine() is called inside the try, so a closed connection is reported to OnError too.
    return Engine()->TableNames();
  } catch (const EDatabaseError &e) {
    HandleError(e);
    throw;
  }
}

QList<TDbColumnInfo> TDbConnection::GetColumns(const QString &table)
{
  try {
    return Engine()->Columns(table);
  } catch (const EDatabaseError &e) {
    HandleError(e);
    throw;
  }
}

QString TDbConnection::CurrentCatalog()
{
  return Engine()->CurrentCatalog();
}

void TDbConnection::Ping()
{
  try {
    Engine()->Ping();
  } catch (const EDatabaseError &e) {
    HandleError(e);
    throw;
  }
}

// An empty list means the check was not made, not that the database is sound.
QStringList TDbConnection::CheckIntegrity()
{
  QStringList lines;
  if (Dialect() != TSqlDialect::SQLite)
    return lines;
  TDbQuery q(this);
  q.SetSQL(QStringLiteral("PRAGMA integrity_check"));
  q.Open();
  for (; !q.Eof(); q.Next())
    lines.append(q.Field(0).toString());
  return lines;
}

void TDbConnection::RunPumped(const std::function<void()> &Work, const std::function<void()> &Pump,
                              int IntervalMs)
{
  if (!Pump || !Connected() || Dialect() != TSqlDialect::SQLite) {
    Work();
    return;
  }
  struct TState
  {
    const std::function<void()> &Pump;
    QElapsedTimer Clock;
    int IntervalMs;
    bool InPump = false;
  } state{Pump, {}, IntervalMs};
  state.Clock.start();
  auto *db = static_cast<sqlite3 *>(Engine()->NativeHandle());
  // Asked every few thousand virtual-machine steps; the clock keeps the
  // pump to its interval.
  sqlite3_progress_handler(
      db, 4000,
      [](void *p) -> int {
        // Returning 0 lets the statement go on; another value would interrupt it. Exceptions are
        // swallowed because they must not pass through SQLite's C code. The clock restarts after
        // the pump, so its own running time does not count towards the interval.
        auto *s = static_cast<TState *>(p);
        if (s->InPump || s->Clock.elapsed() < s->IntervalMs)
          return 0;
        s->InPump = true;
        try {
          s->Pump();
        } catch (...) {
        }
        s->InPump = false;
        s->Clock.restart();
        return 0;
      },
      &state);
  // Declared after state and so destroyed before it: the handler is removed while its data still
  // exists, even when Work raises.
  struct TOff
  {
    sqlite3 *Db;
    ~TOff() { sqlite3_progress_handler(Db, 0, nullptr, nullptr); }
  } off{db};
  Work();
}

void TDbConnection::BackupTo(const QString &fileName)
{
  if (Dialect() != TSqlDialect::SQLite)
    throw EDatabaseError(QStringLiteral("Kopia bezpośrednia jest możliwa tylko dla bazy SQLite."));
  auto *src = static_cast<sqlite3 *>(Engine()->NativeHandle());
  sqlite3 *dst = nullptr;
  int rc = sqlite3_open_v2(fileName.toUtf8().constData(), &dst,
                           SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
  QString error;
  if (rc == SQLITE_OK) {
    sqlite3_backup *b = sqlite3_backup_init(dst, "main", src, "main");
    if (b) {
      // -1 copies all pages in one step, and SQLITE_DONE is the only success. Anything else, a
      // busy source included, becomes the error text.
      rc = sqlite3_backup_step(b, -1);
      sqlite3_backup_finish(b);
      if (rc != SQLITE_DONE)
        error = QString::fromUtf8(sqlite3_errstr(rc));
    } else {
      // SQLite leaves the error of a failed backup start in the destination connection.
      error = QString::fromUtf8(sqlite3_errmsg(dst));
    }
  } else {
    error = dst ? QString::fromUtf8(sqlite3_errmsg(dst)) : QStringLiteral("brak pamięci");
  }
  // A handle must be closed even when opening it failed, and a null one is accepted. The message
  // was copied before this, as it belongs to the handle.
  sqlite3_close_v2(dst);
  if (!error.isEmpty())
    throw EDatabaseError(QStringLiteral("Nie udało się wykonać kopii bazy do pliku \"%1\": %2")
                             .arg(fileName, error));
}

void TDbConnection::Register(TDbQuery *q)
{
  // Held once at most, so Close and the destructor handle each query a single time.
  if (!FQueries.contains(q))
    FQueries.append(q);
}

void TDbConnection::Unregister(TDbQuery *q)
{
  FQueries.removeAll(q);
}
