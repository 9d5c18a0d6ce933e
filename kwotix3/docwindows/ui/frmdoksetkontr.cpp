// The "Nabywca" tab of the header dialog: buyer and recipient.
#include "core/helpers.h"
#include "core/storedcodes.h"
#include "core/ui/fieldbounds.h"
#include "core/vatcheck.h"
#include "documents/doksprzedazy.h"
#include "documents/doktypes.h"
#include "docwindows/ui/frmdokset.h"
#include "masterdata/ui/frmwalprop.h"
#include "masterdata/ui/numberfield.h"
#include "shell/taxoffices.h"
#include "shell/ui/countrycombo.h"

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

namespace {

// Builds the page on which a document's buyer and recipient are shown and edited through one
// shared set of controls. The checked state of btnNabOdb says which party is on screen, and
// handlers ask CurrentKontrKind for it when the event comes. ShowKontr loads a party into the
// controls with FLoading set; edits go the other way, through Guard into the party held by Dok,
// mostly ending in ReMake. A party can also be fetched from a table or cleared in one go, after
// which UpdateKontrControls sets what may be changed. Checking the tax number touches the icon and
// hints, not the document.
const QString KNipNeutral =
    QStringLiteral("Kliknij ikonę / przycisk aby zweryfikować poprawność numeru.");

// The role list's items and the roles they stand for.
const TRolaPodmiotu3 KRole[] = {rp3Brak, rp3Odbiorca, rp3JSTOdbiorca, rp3GVOdbiorca};

// The position found here is used directly as the index in cmbRola, so KRole and the texts added
// to that list in MakeNabywca must keep the same order: rp3JSTOdbiorca is found at 2, the line
// "Odbiorca - JST".
int RoleIndex(TRolaPodmiotu3 r)
{
  for (int i = 0; i < int(std::size(KRole)); ++i)
    if (KRole[i] == r)
      return i;
  // ShowKontr takes a negative result as "select nothing", so a stored role missing from KRole is
  // not shown as another one.
  return -1;
}

// The same lines fill the list and serve IndexOfCountryCode as its search text, so the index it
// returns fits the combo box.
QStringList CountryLines()
{
  QStringList l;
  for (const TCountry &c : Countries())
    l << c.Text();
  return l;
}

} // namespace

