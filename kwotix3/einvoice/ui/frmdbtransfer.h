#pragma once

#include "einvoice/dbtransfer.h"

#include <QDialog>

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QToolButton;

// "Transfer danych": takes the older generation's dBase folder into the
// current database in one run, with its log.
class TfrmDbTransfer : public QDialog
{
  Q_OBJECT
public:
  TfrmDbTransfer(TAppDataModule &App, TKwotixDataModule &Older, QWidget *parent = nullptr);
  ~TfrmDbTransfer() override;

  TDbTransfer &Transfer() { return FTransfer; }
  qint32 ShiftKontrId() const { return FTransfer.ShiftKontrId; }

  // The older generation's last folder (registry "DBPath"), else its data
  // folder's "BazaDanych".
  static QString DefaultDbPath();

  void btnTransferClick();
  void btnCancelClick() { FTransfer.Terminated = true; }
  void btnCopyClick();
  void btnPathClick();

  QLabel *lblStatus = nullptr;
  QLineEdit *edtPath = nullptr;
  QToolButton *btnPath = nullptr;
  QPlainTextEdit *mmoLog = nullptr;
  QProgressBar *pgbProgress = nullptr;
  QPushButton *btnTransfer = nullptr, *btnCancel = nullptr, *btnCopy = nullptr, *btnClose = nullptr;

protected:
  void showEvent(QShowEvent *e) override;

private:
  TDbTransfer FTransfer;
};
