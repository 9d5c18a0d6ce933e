/*
 * Edits one new warehouse document in a modal dialog and writes it to the database when the user
 * accepts it. A show event resets Dok and the widgets, picks a store and reads that store's data
 * into the document. Header fields then write to Dok as they change, while goods lines are
 * prepared in a separate editor and reach Dok only through SaveLine. The position label lblLp ties
 * the editor to a stored line, so code that deletes or moves lines has to keep it in step.
 * FLoading counts nested fills made by code; while it is above zero the field handlers leave Dok
 * alone. StorDokCreateModal sets the default store and document type first, because the show event
 * reads both.
 */
#include "masterdata/ui/frmstoragedok.h"
#include "masterdata/currencycode.h"

#include "core/appdatamodule.h"
#include "core/datetimeconv.h"
#include "core/dbsettingsmanager.h"
#include "core/exception.h"
#include "core/helpers.h"
#include "core/settingsmanager.h"
#include "core/ui/dateedit.h"
#include "core/ui/fieldbounds.h"
#include "core/ui/formbounds.h"
#include "core/ui/gradpnl.h"
#include "core/ui/typedcapitals.h"
#include "core/user.h"
#include "documents/doktowarowy.h"
#include "masterdata/nbpratesclient.h"
#include "masterdata/stordok.h"
#include "masterdata/ui/dialogbuttons.h"
#include "masterdata/ui/dictwindow.h"
#include "masterdata/ui/frmkurs.h"
#include "masterdata/ui/frmstawki.h"
#include "masterdata/ui/frmwalprop.h"
#include "masterdata/ui/numberfield.h"
#include "masterdata/ui/storagecombo.h"
#include "platform/dbconnection.h"
#include "platform/dbdataset.h"
#include "platform/dbquery.h"
#include "shell/messagedlg.h"
#include "shell/taxoffices.h"
#include "shell/ui/countrycombo.h"
#include "shell/ui/windowplace.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// Yellow marks a stored line loaded by SelectLine; green marks an empty editor or goods just
// picked from a search or a chooser.
const QColor KGreenFrom(0xD1, 0xE4, 0xD2), KGreenTo(0xAF, 0xD1, 0xB1);
const QColor KYellowFrom(0xEF, 0xE9, 0xC7), KYellowTo(0xEE, 0xD8, 0xA4);

// Gives null when there is no settings manager, so callers test the result before they read or
// write a setting.
TDBSettings *DbList()
{
  TDbSettingsManager *m = DbSettingsManager();
  return m ? m->DbMain() : nullptr;
}

// While typing: what does not read yet counts as 0; SaveLine refuses it.
Currency ReadMoney(const QString &Text)
{
  return ReadNumberText(Text, 4).Value.value_or(Currency());
}

} // namespace

// The hook sits in a function-local static, so it exists from the first call whatever the order of
// start-up. It is empty until assigned, which is why done tests it. The document it receives
// belongs to the dialog, and StorDokCreateModal destroys the dialog on return, so a hook must not
// keep the reference.
std::function<void(QWidget *, TDokMagazynowy &)> &TfrmStorageDok::ShowPrintout()
{
  static std::function<void(QWidget *, TDokMagazynowy &)> f;
  return f;
}

// Gets the goods id now in the editor, or -1 when there is none, and returns the chosen id. Browse
// takes zero or less as nothing chosen.
std::function<qint64(QWidget *, qint64)> &TfrmStorageDok::ChooseFromCatalogue()
{
  static std::function<qint64(QWidget *, qint64)> f;
  return f;
}

// Unlike the catalogue hook it gets no current id; a result of zero or less again means nothing
// was chosen.
std::function<qint64(QWidget *)> &TfrmStorageDok::ChooseFromStorage()
{
  static std::function<qint64(QWidget *)> f;
  return f;
}

// The result only says whether a choice was made. PobierzKontrahent reads the contractor from the
// current record of adtKontrahent, so the hook has to leave that dataset open on the chosen row.
std::function<bool(QWidget *, qint64)> &TfrmStorageDok::ChooseKontrahent()
{
  static std::function<bool(QWidget *, qint64)> f;
  return f;
}

// Only the empty document and the widgets are made here. Loading waits for showEvent, because
// MagDokTyp is set after construction and decides what gets loaded.
TfrmStorageDok::TfrmStorageDok(QWidget *parent)
    : QDialog(parent), Dok(std::make_unique<TDokMagazynowy>())
{
  setObjectName(QStringLiteral("TfrmStorageDok"));
  setWindowTitle(QStringLiteral("Dokument magazynowy"));
  setModal(true);
  BuildUi();
}

// Defaulted in this file, where the document type held by the unique_ptr is complete, as its
// deletion requires.
TfrmStorageDok::~TfrmStorageDok() = default;

