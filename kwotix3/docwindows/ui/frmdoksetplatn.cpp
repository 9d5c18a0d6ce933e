// The "Płatność", "Uwagi" and "Umowa" tabs of the header dialog.
#include "core/storedcodes.h"
#include "core/ui/dateedit.h"
#include "core/ui/fieldbounds.h"
#include "documents/doksprzedazy.h"
#include "docwindows/ui/frmdokset.h"
#include "masterdata/formyplatn.h"
#include "masterdata/ui/numberfield.h"
#include "platform/dbdataset.h"
#include "shell/messagedlg.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QStyle>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include "core/settingsmanager.h"
#include "core/variablelist.h"

// Builds the pages for payment terms, remarks and the contract text, and carries their edits into
// Dok. Days and due date form a pair: edtTerminChange turns days into a date, and dtpTerminChange
// corrects the days and stores the date. Each paid amount has a "paid in full" box whose flag is
// stored before the amount is read back. The account lists run parallel to BankItems and
// BankItemsB, so RefreshBankData must fill both before BankSelected copies an entry into the
// document. Remark and contract texts reach the document through the change signals of their
// fields.
QWidget *TfrmDokSet::MakePlatnosc()
{
  auto *t = new QWidget;
  t->setObjectName(QStringLiteral("tshPlatnosc"));
  cmbFormaPlatnosci1 = new QComboBox(t);
  cmbFormaPlatnosci1->setObjectName(QStringLiteral("cmbFormaPlatnosci1"));
  cmbFormaPlatnosci1->setEditable(true);
  // Text typed by the user stays in the edit line and is not added to the list when Enter is
  // pressed.
  cmbFormaPlatnosci1->setInsertPolicy(QComboBox::NoInsert);
  cmbFormaPlatnosci1->setToolTip(
      QStringLiteral("Wybierz lub wpisz formę płatności. Nowa forma płatności zostanie "
                     "\r\nzapamiętana po zamknięciu dokumentu przyciskiem Gotowe."));
  edtFormaPlatnosci2 = new QLineEdit(t);
  edtFormaPlatnosci2->setObjectName(QStringLiteral("edtFormaPlatnosci2"));
  edtFormaPlatnosci2->setToolTip(QStringLiteral("Forma płatności w języku obcym"));
  lblFormaPlatnosci2 = new QLabel(QStringLiteral("Tłumaczenie"), t);
  cbxTermin = new QCheckBox(QStringLiteral("Termin płatności"), t);
  cbxTermin->setObjectName(QStringLiteral("cbxTermin"));
  edtTermin = new QSpinBox(t);
  edtTermin->setObjectName(QStringLiteral("edtTermin"));
  NameFieldValue(edtTermin, QStringLiteral("dokument:Termin"), 0, 2147483647, 0,
                 QStringLiteral("the days from the issue date to the first and the last date "
                                "the due date holds, set with the issue date (ShowTermin)"));
  // The range follows the issue date (ShowTermin): the days edit the due
  // date, which holds what its date field holds.
  lblTerminDni = new QLabel(QStringLiteral("dni lub do"), t);
  dtpTermin = new TDateEdit(QStringLiteral("Termin płatności"), t);
  dtpTermin->setObjectName(QStringLiteral("dtpTermin"));
  lblZaplaconoA = new QLabel(QStringLiteral("Zapłacono"), t);
  lblZaplaconoA->setObjectName(QStringLiteral("lblZaplaconoA"));
  edtZaplaconoA = new QLineEdit(t);
  edtZaplaconoA->setObjectName(QStringLiteral("edtZaplaconoA"));
  edtZaplaconoA->setToolTip(QStringLiteral("Wpisz kwotę która została już zapłacona."));
  NameFieldValue(edtZaplaconoA, QStringLiteral("dokument:Zaplacono"), -KMaxAmount, KMaxAmount, 2);
  // The field's name is given as a function because UpdateZaplaconoControls changes the label
  // later, for example to "Zapłacono [EUR]"; a message then uses the current text.
  SetNumberFieldReadOnLeave(
      edtZaplaconoA, 2, true, [this] { return lblZaplaconoA->text(); },
      [this](std::optional<Currency> v) { Guard([&] { ZaplaconoEdit(false, v); }); });
  cbxZaplaconoA = new QCheckBox(QStringLiteral("Zapłacono całość"), t);
  cbxZaplaconoA->setObjectName(QStringLiteral("cbxZaplaconoA"));
  cbxZaplaconoA->setToolTip(QStringLiteral("Zaznacz gdy cała należność jest już uregulowana"));
  lblZaplaconoB = new QLabel(QStringLiteral("Zapłacono [PLN]"), t);
  lblZaplaconoB->setObjectName(QStringLiteral("lblZaplaconoB"));
  edtZaplaconoB = new QLineEdit(t);
  edtZaplaconoB->setObjectName(QStringLiteral("edtZaplaconoB"));
  NameFieldValue(edtZaplaconoB, QStringLiteral("dokument:ZaplaconoB"), -KMaxAmount, KMaxAmount, 2);
  SetNumberFieldReadOnLeave(
      edtZaplaconoB, 2, true, [this] { return lblZaplaconoB->text(); },
      [this](std::optional<Currency> v) { Guard([&] { ZaplaconoEdit(true, v); }); });
  cbxZaplaconoB = new QCheckBox(QStringLiteral("Zapłacono całość"), t);
  cbxZaplaconoB->setObjectName(QStringLiteral("cbxZaplaconoB"));
  lblBank = new QLabel(QStringLiteral("Konto bankowe"), t);
  cmbBank = new QComboBox(t);
  cmbBank->setObjectName(QStringLiteral("cmbBank"));
  cmbBank->setToolTip(
      QStringLiteral("Wybierz konto bankowe Spośród wprowadzonych do tabeli kont bankowych"));
  cmbBankB = new QComboBox(t);
  cmbBankB->setObjectName(QStringLiteral("cmbBankB"));
  actWybierzKontoA = new QAction(style()->standardIcon(QStyle::SP_FileDialogListView),
                                 QStringLiteral("Wybierz konto bankowe"), this);
  actWybierzKontoA->setObjectName(QStringLiteral("actWybierzKontoA"));
  actWybierzKontoA->setToolTip(QStringLiteral("Wybierz konto bankowe"));
  actWybierzKontoB = new QAction(style()->standardIcon(QStyle::SP_FileDialogListView),
                                 QStringLiteral("Wybierz konto bankowe"), this);
  actWybierzKontoB->setObjectName(QStringLiteral("actWybierzKontoB"));
  actWybierzKontoB->setToolTip(QStringLiteral("Wybierz konto bankowe"));
  btnWybierzKontoA = new QToolButton(t);
  btnWybierzKontoA->setDefaultAction(actWybierzKontoA);
  btnWybierzKontoB = new QToolButton(t);
  btnWybierzKontoB->setDefaultAction(actWybierzKontoB);
  edtWystawil = new QLineEdit(t);
  edtWystawil->setObjectName(QStringLiteral("edtWystawil"));
  edtOdebral = new QLineEdit(t);
  edtOdebral->setObjectName(QStringLiteral("edtOdebral"));

  auto *g = new QGridLayout(t);
  // As the row counter, r moves on with the last item of a row, so a caption and its field use the
  // same value.
  int r = 0;
  g->addWidget(new QLabel(QStringLiteral("Forma płatności"), t), r, 0);
  g->addWidget(cmbFormaPlatnosci1, r++, 1, 1, 3);
  g->addWidget(lblFormaPlatnosci2, r, 0);
  g->addWidget(edtFormaPlatnosci2, r++, 1, 1, 3);
  g->addWidget(cbxTermin, r, 0);
  auto *term = new QHBoxLayout;
  term->addWidget(edtTermin);
  term->addWidget(lblTerminDni);
  term->addWidget(dtpTermin);
  term->addStretch(1);
  g->addLayout(term, r++, 1, 1, 3);
  g->addWidget(lblZaplaconoA, r, 0);
  g->addWidget(edtZaplaconoA, r, 1);
  g->addWidget(cbxZaplaconoA, r++, 2);
  g->addWidget(lblZaplaconoB, r, 0);
  g->addWidget(edtZaplaconoB, r, 1);
  g->addWidget(cbxZaplaconoB, r++, 2);
  g->addWidget(lblBank, r, 0);
  auto *bank = new QHBoxLayout;
  bank->addWidget(cmbBank, 1);
  bank->addWidget(btnWybierzKontoA);
  g->addLayout(bank, r++, 1, 1, 3);
  g->addWidget(new QLabel(QStringLiteral("Konto bankowe 2"), t), r, 0);
  auto *bankB = new QHBoxLayout;
  bankB->addWidget(cmbBankB, 1);
  bankB->addWidget(btnWybierzKontoB);
  g->addLayout(bankB, r++, 1, 1, 3);
  g->addWidget(new QLabel(QStringLiteral("Wystawił"), t), r, 0);
  g->addWidget(edtWystawil, r++, 1, 1, 3);
  g->addWidget(new QLabel(QStringLiteral("Odebrał"), t), r, 0);
  g->addWidget(edtOdebral, r++, 1, 1, 3);
  g->setRowStretch(r, 1);
  g->setColumnStretch(3, 1);

  // Picking an entry raises two signals. editTextChanged deals with the text and its translation;
  // this one adds what the chosen form brings along: term, account and the paid flag.
  connect(cmbFormaPlatnosci1, &QComboBox::activated, this,
          [this] { Guard([this] { FormaPlatnosciChosen(); }); });
  connect(cmbFormaPlatnosci1, &QComboBox::editTextChanged, this, [this](const QString &v) {
    Guard([&] {
      if (!Dok)
        return;
      Dok->SetFormaPl(1, v);
      // Setting the translation raises textChanged on the second field, whose handler below passes
      // it on as payment form 2.
      edtFormaPlatnosci2->setText(TFormyPlatn().GetTranslation(v, Dok->Jezyk()));
    });
  });
  connect(edtFormaPlatnosci2, &QLineEdit::textChanged, this, [this](const QString &v) {
    Guard([&] {
      if (Dok)
        Dok->SetFormaPl(2, v);
    });
  });
  connect(cbxTermin, &QCheckBox::clicked, this, [this] { Guard([this] { cbxTerminClick(); }); });
  // Unlike clicked, valueChanged and dateChanged are also emitted when code sets the value. That
  // is why the methods below block one field while they set it from the other.
  connect(edtTermin, &QSpinBox::valueChanged, this,
          [this] { Guard([this] { edtTerminChange(); }); });
  connect(dtpTermin, &QDateTimeEdit::dateChanged, this,
          [this] { Guard([this] { dtpTerminChange(); }); });
  connect(cbxZaplaconoA, &QCheckBox::clicked, this,
          [this] { Guard([this] { ZaplaconoClick(false); }); });
  connect(cbxZaplaconoB, &QCheckBox::clicked, this,
          [this] { Guard([this] { ZaplaconoClick(true); }); });
  connect(cmbBank, &QComboBox::activated, this, [this] { Guard([this] { BankSelected(false); }); });
  connect(cmbBankB, &QComboBox::activated, this, [this] { Guard([this] { BankSelected(true); }); });
  connect(actWybierzKontoA, &QAction::triggered, this,
          [this] { Guard([this] { WybierzKonto(false); }); });
  connect(actWybierzKontoB, &QAction::triggered, this,
          [this] { Guard([this] { WybierzKonto(true); }); });
  OnText(edtWystawil, &TDokSprzedazy::SetWystawil, false);
  OnText(edtOdebral, &TDokSprzedazy::SetOdebral, false);
  return t;
}

