/*
 * Holds the number, date and currency formats in force, and a separate fixed one for dates in
 * files. ChangeLocales asks the registered lookup for a currency row and writes its values over
 * the shared record, so every reader of FormatSettings sees the change at once.
 */
#include "core/formatsettings.h"

#include "core/helpers.h"

#include <QLocale>

namespace {

TCurrencyRowLookup &Lookup()
{
  static TCurrencyRowLookup lookup;
  return lookup;
}

QChar FirstOrBlank(const QString &s)
{
  return s.isEmpty() ? QChar(u' ') : s.at(0);
}

} // namespace

TFormatSettings &FormatSettings()
{
  // Filled once, on first use; a later change of the system's separator is not followed.
  static TFormatSettings settings = [] {
    TFormatSettings s;
    const QString dp = QLocale::system().decimalPoint();
    s.DecimalSeparator = dp.isEmpty() ? QChar('.') : dp.at(0);
    return s;
  }();
  return settings;
}

const TFormatSettings &DateFormatSettings()
{
  static const TFormatSettings settings;
  return settings;
}

void SetCurrencyRowLookup(TCurrencyRowLookup lookup)
{
  Lookup() = std::move(lookup);
}

void ApplyCurrencyFormatRow(const TCurrencyFormatRow &row)
{
  TFormatSettings &fs = FormatSettings();
  fs.CurrencyString = DecodeAmpHex(row.Symbol);
  fs.CurrencyFormat = row.Format;
  fs.NegCurrFormat = row.NegFormat;
  fs.ThousandSeparator = FirstOrBlank(row.ThousandSep);
  fs.DecimalSeparator = FirstOrBlank(row.DecimalSep);
}

void ChangeLocales(const QString &waluta)
{
  QString code = waluta.isEmpty() ? QStringLiteral("PLN") : waluta;
  // The lookup is tested before it is called, since calling an empty std::function throws.
  if (!Lookup())
    return;
  // A code of blanks alone that finds no row leaves the old symbol in place.
  if (std::optional<TCurrencyFormatRow> row = Lookup()(code))
    ApplyCurrencyFormatRow(*row);
  else if (!code.trimmed().isEmpty())
    // A code the table lacks is written as itself, never with the sign of the
    // currency in force before.
    FormatSettings().CurrencyString = code.trimmed();
}
