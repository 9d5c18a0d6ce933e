/*
 * Rewrites SQL text by scanning it left to right and building a new string. The scanners share
 * SkipQuoted, which steps over literals, quoted identifiers and comments so that braces, colons
 * and macro signs inside them stay plain text. SqlEngineText chains the passes in a fixed order,
 * conditionals, then escapes, then parameters, and remembers the result per thread and dialect.
 * Macros are not part of that chain, so SqlExpandMacros has to run before it.
 */
#include "platform/sqltext.h"

#include <QHash>

namespace {

bool IsNameStart(QChar c)
{
  return c.isLetter() || c == QLatin1Char('_');
}
bool IsNameChar(QChar c)
{
  return c.isLetterOrNumber() || c == QLatin1Char('_');
}

// When text[i] opens a literal, quoted identifier or comment, the index just
// past its end; otherwise i itself.
qsizetype SkipQuoted(const QString &text, qsizetype i, TSqlDialect dialect)
{
  const qsizetype n = text.size();
  const QChar c = text[i];
  if (c == QLatin1Char('\'') || c == QLatin1Char('"') || c == QLatin1Char('`')) {
    qsizetype j = i + 1;
    while (j < n) {
      // Backslash escapes count for MySQL strings but not inside backquotes: in 'a\'b' the second
      // quote does not end the literal. A trailing backslash takes j past n, which ends the loop
      // and still returns n.
      if (dialect == TSqlDialect::MySQL && c != QLatin1Char('`') && text[j] == QLatin1Char('\\')) {
        j += 2;
        continue;
      }
      if (text[j] == c) {
        // A doubled quote stands for one quote inside the literal, so 'it''s' is skipped as a
        // single piece.
        if (j + 1 < n && text[j + 1] == c) {
          j += 2;
          continue;
        }
        return j + 1;
      }
      ++j;
    }
    // An unclosed quote runs to the end of the text.
    return n;
  }
  if (c == QLatin1Char('-') && i + 1 < n && text[i + 1] == QLatin1Char('-')) {
    qsizetype j = text.indexOf(QLatin1Char('\n'), i);
    // The newline is left for the caller, so dropping or copying the comment leaves the line break
    // to the ordinary scan.
    return j < 0 ? n : j;
  }
  if (c == QLatin1Char('/') && i + 1 < n && text[i + 1] == QLatin1Char('*')) {
    qsizetype j = text.indexOf(QLatin1String("*/"), i + 2);
    return j < 0 ? n : j + 2;
  }
  return i;
}

QString DialectName(TSqlDialect d)
{
  return d == TSqlDialect::SQLite ? QStringLiteral("SQLITE") : QStringLiteral("MYSQL");
}

} // namespace

QString SqlApplyConditionals(const QString &text, TSqlDialect dialect)
{
  if (!text.contains(QLatin1Char('{')))
    return text;
  QString out;
  out.reserve(text.size());
  // One entry per open section: whether its text is kept.
  QList<bool> open;
  // Text is kept when every enclosing section is. For MySQL, "{if SQLITE}A{if MYSQL}B{fi}{fi}C"
  // gives "C": B matches its own section but sits inside a dropped one.
  auto keeping = [&] {
    for (bool b : open)
      if (!b)
        return false;
    return true;
  };
  const qsizetype n = text.size();
  qsizetype i = 0;
  while (i < n) {
    // Runs in dropped sections too, so a "{fi}" inside a literal or comment does not close the
    // section.
    qsizetype j = SkipQuoted(text, i, dialect);
    if (j != i) {
      if (keeping())
        out += QStringView(text).mid(i, j - i);
      i = j;
      continue;
    }
    if (text[i] == QLatin1Char('{')) {
      qsizetype close = text.indexOf(QLatin1Char('}'), i);
      if (close > 0) {
        const QString inner = text.mid(i + 1, close - i - 1).trimmed();
        if (inner.startsWith(QLatin1String("if "), Qt::CaseInsensitive)) {
          const QString name = inner.mid(3).trimmed();
          open.append(name.compare(DialectName(dialect), Qt::CaseInsensitive) == 0);
          i = close + 1;
          continue;
        }
        // A "{fi}" with no open section, like other brace texts such as "{fn ...}", is copied as
        // it stands; SqlExpandEscapes handles the latter afterwards.
        if (inner.compare(QLatin1String("fi"), Qt::CaseInsensitive) == 0 && !open.isEmpty()) {
          open.removeLast();
          i = close + 1;
          continue;
        }
      }
    }
    if (keeping())
      out += text[i];
    ++i;
  }
  return out;
}

QString SqlExpandEscapes(const QString &text, TSqlDialect dialect)
{
  if (!text.contains(QLatin1Char('{')))
    return text;
  QString out;
  out.reserve(text.size());
  const qsizetype n = text.size();
  qsizetype i = 0;
  while (i < n) {
    qsizetype j = SkipQuoted(text, i, dialect);
    if (j != i) {
      out += QStringView(text).mid(i, j - i);
      i = j;
      continue;
    }
    if (text[i] == QLatin1Char('{')) {
      qsizetype close = text.indexOf(QLatin1Char('}'), i);
      if (close > 0) {
        const QString inner = text.mid(i + 1, close - i - 1).trimmed();
        if (inner.startsWith(QLatin1String("fn "), Qt::CaseInsensitive)) {
          const QString call = inner.mid(3).trimmed();
          // Without a parenthesis indexOf gives -1 and left(-1) returns the whole text, so "{fn
          // NOW}" is treated like "{fn NOW()}".
          QString fn = call.left(call.indexOf(QLatin1Char('('))).trimmed();
          if (fn.compare(QLatin1String("NOW"), Qt::CaseInsensitive) == 0)
            out += dialect == TSqlDialect::SQLite
                       ? QStringLiteral("strftime('%Y-%m-%d %H:%M:%S','now','localtime')")
                       : QStringLiteral("NOW()");
          else
            out += call;
          i = close + 1;
          continue;
        }
      }
    }
    out += text[i];
    ++i;
  }
  return out;
}