// Controls only: nothing of the document is written here, so a stored due
// date outside the day count's range stays as it is.
void TfrmDokSet::LoadPlatnosc()
{
  // Dok is used without a test here, unlike in the handlers, so a document must be set before this
  // is called.
  TDokSprzedazy *s = Dok;
  cmbFormaPlatnosci1->setEditText(s->FormaPl(1));
  // A translation stored in the document wins; the dictionary is asked only when it is empty.
  const QString form2 = s->FormaPl(2).isEmpty()
                            ? TFormyPlatn().GetTranslation(s->FormaPl(1), s->Jezyk())
                            : s->FormaPl(2);
  edtFormaPlatnosci2->setText(form2);
  // A due date counts only when it is later than day zero of the OLE date numbering, so a stored
  // zero reads as no due date. ShowTermin applies the same test.
  const bool termin = s->TerminPlatnosci().isValid() && s->TerminPlatnosci() > QDate(1899, 12, 30);
  cbxTermin->setChecked(termin);
  // Without a due date the field starts from the issue date, which matches the 0 days ShowTermin
  // then sets.
  dtpTermin->setDate(termin ? s->TerminPlatnosci() : s->DataWyst());
  ShowTermin();
  for (QWidget *w : std::initializer_list<QWidget *>{edtTermin, lblTerminDni, dtpTermin})
    w->setVisible(termin);
  cbxZaplaconoA->setChecked(s->ZaplaconoCalosc());
  // The amount cannot be typed while its "paid in full" box is ticked; ZaplaconoClick keeps the
  // same rule afterwards.
  edtZaplaconoA->setEnabled(!s->ZaplaconoCalosc());
  // Shows the amount as stored, not the one Zaplacono returns through the flag; ShowPaidInFull
  // replaces it for a document paid in full.
  edtZaplaconoA->setText(StoredNumberFieldText(s->StoredZaplacono()));
  cbxZaplaconoB->setChecked(s->ZaplaconoCaloscB());
  edtZaplaconoB->setEnabled(!s->ZaplaconoCaloscB());
  edtZaplaconoB->setText(StoredNumberFieldText(s->StoredZaplaconoB()));
  edtWystawil->setText(s->Wystawil());
  edtOdebral->setText(s->Odebral());
}

