#pragma once

// The engines under TDbConnection. Only the database layer itself includes
// this header; everyone else talks to TDbConnection, TDbQuery and TDbScript.

#include "platform/dbconndef.h"
#include "platform/sqltext.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <memory>

struct TDbColumnInfo
{
  QString Name;
  QString TypeName; // as the engine declares it, upper case ("TEXT", "BLOB", "VARCHAR")
  bool NotNull = false;
};

// One prepared statement with "?" markers. Values: an invalid or null
// QVariant is NULL, QByteArray a BLOB, QString text, bool/ints/double as
// numbers, QDate/QDateTime/QTime as their ISO text.
class TDbStatementImpl
{
public:
  virtual ~TDbStatementImpl() = default;
  virtual int ParamCount() const = 0;
  virtual void Bind(int pos, const QVariant &value) = 0;
  // Runs the statement; a result set stands before its first row.
  virtual void Execute() = 0;
  virtual bool Fetch() = 0;
  virtual int ColumnCount() const = 0;
  virtual QString ColumnName(int i) const = 0;
  virtual QVariant Column(int i) const = 0;
  // Typed reads without a QVariant, for rows read in bulk.
  virtual qint64 ColumnInt64(int i) const { return Column(i).toLongLong(); }
  virtual double ColumnDouble(int i) const { return Column(i).toDouble(); }
  virtual QString ColumnText(int i) const { return Column(i).toString(); }
  virtual QByteArray ColumnBytes(int i) const { return Column(i).toByteArray(); }
  virtual qint64 RowsAffected() const = 0;
  virtual qint64 LastInsertId() const = 0;
  virtual void Finish() = 0;
};

class TDbEngine
{
public:
  virtual ~TDbEngine() = default;
  virtual TSqlDialect Dialect() const = 0;
  virtual std::unique_ptr<TDbStatementImpl> Prepare(const QString &sql) = 0;
  // One statement without parameters, result discarded.
  virtual void ExecDirect(const QString &sql) = 0;
  virtual void Ping() = 0;
  virtual QStringList TableNames() = 0;
  virtual QList<TDbColumnInfo> Columns(const QString &table) = 0;
  virtual QString CurrentCatalog() = 0;
  virtual void SetForeignKeys(bool on) = 0;
  virtual bool IsLostConnection(int engineCode) const = 0;
  // Another session held what the statement needed: the server chose this
  // transaction as a deadlock's victim or a lock wait ran out.
  virtual bool IsLockConflict(int) const { return false; }
  // Of those: the wait for another session's lock ran out (the server had
  // already waited long), not a deadlock.
  virtual bool IsLockWaitTimeout(int) const { return false; }
  // The error rolled back the whole transaction on the server, not only the
  // statement; what follows would run outside any transaction.
  virtual bool EndsTransaction(int) const { return false; }
  // A text that stays the same while nothing is written to the database, by
  // this connection or another; empty where the engine tells no such thing.
  virtual QString WriteMark() { return {}; }
  // A text that changes whenever a row of the table is written, by this
  // connection or another, whatever writes it; empty where none is known.
  // SQLite: the write mark of the whole database.
  virtual QString TableMark(const QString &) { return WriteMark(); }
  // The connection's transaction holds the database's write lock.
  virtual bool HoldsWriteLock() { return false; }
  virtual void *NativeHandle() = 0;
};

// Open an engine for a definition; raise EDatabaseError with the engine's
// text (the caller adds the definition's name).
std::unique_ptr<TDbEngine> OpenSQLiteEngine(const TDbConnDef &def, bool foreignKeys);
std::unique_ptr<TDbEngine> OpenMySQLEngine(const TDbConnDef &def, bool foreignKeys);

// ISO text of date and time values as both engines store them.
QString DbDateTimeText(const QVariant &value);
