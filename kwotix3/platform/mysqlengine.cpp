/*
 * Runs the program's SQL on a MySQL server through the C client library. OpenMySQLEngine checks
 * the definition, connects and returns an engine that owns the connection; its Prepare picks one
 * of two statement classes. SQL without parameters uses the text protocol, and FromText converts
 * its values. SQL with parameters is prepared on the server; its integers, floats and times arrive
 * in typed buffers, the other columns go through FromText as well. In both classes Execute brings
 * the whole result to the client, Fetch steps through it and Column reads the current row.
 * Statements borrow the connection, so the engine must outlive their use.
 */
#include "platform/dbengine.h"
#include "platform/dberror.h"
#include "platform/dblockretry.h"
#include "platform/localdatetime.h"
#include "platform/portnumber.h"
#include "platform/sqlquote.h"

#include <QDate>
#include <QDateTime>
#include <QTime>

#include <errmsg.h>
#include <mysql.h>
#include <mysqld_error.h>

#include <cstring>
#include <vector>

namespace {

// The character set number the server gives for binary data. BLOB and TEXT columns share their
// type codes, and this number tells them apart.
constexpr unsigned KBinaryCharset = 63;

// The server's text of a lock conflict reaches no user: wherever the error
// is shown, it says in Polish what happened.
[[noreturn]] void RaiseCode(const QString &text, unsigned code)
{
  // Both conflicts become a LockConflictError; its last argument is true for a wait that timed out
  // and false for a deadlock. The code stays in the exception, as IsLockConflict and
  // EndsTransaction judge by it.
  if (code == ER_LOCK_DEADLOCK || code == ER_LOCK_WAIT_TIMEOUT)
    throw LockConflictError(text, static_cast<int>(code), code == ER_LOCK_WAIT_TIMEOUT);
  throw EDatabaseError(text, static_cast<int>(code));
}

[[noreturn]] void Raise(MYSQL *m)
{
  // Reads the connection's last error, so it has to be called before another call on the
  // connection replaces it.
  RaiseCode(QString::fromUtf8(mysql_error(m)), mysql_errno(m));
}

[[noreturn]] void RaiseStmt(MYSQL_STMT *s)
{
  // Statement calls leave their error on the statement handle, so the text and code are taken from
  // there and not from the connection.
  RaiseCode(QString::fromUtf8(mysql_stmt_error(s)), mysql_stmt_errno(s));
}

bool IsIntegerType(enum_field_types t)
{
  return t == MYSQL_TYPE_TINY || t == MYSQL_TYPE_SHORT || t == MYSQL_TYPE_LONG ||
         t == MYSQL_TYPE_INT24 || t == MYSQL_TYPE_LONGLONG || t == MYSQL_TYPE_YEAR;
}
bool IsFloatType(enum_field_types t)
{
  return t == MYSQL_TYPE_FLOAT || t == MYSQL_TYPE_DOUBLE;
}
bool IsBoolField(const MYSQL_FIELD &f)
{
  // TINYINT(1) is what MySQL makes of BOOL; a TINYINT of another display width stays a number.
  return f.type == MYSQL_TYPE_TINY && f.length == 1;
}
bool IsDateTimeType(enum_field_types t)
{
  return t == MYSQL_TYPE_DATETIME || t == MYSQL_TYPE_TIMESTAMP || t == MYSQL_TYPE_DATETIME2 ||
         t == MYSQL_TYPE_TIMESTAMP2;
}

// A DECIMAL as SQLite reads the same value of a NUMERIC column: a number.
// A double gives back every decimal of at most 15 significant digits (all
// the schema's DECIMAL(12,4) and NUMERIC(12,2) hold); a longer value stays
// its exact text unless it is whole and fits 64 bits, so no digit is lost
// (money is read from text exactly).
QVariant DecimalValue(const QByteArray &bytes)
{
  // Works on positions in the text. For "-12.3400" dot is 3, first 1 and end 3; the loop below
  // moves last from 8 to 6, digits is 2 + 2 = 4, and the result is the double -12.34.
  const qsizetype dot = bytes.indexOf('.');
  qsizetype first = bytes.startsWith('-') ? 1 : 0, end = dot < 0 ? bytes.size() : dot;
  qsizetype last = dot < 0 ? dot : bytes.size(); // one past the fraction's last digit kept
  while (first < end && bytes[first] == '0')
    ++first;
  while (dot >= 0 && last > dot + 1 && bytes[last - 1] == '0')
    --last;
  // True also for a fraction of zeros: "5.0000" moves last back to just after the point and counts
  // one digit.
  const bool whole = dot < 0 || last == dot + 1;
  qsizetype digits = end - first + (whole ? 0 : last - dot - 1);
  // In "0.0050" the integer part has no digit left and the fraction kept is "005"; the two leading
  // zeros are taken off, which leaves one significant digit.
  if (first == end && !whole) // 0.000x: the zeros after the point do not count
    for (qsizetype i = dot + 1; i < last && bytes[i] == '0'; ++i)
      --digits;
  bool ok = false;
  if (digits <= 15) {
    const double d = bytes.toDouble(&ok);
    if (ok)
      return QVariant(d + 0.0); // never a negative zero
  }
  // Reached with more than 15 digits. "1234567890123456.00" is cut at the point and becomes a
  // 64-bit integer; a number too large for that falls through to its text.
  if (whole) {
    const qint64 n = bytes.left(end).toLongLong(&ok);
    if (ok)
      return QVariant(n);
  }
  return QVariant(QString::fromLatin1(bytes));
}

// A column value given as text (the text protocol, or the string form the
// server sent), turned into the type of the field.
QVariant FromText(const MYSQL_FIELD &f, const char *data, unsigned long len)
{
  if (!data)
    return QVariant();
  const QByteArray bytes(data, static_cast<qsizetype>(len));
  // Has to come before the integer test, which such a field would pass too.
  if (IsBoolField(f))
    return QVariant(bytes.toLongLong() != 0);
  if (IsIntegerType(f.type)) {
    if (f.flags & UNSIGNED_FLAG) {
      const qulonglong v = bytes.toULongLong();
      // Unsigned values up to the signed maximum come back as qint64, the same type a signed
      // column gives; qulonglong appears just for the larger ones.
      if (v <= static_cast<qulonglong>(std::numeric_limits<qint64>::max()))
        return QVariant(static_cast<qint64>(v));
      return QVariant(v);
    }
    return QVariant(bytes.toLongLong());
  }
  if (IsFloatType(f.type))
    return QVariant(bytes.toDouble());
  if (f.type == MYSQL_TYPE_DATE || f.type == MYSQL_TYPE_NEWDATE) {
    const QDate d = QDate::fromString(QString::fromLatin1(bytes), Qt::ISODate);
    // A zero date such as "0000-00-00" is no valid QDate and reads as NULL.
    return d.isValid() ? QVariant(d) : QVariant();
  }
  if (IsDateTimeType(f.type)) {
    QString s = QString::fromLatin1(bytes);
    // Goes through ReadLocalDateTime because a stored time may fall into an hour the local zone
    // skips, which a plain parse would turn into NULL.
    const QDateTime d = ReadLocalDateTime(s);
    return d.isValid() ? QVariant(d) : QVariant();
  }
  if (f.type == MYSQL_TYPE_TIME) {
    const QTime t = QTime::fromString(QString::fromLatin1(bytes), Qt::ISODateWithMs);
    // A MySQL TIME may be negative or longer than a day, "30:00:00" for instance. QTime cannot
    // hold that, so the text is returned.
    return t.isValid() ? QVariant(t) : QVariant(QString::fromLatin1(bytes));
  }
  // The type list is needed besides the character set, since numeric columns carry the binary
  // number as well. TEXT columns fail the first test and end as a QString.
  if (f.charsetnr == KBinaryCharset &&
      (f.type == MYSQL_TYPE_BLOB || f.type == MYSQL_TYPE_TINY_BLOB ||
       f.type == MYSQL_TYPE_MEDIUM_BLOB || f.type == MYSQL_TYPE_LONG_BLOB ||
       f.type == MYSQL_TYPE_STRING || f.type == MYSQL_TYPE_VAR_STRING || f.type == MYSQL_TYPE_BIT ||
       f.type == MYSQL_TYPE_GEOMETRY))
    return QVariant(bytes);
  if (f.type == MYSQL_TYPE_NEWDECIMAL || f.type == MYSQL_TYPE_DECIMAL)
    return DecimalValue(bytes);
  return QVariant(QString::fromUtf8(bytes));
}

// A statement without parameters over the text protocol.
class TMySQLTextStatement final : public TDbStatementImpl
{
public:
  TMySQLTextStatement(MYSQL *m, QByteArray sql) : FMy(m), FSql(std::move(sql)) {}
  ~TMySQLTextStatement() override { Finish(); }
  int ParamCount() const override { return 0; }
  void Bind(int, const QVariant &) override {}
  void Execute() override
  {
    // Frees the result of an earlier Execute, so one statement can be run repeatedly.
    Finish();
    if (mysql_real_query(FMy, FSql.constData(), static_cast<unsigned long>(FSql.size())) != 0)
      Raise(FMy);
    // The whole result is taken over at once. The connection is then free for other statements
    // while this one is still being fetched.
    FRes = mysql_store_result(FMy);
    if (!FRes) {
      // A null result has two meanings: the statement returns no rows, or storing them failed. An
      // expected column count other than 0 shows the failure.
      if (mysql_field_count(FMy) != 0)
        Raise(FMy);
      FAffected = static_cast<qint64>(mysql_affected_rows(FMy));
      FLastId = static_cast<qint64>(mysql_insert_id(FMy));
      return;
    }
    FFields = mysql_fetch_fields(FRes);
    FCount = static_cast<int>(mysql_num_fields(FRes));
    // For a query RowsAffected gives the number of rows in the result.
    FAffected = static_cast<qint64>(mysql_num_rows(FRes));
  }
  bool Fetch() override
  {
    if (!FRes)
      return false;
    FRow = mysql_fetch_row(FRes);
    // The lengths belong to the row just fetched and are needed because a value may contain zero
    // bytes. The row and the lengths point into FRes, so they do not outlive it.
    FLengths = FRow ? mysql_fetch_lengths(FRes) : nullptr;
    return FRow != nullptr;
  }
  int ColumnCount() const override { return FCount; }
  QString ColumnName(int i) const override { return QString::fromUtf8(FFields[i].name); }
  QVariant Column(int i) const override
  {
    // Before the first Fetch and after the last row there is no current row, and each column reads
    // as NULL.
    if (!FRow)
      return QVariant();
    return FromText(FFields[i], FRow[i], FLengths[i]);
  }
  qint64 RowsAffected() const override { return FAffected; }
  qint64 LastInsertId() const override { return FLastId; }
  void Finish() override
  {
    if (FRes)
      mysql_free_result(FRes);
    FRes = nullptr;
    FRow = nullptr;
    // FFields pointed into the result just freed; with a count of 0 no column index is in range
    // until the next Execute.
    FCount = 0;
  }

private:
  MYSQL *FMy;
  QByteArray FSql;
  MYSQL_RES *FRes = nullptr;
  MYSQL_FIELD *FFields = nullptr;
  MYSQL_ROW FRow = nullptr;
  unsigned long *FLengths = nullptr;
  int FCount = 0;
  qint64 FAffected = 0;
  qint64 FLastId = 0;
};

// A statement with parameters: server-side prepared, values bound.
class TMySQLPreparedStatement final : public TDbStatementImpl
{
public:
  TMySQLPreparedStatement(MYSQL *m, const QByteArray &sql) : FMy(m)
  {
    FStmt = mysql_stmt_init(m);
    if (!FStmt)
      Raise(m);
    if (mysql_stmt_prepare(FStmt, sql.constData(), static_cast<unsigned long>(sql.size())) != 0) {
      // The error is copied before the statement that holds it is closed. Closing is done here
      // because the destructor does not run when a constructor throws.
      EDatabaseError e(QString::fromUtf8(mysql_stmt_error(FStmt)),
                       static_cast<int>(mysql_stmt_errno(FStmt)));
      mysql_stmt_close(FStmt);
      throw e;
    }
    const unsigned long n = mysql_stmt_param_count(FStmt);
    // Both vectors get their final size here. FParamBinds holds addresses inside FParams, so
    // resizing FParams after a Bind would leave them dangling.
    FParams.resize(n);
    FParamBinds.resize(n);
    // Null for a statement that returns no rows; Execute tells by it whether there is a result to
    // store.
    FMeta = mysql_stmt_result_metadata(FStmt);
    if (FMeta) {
      FFields = mysql_fetch_fields(FMeta);
      FCount = static_cast<int>(mysql_num_fields(FMeta));
    }
  }
  ~TMySQLPreparedStatement() override
  {
    if (FMeta)
      mysql_free_result(FMeta);
    mysql_stmt_close(FStmt);
  }