QWidget *TfrmDokSet::MakeNabywca()
{
  // Created without a parent, so the caller has to place the page somewhere that owns it; the
  // controls below are its children and go with it.
  auto *t = new QWidget;
  t->setObjectName(QStringLiteral("tshNabywca"));
  btnNabOdb = new QToolButton(t);
  btnNabOdb->setObjectName(QStringLiteral("btnNabOdb"));
  btnNabOdb->setCheckable(true);
  btnNabOdb->setText(QStringLiteral("Nabywca"));
  btnNabOdb->setToolTip(QStringLiteral("Przełącza pomiędzy danymi nabywcy i odbiorcy"));
  btnNabOdb->setMinimumWidth(90);
  lblKontrID = new QLabel(QStringLiteral("ID: (nowy)"), t);
  lblKontrID->setObjectName(QStringLiteral("lblKontrID"));
  btnClear = new QPushButton(QStringLiteral("&Wyczyść"), t);
  btnClear->setObjectName(QStringLiteral("btnClear"));
  btnClear->setToolTip(QStringLiteral(
      "Wyczyść dane nabywcy lub odbiorcy widoczne poniżej aby wprowadzić inne dane."));
  actPobierzKontr = new QAction(QStringLiteral("&Pobierz..."), this);
  actPobierzKontr->setObjectName(QStringLiteral("actPobierzKontr"));
  actPobierzKontr->setShortcut(QKeySequence(Qt::Key_Insert));
  actPobierzKontr->setToolTip(
      QStringLiteral("Pobiera dane nabywcy lub odbiorcy z tabeli kontrahentów"));
  // Adding the action to the dialog itself lets the Insert key work from the dialog's other
  // controls too, not just from the button.
  addAction(actPobierzKontr);
  btnInsert = new QPushButton(QStringLiteral("&Pobierz..."), t);
  btnInsert->setObjectName(QStringLiteral("btnInsert"));
  btnInsert->setToolTip(actPobierzKontr->toolTip());
  mmoKontrName = new QPlainTextEdit(t);
  mmoKontrName->setObjectName(QStringLiteral("mmoKontrName"));
  mmoKontrName->setTabChangesFocus(true);
  mmoKontrName->setMaximumHeight(60);
  mmoKontrAddress = new QPlainTextEdit(t);
  mmoKontrAddress->setObjectName(QStringLiteral("mmoKontrAddress"));
  mmoKontrAddress->setTabChangesFocus(true);
  mmoKontrAddress->setMaximumHeight(60);
  cmbKontrKraj = new QComboBox(t);
  cmbKontrKraj->setObjectName(QStringLiteral("cmbKontrKraj"));
  cmbKontrKraj->addItems(CountryLines());
  cmbKontrKraj->setCurrentIndex(IndexOfCountryCode(QStringLiteral("PL"), CountryLines()));
  cmbKontrKraj->setMaxVisibleItems(20);
  edtKontrNIP = new QLineEdit(t);
  edtKontrNIP->setObjectName(QStringLiteral("edtKontrNIP"));
  // The icon is left empty here; the SetNipState call at the end of this method supplies the first
  // one.
  actNipCheck = edtKontrNIP->addAction(QIcon(), QLineEdit::TrailingPosition);
  actNipCheck->setObjectName(QStringLiteral("actNipCheck"));
  edtKontrRabat = new QLineEdit(t);
  edtKontrRabat->setObjectName(QStringLiteral("edtKontrRabat"));
  edtKontrRabat->setMaximumWidth(80);
  cmbTypRabatu = new QComboBox(t);
  cmbTypRabatu->setObjectName(QStringLiteral("cmbTypRabatu"));
  cmbTypRabatu->addItems(
      {QStringLiteral("wartości towaru (domyślnie)"), QStringLiteral("ceny jednostkowej towaru")});
  cbxJST = new QCheckBox(QStringLiteral("Jednostka Samorządu Teryt."), t);
  cbxJST->setObjectName(QStringLiteral("cbxJST"));
  cbxGrupaVAT = new QCheckBox(QStringLiteral("Członek Grupy VAT"), t);
  cbxGrupaVAT->setObjectName(QStringLiteral("cbxGrupaVAT"));
  cmbRola = new QComboBox(t);
  cmbRola->setObjectName(QStringLiteral("cmbRola"));
  cmbRola->addItems({QStringLiteral("Nie wybrano"), QStringLiteral("Odbiorca - oddział"),
                     QStringLiteral("Odbiorca - JST"), QStringLiteral("Odbiorca - członek GV")});
  // Filling an empty combo box selects its first entry, so the selection is taken off again: no
  // role is shown until ShowKontr finds one.
  cmbRola->setCurrentIndex(-1);

  auto *g = new QGridLayout(t);
  auto *top = new QHBoxLayout;
  top->addWidget(btnNabOdb);
  top->addWidget(lblKontrID);
  top->addStretch(1);
  top->addWidget(btnClear);
  top->addWidget(btnInsert);
  // The row number advances with the last widget of a row, so two calls with the same r stand side
  // by side. The country and tax number captions share row 5 and their fields row 6.
  int r = 0;
  g->addLayout(top, r++, 0, 1, 2);
  g->addWidget(new QLabel(QStringLiteral("Nazwa (lub imię i nazwisko)"), t), r++, 0, 1, 2);
  g->addWidget(mmoKontrName, r++, 0, 1, 2);
  g->addWidget(new QLabel(QStringLiteral("Adres (siedziba)"), t), r++, 0, 1, 2);
  g->addWidget(mmoKontrAddress, r++, 0, 1, 2);
  g->addWidget(new QLabel(QStringLiteral("Kraj"), t), r, 0);
  g->addWidget(new QLabel(QStringLiteral("Identyfikator podatkowy (NIP)"), t), r++, 1);
  g->addWidget(cmbKontrKraj, r, 0);
  g->addWidget(edtKontrNIP, r++, 1);
  g->addWidget(new QLabel(QStringLiteral("Rabat [%]"), t), r, 0);
  g->addWidget(new QLabel(QStringLiteral("Zastosuj rabat do..."), t), r++, 1);
  g->addWidget(edtKontrRabat, r, 0);
  g->addWidget(cmbTypRabatu, r++, 1);
  g->addWidget(cbxJST, r, 0);
  g->addWidget(cbxGrupaVAT, r++, 1);
  g->addWidget(new QLabel(QStringLiteral("Rola podmiotu"), t), r, 0);
  g->addWidget(cmbRola, r++, 1);
  g->setRowStretch(r, 1);
  g->setColumnStretch(0, 1);
  g->setColumnStretch(1, 1);

  // Common path for the party's fields. The party is picked when the edit happens, not when the
  // signal is connected, which is what lets one control serve both. The handlers below copy this
  // lambda, because the local variable is gone once the page is built.
  auto edit = [this](const std::function<void(TKontrahent &)> &Write) {
    Guard([&] {
      if (!Dok)
        return;
      Write(CurrentKontrKind() == kkOdbiorca ? Dok->Odbiorca() : Dok->Nabywca());
      ReMake();
    });
  };
  connect(mmoKontrName, &QPlainTextEdit::textChanged, this, [this, edit] {
    edit([this](TKontrahent &k) { k.SetName(mmoKontrName->toPlainText()); });
  });
  connect(mmoKontrAddress, &QPlainTextEdit::textChanged, this, [this, edit] {
    edit([this](TKontrahent &k) { k.SetAddress(mmoKontrAddress->toPlainText()); });
  });
  // The activated signal comes from a choice by the user, not from setCurrentIndex. Code that
  // selects a country itself must therefore also write the code into the party, as btnClearClick
  // and actPobierzKontrExecute do.
  connect(cmbKontrKraj, &QComboBox::activated, this, [this, edit] {
    edit([this](TKontrahent &k) { k.SetCountryCode(ChosenCountryCode(cmbKontrKraj)); });
  });
  connect(edtKontrNIP, &QLineEdit::textChanged, this, [this, edit] {
    // Any change of the number withdraws the last check result. It stands outside edit so that it
    // happens even when there is no document.
    SetNipState(0, KNipNeutral);
    edit([this](TKontrahent &k) { k.SetNIP(edtKontrNIP->text()); });
  });
  NameFieldColumn(edtKontrRabat, QStringLiteral("kontrahent"), QStringLiteral("rabat"));
  // The discount is taken over when the field is left, with up to four decimals, and not at each
  // keystroke.
  SetNumberFieldReadOnLeave(
      edtKontrRabat, 4, true, [] { return QStringLiteral("Rabat [%]"); },
      [this, edit](std::optional<Currency> rabat) {
        edit([&](TKontrahent &k) {
          // An emptied field is no discount, never the one shown before.
          if (CurrentKontrKind() == kkNabywca)
            k.SetRabat(rabat.value_or(Currency()));
        });
      });
  // The kind of discount belongs to the document, not to a party: 0 applies it to the value of the
  // goods, 1 to the unit price. No selection counts as 0.
  connect(cmbTypRabatu, &QComboBox::activated, this, [this](int i) {
    Guard([&] {
      if (!Dok)
        return;
      Dok->SetTypRabatu(i < 0 ? 0 : i);
      ReMake();
    });
  });
  // The clicked signal is not emitted by setChecked, so code that changes a flag box itself has to
  // call FlagClick afterwards.
  connect(cbxJST, &QCheckBox::clicked, this, [this] { Guard([this] { FlagClick(cbxJST); }); });
  connect(cbxGrupaVAT, &QCheckBox::clicked, this,
          [this] { Guard([this] { FlagClick(cbxGrupaVAT); }); });
  connect(cmbRola, &QComboBox::activated, this, [this] {
    Guard([this] {
      if (!Dok)
        return;
      if (CurrentKontrKind() == kkOdbiorca) {
        const int i = cmbRola->currentIndex();
        // The list position is turned back into a role through KRole: position 1 gives
        // rp3Odbiorca, and no selection gives rp3Brak.
        Dok->Odbiorca().SetRola(i >= 0 && i < int(std::size(KRole)) ? KRole[i] : rp3Brak);
      }
      ReMake();
    });
  });
  connect(btnNabOdb, &QToolButton::clicked, this,
          [this](bool down) { Guard([&] { ShowKontr(down ? kkOdbiorca : kkNabywca); }); });
  connect(btnClear, &QPushButton::clicked, this, [this] { Guard([this] { btnClearClick(); }); });
  // The button goes through the action, so the button and the Insert key share one handler.
  connect(btnInsert, &QPushButton::clicked, actPobierzKontr, &QAction::trigger);
  connect(actPobierzKontr, &QAction::triggered, this,
          [this] { Guard([this] { actPobierzKontrExecute(); }); });
  connect(actNipCheck, &QAction::triggered, this, [this] { CheckNip(); });
  SetNipState(0, KNipNeutral);
  return t;
}

