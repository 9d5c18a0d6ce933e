/*
 * Dialog for one goods or service line of a document: it is filled from an existing line or with
 * defaults, lets the user search or browse the catalogue, and holds the checked result in its
 * members. RefreshData has to run before each showing, because DokTowarDialog hands out one shared
 * dialog that keeps its state. Searching, browsing and price picking all work through the
 * application's shared goods and price datasets, whose current rows TakeTowar and ApplyTowCena
 * copy into the fields. The price handlers keep net and gross in step and record which of the two
 * leads. OK runs CloseCheck and StockAllows first, while every way of closing passes through done,
 * which saves settings and closes the goods dataset.
 */
#include "docwindows/ui/frmdoktowar.h"

#include "core/storedcodes.h"
#include "core/ui/keepcombo.h"

#include "core/appdatamodule.h"
#include "core/dbmaincurrent.h"
#include "core/dbsettingsmanager.h"
#include "core/helpers.h"
#include "core/settingsmanager.h"
#include "core/ui/fieldbounds.h"
#include "core/ui/formbounds.h"
#include "core/ui/frmhtmlviewer.h"
#include "core/ui/keepcombo.h"
#include "documents/doksprzedazy.h"
#include "documents/storefield.h"
#include "documents/towary.h"
#include "docwindows/dokstore.h"
#include "docwindows/linetexts.h"
#include "docwindows/ui/frmdoktowarcenacalc.h"
#include "masterdata/gtu.h"
#include "masterdata/jmiar.h"
#include "masterdata/stawki.h"
#include "masterdata/ui/dictwindow.h"
#include "masterdata/ui/frmstawki.h"
#include "masterdata/ui/frmtowary.h"
#include "masterdata/ui/frmwalprop.h"
#include "masterdata/ui/masterdatawindows.h"
#include "masterdata/ui/numberfield.h"
#include "shell/messagedlg.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <cmath>

namespace {

// Applied only when the dialog closes, in done; while it is open the search list may grow longer.
constexpr int KMruSize = 12;
// Upper bound on the entries BuildPriceMenu adds, so goods with very many prices still give a
// usable menu.
constexpr int KMaxPrices = 100;

// Document types whose lines carry no VAT.
bool TypeWithoutVat(int DokTyp)
{
  // RefreshData starts a new line of these types with the rate -1 instead of the remembered
  // default rate.
  static const int types[] = {3, 11, 20, 22, 32, 41, 42, 60, 199, 220, 232, 233};
  for (int t : types)
    if (t == DokTyp)
      return true;
  return false;
}

Currency Money(const QVariant &v)
{
  return TAppDataModule::ToCurrency(v);
}

QPlainTextEdit *Memo(QWidget *parent, const char *name)
{
  auto *m = new QPlainTextEdit(parent);
  m->setObjectName(QLatin1String(name));
  m->setTabChangesFocus(true);
  // Room for three lines of text plus 12 pixels for frame and margins; longer names scroll
  // vertically.
  m->setFixedHeight(m->fontMetrics().lineSpacing() * 3 + 12);
  m->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  return m;
}

QLineEdit *Edit(QWidget *parent, const char *name)
{
  auto *e = new QLineEdit(parent);
  e->setObjectName(QLatin1String(name));
  return e;
}

} // namespace

namespace {

// A quantity the database holds (stock), not typed text.
std::optional<double> StoredQuantity(const QVariant &v)
{
  // ok stays false for a null, so an unknown stock comes back as no value and not as 0. The
  // callers depend on that difference: 0 in stock lowers the proposed quantity and brings up the
  // stock question, an unknown stock does neither.
  bool ok = false;
  const double d = v.isNull() ? 0 : v.toDouble(&ok);
  return ok && std::isfinite(d) ? std::optional<double>(d) : std::nullopt;
}

} // namespace

// Returns a reference to the stored function, so a caller can put another window source in its
// place. BrowseTowar also copes with an empty function or a null window: nothing is chosen then.
std::function<TfrmTowary *()> &TfrmDokTowar::CatalogueWindow()
{
  static std::function<TfrmTowary *()> f = [] { return TowaryWindow(); };
  return f;
}

// Empty until some other code assigns it; BrowseTowar tests it before the call and falls back to
// the catalogue. The arguments are the parent, the goods id to start from, and two ids the browser
// fills in: goods and store. The result tells whether something was chosen.
std::function<bool(QWidget *, qint64, qint64 &, qint64 &)> &TfrmDokTowar::StorageBrowser()
{
  static std::function<bool(QWidget *, qint64, qint64 &, qint64 &)> f;
  return f;
}

