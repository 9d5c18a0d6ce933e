#pragma once

class QComboBox;
class QString;
class TVariableList;

// Selects the item of a two-letter country code in a box filled with the
// country list, the code taken in its one form (CountryCodeForm: "pl" and
// " Pl " select "PL"). A code the list lacks (EL or XI, as EU VAT numbers
// and documents write them) is offered as an item of its own, so that the
// box keeps it, and so is a stored text that is no code ("Polska"), shown as
// stored; the item added for an earlier code goes first. An empty code
// leaves no item selected.
void SelectCountryKeeping(QComboBox *Box, const QString &Code);

// The code the box's choice stands for, in its one form: the code of a
// listed country, the stored text of an item kept for a value the list
// lacks; empty with nothing chosen.
QString ChosenCountryCode(const QComboBox *Box);

// What a dialog writes for the box over Stored: Stored as it is while the
// choice names the same code, else the chosen code.
QString CountryCodeToStore(const QComboBox *Box, const QString &Stored);

// The seller's country as the windows show it (SprzedKodKraju of Db): the
// stored code (SelectCountryKeeping takes it in its one form), or "PL" for a
// database that never had one chosen.
QString ShownSellerCountry(const TVariableList *Db);