// Creates the widgets first and connects them at the end, so filling the country list here does
// not yet reach a handler. Later fills have to raise FLoading instead.
void TfrmStorageDok::BuildUi()
{
  auto action = [this](const QString &text) {
    auto *a = new QAction(text, this);
    addAction(a);
    return a;
  };
  actPobierzKontr = action(QStringLiteral("&Pobierz..."));
  actPobierzKurs = action(QStringLiteral("&Pobierz"));
  actPobierzTowar = action(QStringLiteral("Katalog..."));
  actPobierzTowarMag = action(QStringLiteral("Magazyn..."));
  actNextTowar = action(QStringLiteral("&Następny"));
  actTowSave = action(QStringLiteral("Zapisz"));
  actTowSelect = action(QStringLiteral("Zmień..."));
  actTowDelete = action(QStringLiteral("Usuń..."));
  actTowUp = action(QStringLiteral("W górę"));
  actTowDown = action(QStringLiteral("W dół"));

  pcMain = new QTabWidget(this);
  pcMain->setObjectName(QStringLiteral("pcMain"));

  // General.
  tsOgolne = new QWidget;
  cmbStore = new QComboBox(tsOgolne);
  cmbStore->setObjectName(QStringLiteral("cmbStore"));
  lblNumer = new QLabel(tsOgolne);
  lblNumer->setStyleSheet(QStringLiteral("font-weight: bold"));
  dtpDataWyst = new TDateEdit(QStringLiteral("Data wystawienia"), tsOgolne);
  dtpDataWyk = new TDateEdit(QStringLiteral("Data wykonania czynności"), tsOgolne);
  edtDokPotw = new QLineEdit(tsOgolne);
  cmbWaluta = new QComboBox(tsOgolne);
  cmbWaluta->setEditable(true);
  // A code typed into the box stays text and is not added to the list on Enter; SetCurrency takes
  // it from the text.
  cmbWaluta->setInsertPolicy(QComboBox::NoInsert);
  ShowTypedInCapitals(cmbWaluta); // also over an item chosen before
  edtKurs = new QLineEdit(tsOgolne);
  // The rate and its table are shown, not typed: they come from ShowDok and PobierzKurs, which
  // keep them together in the document.
  edtKurs->setReadOnly(true);
  edtTabela = new QLineEdit(tsOgolne);
  edtTabela->setReadOnly(true);
  btnPobierzKurs = new QPushButton(actPobierzKurs->text(), tsOgolne);
  edtWystawil = new QLineEdit(tsOgolne);
  SetColumnText(edtWystawil, QStringLiteral("storedoc"), QStringLiteral("wystawil"));
  auto *kurs = new QHBoxLayout;
  kurs->addWidget(edtKurs, 1);
  kurs->addWidget(btnPobierzKurs);
  auto *fg = new QFormLayout(tsOgolne);
  fg->addRow(QStringLiteral("Magazyn"), cmbStore);
  fg->addRow(QStringLiteral("Numer"), lblNumer);
  fg->addRow(QStringLiteral("Data wystawienia"), dtpDataWyst);
  fg->addRow(QStringLiteral("Data wykonania czynności"), dtpDataWyk);
  fg->addRow(QStringLiteral("Dokument potwierdzający"), edtDokPotw);
  fg->addRow(QStringLiteral("Waluta"), cmbWaluta);
  fg->addRow(QStringLiteral("Kurs"), kurs);
  fg->addRow(QStringLiteral("Tabela kursów"), edtTabela);
  fg->addRow(QStringLiteral("Wystawił"), edtWystawil);
  pcMain->addTab(tsOgolne, QStringLiteral("Ogólne"));

  // Contractor.
  tsKontrahent = new QWidget;
  lblKontrId = new QLabel(QStringLiteral("ID: (nowy)"), tsKontrahent);
  lblKontrId->setStyleSheet(QStringLiteral("font-weight: bold"));
  edtKontrNazwa = new QLineEdit(tsKontrahent);
  edtKontrAdres = new QLineEdit(tsKontrahent);
  edtKontrNIP = new QLineEdit(tsKontrahent);
  cmbKraj = new QComboBox(tsKontrahent);
  for (const TCountry &c : Countries())
    cmbKraj->addItem(c.Text());
  btnKontrNowy = new QPushButton(QStringLiteral("&Nowy"), tsKontrahent);
  btnKontrPobierz = new QPushButton(actPobierzKontr->text(), tsKontrahent);
  auto *kb = new QHBoxLayout;
  kb->addWidget(lblKontrId, 1);
  kb->addWidget(btnKontrNowy);
  kb->addWidget(btnKontrPobierz);
  auto *fk = new QFormLayout(tsKontrahent);
  fk->addRow(kb);
  fk->addRow(QStringLiteral("Nazwa (lub imię i nazwisko)"), edtKontrNazwa);
  fk->addRow(QStringLiteral("Adres (siedziba)"), edtKontrAdres);
  fk->addRow(QStringLiteral("Identyfikator podatkowy (NIP)"), edtKontrNIP);
  fk->addRow(QStringLiteral("Kraj"), cmbKraj);
  pcMain->addTab(tsKontrahent, QStringLiteral("Kontrahent"));

  // Line editor.
  tsTowar = new QWidget;
  edtSearch = new QLineEdit(tsTowar);
  edtSearch->setObjectName(QStringLiteral("edtSearch"));
  edtSearch->setPlaceholderText(QStringLiteral("Szukaj towaru"));
  tmrSearch = new QTimer(this);
  // Single shot and restarted on each edit, so a query runs only once typing has paused for 200
  // ms, not for each letter.
  tmrSearch->setSingleShot(true);
  tmrSearch->setInterval(200);
  btnNext = new QPushButton(actNextTowar->text(), tsTowar);
  btnBrowse = new QPushButton(actPobierzTowar->text(), tsTowar);
  pnlTowar = new TGradientPanel(tsTowar);
  pnlTowar->setObjectName(QStringLiteral("pnlTowar"));
  pnlTowar->SetDirection(TGradientPanel::TopToBottom);
  pnlTowar->SetColorCount(32); // the about box keeps the default 64
  lblTowId = new QLabel(pnlTowar);
  lblSymbol = new QLabel(pnlTowar);
  lblNazwa = new QLabel(pnlTowar);
  lblNazwa->setWordWrap(true);
  lblJM = new QLabel(pnlTowar);
  lblLp = new QLabel(pnlTowar);
  for (QLabel *l : {lblTowId, lblSymbol, lblJM, lblLp})
    l->setStyleSheet(QStringLiteral("font-weight: bold"));
  auto *pg = new QGridLayout(pnlTowar);
  pg->addWidget(new QLabel(QStringLiteral("ID:"), pnlTowar), 0, 0);
  pg->addWidget(lblTowId, 0, 1);
  pg->addWidget(new QLabel(QStringLiteral("L.P.:"), pnlTowar), 0, 2);
  pg->addWidget(lblLp, 0, 3);
  pg->addWidget(new QLabel(QStringLiteral("Symbol:"), pnlTowar), 1, 0);
  pg->addWidget(lblSymbol, 1, 1);
  pg->addWidget(new QLabel(QStringLiteral("J.m.:"), pnlTowar), 1, 2);
  pg->addWidget(lblJM, 1, 3);
  pg->addWidget(new QLabel(QStringLiteral("Nazwa:"), pnlTowar), 2, 0);
  pg->addWidget(lblNazwa, 2, 1, 1, 3);
  pg->setColumnStretch(1, 3);
  pg->setColumnStretch(3, 1);
  edtIlosc = new QLineEdit(tsTowar);
  edtNetto = new QLineEdit(tsTowar);
  edtBrutto = new QLineEdit(tsTowar);
  SetNumberField(edtIlosc, 4, true);
  SetNumberField(edtNetto, 4, true);
  SetNumberField(edtBrutto, 4, true);
  NameFieldColumn(edtIlosc, QStringLiteral("stordoc_item"), QStringLiteral("quantity"));
  for (QLineEdit *e : {edtNetto, edtBrutto})
    NameFieldColumn(e, QStringLiteral("stordoc_item"), QStringLiteral("price"));
  cmbVat = new QComboBox(tsTowar);
  edtPolozenie = new QLineEdit(tsTowar);
  edtOpakowanie = new QLineEdit(tsTowar);
  edtNumerSer = new QLineEdit(tsTowar);
  SetColumnText(edtPolozenie, QStringLiteral("storeprod"), QStringLiteral("place"));
  SetColumnText(edtOpakowanie, QStringLiteral("storeprod"), QStringLiteral("package"));
  SetColumnText(edtNumerSer, QStringLiteral("storeprod"), QStringLiteral("serialnum"));
  cbxDataProd = new QCheckBox(QStringLiteral("Data produkcji"), tsTowar);
  cbxDataWazn = new QCheckBox(QStringLiteral("Data ważności"), tsTowar);
  dtpDataProd = new TDateEdit(QStringLiteral("Data produkcji"), tsTowar);
  dtpDataWazn = new TDateEdit(QStringLiteral("Data ważności"), tsTowar);
  btnTowSave = new QPushButton(actTowSave->text(), tsTowar);
  auto *search = new QHBoxLayout;
  search->addWidget(edtSearch, 1);
  search->addWidget(btnNext);
  search->addWidget(btnBrowse);
  auto *ft = new QFormLayout;
  ft->addRow(QStringLiteral("Ilość"), edtIlosc);
  ft->addRow(QStringLiteral("Cena netto"), edtNetto);
  ft->addRow(QStringLiteral("Cena brutto"), edtBrutto);
  ft->addRow(QStringLiteral("Stawka VAT"), cmbVat);
  ft->addRow(QStringLiteral("Położenie"), edtPolozenie);
  ft->addRow(QStringLiteral("Opakowanie"), edtOpakowanie);
  ft->addRow(QStringLiteral("Numer seryjny"), edtNumerSer);
  ft->addRow(cbxDataProd, dtpDataProd);
  ft->addRow(cbxDataWazn, dtpDataWazn);
  auto *vt = new QVBoxLayout(tsTowar);
  vt->addLayout(search);
  vt->addWidget(pnlTowar);
  vt->addLayout(ft);
  auto *save = new QHBoxLayout;
  save->addStretch(1);
  save->addWidget(btnTowSave);
  vt->addLayout(save);
  vt->addStretch(1);
  pcMain->addTab(tsTowar, QStringLiteral("Towar"));

  // Remarks.
  tsUwagi = new QWidget;
  memUwagi = new QPlainTextEdit(tsUwagi);
  auto *vu = new QVBoxLayout(tsUwagi);
  vu->addWidget(new QLabel(QStringLiteral("Uwagi końcowe"), tsUwagi));
  vu->addWidget(memUwagi, 1);
  pcMain->addTab(tsUwagi, QStringLiteral("Uwagi"));

  // Lines beside the tabs.
  lbTowary = new QListWidget(this);
  lbTowary->setObjectName(QStringLiteral("lbTowary"));
  lbTowary->setMinimumWidth(360);
  auto tool = [this](QAction *a) {
    auto *b = new QToolButton(this);
    b->setDefaultAction(a);
    return b;
  };
  btnTowSelect = tool(actTowSelect);
  btnTowDelete = tool(actTowDelete);
  btnTowUp = tool(actTowUp);
  btnTowDown = tool(actTowDown);
  auto *tb = new QHBoxLayout;
  for (QToolButton *b : {btnTowSelect, btnTowDelete, btnTowUp, btnTowDown})
    tb->addWidget(b);
  tb->addStretch(1);
  auto *lines = new QVBoxLayout;
  lines->addWidget(new QLabel(QStringLiteral("Pozycje dokumentu"), this));
  lines->addLayout(tb);
  lines->addWidget(lbTowary, 1);

  btnOk = new QPushButton(QStringLiteral("&Gotowe"), this);
  btnCancel = new QPushButton(QStringLiteral("&Anuluj"), this);
  btnOdloz = new QPushButton(QStringLiteral("&Odłóż"), this);
  btnOdloz->setEnabled(false);
  btnHelp = new QPushButton(QStringLiteral("Pomoc"), this);
  // Push buttons in a QDialog are auto-default, so Enter in a text field would click one of them.
  // With this off, Enter while filling in a line does not close or save the document.
  for (QPushButton *b : {btnPobierzKurs, btnKontrNowy, btnKontrPobierz, btnNext, btnBrowse,
                         btnTowSave, btnOk, btnCancel, btnOdloz, btnHelp})
    b->setAutoDefault(false);
  lblStoreRule = new QLabel(this);
  lblStoreRule->setObjectName(QStringLiteral("lblStoreRule"));
  lblStoreRule->setWordWrap(true);
  lblStoreRule->setStyleSheet(QStringLiteral("color: #b00000; font-weight: bold"));
  lblStoreRule->setVisible(false);
  auto *buttons = new QHBoxLayout;
  buttons->addWidget(btnHelp);
  // The line takes the free room while shown, the stretch when it is not.
  buttons->addWidget(lblStoreRule, 1);
  buttons->addStretch(0);
  buttons->addWidget(btnOdloz);
  buttons->addWidget(btnOk);
  buttons->addWidget(btnCancel);
  auto *body = new QHBoxLayout;
  body->addWidget(pcMain, 3);
  body->addLayout(lines, 2);
  auto *main = new QVBoxLayout(this);
  main->addLayout(body, 1);
  main->addLayout(buttons);
  resize(900, 560);

  connect(btnOk, &QPushButton::clicked, this, &TfrmStorageDok::accept);
  connect(btnCancel, &QPushButton::clicked, this, &TfrmStorageDok::reject);
  connect(btnHelp, &QPushButton::clicked, this, [] {
    if (TDictWindow::ShowHelpTopic())
      TDictWindow::ShowHelpTopic()(QStringLiteral("storage_dok"));
  });
  // Reacts to the user's choice only. Filling the combo in showEvent also moves its index, and
  // unguarded that would store the first item as the default store.
  connect(cmbStore, &QComboBox::currentIndexChanged, this, [this] {
    if (!FLoading)
      StoreChanged();
  });
  connect(btnPobierzKurs, &QPushButton::clicked, actPobierzKurs, &QAction::trigger);
  connect(actPobierzKurs, &QAction::triggered, this, &TfrmStorageDok::PobierzKurs);
  connect(btnKontrNowy, &QPushButton::clicked, this, &TfrmStorageDok::NewKontrahent);
  connect(btnKontrPobierz, &QPushButton::clicked, actPobierzKontr, &QAction::trigger);
  connect(actPobierzKontr, &QAction::triggered, this, &TfrmStorageDok::PobierzKontrahent);
  // Buttons trigger their actions, so a disabled action also stops its button. A QPushButton does
  // not follow the action's enabled state by itself, which is why Browse and SearchTick switch
  // btnNext and actNextTowar together.
  connect(btnNext, &QPushButton::clicked, actNextTowar, &QAction::trigger);
  connect(actNextTowar, &QAction::triggered, this, [this] {
    TAppDataModule *m = AppDataModule();
    if (!m || !m->qTowar.Active() || m->qTowar.IsEmpty())
      return;
    // Steps through the search result and wraps at the end: with five records, RecNo 4 gives 5,
    // which is not below the count, so the move goes to 0.
    const int next = m->qTowar.RecNo() + 1;
    m->qTowar.MoveTo(next >= m->qTowar.RecordCount() ? 0 : next);
    ShowTowar();
  });
  // The caption is the state here: ClearEditor puts one of the two action texts on the button, and
  // the comparison picks the chooser from it. Any other caption would open the catalogue.
  connect(btnBrowse, &QPushButton::clicked, this,
          [this] { Browse(btnBrowse->text() == actPobierzTowarMag->text()); });
  connect(actPobierzTowar, &QAction::triggered, this, [this] { Browse(false); });
  connect(actPobierzTowarMag, &QAction::triggered, this, [this] { Browse(true); });
  connect(btnTowSave, &QPushButton::clicked, actTowSave, &QAction::trigger);
  connect(actTowSave, &QAction::triggered, this, &TfrmStorageDok::SaveLine);
  connect(actTowSelect, &QAction::triggered, this, &TfrmStorageDok::SelectLine);
  connect(actTowDelete, &QAction::triggered, this, &TfrmStorageDok::DeleteLine);
  connect(actTowUp, &QAction::triggered, this, [this] { MoveLine(-1); });
  connect(actTowDown, &QAction::triggered, this, [this] { MoveLine(1); });
  connect(lbTowary, &QListWidget::currentRowChanged, this, [this] { UpdateLineActions(); });
  // A single click only brings the line editor forward; the line itself is loaded by the double
  // click or by actTowSelect.
  connect(lbTowary, &QListWidget::itemClicked, this, [this] { pcMain->setCurrentWidget(tsTowar); });
  connect(lbTowary, &QListWidget::itemDoubleClicked, actTowSelect, &QAction::trigger);

  // Header fields go into the document at once.
  connect(edtDokPotw, &QLineEdit::textChanged, this, [this](const QString &t) {
    if (!FLoading)
      Dok->SetDokumentPotw(t);
  });
  connect(dtpDataWyst, &QDateTimeEdit::dateChanged, this, [this](const QDate &d) {
    if (!FLoading)
      Dok->SetDataWyst(d);
  });
  connect(dtpDataWyk, &QDateTimeEdit::dateChanged, this, [this](const QDate &d) {
    if (!FLoading)
      Dok->SetDataCzynnosci(d);
  });
  connect(edtWystawil, &QLineEdit::textChanged, this, [this](const QString &t) {
    if (!FLoading)
      Dok->SetWystawil(t);
  });
  connect(memUwagi, &QPlainTextEdit::textChanged, this, [this] {
    if (!FLoading)
      Dok->SetUwagi(memUwagi->toPlainText());
  });
  // Fires for a picked item and for each typed character alike, so the document's currency follows
  // a half-typed code too; SetCurrency decides what an incomplete code means.
  connect(cmbWaluta, &QComboBox::currentTextChanged, this, [this](const QString &t) {
    if (!FLoading)
      SetCurrency(t);
  });
  connect(edtKontrNazwa, &QLineEdit::textChanged, this, [this](const QString &t) {
    if (!FLoading)
      Dok->Kontrahent().SetName(t);
  });
  connect(edtKontrAdres, &QLineEdit::textChanged, this, [this](const QString &t) {
    if (!FLoading)
      Dok->Kontrahent().SetAddress(t);
  });
  connect(edtKontrNIP, &QLineEdit::textChanged, this, [this](const QString &t) {
    if (!FLoading)
      Dok->Kontrahent().SetNIP(t);
  });
  edtKontrNIP->setToolTip(QStringLiteral("Kliknij ikonę / przycisk aby zweryfikować poprawność "
                                         "numeru."));
  // With no country selected the index is -1 and the contractor gets an empty code.
  connect(cmbKraj, &QComboBox::currentIndexChanged, this, [this](int i) {
    if (!FLoading)
      Dok->Kontrahent().SetCountryCode(i >= 0 ? ChosenCountryCode(cmbKraj) : QString());
  });

  // Line editor.
  connect(edtSearch, &QLineEdit::textEdited, this, [this](const QString &t) {
    tmrSearch->stop();
    if (t.size() > 2) {
      NeedSearch = true;
      tmrSearch->start();
    }
  });
  connect(tmrSearch, &QTimer::timeout, this, &TfrmStorageDok::SearchTick);
  // FCenaSender names the price field that code is filling at the moment. Without this test,
  // writing the derived price would run the other handler, which would take the derived value as
  // the entered one and flip IsBrutto.
  connect(edtNetto, &QLineEdit::textChanged, this, [this] {
    if (FCenaSender != edtNetto && !FLoading)
      NettoChanged();
  });
  connect(edtBrutto, &QLineEdit::textChanged, this, [this] {
    if (FCenaSender != edtBrutto && !FLoading)
      BruttoChanged();
  });
  connect(cmbVat, &QComboBox::currentIndexChanged, this, [this] {
    if (!FLoading)
      Recalc();
  });
  // Toggling drives only the enabled state. Whether a date is stored depends on the check box,
  // which SaveLine reads.
  connect(cbxDataProd, &QCheckBox::toggled, dtpDataProd, &QWidget::setEnabled);
  connect(cbxDataWazn, &QCheckBox::toggled, dtpDataWazn, &QWidget::setEnabled);
}