  int ParamCount() const override { return static_cast<int>(FParams.size()); }

  void Bind(int pos, const QVariant &v) override
  {
    // Positions count from 0 and must be below ParamCount; no check is made. The library reads the
    // buffers at Execute, long after v may be gone, so the value is kept in p and the binding
    // points there.
    Param &p = FParams[pos];
    MYSQL_BIND &b = FParamBinds[pos];
    std::memset(&b, 0, sizeof b);
    p.IsNull = 0;
    if (!v.isValid() || v.isNull()) {
      b.buffer_type = MYSQL_TYPE_NULL;
      return;
    }
    switch (v.typeId()) {
    case QMetaType::Bool:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Char:
    case QMetaType::UChar:
    case QMetaType::Long:
      p.Int = v.toLongLong();
      b.buffer_type = MYSQL_TYPE_LONGLONG;
      b.buffer = &p.Int;
      return;
    case QMetaType::ULongLong:
    case QMetaType::ULong:
      // The bits are stored in the signed field unchanged; is_unsigned makes the server read them
      // as unsigned, so values above the signed maximum survive.
      p.Int = static_cast<long long>(v.toULongLong());
      b.buffer_type = MYSQL_TYPE_LONGLONG;
      b.is_unsigned = 1;
      b.buffer = &p.Int;
      return;
    case QMetaType::Double:
    case QMetaType::Float:
      p.Dbl = v.toDouble();
      b.buffer_type = MYSQL_TYPE_DOUBLE;
      b.buffer = &p.Dbl;
      return;
    case QMetaType::QByteArray:
      p.Bytes = v.toByteArray();
      b.buffer_type = MYSQL_TYPE_BLOB;
      break;
    case QMetaType::QString:
      p.Bytes = v.toString().toUtf8();
      b.buffer_type = MYSQL_TYPE_STRING;
      break;
    default:
      // The remaining types, dates and times among them, are sent as the text DbDateTimeText
      // makes.
      p.Bytes = DbDateTimeText(v).toUtf8();
      b.buffer_type = MYSQL_TYPE_STRING;
    }
    // Shared end of the byte, string and default cases. The binding takes the addresses of
    // p.Bytes' data and p.Length, so neither may change before Execute.
    p.Length = static_cast<unsigned long>(p.Bytes.size());
    b.buffer = p.Bytes.data();
    b.buffer_length = p.Length;
    b.length = &p.Length;
  }

