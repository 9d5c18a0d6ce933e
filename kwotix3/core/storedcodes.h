#pragma once

#include <QString>

class TDbConnection;
class TDbDataset;

// Codes and keys the program stores and looks up, each kind with one form
// that every writer, lookup, comparison and export takes. Blanks at either
// end never count, by the one blank rule of required fields (TextIsBlank:
// white space, controls and what draws nothing, such as U+200B and U+FEFF);
// what stands between other characters stays as it is.

// Text without what the blank rule counts as blank at its ends.
QString TrimBlank(const QString &Text);

// A country code: trimmed, in upper case ("pl", " Pl " are "PL"). A stored
// text that is no code ("Polska") keeps its letters, so that it can be shown
// and named where it blocks something.
QString CountryCodeForm(const QString &Text);
// Whether Code (in its form) is a code at all: two letters A to Z.
bool IsCountryCodeForm(const QString &Code);

// A currency code: trimmed, in upper case.
QString CurrencyCodeForm(const QString &Text);
// Moves the dataset to its first row whose Column holds the currency Code
// in any stored form (" eur", "Eur"); false when none does.
bool LocateCurrencyCode(TDbDataset &D, const QString &Column, const QString &Code);

// A text of a dictionary found without regard to case (a payment form, a
// unit): stored trimmed, letters as typed; two texts name the same entry
// when their forms differ only in case.
QString DictTextForm(const QString &Text);
bool SameDictText(const QString &A, const QString &B);
// The first row in id order of the dictionary Table (the program's own
// name, its text in "tekst") whose text names the same entry as Text: its
// IdColumn, or -1.
qint64 StoredDictTextId(TDbConnection &c, const QString &Table, const QString &IdColumn,
                        const QString &Text);
// Moves the dataset to its first row whose Column names the same entry as
// Text; false when none does.
bool LocateDictText(TDbDataset &D, const QString &Column, const QString &Text);

// A VAT rate's short text, stored and checked trimmed.
QString VatShortText(const QString &Text);

// A document number typed by hand, as it is stored and compared: trimmed.
QString DokNumberForm(const QString &Numer);

// The code of a GTU group as forms and printouts write it ("GTU_05"); empty
// for none (0 or less).
QString GtuCodeText(int Code);
