#pragma once

#include "core/currency.h"
#include "documents/vatratenames.h"

#include <QDate>
#include <QList>
#include <QString>

class TDbDataset;

// One item of a rate list: the text shown and the rate it stands for.
struct TStawkaItem
{
  QString Text;
  Currency Stawka;
};
using TStawkaItems = QList<TStawkaItem>;

// The VAT-rate dictionary: the rate lists offered for a document type and
// the texts of a rate, read from the table `vat` (the data module's shared
// dataset unless another is given). Installed as the printed rate names.
class TStawki : public TVatRateNames
{
public:
  explicit TStawki(TDbDataset *Vat = nullptr);

  // The rates offered for a document type (0: every type), current rates
  // first, plain 0 % at the fourth place and the rates of the other period
  // last. Year is that of the system date unless a test gives one.
  void PrepareStawkaItems(TStawkaItems &Items, bool IgnoreEnabled, int DokTyp,
                          int Year = QDate::currentDate().year()) const;
  static void ClearStawkaStrings(TStawkaItems &Items) { Items.clear(); }
  static int StawkaToItemsIndex(const TStawkaItems &Items, Currency Stawka);
  static Currency ItemIndexToStawka(const TStawkaItems &Items, int Index);
  // Whether a document type offers a rate.
  static bool DokTypOffers(int DokTyp, Currency Stawka);

  QString GetSkrot(double Stawka) const override;
  // The description of a rate for a print language (the interface's order).
  QString GetOpis(int Jezyk, double Stawka) const override;
  // The translated name of a rate code below 0 in a print language.
  static QString GetTlumaczenie(double Stawka, int Jezyk);

  // Every rate code of the dictionary, in the table's order; empty without
  // a database.
  QList<Currency> Rates() const;

  // The rates as Money values exactly as the table and the documents hold them.
  static Currency Rate(double Stawka) { return Currency::FromDouble(Stawka); }

private:
  struct TRow
  {
    Currency Stawka;
    QString Skrot, Opis;
    bool Enabled;
  };
  // The table's rows in its order (by rate); empty without a database.
  QList<TRow> Rows() const;
  bool Find(Currency Stawka, TRow &Row) const;
  TDbDataset *FVat;
};

// The program's dictionary over the data module's `vat` dataset; the shell
// puts it in force as the printed rate names.
TStawki &Stawki();