  void Execute() override
  {
    Finish();
    if (!FParamBinds.empty() && mysql_stmt_bind_param(FStmt, FParamBinds.data()) != 0)
      RaiseStmt(FStmt);
    if (mysql_stmt_execute(FStmt) != 0)
      RaiseStmt(FStmt);
    FAffected = static_cast<qint64>(mysql_stmt_affected_rows(FStmt));
    FLastId = static_cast<qint64>(mysql_stmt_insert_id(FStmt));
    if (!FMeta)
      return;
    // Stores the rows on the client, as the text statement does; the row count read next is known
    // only after this.
    if (mysql_stmt_store_result(FStmt) != 0)
      RaiseStmt(FStmt);
    FAffected = static_cast<qint64>(mysql_stmt_num_rows(FStmt));
    FHasResult = true;
    // Sized before addresses into the elements are taken below; growing FCols later would leave
    // the library writing into freed memory.
    FCols.assign(FCount, Col{});
    FResultBinds.assign(FCount, MYSQL_BIND{});
    for (int i = 0; i < FCount; ++i) {
      const MYSQL_FIELD &f = FFields[i];
      Col &c = FCols[i];
      MYSQL_BIND &b = FResultBinds[i];
      b.is_null = &c.IsNull;
      b.length = &c.Length;
      b.error = &c.Error;
      // Integers of every width are fetched as 64 bits and converted by the library, so Column has
      // a single integer case.
      if (IsIntegerType(f.type)) {
        b.buffer_type = MYSQL_TYPE_LONGLONG;
        b.buffer = &c.Int;
        b.is_unsigned = (f.flags & UNSIGNED_FLAG) ? 1 : 0;
      } else if (IsFloatType(f.type)) {
        b.buffer_type = MYSQL_TYPE_DOUBLE;
        b.buffer = &c.Dbl;
      } else if (f.type == MYSQL_TYPE_DATE || f.type == MYSQL_TYPE_NEWDATE ||
                 IsDateTimeType(f.type) || f.type == MYSQL_TYPE_TIME) {
        // The "2" and NEWDATE codes are mapped to the types the client accepts for a buffer.
        b.buffer_type = f.type == MYSQL_TYPE_NEWDATE      ? MYSQL_TYPE_DATE
                        : f.type == MYSQL_TYPE_DATETIME2  ? MYSQL_TYPE_DATETIME
                        : f.type == MYSQL_TYPE_TIMESTAMP2 ? MYSQL_TYPE_TIMESTAMP
                                                          : f.type;
        b.buffer = &c.Time;
        b.buffer_length = sizeof c.Time;
      } else {
        // A first guess at the size. A longer value is cut here and fetched again by Fetch;
        // DECIMAL columns also come this way, as text.
        c.Bytes.resize(256);
        b.buffer_type = MYSQL_TYPE_BLOB;
        b.buffer = c.Bytes.data();
        b.buffer_length = static_cast<unsigned long>(c.Bytes.size());
      }
    }
    if (mysql_stmt_bind_result(FStmt, FResultBinds.data()) != 0)
      RaiseStmt(FStmt);
  }

