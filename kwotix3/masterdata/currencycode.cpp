/*
 * Turns the text of a currency field into a code, checks its form and looks it up in the currency
 * table. Callers pass the result of TypedCurrencyCode to CurrencyTableCode, and word a refusal
 * when that returns nothing.
 */
#include "masterdata/currencycode.h"

#include "core/storedcodes.h"
#include "core/storedkeys.h"

QString TypedCurrencyCode(const QString &Text)
{
  const QString t = TrimBlank(Text);
  // A list item: the code before the name in parentheses.
  const qsizetype name = t.indexOf(QStringLiteral(" ("));
  // In "USD (Dolar amerykański)" the " (" is at 3, so the first three characters remain. Without a
  // closing parenthesis the whole text is taken.
  return CurrencyCodeForm(name >= 0 && t.endsWith(QLatin1Char(')')) ? t.left(name) : t);
}

bool IsCurrencyCodeForm(const QString &Code)
{
  if (Code.size() != 3)
    return false;
  for (const QChar c : Code)
    if (!c.isLetter())
      return false;
  return true;
}

std::optional<QString> CurrencyTableCode(TDbConnection &c, const QString &Code)
{
  if (!IsCurrencyCodeForm(Code))
    return std::nullopt;
  const std::optional<QString> stored =
      StoredDictionaryEntry(c, QStringLiteral("waluta"), QStringLiteral("oznaczenie"), Code);
  if (!stored)
    return std::nullopt;
  return TrimBlank(*stored);
}

QString CurrencyCodeRefusal(const QString &Code, const QString &Caption)
{
  // Both values go into one arg call, so a "%2" typed in the code is not itself replaced.
  return QStringLiteral("Pole \"%2\": \"%1\" nie jest kodem waluty z tabeli walut. Proszę podać "
                        "trzyliterowy kod waluty, np. PLN.")
      .arg(Code, Caption);
}
