#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <QVariant>

#include "platform/sqltext.h" // TSqlDialect

#include <cstdint>
#include <vector>

class TDbQuery;

// A list of 32-bit integers in insertion order.
class TIntList
{
public:
  int Count() const { return static_cast<int>(FItems.size()); }
  void Add(int32_t value) { FItems.push_back(value); }
  void Insert(int index, int32_t value) { FItems.insert(FItems.begin() + index, value); }
  void Delete(int index) { FItems.erase(FItems.begin() + index); }
  int32_t operator[](int index) const { return FItems.at(index); }
  bool HasValue(int32_t value) const;
  void Clear() { FItems.clear(); }

private:
  std::vector<int32_t> FItems;
};

// The name between backquotes, a backquote inside doubled. A NUL, which no
// engine allows in a name, raises.
QString QuoteSqlIdentifier(const QString &name);
// A string literal that stands for exactly the text on the given engine.
// SQLite: quotes doubled (a NUL is joined in as char(0)); MySQL: the escaped
// form below, which holds under either backslash mode.
QString QuoteSqlString(const QString &text, TSqlDialect dialect = TSqlDialect::SQLite);
// The form of MySQL dumps: quote doubled, backslash doubled, tab, line feed,
// carriage return, NUL and Ctrl-Z as backslash escapes.
QString QuoteSqlStringEscaped(const QString &text);
// X'...' with uppercase hex pairs.
QString SqlHexLiteral(const QByteArray &bytes);
QString SqlHexLiteral(const void *bytes, int count);

// One condition of a filter: column, comparison, value.
struct TFilterRecord
{
  QString Name;
  QVariant Value;
  QString Oper;
};

struct TFilterClause
{
  QString Sql;                            // "WHERE `a` = :p0 AND `b` > :p1", or empty
  QList<QPair<QString, QVariant>> Params; // ("p0", value), ...
};

// Builds the WHERE clause of a filtered query: the values become parameters
// p0, p1, ...; the column is quoted (a dotted name part by part); the operator
// must be one of = <> != < <= > >= LIKE, NOT LIKE (any case), else it raises.
TFilterClause BuildFilterClause(const std::vector<TFilterRecord> &conditions);

// Closes the query, clears its parameters, puts the clause into its macro
// "FILTER" (empty without conditions), binds the values and opens it. The
// query's SQL holds "&FILTER" where the clause belongs.
void OpenFilteredQuery(TDbQuery &query, const std::vector<TFilterRecord> &conditions);