TfrmDokTowar::TfrmDokTowar(QWidget *parent) : QDialog(parent)
{
  setObjectName(QStringLiteral("TfrmDokTowar"));
  setWindowTitle(QStringLiteral("Dodaj towar do dokumentu"));

  edtID = Edit(this, "edtID");
  // Not typed in: RefreshData, TakeTowar and NameEdited write this field, and TowId reads it back
  // as the dialog's record of which catalogue goods the line belongs to.
  edtID->setReadOnly(true);
  edtID->setMaximumWidth(90);
  edtSymbol = Edit(this, "edtSymbol");
  mmoNazwa1 = Memo(this, "mmoNazwa1");
  cbxIsService = new QCheckBox(QString::fromUtf8("Usługa"), this);
  cbxIsService->setObjectName(QStringLiteral("cbxIsService"));
  cbxIsService->setToolTip(QString::fromUtf8("Zaznacz jeśli sprzedaż jest usługą."));
  edtIlosc = Edit(this, "edtIlosc");
  cmbJM1 = new QComboBox(this);
  cmbJM1->setObjectName(QStringLiteral("cmbJM1"));
  cmbJM1->setEditable(true);
  // A unit typed by hand is used for this line only; Enter does not add it to the list.
  cmbJM1->setInsertPolicy(QComboBox::NoInsert);
  edtNetto = Edit(this, "edtNetto");
  edtBrutto = Edit(this, "edtBrutto");
  SetNumberField(edtNetto, 4, true);
  SetNumberField(edtBrutto, 4, true);
  cmbStawkaVat = new QComboBox(this);
  cmbStawkaVat->setObjectName(QStringLiteral("cmbStawkaVat"));
  edtRabat = Edit(this, "edtRabat");
  // Quantities and discounts hold four decimals; a correction's
  // line may be negative.
  SetNumberField(edtIlosc, 4, true);
  // A line's quantity is a double of the body: four decimals typed, a
  // stored one with more shown and kept as it is.
  NameFieldValue(edtIlosc, QStringLiteral("dokument:Towar/Ilosc"), -KMaxAmount, KMaxAmount, 4);
  SetNumberField(edtRabat, 4, true);
  for (QLineEdit *e : {edtNetto, edtBrutto})
    NameFieldColumn(e, QStringLiteral("tow_cena"), QStringLiteral("cena"));
  NameFieldColumn(edtRabat, QStringLiteral("kontrahent"), QStringLiteral("rabat"));
  cmbGTU = new QComboBox(this);
  cmbGTU->setObjectName(QStringLiteral("cmbGTU"));
  edtPKWIU = Edit(this, "edtPKWIU");
  edtWZ = Edit(this, "edtWZ");
  lblWZ = new QLabel(QStringLiteral("WZ"), this);

  actGetPriceCurrencyCalc = new QAction(QStringLiteral("Przelicz z waluty..."), this);
  actGetPriceCurrencyCalc->setObjectName(QStringLiteral("actGetPriceCurrencyCalc"));
  actGetPriceCurrencyCalc->setShortcut(QKeySequence(QStringLiteral("Ctrl+P")));
  actGetPriceCurrencyCalc->setToolTip(QString::fromUtf8(
      "Pozwala wprowadzić cenę w innej walucie niż waluta dokumentu.\r\nWymaga podania kursu "
      "waluty i dokonuje przeliczenia na walutę dokumentu."));
  // Adding the action to the dialog itself makes its shortcut work, since the button below only
  // triggers it and does not own it.
  addAction(actGetPriceCurrencyCalc);
  btnCalc = new QPushButton(actGetPriceCurrencyCalc->text(), this);
  btnCalc->setObjectName(QStringLiteral("btnCalc"));
  btnCalc->setToolTip(actGetPriceCurrencyCalc->toolTip());
  ppmPrices = new QMenu(this);
  ppmPrices->setObjectName(QStringLiteral("ppmPrices"));
  btnPrices = new QToolButton(this);
  btnPrices->setObjectName(QStringLiteral("btnPrices"));
  btnPrices->setText(QString::fromUtf8("Wybierz cenę"));
  btnPrices->setToolTip(QString::fromUtf8("Wskaż cenę z tabeli towarów"));
  btnPrices->setMenu(ppmPrices);
  btnPrices->setPopupMode(QToolButton::InstantPopup);

  grpTransl =
      new QGroupBox(QString::fromUtf8("Tłumaczenie na język obcy wybrany w dokumencie"), this);
  grpTransl->setObjectName(QStringLiteral("grpTransl"));
  mmoNazwa2 = Memo(grpTransl, "mmoNazwa2");
  edtJM2 = Edit(grpTransl, "edtJM2");
  auto *tl = new QFormLayout(grpTransl);
  tl->addRow(QStringLiteral("Nazwa towaru / uslugi"), mmoNazwa2);
  tl->addRow(QStringLiteral("Jednostka miary"), edtJM2);

  grpSearch = new QGroupBox(
      QString::fromUtf8("Szukaj według symbolu lub nazwy towaru  (przynajmniej 3 znaki)"), this);
  grpSearch->setObjectName(QStringLiteral("grpSearch"));
  cmbSearch = new QComboBox(grpSearch);
  cmbSearch->setObjectName(QStringLiteral("cmbSearch"));
  cmbSearch->setEditable(true);
  cmbSearch->setInsertPolicy(QComboBox::NoInsert);
  actNext = new QAction(QString::fromUtf8("&Następny"), this);
  actNext->setObjectName(QStringLiteral("actNext"));
  actNext->setShortcuts({QKeySequence(QStringLiteral("Ctrl+N")), QKeySequence(Qt::Key_F3)});
  actNext->setToolTip(QString::fromUtf8("Sprawdź kolejne wyniki wyszukiwania."));
  addAction(actNext);
  btnNext = new QPushButton(actNext->text(), grpSearch);
  btnNext->setObjectName(QStringLiteral("btnNext"));
  actBrowseStorage = new QAction(QString::fromUtf8("&Przeglądaj..."), this);
  actBrowseStorage->setObjectName(QStringLiteral("actBrowseStorage"));
  actBrowseStorage->setShortcut(QKeySequence(Qt::Key_Insert));
  actBrowseStorage->setToolTip(
      QString::fromUtf8("Pozwala przeglądać katalog towarów i usług lub magazyn i wybrać wymaganą "
                        "pozycję."));
  addAction(actBrowseStorage);
  actBrowse = new QAction(QString::fromUtf8("Katalog towarów i usług"), this);
  actBrowse->setObjectName(QStringLiteral("actBrowse"));
  actBrowse->setShortcut(QKeySequence(QStringLiteral("Ctrl+Ins")));
  addAction(actBrowse);
  auto *browseMenu = new QMenu(this);
  browseMenu->addAction(actBrowse);
  btnBrowse = new QToolButton(grpSearch);
  btnBrowse->setObjectName(QStringLiteral("btnBrowse"));
  btnBrowse->setDefaultAction(actBrowseStorage);
  btnBrowse->setMenu(browseMenu);
  btnBrowse->setPopupMode(QToolButton::MenuButtonPopup);
  auto *sl = new QHBoxLayout(grpSearch);
  sl->addWidget(cmbSearch, 1);
  sl->addWidget(btnNext);
  sl->addWidget(btnBrowse);

  tmrAutoSearch = new QTimer(this);
  tmrAutoSearch->setObjectName(QStringLiteral("tmrAutoSearch"));
  // The timer repeats, it is not single-shot. NeedSearch lets only the first tick after a change
  // of the text do the search; the later ticks return at once.
  tmrAutoSearch->setInterval(200);

  btnOK = new QPushButton(QStringLiteral("&OK"), this);
  btnOK->setObjectName(QStringLiteral("btnOK"));
  btnOK->setDefault(true);
  btnCancel = new QPushButton(QStringLiteral("&Anuluj"), this);
  btnCancel->setObjectName(QStringLiteral("btnCancel"));
  btnHelp = new QPushButton(QStringLiteral("Pomoc"), this);
  btnHelp->setObjectName(QStringLiteral("btnHelp"));
  btnHelp->setShortcut(QKeySequence(Qt::Key_F1));

  auto *grpData =
      new QGroupBox(QString::fromUtf8("Wprowadź lub popraw dane towaru / usługi"), this);
  auto *g = new QGridLayout(grpData);
  int row = 0;
  g->addWidget(new QLabel(QStringLiteral("ID"), grpData), row, 0);
  g->addWidget(edtID, row, 1);
  g->addWidget(new QLabel(QStringLiteral("Symbol"), grpData), row, 2);
  g->addWidget(edtSymbol, row, 3);
  g->addWidget(cbxIsService, row++, 4);
  g->addWidget(new QLabel(QStringLiteral("Nazwa towaru / uslugi"), grpData), row, 0);
  g->addWidget(mmoNazwa1, row++, 1, 1, 4);
  g->addWidget(new QLabel(QString::fromUtf8("Ilość"), grpData), row, 0);
  g->addWidget(edtIlosc, row, 1);
  g->addWidget(new QLabel(QStringLiteral("Jednostka miary"), grpData), row, 2);
  g->addWidget(cmbJM1, row++, 3);
  g->addWidget(new QLabel(QStringLiteral("Cena netto"), grpData), row, 0);
  g->addWidget(edtNetto, row, 1);
  g->addWidget(new QLabel(QStringLiteral("Cena brutto"), grpData), row, 2);
  g->addWidget(edtBrutto, row, 3);
  g->addWidget(btnPrices, row++, 4);
  g->addWidget(new QLabel(QStringLiteral("Stawka VAT"), grpData), row, 0);
  g->addWidget(cmbStawkaVat, row, 1);
  g->addWidget(new QLabel(QStringLiteral("Rabat [%]"), grpData), row, 2);
  g->addWidget(edtRabat, row, 3);
  g->addWidget(btnCalc, row++, 4);
  g->addWidget(new QLabel(QStringLiteral("Kod GTU"), grpData), row, 0);
  g->addWidget(cmbGTU, row, 1);
  g->addWidget(new QLabel(QStringLiteral("PKWiU"), grpData), row, 2);
  g->addWidget(edtPKWIU, row++, 3);
  g->addWidget(lblWZ, row, 0);
  g->addWidget(edtWZ, row++, 1);

  auto *buttons = new QHBoxLayout;
  buttons->addStretch(1);
  buttons->addWidget(btnOK);
  buttons->addWidget(btnCancel);
  buttons->addWidget(btnHelp);
  auto *main = new QVBoxLayout(this);
  main->addWidget(grpSearch);
  main->addWidget(grpData);
  main->addWidget(grpTransl);
  main->addLayout(buttons);

  // textChanged fires for setText in code as well as for typing, so the handlers carry their own
  // guards: FLoading, FCenaSender and FFillingNames.
  connect(edtNetto, &QLineEdit::textChanged, this, &TfrmDokTowar::NettoChanged);
  connect(edtBrutto, &QLineEdit::textChanged, this, &TfrmDokTowar::BruttoChanged);
  connect(cmbStawkaVat, &QComboBox::currentIndexChanged, this, &TfrmDokTowar::RateOrGtuChanged);
  connect(cmbGTU, &QComboBox::currentIndexChanged, this, &TfrmDokTowar::RateOrGtuChanged);
  connect(mmoNazwa1, &QPlainTextEdit::textChanged, this, &TfrmDokTowar::NameEdited);
  connect(mmoNazwa2, &QPlainTextEdit::textChanged, this, &TfrmDokTowar::NameEdited);
  connect(cmbJM1, &QComboBox::currentTextChanged, this, &TfrmDokTowar::UnitChanged);
  connect(cmbSearch, &QComboBox::editTextChanged, this, &TfrmDokTowar::SearchTextChanged);
  connect(tmrAutoSearch, &QTimer::timeout, this, &TfrmDokTowar::SearchTick);
  connect(actNext, &QAction::triggered, this, &TfrmDokTowar::NextTowar);
  connect(btnNext, &QPushButton::clicked, actNext, &QAction::trigger);
  // btnNext is a plain button without a link to the action's state, so each change of the action
  // is copied to it. The rest of the code enables or disables actNext only.
  connect(actNext, &QAction::changed, this, [this] { btnNext->setEnabled(actNext->isEnabled()); });
  connect(actBrowseStorage, &QAction::triggered, this, [this] { BrowseTowar(true); });
  connect(actBrowse, &QAction::triggered, this, [this] { BrowseTowar(false); });
  connect(browseMenu, &QMenu::aboutToShow, this, &TfrmDokTowar::BuildPriceMenu);
  connect(ppmPrices, &QMenu::aboutToShow, this, &TfrmDokTowar::BuildPriceMenu);
  connect(ppmPrices, &QMenu::triggered, this,
          [this](QAction *a) { ChoosePrice(a->data().toLongLong()); });
  connect(actGetPriceCurrencyCalc, &QAction::triggered, this, &TfrmDokTowar::ConvertForeignPrice);
  connect(btnCalc, &QPushButton::clicked, actGetPriceCurrencyCalc, &QAction::trigger);
  connect(btnOK, &QPushButton::clicked, this, &TfrmDokTowar::accept);
  connect(btnCancel, &QPushButton::clicked, this, &TfrmDokTowar::reject);
  connect(btnHelp, &QPushButton::clicked, this, [] { ShowHelpTopic(QStringLiteral("DokTowar")); });
  // Has to come after the connections above: the change signal sent here is what disables btnNext
  // too.
  actNext->setEnabled(false);
}