// The program's own exceptions carry a QString message, which is used as it is; the text of any
// other standard exception is read as UTF-8.
QString TfrmStorageDok::ErrorText(const std::exception &e) const
{
  const auto *ke = dynamic_cast<const Exception *>(&e);
  return ke ? ke->Message() : QString::fromUtf8(e.what());
}

// Prepares a new document in a fixed order: empty document and type, default store, combo
// contents, cleared contractor and line editor, then the store's data. The currency list has to be
// filled before ShowDok runs, since ShowDok looks the document's currency up in it.
void TfrmStorageDok::showEvent(QShowEvent *event)
{
  CenterOver(this, parentWidget());
  if (TSettingsManager *m = SettingsManager())
    LoadFormBounds(*m, this, true);
  // Held during the combo fills, whose index changes would otherwise be taken for the user's
  // choices and written to the document and settings.
  ++FLoading;
  FSaved = false;
  Dok->Clear();
  Dok->SetMagDokTyp(MagDokTyp);
  QString name;
  StorDokTypeName(MagDokTyp, name);
  setWindowTitle(QStringLiteral("Nowy dokument: ") + name);
  TDBSettings *db = DbList();
  if (db && db->Exists(QStringLiteral("DefaultStoreID")) &&
      !db->IsEmpty(QStringLiteral("DefaultStoreID"))) {
    try {
      // A default that cannot be read as a number is treated as no default, so the first store in
      // the list is taken below.
      Dok->Magazyn().SetID(db->GetInteger(QStringLiteral("DefaultStoreID")));
    } catch (const std::exception &) {
    }
  }
  TAppDataModule *app = AppDataModule();
  cmbStore->clear();
  if (app && app->Connected()) {
    try {
      PrepareStorageCombo(cmbStore);
    } catch (const std::exception &e) {
      ShowErrorBox(e);
    }
  }
  // A new document takes the default store; a default the list lacks (a
  // store deleted since) gives the first store, as no default does: a
  // document of a missing store could take no number.
  const int found = Dok->Magazyn().ID() > 0
                        ? cmbStore->findData(QVariant::fromValue<qint64>(Dok->Magazyn().ID()))
                        : -1;
  if (found >= 0)
    cmbStore->setCurrentIndex(found);
  else
    cmbStore->setCurrentIndex(cmbStore->count() > 0 ? 0 : -1);
  // With no store in the list, the store id, number and number text are all emptied, so nothing of
  // a default that could not be found stays in the document.
  if (cmbStore->currentIndex() < 0) {
    Dok->Magazyn().SetID(0);
    Dok->SetNum_num(0);
    Dok->SetNumer(QString());
  }
  cmbWaluta->clear();
  if (app && app->Connected()) {
    QStringList wal;
    // A failure here is passed over without a message: the currency box is editable, so a code can
    // still be typed when the list is empty.
    try {
      app->GetAllWal(wal);
    } catch (const std::exception &) {
    }
    cmbWaluta->addItems(wal);
  }
  if (db && db->Exists(QStringLiteral("SprzedWystawil")))
    Dok->SetWystawil(db->GetString(QStringLiteral("SprzedWystawil")));
  TfrmStawki::PrepareStawkaCombo(cmbVat, false, 0);
  memUwagi->clear();
  --FLoading;
  NewKontrahent();
  ClearEditor();
  // The combo's own signal was held back by FLoading, so the store's data has to be read by this
  // explicit call. Without a store there is nothing to read and the document is just shown.
  if (cmbStore->currentIndex() >= 0)
    StoreChanged(); // shows the document
  else
    ShowDok();
  // Type 6 is the opening balance. Its goods are loaded after the store has been handled, and
  // LoadBilans redraws the list itself.
  if (MagDokTyp == 6)
    LoadBilans();
  SetEditorColours(false);
  // Comes after all the loading, so that reject asks only about changes the user made and not
  // about defaults or the lines added by LoadBilans.
  Dok->SetModified(false);
  pcMain->setCurrentWidget(tsOgolne);
  QDialog::showEvent(event);
}