// The button is the one record of which party is shown; no separate field has to be kept in step
// with it. It must exist before this is called.
TKontrKind TfrmDokSet::CurrentKontrKind() const
{
  return btnNabOdb->isChecked() ? kkOdbiorca : kkNabywca;
}

// A negative number means the party has no entry in the table, and the same -1 is returned when
// there is no document.
int TfrmDokSet::KontrID() const
{
  if (!Dok)
    return -1;
  return CurrentKontrKind() == kkOdbiorca ? Dok->Odbiorca().ID() : Dok->Nabywca().ID();
}

// Changes the number of the party on screen together with its label. It does not refresh the other
// controls, so callers run UpdateKontrControls afterwards, since the number decides whether the
// tax number can be edited.
void TfrmDokSet::SetKontrID(int Value)
{
  // Without a document the label falls back to the text for a new party, whatever number was
  // passed.
  if (!Dok)
    Value = -1;
  else if (CurrentKontrKind() == kkOdbiorca)
    Dok->Odbiorca().SetID(Value);
  else
    Dok->Nabywca().SetID(Value);
  lblKontrID->setText(Value < 0 ? QStringLiteral("ID: (nowy)")
                                : QStringLiteral("ID: ") + QString::number(Value));
}

// Reads the buyer's address even while the recipient is on screen, unlike KontrID.
QString TfrmDokSet::NabEmail() const
{
  return Dok ? Dok->Nabywca().Email() : QString();
}

