#pragma once

#include "core/currency.h"

#include <QString>

#include <cstdint>

// Amounts in words as printed on documents. The words and the way they are
// joined are the program's own and stay as they are, also where they differ
// from the grammar of the language.
//
// language: the document's print-language number: 1, 2 German; 3, 4 English;
// 5, 6 French; any other Polish. The currency symbol is the one of the format
// in force (ChangeLocales). "PLN" amounts end in "<cents in words> gr", others
// in "<cents>/100". Every amount a Currency holds has its words (groups up
// to the trillions).
QString AmountInWords(Currency amount, const QString &currencyCode, int language);

// Whole numbers (the amount rounded half to even to a whole number); "zero"
// for 0.
QString NumberInWordsPL(Currency amount);
QString NumberInWordsEN(Currency amount);
QString NumberInWordsFR(Currency amount);
// "minus " for negatives, "null" for 0, "eins" for 1, else GermanNumberWords.
QString GermanIntegerWords(int64_t n);
// Written together ("einundzwanzig", "zweimilliarden"); 0 gives an empty
// text.
QString GermanNumberWords(int64_t n);
