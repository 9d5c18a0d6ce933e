#pragma once

#include "core/currency.h"

#include <QDate>
#include <QDialog>

class QCheckBox;
class QComboBox;
class TDateEdit;
class QLineEdit;
class QPlainTextEdit;

// "Dodaj płatność": the data of a payment recorded against a stored
// document. It stores nothing; its caller reads the controls after OK.
class TfrmPaymentProp : public QDialog
{
  Q_OBJECT
public:
  explicit TfrmPaymentProp(QWidget *parent = nullptr);
  // The amount, the document's currency and (when it is a three-letter code)
  // its second currency, the date; the comment is emptied and the payment
  // forms are listed with the first selected.
  void InitiateData(const QDate &Data, const QString &WalutaA, const QString &WalutaB,
                    Currency Kwota);
  // The decimals a payment is typed with (its column holds four).
  static constexpr int KPaymentDecimals = 2;
  QLineEdit *edtKwota;
  QComboBox *cmbWaluta, *cmbTypPlatn;
  TDateEdit *dtpData;
  QPlainTextEdit *mmoComments;
  QCheckBox *cbxPotwierdzam;

public slots:
  // An amount that does not read, or holds a fraction of a grosz, is
  // refused here, so what was typed stays in the open dialog.
  void accept() override;

protected:
  void showEvent(QShowEvent *event) override;
};
