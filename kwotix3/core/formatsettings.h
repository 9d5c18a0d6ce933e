#pragma once

#include <QChar>
#include <QString>

// The program-wide number and date formats that text conversions of settings
// values use. The main window puts year-month-day with "-" in force; the
// decimal separator starts as the system's.
struct TFormatSettings
{
  QChar DecimalSeparator;
  QString ShortDateFormat = QStringLiteral("yyyy-MM-dd"); // QDate format
  QString LongTimeFormat = QStringLiteral("HH:mm:ss");    // QTime format
};

// The one instance in force; callers may change its fields.
TFormatSettings &FormatSettings();
