/*
 * Asks for one payment in a modal dialog. InitiateData gives the starting amount, currencies, date
 * and payment types before the dialog is shown, and accept lets it close only with an amount that
 * reads as a number and fits its column. Nothing is stored here: the entered values stay in the
 * controls after OK.
 */
#include "masterdata/ui/frmpaymentprop.h"

#include "core/helpers.h"
#include "core/ui/dateedit.h"
#include "core/ui/fieldbounds.h"
#include "masterdata/formyplatn.h"
#include "masterdata/ui/dialogbuttons.h"
#include "masterdata/ui/numberfield.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

TfrmPaymentProp::TfrmPaymentProp(QWidget *parent) : QDialog(parent)
{
  setObjectName(QStringLiteral("TfrmPaymentProp"));
  setWindowTitle(QStringLiteral("Dodaj płatność"));
  edtKwota = new QLineEdit(this);
  edtKwota->setObjectName(QStringLiteral("edtKwota"));
  // payment.amount keeps four decimals, but a payment settles a document in
  // grosze: a fraction of one would leave the document short of paid in
  // full for ever, so two are typed (KPaymentDecimals).
  SetNumberField(edtKwota, KPaymentDecimals, true);
  NameFieldColumn(edtKwota, QStringLiteral("payment"), QStringLiteral("amount"),
                  QStringLiteral("a payment settles in grosze (KPaymentDecimals)"));
  cmbWaluta = new QComboBox(this);
  dtpData = new TDateEdit(QStringLiteral("Data"), this);
  dtpData->setDisplayFormat(QStringLiteral("yyyy/MM/dd"));
  mmoComments = new QPlainTextEdit(this);
  cbxPotwierdzam = new QCheckBox(QStringLiteral("Potwierdzam wykonanie wpłaty"), this);
  cmbTypPlatn = new QComboBox(this);
  // The list only suggests: a payment type that is not on it can be typed.
  cmbTypPlatn->setEditable(true);
  auto *group = new QGroupBox(QStringLiteral("Dane płatności"), this);
  auto *form = new QFormLayout(group);
  form->addRow(QStringLiteral("Kwota"), edtKwota);
  form->addRow(QStringLiteral("Waluta"), cmbWaluta);
  form->addRow(QStringLiteral("Data"), dtpData);
  form->addRow(QStringLiteral("Typ płatności"), cmbTypPlatn);
  form->addRow(QStringLiteral("Uwagi"), mmoComments);
  form->addRow(cbxPotwierdzam);
  auto *ok = new QPushButton(QStringLiteral("&OK"), this);
  auto *cancel = new QPushButton(QStringLiteral("&Anuluj"), this);
  auto *main = new QVBoxLayout(this);
  main->addWidget(group);
  main->addLayout(OkCancelRow(ok, cancel));
  connect(ok, &QPushButton::clicked, this, &QDialog::accept);
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
}

void TfrmPaymentProp::InitiateData(const QDate &Data, const QString &WalutaA,
                                   const QString &WalutaB, Currency Kwota)
{
  // Shown in full, as passed: OK refuses a fraction of a grosz by name.
  edtKwota->setText(GroupedMoneyFieldText(Kwota));
  // Emptied first, so that a second call does not add its currencies to those of the first.
  cmbWaluta->clear();
  cmbWaluta->addItem(WalutaA);
  // The second currency is offered only as a three-letter code: PLN with EUR gives two choices,
  // PLN with an empty text gives one. The first is added without this test and is preselected.
  if (WalutaB.size() == 3)
    cmbWaluta->addItem(WalutaB);
  cmbWaluta->setCurrentIndex(0);
  dtpData->setDate(Data);
  mmoComments->clear();
  QStringList forms;
  TFormyPlatn().GetAllPlatnosci(forms);
  cmbTypPlatn->clear();
  cmbTypPlatn->addItems(forms);
  // With no payment types -1 leaves nothing chosen, as there is no first entry to select.
  cmbTypPlatn->setCurrentIndex(forms.isEmpty() ? -1 : 0);
}

void TfrmPaymentProp::accept()
{
  const TFieldNumber kwota = ReadNumberField(edtKwota, KPaymentDecimals);
  // Both parts are needed: a field can read without fault and still hold no value, and a payment
  // without an amount must not pass.
  if (!kwota.Read || !kwota.Value) {
    RefuseNumberField(edtKwota, QStringLiteral("Kwota"), windowTitle(), KPaymentDecimals);
    return;
  }
  // Comes after the test above because it takes the amount out of Value, which must be present. A
  // refusal returns without closing the dialog.
  if (!CheckNumberFieldFits(edtKwota, QStringLiteral("payment"), QStringLiteral("amount"),
                            double(kwota.Value->ToDouble()), QStringLiteral("Kwota"),
                            windowTitle()))
    return;
  QDialog::accept();
}

void TfrmPaymentProp::showEvent(QShowEvent *event)
{
  // Done before the centring, which uses the final size.
  adjustSize();
  if (QWidget *p = parentWidget(); p && p->isVisible())
    move(p->geometry().center() - rect().center());
  // Typing can start with the amount at once, whichever field had the focus when the dialog was
  // last closed.
  edtKwota->setFocus();
  QDialog::showEvent(event);
}