// Applies the defaults of the payment form just picked. A form with 14 days moves the due date if
// the buyer has no term of its own, and leaves it if the buyer has 30. The form's text is not
// stored here, since the editTextChanged handler does that.
void TfrmDokSet::FormaPlatnosciChosen()
{
  if (!Dok)
    return;
  const QString text = cmbFormaPlatnosci1->currentText();
  TFormyPlatn forms;
  edtFormaPlatnosci2->setText(forms.GetTranslation(text, Dok->Jezyk()));
  TDbDataset &f = forms.Forms();
  // A text that the dictionary does not hold gets its translation at most; term, account and paid
  // flags stay as they are.
  if (!f.Active() || !LocateDictText(f, QStringLiteral("tekst"), text))
    return;
  const QVariant termin = f.Field(QStringLiteral("termin"));
  const QVariant bankId = f.Field(QStringLiteral("bank_id"));
  const QVariant zaplCal = f.Field(QStringLiteral("zapl_cal"));
  // The buyer's own term wins over the form's.
  if (!termin.isNull() && termin.toLongLong() >= 0 && Dok->Nabywca().Termin() <= 0)
    SetTerminDays(termin.toLongLong(), true);
  // A form without a bank gives no account; one whose account the
  // dictionary lost leaves the document's as it is.
  const int id = bankId.isNull() ? -1 : bankId.toInt();
  const int item = id < 0 ? 0 : TBanki::GetIndex(BankItems, id);
  if (item >= 0) {
    // Selecting from code does not emit activated, so BankSelected is called by hand to copy the
    // account into the document.
    cmbBank->setCurrentIndex(item);
    BankSelected(false);
  }
  // An empty value means the form says nothing about payment, and both paid flags keep their
  // state.
  if (!zaplCal.isNull()) {
    const bool on = zaplCal.toBool();
    cbxZaplaconoA->setChecked(on);
    // setChecked emits no clicked signal, so the handler is called directly, once for each
    // currency.
    ZaplaconoClick(false);
    cbxZaplaconoB->setChecked(on);
    ZaplaconoClick(true);
    // A form that is not paid at once also resets both amounts to zero, replacing what
    // ZaplaconoClick has just shown; ShowZaplacono stores the zeros too.
    if (!cbxZaplaconoA->isChecked()) {
      ShowZaplacono(false, Currency());
      ShowZaplacono(true, Currency());
    }
  }
}