void TfrmDokSet::SetNabEmail(const QString &Value)
{
  if (Dok)
    Dok->Nabywca().SetEmail(Value);
}

void TfrmDokSet::SelectCountry(const QString &Code)
{
  SelectCountryKeeping(cmbKontrKraj, Code);
}

// Switches the page to the given party. The button is set first because CurrentKontrKind, and
// through it UpdateKontrControls at the end, reads the party from it.
void TfrmDokSet::ShowKontr(TKontrKind Kind)
{
  btnNabOdb->setChecked(Kind == kkOdbiorca);
  btnNabOdb->setText(Kind == kkOdbiorca ? QStringLiteral("Odbiorca") : QStringLiteral("Nabywca"));
  if (!Dok)
    return;
  // Shown, not edited: the values are the party's own.
  const bool loading = FLoading;
  // The earlier value is put back at the end instead of false, so that a call made during a larger
  // load does not end that load's protection too early.
  FLoading = true;
  const TKontrahent &k = Kind == kkOdbiorca ? Dok->Odbiorca() : Dok->Nabywca();
  const bool nab = Kind == kkNabywca;
  // Both flags belong to the buyer. For a recipient, or a buyer without the extra data, the boxes
  // are shown empty.
  cbxJST->setChecked(nab && k.HasKSeFData() && k.IsJST());
  cbxGrupaVAT->setChecked(nab && k.HasKSeFData() && k.IsGV());
  mmoKontrName->setPlainText(k.Name());
  mmoKontrAddress->setPlainText(k.Address());
  SelectCountry(k.CountryCode());
  edtKontrNIP->setText(k.NIP());
  edtKontrRabat->setText(StoredNumberFieldText(k.Rabat()));
  cmbTypRabatu->setCurrentIndex(Dok->TypRabatu() == 1 ? 1 : 0);
  lblKontrID->setText(k.ID() < 0 ? QStringLiteral("ID: (nowy)")
                                 : QStringLiteral("ID: ") + QString::number(k.ID()));
  // A role the list does not hold shows no entry, and nothing is written
  // until the user chooses one.
  cmbRola->setCurrentIndex(-1);
  // For a buyer the role lookup is skipped and the list stays without a selection.
  if (const int role = nab ? -1 : RoleIndex(Dok->Odbiorca().Rola()); role >= 0)
    cmbRola->setCurrentIndex(role);
  FLoading = loading;
  // setText emits no change when both parties have the same number, so the result of an earlier
  // check is withdrawn here explicitly.
  SetNipState(0, KNipNeutral);
  UpdateKontrControls();
}

