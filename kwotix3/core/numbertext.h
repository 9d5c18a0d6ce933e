#pragma once

#include "core/currency.h"

#include <QString>

#include <optional>

// How a number typed by a user is read, the same in every window: blanks
// between thousands (plain or no-break, as the program groups them) are
// left out and a decimal comma counts as a point. Only a blank groups
// thousands, so "1.234,56" holds two separators and reads as no number;
// an exponent ("1e3") is no number either. A minus sign U+2212 is a minus.
QString NumberText(QString Text);

// True for the blanks that may group thousands.
bool IsNumberBlank(QChar c);

// True for a minus a number may be typed with: the hyphen-minus of the
// keyboard, or the minus sign U+2212 that texts copied from elsewhere hold.
bool IsNumberMinus(QChar c);

// The most decimals a typed number can hold: a Currency keeps four.
inline constexpr int KNumberDecimalsMax = 4;

// Why a typed text is not the field's number.
enum class TNumberFault {
  None,
  NotANumber,      // not digits with one separator ("abc", "1e3", "1.234,56", ",")
  TooManyDecimals, // more decimals than the field holds ("12,505" in an amount)
  Negative,        // a minus where the field takes none
  TooLarge,        // beyond what a number of the program holds (about 9·10^14)
};

// What a number field holds: nothing for an empty text, else its value;
// Read is false (and Fault says why) when the text does not read as the
// field's number. Decimals is what the value holds: 2 for money, up to 4
// for prices, quantities and rates; anything outside 0..4 counts as 4, as a
// Currency holds no more. More decimals are refused, never rounded, so a
// fraction of a grosz is refused as text that is no amount is.
struct TFieldNumber
{
  bool Read = true;
  std::optional<Currency> Value;
  TNumberFault Fault = TNumberFault::None;
};
TFieldNumber ReadNumberText(const QString &Text, int Decimals, bool Signed = true);

// The decimals a field of Decimals holds (0..4).
int NumberDecimals(int Decimals);

// The refusal of a text that does not read, naming the field by Caption:
// "Wpisz liczbę w polu "X"." or what is wrong with the number.
QString NumberFaultText(TNumberFault Fault, const QString &Caption, int Decimals);