QString SqlExpandMacros(const QString &text, const QMap<QString, QString> &macros)
{
  if (macros.isEmpty())
    return text;
  // Names are compared in upper case; of two keys that differ in case alone, the later in map
  // order wins.
  QMap<QString, QString> upper;
  for (auto it = macros.begin(); it != macros.end(); ++it)
    upper.insert(it.key().toUpper(), it.value());
  QString out;
  out.reserve(text.size());
  const qsizetype n = text.size();
  qsizetype i = 0;
  while (i < n) {
    qsizetype j = SkipQuoted(text, i, TSqlDialect::SQLite);
    if (j != i) {
      out += QStringView(text).mid(i, j - i);
      i = j;
      continue;
    }
    const QChar c = text[i];
    if ((c == QLatin1Char('&') || c == QLatin1Char('!')) && i + 1 < n && IsNameStart(text[i + 1])) {
      qsizetype k = i + 1;
      // The longest run of name characters is looked up: with TAB defined, "&TAB1" searches for
      // TAB1 and stays unchanged.
      while (k < n && IsNameChar(text[k]))
        ++k;
      auto it = upper.constFind(text.mid(i + 1, k - i - 1).toUpper());
      if (it != upper.constEnd()) {
        out += it.value();
        // Scanning goes on after the name, not in the inserted text, so a macro mentioned inside
        // another macro's text is not expanded.
        i = k;
        continue;
      }
    }
    out += c;
    ++i;
  }
  return out;
}

TSqlParamText SqlPositionalParams(const QString &text, TSqlDialect dialect)
{
  TSqlParamText r;
  if (!text.contains(QLatin1Char(':'))) {
    r.Sql = text;
    return r;
  }
  r.Sql.reserve(text.size());
  const qsizetype n = text.size();
  qsizetype i = 0;
  while (i < n) {
    qsizetype j = SkipQuoted(text, i, dialect);
    if (j != i) {
      r.Sql += QStringView(text).mid(i, j - i);
      i = j;
      continue;
    }
    const QChar c = text[i];
    // "::" and ":=" are operators, not parameters.
    if (c == QLatin1Char(':') && i + 1 < n && IsNameStart(text[i + 1]) &&
        (i == 0 || text[i - 1] != QLatin1Char(':'))) {
      // "A = :id OR B = :id" becomes "A = ? OR B = ?" with Names id, id. A time such as 12:30 is
      // left alone, as a digit cannot start a name.
      qsizetype k = i + 1;
      while (k < n && IsNameChar(text[k]))
        ++k;
      r.Names.append(text.mid(i + 1, k - i - 1));
      r.Sql += QLatin1Char('?');
      i = k;
      continue;
    }
    r.Sql += c;
    ++i;
  }
  return r;
}

TSqlParamText SqlEngineText(const QString &text, TSqlDialect dialect)
{
  // Texts built with values in them would fill it: dropped whole when full.
  constexpr qsizetype KKept = 512;
  thread_local QHash<QString, TSqlParamText> kept[2];
  // The same text can give different results per dialect, hence two tables; being thread_local,
  // they need no lock.
  QHash<QString, TSqlParamText> &forDialect = kept[dialect == TSqlDialect::MySQL ? 1 : 0];
  if (const auto it = forDialect.constFind(text); it != forDialect.cend())
    return *it;
  if (forDialect.size() >= KKept)
    forDialect.clear();
  // Conditionals go first so that parameters in a dropped section leave neither a marker nor a
  // name.
  return *forDialect.insert(
      text,
      SqlPositionalParams(SqlExpandEscapes(SqlApplyConditionals(text, dialect), dialect), dialect));
}

qsizetype SqlFindSeparator(const QString &text, qsizetype from, const QString &separator,
                           TSqlDialect dialect)
{
  const qsizetype n = text.size();
  qsizetype i = from;
  while (i < n) {
    qsizetype j = SkipQuoted(text, i, dialect);
    if (j != i) {
      i = j;
      continue;
    }
    // Tested after SkipQuoted, so a separator inside a literal or comment is passed over.
    if (QStringView(text).mid(i).startsWith(separator, Qt::CaseInsensitive))
      return i;
    ++i;
  }
  return -1;
}

bool SqlIsBlank(const QString &text)
{
  const qsizetype n = text.size();
  qsizetype i = 0;
  while (i < n) {
    const QChar c = text[i];
    if (c.isSpace() || c == QLatin1Char(';')) {
      ++i;
      continue;
    }
    const bool comment = (c == QLatin1Char('-') && i + 1 < n && text[i + 1] == QLatin1Char('-')) ||
                         (c == QLatin1Char('/') && i + 1 < n && text[i + 1] == QLatin1Char('*'));
    if (!comment)
      return false;
    // Just comments reach this call, and they are skipped alike in both dialects, so the dialect
    // given does not matter.
    i = SkipQuoted(text, i, TSqlDialect::SQLite);
  }
  return true;
}