// Offers to fill an opening balance with one line per goods item that has a positive quantity and
// is not a service. Prices start at zero, to be entered line by line in the editor. Any answer
// other than Yes, or a missing connection, leaves the document without lines.
void TfrmStorageDok::LoadBilans()
{
  if (MessageDlgs().bsMessageDlg(
          QStringLiteral("Czy chcesz załadować dane z tabeli towarów automatycznie? \n"
                         "Uwaga! Zostaną wczytane towary, których ilość jest większa od zera. "
                         "Dane będzie można jeszcze skorygować."),
          TMsgDlgType::mtConfirmation, {TMsgDlgBtn::mbYes, TMsgDlgBtn::mbNo}) != mrYes)
    return;
  TAppDataModule *app = AppDataModule();
  if (!app || !app->Connected())
    return;
  try {
    TDbQuery q(&app->Connection());
    q.SetSQL(QStringLiteral("SELECT towar_id, symbol, nazwa, jm, ilosc FROM towar "
                            "WHERE ilosc > 0 AND usluga = 0 ORDER BY symbol"));
    // Lines go into the document as rows are read. If reading fails midway, those already added
    // stay and RefreshList shows them.
    for (q.Open(); !q.Eof(); q.Next()) {
      auto *t = new TTowarMag;
      t->SetSymbol(q.Field(1).toString());
      t->SetNazwa(1, q.Field(2).toString());
      t->SetJM(1, q.Field(3).toString());
      t->SetTowID(int32_t(q.Field(0).toLongLong()));
      t->SetIsService(false);
      t->SetIlosc(q.Field(4).toDouble());
      t->SetCena(Currency());
      t->SetIsCenaBrutto(false);
      t->SetStawkaVat(Currency::FromInt(-3));
      Dok->Towary().Add(t);
    }
  } catch (const std::exception &e) {
    ShowErrorBox(e);
  }
  RefreshList(0);
}

// Lets TStorDokStore fill the document for its current store. The currency comes back separately
// and is applied only when it is not empty, so a store without one leaves the document's currency
// as it was. Errors are shown here and not passed on.
void TfrmStorageDok::ReadStorageData()
{
  TAppDataModule *app = AppDataModule();
  if (!app || !app->Connected())
    return;
  QString currency;
  try {
    TStorDokStore(app->Connection(), CurrentUser().UserId()).ReadStorageData(*Dok, &currency);
  } catch (const std::exception &e) {
    ShowErrorBox(e);
  }
  if (!currency.isEmpty())
    Dok->SetWaluta(currency);
}

// Takes over the store selected in the combo: keeps it as the default, reads its data into the
// document, redraws the dialog and then decides whether this type of document may be issued there.
void TfrmStorageDok::StoreChanged()
{
  const qint64 id = cmbStore->currentIndex() >= 0 ? cmbStore->currentData().toLongLong() : 0;
  Dok->Magazyn().SetID(int32_t(id));
  // The choice is remembered at once, not on saving, so the next document starts with this store
  // even if the present one is cancelled.
  if (TDBSettings *db = DbList())
    db->SetInteger(QStringLiteral("DefaultStoreID"), int(id));
  ReadStorageData();
  // An empty reason lifts the refusal left by the store selected before; otherwise the OK button
  // would stay off after a change to a suitable store.
  RefuseStore(QString());
  TAppDataModule *app = AppDataModule();
  // Stays 0 when there is no connection or the count fails, and the tests below then treat the
  // store as empty.
  int docs = 0;
  if (app && app->Connected()) {
    try {
      docs = app->Connection()
                 .ExecSQLScalar(QStringLiteral("SELECT COUNT(*) FROM storedoc WHERE stor_id = ") +
                                QString::number(id))
                 .toInt();
    } catch (const std::exception &e) {
      ShowErrorBox(e);
    }
  }
  ShowDok();
  // An opening balance has to be a store's first document, and the other types need at least one
  // document before them. So type 6 is refused in a store with three documents and accepted in one
  // with none, while for type 1 it is the other way round.
  if (docs > 0 && MagDokTyp == 6)
    RefuseStore(
        QStringLiteral("Bieżący magazyn miał już wprowadzone dokumenty. Nie można wystawić "
                       "Bilansu otwarcia.\nNależy zmienić magazyn lub anulować ten dokument."));
  else if (docs == 0 && MagDokTyp != 6)
    RefuseStore(
        QStringLiteral("Bieżący magazyn jest pusty. Nie można wystawić tego dokumentu.\nNależy "
                       "zmienić magazyn lub anulować ten dokument i wystawić najpierw Bilans "
                       "otwarcia."));
}

