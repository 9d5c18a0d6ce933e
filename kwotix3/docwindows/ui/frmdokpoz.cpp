/*
 * Edits one position of an accounting note: its text, a credited and a debited amount and a
 * foreign-language text. RefreshData fills the fields from a position, or empties them for a new
 * one, and from then on the amount fields' signals keep KwotaUzn and KwotaObc in step with the
 * typing. accept checks the input before closing. Nothing here writes to Pozycja: the results stay
 * in the fields and the two amount members.
 */
#include "docwindows/ui/frmdokpoz.h"

#include "core/helpers.h"
#include "core/settingsmanager.h"
#include "core/ui/fieldbounds.h"
#include "core/ui/formbounds.h"
#include "core/ui/frmhtmlviewer.h"
#include "documents/doknotaksiegowa.h"
#include "documents/storefield.h"
#include "masterdata/ui/numberfield.h"
#include "shell/messagedlg.h"

#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

TfrmDokPoz::TfrmDokPoz(QWidget *parent) : QDialog(parent)
{
  setObjectName(QStringLiteral("TfrmDokPoz"));
  setWindowTitle(QString::fromUtf8("Dodaj pozycję"));
  auto *grp = new QGroupBox(QStringLiteral("Dane pozycji"), this);
  mmoTresc = new QPlainTextEdit(grp);
  mmoTresc->setObjectName(QStringLiteral("mmoTresc"));
  // Tab moves on to the next field instead of typing a tab character into the text.
  mmoTresc->setTabChangesFocus(true);
  edtKwotaUzn = new QLineEdit(grp);
  edtKwotaUzn->setObjectName(QStringLiteral("edtKwotaUzn"));
  edtKwotaObc = new QLineEdit(grp);
  edtKwotaObc->setObjectName(QStringLiteral("edtKwotaObc"));
  // Amounts of money: grosze, as every amount of the program.
  SetNumberField(edtKwotaUzn, 2, true);
  SetNumberField(edtKwotaObc, 2, true);
  for (QLineEdit *e : {edtKwotaUzn, edtKwotaObc})
    NameFieldValue(e, QStringLiteral("dokument:Kwota"), -KMaxAmount, KMaxAmount, 2);
  auto *f = new QFormLayout(grp);
  f->addRow(QString::fromUtf8("Treść"), mmoTresc);
  f->addRow(QString::fromUtf8("Uznaliśmy kwotę"), edtKwotaUzn);
  f->addRow(QString::fromUtf8("Obciążyliśmy kwotą"), edtKwotaObc);
  grpTransl =
      new QGroupBox(QString::fromUtf8("Tłumaczenie na język obcy wybrany w dokumencie"), this);
  mmoTresc2 = new QPlainTextEdit(grpTransl);
  mmoTresc2->setObjectName(QStringLiteral("mmoTresc2"));
  mmoTresc2->setTabChangesFocus(true);
  auto *t = new QFormLayout(grpTransl);
  t->addRow(QString::fromUtf8("Treść"), mmoTresc2);
  btnOK = new QPushButton(QStringLiteral("&OK"), this);
  btnOK->setDefault(true);
  btnCancel = new QPushButton(QStringLiteral("&Anuluj"), this);
  btnHelp = new QPushButton(QStringLiteral("Pomoc"), this);
  btnHelp->setShortcut(QKeySequence(Qt::Key_F1));
  auto *b = new QHBoxLayout;
  b->addStretch(1);
  b->addWidget(btnOK);
  b->addWidget(btnCancel);
  b->addWidget(btnHelp);
  auto *main = new QVBoxLayout(this);
  main->addWidget(grp);
  main->addWidget(grpTransl);
  main->addLayout(b);
  // Text that does not read as an amount counts as zero here, so that typing is not interrupted;
  // accept is what refuses it.
  connect(edtKwotaObc, &QLineEdit::textChanged, this,
          [this](const QString &s) { KwotaObc = ReadMoneyField(s, 2).value_or(Currency()); });
  connect(edtKwotaUzn, &QLineEdit::textChanged, this,
          [this](const QString &s) { KwotaUzn = ReadMoneyField(s, 2).value_or(Currency()); });
  connect(btnOK, &QPushButton::clicked, this, &TfrmDokPoz::accept);
  connect(btnCancel, &QPushButton::clicked, this, &TfrmDokPoz::reject);
  connect(btnHelp, &QPushButton::clicked, this, [] { ShowHelpTopic(QStringLiteral("DokPoz")); });
}

// A null APoz means a new position: other title, empty fields and zero amounts.
void TfrmDokPoz::RefreshData(TPozycjaNK *APoz, int AJezyk)
{
  Pozycja = APoz;
  Jezyk = AJezyk;
  setWindowTitle(APoz ? QString::fromUtf8("Zmień pozycję") : QString::fromUtf8("Dodaj pozycję"));
  mmoTresc->setPlainText(APoz ? APoz->Tresc() : QString());
  mmoTresc2->setPlainText(APoz ? APoz->Tresc2() : QString());
  // A zero amount is shown as an empty field.
  auto amount = [](Currency c) { return c == Currency() ? QString() : MoneyFieldText(c); };
  edtKwotaObc->setText(APoz ? amount(APoz->KwotaObc()) : QString());
  edtKwotaUzn->setText(APoz ? amount(APoz->KwotaUzn()) : QString());
  // This has to follow the setText calls: they fire the handlers, which set the members from the
  // shown text. Assigning again puts back the position's own amounts, whatever that text reads as.
  KwotaObc = APoz ? APoz->KwotaObc() : Currency();
  KwotaUzn = APoz ? APoz->KwotaUzn() : Currency();
  // Language 0 hides the translation, though its field is still filled above.
  grpTransl->setVisible(AJezyk != 0);
}

// Returns without closing when a check fails. Typing sets isModified and the setText in
// RefreshData clears it, so an amount the user has not touched is not checked.
void TfrmDokPoz::accept()
{
  if (TextIsBlank(FieldValue(mmoTresc->toPlainText()))) {
    MessageDlgs().bsMessageDlg(QString::fromUtf8("Pole \"Treść\" nie może być puste"),
                               TMsgDlgType::mtInformation, {TMsgDlgBtn::mbOK}, windowTitle());
    mmoTresc->setFocus();
    return;
  }
  // An amount that does not read would be stored as 0; one left as it was
  // shown keeps the position's own amount, whatever its decimals.
  if ((edtKwotaUzn->isModified() &&
       !CheckNumberField(edtKwotaUzn, 2, QString::fromUtf8("Uznaliśmy kwotę"), windowTitle())) ||
      (edtKwotaObc->isModified() &&
       !CheckNumberField(edtKwotaObc, 2, QString::fromUtf8("Obciążyliśmy kwotą"), windowTitle())))
    return;
  QDialog::accept();
}

// OK, Cancel and closing the window all end here, so the bounds are saved in each case, while the
// window still has them.
void TfrmDokPoz::done(int r)
{
  if (TSettingsManager *m = SettingsManager())
    SaveFormBounds(*m, this, true);
  QDialog::done(r);
}

void TfrmDokPoz::showEvent(QShowEvent *event)
{
  // Centring comes before LoadFormBounds, so that loaded bounds have the last word.
  if (QWidget *p = parentWidget(); p && p->isVisible())
    move(p->geometry().center() - rect().center());
  if (TSettingsManager *m = SettingsManager())
    LoadFormBounds(*m, this, true);
  QDialog::showEvent(event);
}
