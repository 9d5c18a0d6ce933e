#include "core/gridtext.h"

#include "core/formatsettings.h"

#include <QDateTime>

QString GridValueText(const QVariant &Value, const QLocale &Locale)
{
  if (Value.isNull())
    return QString();
  const TFormatSettings &f = FormatSettings();
  switch (Value.typeId()) {
  case QMetaType::QDate:
    return Value.toDate().toString(f.ShortDateFormat);
  case QMetaType::QDateTime:
    return Value.toDateTime().toString(f.ShortDateFormat + u' ' + f.LongTimeFormat);
  case QMetaType::QTime:
    return Value.toTime().toString(f.LongTimeFormat);
  case QMetaType::Double:
  case QMetaType::Float: {
    QString t = QString::number(Value.toDouble(), 'f', QLocale::FloatingPointShortest);
    t.replace(u'.', f.DecimalSeparator);
    return t;
  }
  case QMetaType::Bool:
    return QString();
  case QMetaType::Int:
  case QMetaType::LongLong:
  case QMetaType::Short:
  case QMetaType::Char:
  case QMetaType::SChar:
    return Locale.toString(Value.toLongLong());
  case QMetaType::UInt:
  case QMetaType::ULongLong:
  case QMetaType::UShort:
  case QMetaType::UChar:
    return Locale.toString(Value.toULongLong());
  case QMetaType::QString:
    return Value.toString();
  default:
    return Value.toString();
  }
}