TfrmDokTowar::~TfrmDokTowar() = default;

// Created on first use and then reused, owned by this dialog. It keeps its contents between calls,
// which is why ConvertForeignPrice sets every input anew.
TfrmDokTowarCenaCalc *TfrmDokTowar::Calc()
{
  if (!FCalc)
    FCalc = new TfrmDokTowarCenaCalc(this);
  return FCalc;
}

// Null when there is no settings manager; callers have to test it.
TVariableList *TfrmDokTowar::Db() const
{
  TDbSettingsManager *m = DbSettingsManager();
  return m ? m->DbMain() : nullptr;
}

// A setting that is missing, empty or not readable as a boolean counts as off, and so does an
// absent database list.
bool TfrmDokTowar::DbBool(const char *Name) const
{
  TVariableList *db = Db();
  const QString n = QLatin1String(Name);
  try {
    return db && db->Exists(n) && !db->IsEmpty(n) && db->GetBoolean(n);
  } catch (const std::exception &) {
    return false;
  }
}

// Same rule as DbBool for the document's own settings; without a document each setting is off.
bool TfrmDokTowar::DokBool(const char *Name) const
{
  const QString n = QLatin1String(Name);
  try {
    return Dok && Dok->Stngs().Exists(n) && !Dok->Stngs().IsEmpty(n) && Dok->Stngs().GetBoolean(n);
  } catch (const std::exception &) {
    return false;
  }
}

// The shared price dataset of the data module, not a copy: its current row is the price that
// ApplyTowCena takes, so whoever moves that row chooses the price.
TDbDataset *TfrmDokTowar::Ceny() const
{
  TAppDataModule *m = AppDataModule();
  return m ? &m->adtTowCena : nullptr;
}

int TfrmDokTowar::TowId() const
{
  // The id the dialog itself shows (read-only), not typed text.
  bool ok = false;
  // -1 is both the answer for unreadable text and the value shown for a line that belongs to no
  // catalogue goods, so callers test for an id above 0.
  const int id = edtID->text().trimmed().toInt(&ok);
  return ok ? id : -1;
}

std::optional<Currency> TfrmDokTowar::SelectedStawka() const
{
  // No selection is kept apart from a rate of zero: the price handlers count on with zero, while
  // CloseCheck refuses to close.
  if (cmbStawkaVat->currentIndex() < 0)
    return std::nullopt;
  return TfrmStawki::ItemIndexToStawka(cmbStawkaVat, cmbStawkaVat->currentIndex());
}

void TfrmDokTowar::SelectStawka(Currency Rate)
{
  TfrmStawki::SelectStawkaKeeping(cmbStawkaVat, Rate);
}

