#pragma once

#include "core/currency.h"
#include "masterdata/ui/dictwindow.h"

class QCheckBox;
class QComboBox;
class QLineEdit;
class TfrmStawProp;

// "Stawki VAT": the rates of `vat`; the special codes below 0 can be neither
// edited nor deleted.
class TfrmStawki : public TDictWindow
{
  Q_OBJECT
public:
  explicit TfrmStawki(QWidget *parent = nullptr, TDbDataset *Vat = nullptr);
  TfrmStawProp *Prop() const { return FProp; }

  // Fills a combo box with the rates of a document type (another kind of
  // control is left as it is); each item carries its rate.
  static void PrepareStawkaCombo(QWidget *Combo, bool IgnoreEnabled, int DokTyp);
  static int StawkaToItemsIndex(const QComboBox *Combo, Currency Stawka);
  static Currency ItemIndexToStawka(const QComboBox *Combo, int Index);
  // Selects a stored rate; one the box does not offer (disabled since, or of
  // the other period) is shown by its description and kept.
  static void SelectStawkaKeeping(QComboBox *Combo, Currency Stawka);

  void UpdateActions() override;

protected:
  void EditExecute() override;
  void AddExecute() override;
  void DeleteExecute() override;

private:
  TfrmStawProp *FProp;
};

// Edits the current row of the rates dataset.
class TfrmStawProp : public QDialog
{
  Q_OBJECT
public:
  explicit TfrmStawProp(QWidget *parent = nullptr);
  // Shows the dialog on the dataset's row being edited or appended.
  bool Execute(TDbDataset &Vat);
  QCheckBox *cbxEnabled;
  QLineEdit *edtStawka, *edtSkrot, *edtOpis;

public slots:
  void accept() override;
  void reject() override;

private:
  TDbDataset *FVat = nullptr;
};
