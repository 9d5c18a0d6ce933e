#pragma once

#include <QChar>
#include <QString>

#include <functional>
#include <optional>

// The program-wide number, currency and date formats. The main window puts
// year-month-day with "-" in force; the decimal separator starts as the
// system's. ChangeLocales switches the currency part (symbol, patterns and
// both separators) to a row of the currency table. DateFormatSettings is the
// fixed year-month-day format that files and document bodies are read with,
// whatever the user's locale.
struct TFormatSettings
{
  QChar DecimalSeparator = u'.';
  QString ShortDateFormat = QStringLiteral("yyyy-MM-dd"); // QDate format
  QString LongTimeFormat = QStringLiteral("HH:mm:ss");    // QTime format
  QChar DateSeparator = u'-';
  // A two-digit year is placed within this many years of the current one.
  int TwoDigitYearCenturyWindow = 50;

  QString CurrencyString = QStringLiteral("zł");
  // 0 "cn", 1 "nc", 2 "c n", 3 "n c" (c the symbol, n the amount).
  int CurrencyFormat = 3;
  // 0 "(cn)", 1 "-cn", 2 "c-n", 3 "cn-", 4 "(nc)", 5 "-nc", 6 "n-c", 7 "nc-",
  // 8 "-n c", 9 "-c n", 10 "n c-", 11 "c n-", 12 "c -n", 13 "n- c", 14 "(c n)",
  // 15 "(n c)".
  int NegCurrFormat = 8;
  QChar ThousandSeparator = u' ';

  bool operator==(const TFormatSettings &) const = default;
};

// The one instance in force; callers may change its fields (GUI thread only).
TFormatSettings &FormatSettings();
// The fixed format for dates in files: "yyyy-MM-dd", "-", window 50.
const TFormatSettings &DateFormatSettings();

// One row of the currency table as ChangeLocales needs it.
struct TCurrencyFormatRow
{
  QString Oznaczenie;
  QString Symbol; // with "&" escapes, decoded when applied
  int Format = 3;
  int NegFormat = 8;
  QString ThousandSep;
  QString DecimalSep;
};

// Finds the currency row for a code, ignoring case; nullopt when there is
// none. Set by whoever holds the open currency table; an empty function
// stands for a closed table.
using TCurrencyRowLookup = std::function<std::optional<TCurrencyFormatRow>(const QString &code)>;
void SetCurrencyRowLookup(TCurrencyRowLookup lookup);

// Puts the currency format of a row in force: the decoded symbol, the two
// patterns, and the first characters of the separators (a blank for an empty
// text).
void ApplyCurrencyFormatRow(const TCurrencyFormatRow &row);

// Makes the currency with this code (empty: "PLN") the program's currency
// format. A code not in the table takes the code itself as its symbol and
// keeps the patterns and separators in force; a closed table changes nothing.
void ChangeLocales(const QString &waluta);