// Fills the dialog for one use: from ATowar when editing, with defaults when it is null. Both
// pointers are kept and read again by later handlers and by CloseCheck, so they have to stay valid
// until the dialog is closed.
void TfrmDokTowar::RefreshData(TTowar *ATowar, TDokSprzedazy *ADok)
{
  Towar = ATowar;
  Dok = ADok;
  // Two guards with different spans: FLoading silences the price handlers and is lifted before the
  // price is set, while FFillingNames stays on to the end so that filling the names does not reset
  // the id through NameEdited.
  FLoading = true;
  FFillingNames = true;
  setWindowTitle(ATowar ? QString::fromUtf8("Zmień towar") : QStringLiteral("Dodaj towar"));
  TfrmStawki::PrepareStawkaCombo(cmbStawkaVat, false, ADok ? ADok->DokTyp() : 0);
  QStringList list;
  FillGtuList(list);
  cmbGTU->clear();
  cmbGTU->addItems(list);
  list.clear();
  if (TAppDataModule *m = AppDataModule(); m && m->Connected()) {
    try {
      TJMiar().GetAllJM(list);
    } catch (const std::exception &) {
      // Units can still be typed.
    }
  }
  cmbJM1->clear();
  cmbJM1->addItems(list);
  TRegSettings *forms = SettingsManager() ? &SettingsManager()->RegForms() : nullptr;
  // Gives an empty string when there are no settings or the entry is missing or empty, so the
  // default unit is simply blank the first time.
  auto formStr = [forms](const char *n) {
    const QString k = QLatin1String(n);
    return forms && forms->Exists(k) && !forms->IsEmpty(k) ? forms->GetString(k) : QString();
  };

  if (ATowar) {
    cbxIsService->setChecked(ATowar->IsService());
    edtSymbol->setText(ATowar->Symbol());
    mmoNazwa1->setPlainText(ATowar->GetNazwa(1));
    edtID->setText(QString::number(ATowar->TowID()));
    mmoNazwa2->setPlainText(ATowar->GetNazwa(2));
    edtWZ->setText(ATowar->WZ());
    edtPKWIU->setText(ATowar->PKWIU());
    // The unit goes in before its translation. Changing this text runs UnitChanged, which FLoading
    // does not hold back and which clears or replaces edtJM2; in the other order the line's own
    // unit 2 could be lost.
    cmbJM1->setEditText(ATowar->GetJM(1));
    // The line's own unit 2: unit 1, which a printout shows without one, is
    // only shown, so the line keeps none.
    edtJM2->setText(ATowar->JM2());
    edtJM2->setPlaceholderText(ATowar->GetJM(2));
    // The line's own rate and GTU code, also ones the lists do not offer.
    TfrmStawki::SelectStawkaKeeping(cmbStawkaVat, ATowar->StawkaVat());
    SelectNumberKeeping(cmbGTU, GtuCodeToItemIndex(ATowar->GTU()));
    edtIlosc->setText(StoredNumberFieldText(ATowar->Ilosc()));
    // Remembers the shown text together with the exact number behind it. If the text is the same
    // at OK, CloseCheck returns this number instead of reading the field, so opening and
    // confirming a line does not cut a quantity with more decimals.
    FShownIlosc = TShownIlosc{edtIlosc->text(), ATowar->Ilosc()};
    edtNetto->clear();
    edtBrutto->clear();
    edtRabat->setText(StoredNumberFieldText(double(ATowar->Rabat().ToDouble())));
    // Details of an earlier currency conversion, so that ConvertForeignPrice can offer them again
    // and UpdateControls can tell that the price came from one.
    PrevWaluta = ATowar->PrevWaluta();
    PrevKurs = ATowar->PrevKurs();
    PrevNumerTabeli = ATowar->PrevNumerTabeli();
    PrevDataPublikacji = ATowar->PrevDataPublikacji();
    PrevCena = ATowar->PrevCena();
    PrevPrintInTowar = ATowar->PrevPrintInTowar();
    TowStoreId = ATowar->StoreID();
    // Must be off before SetPriceField: NettoChanged and BruttoChanged return at once while it is
    // on, and the second price would stay blank.
    FLoading = false;
    // The typed price with its kind; its handler fills the other one.
    Cena = ATowar->Cena();
    IsBrutto = ATowar->IsCenaBrutto();
    SetPriceField(IsBrutto, MoneyFieldText(ATowar->Cena()));
    // Loads the goods with their prices and stock. A line entered by hand shows -1 and has nothing
    // to look up.
    if (ATowar->TowID() > 0) {
      if (TAppDataModule *m = AppDataModule(); m && m->Connected()) {
        try {
          m->OpenTowarDatasetAndFilter(QString(), ATowar->TowID(), -1);
        } catch (const std::exception &e) {
          ShowErrorBox(e);
        }
      }
    }
  } else {
    cbxIsService->setChecked(false);
    edtID->setText(QStringLiteral("-1"));
    edtSymbol->clear();
    mmoNazwa1->clear();
    mmoNazwa2->clear();
    edtWZ->clear();
    edtPKWIU->clear();
    // The unit of the last accepted line, stored by done.
    cmbJM1->setEditText(formStr("DefJM"));
    edtJM2->clear();
    edtJM2->setPlaceholderText(QString());
    edtIlosc->setText(QStringLiteral("1"));
    // The quantity 1 counts as typed text, so CloseCheck reads it from the field. Without the
    // reset, a number remembered for the line edited before could be taken for this one.
    FShownIlosc.reset();
    edtNetto->clear();
    edtBrutto->clear();
    edtRabat->clear();
    Cena = Currency();
    IsBrutto = false;
    PrevWaluta.clear();
    TowStoreId = -1;
    // The dialog is reused, so a date from an earlier conversion is kept; only a missing one is
    // replaced, by yesterday.
    if (!PrevDataPublikacji.isValid())
      PrevDataPublikacji = QDate::currentDate().addDays(-1);
    cmbGTU->setCurrentIndex(0);
    // A document without VAT gets the rate -1, and the remembered rate is then not looked at.
    // DokBool answers false for a missing setting too, so a document lacking SprzedVAT is treated
    // as one without VAT.
    if ((ADok && !DokBool("SprzedVAT")) || (ADok && TypeWithoutVat(ADok->DokTyp()))) {
      SelectStawka(Currency::FromInt(-1));
    } else if (forms && forms->Exists(QStringLiteral("DefStawka")) &&
               !forms->IsEmpty(QStringLiteral("DefStawka"))) {
      // The remembered rate is kept as a stored one is, also one switched
      // off since: shown as it is, and OK remembers it again.
      try {
        TfrmStawki::SelectStawkaKeeping(
            cmbStawkaVat, Currency::FromDouble(forms->GetDouble(QStringLiteral("DefStawka"))));
      } catch (const std::exception &) {
      }
    }
    // Falls back to the first rate offered when no default could be selected, so that a new line
    // normally starts with a rate.
    if (cmbStawkaVat->currentIndex() < 0 && cmbStawkaVat->count() > 0)
      cmbStawkaVat->setCurrentIndex(0);
    FLoading = false;
  }
  FFillingNames = false;
  UpdateControls();
}

// Derives what is enabled and visible from the document, the shown id and the conversion data. It
// has to be called after any of these change.
void TfrmDokTowar::UpdateControls()
{
  btnPrices->setEnabled(TowId() > 0);
  const bool rateByKind =
      Dok && (Dok->IsKsefWDT() || Dok->IsKsefEksport() || Dok->IsKsefMarza() || Dok->IsKsefSUPTK());
  // The rate is locked where the document decides it: for the four kinds for which ApplyTowCena
  // sets a fixed rate, and for a document without VAT.
  cmbStawkaVat->setEnabled(!rateByKind && !(Dok && !DokBool("SprzedVAT")));
  // A converted price follows from the foreign price and its rate, so both fields are locked
  // against typing. Example: PrevWaluta EUR with PrevCena 10 in a PLN document locks them; the
  // same in a document in "eur" does not, as case is ignored, and neither does a PrevCena of 0.
  const bool converted = !PrevWaluta.isEmpty() && Dok &&
                         PrevWaluta.compare(Dok->Waluta(), Qt::CaseInsensitive) != 0 &&
                         PrevCena != Currency();
  edtNetto->setEnabled(!converted);
  edtBrutto->setEnabled(!converted);
  const bool wz = DokBool("DokShowWZ");
  lblWZ->setVisible(wz);
  edtWZ->setVisible(wz);
  grpTransl->setVisible(Dok && Dok->Jezyk() != 0);
  // Switched off on each call, so code that wants stepping through search results has to enable it
  // afterwards, as SearchTick and NextTowar do.
  actNext->setEnabled(false);
}

// Enters a price as if the user had typed it. When the text differs, the handler runs twice, by
// the signal and by the call below; the second run works from the same text and gives the same
// result.
void TfrmDokTowar::SetPriceField(bool Brutto, const QString &Text)
{
  (Brutto ? edtBrutto : edtNetto)->setText(Text);
  // The same text does not signal; the price still has to follow it.
  if (Brutto)
    BruttoChanged();
  else
    NettoChanged();
}

// Makes net the leading price and computes gross from it. While it writes edtBrutto, FCenaSender
// names this field, so BruttoChanged, called by that change, returns and does not turn the
// computed price into the leading one.
void TfrmDokTowar::NettoChanged()
{
  if (FLoading || FCenaSender == edtBrutto)
    return;
  FCenaSender = edtNetto;
  // Blank or unreadable text gives a price of zero, which CloseCheck later refuses.
  Cena = ReadMoneyField(edtNetto->text()).value_or(Currency());
  IsBrutto = false;
  // The selection can be a negative code, such as the -1 used without VAT, so it passes through
  // ClampVatRate before it is used for computing.
  const Currency rate = ClampVatRate(SelectedStawka().value_or(Currency()));
  const std::optional<Currency> other = OtherPrice(Cena, rate, false);
  // Left blank when no amount can hold the other price; CloseCheck refuses such a price.
  edtBrutto->setText(other ? MoneyFieldText(*other, true) : QString());
  FCenaSender = nullptr;
}

// Mirror of NettoChanged: gross leads, net is computed, and FCenaSender holds NettoChanged back
// meanwhile.
void TfrmDokTowar::BruttoChanged()
{
  if (FLoading || FCenaSender == edtNetto)
    return;
  FCenaSender = edtBrutto;
  Cena = ReadMoneyField(edtBrutto->text()).value_or(Currency());
  IsBrutto = true;
  const Currency rate = ClampVatRate(SelectedStawka().value_or(Currency()));
  const std::optional<Currency> other = OtherPrice(Cena, rate, true);
  edtNetto->setText(other ? MoneyFieldText(*other, true) : QString());
  FCenaSender = nullptr;
}

