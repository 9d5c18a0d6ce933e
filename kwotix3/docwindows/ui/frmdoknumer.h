#pragma once

#include <QDialog>

class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;
class TDokument;

// "Ustaw odręcznie numer dokumentu": prefix, counter, counter width and
// suffix of a document's number, with the number they make.
class TfrmDokNumer : public QDialog
{
  Q_OBJECT
public:
  explicit TfrmDokNumer(QWidget *parent = nullptr);

  // Edits the number parts of ADok; OK makes the number hand-set. The modal
  // result (1 for OK).
  int UstawNumerDokumentu(TDokument &ADok);

  TDokument *Dok = nullptr;
  QLabel *lblNumer;
  QLineEdit *edtPrefix, *edtSufix;
  QSpinBox *edtNumer, *edtFieldSize;
  QPushButton *btnOK, *btnAnuluj;

private:
  void UpdateNumer();
};
