#pragma once

#include "platform/dbconndef.h"
#include "platform/dbengine.h"
#include "platform/dberror.h"
#include "platform/sqltext.h"

#include <QList>
#include <QPair>
#include <QString>
#include <QVariant>

#include <functional>
#include <memory>
#include <optional>

class TDbQuery;

// Named values for ":name" parameters (names compared without case).
using TDbParams = QList<QPair<QString, QVariant>>;

// The kinds of console lines of the database layer.
enum class TDbConsoleKind { Info, Error, ConnEvent, Command };

// "SQLite" for LocSQLiteDriver, "MySQL" for SrvMySQLDriver and
// SrvMariaDbDriver (and for the base ids themselves); empty otherwise.
QString DbDriverBaseId(const QString &driverId);

// A connection to one database, bound to a definition. Events are plain
// callbacks; a callback that raises stops the operation it belongs to.
class TDbConnection
{
public:
  explicit TDbConnection(const QString &name = QString());
  ~TDbConnection();
  TDbConnection(const TDbConnection &) = delete;
  TDbConnection &operator=(const TDbConnection &) = delete;

  QString Name;

  // Binding: a new definition closes the open connection first.
  void SetConnDef(const TDbConnDef &def);
  const TDbConnDef &ConnDef() const { return FDef; }
  QString ConnectionDefName() const { return FDef.Name; }

  // Parameters set on the connection override the definition's. Changing
  // "ForeignKeys" ("On"/"Off") of an open connection closes it.
  void SetParam(const QString &key, const QString &value);
  QString Param(const QString &key) const;

  void Open();
  void Close();
  bool Connected() const { return FEngine != nullptr; }

  QString DriverBaseId() const { return DbDriverBaseId(FDef.DriverID()); }
  TSqlDialect Dialect() const;

  std::function<void(TDbConnection &)> BeforeConnect, AfterConnect, BeforeDisconnect,
      AfterDisconnect, BeforeStartTransaction, AfterCommit, AfterRollback, OnLost;
  std::function<void(TDbConnection &, const EDatabaseError &)> OnError;
  // The database monitor's tracing: while set, it gets the text of every
  // statement the connection runs (bound values are not part of it).
  std::function<void(TDbConnection &, const QString &Sql)> OnTrace;
  void Trace(const QString &Sql)
  {
    if (OnTrace)
      OnTrace(*this, Sql);
  }

  // Nested calls become savepoints; only the outermost pair runs the
  // transaction events.
  void StartTransaction();
  // MySQL family only, outside a transaction: a read-only transaction whose
  // reads all see one consistent snapshot, without locking out writers.
  // Ended by Commit or Rollback.
  void StartReadSnapshot();
  // Outside a transaction: one that holds the database's write lock from
  // its start, so what it reads first no other program changes before it
  // ends. SQLite waits for other programs' writes up to WaitSeconds and
  // returns false when they have not ended by then; a server locks rows as
  // they are written, and this is an ordinary transaction there.
  bool StartWriteTransaction(int WaitSeconds);
  void Commit();
  void Rollback();
  bool InTransaction() const { return FTxLevel > 0; }
  // Runs Fn once the outermost transaction open now has committed (at once
  // when none is open); dropped when the level it was given at is rolled
  // back. What a store did is told this way only once it stands.
  void WhenCommitted(std::function<void()> Fn);
  int TransactionLevel() const { return FTxLevel; }
  // The server gave the statement up because another session held what it
  // needed (a deadlock whose victim this was, or a lock wait that ran out):
  // the whole transaction may succeed when run again.
  bool IsLockConflict(const EDatabaseError &e) const;
  // A lock conflict in which the wait for the other session ran out.
  bool IsLockWaitTimeout(const EDatabaseError &e) const;
  // The server rolled the open transaction back by itself (a deadlock's
  // victim): until the outermost Rollback every statement, savepoint and
  // commit of it fails with that error instead of running outside any
  // transaction, and rollbacks of inner levels only count down.
  bool TransactionBroken() const { return FTxBroken.has_value(); }
  void ThrowIfTransactionBroken() const;

  // One statement with bound values; the rows it changed.
  qint64 ExecSQL(const QString &sql, const TDbParams &params = {});
  // The first column of the first row, or an invalid value.
  QVariant ExecSQLScalar(const QString &sql, const TDbParams &params = {});

  QStringList GetTableNames();
  QList<TDbColumnInfo> GetColumns(const QString &table);
  QString CurrentCatalog();
  QString CurrentSchema() { return QString(); }
  void Ping();

  // SQLite only: the integrity check's lines ("ok" when sound) and the
  // online backup of the open database into a file.
  QStringList CheckIntegrity();
  void BackupTo(const QString &fileName);
  // Runs Work; on SQLite, Pump is called about every IntervalMs while a
  // statement of this connection runs, so a window can repaint. Pump must
  // not use this connection.
  void RunPumped(const std::function<void()> &Work, const std::function<void()> &Pump,
                 int IntervalMs = 100);

  // For the layer's own classes.
  TDbEngine *Engine();
  void HandleError(const EDatabaseError &e);

private:
  friend class TDbQuery;
  // A statement of the connection's own (transactions), traced.
  void Direct(TDbEngine *engine, const QString &sql);
  void Register(TDbQuery *q);
  void Unregister(TDbQuery *q);

  TDbConnDef FDef;
  QList<QPair<QString, QString>> FParams;
  std::unique_ptr<TDbEngine> FEngine;
  int FTxLevel = 0;
  std::optional<EDatabaseError> FTxBroken;
  // WhenCommitted's work, each with the level it was given at.
  QList<QPair<int, std::function<void()>>> FWhenCommitted;
  void DropWhenCommittedAbove(int Level);
  QList<TDbQuery *> FQueries;
};
