/*
 * Lets the user pick what the next new document will be and hands the choice over as four values
 * in the database settings. On showing, showEvent resets the fields, loads the stored values,
 * refills the currency and type lists and last applies the settings that switch foreign currencies
 * and languages off. The getters turn rows and check boxes into codes and the setters do the
 * reverse, so each pair has to change together. accept settles the currency before it writes
 * anything, and done saves the window bounds.
 */
#include "docwindows/ui/frmnewdok.h"

#include "core/dbsettingsmanager.h"
#include "core/formatsettings.h"
#include "core/settings.h"
#include "core/ui/formbounds.h"
#include "core/ui/keepcombo.h"
#include "core/ui/typedcapitals.h"
#include "documents/doktypes.h"
#include "masterdata/currencycode.h"
#include "masterdata/ui/frmwalprop.h"
#include "masterdata/walutytable.h"
#include "shell/messagedlg.h"
#include "shell/ui/frmmain.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// The foreign languages of the list, after Polish.
constexpr int KLanguages = 3;

// Keys typed into the currency and language combos come out in upper case.
class TUpperCaseFilter : public QObject
{
public:
  using QObject::QObject;

protected:
  // Swallows a key press whose text is not in capitals and sends the same object a copy with the
  // text in capitals: "a" is dropped and "A" arrives instead.
  bool eventFilter(QObject *o, QEvent *e) override
  {
    if (e->type() != QEvent::KeyPress)
      return false;
    auto *k = static_cast<QKeyEvent *>(e);
    const QString up = k->text().toUpper();
    // Keys without text, such as arrows, pass untouched. The second test also ends the recursion,
    // because the copy sent below comes through this filter again.
    if (k->text().isEmpty() || up == k->text())
      return false;
    QKeyEvent upper(QEvent::KeyPress, k->key(), k->modifiers(), up, k->isAutoRepeat(),
                    ushort(k->count()));
    // sendEvent delivers before it returns, so the event can live on the stack.
    QCoreApplication::sendEvent(o, &upper);
    return true;
  }
};

} // namespace

TfrmNewDok::TfrmNewDok(QWidget *parent) : QDialog(parent)
{
  setObjectName(QStringLiteral("frmNewDok"));
  setWindowTitle(QStringLiteral("Nowy dokument"));
  // The manager is asked on every call, so null here only means that there are no database
  // settings at that moment.
  DbSettings = []() -> TVariableList * {
    TDbSettingsManager *m = DbSettingsManager();
    return m ? m->DbMain() : nullptr;
  };
  OldSettings = [] { return ProgramSettings(); };

  lbxTyp = new QListWidget(this);
  lbxTyp->setObjectName(QStringLiteral("lbxTyp"));
  lbxRodzaj = new QListWidget(this);
  lbxRodzaj->setObjectName(QStringLiteral("lbxRodzaj"));
  // The row number is the kind's code, used by DokTyp and stored as NewDokRodzaj: 0 basic, 1
  // advance, 2 pro forma. Reordering the rows would change the meaning of stored values.
  lbxRodzaj->addItems(
      {QStringLiteral("Podstawowa"), QStringLiteral("Zaliczkowa"), QStringLiteral("Pro forma")});
  lbxRodzaj->setMaximumHeight(70);
  cmbWaluta = new QComboBox(this);
  cmbWaluta->setObjectName(QStringLiteral("cmbWaluta"));
  cmbWaluta->setEditable(true);
  cmbJezyk = new QComboBox(this);
  cmbJezyk->setObjectName(QStringLiteral("cmbJezyk"));
  // The position sets the language code: entry n stands for 2n, or 2n - 1 with the translation.
  // New languages go at the end, together with KLanguages.
  cmbJezyk->addItems({QStringLiteral("Polski"), QStringLiteral("Niemiecki"),
                      QStringLiteral("Angielski"), QStringLiteral("Francuski")});
  static_assert(KLanguages == 3, "the foreign languages of the list");
  ShowTypedInCapitals(cmbWaluta);
  cmbJezyk->installEventFilter(new TUpperCaseFilter(this));
  cbxLangPair = new QCheckBox(QStringLiteral("Dwujęzycznie (z tłumaczeniem)"), this);
  cbxOdCenBrutto = new QCheckBox(QStringLiteral("Wyliczenie od cen brutto"), this);
  cbxPodatekJakoSuma = new QCheckBox(QStringLiteral("Podatek sumowany (jak w kasie fisk.)"), this);
  for (QCheckBox *c : {cbxOdCenBrutto, cbxPodatekJakoSuma}) {
    c->setVisible(false);
    c->setEnabled(false);
  }
  lblJezyk = new QLabel(QStringLiteral("Język"), this);
  btnOK = new QPushButton(QStringLiteral("&OK"), this);
  btnOK->setDefault(true);
  btnAnuluj = new QPushButton(QStringLiteral("&Anuluj"), this);
  connect(btnOK, &QPushButton::clicked, this, &TfrmNewDok::accept);
  connect(btnAnuluj, &QPushButton::clicked, this, &TfrmNewDok::reject);
  connect(lbxTyp, &QListWidget::itemClicked, this, [this] {
    const bool on = DbBool("ItfAllowForeignLanguage");
    cmbJezyk->setEnabled(on);
    lblJezyk->setEnabled(on);
  });
  connect(lbxTyp, &QListWidget::itemDoubleClicked, this, &TfrmNewDok::accept);

  auto *right = new QGridLayout;
  right->addWidget(new QLabel(QStringLiteral("Rodzaj faktury"), this), 0, 0);
  right->addWidget(lbxRodzaj, 1, 0);
  right->addWidget(new QLabel(QStringLiteral("Waluta"), this), 2, 0);
  right->addWidget(cmbWaluta, 3, 0);
  right->addWidget(lblJezyk, 4, 0);
  right->addWidget(cmbJezyk, 5, 0);
  right->addWidget(cbxLangPair, 6, 0);
  right->setRowStretch(7, 1);
  auto *left = new QVBoxLayout;
  left->addWidget(new QLabel(QStringLiteral("Zaznacz typ dokumentu"), this));
  left->addWidget(lbxTyp);
  auto *top = new QHBoxLayout;
  top->addLayout(left, 3);
  top->addLayout(right, 2);
  auto *buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(btnOK);
  buttons->addWidget(btnAnuluj);
  auto *all = new QVBoxLayout(this);
  all->addLayout(top);
  all->addLayout(buttons);
  resize(560, 360);
}