  bool Fetch() override
  {
    if (!FHasResult)
      return false;
    // Besides 0, 1 and MYSQL_NO_DATA the call can report truncated data. That is no error here:
    // the loop below fetches what did not fit.
    const int rc = mysql_stmt_fetch(FStmt);
    if (rc == MYSQL_NO_DATA)
      return false;
    if (rc == 1)
      RaiseStmt(FStmt);
    // Long texts and BLOBs: fetch again into a buffer of their length.
    for (int i = 0; i < FCount; ++i) {
      Col &c = FCols[i];
      MYSQL_BIND &b = FResultBinds[i];
      if (b.buffer_type != MYSQL_TYPE_BLOB || c.IsNull)
        continue;
      // Length is the value's full size even when it was cut: 1000 bytes against a buffer of 256
      // are fetched again, 256 fit. Long is a separate buffer because the address of Bytes is
      // bound and must stay as it is.
      if (c.Length > b.buffer_length) {
        c.Long.resize(static_cast<qsizetype>(c.Length));
        MYSQL_BIND one{};
        one.buffer_type = MYSQL_TYPE_BLOB;
        one.buffer = c.Long.data();
        one.buffer_length = c.Length;
        unsigned long got = 0;
        one.length = &got;
        if (mysql_stmt_fetch_column(FStmt, &one, static_cast<unsigned>(i), 0) != 0)
          RaiseStmt(FStmt);
        c.UseLong = true;
      } else {
        // Reset for each row, or a short value after a long one would be read from the earlier
        // row's buffer.
        c.UseLong = false;
      }
    }
    return true;
  }

