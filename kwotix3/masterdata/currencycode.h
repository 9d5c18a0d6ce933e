#pragma once

#include <QString>

#include <optional>

class TDbConnection;

// The one rule for a currency code typed or pasted into a field: blanks
// around it do not count, letters are taken in upper case, and a list item
// "USD (Dolar amerykański)" stands for its code; the code is three letters
// and a code of the currency table, taken as the table holds it.

// The code the field's text stands for, by that rule ("" for a field left
// empty); not yet checked.
QString TypedCurrencyCode(const QString &Text);

// Whether Code has the form of a currency code: three letters.
bool IsCurrencyCodeForm(const QString &Code);

// The code of the currency table that Code names (compared as the table's
// key compares on both engines), as the table holds it; nothing when Code
// is no currency code or the table lacks it.
std::optional<QString> CurrencyTableCode(TDbConnection &c, const QString &Code);

// The refusal of a code the rule does not take, naming the field.
QString CurrencyCodeRefusal(const QString &Code, const QString &Caption);