// A missing settings source, an unknown name and an empty value all count as false, so an option
// nobody has set is off.
bool TfrmNewDok::DbBool(const char *Name)
{
  TVariableList *db = DbSettings ? DbSettings() : nullptr;
  const QString n = QLatin1String(Name);
  return db && db->Exists(n) && !db->IsEmpty(n) && db->GetBoolean(n);
}

// Each row carries its type code as user data, because row numbers shift: 10 is in row 1 without
// SprzedVAT and in row 6 with it.
void TfrmNewDok::FillTypes()
{
  lbxTyp->clear();
  QList<int> types{501};
  if (DbBool("SprzedVAT"))
    types << 502 << 506 << 503 << 505 << 504;
  // The bill (20) is left out: the new-document action makes none of it.
  types << 10 << 50 << 60 << 1;
  for (int t : types) {
    auto *i = new QListWidgetItem(DokTypeName(t), lbxTyp);
    i->setData(Qt::UserRole, t);
  }
}

void TfrmNewDok::FillCurrencies()
{
  // Clearing and refilling an editable combo replaces its text, so the currency that showEvent has
  // already set is saved here and put back at the end.
  const QString keep = cmbWaluta->currentText();
  cmbWaluta->clear();
  QStringList all;
  if (TWalutyTable *t = WalutyTable(); t && t->Active()) {
    // Currencies another workstation added since the start are offered.
    try {
      t->ReadIfChanged();
    } catch (const std::exception &) {
      // The rows held are offered.
    }
    t->GetAllWal(all);
  }
  cmbWaluta->addItems(all);
  cmbWaluta->setEditText(keep);
}

// With nothing selected this selects 501 and returns it. Otherwise the row's code is first swapped
// for its counterpart when SprzedVAT is off (1 becomes 3, 10 becomes 11), then refined by the
// chosen kind.
int TfrmNewDok::DokTyp()
{
  QListWidgetItem *i = lbxTyp->currentItem();
  if (!i) {
    SetDokTyp(501);
    return 501;
  }
  int a = i->data(Qt::UserRole).toInt();
  if (!DbBool("SprzedVAT")) {
    switch (a) {
    case 1:
      a = 3;
      break;
    case 10:
      a = 11;
      break;
    case 30:
      a = 22;
      break;
    case 40:
      a = 41;
      break;
    default:
      break;
    }
  }
  // The kind matters for codes 501 to 549 only; other types ignore the kind list.
  if (a <= 500 || a >= 550)
    return a;
  const int32_t kind = Rodzaj() == 2   ? KsefKindType(a, TKsefKind::ProForma)
                       : Rodzaj() == 1 ? KsefKindType(a, TKsefKind::Zaliczkowa)
                                       : 0;
  // Zero stands for the basic kind or for a type without that variant, and then the row's own code
  // is used.
  return kind ? kind : a;
}

