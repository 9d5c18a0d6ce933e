/*
 * Takes a position in through RefreshData and leaves the edited texts in the fields and the
 * amounts in the two Currency members.
 */
#pragma once

#include "core/currency.h"

#include <QDialog>

class QGroupBox;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class TPozycjaNK;

// "Dodaj pozycję" / "Zmień pozycję": one position of an accounting note.
class TfrmDokPoz : public QDialog
{
  Q_OBJECT
public:
  explicit TfrmDokPoz(QWidget *parent = nullptr);

  void RefreshData(TPozycjaNK *APoz, int AJezyk);

  // Null while a new position is entered; not deleted here.
  TPozycjaNK *Pozycja = nullptr;
  // 0 means no foreign language.
  int Jezyk = 0;
  Currency KwotaObc, KwotaUzn;

  QPlainTextEdit *mmoTresc, *mmoTresc2;
  QLineEdit *edtKwotaUzn, *edtKwotaObc;
  QGroupBox *grpTransl;
  QPushButton *btnOK, *btnCancel, *btnHelp;

public slots:
  void accept() override;
  void done(int r) override;

protected:
  void showEvent(QShowEvent *event) override;
};
