/*
 * Keeps an SQL text, its named values and at most one prepared statement, and runs them on a
 * connection. Open and Execute share Run, which prepares if needed, maps markers to values, binds
 * and executes; Open then fetches the first row through Next. Changing the text, a macro or the
 * connection drops the statement but keeps the values. Database errors raised while running or
 * fetching leave the query inactive and at Eof, and pass through the connection's HandleError
 * before they are raised again.
 */
#include "platform/dbquery.h"

#include <utility>

TDbQuery::TDbQuery(TDbConnection *connection, const QString &name) : Name(name)
{
  SetConnection(connection);
}

TDbQuery::~TDbQuery()
{
  FStmt.reset();
  // Null after Detach, so a detached query does not try to unregister.
  if (FConnection)
    FConnection->Unregister(this);
}

void TDbQuery::SetConnection(TDbConnection *connection)
{
  if (connection == FConnection)
    return;
  // The statement was prepared by the old connection's engine and cannot move to another; text,
  // macros and values stay.
  Unprepare();
  if (FConnection)
    FConnection->Unregister(this);
  FConnection = connection;
  if (FConnection)
    FConnection->Register(this);
}

void TDbQuery::SetSQL(const QString &sql)
{
  if (sql == FSql)
    return;
  Unprepare();
  FSql = sql;
}

void TDbQuery::SetMacro(const QString &name, const QString &text)
{
  // Macros are expanded before preparing, so a statement made with the old text is no longer
  // valid.
  Unprepare();
  FMacros.insert(name, text);
}

// Scans the values in a circle from the cursor. With a, b and c bound in that order each round,
// finding c leaves the cursor at 3, which is past the end, so the next search starts at a and hits
// at once.
qsizetype TDbQuery::FindValue(const QString &name)
{
  const qsizetype n = FValues.size();
  // Loops bind in the same order each time: try the next name first. A name
  // given as the same literal each time is found by its address.
  qsizetype i = FBindCursor < n ? FBindCursor : 0;
  for (qsizetype k = 0; k < n; ++k, i = i + 1 < n ? i + 1 : 0) {
    const QString &have = std::as_const(FValues)[i].Name;
    if ((have.constData() == name.constData() && have.size() == name.size()) || have == name ||
        have.compare(name, Qt::CaseInsensitive) == 0) {
      FBindCursor = i + 1;
      return i;
    }
  }
  return -1;
}

TDbQuery &TDbQuery::Bind(const QString &name, const QVariant &value)
{
  return Bind(name, QVariant(value));
}

TDbQuery &TDbQuery::Bind(const QString &name, QVariant &&value)
{
  if (const qsizetype i = FindValue(name); i >= 0) {
    // The old value ends up in the argument. Positions in FValues do not change, so the slots stay
    // valid.
    FValues[i].Value.swap(value);
    return *this;
  }
  FValues.append({name, std::move(value)});
  FBindCursor = 0;
  // A marker may have been waiting for this name, so Run must map the markers again.
  FSlotsValid = false;
  return *this;
}

QStringList TDbQuery::ParamNames() const
{
  // Without a connection the parameters are found by SQLite's rules. Names differing only in case
  // count as one, in the first spelling met.
  const TSqlDialect d = FConnection ? FConnection->Dialect() : TSqlDialect::SQLite;
  QStringList names;
  for (const QString &n : SqlPositionalParams(SqlExpandMacros(FSql, FMacros), d).Names)
    if (!names.contains(n, Qt::CaseInsensitive))
      names.append(n);
  return names;
}

void TDbQuery::Unprepare()
{
  FActive = false;
  FEof = true;
  FStmt.reset();
  FColumnCount = 0;
  FFieldIndex.clear();
  FFieldExact.clear();
  FFieldsKnown = false;
}

void TDbQuery::Detach()
{
  // Unlike SetConnection(nullptr), this does not call Unregister.
  Unprepare();
  FConnection = nullptr;
}

