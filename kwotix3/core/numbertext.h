#pragma once

#include "core/currency.h"

#include <QString>

#include <optional>

// How a number typed by a user is read, the same in every window: blanks
// between thousands (plain or no-break, as the program groups them) are
// left out and a decimal comma counts as a point. Only a blank groups
// thousands, so "1.234,56" holds two separators and reads as no number.
QString NumberText(QString Text);

// True for the blanks that may group thousands.
bool IsNumberBlank(QChar c);

// What a number field holds: nothing for an empty text, else its value;
// Read is false when the text does not read as a number or has more decimals
// than Decimals (a negative Decimals takes any number of them, kept to four).
// An amount of money is read with 2, so a fraction of a grosz is refused as
// text that is no amount is, never rounded or kept.
struct TFieldNumber
{
  bool Read = true;
  std::optional<Currency> Value;
};
TFieldNumber ReadNumberText(const QString &Text, int Decimals);
