#include "core/storedkeys.h"

#include "platform/dbconnection.h"
#include "platform/dbquery.h"
#include "platform/sqlquote.h"

std::optional<QString> StoredDokNumberByGuid(TDbConnection &c, const QString &Guid)
{
  // A GUID is ASCII: SQLite's NOCASE folds all its letters.
  TDbQuery q(&c);
  q.SetSQL(
      QStringLiteral("select numer from dokument where guid = :g{if SQLITE} collate nocase{fi}"));
  q.Bind(QStringLiteral("g"), Guid);
  q.Open();
  if (q.Eof())
    return std::nullopt;
  return q.AsString(0);
}

namespace {

// What the collation gives no weight: controls other than line ends and
// tabs, and the format characters of its Unicode version but the soft
// hyphen (a zero width space, a direction mark, a byte order mark).
bool WithoutWeight(QChar ch)
{
  const char16_t c = ch.unicode();
  if (ch.category() == QChar::Other_Control)
    return !(c >= 0x09 && c <= 0x0D) && c != 0x85;
  return ch.category() == QChar::Other_Format && c != 0xAD &&
         QChar::unicodeVersion(c) <= QChar::Unicode_4_0;
}

} // namespace

QString DictionaryKey(const QString &Text)
{
  QString t = Text;
  // PAD SPACE: blanks at the end do not count.
  while (t.endsWith(QLatin1Char(' ')))
    t.chop(1);
  // Compatibility forms ("²", "ﬁ") as their letters, accents apart from them.
  t = t.normalized(QString::NormalizationForm_KD);
  QString key;
  key.reserve(t.size());
  for (const QChar ch : t) {
    // Accents; other characters count (a soft hyphen, a tab).
    if (ch.category() == QChar::Mark_NonSpacing || ch.category() == QChar::Mark_Enclosing ||
        WithoutWeight(ch))
      continue;
    // Letters the collation expands.
    if (ch == QChar(0x00DF) || ch == QChar(0x1E9E))
      key += QStringLiteral("ss");
    else if (ch == QChar(0x0152) || ch == QChar(0x0153))
      key += QStringLiteral("oe");
    else
      key += ch;
  }
  return key.toCaseFolded();
}

std::optional<QString> StoredDictionaryEntry(TDbConnection &c, const QString &Table,
                                             const QString &Column, const QString &Text,
                                             const QString &KeyColumn, const QVariant &Except)
{
  const QString column = DbQuoteIdentifier(Column), table = DbQuoteIdentifier(Table);
  const QString key = KeyColumn.isEmpty() ? QString() : DbQuoteIdentifier(KeyColumn);
  TDbQuery q(&c);
  if (c.Dialect() == TSqlDialect::MySQL) {
    q.SetSQL(QStringLiteral("select %1 from %2 where %1 = :t").arg(column, table) +
             (key.isEmpty() ? QString() : QStringLiteral(" and %1 <> :k").arg(key)));
    q.Bind(QStringLiteral("t"), Text);
    if (!key.isEmpty())
      q.Bind(QStringLiteral("k"), Except);
    q.Open();
    if (q.Eof())
      return std::nullopt;
    return q.AsString(0);
  }
  // The dictionaries are small: every entry is read and compared here.
  q.SetSQL(QStringLiteral("select %1%2 from %3")
               .arg(column, key.isEmpty() ? QString() : QStringLiteral(", ") + key, table));
  const QString wanted = DictionaryKey(Text);
  for (q.Open(); !q.Eof(); q.Next()) {
    if (!key.isEmpty() && q.AsString(1) == Except.toString())
      continue;
    if (DictionaryKey(q.AsString(0)) == wanted)
      return q.AsString(0);
  }
  return std::nullopt;
}