  int ColumnCount() const override { return FCount; }
  QString ColumnName(int i) const override { return QString::fromUtf8(FFields[i].name); }

  QVariant Column(int i) const override
  {
    // Valid after a Fetch that returned true. The buffer type chosen in Execute, not the field
    // type, decides which member of Col holds the value.
    const Col &c = FCols[i];
    const MYSQL_FIELD &f = FFields[i];
    if (c.IsNull)
      return QVariant();
    const MYSQL_BIND &b = FResultBinds[i];
    switch (b.buffer_type) {
    case MYSQL_TYPE_LONGLONG:
      if (IsBoolField(f))
        return QVariant(c.Int != 0);
      // The same rule as in FromText, so both protocols give the same variant types for integers.
      if (b.is_unsigned && static_cast<unsigned long long>(c.Int) >
                               static_cast<unsigned long long>(std::numeric_limits<qint64>::max()))
        return QVariant(static_cast<qulonglong>(c.Int));
      return QVariant(static_cast<qint64>(c.Int));
    case MYSQL_TYPE_DOUBLE:
      return QVariant(c.Dbl);
    case MYSQL_TYPE_DATE:
      return QVariant(QDate(c.Time.year, c.Time.month, c.Time.day));
    case MYSQL_TYPE_TIME:
      // second_part counts microseconds: 123456 becomes 123 ms.
      return QVariant(QTime(c.Time.hour, c.Time.minute, c.Time.second, c.Time.second_part / 1000));
    case MYSQL_TYPE_DATETIME:
    case MYSQL_TYPE_TIMESTAMP: {
      // A zero date-time reads as NULL, as it does over the text protocol.
      if (c.Time.year == 0)
        return QVariant();
      return QVariant(LocalDateTime(
          QDate(c.Time.year, c.Time.month, c.Time.day),
          QTime(c.Time.hour, c.Time.minute, c.Time.second, c.Time.second_part / 1000)));
    }
    default: {
      const char *p = c.UseLong ? c.Long.constData() : c.Bytes.constData();
      return FromText(f, p, c.Length);
    }
    }
  }