void TfrmDokTowar::RateOrGtuChanged()
{
  if (FLoading)
    return;
  // The leading price stays and the other one is recomputed. Example: after a gross price was
  // typed, a new VAT rate changes the net price only.
  if (IsBrutto)
    BruttoChanged();
  else
    NettoChanged();
}

void TfrmDokTowar::NameEdited()
{
  if (FLoading || FFillingNames)
    return;
  // An edited name no longer describes the catalogue goods, so the line is cut loose from them:
  // with -1 there is no price menu and no stock check. Names filled in by code are exempt through
  // FFillingNames.
  edtID->setText(QStringLiteral("-1"));
  UpdateControls();
}

// Looks up the unit's translation for the document's language, and clears it when the document has
// none. It also runs when code changes cmbJM1, so a translation set by code has to be written
// after the unit. Without a connection, or when the lookup fails, the text stays as it is.
void TfrmDokTowar::UnitChanged(const QString &Unit)
{
  if (!Dok || Dok->Jezyk() == 0) {
    edtJM2->clear();
    return;
  }
  TAppDataModule *m = AppDataModule();
  if (!m || !m->Connected())
    return;
  try {
    edtJM2->setText(m->GetJMTranslation(Unit, Dok->Jezyk()));
  } catch (const std::exception &) {
    // The translation stays as it is.
  }
}

void TfrmDokTowar::SearchTextChanged(const QString &Text)
{
  // Each change restarts the wait, so the search starts about 200 ms after the last keystroke.
  // With fewer than three characters the timer just stays off: "abc" is searched for, "ab" is not.
  tmrAutoSearch->stop();
  if (Text.size() > 2) {
    NeedSearch = true;
    tmrAutoSearch->start();
  }
}

void TfrmDokTowar::AddToMru(const QString &Text)
{
  if (Text.isEmpty())
    return;
  // Newest first and without duplicates: adding b to a, b, c gives b, a, c.
  FMru.removeAll(Text);
  FMru.prepend(Text);
  const QString edit = cmbSearch->currentText();
  // Rebuilding the list changes the edit text several times. Unblocked, those signals would reach
  // SearchTextChanged and start the same search again.
  const QSignalBlocker block(cmbSearch);
  cmbSearch->clear();
  cmbSearch->addItems(FMru);
  // Filling an empty combo box selects its first item; the selection is dropped so that the text
  // saved above can be put back.
  cmbSearch->setCurrentIndex(-1);
  cmbSearch->setEditText(edit);
}

void TfrmDokTowar::SearchTick()
{
  if (!NeedSearch)
    return;
  // Cleared before the query, so the ticks that follow do not repeat a search, also not one that
  // failed.
  NeedSearch = false;
  TAppDataModule *m = AppDataModule();
  if (!m || !m->Connected())
    return;
  const QString text = cmbSearch->currentText();
  try {
    m->OpenTowarDatasetAndFilter(text, -1, -1);
  } catch (const std::exception &e) {
    ShowErrorBox(e);
    return;
  }
  // The text is remembered whether or not anything was found.
  AddToMru(text);
  if (!m->qTowar.IsEmpty()) {
    TowStoreId = -1;
    TakeTowar(true, -1);
    // Only after TakeTowar, which ends in UpdateControls and so has just disabled the action.
    // NextTowar keeps the same order.
    actNext->setEnabled(true);
  }
}

void TfrmDokTowar::NextTowar()
{
  TAppDataModule *m = AppDataModule();
  if (!m || !m->qTowar.Active() || m->qTowar.IsEmpty())
    return;
  m->qTowar.Next();
  // Stepping past the last hit starts again at the first; with a single hit the same goods are
  // filled in again.
  if (m->qTowar.Eof())
    m->qTowar.First();
  TakeTowar(true, -1);
  actNext->setEnabled(true);
}

// Copies the current goods row into the fields. With DocCurrencyRule a price row is chosen by the
// document's currency, otherwise the price row that is current now is used. A StoreId below 1
// means no particular store, and the quantity then comes from the goods' stock column.
void TfrmDokTowar::TakeTowar(bool DocCurrencyRule, int StoreId)
{
  TAppDataModule *m = AppDataModule();
  if (!m || !m->qTowar.Active() || m->qTowar.IsEmpty())
    return;
  TDbDataset &q = m->qTowar;
  // Without this flag the name set below would run NameEdited, which would put -1 over the id just
  // written.
  FFillingNames = true;
  edtID->setText(QString::number(q.Field(QStringLiteral("towar_id")).toLongLong()));
  edtSymbol->setText(q.Field(QStringLiteral("symbol")).toString());
  mmoNazwa1->setPlainText(q.Field(QStringLiteral("nazwa")).toString());
  const bool service = q.Field(QStringLiteral("usluga")).toInt() != 0;
  cbxIsService->setChecked(service);
  edtPKWIU->setText(q.Field(QStringLiteral("pkwiu")).toString());
  const QString jm = q.Field(QStringLiteral("jm")).toString();
  // Before edtJM2 is filled below, because this change runs UnitChanged, which writes edtJM2 as
  // well.
  cmbJM1->setEditText(jm);
  edtWZ->clear();
  SelectNumberKeeping(cmbGTU, GtuCodeToItemIndex(q.Field(QStringLiteral("gtu")).toInt()));
  if (Dok && Dok->Jezyk() != 0) {
    try {
      mmoNazwa2->setPlainText(m->GetTowNazwaTranslation(Dok->Jezyk()));
      edtJM2->setText(m->GetJMTranslation(jm, Dok->Jezyk()));
    } catch (const std::exception &e) {
      ShowErrorBox(e);
    }
  } else {
    mmoNazwa2->clear();
    edtJM2->clear();
  }
  FFillingNames = false;

  // One piece is proposed, or what is left when that is less. Without a store, a stock of 7 gives
  // 1, 0.25 gives 0.25 and -3 gives 0; a service or an unknown stock gives 1.
  double ilosc = 1;
  if (StoreId < 1) {
    const QVariant stock = q.Field(QStringLiteral("ilosc"));
    const std::optional<double> s = StoredQuantity(stock);
    if (!service && s && *s < 1)
      ilosc = *s > 0 ? *s : 0;
  } else if (q.HasField(QStringLiteral("_quantity"))) {
    // An empty value reads as 0 here and proposes 0; when the column is absent altogether, 1
    // stays.
    const double s = q.Field(QStringLiteral("_quantity")).toDouble();
    if (s < 1)
      ilosc = s < 0 ? 0 : s;
  }
  // A stock below 1 is proposed as far as the field holds it (four decimals).
  FShownIlosc.reset();
  // The remembered quantity is dropped together with this change, so CloseCheck reads the field
  // and cannot return the number of the goods shown before.
  edtIlosc->setText(StoredNumberFieldText(double(Currency::FromDouble(ilosc).ToDouble())));

  if (DocCurrencyRule)
    PickDocCurrencyPrice();
  else
    ApplyTowCena();
  UpdateControls();
}

// Finding a row also makes it the current one, and the callers rely on that: ApplyTowCena reads
// whatever row is current afterwards.
bool TfrmDokTowar::FindTowCena(const QString &Waluta)
{
  TDbDataset *c = Ceny();
  return c && c->Active() && LocateCurrencyCode(*c, QStringLiteral("waluta"), Waluta);
}