// Hiding the fields does not clear the day count. Ticking the box again therefore computes the due
// date from the days last shown.
void TfrmDokSet::cbxTerminClick()
{
  const bool on = cbxTermin->isChecked();
  for (QWidget *w : std::initializer_list<QWidget *>{edtTermin, lblTerminDni, dtpTermin})
    w->setVisible(on);
  // While PreventReMakeReport is above zero just the visibility changes and the due date stays.
  // SetTerminDays does not rely on this method to store the date for that reason.
  if (!Dok || PreventReMakeReport > 0)
    return;
  if (on)
    edtTerminChange();
  else
    Dok->SetTerminPlatnosci(QDate());
}

// Sets the due date to Days after the issue date and returns false, with nothing changed, if that
// date is invalid or later than the date field allows. A document issued on the 1st with 14 days
// is due on the 15th. TickOff decides what 0 days mean: with true the box is unticked and the due
// date removed, with false a ticked box stays and the due date becomes the issue date.
bool TfrmDokSet::SetTerminDays(qint64 Days, bool TickOff)
{
  if (!Dok)
    return false;
  const QDate due = Dok->DataWyst().addDays(Days);
  // Tested before any control is touched, so a refused term leaves the box, the days and the date
  // consistent. The test also keeps Days small enough for the conversion to int below.
  if (!due.isValid() || due > dtpTermin->maximumDate()) {
    MessageDlgs().bsMessageDlg(
        QStringLiteral("Pole \"Termin płatności\": termin %1 dni od daty wystawienia wypada po %2, "
                       "ostatnim dniu, który dokument może zapisać. Termin płatności nie został "
                       "zmieniony.")
            .arg(Days)
            .arg(dtpTermin->maximumDate().toString(QStringLiteral("yyyy-MM-dd"))),
        TMsgDlgType::mtWarning, {TMsgDlgBtn::mbOK}, windowTitle());
    return false;
  }
  {
    // Without the blocker the new value would run edtTerminChange at once, while the box may still
    // be unticked, and an empty due date would be stored in between.
    QSignalBlocker b(edtTermin);
    edtTermin->setValue(int(Days));
  }
  const bool on = Days > 0;
  // A positive term ticks the box if it is not ticked yet. Zero or fewer days untick it only when
  // TickOff allows.
  if (on ? !cbxTermin->isChecked() : TickOff && cbxTermin->isChecked()) {
    cbxTermin->setChecked(on);
    cbxTerminClick();
  }
  // Needed even after cbxTerminClick: that call is skipped when the box was already right, and it
  // may return before storing anything.
  edtTerminChange();
  return true;
}