  qint64 RowsAffected() const override { return FAffected; }
  qint64 LastInsertId() const override { return FLastId; }
  void Finish() override
  {
    // Drops the rows but keeps the statement prepared, so it can be bound and executed again. The
    // column names and count come from FMeta and stay usable.
    if (FHasResult)
      mysql_stmt_free_result(FStmt);
    FHasResult = false;
  }

private:
  struct Param
  {
    // Storage behind one entry of FParamBinds; the member used depends on the type last bound.
    long long Int = 0;
    double Dbl = 0;
    QByteArray Bytes;
    unsigned long Length = 0;
    my_bool IsNull = 0;
  };
  struct Col
  {
    // Storage the library writes one column of the current row into. Long and UseLong are set by
    // Fetch, the others through the addresses bound in Execute.
    long long Int = 0;
    double Dbl = 0;
    MYSQL_TIME Time{};
    QByteArray Bytes;
    QByteArray Long;
    bool UseLong = false;
    unsigned long Length = 0;
    my_bool IsNull = 0;
    my_bool Error = 0;
  };
  MYSQL *FMy;
  MYSQL_STMT *FStmt = nullptr;
  MYSQL_RES *FMeta = nullptr;
  MYSQL_FIELD *FFields = nullptr;
  int FCount = 0;
  std::vector<Param> FParams;
  std::vector<MYSQL_BIND> FParamBinds;
  std::vector<Col> FCols;
  std::vector<MYSQL_BIND> FResultBinds;
  bool FHasResult = false;
  qint64 FAffected = 0;
  qint64 FLastId = 0;
};

class TMySQLEngine final : public TDbEngine
{
public:
  explicit TMySQLEngine(MYSQL *m) : FMy(m) {}
  // The engine owns the handle; statements and NativeHandle give out the same pointer without
  // ownership.
  ~TMySQLEngine() override { mysql_close(FMy); }

