#pragma once

#include "platform/dbdataset.h"

#include <QDate>
#include <QDialog>
#include <QHash>

#include <functional>
#include <memory>

class QLabel;
class QPushButton;
class QTableView;
class TDokPayments;

// "Szczegóły dokumentu": the stored data of the documents table's current
// row and the payments of its document, which are added, confirmed and
// deleted here; what is left to pay follows the confirmed payments.
class TfrmDokProp : public QDialog
{
  Q_OBJECT
public:
  explicit TfrmDokProp(QWidget *parent = nullptr);
  ~TfrmDokProp() override;

  // The documents table's list, on the document's row; set before showing.
  TDbDataset *qDoks = nullptr;
  TDbDataset qPayment{QStringLiteral("qPayment")};
  QTableView *grdPayments;
  QPushButton *btnAdd, *btnDelete, *btnConfirm, *btnKontr, *btnOK;
  // The value labels by column name ("dok_id", "pozdozapl", ...).
  QHash<QString, QLabel *> Values;

  // The payment dialog's answer (the window shows TfrmPaymentProp); tests
  // answer it themselves.
  struct TPaymentInput
  {
    QString FormText, Currency, Amount, Comments;
    QDate Added;
    bool Confirmed = false;
  };
  std::function<bool(TPaymentInput &Input)> AskPayment;
  // Shows the buyer's contractor (the documents table's contractor action).
  std::function<void()> ShowKontrahent;

  void AddPayment();
  void ConfirmPayment();
  void DeletePayment();
  // Reads the document's row and its payments again.
  void Reload();

protected:
  void showEvent(QShowEvent *event) override;
  void done(int r) override;

private:
  // Runs one payment change; a failure is shown and the grid read again.
  void Change(const std::function<void(TDokPayments &, int DokId)> &Work);
  void ShowValues();
  // The payment under the grid's cursor; tells the user when there is none.
  bool PickPayment();
  int DokId() const;
  bool FCloseAfter = false;
};