// Brings the day count in line with the issue date and the due date held by the document, writing
// nothing back. It has to run again after the issue date changes, because both the range and the
// value are counted from it.
void TfrmDokSet::ShowTermin()
{
  if (!Dok)
    return;
  const QDate wyst = Dok->DataWyst();
  // A new range can push the old value to its edge and emit valueChanged, which would overwrite
  // the stored due date.
  QSignalBlocker b(edtTermin);
  if (wyst.isValid())
    edtTermin->setRange(int(wyst.daysTo(dtpTermin->minimumDate())),
                        int(wyst.daysTo(dtpTermin->maximumDate())));
  const QDate due = Dok->TerminPlatnosci();
  const bool termin = due.isValid() && due > QDate(1899, 12, 30);
  // Issued on the 10th and due on the 24th gives 14; a due date before the issue date gives a
  // negative count. If either date is missing, 0 is shown.
  edtTermin->setValue(termin && wyst.isValid() ? int(wyst.daysTo(due)) : 0);
}

// The days lead: the date field is set from them silently, then dtpTerminChange stores the result
// and reads the days back from the field. The count thus agrees with the date the field really
// holds.
void TfrmDokSet::edtTerminChange()
{
  if (!Dok)
    return;
  {
    QSignalBlocker b(dtpTermin);
    dtpTermin->setDate(Dok->DataWyst().addDays(edtTermin->value()));
  }
  dtpTerminChange();
}

// The single end point for both fields, where the due date is stored. edtTerminChange passes
// through here as well.
void TfrmDokSet::dtpTerminChange()
{
  if (!Dok)
    return;
  {
    // Stops the loop in which the new day count would set the date and the date the count again.
    QSignalBlocker b(edtTermin);
    edtTermin->setValue(int(Dok->DataWyst().daysTo(dtpTermin->date())));
  }
  // The date field holds some date even when no term is wanted, so the box decides whether it or
  // an empty date is stored.
  Dok->SetTerminPlatnosci(cbxTermin->isChecked() ? dtpTermin->date() : QDate());
}

// B selects the second amount, the one in PLN. The value goes into the document as it is, without
// touching the field or the "paid in full" flag.
void TfrmDokSet::ZaplaconoEdit(bool B, std::optional<Currency> Value)
{
  if (!Dok)
    return;
  // An emptied field is nothing paid, never the amount shown before.
  const Currency v = Value.value_or(Currency());
  if (B)
    Dok->SetZaplaconoB(v);
  else
    Dok->SetZaplacono(v);
}

// Handles a change of a "paid in full" box; code that sets the box itself calls this as well,
// after setting it.
void TfrmDokSet::ZaplaconoClick(bool B)
{
  QCheckBox *box = B ? cbxZaplaconoB : cbxZaplaconoA;
  QLineEdit *edt = B ? edtZaplaconoB : edtZaplaconoA;
  edt->setEnabled(!box->isChecked());
  if (!Dok)
    return;
  if (B) {
    // The flag is stored before the amount is read, because the getter answers through it: set, it
    // gives the full amount due, otherwise the amount paid.
    Dok->SetZaplaconoCaloscB(box->isChecked());
    ShowZaplacono(true, Dok->ZaplaconoB());
  } else {
    Dok->SetZaplaconoCalosc(box->isChecked());
    ShowZaplacono(false, Dok->Zaplacono());
  }
}