// Undoes the swap made in DokTyp, since the list holds only one code of each pair: 11 selects the
// row of 10, and DokTyp gives 11 again while SprzedVAT is off.
void TfrmNewDok::SetDokTyp(int Value)
{
  switch (Value) {
  case 3:
    Value = 1;
    break;
  case 11:
    Value = 10;
    break;
  case 22:
    Value = 30;
    break;
  case 41:
    Value = 40;
    break;
  default:
    break;
  }
  for (int r = 0; r < lbxTyp->count(); ++r)
    if (lbxTyp->item(r)->data(Qt::UserRole).toInt() == Value) {
      lbxTyp->setCurrentRow(r);
      return;
    }
}

int TfrmNewDok::Rodzaj() const
{
  return lbxRodzaj->currentRow();
}

// A number outside the list, such as a -1 stored when no row was selected, leaves the selection
// alone.
void TfrmNewDok::SetRodzaj(int Value)
{
  if (Value >= 0 && Value < lbxRodzaj->count())
    lbxRodzaj->setCurrentRow(Value);
}

QString TfrmNewDok::Waluta() const
{
  // Nothing typed is the home currency; anything else is read by the one
  // rule of currency codes and checked at OK.
  const QString code = TypedCurrencyCode(cmbWaluta->currentText());
  return code.isEmpty() ? QStringLiteral("PLN") : code;
}

void TfrmNewDok::SetWaluta(const QString &Value)
{
  cmbWaluta->setEditText(Value);
}

int TfrmNewDok::Jezyk() const
{
  const int l = cmbJezyk->currentIndex();
  // A kept entry has its code in the item data and must be caught before the formula below, which
  // holds for the fixed entries only.
  if (IsKeptItem(cmbJezyk, l))
    return cmbJezyk->itemData(l).toInt();
  if (l <= 0)
    return 0;
  // Row 2 gives 4, or 3 with the translation ticked. Polish returned 0 above, whatever the check
  // box says.
  return 2 * l - (cbxLangPair->isChecked() ? 1 : 0);
}

void TfrmNewDok::SetJezyk(int Value)
{
  // Compared with 0 rather than 1, because the remainder of a negative odd number is -1.
  cbxLangPair->setChecked(Value % 2 != 0);
  // A code past the list (a later version's language) is shown as itself
  // and read back as it was.
  const bool listed = Value >= 0 && Value <= 2 * KLanguages;
  // Adding 1 before halving brings both codes of a language to one row: 3 and 4 give row 2, while
  // 0 stays at row 0.
  SelectKeeping(cmbJezyk, listed ? (Value + 1) / 2 : -1,
                listed ? QString() : QStringLiteral("%1 (wartość spoza listy)").arg(Value), Value);
}

