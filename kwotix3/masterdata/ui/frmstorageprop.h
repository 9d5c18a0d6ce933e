#pragma once

#include <QDialog>

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class TDbDataset;

// "Dane magazynu": edits the store row the caller has appended or put into
// edit state; the caller posts or cancels the row by the result.
class TfrmStorageProp : public QDialog
{
  Q_OBJECT
public:
  explicit TfrmStorageProp(QWidget *parent = nullptr);
  // Shows the dialog modally over the row; on OK the typed values are in it.
  bool Execute(TDbDataset &Storage);

  QLineEdit *edtSymbol, *edtName, *edtCurrency;
  QPlainTextEdit *mmoDescription, *mmoAddress;
  QLabel *lblId, *lblAdded, *lblAddedBy;
  QPushButton *btnOk, *btnCancel, *btnHelp;

public slots:
  void accept() override;

private:
  void LoadRow();
  TDbDataset *FRow = nullptr;
};