// Shows an amount and, if its text reads as a number with at most two decimals, stores it too. So
// 33.33 is written to the document, while 33.3333 is only displayed.
void TfrmDokSet::ShowZaplacono(bool B, Currency Value)
{
  QLineEdit *edt = B ? edtZaplaconoB : edtZaplaconoA;
  edt->setText(StoredNumberFieldText(Value));
  // An amount in grosze is the paid amount; more decimals are the program's
  // own figure (an amount due shown as paid in full), which the document
  // holds already.
  if (const TFieldNumber r = ReadNumberText(edt->text(), 2); r.Read)
    ZaplaconoEdit(B, r.Value);
}

// Renews the displayed amounts of a document marked as paid in full. Amounts without the flag are
// left alone, since they may be the user's own entry. It does not go through ShowZaplacono, which
// would also store the amount.
void TfrmDokSet::ShowPaidInFull()
{
  if (!Dok || FLoading)
    return;
  // Read through the flag, as issuing and the printout read it; the
  // document holds the amount already, so nothing is written back.
  if (Dok->ZaplaconoCalosc())
    edtZaplaconoA->setText(StoredNumberFieldText(Dok->Zaplacono()));
  if (Dok->ZaplaconoCaloscB())
    edtZaplaconoB->setText(StoredNumberFieldText(Dok->ZaplaconoB()));
}

void TfrmDokSet::UpdateZaplaconoControls()
{
  // The second set of controls needs a currency other than PLN and a document kept in two
  // currencies. Without a document it is hidden and the plain label is used.
  const bool two = Dok && Dok->Waluta() != u"PLN" && Dok->DwieWaluty();
  for (QWidget *w : std::initializer_list<QWidget *>{lblZaplaconoB, edtZaplaconoB, cbxZaplaconoB})
    w->setVisible(two);
  lblZaplaconoA->setText(two ? QStringLiteral("Zapłacono [") + Dok->Waluta() + QLatin1Char(']')
                             : QStringLiteral("Zapłacono"));
}

// Rereads the accounts, rebuilds both lists and selects the document's accounts. The selection is
// then written back through BankSelected, so a document not yet issued takes over the dictionary's
// current texts for its account.
void TfrmDokSet::RefreshBankData()
{
  if (!Dok)
    return;
  TBankItems items;
  TBanki().GetAllBanki(items);
  // The replacement entry carries no account, so choosing it makes BankSelected store -1 and empty
  // texts.
  if (items.isEmpty())
    items.append({QStringLiteral("< brak >"), std::nullopt});
  BankItems = items;
  TDokSprzedazy *s = Dok;
  const bool issued = s->Wystawiony();
  auto fill = [&](QComboBox *c, bool B) {
    // Each list works on its own copy, so an entry added for one stored account does not appear in
    // the other.
    TBankItems list = items;
    int index = -1;
    const QString konto = B ? s->KontoBankoweB() : s->KontoBankowe();
    const int id = B ? s->KontoBankoweBId() : s->KontoBankoweId();
    // The accounts of an issued document are not looked up in the dictionary at all; index stays
    // -1 and the stored text decides.
    if (!issued)
      index = TBanki::GetIndex(list, id);
    // Issued with these texts, or an account the dictionary no longer has:
    // the document prints the account it holds, so the list shows that one.
    // An issued document's account is marked -2; the other keeps its id.
    if (index < 0 && !konto.isEmpty()) {
      TBankObj o;
      o.bank_id = issued ? -2 : id;
      o.konto = konto;
      o.bank = B ? s->KontoNazwaBankuB() : s->KontoNazwaBanku();
      o.swift = B ? s->KontoSWIFTB() : s->KontoSWIFT();
      o.opis = B ? s->KontoOpisB() : s->KontoOpis();
      list.append({B ? QStringLiteral("Konto 2 zapisane w dokumencie")
                     : QStringLiteral("Konto 1 zapisane w dokumencie"),
                   o});
      index = int(list.size()) - 1;
    } else if (index < 0 && !issued) {
      // A document not yet issued that holds no account starts with the first entry.
      index = 0;
    }
    {
      // The selection is set after filling, because adding to an empty combo box selects its first
      // entry. The blocker keeps these passing states from being signalled.
      QSignalBlocker b(c);
      c->clear();
      for (const TBankItem &i : list)
        c->addItem(i.Text);
      c->setCurrentIndex(index);
    }
    // Reached by an issued document without an account: the list shows no selection and the
    // document is not written.
    if (index < 0)
      return;
    // The extended list must be stored before BankSelected runs, since that method finds the
    // account by its position there.
    if (B)
      BankItemsB = list;
    else
      BankItems = list;
    BankSelected(B);
  };
  // Gives the second list its base content in case fill returns early; BankItems received the same
  // above.
  BankItemsB = items;
  fill(cmbBank, false);
  fill(cmbBankB, true);
}