void TfrmDokTowar::PickDocCurrencyPrice()
{
  // Drops the price of the goods shown before. If no price row fits below, the price stays zero
  // and CloseCheck asks for one.
  SetPriceField(true, QString());
  PrevWaluta.clear();
  if (Dok)
    PrevDataPublikacji = Dok->DataWyst();
  TDbDataset *c = Ceny();
  if (!Dok || !c || !c->Active() || c->IsEmpty())
    return;
  // The document's own currency is tried first, then PLN, but PLN only with a rate above zero,
  // because ApplyTowCena divides by it. Prices in any other currency are not taken by themselves;
  // the user can pick them from the menu.
  if (FindTowCena(Dok->Waluta()) ||
      (Dok->Kurs() > Currency() && FindTowCena(QStringLiteral("PLN"))))
    ApplyTowCena();
}

// Applies the current price row: first the VAT rate, then the price, so that the second price is
// computed with the new rate. The price takes one of three ways: a foreign one goes to the
// converter, a PLN one is divided by the document's rate, and one in the document's currency is
// used as it is.
void TfrmDokTowar::ApplyTowCena()
{
  TDbDataset *c = Ceny();
  if (!Dok || !c || !c->Active() || c->IsEmpty())
    return;
  Currency rate;
  // The firm's VAT status as stored now, not as read at the start.
  TVariableList *db = Db() ? CurrentDbMain() : nullptr;
  // The database setting decides as soon as it exists, even when empty, which DbBool reads as off.
  // Only when it does not exist does the document's own setting count.
  const bool vat =
      db && db->Exists(QStringLiteral("SprzedVAT")) ? DbBool("SprzedVAT") : DokBool("SprzedVAT");
  // The order matters: no VAT overrides everything, then the kind of document fixes the rate, and
  // only an ordinary document takes the rate of the price row.
  if (!vat)
    rate = Currency::FromInt(-1);
  else if (Dok->IsKsefWDT())
    rate = Currency::FromParts(0, -2000);
  else if (Dok->IsKsefSUPTK())
    rate = Currency::FromParts(-2, -2000);
  else if (Dok->IsKsefEksport())
    rate = Currency::FromParts(0, -3000);
  else if (Dok->IsKsefMarza())
    rate = Currency::FromInt(-3);
  else
    rate = Money(c->Field(QStringLiteral("stawkavat")));
  // The goods' rate stays as stored when the box no longer offers it.
  TfrmStawki::SelectStawkaKeeping(cmbStawkaVat, rate);

  const QString waluta = CurrencyCodeForm(c->Field(QStringLiteral("waluta")).toString());
  const bool brutto = c->Field(QStringLiteral("jestbrutto")).toInt() != 0;
  const QString dokWaluta = CurrencyCodeForm(Dok->Waluta());
  // Neither the document's currency nor PLN, for example an EUR price in a PLN document: no rate
  // is known here, so the user has to give one. The old rate and table number are cleared so that
  // they are not offered for the new price.
  if (waluta != dokWaluta && waluta != QLatin1String("PLN")) {
    IsBrutto = brutto;
    PrevWaluta = waluta;
    PrevCena = Money(c->Field(QStringLiteral("cena")));
    PrevKurs = Currency();
    PrevNumerTabeli.clear();
    ConvertForeignPrice();
    return;
  }
  Currency price = Money(c->Field(brutto ? QStringLiteral("CBRUTTO") : QStringLiteral("CNETTO")));
  if (waluta == QLatin1String("PLN") && dokWaluta != QLatin1String("PLN")) {
    // Stops before the division below, which a rate of zero would break. The price fields keep
    // what they held.
    if (Dok->Kurs() <= Currency()) {
      MessageDlgs().bsMessageDlg(
          QString::fromUtf8("Nie ustalono kursu waluty w dokumencie i cena w walucie nie może być "
                            "zastosowana.\r\nMusisz wprowadzić do dokumentu kurs waluty aby "
                            "przeliczyć cenę."),
          TMsgDlgType::mtInformation, {TMsgDlgBtn::mbOK}, windowTitle());
      return;
    }
    // The document's rate is PLN for one unit of its currency: a price of 43.00 PLN at 4.30
    // becomes 10.00.
    price = RoundMoney(price / Dok->Kurs());
  }
  // Marks the price as not converted by hand, which keeps the price fields open for typing at the
  // next UpdateControls.
  PrevWaluta.clear();
  SetPriceField(brutto, MoneyFieldText(price));
}

// Lets the user enter a price in another currency with its rate, starting from the Prev values.
// Those are replaced only when the window is accepted; cancelling leaves them and the price fields
// as they were on entry.
void TfrmDokTowar::ConvertForeignPrice()
{
  if (!Dok)
    return;
  TfrmDokTowarCenaCalc *calc = Calc();
  calc->WalutaDokumentu = Dok->Waluta();
  calc->SetWaluta(PrevWaluta);
  // With an earlier conversion the date is the day after the table's publication, so a table of
  // the 14th gives the 15th; otherwise the document's own date is used.
  calc->SetDataObowiazywania(!PrevWaluta.isEmpty() ? PrevDataPublikacji.addDays(1)
                                                   : Dok->DataWyst());
  calc->SetDataPublikacji(PrevDataPublikacji);
  // Both prices are reset first, since the reused window may still hold one of the other kind from
  // its last use.
  calc->SetCenaNetto(Currency());
  calc->SetCenaBrutto(Currency());
  if (IsBrutto)
    calc->SetCenaBrutto(PrevCena);
  else
    calc->SetCenaNetto(PrevCena);
  calc->SetKurs(PrevKurs);
  calc->SetNumerTabeli(PrevNumerTabeli);
  calc->SetPrintInTowar(PrevPrintInTowar);
  if (calc->exec() != QDialog::Accepted)
    return;
  PrevWaluta = calc->Waluta();
  PrevDataPublikacji = calc->DataPublikacji();
  // A gross price other than zero wins; otherwise the net price is taken, even when it is zero.
  IsBrutto = calc->CenaBrutto() != Currency();
  PrevCena = IsBrutto ? calc->CenaBrutto() : calc->CenaNetto();
  PrevKurs = calc->Kurs();
  PrevNumerTabeli = calc->NumerTabeli();
  PrevPrintInTowar = calc->PrintInTowar();
  // This rate is the document's currency for one foreign unit, so it multiplies: 10.00 EUR at 4.30
  // gives 43.00. ApplyTowCena divides instead, as it goes from PLN to the document's currency.
  const Currency price = PrevCena * PrevKurs;
  SetPriceField(IsBrutto, MoneyFieldText(price, DokBool("DokCurrConvertForce2")));
  // After the Prev values are set, because they decide whether the price fields are locked.
  UpdateControls();
  FocusQuantity();
}

void TfrmDokTowar::FocusQuantity()
{
  edtIlosc->setFocus();
  edtIlosc->selectAll();
}

// Lets the user pick goods in a window, then loads them again into the shared dataset and fills
// the fields. The store browser opens only when asked for, enabled in the database settings and
// assigned; in the other cases the catalogue opens instead.
void TfrmDokTowar::BrowseTowar(bool Storage)
{
  TAppDataModule *m = AppDataModule();
  qint64 towId = -1, storeId = -1;
  const qint64 start = TowId() > 0 ? TowId() : -1;
  bool chosen = false;
  if (Storage && DbBool("DbEnableStorage") && StorageBrowser()) {
    chosen = StorageBrowser()(this, start, towId, storeId);
  } else if (TfrmTowary *w = CatalogueWindow() ? CatalogueWindow()() : nullptr) {
    w->TryGetCena = true;
    w->SelectedTowId = start;
    chosen = ShowDictWindow(w) == mrOk;
    towId = w->SelectedTowId;
    storeId = -1;
  }
  // Done even when nothing was chosen: stepping on belongs to a search result, and reopening the
  // dataset below replaces that result with a single item.
  actNext->setEnabled(false);
  if (!chosen || towId <= 0 || !m || !m->Connected())
    return;
  // The price row chosen in the window is kept over the reopening.
  TDbDataset *c = Ceny();
  QVariant cena;
  // The price row is remembered only if the dataset stands on the chosen goods; otherwise its id
  // would belong to other goods.
  if (c && c->Active() && !c->IsEmpty() && m->qTowar.Active() && !m->qTowar.IsEmpty() &&
      m->qTowar.Field(QStringLiteral("towar_id")).toLongLong() == towId)
    cena = c->Field(QStringLiteral("cena_id"));
  try {
    m->OpenTowarDatasetAndFilter(QString(), towId, storeId);
  } catch (const std::exception &e) {
    ShowErrorBox(e);
    return;
  }
  if (m->qTowar.IsEmpty())
    return;
  if (!cena.isNull() && c)
    c->Locate(QStringLiteral("cena_id"), cena);
  // Here false keeps the price row just located; true would look for one by the document's
  // currency and override the user's choice.
  TakeTowar(false, int(storeId));
  TowStoreId = int(storeId);
  FocusQuantity();
}