// An empty reason accepts the store. The enabled state of btnOk is what holds the refusal: accept
// tests it as well, so it applies however accept is reached.
void TfrmStorageDok::RefuseStore(const QString &Reason)
{
  btnOk->setEnabled(Reason.isEmpty());
  // The box is met before the window shows; the line stays while the
  // button is off.
  lblStoreRule->setText(QString(Reason).replace(u'\n', u' '));
  lblStoreRule->setVisible(!Reason.isEmpty());
  if (!Reason.isEmpty())
    MessageDlgs().bsMessageDlg(Reason, TMsgDlgType::mtInformation, {TMsgDlgBtn::mbOK});
}

// Copies the document into the widgets with FLoading raised, so the fields do not write back what
// they have just been given, and then rebuilds the line list.
void TfrmStorageDok::ShowDok()
{
  ++FLoading;
  // List items are matched by the code and the bracket after it, for example "EUR (". A code that
  // is not in the list is put into the edit field as text, so the box still shows the document's
  // currency.
  const int wal = cmbWaluta->findText(Dok->Waluta() + QStringLiteral(" ("), Qt::MatchStartsWith);
  if (wal >= 0)
    cmbWaluta->setCurrentIndex(wal);
  else
    cmbWaluta->setEditText(Dok->Waluta());
  // A rate of zero means none has been fetched yet, and it is shown as an empty field.
  edtKurs->setText(Dok->Kurs() > Currency()
                       ? Dok->Kurs().ToString(FormatSettings().DecimalSeparator)
                       : QString());
  edtTabela->setText(TabelaText());
  lblNumer->setText(Dok->Numer());
  dtpDataWyst->setDate(Dok->DataWyst());
  dtpDataWyk->setDate(Dok->DataCzynnosci());
  SetStoredText(edtWystawil, Dok->Wystawil());
  edtDokPotw->setText(Dok->DokumentPotw());
  const bool kontr = StorDokHasKontrahent(MagDokTyp);
  pcMain->setTabEnabled(pcMain->indexOf(tsKontrahent), kontr);
  pcMain->setTabVisible(pcMain->indexOf(tsKontrahent), kontr);
  // For types without a contractor the tab is hidden and the id goes back to the value
  // NewKontrahent uses for none, so an id picked earlier does not remain behind a tab the user
  // cannot see.
  if (!kontr)
    Dok->Kontrahent().SetID(-1);
  ShowKontrahent();
  memUwagi->setPlainText(Dok->Uwagi());
  --FLoading;
  RefreshList(0);
}

// The rate table's name with its date in brackets, or an empty text when no table is set, so that
// a date without a table is not shown.
QString TfrmStorageDok::TabelaText() const
{
  if (Dok->TabelaWalut().isEmpty())
    return QString();
  return Dok->TabelaWalut() + QStringLiteral(" (") +
         Dok->DataWaluty().toString(QStringLiteral("yyyy-MM-dd")) + QLatin1Char(')');
}

// Callers must have raised FLoading, as ShowDok and PobierzKontrahent do; otherwise each setText
// would be written back into the contractor. An id of zero or less means a new contractor. For an
// existing one the tax number is locked, while the name and address can still be edited.
void TfrmStorageDok::ShowKontrahent()
{
  TKontrahent &k = Dok->Kontrahent();
  lblKontrId->setText(k.ID() <= 0 ? QStringLiteral("ID: (nowy)")
                                  : QStringLiteral("ID: ") + QString::number(k.ID()));
  edtKontrNazwa->setText(k.Name());
  edtKontrAdres->setText(k.Address());
  edtKontrNIP->setText(k.NIP());
  edtKontrNIP->setReadOnly(k.ID() > 0);
  SelectCountryKeeping(cmbKraj, k.CountryCode());
}

// Anything shorter than three characters counts as PLN and longer text is cut to three: "EU" gives
// PLN and "EURO" gives EUR. The document thus has a three-letter currency even while the user is
// still typing.
void TfrmStorageDok::SetCurrency(const QString &Text)
{
  const QString up = TypedCurrencyCode(Text);
  Dok->SetWaluta(up.size() < 3 ? QStringLiteral("PLN") : up.left(3));
  // The amounts in the list are formatted for the document's currency, so the list is rebuilt with
  // the same row selected.
  RefreshList(lbTowary->currentRow());
}

// Empties the contractor in the document and in the fields separately, because with FLoading
// raised the cleared fields do not pass their change on. The tax number becomes editable again,
// having been locked if an existing contractor was shown.
void TfrmStorageDok::NewKontrahent()
{
  ++FLoading;
  TKontrahent &k = Dok->Kontrahent();
  k.SetID(-1);
  k.SetName(QString());
  k.SetAddress(QString());
  k.SetNIP(QString());
  k.SetCountryCode(QString());
  lblKontrId->setText(QStringLiteral("ID: (nowy)"));
  edtKontrNazwa->clear();
  edtKontrAdres->clear();
  edtKontrNIP->clear();
  edtKontrNIP->setReadOnly(false);
  SelectCountryKeeping(cmbKraj, QString());
  --FLoading;
}

// Runs the chooser with the present contractor's id and copies the record it leaves current in
// adtKontrahent. If the chooser is missing or cancelled, or the dataset is closed or empty, the
// contractor stays as it was.
void TfrmStorageDok::PobierzKontrahent()
{
  pcMain->setCurrentWidget(tsKontrahent);
  TAppDataModule *app = AppDataModule();
  if (!app || !ChooseKontrahent())
    return;
  if (!ChooseKontrahent()(this, Dok->Kontrahent().ID()))
    return;
  TDbDataset &t = app->adtKontrahent;
  if (!t.Active() || t.IsEmpty())
    return;
  ++FLoading;
  TKontrahent &k = Dok->Kontrahent();
  k.SetID(int32_t(t.Field(QStringLiteral("kontr_id")).toLongLong()));
  k.SetName(t.Field(QStringLiteral("nazwa")).toString());
  k.SetAddress(t.Field(QStringLiteral("adres")).toString());
  k.SetNIP(t.Field(QStringLiteral("nip")).toString());
  k.SetCountryCode(t.Field(QStringLiteral("kraj")).toString());
  ShowKontrahent();
  --FLoading;
  edtKontrNazwa->setFocus();
}

void TfrmStorageDok::PobierzKurs()
{
  // The rate dialog downloads on a thread of its own behind a wait box that
  // can be left; a failure is shown there and changes nothing.
  if (!FKurs)
    FKurs = new TfrmKurs(this);
  // The dialog works on this copy, and the document takes the rate, its date and its table only
  // after success, so the three stay consistent with each other.
  TDokKurs k{Dok->Waluta(), kwdt::FromQDate(Dok->DataWyst()), Dok->Kurs(), Dok->TabelaWalut(),
             kwdt::FromQDate(Dok->DataWaluty())};
  if (!FKurs->UstawKursDokumentuTeraz(k, 0))
    return;
  Dok->SetKurs(k.Kurs);
  Dok->SetDataWaluty(kwdt::ToQDate(k.DataWaluty));
  Dok->SetTabelaWalut(k.TabelaWalut);
  ++FLoading;
  edtKurs->setText(RateFieldText(Dok->Kurs()));
  edtTabela->setText(TabelaText());
  --FLoading;
}

// ---- line editor -----------------------------------------------------------

