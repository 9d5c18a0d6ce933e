#pragma once

// The one rule of currency codes against the currency table, one table of
// cases for both engines: typed or pasted texts and the code each names.

#include "masterdata/currencycode.h"
#include "platform/dbconnection.h"

#include <gtest/gtest.h>

namespace currencycode {

inline void CheckTheOneRule(TDbConnection &c)
{
  // An older row kept in lower case is named as the table holds it.
  c.ExecSQL("insert into waluta (oznaczenie, nazwa, symbol, format, negformat, thousandsep, "
            "decimalsep) values ('nok', 'Korona norweska', 'kr', 3, 8, ' ', ',')");
  const struct
  {
    const char *Typed;
    const char *Code; // as the table holds it; nullptr: refused
  } rows[] = {
      {" usd", "USD"},
      {"eur ", "EUR"},
      {"\tChf\n", "CHF"},
      {"USD (Dolar)", "USD"},
      {"NOK", "nok"},
      {"ÚSD", "USD"},
      {" US", nullptr},
      {"USDX", nullptr},
      {"U5D", nullptr},
      {"XAU", nullptr},
      {"", nullptr},
      {"US D", nullptr},
      {"(Dolar)", nullptr},
      // Pasted with what draws nothing around it.
      {"usd\u200B", "USD"},
      {"\uFEFF eur", "EUR"},
      {"chf\u00A0", "CHF"},
  };
  for (const auto &r : rows) {
    SCOPED_TRACE(r.Typed);
    const QString code = TypedCurrencyCode(QString::fromUtf8(r.Typed));
    // Asked twice, as a window's check and its store ask.
    for (int i = 0; i < 2; ++i) {
      const std::optional<QString> stored = CurrencyTableCode(c, code);
      if (r.Code)
        EXPECT_EQ(stored.value_or("-"), QString::fromUtf8(r.Code));
      else
        EXPECT_FALSE(stored) << stored->toStdString();
    }
  }
  EXPECT_EQ(CurrencyCodeRefusal("US", "Waluta"),
            "Pole \"Waluta\": \"US\" nie jest kodem waluty z tabeli walut. Proszę podać "
            "trzyliterowy kod waluty, np. PLN.");
}

} // namespace currencycode