// Runs each time the menu is about to open, so it follows the goods shown at that moment. Without
// a catalogue id or a connection it stays empty.
void TfrmDokTowar::BuildPriceMenu()
{
  ppmPrices->clear();
  TAppDataModule *m = AppDataModule();
  if (TowId() <= 0 || !m || !m->Connected())
    return;
  try {
    m->OpenTowarDatasetAndFilter(QString(), TowId(), -1);
  } catch (const std::exception &e) {
    ShowErrorBox(e);
    return;
  }
  TDbDataset *c = Ceny();
  if (!c || !c->Active())
    return;
  for (int i = 0; i < c->RecordCount() && i < KMaxPrices; ++i) {
    auto f = [c, i](const char *n) { return c->FieldAt(i, QLatin1String(n)); };
    const QString text =
        (f("jestbrutto").toInt() != 0 ? QStringLiteral("brutto: ") : QStringLiteral("netto: ")) +
        MoneyFieldText(Money(f("cena"))) + QStringLiteral(" ") + f("waluta").toString() +
        QStringLiteral(". VAT:") + Stawki().GetSkrot(double(Money(f("stawkavat")).ToDouble())) +
        QStringLiteral(". ") + ShortenText(f("opis").toString(), 30);
    QAction *a = ppmPrices->addAction(text);
    // The price id travels with the menu entry; the menu's triggered signal hands it to
    // ChoosePrice.
    a->setData(f("cena_id"));
  }
}

void TfrmDokTowar::ChoosePrice(qint64 CenaId)
{
  TAppDataModule *m = AppDataModule();
  if (TowId() <= 0 || !m || !m->Connected())
    return;
  try {
    // The dataset is reopened only if it does not already stand on the goods shown, so the usual
    // case right after BuildPriceMenu needs no second query.
    if (!m->qTowar.Active() || m->qTowar.IsEmpty() ||
        m->qTowar.Field(QStringLiteral("towar_id")).toLongLong() != TowId())
      m->OpenTowarDatasetAndFilter(QString(), TowId(), -1);
  } catch (const std::exception &e) {
    ShowErrorBox(e);
    return;
  }
  TDbDataset *c = Ceny();
  if (!c || !c->Locate(QStringLiteral("cena_id"), CenaId))
    return;
  ApplyTowCena();
  UpdateControls();
  // CloseCheck needs a rate, so the focus goes there while none is selected, and otherwise to the
  // quantity as the next thing to type.
  if (cmbStawkaVat->currentIndex() < 0)
    cmbStawkaVat->setFocus();
  else
    FocusQuantity();
}

// Checks the input in a fixed order and stops at the first refusal with the focus on the field
// concerned. On the way it fills Stawka, GTU, Ilosc and Rabat for the caller, so these are valid
// only after true; Cena and IsBrutto are already kept current by the price handlers.
bool TfrmDokTowar::CloseCheck()
{
  const std::optional<Currency> st = SelectedStawka();
  Stawka = st ? double(st->ToDouble()) : 0;
  GTU = ItemIndexToGtuCode(NumberKeeping(cmbGTU));
  // Returns false so that each check can report, move the focus and leave in a single statement.
  auto refuse = [this](const QString &text, QWidget *focus) {
    MessageDlgs().bsMessageDlg(text, TMsgDlgType::mtInformation, {TMsgDlgBtn::mbOK}, windowTitle());
    focus->setFocus();
    return false;
  };
  // Blank as the document will hold it: characters its body cannot keep are
  // dropped there.
  if (TextIsBlank(FieldValue(mmoNazwa1->toPlainText())))
    return refuse(QString::fromUtf8("Pole \"Nazwa\" nie może być puste"), mmoNazwa1);
  if (TextIsBlank(FieldValue(cmbJM1->currentText())))
    return refuse(QString::fromUtf8("Pole \"Jednostka Miary\" nie może być puste"), cmbJM1);
  // Texts also written beside the body (the goods added, the unit
  // dictionary) are bounded here by their narrowest column, not refused at
  // issuing; a line's stored text left as shown stands as it is.
  const struct
  {
    QWidget *Field;
    QString Text, Stored, Caption;
    TLineText Kind;
  } texts[] = {
      {edtSymbol, edtSymbol->text(), Towar ? Towar->Symbol() : QString(), QStringLiteral("Symbol"),
       TLineText::Symbol},
      {cmbJM1, FieldValue(cmbJM1->currentText()), Towar ? Towar->GetJM(1) : QString(),
       QStringLiteral("Jednostka miary"), TLineText::Unit},
      {edtJM2, edtJM2->text(), Towar ? Towar->JM2() : QString(),
       QStringLiteral("Jednostka miary (tłumaczenie)"), TLineText::UnitTranslation},
      {edtPKWIU, edtPKWIU->text(), Towar ? Towar->PKWIU() : QString(), QStringLiteral("PKWiU"),
       TLineText::PKWiU},
  };
  for (const auto &t : texts) {
    if (Towar && t.Text == t.Stored)
      continue;
    if (const QString e = LineTextError(t.Kind, t.Text, t.Caption); !e.isEmpty())
      return refuse(e, t.Field);
  }
  if (!st)
    return refuse(QString::fromUtf8("Wybierz stawkę VAT"), cmbStawkaVat);
  // The numbers of the line through the one reader and the one refusal, four
  // decimals each: a fifth is refused, an exponent is no number, nothing is
  // rounded.
  const struct
  {
    QLineEdit *Field;
    QString Caption;
    int Decimals;
  } numbers[] = {
      {IsBrutto ? edtBrutto : edtNetto,
       IsBrutto ? QStringLiteral("Cena brutto") : QStringLiteral("Cena netto"), 4},
      {edtIlosc, QString::fromUtf8("Ilość"), 4},
      {edtRabat, QStringLiteral("Rabat"), 4},
  };
  // Indexes into both numbers and read; the order has to match the rows above.
  enum { KCena, KIlosc, KRabat };
  TFieldNumber read[std::size(numbers)];
  for (std::size_t i = 0; i < std::size(numbers); ++i)
    read[i] = ReadNumberField(numbers[i].Field, numbers[i].Decimals);
  // Only these two faults have a message of their own; the others get the general text about a
  // wrong value.
  auto told = [](TNumberFault f) {
    return f == TNumberFault::TooManyDecimals || f == TNumberFault::TooLarge;
  };
  auto refuseNumber = [&](int i, TNumberFault f) {
    const auto &n = numbers[i];
    return refuse(told(f) ? NumberFaultText(f, n.Caption, n.Decimals)
                          : QString::fromUtf8("Niepoprawna wartość w polu \"%1\"").arg(n.Caption),
                  n.Field);
  };
  // A price that does not read counts as none, which the check below reports;
  // one with a fifth decimal is told as such.
  if (told(read[KCena].Fault))
    return refuseNumber(KCena, read[KCena].Fault);
  // Zero stands for a blank field, for unreadable text and for a typed 0 alike.
  if (Cena == Currency())
    return refuse(QString::fromUtf8("Określ cenę netto lub brutto"), numbers[KCena].Field);
  // A price whose other kind no amount holds could not be computed on.
  if (!OtherPrice(Cena, ClampVatRate(*st), IsBrutto))
    return refuseNumber(KCena, TNumberFault::TooLarge);
  // The line's stored quantity left as shown stands as it is, also one of
  // more decimals than typing takes (a line read from a file).
  const bool iloscAsStored = FShownIlosc && edtIlosc->text() == FShownIlosc->Text;
  // An empty quantity is refused, while an empty discount passes the next check and counts as 0.
  if (!iloscAsStored && (!read[KIlosc].Read || !read[KIlosc].Value))
    return refuseNumber(KIlosc, read[KIlosc].Fault);
  if (!read[KRabat].Read)
    return refuseNumber(KRabat, read[KRabat].Fault);
  Ilosc = iloscAsStored ? FShownIlosc->Value : double(read[KIlosc].Value->ToDouble());
  Rabat = double(read[KRabat].Value.value_or(Currency()).ToDouble());
  // The document as it would hold the line: one whose value or totals no
  // amount holds would fail on every later look at the document.
  if (Dok) {
    // The trial runs on a copy, so a refused OK leaves the document's line untouched.
    TTowar t;
    t.Assign(Towar);
    t.SetIlosc(Ilosc);
    t.SetCena(Cena);
    t.SetIsCenaBrutto(IsBrutto);
    t.SetIsService(cbxIsService->isChecked());
    t.SetStawkaVat(Currency::FromDouble(Stawka));
    t.SetRabat(Currency::FromDouble(Rabat));
    // -1 stands for a line that is not in the document yet, so the trial adds it instead of
    // replacing one.
    const int line = Towar ? Dok->Towary().IndexOf(Towar) : -1;
    if (!Dok->Towary().AmountsInRangeWith(t, line))
      return refuse(QString::fromUtf8("Wartość pozycji jest za duża."), edtIlosc);
    // Refused here, not when issuing: what the database cannot hold.
    t.SetTowID(int32_t(TowId()));
    if (const QString e = DokStoredAmountsError(*Dok, line, t, numbers[KCena].Caption);
        !e.isEmpty())
      return refuse(e, numbers[KCena].Field);
  }
  // Last, because it may ask the user a question, which would be pointless if another check
  // refused the line afterwards.
  return StockAllows();
}

