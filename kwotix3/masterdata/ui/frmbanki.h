#pragma once

#include "masterdata/ui/dictwindow.h"

class QLineEdit;
class TfrmBankProp;

// "Konta bankowe": the firm's own accounts; as a chooser "&Wybierz" leaves
// the chosen account the current row of the dataset.
class TfrmBanki : public TDictWindow
{
  Q_OBJECT
public:
  explicit TfrmBanki(QWidget *parent = nullptr, TDbDataset *Bank = nullptr);
  TfrmBankProp *Prop() const { return FProp; }

protected:
  void EditExecute() override;
  void AddExecute() override;
  void DeleteExecute() override;

private:
  TfrmBankProp *FProp;
};

// "Konto bankowe": edits the account row being edited or appended.
class TfrmBankProp : public QDialog
{
  Q_OBJECT
public:
  explicit TfrmBankProp(QWidget *parent = nullptr);
  bool Execute(TDbDataset &Bank);
  QLineEdit *edtNazwa, *edtKonto, *edtBank, *edtSwift, *edtOpis;

public slots:
  void accept() override;
  void reject() override;

protected:
  void done(int r) override;

private:
  TDbDataset *FBank = nullptr;
};
