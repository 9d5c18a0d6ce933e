/*
 * Turns a database value into the text of a grid cell. The variant's type picks the form, and the
 * shared format settings give the date patterns and the separator. GridAmountText handles money
 * and hands back to GridValueText what it cannot show as an amount.
 */
#include "core/gridtext.h"

#include "core/formatsettings.h"
#include "core/helpers.h"

#include <QDateTime>

#include <cmath>

QString GridValueText(const QVariant &Value)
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
  case QMetaType::Float:
    return StoredNumberText(Value.toDouble(), f.DecimalSeparator);
  case QMetaType::Bool:
    return QString();
  // Digits only, as the field holds them: a locale's group separator would
  // keep a typed 12345 from finding the row.
  case QMetaType::Int:
  case QMetaType::LongLong:
  case QMetaType::Short:
  case QMetaType::Char:
  case QMetaType::SChar:
    return QString::number(Value.toLongLong());
  case QMetaType::UInt:
  case QMetaType::ULongLong:
  case QMetaType::UShort:
  case QMetaType::UChar:
    return QString::number(Value.toULongLong());
  case QMetaType::QString:
    return Value.toString();
  default:
    return Value.toString();
  }
}

QString GridAmountText(const QVariant &Value)
{
  if (Value.isNull())
    return QString();
  bool ok = false;
  const double d = Value.toDouble(&ok);
  // Currency counts ten-thousandths in 64 bits, which ends near 9.22e14. Larger values, infinities
  // and texts that are no number are therefore shown as plain values.
  if (!ok || !std::isfinite(d) || std::fabs(d) >= 9.0e14)
    return GridValueText(Value);
  // Two decimals, no currency symbol, and a zero is written out rather than left blank.
  return FormatAmount(Currency::FromDouble(d), true, false, false);
}