  TSqlDialect Dialect() const override { return TSqlDialect::MySQL; }

  std::unique_ptr<TDbStatementImpl> Prepare(const QString &sql) override
  {
    const QByteArray utf8 = sql.toUtf8();
    // Without any "?" there can be no parameter, which saves the round trip of preparing.
    if (!sql.contains(QLatin1Char('?')))
      return std::make_unique<TMySQLTextStatement>(FMy, utf8);
    // A "?" inside a literal is no marker; the server tells by its count.
    auto st = std::make_unique<TMySQLPreparedStatement>(FMy, utf8);
    // The prepared statement made for the count is closed on return.
    if (st->ParamCount() == 0)
      return std::make_unique<TMySQLTextStatement>(FMy, utf8);
    return st;
  }

  void ExecDirect(const QString &sql) override
  {
    TMySQLTextStatement st(FMy, sql.toUtf8());
    st.Execute();
  }

  void Ping() override
  {
    if (mysql_ping(FMy) != 0)
      Raise(FMy);
  }

  QStringList TableNames() override
  {
    QStringList r;
    TMySQLTextStatement st(
        FMy, QByteArrayLiteral("SELECT TABLE_NAME FROM information_schema.TABLES WHERE "
                               "TABLE_SCHEMA = DATABASE()"));
    st.Execute();
    while (st.Fetch())
      r.append(st.Column(0).toString());
    return r;
  }

  QList<TDbColumnInfo> Columns(const QString &table) override
  {
    QList<TDbColumnInfo> r;
    TMySQLPreparedStatement st(
        FMy, QByteArrayLiteral("SELECT COLUMN_NAME, DATA_TYPE, IS_NULLABLE FROM "
                               "information_schema.COLUMNS WHERE TABLE_SCHEMA = "
                               "DATABASE() AND TABLE_NAME = ? ORDER BY ORDINAL_POSITION"));
    st.Bind(0, table);
    st.Execute();
    // The last field is true for a NOT NULL column.
    while (st.Fetch())
      r.append({st.Column(0).toString(), st.Column(1).toString().toUpper(),
                st.Column(2).toString() == QLatin1String("NO")});
    return r;
  }

  QString CurrentCatalog() override
  {
    TMySQLTextStatement st(FMy, QByteArrayLiteral("SELECT DATABASE()"));
    st.Execute();
    return st.Fetch() ? st.Column(0).toString() : QString();
  }

  void SetForeignKeys(bool on) override
  {
    // A setting of this session alone, so other connections keep their checks.
    ExecDirect(on ? QStringLiteral("SET FOREIGN_KEY_CHECKS=1")
                  : QStringLiteral("SET FOREIGN_KEY_CHECKS=0"));
  }