void TDbQuery::Run()
{
  if (!FConnection)
    throw EDatabaseError(QStringLiteral("Zapytanie %1 nie ma połączenia z bazą danych.").arg(Name));
  TDbEngine *engine = FConnection->Engine();
  // Outside the try, so an error raised here does not go through HandleError below.
  FConnection->ThrowIfTransactionBroken();
  try {
    if (!FStmt) {
      // A copy: preparing may run statements that fill the table again.
      const TSqlParamText p = SqlEngineText(
          FMacros.isEmpty() ? FSql : SqlExpandMacros(FSql, FMacros), engine->Dialect());
      FStmt = engine->Prepare(p.Sql);
      FPositional = p.Names;
      FSlotsValid = false;
      FFieldIndex.clear();
      FFieldExact.clear();
      FFieldsKnown = false;
    } else {
      // A reused statement must end its previous run before new values are bound.
      FStmt->Finish();
    }
    // Markers x, y, x with values stored as y, x give the slots 1, 0, 1. If a value is missing,
    // FSlotsValid stays false and the next run maps from the start.
    if (!FSlotsValid) {
      FSlots.clear();
      for (const QString &name : FPositional) {
        int slot = -1;
        for (qsizetype v = 0; v < FValues.size() && slot < 0; ++v)
          if (FValues[v].Name.compare(name, Qt::CaseInsensitive) == 0)
            slot = int(v);
        if (slot < 0)
          throw EDatabaseError(QStringLiteral("Nie podano wartości parametru :%1.").arg(name));
        FSlots.append(slot);
      }
      FSlotsValid = true;
    }
    const QList<TParamValue> &values = FValues;
    const QList<int> &slotOf = FSlots;
    for (int i = 0; i < slotOf.size(); ++i)
      FStmt->Bind(i, values[slotOf[i]].Value);
    if (FConnection->OnTrace)
      FConnection->Trace(SqlExpandMacros(FSql, FMacros));
    FStmt->Execute();
    // Copied now, because Execute may finish the statement before the caller asks for the counts.
    FColumnCount = FStmt->ColumnCount();
    FRowsAffected = FStmt->RowsAffected();
    FLastInsertId = FStmt->LastInsertId();
  } catch (const EDatabaseError &e) {
    FActive = false;
    FEof = true;
    FConnection->HandleError(e);
    throw;
  }
}

void TDbQuery::Open()
{
  Run();
  // Set before Next, which fetches nothing while the query is inactive.
  FActive = true;
  Next();
}

qint64 TDbQuery::Execute()
{
  Run();
  FActive = false;
  FEof = true;
  // Rows of a statement run this way are not read, so its result set is released at once.
  if (FStmt->ColumnCount() > 0)
    FStmt->Finish();
  return FRowsAffected;
}

void TDbQuery::Next()
{
  if (!FActive || !FStmt) {
    FEof = true;
    return;
  }
  try {
    FEof = !FStmt->Fetch();
  } catch (const EDatabaseError &e) {
    FEof = true;
    FActive = false;
    if (FConnection)
      FConnection->HandleError(e);
    throw;
  }
}

void TDbQuery::Close()
{
  // The statement stays prepared; the next Open only binds and executes it again.
  if (FStmt)
    FStmt->Finish();
  FActive = false;
  FEof = true;
}

int TDbQuery::FieldCount() const
{
  return FStmt ? FStmt->ColumnCount() : 0;
}

QString TDbQuery::FieldName(int i) const
{
  return FStmt ? FStmt->ColumnName(i) : QString();
}

void TDbQuery::KnowFields() const
{
  // Read when a field is first asked by name (most are read by position);
  // some engines know their columns only once the statement ran.
  FFieldsKnown = true;
  for (int i = 0; i < FStmt->ColumnCount(); ++i) {
    const QString name = FStmt->ColumnName(i);
    const QString key = name.toUpper();
    // With two columns named ID the first one wins; the second can be read by position only.
    if (!FFieldIndex.contains(key)) {
      FFieldIndex.insert(key, i);
      FFieldExact.append({name, i});
    }
  }
}

int TDbQuery::FieldIndex(const QString &name) const
{
  if (!FFieldsKnown) {
    if (!FStmt)
      return -1;
    KnowFields();
  }
  // Names are mostly asked as the query spells them: a scan of the names
  // costs less than hashing or an upper-case copy of each one asked.
  for (const TFieldName &f : FFieldExact)
    if (f.Name.size() == name.size() && f.Name == name)
      return f.Index;
  return FFieldIndex.value(name.toUpper(), -1);
}

QVariant TDbQuery::Field(int i) const
{
  // Before Open, past the last row or for a position out of range the result is an invalid
  // QVariant, not an error.
  if (!Readable(i))
    return QVariant();
  return FStmt->Column(i);
}

QVariant TDbQuery::Field(const QString &name) const
{
  const int i = FieldIndex(name);
  if (i < 0)
    throw EDatabaseError(QStringLiteral("Zapytanie nie zawiera pola \"%1\".").arg(name));
  return Field(i);
}
