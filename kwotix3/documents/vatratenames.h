#pragma once

#include <QString>

// The printed names of VAT rates come from the VAT-rate dictionary of the
// master data. It puts its own source in place when its table is open; until
// then (and in tests that set none) the rates are named as rates missing from
// the table are.
class TVatRateNames
{
public:
  virtual ~TVatRateNames() = default;
  // The short text of a rate (a fraction, or a negative code).
  virtual QString GetSkrot(double Stawka) const;
  // The printed description of a rate in a print language.
  virtual QString GetOpis(int Jezyk, double Stawka) const;
};

// The source in force; never null.
const TVatRateNames &VatRateNames();
// Puts a source in force (null: the built-in one). Not owned.
void SetVatRateNames(const TVatRateNames *names);
