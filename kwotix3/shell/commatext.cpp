/*
 * Converts between a list of strings and one line of comma text. SplitCommaText scans once from
 * left to right, taking a quoted or a plain item and then its separator, and JoinCommaText quotes
 * what that scan would otherwise break apart.
 */
#include "shell/commatext.h"

namespace {

bool IsBlank(QChar c)
{
  return c.unicode() > 0 && c.unicode() <= u' ';
}

} // namespace

QStringList SplitCommaText(const QString &Text)
{
  QStringList out;
  const qsizetype n = Text.size();
  qsizetype i = 0;
  while (i < n && IsBlank(Text[i]))
    ++i;
  while (i < n) {
    QString item;
    if (Text[i] == u'"') {
      ++i;
      while (i < n) {
        if (Text[i] == u'"') {
          // A doubled quote adds one quote and the item goes on; a single one closes it. A missing
          // closing quote lets the item run to the end of the text.
          if (i + 1 < n && Text[i + 1] == u'"') {
            item += u'"';
            i += 2;
            continue;
          }
          ++i;
          break;
        }
        item += Text[i++];
      }
    } else {
      const qsizetype start = i;
      while (i < n && !IsBlank(Text[i]) && Text[i] != u',')
        ++i;
      item = Text.mid(start, i - start);
    }
    out.append(item);
    while (i < n && IsBlank(Text[i]))
      ++i;
    if (i < n && Text[i] == u',') {
      if (i + 1 == n)
        out.append(QString()); // a trailing comma ends with an empty item
      ++i;
      while (i < n && IsBlank(Text[i]))
        ++i;
    }
  }
  return out;
}

QString JoinCommaText(const QStringList &Items)
{
  // A single empty item would join to an empty text, which splits into no items at all.
  if (Items.size() == 1 && Items[0].isEmpty())
    return QStringLiteral("\"\"");
  QStringList parts;
  for (const QString &s : Items) {
    bool quote = false;
    for (QChar c : s)
      if (c.unicode() <= u' ' || c == u',' || c == u'"') {
        quote = true;
        break;
      }
    if (quote) {
      QString q = s;
      q.replace(QLatin1String("\""), QLatin1String("\"\""));
      parts.append(u'"' + q + u'"');
    } else {
      parts.append(s);
    }
  }
  return parts.join(u',');
}