// False only if the user declines to exceed the stock. Goods outside the catalogue, a missing
// connection, an unknown stock and a failed query, after its message, all let the line through.
bool TfrmDokTowar::StockAllows()
{
  TAppDataModule *m = AppDataModule();
  if (TowId() > 0 && m && m->Connected()) {
    try {
      if (!m->qTowar.Active() || m->qTowar.IsEmpty() ||
          m->qTowar.Field(QStringLiteral("towar_id")).toLongLong() != TowId())
        m->OpenTowarDatasetAndFilter(QString(), TowId(), -1);
      const QVariant stock =
          m->qTowar.IsEmpty() ? QVariant() : m->qTowar.Field(QStringLiteral("ilosc"));
      const std::optional<double> s = StoredQuantity(stock);
      // What the line takes out of stock: a correction's line only what it
      // adds to the line before correction; one that gives goods back warns of nothing.
      const int line = !Dok ? -1 : Towar ? Dok->Towary().IndexOf(Towar) : Dok->Towary().Count();
      const double taken = line >= 0 ? StockTakenOut(*Dok, line, int32_t(TowId()), Ilosc) : Ilosc;
      // With 5 in stock, taking 7 asks and taking 5 does not. Any answer other than Yes, also
      // closing the box, returns to the quantity.
      if (s && taken > 0 && *s < taken &&
          MessageDlgs().bsMessageDlg(
              QString::fromUtf8("Podana ilość towaru przewyższa stan towaru w magazynie. Czy "
                                "mimo to chcesz wprowadzić towar do dokumentu?"),
              TMsgDlgType::mtConfirmation, {TMsgDlgBtn::mbYes, TMsgDlgBtn::mbNo},
              windowTitle()) != mrYes) {
        edtIlosc->setFocus();
        return false;
      }
    } catch (const std::exception &e) {
      ShowErrorBox(e);
    }
  }
  return true;
}

void TfrmDokTowar::accept()
{
  if (!CloseCheck())
    return;
  // Only an accepted line names the goods in the document's language.
  TAppDataModule *m = AppDataModule();
  if (Dok && Dok->Jezyk() > 0 && TowId() > 0 && m && m->Connected()) {
    try {
      m->AddTowarTransl(TowId(), TAppDataModule::LangCode(Dok->Jezyk()), mmoNazwa2->toPlainText());
    } catch (const std::exception &e) {
      // A translation that could not be saved is reported but does not keep the dialog open; the
      // line itself has already passed its checks.
      ShowErrorBox(e);
    }
  }
  // Leads on to done with Accepted, where the defaults for the next new line are stored.
  QDialog::accept();
}

// Reached by OK and by cancelling alike, so bounds and search history are saved both ways. The
// line's values stay in the members for the caller to read afterwards.
void TfrmDokTowar::done(int r)
{
  // Keeps a pending search from running, and reopening the dataset, once the dialog is closed.
  tmrAutoSearch->stop();
  NeedSearch = false;
  if (TSettingsManager *sm = SettingsManager()) {
    SaveFormBounds(*sm, this, true);
    // The newest texts are at the front, so cutting from the end drops the oldest ones.
    while (FMru.size() > KMruSize)
      FMru.removeLast();
    TRegSettings &forms = sm->RegForms();
    forms.SetString(QStringLiteral("TowarSearchMRU"), FMru.join(QStringLiteral("\r\n")));
    // A cancelled dialog must not change the unit and rate proposed for the next new line, and
    // Stawka may not be checked in that case.
    if (r == QDialog::Accepted) {
      forms.SetString(QStringLiteral("DefJM"), ColumnText(cmbJM1->currentText()));
      forms.SetDouble(QStringLiteral("DefStawka"), Stawka);
    }
  }
  if (TAppDataModule *m = AppDataModule())
    m->qTowar.Close();
  QDialog::done(r);
}

void TfrmDokTowar::showEvent(QShowEvent *event)
{
  if (QWidget *p = parentWidget(); p && p->isVisible())
    move(p->geometry().center() - rect().center());
  FMru.clear();
  if (TSettingsManager *sm = SettingsManager()) {
    // After the move above, so that bounds restored from the settings take precedence over
    // centring on the parent.
    LoadFormBounds(*sm, this, true);
    TRegSettings &forms = sm->RegForms();
    // The list is stored as one string with line breaks, the way done joins it; skipping empty
    // parts makes an empty entry an empty list instead of one blank item.
    if (forms.Exists(QStringLiteral("TowarSearchMRU")))
      FMru = forms.GetString(QStringLiteral("TowarSearchMRU"))
                 .split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
  }
  {
    // Filling the box must not count as typing, or a search could start as soon as the dialog
    // opens.
    const QSignalBlocker block(cmbSearch);
    cmbSearch->clear();
    cmbSearch->addItems(FMru);
    cmbSearch->setCurrentIndex(-1);
    cmbSearch->setEditText(QString());
  }
  QDialog::showEvent(event);
  cmbSearch->setFocus();
}

TfrmDokTowar *DokTowarDialog(QWidget *Parent)
{
  // The guarded pointer turns null when the dialog is destroyed along with its parent, and the
  // next call then creates a new one. As long as the dialog lives, the Parent passed in later
  // calls has no effect.
  static QPointer<TfrmDokTowar> dlg;
  if (!dlg)
    dlg = new TfrmDokTowar(Parent);
  return dlg;
}
