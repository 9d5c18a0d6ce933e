/*
 * Builds the quoted name in one pass: a`b comes out as `a``b`, and an empty name as ``.
 */
#include "platform/sqlquote.h"

QString DbQuoteIdentifier(const QString &name)
{
  QString result;
  result.reserve(name.size() + 2);
  result += QLatin1Char('`');
  for (QChar c : name) {
    if (c == QLatin1Char('`'))
      result += QLatin1Char('`');
    result += c;
  }
  result += QLatin1Char('`');
  return result;
}
