#pragma once

#include <QString>

#include <vector>

// The Polish tax offices with their official codes (202 stands for 0202),
// in ascending code order, and the countries the seller may be in.
struct TTaxOffice
{
  QString Name;
  int Code = 0;
  // Held by the tax-office code list of the JPK schemas (all their versions
  // hold the same codes); a file naming another office fails its schema.
  bool InJPKCodeList = true;
};

// Builds the list (once; later calls keep it).
void FillTaxOffices();
const std::vector<TTaxOffice> &TaxOffices();
// The code of the row at Index; 0 outside the list (-1 is no selection).
int TaxOfficeCode(int Index);
// The first row holding Code, -1 when none does.
int TaxOfficeIndex(int Code);
// Why a JPK file cannot name the office of Code (its name and code, or the
// code alone when the list lacks it); empty when it can. No office (0 or
// less) gives an empty text too: the exports ask for an office on their own.
QString TaxOfficeOutsideJPK(int Code);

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