// Copies the selected entry into the document. The five values are written together, so the
// number, bank name, SWIFT code and description stay those of one account.
void TfrmDokSet::BankSelected(bool B)
{
  if (!Dok)
    return;
  const TBankItems &list = B ? BankItemsB : BankItems;
  const int i = (B ? cmbBankB : cmbBank)->currentIndex();
  // A position outside the list, including no selection, gives no account, and the document then
  // gets -1 and empty texts.
  std::optional<TBankObj> o = i >= 0 && i < list.size() ? list[i].Obj : std::nullopt;
  TDokSprzedazy *s = Dok;
  if (B) {
    s->SetKontoBankoweBId(o ? o->bank_id : -1);
    s->SetKontoBankoweB(o ? o->konto : QString());
    s->SetKontoSWIFTB(o ? o->swift : QString());
    s->SetKontoNazwaBankuB(o ? o->bank : QString());
    s->SetKontoOpisB(o ? o->opis : QString());
  } else {
    s->SetKontoBankoweId(o ? o->bank_id : -1);
    s->SetKontoBankowe(o ? o->konto : QString());
    s->SetKontoSWIFT(o ? o->swift : QString());
    s->SetKontoNazwaBanku(o ? o->bank : QString());
    s->SetKontoOpis(o ? o->opis : QString());
  }
  ReMake();
}

// Only the identifier of the chosen account is stored here; RefreshBankData then finds its entry
// and BankSelected fills in the texts. The lists are reread even when the choice is cancelled.
void TfrmDokSet::WybierzKonto(bool B)
{
  if (!Dok || !ChooseBank)
    return;
  pgcMain->setCurrentWidget(tshPlatnosc);
  Batch([&] {
    int chosen = -1;
    TModalScope modal(FModal);
    if (ChooseBank(B ? Dok->KontoBankoweBId() : Dok->KontoBankoweId(), chosen)) {
      if (B)
        Dok->SetKontoBankoweBId(chosen);
      else
        Dok->SetKontoBankoweId(chosen);
    }
    RefreshBankData();
  });
}

// ---- "Uwagi", "Umowa" -------------------------------------------------------

QWidget *TfrmDokSet::MakeUwagi()
{
  // The page holds three groups, of which OpenUwagiGroup keeps one open at a time; the shortcuts
  // to their memos let the rest of the dialog use the texts directly.
  auto *t = new QWidget;
  t->setObjectName(QStringLiteral("tshUwagi"));
  gbxUwagiSp = new TUwagiGroup(QStringLiteral("gbxUwagiSp"),
                               QStringLiteral("Uwagi do danych sprzedawcy"), t);
  gbxUwagi = new TUwagiGroup(QStringLiteral("gbxUwagi"), QStringLiteral("Uwagi końcowe"), t);
  gbxUwagiStale =
      new TUwagiGroup(QStringLiteral("gbxUwagiStale"), QStringLiteral("Stała uwaga"), t);
  mmoUwagiSp = gbxUwagiSp->Memo;
  mmoUwagiSp->setObjectName(QStringLiteral("mmoUwagiSp"));
  mmoUwagi = gbxUwagi->Memo;
  mmoUwagi->setObjectName(QStringLiteral("mmoUwagi"));
  mmoStalaUwaga = gbxUwagiStale->Memo;
  mmoStalaUwaga->setObjectName(QStringLiteral("mmoStalaUwaga"));
  auto *lay = new QVBoxLayout(t);
  for (TUwagiGroup *g : {gbxUwagiSp, gbxUwagi, gbxUwagiStale}) {
    lay->addWidget(g);
    // Opened by the user, so the choice is remembered; that is what the true stands for.
    connect(g, &TUwagiGroup::OpenedByUser, this, [this, g] { OpenUwagiGroup(g, true); });
  }
  lay->addStretch(0);
  // Ties a memo to its button, the kind of remark its button asks for and the document's setter,
  // so that one loop can connect all three groups.
  struct TLink
  {
    QPlainTextEdit *Memo;
    QPushButton *Add;
    int Typ;
    void (TDokSprzedazy::*Set)(const QString &);
  };
  for (const TLink &l :
       {TLink{mmoUwagiSp, gbxUwagiSp->Add, 2, &TDokSprzedazy::SetUwagiSp},
        TLink{mmoUwagi, gbxUwagi->Add, 1, &TDokSprzedazy::SetUwagi},
        TLink{mmoStalaUwaga, gbxUwagiStale->Add, 4, &TDokSprzedazy::SetStalaUwaga}}) {
    // The link is copied into the handlers because the list it comes from ends with the loop,
    // while the connections stay.
    connect(l.Memo, &QPlainTextEdit::textChanged, this, [this, l] {
      Guard([&] {
        if (Dok)
          (Dok->*l.Set)(l.Memo->toPlainText());
      });
    });
    connect(l.Add, &QPushButton::clicked, this,
            [this, l] { Guard([&] { AddUwaga(l.Memo, l.Typ); }); });
  }
  return t;
}