qint64 TfrmStorageDok::TowId() const
{
  // The label is the only place where the editor keeps its goods id. An empty label does not
  // convert and gives -1, which SaveLine refuses.
  bool ok = false;
  const qint64 id = lblTowId->text().toLongLong(&ok);
  return ok ? id : -1;
}

void TfrmStorageDok::SetEditorColours(bool FromList)
{
  pnlTowar->SetColorFrom(FromList ? KYellowFrom : KGreenFrom);
  pnlTowar->SetColorTo(FromList ? KYellowTo : KGreenTo);
}

// The clamped rate serves the price calculation only; SaveLine stores the rate as the combo gives
// it.
Currency TfrmStorageDok::Rate() const
{
  return ClampVatRate(TfrmStawki::ItemIndexToStawka(cmbVat, cmbVat->currentIndex()));
}

// Makes the net price the entered one: Cena and IsBrutto record it, and the gross field merely
// shows what OtherPrice derives from it. When no other price can be derived, that field is
// emptied. FCenaSender has to be set before setText and cleared after it, since the signal arrives
// during the call.
void TfrmStorageDok::NettoChanged()
{
  Cena = ReadMoney(edtNetto->text());
  IsBrutto = false;
  FCenaSender = edtBrutto;
  const std::optional<Currency> other = OtherPrice(Cena, Rate(), false);
  edtBrutto->setText(other ? MoneyFieldText(*other) : QString());
  FCenaSender = nullptr;
}

// The mirror of NettoChanged: the gross price becomes the entered one and the net price is
// derived, and SaveLine then stores Cena as a gross price.
void TfrmStorageDok::BruttoChanged()
{
  Cena = ReadMoney(edtBrutto->text());
  IsBrutto = true;
  FCenaSender = edtNetto;
  const std::optional<Currency> other = OtherPrice(Cena, Rate(), true);
  edtNetto->setText(other ? MoneyFieldText(*other) : QString());
  FCenaSender = nullptr;
}

// Starts from whichever price was entered last, so a change of VAT rate moves the derived price
// and leaves the entered one alone.
void TfrmStorageDok::Recalc()
{
  if (IsBrutto)
    BruttoChanged();
  else
    NettoChanged();
}

// Returns the editor to the state for a new line. Clearing lblLp is what makes the next SaveLine
// add a line instead of changing an existing one.
void TfrmStorageDok::ClearEditor()
{
  ++FLoading;
  edtSearch->clear();
  for (QLabel *l : {lblTowId, lblSymbol, lblNazwa, lblJM, lblLp})
    l->clear();
  edtNetto->clear();
  edtBrutto->clear();
  edtIlosc->clear();
  cmbVat->setCurrentIndex(-1);
  edtPolozenie->clear();
  edtOpakowanie->clear();
  edtNumerSer->clear();
  cbxDataProd->setChecked(false);
  cbxDataWazn->setChecked(false);
  dtpDataProd->setEnabled(false);
  dtpDataWazn->setEnabled(false);
  // The dates are off but set to today, so ticking a box starts from the current day and not from
  // the date of an earlier line.
  dtpDataProd->setDate(QDate::currentDate());
  dtpDataWazn->setDate(QDate::currentDate());
  // Set by hand because the price handlers are held back by FLoading and would leave the old price
  // behind the emptied fields.
  Cena = Currency();
  IsBrutto = false;
  --FLoading;
  SetEditorColours(false);
  // For these types goods are picked from the storage list, for the others from the catalogue. The
  // caption chosen here also decides what a click on btnBrowse opens.
  const bool issue = MagDokTyp == 2 || MagDokTyp == 4 || MagDokTyp == 7 || MagDokTyp == 9;
  btnBrowse->setText(issue ? actPobierzTowarMag->text() : actPobierzTowar->text());
}

// Fills in the goods, quantity, VAT rate and price. The line position, the batch fields and the
// panel colour are left to the callers, because newly picked goods and a stored line need
// different values there.
void TfrmStorageDok::ShowLine(const TEditorLine &Line)
{
  ++FLoading;
  lblTowId->setText(QString::number(Line.TowId));
  lblSymbol->setText(Line.Symbol);
  lblNazwa->setText(Line.Nazwa);
  lblJM->setText(Line.JM);
  edtIlosc->setText(Line.Ilosc);
  // When the rate is not known, the combo keeps its present selection.
  if (Line.RateKnown)
    TfrmStawki::SelectStawkaKeeping(cmbVat, Line.Rate);
  // Both prices are emptied while the handlers are off because a QLineEdit signals only a real
  // change. If the new price had the same text as the old one, setText would otherwise send
  // nothing, and Cena and IsBrutto would not be updated.
  if (Line.Price) {
    edtNetto->clear();
    edtBrutto->clear();
  }
  --FLoading;
  // The field's change takes the price and recalculates the other one, as a
  // change by hand does.
  if (Line.Price)
    (Line.Brutto ? edtBrutto : edtNetto)->setText(MoneyFieldText(*Line.Price));
  else
    Recalc();
}

// Puts the current record of qTowar into the editor with quantity 1 and looks for a price to
// suggest. It is used for a search hit, the next hit and goods taken from a chooser.
void TfrmStorageDok::ShowTowar()
{
  TAppDataModule *app = AppDataModule();
  if (!app || !app->qTowar.Active() || app->qTowar.IsEmpty())
    return;
  TDbDataset &q = app->qTowar;
  TEditorLine line;
  line.TowId = q.Field(QStringLiteral("towar_id")).toLongLong();
  line.Symbol = q.Field(QStringLiteral("symbol")).toString();
  line.Nazwa = q.Field(QStringLiteral("nazwa")).toString();
  line.JM = q.Field(QStringLiteral("jm")).toString();
  line.Ilosc = QStringLiteral("1");
  // Goods picked now are meant for a new line. If the old position stayed, SaveLine would
  // overwrite the line that was loaded before.
  lblLp->clear();
  SetEditorColours(false);
  TDbQuery p(&app->Connection());
  // Goods can have several prices; the one with the lowest cena_id is suggested.
  p.SetSQL(QStringLiteral("SELECT cena, jestbrutto, waluta, stawkavat FROM tow_cena "
                          "WHERE towar_id = :t ORDER BY cena_id LIMIT 1"));
  p.Bind(QStringLiteral("t"), line.TowId);
  p.Open();
  // Goods without a price row are shown with neither a rate nor a price of their own.
  if (p.Eof()) {
    ShowLine(line);
    return;
  }
  line.Rate = TAppDataModule::ToCurrency(p.Field(3));
  line.RateKnown = true;
  line.Brutto = p.Field(1).toBool();
  const QString currency = p.Field(2).toString().trimmed().toUpper();
  const Currency amount = TAppDataModule::ToCurrency(p.Field(0));
  // A price in the document's currency is taken unchanged. A PLN price is divided by the
  // document's rate, so 100 PLN at a rate of 4 gives 25. Otherwise no price is suggested and the
  // text in why tells the user what to do.
  const bool own = currency == Dok->Waluta();
  const bool zloty = currency == QLatin1String("PLN");
  // A złoty price needs the document's rate, and no rate turns a third
  // currency into the document's: nothing is guessed, and the previous
  // item's price does not stay.
  QString why;
  if (own)
    line.Price = amount;
  else if (zloty && Dok->Kurs() > Currency())
    line.Price = RoundMoney(amount / Dok->Kurs());
  else if (zloty)
    why = QStringLiteral("Cena towaru jest podana w PLN, a kurs waluty %1 nie został jeszcze "
                         "pobrany. Proszę pobrać kurs przyciskiem \"Pobierz\" na zakładce "
                         "\"Ogólne\" i wybrać towar ponownie.")
              .arg(Dok->Waluta());
  else
    why = (currency.isEmpty()
               ? QStringLiteral("Cena towaru nie ma podanej waluty")
               : QStringLiteral("Cena towaru jest podana w walucie %1").arg(currency)) +
          QStringLiteral(", a dokument jest wystawiany w walucie %1. Proszę wpisać cenę w "
                         "walucie %1.")
              .arg(Dok->Waluta());
  ShowLine(line);
  // This has to follow ShowLine, which without a price recalculates from the previous Cena and so
  // fills the fields again. Cena is reset directly because the handlers are off while the fields
  // are cleared.
  if (!why.isEmpty()) {
    ++FLoading;
    edtNetto->clear();
    edtBrutto->clear();
    Cena = Currency();
    --FLoading;
    MessageDlgs().bsMessageDlg(why, TMsgDlgType::mtInformation, {TMsgDlgBtn::mbOK});
  }
}

