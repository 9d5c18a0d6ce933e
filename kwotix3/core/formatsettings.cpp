#include "core/formatsettings.h"

#include <QLocale>

TFormatSettings &FormatSettings()
{
  static TFormatSettings settings = [] {
    TFormatSettings s;
    const QString dp = QLocale::system().decimalPoint();
    s.DecimalSeparator = dp.isEmpty() ? QChar('.') : dp.at(0);
    return s;
  }();
  return settings;
}