void TfrmNewDok::showEvent(QShowEvent *event)
{
  // The same dialog object is shown again and again, so defaults go in first; a value absent from
  // the settings must not leave the previous choice standing.
  SetWaluta(QStringLiteral("PLN"));
  SetJezyk(0);
  TVariableList *db = DbSettings ? DbSettings() : nullptr;
  auto has = [db](const char *n) {
    return db && db->Exists(QLatin1String(n)) && !db->IsEmpty(QLatin1String(n));
  };
  SelectedDokTyp = has("NewDokTyp") ? db->GetInteger(QStringLiteral("NewDokTyp")) : 501;
  // Stored codes below 500 are not restored: after a document of type 10 the dialog opens on 501.
  if (SelectedDokTyp < 500)
    SelectedDokTyp = 501;
  if (has("NewDokWaluta"))
    SetWaluta(db->GetString(QStringLiteral("NewDokWaluta")));
  if (has("NewDokJezyk"))
    SetJezyk(db->GetInteger(QStringLiteral("NewDokJezyk")));
  // The stored kind is kept but the dialog always opens on the basic kind.
  if (has("NewDokRodzaj"))
    SetRodzaj(db->GetInteger(QStringLiteral("NewDokRodzaj")));
  SetRodzaj(0);
  // Centring comes before the saved bounds are loaded, so it cannot override them.
  if (QWidget *p = parentWidget(); p && p->isVisible())
    move(p->geometry().center() - rect().center());
  if (TSettingsManager *m = SettingsManager())
    LoadFormBounds(*m, this);
  setWindowTitle(GrupID < 0 ? QStringLiteral("Nowy dokument")
                            : QStringLiteral("Wzorzec dokumentu dla grupy kontrahentów"));
  FillCurrencies();
  FillTypes();
  // Row 0 is 501. It remains selected when SetDokTyp finds no row, for example for a stored 502
  // after SprzedVAT was switched off.
  lbxTyp->setCurrentRow(0);
  lbxTyp->setFocus();
  SetDokTyp(SelectedDokTyp);
  // These limits come after the stored values, so a currency or language saved while it was
  // allowed falls back to PLN or Polish once the setting is off.
  const bool cur = DbBool("ItfAllowForeignCurrency");
  cmbWaluta->setEnabled(cur);
  if (!cur)
    SetWaluta(QStringLiteral("PLN"));
  const bool lang = DbBool("ItfAllowForeignLanguage");
  cmbJezyk->setEnabled(lang);
  lblJezyk->setEnabled(lang);
  if (!lang)
    cmbJezyk->setCurrentIndex(0);
  QDialog::showEvent(event);
}

// A refused currency returns before anything is stored and leaves the dialog open with the focus
// on the currency field.
void TfrmNewDok::accept()
{
  TSettings *ps = OldSettings ? OldSettings() : nullptr;
  // The currency is a code of the currency table; one it lacks joins it when
  // that is switched on, or is refused before anything is stored.
  QString waluta = Waluta();
  TWalutyTable *t = WalutyTable();
  std::optional<QString> known;
  if (t && t->Active() && t->Connection()) {
    known = CurrencyTableCode(*t->Connection(), waluta);
    const TWalutaRow defaults = TWalutaRow::FromFormatSettings();
    // AddWal is reached only for a well-formed code that the lookup did not find; its result
    // decides whether the code is accepted.
    if (!known && IsCurrencyCodeForm(waluta) && t->AddWal(waluta, ps && ps->AutoAddOther, defaults))
      known = waluta;
  } else if (IsCurrencyCodeForm(waluta)) {
    known = waluta;
  }
  if (!known) {
    MessageDlgs().bsMessageDlg(CurrencyCodeRefusal(waluta, QStringLiteral("Waluta")),
                               TMsgDlgType::mtWarning, {TMsgDlgBtn::mbOK}, windowTitle());
    cmbWaluta->setFocus();
    return;
  }
  // From here on the code found by the lookup is used, not the typed one.
  waluta = *known;
  SelectedDokTyp = DokTyp();
  // Applies after DokTyp, so with SprzedVAT off the entry 1 has already become 3 and is not
  // affected.
  if (ps && ps->ZamowDoZaplCenaBrutto && SelectedDokTyp == 1)
    SelectedDokTyp = 2;
  if (TVariableList *db = DbSettings ? DbSettings() : nullptr) {
    db->SetInteger(QStringLiteral("NewDokTyp"), SelectedDokTyp);
    db->SetString(QStringLiteral("NewDokWaluta"), waluta);
    db->SetInteger(QStringLiteral("NewDokJezyk"), Jezyk());
    db->SetInteger(QStringLiteral("NewDokRodzaj"), Rodzaj());
  }
  QDialog::accept();
}

// QDialog ends both accept and reject here, so the bounds are saved on OK and on cancel alike,
// before the base call hides the window.
void TfrmNewDok::done(int r)
{
  if (TSettingsManager *m = SettingsManager())
    SaveFormBounds(*m, this);
  QDialog::done(r);
}

void RegisterNewDok(TfrmMain &Main)
{
  auto *m = &Main;
  Main.RegisterWindow(QStringLiteral("TfrmNewDok"), [m](int Tag) {
    // Created on first use as a child of the main window. The QPointer turns null when that parent
    // deletes the dialog, so a dead one is never reused.
    static QPointer<TfrmNewDok> dlg;
    if (!dlg)
      dlg = new TfrmNewDok(m);
    // Must be set before exec, because showEvent chooses the title by it.
    dlg->GrupID = Tag;
    return dlg->exec();
  });
}
