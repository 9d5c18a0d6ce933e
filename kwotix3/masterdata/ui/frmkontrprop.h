#pragma once

#include <QDialog>

class QAction;
class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTabWidget;
class TDbDataset;

// "Dane kontrahenta": edits the contractor row being edited or appended,
// checks the required texts and offers the EU VAT-number check.
class TfrmKontrProp : public QDialog
{
  Q_OBJECT
public:
  explicit TfrmKontrProp(QWidget *parent = nullptr);
  bool Execute(TDbDataset &Kontrahent);

  QTabWidget *Pages;
  QLineEdit *edtId, *edtSymbol, *edtNip, *edtTelefon, *edtOsoba, *edtTermin, *edtRabat, *edtKonto,
      *edtWww, *edtFax, *edtEmail;
  QPlainTextEdit *mmoNazwa, *mmoAdres, *mmoUwagi;
  QComboBox *cmbKraj;
  QPushButton *btnSprawdz, *btnPomoc;
  // The check button at the right end of the tax-identifier field.
  QAction *actNipCheck;
  // The check's state icon and its result text beside the field.
  QLabel *lblNipState, *lblNipText, *lblWww;
  int NipState() const { return FNipState; } // 0 cleared, 1 valid, 2 invalid

public slots:
  void CheckNip();
  void accept() override;
  void reject() override;

private:
  void SetNipState(int State, const QString &Hint);
  TDbDataset *FRow = nullptr;
  QString FShownTermin; // the term as shown of the stored row
  int FNipState = 0;
};
