#pragma once

#include "core/currency.h"

#include <QString>

#include <memory>
#include <vector>

// One turnover entry of a report: keyed by currency (Symbol) or by VAT rate
// (Stawka, a fraction or a negative rate code).
struct TObrot
{
  QString Symbol;
  Currency Stawka;
  Currency Brutto, Netto, Podatek, PozDoZapl;
  Currency BruttoPLN, NettoPLN, PodatekPLN, PozDoZaplPLN;
  // A foreign amount came without an exchange rate, so the PLN sums lack it
  // and must not be printed as if complete.
  bool BrakKursu = false;
};

// Turnover collected while a report walks its documents, in the order the
// keys first appear.
class TObroty
{
public:
  TObroty() = default;
  TObroty(const TObroty &) = delete;
  TObroty &operator=(const TObroty &) = delete;

  void Clear();
  int Count() const { return int(FList.size()); }
  // nullptr outside 0 ... Count() - 1.
  TObrot *Items(int index) const;
  // A new entry with an empty symbol and zero amounts at the end.
  TObrot *NewItem();

  // One document's amounts added to the entry of its currency; aKurs converts
  // every currency to PLN, PLN included.
  void AddToSymbol(const QString &aSymbol, Currency aBrutto, Currency aNetto, Currency aPodatek,
                   Currency aPozDoZapl, Currency aKurs);
  // One document's amounts for one rate, in PLN (aKurs ignored for PLN), added
  // to the entry of that rate; such entries hold PLN only.
  void AddToStawka(const QString &aWaluta, Currency aStawka, Currency aBrutto, Currency aNetto,
                   Currency aPodatek, Currency aPozDoZapl, Currency aKurs);

  // x × k kept to four decimals, then to 0.01 half away from zero.
  static Currency ToPLN(Currency x, Currency k);

private:
  std::vector<std::unique_ptr<TObrot>> FList;
};
