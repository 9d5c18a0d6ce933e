#pragma once

class QComboBox;
class QString;
class TVariableList;

// Selects the item of a two-letter country code in a box filled with the
// country list. A code the list lacks (EL or XI, as EU VAT numbers and
// documents write them) is offered as an item of its own, so that the box
// keeps it; the item added for an earlier code goes first. An empty code
// leaves no item selected.
void SelectCountryKeeping(QComboBox *Box, const QString &Code);

// The seller's country as the windows show it (SprzedKodKraju of Db): the
// stored code, or "PL" for a database that never had one chosen.
QString ShownSellerCountry(const TVariableList *Db);