// Opens the given group and closes the other two. The page must already be stored in tshUwagi,
// since its layout is used here.
void TfrmDokSet::OpenUwagiGroup(TUwagiGroup *Group, bool Store)
{
  // The cast relies on MakeUwagi giving the page a QVBoxLayout; changing the layout there means
  // changing this line as well.
  auto *lay = static_cast<QVBoxLayout *>(tshUwagi->layout());
  for (TUwagiGroup *g : {gbxUwagiSp, gbxUwagi, gbxUwagiStale}) {
    g->SetOpened(g == Group);
    // The open one takes the tab's height the others leave.
    lay->setStretchFactor(g, g == Group ? 1 : 0);
  }
  // The group's object name is the saved value, so renaming a group makes earlier settings point
  // to nothing. Without a settings manager nothing is saved.
  if (Store)
    if (TSettingsManager *m = SettingsManager())
      m->RegForms().SetString(QStringLiteral("DefaultUwagiGbx"), Group->objectName());
}

// Appends the chosen remark as a new paragraph below what is already there. The document receives
// it through the memo's textChanged handler, and the symbol is not used.
void TfrmDokSet::AddUwaga(QPlainTextEdit *Memo, int Typ)
{
  QString tekst, symbol;
  TModalScope modal(FModal);
  if (!ChooseUwaga || !ChooseUwaga(Typ, tekst, symbol))
    return;
  Memo->appendPlainText(tekst);
}

// Builds the contract page: a heading, its text and a button that fetches both. Edits go straight
// to the document, and the button goes through actAddUmowa, so other users of the action run the
// same handler.
QWidget *TfrmDokSet::MakeUmowa()
{
  auto *t = new QWidget;
  t->setObjectName(QStringLiteral("tshUmowa"));
  edtNaglUmowy = new QLineEdit(t);
  edtNaglUmowy->setObjectName(QStringLiteral("edtNaglUmowy"));
  mmoTekstUmowy = new QPlainTextEdit(t);
  mmoTekstUmowy->setObjectName(QStringLiteral("mmoTekstUmowy"));
  actAddUmowa = new QAction(QStringLiteral("&Pobierz..."), this);
  actAddUmowa->setObjectName(QStringLiteral("actAddUmowa"));
  auto *btn = new QPushButton(actAddUmowa->text(), t);
  connect(btn, &QPushButton::clicked, actAddUmowa, &QAction::trigger);
  auto *lay = new QGridLayout(t);
  lay->addWidget(new QLabel(QStringLiteral("Nagłówek"), t), 0, 0);
  lay->addWidget(edtNaglUmowy, 0, 1);
  lay->addWidget(btn, 0, 2);
  lay->addWidget(new QLabel(QStringLiteral("Tekst"), t), 1, 0, 1, 3);
  lay->addWidget(mmoTekstUmowy, 2, 0, 1, 3);
  // The text field takes the spare height of the page.
  lay->setRowStretch(2, 1);
  OnText(edtNaglUmowy, &TDokSprzedazy::SetNaglUmowy, false);
  connect(mmoTekstUmowy, &QPlainTextEdit::textChanged, this, [this] {
    Guard([this] {
      if (Dok)
        Dok->SetTekstUmowy(mmoTekstUmowy->toPlainText());
    });
  });
  connect(actAddUmowa, &QAction::triggered, this,
          [this] { Guard([this] { actAddUmowaExecute(); }); });
  return t;
}

// Fetches a contract text as kind 3. Unlike AddUwaga it also uses the symbol, as the heading. A
// second fetch adds its text below the first but replaces the heading.
void TfrmDokSet::actAddUmowaExecute()
{
  QString tekst, symbol;
  TModalScope modal(FModal);
  // An unset ChooseUwaga or a cancelled choice ends here, with heading and text untouched.
  if (!ChooseUwaga || !ChooseUwaga(3, tekst, symbol))
    return;
  mmoTekstUmowy->appendPlainText(tekst);
  edtNaglUmowy->setText(symbol);
  edtNaglUmowy->setFocus();
}
