#pragma once

#include "core/currency.h"

#include <QDialog>
#include <QVariant>

class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class TDbDataset;

// A price as the goods windows show it: as its field does (MoneyFieldText:
// two to four decimals, the separator in force, no grouping), so that it
// reads back as typed.
QString TowPriceText(const QVariant &Value);

// "Cena towaru": edits the price row being edited or appended; net and gross
// follow each other at the chosen rate.
class TfrmTowCena : public QDialog
{
  Q_OBJECT
public:
  explicit TfrmTowCena(QWidget *parent = nullptr);
  ~TfrmTowCena() override;
  // Goods is the goods row the price belongs to (its symbol names the caption).
  bool Execute(TDbDataset &Cena, const TDbDataset &Goods);

  QLineEdit *edtNetto, *edtBrutto, *edtOpis;
  QComboBox *cmbWaluta, *cmbStawka;
  QLabel *lblWaluta;
  // The price field being typed into; the other one only shows the result.
  QLineEdit *CenaSender = nullptr;

public slots:
  void accept() override;
  void reject() override;

private:
  void Typed(QLineEdit *Field);
  void RateChosen(int Index);
  void CurrencyChanged(const QString &Text);
  Currency Rate() const;
  void ShowOther(bool FromGross, Currency Value);
  TDbDataset *FCena = nullptr;
  QString FStoredWaluta; // the price's code when the dialog opened
  bool FLoading = false;
};

// "Tłumaczenie": one name of the goods in a foreign language.
class TfrmTowNazwa : public QDialog
{
  Q_OBJECT
public:
  explicit TfrmTowNazwa(QWidget *parent = nullptr);
  bool Execute(TDbDataset &Nazwa, const TDbDataset &Goods);

  QComboBox *cmbJezyk;
  QPlainTextEdit *mmoNazwa;

public slots:
  void accept() override;
  void reject() override;

private:
  TDbDataset *FNazwa = nullptr;
};

// The caption of a goods' sub-dialog: the base while the goods row is new or
// has no symbol, else the base, ": " and the symbol.
QString TowSubCaption(const QString &Base, const TDbDataset &Goods);
