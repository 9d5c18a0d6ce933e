#include "core/columntext.h"

#include "core/columnbounds.h"

TColumnTextKind ColumnTextKind(const QString &Table, const QString &Column)
{
  if (Table.compare(QLatin1String("user"), Qt::CaseInsensitive) == 0 &&
      Column.compare(QLatin1String("pass"), Qt::CaseInsensitive) == 0)
    return TColumnTextKind::Exact;
  return ColumnTypeName(Table, Column) == QLatin1String("CHAR") ? TColumnTextKind::Line
                                                                : TColumnTextKind::Memo;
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

bool ColumnTextIsBlank(const QString &Table, const QString &Column, const QString &Text)
{
  return TextIsBlank(ColumnText(Table, Column, Text));
}

bool ShowsStoredText(const QVariant &Stored, const QString &Typed)
{
  return QString(Stored.toString()).replace(QStringLiteral("\r\n"), QStringLiteral("\n")) == Typed;
}

QVariant KeptText(const QVariant &Stored, const QString &Typed)
{
  return ShowsStoredText(Stored, Typed) ? Stored : QVariant(Typed);
}

QString KeptText(const QString &Stored, const QString &Typed)
{
  return ShowsStoredText(Stored, Typed) ? Stored : Typed;
}
