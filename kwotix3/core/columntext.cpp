#include "core/columntext.h"

#include "core/appschema.h"

#include <QFile>
#include <QRegularExpression>
#include <QSet>

namespace {

QString Key(const QString &Table, const QString &Column)
{
  return Table.toLower() + QLatin1Char('.') + Column.toLower();
}

// The CHAR(n) columns of the MariaDB schema script.
QSet<QString> ReadCharColumns()
{
  QSet<QString> r;
  QFile f(kwschema::CreateMysql);
  if (!f.open(QIODevice::ReadOnly))
    return r;
  static const QRegularExpression table(
      QStringLiteral(R"(^\s*CREATE\s+TABLE\s+(?:IF\s+NOT\s+EXISTS\s+)?`?(\w+)`?)"),
      QRegularExpression::CaseInsensitiveOption);
  static const QRegularExpression column(QStringLiteral(R"(^\s*`?(\w+)`?\s+CHAR\s*\()"),
                                         QRegularExpression::CaseInsensitiveOption);
  QString current;
  for (const QString &line : QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'))) {
    if (const auto m = table.match(line); m.hasMatch())
      current = m.captured(1);
    else if (const auto c = column.match(line); c.hasMatch() && !current.isEmpty())
      r.insert(Key(current, c.captured(1)));
  }
  return r;
}

} // namespace

TColumnTextKind ColumnTextKind(const QString &Table, const QString &Column)
{
  static const QSet<QString> charColumns = ReadCharColumns();
  const QString k = Key(Table, Column);
  if (k == QLatin1String("user.pass"))
    return TColumnTextKind::Exact;
  return charColumns.contains(k) ? TColumnTextKind::Line : TColumnTextKind::Memo;
}

QString ColumnText(const QString &Table, const QString &Column, const QString &Text)
{
  return ColumnText(Text, ColumnTextKind(Table, Column));
}

QVariant ColumnValue(const QString &Table, const QString &Column, const QVariant &Value)
{
  if (Value.typeId() != QMetaType::QString)
    return Value;
  return ColumnText(Table, Column, Value.toString());
}