  bool IsLostConnection(int code) const override
  {
    return code == CR_SERVER_GONE_ERROR || code == CR_SERVER_LOST;
  }
  bool IsLockConflict(int code) const override
  {
    return code == ER_LOCK_DEADLOCK || code == ER_LOCK_WAIT_TIMEOUT;
  }
  bool IsLockWaitTimeout(int code) const override { return code == ER_LOCK_WAIT_TIMEOUT; }
  // The server's checksum of the table's rows: moved by every writer
  // (another program, plain SQL) with no trigger or schema of its own; it
  // reads the table on the server, so it is asked of small tables.
  QString TableMark(const QString &table) override
  {
    TMySQLTextStatement st(FMy,
                           (QStringLiteral("CHECKSUM TABLE ") + DbQuoteIdentifier(table)).toUtf8());
    st.Execute();
    // The answer has the table's name in column 0 and the checksum in column 1; a table that does
    // not exist gives NULL there, hence an empty mark.
    if (!st.Fetch() || st.Column(1).isNull())
      return {};
    return st.Column(1).toString();
  }
  // A lock wait timeout undoes only its statement (unless the server runs
  // with innodb_rollback_on_timeout); a deadlock's victim loses everything.
  bool EndsTransaction(int code) const override { return code == ER_LOCK_DEADLOCK; }
  void *NativeHandle() override { return FMy; }

private:
  MYSQL *FMy;
};

} // namespace

std::unique_ptr<TDbEngine> OpenMySQLEngine(const TDbConnDef &def, bool foreignKeys)
{
  if (def.Server().isEmpty())
    throw EDatabaseError(QStringLiteral("nie podano adresu serwera."));
  // "ServerOnly=1": a connection to the server alone, to look for or make a database.
  const bool serverOnly = def.Param(QStringLiteral("ServerOnly")) == QLatin1String("1");
  if (def.Database().isEmpty() && !serverOnly)
    throw EDatabaseError(QStringLiteral("nie podano nazwy bazy danych."));
  if (def.UserName().isEmpty())
    throw EDatabaseError(QStringLiteral("nie podano nazwy użytkownika."));
  if (!def.PasswordError.isEmpty())
    throw EDatabaseError(def.PasswordError);
  // No port, or 0, is the server's usual one.
  const QString portText = def.Param(QStringLiteral("Port")).trimmed();
  bool zero = false;
  // The flag tells a real 0 from text that is no number: "0" means 3306, while "abc" also converts
  // to 0 but leaves the flag false and goes to PortNumber.
  const bool usual = portText.isEmpty() || (portText.toInt(&zero) == 0 && zero);
  const std::optional<int> port = usual ? 3306 : PortNumber(portText);
  if (!port)
    throw EDatabaseError(QStringLiteral("port serwera \"%1\" nie jest numerem portu: podaj liczbę "
                                        "całkowitą od 1 do 65535 (0 albo puste pole: 3306).")
                             .arg(portText));
  MYSQL *m = mysql_init(nullptr);
  if (!m)
    throw EDatabaseError(QStringLiteral("brak pamięci"));
  // From here on the engine owns m, so an exception below also closes the handle.
  auto engine = std::make_unique<TMySQLEngine>(m);
  // utf8mb4 on the wire whatever older definitions name: utf8 is 3-byte
  // there and would cut characters outside the basic plane.
  mysql_options(m, MYSQL_SET_CHARSET_NAME, "utf8mb4");
  unsigned int timeout = 10;
  // Options have to be set before mysql_real_connect to count; the timeout is in seconds.
  mysql_options(m, MYSQL_OPT_CONNECT_TIMEOUT, &timeout);
  // Named variables, because the pointers passed to the connect call must stay valid until it
  // returns.
  const QByteArray host = def.Server().toUtf8();
  const QByteArray user = def.UserName().toUtf8();
  const QByteArray pass = def.Password().toUtf8();
  const QByteArray db = def.Database().toUtf8();
  // An empty name, let through above just for ServerOnly, is passed as a null pointer: no default
  // database is selected.
  if (!mysql_real_connect(m, host.constData(), user.constData(), pass.constData(),
                          db.isEmpty() ? nullptr : db.constData(), static_cast<unsigned>(*port),
                          nullptr, 0))
    Raise(m);
  // Done for both values, so the session does not depend on the server's default.
  engine->SetForeignKeys(foreignKeys);
  return engine;
}