// Works out what can be changed from the document type, the party shown and its number. It has to
// run again whenever one of these changes.
void TfrmDokSet::UpdateKontrControls()
{
  if (!Dok)
    return;
  const int typ = Dok->DokTyp();
  const bool kor = IsKsefKorektaType(typ);
  const bool nab = CurrentKontrKind() == kkNabywca;
  // A number above 0 marks a party taken from the table, and its tax number is then locked; with
  // -1 or 0 it can be typed, unless the document is a correction.
  edtKontrNIP->setEnabled(KontrID() <= 0 && !kor);
  for (QWidget *w :
       std::initializer_list<QWidget *>{edtKontrRabat, cmbTypRabatu, btnClear, btnInsert})
    w->setEnabled(!kor);
  actPobierzKontr->setEnabled(!kor && Dok->GrupID() < 0);
  btnNabOdb->setEnabled(!IsKsefOSSType(typ) && !kor);
  cbxJST->setEnabled(!kor && nab);
  cbxGrupaVAT->setEnabled(!kor && nab);
  cmbRola->setEnabled(!nab);
}

// Writes a buyer flag and keeps the two flags from being set together. With cbxGrupaVAT ticked,
// ticking cbxJST stores the first flag, unticks the other box and calls this method again to store
// its false. That inner call finds its box unticked, so the recursion stops after one step.
void TfrmDokSet::FlagClick(QCheckBox *Box)
{
  if (!Dok)
    return;
  const int typ = Dok->DokTyp();
  // Documents of other types do not take these flags, so nothing is stored and no ReMake follows.
  if (!IsKsefKrajowaType(typ) && !IsKsefKorektaType(typ))
    return;
  if (CurrentKontrKind() == kkNabywca) {
    TKontrahent &n = Dok->Nabywca();
    if (Box == cbxJST)
      n.SetIsJST(Box->isChecked());
    else
      n.SetIsGV(Box->isChecked());
    if (Box->isChecked()) {
      QCheckBox *other = Box == cbxJST ? cbxGrupaVAT : cbxJST;
      if (other->isChecked()) {
        other->setChecked(false);
        FlagClick(other);
      }
    }
  }
  ReMake();
}

// Empties the party on screen and leaves the other one as it is. The number goes first, turning
// the party into a new one, and the controls are re-enabled last to match.
void TfrmDokSet::btnClearClick()
{
  if (!Dok)
    return;
  Batch([this] {
    SetKontrID(-1);
    TKontrahent &k = CurrentKontrKind() == kkOdbiorca ? Dok->Odbiorca() : Dok->Nabywca();
    cbxJST->setChecked(false);
    // Unticking from code emits no clicked signal, so the flag is stored by this direct call.
    FlagClick(cbxJST);
    // The controls' handlers write the emptied values into the party.
    mmoKontrName->clear();
    mmoKontrAddress->clear();
    edtKontrNIP->clear();
    edtKontrRabat->clear();
    // The party is also written directly: a field that was already empty emits no change, and the
    // discount is otherwise read only when its field is left.
    k.SetName(QString());
    k.SetAddress(QString());
    k.SetNIP(QString());
    if (CurrentKontrKind() == kkNabywca)
      k.SetRabat(Currency());
    SelectCountryKeeping(cmbKontrKraj, QString());
    k.SetCountryCode(QString());
    cmbRola->setCurrentIndex(-1);
    // The rest differs by party: a recipient loses its role, a buyer its own payment term. A term
    // of 0 lets the term of a chosen payment form apply again in FormaPlatnosciChosen.
    if (CurrentKontrKind() == kkOdbiorca)
      Dok->Odbiorca().SetRola(rp3Brak);
    else
      Dok->Nabywca().SetTermin(0);
    UpdateKontrControls();
  });
}