// Runs the delayed search and shows the first hit. When nothing matches, the editor keeps the
// goods it had, so a mistyped search does not lose them.
void TfrmStorageDok::SearchTick()
{
  if (!NeedSearch)
    return;
  // Cleared before the query, so a failed search is not repeated until the user types again.
  NeedSearch = false;
  TAppDataModule *app = AppDataModule();
  if (!app || !app->Connected())
    return;
  try {
    app->OpenTowarDatasetAndFilter(edtSearch->text(), 0, -1);
  } catch (const std::exception &e) {
    ShowErrorBox(e);
    return;
  }
  if (!app->qTowar.IsEmpty()) {
    ShowTowar();
    actNextTowar->setEnabled(true);
    btnNext->setEnabled(true);
  }
}

// Asks the storage list or the catalogue for goods and loads the chosen item through the same
// dataset and ShowTowar as a search. If no id comes back, the goods in the editor stay.
void TfrmStorageDok::Browse(bool Storage)
{
  TAppDataModule *app = AppDataModule();
  qint64 id = -1;
  if (Storage) {
    if (ChooseFromStorage())
      id = ChooseFromStorage()(this);
  } else if (ChooseFromCatalogue()) {
    id = ChooseFromCatalogue()(this, TowId());
  }
  // Stepping belongs to a search result, and a chooser yields a single item. It goes off even when
  // the chooser is cancelled and comes back with the next search that finds something.
  actNextTowar->setEnabled(false);
  btnNext->setEnabled(false);
  if (id <= 0 || !app || !app->Connected())
    return;
  try {
    app->OpenTowarDatasetAndFilter(QString(), id, -1);
    ShowTowar();
  } catch (const std::exception &e) {
    ShowErrorBox(e);
    return;
  }
  // The suggested quantity of 1 is selected, so typing a number replaces it.
  edtIlosc->setFocus();
  edtIlosc->selectAll();
}

// Checks the whole editor before touching the document, so a refused line leaves nothing half
// written. After the checks lblLp decides: when it is empty a line is added, otherwise the line at
// that position is changed.
void TfrmStorageDok::SaveLine()
{
  // A line must name goods and move a positive quantity: a negative issue
  // would raise the stock.
  if (TowId() <= 0) {
    MessageDlgs().bsMessageDlg(QStringLiteral("Nie wybrano towaru. Proszę wyszukać towar lub "
                                              "wybrać go z katalogu albo magazynu."),
                               TMsgDlgType::mtError, {TMsgDlgBtn::mbOK});
    return;
  }
  // The line's quantity column holds four decimals: a fifth is refused
  // naming the field, never rounded (to 0 or to the fourth).
  const TFieldNumber typed = ReadNumberField(edtIlosc, 4);
  const std::optional<double> qty =
      typed.Value ? std::optional<double>(double(typed.Value->ToDouble())) : std::nullopt;
  if (!qty || !(*qty > 0)) {
    MessageDlgs().bsMessageDlg(typed.Fault == TNumberFault::TooManyDecimals
                                   ? NumberFaultText(typed.Fault, QString::fromUtf8("Ilość"), 4)
                                   : QStringLiteral("Ilość musi być liczbą większą od zera."),
                               TMsgDlgType::mtError, {TMsgDlgBtn::mbOK});
    edtIlosc->setFocus();
    return;
  }
  // A price that does not read would be stored as 0.
  if (!CheckNumberField(IsBrutto ? edtBrutto : edtNetto, 4,
                        IsBrutto ? QStringLiteral("Cena brutto") : QStringLiteral("Cena netto"),
                        windowTitle()))
    return;
  // Both numbers must also fit their columns in stordoc_item. Only the entered price is tested,
  // since that is the one stored; the other is derived for display.
  if (!CheckNumberFieldFits(edtIlosc, QStringLiteral("stordoc_item"), QStringLiteral("quantity"),
                            *qty, QStringLiteral("Ilość"), windowTitle()) ||
      !CheckNumberFieldFits(IsBrutto ? edtBrutto : edtNetto, QStringLiteral("stordoc_item"),
                            QStringLiteral("price"), double(Cena.ToDouble()),
                            IsBrutto ? QStringLiteral("Cena brutto") : QStringLiteral("Cena netto"),
                            windowTitle()))
    return;
  TTowarMag *t = nullptr;
  int index = -1;
  if (lblLp->text().isEmpty()) {
    t = new TTowarMag;
    t->SetSymbol(lblSymbol->text());
    t->SetNazwa(1, lblNazwa->text());
    t->SetJM(1, lblJM->text());
    t->SetTowID(int32_t(TowId()));
    t->SetIsService(false);
    index = Dok->Towary().Add(t);
    // From now on the editor belongs to the new line, so a second save changes it instead of
    // adding a duplicate. Positions are shown from 1 while the list counts from 0: the first line
    // has index 0 and label 1.
    lblLp->setText(QString::number(index + 1));
  } else {
    index = lblLp->text().toInt() - 1;
    if (index < 0 || index >= Dok->Towary().Count())
      return;
    // The list hands out TTowar, and the cast relies on its lines being TTowarMag, as those added
    // here and in LoadBilans are. Adding another type of line would break it.
    t = static_cast<TTowarMag *>(Dok->Towary()[index]);
  }
  t->SetIlosc(*qty);
  t->SetCena(Cena);
  t->SetIsCenaBrutto(IsBrutto);
  t->SetStawkaVat(TfrmStawki::ItemIndexToStawka(cmbVat, cmbVat->currentIndex()));
  t->SetPlace(edtPolozenie->text());
  t->SetPackage(edtOpakowanie->text());
  t->SetSerialNum(edtNumerSer->text());
  // A null date stands for no date. SelectLine relies on this when it ticks the boxes by isValid.
  t->SetProdDate(cbxDataProd->isChecked() ? dtpDataProd->date() : QDate());
  t->SetTermDate(cbxDataWazn->isChecked() ? dtpDataWazn->date() : QDate());
  Dok->SetModified(true);
  RefreshList(index);
}

// Loads the selected line into the editor and binds the editor to it through lblLp. What the user
// then changes stays in the editor until SaveLine writes it back.
void TfrmStorageDok::SelectLine()
{
  const int i = lbTowary->currentRow();
  if (i < 0 || i >= Dok->Towary().Count())
    return;
  pcMain->setCurrentWidget(tsTowar);
  const auto *t = static_cast<const TTowarMag *>(Dok->Towary()[i]);
  ++FLoading;
  lblLp->setText(QString::number(i + 1));
  SetStoredText(edtPolozenie, t->Place());
  SetStoredText(edtOpakowanie, t->Package());
  SetStoredText(edtNumerSer, t->SerialNum());
  cbxDataProd->setChecked(t->ProdDate().isValid());
  if (t->ProdDate().isValid())
    dtpDataProd->setDate(t->ProdDate());
  cbxDataWazn->setChecked(t->TermDate().isValid());
  if (t->TermDate().isValid())
    dtpDataWazn->setDate(t->TermDate());
  // Set explicitly, because toggled is not sent when a box already had the state it is given.
  dtpDataProd->setEnabled(cbxDataProd->isChecked());
  dtpDataWazn->setEnabled(cbxDataWazn->isChecked());
  // Must come before ShowLine: the price is taken through the field's change handler, which works
  // only when FLoading is back at zero. If the count stayed raised, the fields would show the
  // price while Cena kept the old value.
  --FLoading;
  TEditorLine line;
  line.TowId = t->TowID();
  line.Symbol = t->Symbol();
  line.Nazwa = t->GetNazwa(0);
  line.JM = t->GetJM(0);
  line.Ilosc = StoredNumberFieldText(t->Ilosc());
  line.Rate = t->StawkaVat();
  line.RateKnown = true;
  line.Price = t->Cena();
  line.Brutto = t->IsCenaBrutto();
  ShowLine(line);
  SetEditorColours(true);
}

