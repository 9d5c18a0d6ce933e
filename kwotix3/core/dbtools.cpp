/*
 * Turns names, texts, bytes and filter conditions into pieces of SQL. Names are quoted and strings
 * written in the form the engine reads, while filter values stay out of the SQL text:
 * BuildFilterClause gives each one a numbered parameter, and OpenFilteredQuery binds them after
 * setting the FILTER macro.
 */
#include "core/dbtools.h"

#include "core/exception.h"
#include "platform/dbquery.h"
#include "platform/sqlquote.h"

#include <algorithm>

bool TIntList::HasValue(int32_t value) const
{
  return std::find(FItems.begin(), FItems.end(), value) != FItems.end();
}

QString QuoteSqlIdentifier(const QString &name)
{
  if (name.contains(QChar(0)))
    throw Exception(QStringLiteral("Nazwa w SQL nie może zawierać znaku NUL"));
  return DbQuoteIdentifier(name);
}

QString QuoteSqlString(const QString &text, TSqlDialect dialect)
{
  if (dialect == TSqlDialect::MySQL)
    return QuoteSqlStringEscaped(text);
  auto quote = [](QString part) {
    part.replace(QLatin1Char('\''), QLatin1String("''"));
    return QLatin1Char('\'') + part + QLatin1Char('\'');
  };
  if (!text.contains(QChar(0)))
    return quote(text);
  // SQLite ends a literal at a NUL; join the pieces around it instead.
  QStringList parts;
  // The text a, NUL, b becomes ('a'||char(0)||'b'). The parentheses keep the joined pieces one
  // operand inside a larger expression.
  for (const QString &p : text.split(QChar(0)))
    parts << quote(p);
  return QLatin1Char('(') + parts.join(QLatin1String("||char(0)||")) + QLatin1Char(')');
}

QString QuoteSqlStringEscaped(const QString &text)
{
  QString s;
  // Room for the text and its two quotes; escapes may make the string grow further.
  s.reserve(text.size() + 2);
  s += QLatin1Char('\'');
  for (QChar c : text) {
    switch (c.unicode()) {
    case '\'':
      s += QLatin1String("''");
      break;
    case '\\':
      s += QLatin1String("\\\\");
      break;
    case '\t':
      s += QLatin1String("\\t");
      break;
    case '\n':
      s += QLatin1String("\\n");
      break;
    case '\r':
      s += QLatin1String("\\r");
      break;
    case 0:
      s += QLatin1String("\\0");
      break;
    case 26:
      s += QLatin1String("\\Z");
      break;
    default:
      s += c;
    }
  }
  s += QLatin1Char('\'');
  return s;
}

QString SqlHexLiteral(const void *bytes, int count)
{
  // A null pointer or a count of 0 or less gives an empty array, written as X''.
  const QByteArray b(static_cast<const char *>(bytes), count > 0 && bytes ? count : 0);
  return SqlHexLiteral(b);
}

QString SqlHexLiteral(const QByteArray &bytes)
{
  return QStringLiteral("X'") + QString::fromLatin1(bytes.toHex().toUpper()) + QLatin1Char('\'');
}

TFilterClause BuildFilterClause(const std::vector<TFilterRecord> &conditions)
{
  static const QStringList allowed = {
      QStringLiteral("="),  QStringLiteral("<>"),   QStringLiteral("!="),
      QStringLiteral("<"),  QStringLiteral("<="),   QStringLiteral(">"),
      QStringLiteral(">="), QStringLiteral("LIKE"), QStringLiteral("NOT LIKE")};
  TFilterClause out;
  for (size_t i = 0; i < conditions.size(); ++i) {
    const TFilterRecord &c = conditions[i];
    // Outer blanks go and inner runs shrink to one, so " not   like " matches NOT LIKE. This
    // checked form, not the caller's text, enters the SQL.
    const QString oper = c.Oper.simplified().toUpper();
    if (!allowed.contains(oper))
      throw Exception(QString::fromUtf8("Nieprawidłowy operator filtru: \"%1\"").arg(c.Oper));
    if (c.Name.isEmpty())
      throw Exception(QString::fromUtf8("Filtr bez nazwy kolumny"));
    QStringList parts;
    // Each part is quoted by itself: a.b becomes `a`.`b`, a table and its column, not one name
    // with a dot in it.
    for (const QString &p : c.Name.split(QLatin1Char('.')))
      parts << QuoteSqlIdentifier(p);
    // Numbered by position, so two conditions on the same column keep separate values.
    const QString param = QStringLiteral("p%1").arg(i);
    out.Sql += (i == 0 ? QStringLiteral("WHERE ") : QStringLiteral(" AND ")) +
               parts.join(QLatin1Char('.')) + QLatin1Char(' ') + oper + QStringLiteral(" :") +
               param;
    out.Params.append({param, c.Value});
  }
  return out;
}

void OpenFilteredQuery(TDbQuery &query, const std::vector<TFilterRecord> &conditions)
{
  const TFilterClause clause = BuildFilterClause(conditions);
  query.Close();
  // Parameters of the last run go first: a filter cut from three conditions to one would otherwise
  // leave p1 and p2 bound.
  query.ClearParams();
  query.SetMacro(QStringLiteral("FILTER"), clause.Sql);
  for (const auto &[name, value] : clause.Params)
    query.Bind(name, value);
  query.Open();
}
