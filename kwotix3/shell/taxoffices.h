#pragma once

#include <QString>

#include <vector>

// The Polish tax offices with their official codes (202 stands for 0202),
// in ascending code order, and the countries the seller may be in.
struct TTaxOffice
{
  QString Name;
  int Code = 0;
};

// Builds the list (once; later calls keep it).
void FillTaxOffices();
const std::vector<TTaxOffice> &TaxOffices();
// The code of the row at Index; 0 outside the list (-1 is no selection).
int TaxOfficeCode(int Index);
// The first row holding Code, -1 when none does.
int TaxOfficeIndex(int Code);

struct TCountry
{
  QString Code; // ISO 3166-1 two letters
  QString Name; // Polish
  // "PL  Polska": the code, two blanks and the name.
  QString Text() const { return Code + QStringLiteral("  ") + Name; }
};
// The countries in the order of their Polish names.
const std::vector<TCountry> &Countries();
// The row of a two-letter code, without regard to case; -1 when none.
int CountryIndex(const QString &Code);
