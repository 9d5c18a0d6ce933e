#pragma once

#include "masterdata/walutytable.h"

#include <QDialog>

#include <exception>

// An error of the data layer or of the table in an error box.
void ShowErrorBox(const std::exception &e);

class QComboBox;
class QLineEdit;
class QPushButton;

// "Waluta": edits one row of the currency table. New currencies take the
// process's currency format as it was when the dialog was made.
class TfrmWalProp : public QDialog
{
  Q_OBJECT
public:
  explicit TfrmWalProp(QWidget *parent = nullptr);

  // Edits a row (OldCode empty for a new one); OK writes it to the table and
  // closes only when that succeeded.
  bool Execute(TWalutyTable &Table, const TWalutaRow &Row, bool IsNew);
  // Loads the fields for a row, as the dialog does when shown.
  void LoadRow(const TWalutaRow &Row, bool IsNew);
  TWalutaRow EditedRow() const;
  // Refills the two lists with samples; the selected entries stay.
  void RefreshLists(const QString &CurrStr, QChar DecSep);

  QString DefCurrencyString;
  int DefCurrencyFormat;
  int DefNegCurrFormat;
  QChar DefThousandSeparator;
  QChar DefDecimalSeparator;

  QLineEdit *edtOznaczenie;
  QLineEdit *edtSymbol;
  QComboBox *cbFormat;
  QComboBox *cbNegFormat;
  QLineEdit *edtThousandSep;
  QLineEdit *edtDecimalSep;
  QLineEdit *edtNazwa;
  QPushButton *btnOk;
  QPushButton *btnCancel;

protected:
  void accept() override;

private:
  void SamplesFromFields();
  TWalutyTable *FTable = nullptr;
  QString FOldCode;
  bool FIsNew = false;
};
