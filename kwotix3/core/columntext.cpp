/*
 * Settles the form in which a value is written to a column and kept in the row, going by the type
 * word that columnbounds reads from the schema. Texts are cleaned by the column's kind, while a
 * numeric column turns a number given as text into an integer or a double. The last functions
 * compare a field's text with the stored value, so that an untouched field writes back exactly
 * what was there.
 */
#include "core/columntext.h"

#include "core/columnbounds.h"

TColumnTextKind ColumnTextKind(const QString &Table, const QString &Column)
{
  // Tested before the type, so the password stays exact even if its column is a CHAR. A column the
  // schema does not declare has an empty type and falls to Memo.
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

namespace {

enum class TNumberColumn { None, Integer, Decimal };

TNumberColumn NumberColumn(const QString &Table, const QString &Column)
{
  const QString t = ColumnTypeName(Table, Column);
  // The ending covers TINYINT, SMALLINT and BIGINT as well as INT; INTEGER ends differently and
  // needs its own test.
  if (t.endsWith(QLatin1String("INT")) || t == QLatin1String("INTEGER"))
    return TNumberColumn::Integer;
  if (t == QLatin1String("DECIMAL") || t == QLatin1String("NUMERIC") ||
      t == QLatin1String("DOUBLE") || t == QLatin1String("FLOAT") || t == QLatin1String("REAL"))
    return TNumberColumn::Decimal;
  return TNumberColumn::None;
}

// The significant digits of a plain decimal text ("-0012.5000": 3); -1 for
// a text that is no such number.
int SignificantDigits(QStringView Text)
{
  // The point is checked but not kept among the digits, so zeros at the end of a whole number are
  // dropped too: "100" counts 1 and "0.00" counts 0. An exponent such as "1e5" gives -1.
  qsizetype i = Text.startsWith(u'-') || Text.startsWith(u'+') ? 1 : 0;
  QString digits;
  bool point = false;
  for (; i < Text.size(); ++i) {
    const QChar c = Text[i];
    if (c == u'.' && !point)
      point = true;
    else if (c.isDigit() && c.unicode() < 128)
      digits += c;
    else
      return -1;
  }
  if (digits.isEmpty())
    return -1;
  qsizetype first = 0, last = digits.size();
  while (first < last && digits[first] == u'0')
    ++first;
  while (last > first && digits[last - 1] == u'0')
    --last;
  return int(last - first);
}

// A number's text as the numeric column is read back: see ColumnValue.
QVariant NumberOfText(TNumberColumn Kind, const QString &Text)
{
  const QString t = Text.trimmed();
  bool ok = false;
  // A fraction is not cut off for an integer column: "12.5" fails to convert and is returned as
  // the text it was.
  if (Kind == TNumberColumn::Integer) {
    const qint64 n = t.toLongLong(&ok);
    return ok ? QVariant(n) : QVariant(Text);
  }
  // A 16-digit number may change on its way through a double, so it stays text.
  if (SignificantDigits(t) < 0 || SignificantDigits(t) > 15)
    return QVariant(Text);
  const double d = t.toDouble(&ok);
  return ok ? QVariant(d + 0.0) : QVariant(Text); // never a negative zero
}

} // namespace

QVariant ColumnValue(const QString &Table, const QString &Column, const QVariant &Value)
{
  if (Value.typeId() != QMetaType::QString)
    return Value;
  if (const TNumberColumn k = NumberColumn(Table, Column); k != TNumberColumn::None)
    return NumberOfText(k, Value.toString());
  return ColumnText(Table, Column, Value.toString());
}

QVariant ColumnNumber(const QString &Table, const QString &Column, Currency Value)
{
  // Goes by way of the text, which ToString writes with the "." that NumberOfText expects; both
  // ways of writing a number thus share one set of rules.
  const TNumberColumn k = NumberColumn(Table, Column);
  if (k == TNumberColumn::None)
    return QVariant(Value.ToString());
  return NumberOfText(k, Value.ToString());
}

bool ColumnTextIsBlank(const QString &Table, const QString &Column, const QString &Text)
{
  return TextIsBlank(ColumnText(Table, Column, Text));
}

bool ShowsStoredText(const QVariant &Stored, const QString &Typed)
{
  // Works on a copy, leaving Stored as it is. Only CR LF pairs are changed: a stored "a\r\nb"
  // equals a typed "a\nb", but a lone CR still counts as a difference.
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