// Replaces the shown party's data with a row picked from the customer table. If the choice is
// cancelled, the party stays unchanged.
void TfrmDokSet::actPobierzKontrExecute()
{
  if (!Dok || !ChooseKontrahent)
    return;
  pgcMain->setCurrentWidget(tshNabywca);
  QVariantMap row;
  TModalScope modal(FModal);
  if (!ChooseKontrahent(KontrID(), row))
    return;
  Batch([&] {
    const bool nab = CurrentKontrKind() == kkNabywca;
    TKontrahent &k = nab ? Dok->Nabywca() : Dok->Odbiorca();
    // A column missing from the row reads as an empty text.
    auto text = [&row](const char *f) { return row.value(QLatin1String(f)).toString(); };
    // A missing or unreadable number becomes 0, which UpdateKontrControls treats like a new party,
    // leaving the tax number editable.
    SetKontrID(row.value(QStringLiteral("kontr_id")).toInt());
    {
      const bool loading = FLoading;
      // The fields are filled as a display only; the party gets the same values once, from the
      // assignments after this block.
      FLoading = true;
      mmoKontrName->setPlainText(text("nazwa"));
      mmoKontrAddress->setPlainText(text("adres"));
      edtKontrNIP->setText(text("nip"));
      SelectCountry(text("kraj"));
      FLoading = loading;
    }
    k.SetName(text("nazwa"));
    k.SetAddress(text("adres"));
    k.SetNIP(text("nip"));
    // The code is read back from the list, so the country must have been selected before this
    // line.
    k.SetCountryCode(ChosenCountryCode(cmbKontrKraj));
    if (nab) {
      // A discount that cannot be parsed counts as zero. A recipient takes neither discount nor
      // term from the row.
      const Currency rabat = Currency::TryParse(text("rabat")).value_or(Currency());
      edtKontrRabat->setText(StoredNumberFieldText(rabat));
      k.SetRabat(rabat);
      const QVariant t = row.value(QStringLiteral("termin"));
      // An empty term becomes -1 and is stored as 0, no term of its own, with the due date left
      // alone. A term of 14 moves the due date and is stored as 14.
      const qint64 termin = t.isNull() || t.toString().trimmed().isEmpty() ? -1 : t.toLongLong();
      if (termin < 0) {
        k.SetTermin(0);
      } else {
        // The buyer's term as the table holds it; the due date only when a
        // document can hold it.
        SetTerminDays(termin, false);
        // Stored even if SetTerminDays refused the date, because its result is not consulted.
        k.SetTermin(int(termin));
      }
    }
    UpdateKontrControls();
    if (pgcMain->currentWidget() == tshNabywca)
      mmoKontrName->setFocus();
  });
}

// Keeps the state and shows it: 1 gives the apply icon, 2 the critical one, any other value the
// question mark. The hint goes to both the icon and the field.
void TfrmDokSet::SetNipState(int State, const QString &Hint)
{
  FNipState = State;
  const QStyle::StandardPixmap icon = State == 1   ? QStyle::SP_DialogApplyButton
                                      : State == 2 ? QStyle::SP_MessageBoxCritical
                                                   : QStyle::SP_MessageBoxQuestion;
  actNipCheck->setIcon(style()->standardIcon(icon));
  actNipCheck->setToolTip(Hint);
  edtKontrNIP->setToolTip(Hint);
}

// Runs the VIES check for the number as it stands in the field and translates the result into an
// icon state and a hint.
void TfrmDokSet::CheckNip()
{
  QString code;
  // The country selected in the list decides. Without a selection the SprzedKodKraju variable is
  // used if it exists, otherwise the code stays empty.
  if (cmbKontrKraj->currentIndex() >= 0) {
    code = ChosenCountryCode(cmbKontrKraj);
  } else if (TVariableList *db = Db(); db && db->Exists(QStringLiteral("SprzedKodKraju"))) {
    code = CountryCodeForm(db->GetString(QStringLiteral("SprzedKodKraju")));
  }
  const QString nip = edtKontrNIP->text();
  try {
    switch (CheckVatNumberVies(nip, code)) {
    case 0:
      SetNipState(1, QStringLiteral("Numer poprawny / zweryfikowany w bazie VIES."));
      break;
    case 1:
      // A Polish number that VIES does not confirm can still pass by the local IsValidNIP test. It
      // gets the same icon as a confirmed one, and the hint tells them apart.
      if (code.compare(u"PL", Qt::CaseInsensitive) == 0 && IsValidNIP(nip))
        SetNipState(1,
                    QStringLiteral("Numer zgodny z polskim NIP ale niezweryfikowany w bazie VIES"));
      else
        SetNipState(2, QStringLiteral("Numer nieprawidłowy / niezweryfikowany w bazie VIES."));
      break;
    case 2:
      SetNipState(2, QStringLiteral("Kod kraju niepoprawny."));
      break;
    default: // an empty number is not checked
      SetNipState(0, KNipNeutral);
      break;
    }
  } catch (const std::exception &e) {
    ShowErrorBox(e); // the image keeps its state
  }
}