// Removes the selected line after a confirmation and corrects the editor's position, since the
// editor may hold a different line from the one selected in the list.
void TfrmStorageDok::DeleteLine()
{
  const int i = lbTowary->currentRow();
  if (i < 0 || i >= Dok->Towary().Count())
    return;
  if (MessageDlgs().bsMessageDlg(QStringLiteral("Czy usunąć wybraną pozycję z dokumentu?"),
                                 TMsgDlgType::mtConfirmation,
                                 {TMsgDlgBtn::mbYes, TMsgDlgBtn::mbNo}) != mrYes)
    return;
  const int shown = lblLp->text().isEmpty() ? -1 : lblLp->text().toInt() - 1;
  Dok->Towary().Delete(i);
  Dok->SetModified(true);
  // If the deleted line was in the editor, the editor is emptied, so a later save cannot hit the
  // line that took its place. If a later one was, its label drops by one: with index 3 shown and
  // index 1 deleted, the label goes from 4 to 3.
  if (shown == i)
    ClearEditor();
  else if (shown > i)
    lblLp->setText(QString::number(shown)); // the shown line moved up by one
  // Keeps the selection at the same place, or on the new last line when the last one was deleted.
  RefreshList(qMin(i, Dok->Towary().Count() - 1));
}

// Step is -1 for up and 1 for down. Moves past either end, or with no line selected, do nothing.
void TfrmStorageDok::MoveLine(int Step)
{
  const int i = lbTowary->currentRow();
  const int j = i + Step;
  if (i < 0 || j < 0 || j >= Dok->Towary().Count())
    return;
  Dok->Towary().Move(i, j);
  Dok->SetModified(true);
  // Either of the two lines that change places may be in the editor, so both are checked. Moving
  // index 2 to 1 turns label 3 into 2, and label 2 into 3. This holds only for moves of a single
  // place.
  const int shown = lblLp->text().isEmpty() ? -1 : lblLp->text().toInt() - 1;
  if (shown == i)
    lblLp->setText(QString::number(j + 1));
  else if (shown == j)
    lblLp->setText(QString::number(i + 1));
  RefreshList(j);
}

// Builds the two-line text of one list entry: position, goods id, symbol and name above, then
// quantity, net price, net value, package and serial number.
QString TfrmStorageDok::LineText(int Index) const
{
  const TTowar *t = Dok->Towary()[Index];
  const QString prefix = t->TowID() > 0 ? QStringLiteral("[ID:%1] ").arg(t->TowID()) : QString();
  // The name gets what is left of 80 characters, but at least 24. The prefix "[ID:12] " takes 8
  // and leaves 72; a five-character symbol takes another 10, so the name may have 62.
  int w = 80 - int(prefix.size());
  if (!t->Symbol().isEmpty())
    w -= int(t->Symbol().size()) + 5;
  QString name = ShortenText(t->GetNazwa(0), qMax(w, 24));
  if (!t->Symbol().isEmpty() && !name.isEmpty())
    name = QStringLiteral(" (") + name + QLatin1Char(')');
  QString title = prefix + t->Symbol() + name;
  if (title.isEmpty())
    title = QStringLiteral("[Towar bez nazwy]");
  // The net price is used even when the line was entered gross, so all rows can be compared. The
  // value is that price times the quantity, rounded as money.
  const Currency netto = t->CenaNetto();
  const Currency value = RoundMoney(netto * Currency::FromDouble(t->Ilosc()));
  const QString second =
      QStringLiteral("\t %1 %2 ˣ %3 (%4)\t Opakow. %5 \t Numer ser. %6 ")
          .arg(QuantityText(t->Ilosc()), t->GetJM(0), FormatAmount(netto, false, true, false),
               FormatAmount(value, false, true, false),
               static_cast<const TTowarMag *>(t)->Package(),
               static_cast<const TTowarMag *>(t)->SerialNum());
  return QString::number(Index + 1) + QStringLiteral(". ") + title + QLatin1Char('\n') + second;
}

// Rebuilds the whole list from the document, because a deletion or move changes the position
// numbers of other lines too.
void TfrmStorageDok::RefreshList(int Select)
{
  // LineText passes no currency to FormatAmount, so the document's currency has to be set before
  // the rows are built. It goes back to PLN right after; a return between the two calls would
  // leave the document's currency in force.
  ChangeLocales(Dok->Waluta());
  lbTowary->clear();
  for (int i = 0; i < Dok->Towary().Count(); ++i)
    lbTowary->addItem(LineText(i));
  ChangeLocales(QStringLiteral("PLN"));
  // Select is forced into the list: with three lines, -1 gives row 0 and 7 gives row 2. An empty
  // list is left out because its last row would be -1, below the lower bound.
  if (lbTowary->count() > 0)
    lbTowary->setCurrentRow(qBound(0, Select, lbTowary->count() - 1));
  // Called directly because the row-change signal does not come when the row stays the same,
  // although the number of lines may have changed.
  UpdateLineActions();
}

// With nothing selected the row is -1 and all four actions go off. The first line cannot go up and
// the last cannot go down.
void TfrmStorageDok::UpdateLineActions()
{
  const int i = lbTowary->currentRow();
  const int n = lbTowary->count();
  actTowSelect->setEnabled(i >= 0);
  actTowDelete->setEnabled(i >= 0);
  actTowUp->setEnabled(i > 0);
  actTowDown->setEnabled(i >= 0 && i < n - 1);
}

// ---- closing ---------------------------------------------------------------

void TfrmStorageDok::accept()
{
  // The button is off while RefuseStore holds a reason, and this test applies the same rule when
  // accept is called by another route.
  if (!btnOk->isEnabled())
    return;
  TAppDataModule *app = AppDataModule();
  try {
    // A missing connection is thrown as an exception, so it takes the same way as a failed save:
    // the message is shown and the dialog stays open with the document as entered.
    if (!app || !app->Connected())
      throw Exception(QStringLiteral("Brak połączenia z bazą danych."));
    TStorDokStore(app->Connection(), CurrentUser().UserId()).SaveStorDok(*Dok);
  } catch (const std::exception &e) {
    MessageDlgs().bsMessageDlg(ErrorText(e), TMsgDlgType::mtError, {TMsgDlgBtn::mbOK},
                               windowTitle());
    return;
  }
  // Set before QDialog::accept, because that call leads into done, which reads the flag to decide
  // on the printout.
  FSaved = true;
  QDialog::accept();
}

// QDialog also comes here for Escape and the window's close button, so the question about unsaved
// changes covers those ways out too. Any answer but Yes keeps the dialog open.
void TfrmStorageDok::reject()
{
  if (Dok->Modified() &&
      MessageDlgs().bsMessageDlg(QStringLiteral("W dokumencie %1 zostały wykonane zmiany.\n"
                                                "Czy na pewno chcesz zamknąć dokument?")
                                     .arg(windowTitle()),
                                 TMsgDlgType::mtConfirmation,
                                 {TMsgDlgBtn::mbYes, TMsgDlgBtn::mbNo}) != mrYes)
    return;
  QDialog::reject();
}

// Both ways of closing end here, so the window's bounds are saved after a cancel as well as after
// a save.
void TfrmStorageDok::done(int r)
{
  if (TSettingsManager *m = SettingsManager())
    SaveFormBounds(*m, this, true);
  // A search still waiting for its timer must not open qTowar again after it is closed below.
  tmrSearch->stop();
  QDialog::done(r);
  if (TAppDataModule *app = AppDataModule())
    app->qTowar.Close();
  // The printout follows the closing of the dialog and takes the parent as its window, since this
  // one is hidden by then. The document still exists, as the dialog object outlives exec.
  if (r == QDialog::Accepted && FSaved && ShowPrintout())
    ShowPrintout()(parentWidget(), *Dok);
}

// Runs the dialog for one document and returns the QDialog result. The store is passed through the
// DefaultStoreID setting, which showEvent reads, so it also remains the default for later
// documents. Zero or less keeps the present default.
int StorDokCreateModal(QWidget *Parent, int Typ, qint64 StoreId)
{
  if (StoreId > 0)
    if (TDBSettings *db = DbList())
      db->SetInteger(QStringLiteral("DefaultStoreID"), int(StoreId));
  TfrmStorageDok w(Parent);
  w.MagDokTyp = Typ;
  return w.exec();
}
