/*
 * Runs the modeless dialog that edits the header data of the sales document in the active document
 * window. RegisterDokSet creates it and supplies the callbacks that reach other windows;
 * activating the dialog, switching document windows and report actions then lead to RefreshData.
 * That loads the fields with their handlers silenced and afterwards applies what loading settles
 * in the document. Edits go through Guard straight into Dok, and ReMake rebuilds the report unless
 * PreventReMakeReport is raised. With no editable document Dok is null and the dialog closes.
 */
#include "docwindows/ui/frmdokset.h"

#include "core/appdatamodule.h"
#include "core/datetimeconv.h"
#include "core/exception.h"
#include "core/helpers.h"
#include "core/settingsmanager.h"
#include "core/ui/commitpoint.h"
#include "core/ui/dateedit.h"
#include "core/ui/formbounds.h"
#include "core/ui/keepcombo.h"
#include "documents/dokksefbase.h"
#include "documents/doksprzedazy.h"
#include "documents/doktypes.h"
#include "docwindows/dokloader.h"
#include "docwindows/ui/frmdoknumer.h"
#include "docwindows/ui/frmdokumenty2.h"
#include "docwindows/ui/vrreportdokform.h"
#include "masterdata/dictdatasets.h"
#include "masterdata/formyplatn.h"
#include "masterdata/ui/dictwindow.h"
#include "masterdata/ui/frmbanki.h"
#include "masterdata/ui/frmkontrahenci.h"
#include "masterdata/ui/frmkurs.h"
#include "masterdata/ui/frmnumery.h"
#include "masterdata/ui/frmuwagi.h"
#include "masterdata/ui/frmwalprop.h"
#include "masterdata/ui/masterdatawindows.h"
#include "masterdata/ui/numberfield.h"
#include "platform/dbdataset.h"
#include "shell/messagedlg.h"
#include "shell/ui/frmmain.h"
#include "shell/ui/windowplace.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QFormLayout>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHideEvent>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QShowEvent>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QStyle>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include <vector>

namespace {

// Holds which date the exchange rate was last fetched by: 0 for the issue date, 1 for the sale
// date.
const QString KPobierzWgDaty = QStringLiteral("DefPobierzWgDaty");
// Holds the object name of the remarks group to open when the dialog is shown.
const QString KUwagiGbx = QStringLiteral("DefaultUwagiGbx");

TDateEdit *DateEdit(QWidget *parent, const char *Name, const QString &Caption)
{
  auto *d = new TDateEdit(Caption, parent);
  d->setObjectName(QLatin1String(Name));
  return d;
}

// Returns the object with its own type, so that it can be named in the expression that creates it.
template <class W> W *Named(W *w, const char *Name)
{
  w->setObjectName(QLatin1String(Name));
  return w;
}

} // namespace

// Builds a header with a body that folds away, closed at first. A click on the header of a closed
// group only emits OpenedByUser: the group does not open itself, which lets its owner close the
// others first. A click on an open group has no effect.
TUwagiGroup::TUwagiGroup(const QString &Name, const QString &Caption, QWidget *parent)
    : QWidget(parent)
{
  setObjectName(Name);
  Header = new QToolButton(this);
  Header->setText(Caption);
  Header->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
  Header->setArrowType(Qt::RightArrow);
  Header->setAutoRaise(true);
  Header->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  Body = new QWidget(this);
  Memo = new QPlainTextEdit(Body);
  Add = new QPushButton(QStringLiteral("Dodaj..."), Body);
  Add->setToolTip(QStringLiteral("Wstaw treść uwag z bazy zapamiętanych tekstów."));
  auto *bl = new QVBoxLayout(Body);
  bl->setContentsMargins(0, 0, 0, 0);
  bl->addWidget(Memo, 1);
  bl->addWidget(Add, 0, Qt::AlignRight);
  auto *lay = new QVBoxLayout(this);
  lay->setContentsMargins(0, 0, 0, 0);
  lay->addWidget(Header);
  lay->addWidget(Body, 1);
  Body->hide();
  connect(Header, &QToolButton::clicked, this, [this] {
    if (!Opened())
      emit OpenedByUser();
  });
}

bool TUwagiGroup::Opened() const
{
  // isHidden tells whether the body itself was hidden. isVisible would also be false while the
  // dialog or the tab around it is not shown.
  return !Body->isHidden();
}

void TUwagiGroup::SetOpened(bool Open)
{
  Body->setVisible(Open);
  Header->setArrowType(Open ? Qt::DownArrow : Qt::RightArrow);
  // A closed group keeps to its header's height, which leaves the spare height to the open one.
  setSizePolicy(QSizePolicy::Preferred, Open ? QSizePolicy::Expanding : QSizePolicy::Fixed);
}

TfrmDokSet::TfrmDokSet(QWidget *parent) : QDialog(parent, Qt::Tool)
{
  setObjectName(QStringLiteral("frmDokSet"));
  setWindowTitle(QStringLiteral("Dane dokumentu"));
  setModal(false);
  pgcMain = Named(new QTabWidget(this), "pgcMain");
  // The pages are built first and added below, so the order of the tabs depends on the addTab
  // calls alone.
  tshOgolne = MakeOgolne();
  tshNabywca = MakeNabywca();
  tshPlatnosc = MakePlatnosc();
  tshUwagi = MakeUwagi();
  tshUmowa = MakeUmowa();
  tshKorekta = MakeKorekta();
  tshZalRozl = MakeZaliczka();
  tshVAT = MakeVat();
  pgcMain->addTab(tshKorekta, QStringLiteral("Korekta"));
  pgcMain->addTab(tshZalRozl, QStringLiteral("Zaliczka"));
  pgcMain->addTab(tshOgolne, QStringLiteral("Ogólne"));
  pgcMain->addTab(tshVAT, QStringLiteral("VAT"));
  pgcMain->addTab(tshNabywca, QStringLiteral("Nabywca"));
  pgcMain->addTab(tshPlatnosc, QStringLiteral("Płatność"));
  pgcMain->addTab(tshUwagi, QStringLiteral("Uwagi"));
  pgcMain->addTab(tshUmowa, QStringLiteral("Umowa"));
  auto *lay = new QVBoxLayout(this);
  lay->setContentsMargins(6, 6, 6, 6);
  lay->addWidget(pgcMain);

  actClose = Named(new QAction(this), "actClose");
  actClose->setShortcut(QKeySequence(Qt::Key_Escape));
  addAction(actClose);
  connect(actClose, &QAction::triggered, this, &QWidget::close);

  dlgInputNumerDok = Named(new QInputDialog(this), "dlgInputNumerDok");
  frmDokNumer = new TfrmDokNumer(this);
  frmKurs = new TfrmKurs(this);

  // Stands in until RegisterDokSet sets the real lookup, so it can be called without a test. No
  // window means nothing to edit.
  ActiveDokForm = [] { return nullptr; };
}

TfrmDokSet::~TfrmDokSet() = default;

// ---- frame ---------------------------------------------------------------

TVariableList *TfrmDokSet::Db() const
{
  // Null when no settings source is installed; callers test for it and fall back to a default.
  return TVrReportDokForm::DbSettings() ? TVrReportDokForm::DbSettings()() : nullptr;
}

TVariableList *TfrmDokSet::Forms() const
{
  TSettingsManager *m = SettingsManager();
  return m ? &m->RegForms() : nullptr;
}

// Asks the active document window to rebuild its report. While the counter is above 0 the request
// is dropped, and whoever raised the counter decides whether to rebuild afterwards.
void TfrmDokSet::ReMake()
{
  if (PreventReMakeReport > 0)
    return;
  if (TVrReportDokForm *w = ActiveDokForm())
    w->ReMakeReport();
}

// Joins the rebuilds asked for by Work into one at the end. A counter is used so that batches can
// nest: an inner one goes from 1 to 2 and back to 1, where its ReMake is still dropped, and the
// outer one rebuilds at 0. A failed Work also ends in a rebuild, because it may have changed part
// of the document.
void TfrmDokSet::Batch(const std::function<void()> &Work)
{
  ++PreventReMakeReport;
  try {
    Work();
  } catch (...) {
    --PreventReMakeReport;
    ReMake();
    throw;
  }
  --PreventReMakeReport;
  ReMake();
}

// Sends each change of the text to the given setter. The handler looks at Dok when it runs, so one
// connection made with the page serves whichever document is loaded later.
void TfrmDokSet::OnText(QLineEdit *Edit, void (TDokSprzedazy::*Set)(const QString &), bool Rebuild)
{
  connect(Edit, &QLineEdit::textChanged, this, [this, Set, Rebuild](const QString &v) {
    Guard([&] {
      if (!Dok)
        return;
      (Dok->*Set)(v);
      if (Rebuild)
        ReMake();
    });
  });
}

// The same as OnText, for a date field.
void TfrmDokSet::OnDate(TDateEdit *Edit, void (TDokSprzedazy::*Set)(const QDate &), bool Rebuild)
{
  connect(Edit, &QDateTimeEdit::dateChanged, this, [this, Set, Rebuild](const QDate &v) {
    Guard([&] {
      if (!Dok)
        return;
      (Dok->*Set)(v);
      if (Rebuild)
        ReMake();
    });
  });
}

// Wraps the handlers of user input. While a document is being loaded the work is skipped, so that
// filling a field does not write back to the document; an exception is shown here, since it must
// not pass out of a slot into Qt's event loop.
void TfrmDokSet::Guard(const std::function<void()> &Work)
{
  if (FLoading)
    return;
  try {
    Work();
  } catch (const std::exception &e) {
    ShowErrorBox(e);
  }
}

void TfrmDokSet::ShowForDokument()
{
  show();
  raise();
  activateWindow();
  RefreshData();
  // RefreshData closes the dialog when there is nothing to edit, and then there is no field to
  // focus.
  if (!isVisible())
    return;
  pgcMain->setCurrentWidget(tshOgolne);
  cmbNumer->setFocus();
}

void TfrmDokSet::showEvent(QShowEvent *event)
{
  QDialog::showEvent(event);
  // A spontaneous event comes from the window system, such as restoring a minimised window;
  // position, tab and open group then stay as the user left them.
  if (event->spontaneous())
    return;
  adjustSize();
  // Centred first, so that bounds loaded from the settings take precedence.
  CenterOver(this, parentWidget());
  if (TSettingsManager *m = SettingsManager())
    LoadFormBounds(*m, this, true);
  pgcMain->setCurrentWidget(tshOgolne);
  // All closed, then the one used last (the final remarks when none was).
  for (TUwagiGroup *g : {gbxUwagiSp, gbxUwagi, gbxUwagiStale})
    g->SetOpened(false);
  TUwagiGroup *open = gbxUwagi;
  // A stored name that matches none of the three groups leaves the default one open.
  if (TVariableList *f = Forms(); f && f->Exists(KUwagiGbx))
    for (TUwagiGroup *g : {gbxUwagiSp, gbxUwagi, gbxUwagiStale})
      if (g->objectName() == f->GetString(KUwagiGbx))
        open = g;
  OpenUwagiGroup(open, false);
}

void TfrmDokSet::hideEvent(QHideEvent *event)
{
  // Bounds are saved when the program hides the window, not when the window system does.
  if (!event->spontaneous())
    if (TSettingsManager *m = SettingsManager())
      SaveFormBounds(*m, this, true);
  QDialog::hideEvent(event);
}

bool TfrmDokSet::event(QEvent *event)
{
  const bool r = QDialog::event(event);
  // The document may have changed while another window was in front, so activation loads it again.
  // This is skipped while FModal is set: closing a modal dialog activates this window, and a
  // reload would then run in the middle of the handler that opened it.
  if (event->type() == QEvent::WindowActivate && isVisible() && FModal == 0)
    Guard([this] { RefreshData(); });
  return r;
}

// ---- loading -------------------------------------------------------------

void TfrmDokSet::RefreshData()
{
  TVrReportDokForm *w = ActiveDokForm();
  TDokSprzedazy *s = w ? w->Sales() : nullptr;
  // Nothing to edit: no document window, or a document that is not to be
  // changed.
  if (!s || s->ReadOnly()) {
    // Done before close(), so that a handler running during the close finds no document and the
    // old window can no longer call back.
    disconnect(FDokChanged);
    Dok = nullptr;
    close();
    return;
  }
  // The whole load, with the changes it makes at the end, costs one rebuild.
  Batch([&] {
    FLoading = true;
    // Clears FLoading also when the load throws; left set, it would make Guard ignore all further
    // input.
    struct TDone
    {
      bool &f;
      ~TDone() { f = false; }
    } done{FLoading};
    // FLoading stops only the handlers that go through Guard. Blocking the signals of the child
    // widgets at every depth also silences the rest while the fields are filled.
    const QList<QWidget *> children = findChildren<QWidget *>();
    std::vector<QSignalBlocker> blockers;
    blockers.reserve(children.size());
    for (QWidget *c : children)
      blockers.emplace_back(c);

    QStringList forms;
    TFormyPlatn().GetAllPlatnosci(forms);
    cmbFormaPlatnosci1->clear();
    cmbFormaPlatnosci1->addItems(forms);
    cmbFormaPlatnosci1->setCurrentIndex(forms.isEmpty() ? -1 : 0);
    // Remembered before the load touches the field, for ApplyVatLoadEffects below.
    const int shownProcedura = cmbProceduraMarzy->currentIndex();
    // Set before the fields are filled because helpers called below, such as ShowKurs, read the
    // document from Dok.
    Dok = s;
    // The previous connection is dropped first; otherwise each refresh would add another one.
    disconnect(FDokChanged);
    FDokChanged =
        connect(w, &TVrReportDokForm::DokStatusChanged, this, [this] { ShowPaidInFull(); });

    // "Ogólne"
    edtMiejsceWyst->setText(s->MiejsceWyst());
    dtpDataWyst->setDate(s->DataWyst());
    dtpDataSprz->setDate(s->DataSprz());
    dtpDataSprzKonc->setDate(s->DataSprzKonc());
    cbxSprzedazCiagla->setChecked(s->SprzedazCiagla());
    edtWaluta->setText(s->Waluta());
    ShowKurs();
    edtNumerZamow->setText(s->NumerZamow());
    LoadVatTabs();

    ShowKontr(kkNabywca);
    LoadPlatnosc();
    mmoUwagiSp->setPlainText(s->UwagiSp());
    mmoUwagi->setPlainText(s->Uwagi());
    mmoStalaUwaga->setPlainText(s->StalaUwaga());
    edtNaglUmowy->setText(s->NaglUmowy());
    mmoTekstUmowy->setPlainText(s->TekstUmowy());
    // From here signals and handlers work again, because the steps that follow are meant to change
    // the document.
    blockers.clear();
    FLoading = false;

    // What the load leaves in the document: the number its scheme gives
    // now, the amount paid in full, and the stored accounts marked as such.
    // An empty translated payment form stays empty: its field shows the
    // dictionary's translation until the user edits it.
    FillNumerCombo();
    ShowPaidInFull();
    RefreshBankData();
    ApplyVatLoadEffects(shownProcedura);
    // Comes last because what is enabled depends on the values loaded and settled above.
    UpdateControls();
  });
}

void TfrmDokSet::ShowKurs()
{
  if (!Dok)
    return;
  edtKurs->setText(RateFieldText(Dok->Kurs()));
  // Shows the rate table's name with its date in brackets. Without a table name the date is left
  // out too.
  if (!Dok->TabelaWalut().isEmpty())
    edtTabelaWaluty->setText(Dok->TabelaWalut() + QStringLiteral(" (") +
                             Dok->DataWaluty().toString(QStringLiteral("yyyy-MM-dd")) +
                             QLatin1Char(')'));
  else
    edtTabelaWaluty->clear();
}

// Sets which controls and tabs can be used from the document's currency, type, group, language and
// class. It must be called again after one of these changes.
void TfrmDokSet::UpdateControls()
{
  TDokSprzedazy *s = Dok;
  if (!s)
    return;
  const int typ = s->DokTyp();
  // An exchange rate makes sense for a foreign currency only, so for PLN its fields and actions
  // are disabled.
  const bool obca = s->Waluta() != u"PLN";
  for (QWidget *c : {static_cast<QWidget *>(edtKurs), static_cast<QWidget *>(edtTabelaWaluty),
                     static_cast<QWidget *>(lblTabelaWaluty), static_cast<QWidget *>(btnEdytujKurs),
                     static_cast<QWidget *>(btnPobierzKurs)})
    c->setEnabled(obca);
  actEdytujKurs->setEnabled(obca);
  actPobierzKurs->setEnabled(obca);
  UpdatePobierzHint();

  // A document with a group id has its buyer tab hidden, and neither a contractor can be fetched
  // nor a number set by hand.
  const bool wzorzec = s->GrupID() >= 0;
  pgcMain->setTabVisible(pgcMain->indexOf(tshNabywca), !wzorzec);
  actPobierzKontr->setEnabled(!wzorzec);
  actPoprawNumer->setEnabled(!wzorzec);

  const bool sprz = typ != 50;
  lblDataSprz->setEnabled(sprz);
  dtpDataSprz->setEnabled(sprz);
  cbxSprzedazCiagla->setEnabled(sprz);

  const bool pay = !IsBezPlatnosciType(typ);
  for (QWidget *c : std::initializer_list<QWidget *>{
           cmbFormaPlatnosci1, cbxTermin, edtTermin, dtpTermin, lblTerminDni, edtZaplaconoA,
           cbxZaplaconoA, lblZaplaconoA, edtZaplaconoB, cbxZaplaconoB, lblZaplaconoB, cmbBank,
           lblBank, btnWybierzKontoA})
    c->setEnabled(pay);
  // A paid-in-full amount follows the amount due: typing into it would be lost.
  edtZaplaconoA->setEnabled(pay && !s->ZaplaconoCalosc());
  edtZaplaconoB->setEnabled(pay && !s->ZaplaconoCaloscB());
  actWybierzKontoA->setEnabled(pay);
  TVariableList *db = Db();
  const QString lang = QStringLiteral("ItfAllowForeignLanguage");
  // The translated payment form needs the setting to be present, filled and true, and the document
  // to have a language other than 0. Asking Exists and IsEmpty first makes a missing or empty
  // setting count as no.
  const bool foreign =
      db && db->Exists(lang) && !db->IsEmpty(lang) && db->GetBoolean(lang) && s->Jezyk() != 0;
  edtFormaPlatnosci2->setEnabled(pay && foreign);
  lblFormaPlatnosci2->setEnabled(pay && foreign);

  // Documents derived from TDokKSeFBase do not get the contract tab.
  const bool ksef = dynamic_cast<TDokKSeFBase *>(s) != nullptr;
  const int umowa = pgcMain->indexOf(tshUmowa);
  pgcMain->setTabVisible(umowa, !ksef);
  pgcMain->setTabEnabled(umowa, !ksef);

  UpdateVatControls();
  UpdateKontrControls();
  UpdateZaplaconoControls();
  // Reuses the click handler to show or hide the end of the sale period. It also writes the box's
  // state to the document, so the box must be loaded before this call.
  cbxSprzedazCiaglaClick();
}

void TfrmDokSet::UpdatePobierzHint()
{
  TVariableList *f = Forms();
  // A missing setting counts as the issue date, as it does when actPobierzKurs runs.
  const bool wgSprz = f && f->Exists(KPobierzWgDaty) && f->GetInteger(KPobierzWgDaty) == 1;
  const QString hint = wgSprz ? QStringLiteral("Pobiera kurs w/g daty sprzedaży dokumentu")
                              : QStringLiteral("Pobiera kurs w/g daty wystawienia dokumentu");
  btnPobierzKurs->setToolTip(hint);
  actPobierzKurs->setToolTip(hint);
}

// ---- "Ogólne" ------------------------------------------------------------

QWidget *TfrmDokSet::MakeOgolne()
{
  // Created without a parent; addTab in the constructor hands the page to the tab widget.
  auto *t = Named(new QWidget, "tshOgolne");
  cmbNumer = Named(new QComboBox(t), "cmbNumer");
  cmbNumer->setMinimumContentsLength(28);
  actPoprawNumer = Named(new QAction(QStringLiteral("&Odręczny..."), this), "actPoprawNumer");
  actPoprawNumer->setToolTip(QStringLiteral("Zmień lub podaj odręcznie numer dokumentu"));
  actTableNumeracja = Named(new QAction(style()->standardIcon(QStyle::SP_FileDialogDetailedView),
                                        QStringLiteral("Tabela numeracji"), this),
                            "actTableNumeracja");
  actTableNumeracja->setToolTip(QStringLiteral("Pokaż tabelę numeracji "));
  btnNumerEdit = Named(new QToolButton(t), "btnNumerEdit");
  // The tool button takes its text, hint and enabled state from the action, so disabling the
  // action is enough.
  btnNumerEdit->setDefaultAction(actPoprawNumer);
  btnNumerTable = Named(new QToolButton(t), "btnNumerTable");
  btnNumerTable->setDefaultAction(actTableNumeracja);
  edtMiejsceWyst = Named(new QLineEdit(t), "edtMiejsceWyst");
  edtMiejsceWyst->setToolTip(QStringLiteral("Wpisz nazwę miejscowości. Zostanie zapamiętana "
                                            "\r\npo zamknięciu tego dokumentu przyciskiem "
                                            "Gotowe."));
  dtpDataWyst = DateEdit(t, "dtpDataWyst", QStringLiteral("Data wystawienia"));
  dtpDataSprz = DateEdit(t, "dtpDataSprz", QStringLiteral("Data sprzedaży"));
  dtpDataSprzKonc = DateEdit(t, "dtpDataSprzKonc", QStringLiteral("Data sprzedaży do"));
  cbxSprzedazCiagla =
      Named(new QCheckBox(QStringLiteral("Sprzedaż ciągła"), t), "cbxSprzedazCiagla");
  lblDataSprz = new QLabel(QStringLiteral("Data sprzedaży"), t);
  lblOd = Named(new QLabel(QStringLiteral("Od"), t), "lblOd");
  lblDo = Named(new QLabel(QStringLiteral("Do"), t), "lblDo");
  edtWaluta = Named(new QLineEdit(t), "edtWaluta");
  edtWaluta->setReadOnly(true);
  edtWaluta->setMaximumWidth(60);
  edtKurs = Named(new QLineEdit(t), "edtKurs");
  edtKurs->setReadOnly(true);
  edtKurs->setMaximumWidth(90);
  edtTabelaWaluty = Named(new QLineEdit(t), "edtTabelaWaluty");
  edtTabelaWaluty->setReadOnly(true);
  lblTabelaWaluty = new QLabel(QStringLiteral("Tabela kursów"), t);
  edtNumerZamow = Named(new QLineEdit(t), "edtNumerZamow");
  edtNumerZamow->setToolTip(QStringLiteral("Numer zlecenia / zamówienia"));

  actEdytujKurs = Named(new QAction(QStringLiteral("&Edytuj..."), this), "actEdytujKurs");
  // A plain push button only triggers the action and does not follow its enabled state;
  // UpdateControls has to switch both.
  btnEdytujKurs = new QPushButton(QStringLiteral("&Edytuj..."), t);
  connect(btnEdytujKurs, &QPushButton::clicked, actEdytujKurs, &QAction::trigger);
  actPobierzKurs = Named(new QAction(QStringLiteral("&Pobierz"), this), "actPobierzKurs");
  actPobierzWgDatyWyst =
      Named(new QAction(QStringLiteral("w/g daty wystawienia"), this), "actPobierzWgDatyWyst");
  actPobierzWgDatySprz =
      Named(new QAction(QStringLiteral("w/g daty sprzedaży"), this), "actPobierzWgDatySprz");
  auto *menu = new QMenu(t);
  menu->addAction(actPobierzWgDatyWyst);
  menu->addAction(actPobierzWgDatySprz);
  btnPobierzKurs = Named(new QToolButton(t), "btnPobierzKurs");
  btnPobierzKurs->setDefaultAction(actPobierzKurs);
  btnPobierzKurs->setMenu(menu);
  // The button itself runs actPobierzKurs, and its arrow opens the menu with the two dates.
  btnPobierzKurs->setPopupMode(QToolButton::MenuButtonPopup);
  btnWarunki = Named(new QPushButton(QStringLiteral("&Warunki transakcji..."), t), "btnWarunki");

  auto *g = new QGridLayout(t);
  // r is the current grid row; the last item placed in a row moves it on with r++.
  int r = 0;
  g->addWidget(new QLabel(QStringLiteral("Numer dokumentu"), t), r, 0);
  auto *num = new QHBoxLayout;
  num->addWidget(cmbNumer, 1);
  num->addWidget(btnNumerTable);
  num->addWidget(btnNumerEdit);
  g->addLayout(num, r++, 1, 1, 3);
  g->addWidget(new QLabel(QStringLiteral("Miejsce wystawienia"), t), r, 0);
  g->addWidget(edtMiejsceWyst, r++, 1, 1, 3);
  g->addWidget(new QLabel(QStringLiteral("Data wystawienia"), t), r, 0);
  g->addWidget(dtpDataWyst, r++, 1);
  g->addWidget(lblDataSprz, r, 0);
  auto *sprz = new QHBoxLayout;
  sprz->addWidget(lblOd);
  sprz->addWidget(dtpDataSprz);
  sprz->addWidget(lblDo);
  sprz->addWidget(dtpDataSprzKonc);
  sprz->addStretch(1);
  g->addLayout(sprz, r++, 1, 1, 3);
  g->addWidget(cbxSprzedazCiagla, r++, 1, 1, 3);
  g->addWidget(new QLabel(QStringLiteral("Waluta i kurs"), t), r, 0);
  auto *kurs = new QHBoxLayout;
  kurs->addWidget(edtWaluta);
  kurs->addWidget(edtKurs);
  kurs->addWidget(btnEdytujKurs);
  kurs->addWidget(btnPobierzKurs);
  kurs->addStretch(1);
  g->addLayout(kurs, r++, 1, 1, 3);
  g->addWidget(lblTabelaWaluty, r, 0);
  g->addWidget(edtTabelaWaluty, r++, 1, 1, 3);
  g->addWidget(new QLabel(QStringLiteral("Numer zlecenia"), t), r, 0);
  g->addWidget(edtNumerZamow, r++, 1, 1, 3);
  g->addWidget(btnWarunki, r++, 1, 1, 1, Qt::AlignLeft);
  // Shown with "Sprzedaż ciągła" only.
  for (QWidget *w : std::initializer_list<QWidget *>{lblOd, lblDo, dtpDataSprzKonc})
    w->hide();
  // r is now the first row after the fields, and it takes up the spare height.
  g->setRowStretch(r, 1);
  g->setColumnStretch(3, 1);

  OnText(edtMiejsceWyst, &TDokSprzedazy::SetMiejsceWyst, false);
  // Not connected through OnDate, because the issue date also affects the payment term and the
  // number.
  connect(dtpDataWyst, &QDateTimeEdit::dateChanged, this,
          [this] { Guard([this] { dtpDataWystChange(); }); });
  connect(dtpDataSprz, &QDateTimeEdit::dateChanged, this,
          [this] { Guard([this] { SalePeriodEdited(false); }); });
  connect(dtpDataSprzKonc, &QDateTimeEdit::dateChanged, this,
          [this] { Guard([this] { SalePeriodEdited(true); }); });
  // clicked comes only from the user, whereas toggled would also fire on setChecked.
  connect(cbxSprzedazCiagla, &QCheckBox::clicked, this,
          [this] { Guard([this] { cbxSprzedazCiaglaClick(); }); });
  OnText(edtNumerZamow, &TDokSprzedazy::SetNumerZamow, true);
  connect(actEdytujKurs, &QAction::triggered, this, [this] {
    Guard([this] {
      if (!Dok)
        return;
      // Keeps event() from reloading the document when this window is activated again after the
      // dialog.
      TModalScope modal(FModal);
      frmKurs->UstawKursDokumentu(*Dok);
      ShowKurs();
      ReMake();
    });
  });
  connect(actPobierzWgDatyWyst, &QAction::triggered, this,
          [this] { Guard([this] { PobierzKurs(0); }); });
  connect(actPobierzWgDatySprz, &QAction::triggered, this,
          [this] { Guard([this] { PobierzKurs(1); }); });
  // Fetches the rate by the date used last, or by the issue date when none is stored. Going
  // through the menu's actions keeps a single path to PobierzKurs.
  connect(actPobierzKurs, &QAction::triggered, this, [this] {
    TVariableList *f = Forms();
    const int wg = f && f->Exists(KPobierzWgDaty) ? f->GetInteger(KPobierzWgDaty) : 0;
    if (wg == 0)
      actPobierzWgDatyWyst->trigger();
    else if (wg == 1)
      actPobierzWgDatySprz->trigger();
  });
  connect(btnWarunki, &QPushButton::clicked, this, [this] {
    MessageDlgs().bsMessageDlg(QStringLiteral("W przygotowaniu."), TMsgDlgType::mtInformation,
                               {TMsgDlgBtn::mbOK}, windowTitle());
  });
  // activated also fires when the entry already selected is picked again, so the user can reopen
  // the editing of an own number.
  connect(cmbNumer, &QComboBox::activated, this, [this] { Guard([this] { cmbNumerClick(); }); });
  connect(actPoprawNumer, &QAction::triggered, this, [this] {
    Guard([this] {
      // actPoprawNumerExecute ends by refilling the list, which runs cmbNumerClick; without the
      // flag that could open the number dialog again.
      PreventEditNumer = true;
      try {
        actPoprawNumerExecute();
      } catch (...) {
        PreventEditNumer = false;
        throw;
      }
      PreventEditNumer = false;
    });
  });
  connect(actTableNumeracja, &QAction::triggered, this,
          [this] { Guard([this] { actTableNumeracjaExecute(); }); });
  return t;
}

void TfrmDokSet::dtpDataWystChange()
{
  if (!Dok)
    return;
  Dok->SetDataWyst(dtpDataWyst->date());
  ShowTermin();
  // The numberings offered and the number proposed depend on the issue date. An issued document
  // keeps its number, so its list is not refilled.
  if (!Dok->Wystawiony())
    FillNumerCombo();
  ReMake();
}

// Shows the end of the period for a continuous sale only. This is done before the test of Dok, so
// that the fields match the box even without a document.
void TfrmDokSet::cbxSprzedazCiaglaClick()
{
  const bool on = cbxSprzedazCiagla->isChecked();
  lblOd->setVisible(on);
  lblDo->setVisible(on);
  dtpDataSprzKonc->setVisible(on);
  if (!Dok)
    return;
  Dok->SetSprzedazCiagla(on);
  // Setting the flag may change the dates the document holds, so they are read back.
  ShowSalePeriod();
}

// Handles an edit of either end of the sale period; End tells that it was the last day.
void TfrmDokSet::SalePeriodEdited(bool End)
{
  if (!Dok)
    return;
  // The end date as it should be after the edit: the one typed, or the one held when the start is
  // edited. With a period from the 10th to the 20th and a start moved to the 25th, wanted stays
  // the 20th, and a different end held afterwards means that the document moved it.
  const QDate wanted = End ? dtpDataSprzKonc->date() : Dok->DataSprzKonc();
  if (End) {
    Dok->SetDataSprzKonc(wanted);
  } else {
    Dok->SetDataSprz(dtpDataSprz->date());
    ReMake();
  }
  // The period's rule may have moved the other date: the fields show what
  // the document holds, and the user is told where the end was moved.
  ShowSalePeriod();
  if (Dok->SprzedazCiagla() && Dok->DataSprzKonc() != wanted && wanted.isValid())
    MessageDlgs().bsMessageDlg(
        QStringLiteral("Pole \"Data sprzedaży do\": koniec okresu sprzedaży (%1) nie przypada po "
                       "dacie sprzedaży %2, więc ustawiono go na %3.")
            .arg(DateToStrFixed(wanted), DateToStrFixed(Dok->DataSprz()),
                 DateToStrFixed(Dok->DataSprzKonc())),
        TMsgDlgType::mtInformation, {TMsgDlgBtn::mbOK}, windowTitle());
}

// Copies both dates from the document with signals blocked, since setDate would otherwise lead
// back into SalePeriodEdited. Dok must not be null; the callers test it.
void TfrmDokSet::ShowSalePeriod()
{
  QSignalBlocker b1(dtpDataSprz), b2(dtpDataSprzKonc);
  dtpDataSprz->setDate(Dok->DataSprz());
  dtpDataSprzKonc->setDate(Dok->DataSprzKonc());
}

void TfrmDokSet::PobierzKurs(int WgDaty)
{
  // The rate of the date the field shows, also one typed and not yet left.
  if (!Dok || !CommitTypedText())
    return;
  // Batch rebuilds the report at its end, so no separate ReMake is needed after the rate is set.
  Batch([&] {
    const QDate d = WgDaty == 1 ? Dok->DataSprz() : Dok->DataWyst();
    frmKurs->UstawKursDokumentuTeraz(*Dok, kwdt::FromQDate(d));
    ShowKurs();
    // Stored after the rate was set, so a date whose fetch threw does not become the default for
    // the next time.
    if (TVariableList *f = Forms())
      f->SetInteger(KPobierzWgDaty, WgDaty);
    UpdatePobierzHint();
  });
}

// ---- number --------------------------------------------------------------

void TfrmDokSet::FillNumerCombo()
{
  // Refills the list of numberings, selects the entry that fits the document and then applies it
  // through cmbNumerClick. For a draft with a numbering this proposes the number anew.
  if (!Dok)
    return;
  // Lets cmbNumerClick below run without opening the number dialog when the selected entry carries
  // no numbering.
  PreventEditNumer = true;
  try {
    TDokSprzedazy *s = Dok;
    {
      QSignalBlocker b(cmbNumer);
      // An issued document gets a single entry that shows its number. The entry has no id, so
      // cmbNumerClick leaves the number as it is.
      if (s->Wystawiony()) {
        cmbNumer->clear();
        cmbNumer->addItem(
            (s->ManualNum() ? QStringLiteral("Użytkownika") : QStringLiteral("Zapamiętany")) +
            QStringLiteral(" [") + s->Numer() + QLatin1Char(']'));
        cmbNumer->setCurrentIndex(0);
      } else {
        TAppDataModule *m = AppDataModule();
        const QString own = QStringLiteral("Użytkownika [") + s->Numer() + QLatin1Char(']');
        if (m && m->Connected()) {
          QList<QPair<QString, qint64>> list;
          m->GetNumeracje(list, s->DokTyp(), s->DataWyst().startOfDay());
          cmbNumer->clear();
          // An entry whose id is not above 0 is stored without data; cmbNumerClick takes it as a
          // wish to enter the number by hand.
          for (const auto &[text, id] : list)
            cmbNumer->addItem(text, id > 0 ? QVariant(id) : QVariant());
          // Remembers that the list came from the database, so that a later refill without a
          // connection leaves it in place.
          FNumerFilled = true;
        } else if (!FNumerFilled || cmbNumer->count() == 0) {
          // Without a database and never filled: the number as it stands.
          cmbNumer->clear();
          cmbNumer->addItem(own);
        }
        // The last entry stands for the user's own number and is relabelled with the number held.
        // With four entries and a NumerId of -1, the one at index 3 gets the label and is
        // selected.
        if (s->NumerId() < 0 || cmbNumer->count() == 1) {
          cmbNumer->setItemText(cmbNumer->count() - 1, own);
          cmbNumer->setCurrentIndex(cmbNumer->count() - 1);
        } else {
          // A numbering the list does not offer (another date's, one
          // deleted) keeps the draft's number: it is shown as held.
          SelectKeeping(cmbNumer, cmbNumer->findData(QVariant(qint64(s->NumerId()))),
                        QStringLiteral("Zapamiętany [") + s->Numer() + QLatin1Char(']'));
        }
      }
    }
    // Run after the blocker is gone, and called directly, because selecting an entry in code does
    // not emit activated.
    cmbNumerClick();
  } catch (...) {
    PreventEditNumer = false;
    throw;
  }
  PreventEditNumer = false;
}

// Applies the selected entry. One kept from outside the list changes nothing, one with an id
// proposes a number from that numbering, and one without an id opens the editing by hand unless
// PreventEditNumer is set.
void TfrmDokSet::cmbNumerClick()
{
  if (!Dok || IsKeptItem(cmbNumer, cmbNumer->currentIndex()))
    return;
  const QVariant id = cmbNumer->currentData();
  if (id.isValid() && id.toLongLong() > 0) {
    TAppDataModule *m = AppDataModule();
    if (!m || !m->Connected())
      return;
    ProposeTempNumer(*m, *Dok, int32_t(id.toLongLong()), Dok->DataWyst().startOfDay());
    // Choosing a numbering ends an earlier hand-set number.
    Dok->SetManualNum(false);
  } else if (!PreventEditNumer) {
    PreventEditNumer = true;
    try {
      actPoprawNumerExecute();
    } catch (...) {
      PreventEditNumer = false;
      throw;
    }
    PreventEditNumer = false;
  }
}

// Lets the user set the number, either as one text or by its parts, and then brings the report and
// the list up to date.
void TfrmDokSet::actPoprawNumerExecute()
{
  if (!Dok)
    return;
  bool accepted = false;
  // Without a counter and a width of at least 1 there are no parts to edit, so the whole number is
  // asked for as text. Accepting it sets both to 0, and the next edit takes this path again.
  if (Dok->Num_num() < 1 || Dok->Num_size() < 1) {
    dlgInputNumerDok->setWindowTitle(windowTitle());
    dlgInputNumerDok->setInputMode(QInputDialog::TextInput);
    dlgInputNumerDok->setLabelText(QStringLiteral("Podaj odręczny numer dokumentu"));
    dlgInputNumerDok->setTextValue(Dok->Numer());
    TModalScope modal(FModal);
    // Dok is tested again because exec() runs an event loop, in which RefreshData may have cleared
    // it.
    if (dlgInputNumerDok->exec() == QDialog::Accepted && Dok) {
      Dok->SetNumer(dlgInputNumerDok->textValue());
      Dok->SetManualNum(true);
      Dok->SetNum_size(0);
      Dok->SetNum_num(0);
      Dok->SetNumerId(-1);
      accepted = true;
    }
  } else {
    TModalScope modal(FModal);
    accepted = frmDokNumer->UstawNumerDokumentu(*Dok) == 1;
  }
  if (accepted)
    if (TVrReportDokForm *w = ActiveDokForm())
      w->RefreshReport();
  // Refilled after Cancel too, so that the list goes back from the entry the user picked to the
  // one that fits the document.
  FillNumerCombo();
}

void TfrmDokSet::actTableNumeracjaExecute()
{
  // The refill below happens even when no callback is set.
  if (ShowNumeracja) {
    TModalScope modal(FModal);
    ShowNumeracja();
  }
  // Refilled, the chosen scheme proposes its number anew.
  FillNumerCombo();
}

// ---- the program's dialog ----------------------------------------------------

namespace {

// The main window owns the dialog as its parent; the pointer turns null when the dialog is
// destroyed with it.
QPointer<TfrmDokSet> GDokSet;

// The document windows' actions that belong to this dialog; the others go
// on to the handler that was there before.
struct TDokSetActions
{
  // May be empty when no handler was installed before this one.
  std::function<void(TVrReportDokForm &, const QString &)> Next;
  // actOgolne is used up here, while RefreshHeader reloads a visible dialog and is still passed
  // on. The dialog is looked up at each call, so a replaced one is found as well.
  void operator()(TVrReportDokForm &w, const QString &Name) const
  {
    TfrmDokSet *d = GDokSet;
    if (d && Name == u"actOgolne") {
      d->ShowForDokument();
      return;
    }
    if (d && Name == u"RefreshHeader" && d->isVisible())
      d->RefreshData();
    if (Next)
      Next(w, Name);
  }
};

// Copies the current row's values by field name, so the result does not depend on where the
// dataset moves later.
QVariantMap CurrentRow(const TDbDataset &ds)
{
  QVariantMap row;
  for (const QString &f : ds.FieldNames())
    row.insert(f, ds.Field(f));
  return row;
}

} // namespace

// Null before RegisterDokSet has run and after the dialog has been destroyed.
TfrmDokSet *DokSetDialog()
{
  return GDokSet;
}

// Creates the dialog for the main window, or keeps the present one if it already belongs to that
// window, and ties both together through callbacks. They hold weak pointers to the window and the
// dialog, so one called after either is gone finds null.
TfrmDokSet *RegisterDokSet(TfrmMain &Main)
{
  if (!GDokSet || GDokSet->parentWidget() != &Main) {
    delete GDokSet;
    GDokSet = new TfrmDokSet(&Main);
  }
  TfrmDokSet *d = GDokSet;
  // Null also when the active window is not a TVrReportDokForm, which RefreshData takes as nothing
  // to edit.
  d->ActiveDokForm = [pm = QPointer<TfrmMain>(&Main)]() -> TVrReportDokForm * {
    return pm ? qobject_cast<TVrReportDokForm *>(pm->ActiveFrmDok()) : nullptr;
  };
  // Opens the contractors' window on the given contractor; a negative id means no preselection.
  // Row is written only when the user confirms with OK.
  d->ChooseKontrahent = [](int KontrId, QVariantMap &Row) {
    TfrmKontrahenci *k = KontrahenciWindow();
    if (!k || !k->Dataset())
      return false;
    if (KontrId >= 0 && NeedDataset(*k->Dataset()))
      k->Dataset()->Locate(QStringLiteral("kontr_id"), KontrId);
    if (ShowDictWindow(k) != mrOk)
      return false;
    Row = CurrentRow(*k->Dataset());
    return true;
  };
  // Typ is handed over before the window is shown. Both texts are filled only after OK.
  d->ChooseUwaga = [](int Typ, QString &Tekst, QString &Symbol) {
    TfrmUwagi *u = UwagiWindow();
    if (!u)
      return false;
    u->Typ = Typ;
    if (ShowDictWindow(u) != mrOk || !u->Dataset())
      return false;
    Tekst = u->Dataset()->Field(QStringLiteral("tekst")).toString();
    Symbol = u->Dataset()->Field(QStringLiteral("symbol")).toString();
    return true;
  };
  d->ChooseBank = [](int BankId, int &Chosen) {
    TfrmBanki *b = BankiWindow();
    if (!b || !b->Dataset())
      return false;
    if (BankId >= 0 && NeedDataset(*b->Dataset()))
      b->Dataset()->Locate(QStringLiteral("bank_id"), BankId);
    if (ShowDictWindow(b) != mrOk)
      return false;
    Chosen = b->Dataset()->Field(QStringLiteral("bank_id")).toInt();
    return true;
  };
  // The contractor and the restriction are set before exec(). This window confirms with mrYes,
  // unlike the dictionaries above, which give mrOk.
  d->ChooseZaliczki = [](int KontrId, const std::function<void(TDokument &)> &Add) {
    TfrmDokumenty2 *w = Dokumenty2Window();
    if (!w)
      return;
    w->KontrID = KontrId;
    w->TylkoZal = true;
    if (w->exec() == mrYes)
      w->OpenSelectedDocumentsToMemory(Add);
  };
  d->ShowNumeracja = [] {
    if (TfrmNumery *n = NumeryWindow())
      ShowDictWindow(n);
  };

  // A switch of document windows reloads the dialog without a rebuild.
  auto refresh = Main.RefreshDokSubWindows;
  // The callback already there is kept and runs first, so other subwindows still get their
  // refresh.
  Main.RefreshDokSubWindows = [refresh, pd = QPointer<TfrmDokSet>(d)] {
    if (refresh)
      refresh();
    if (!pd || !pd->isVisible())
      return;
    // Raised by hand instead of through Batch, which would rebuild the report at its end; a mere
    // switch of windows changes nothing in it.
    ++pd->PreventReMakeReport;
    try {
      pd->RefreshData();
    } catch (const std::exception &e) {
      ShowErrorBox(e);
    }
    --pd->PreventReMakeReport;
  };
  auto closeSub = Main.CloseDokSubWindows;
  Main.CloseDokSubWindows = [closeSub, pd = QPointer<TfrmDokSet>(d)] {
    if (closeSub)
      closeSub();
    if (pd)
      pd->close();
  };
  // The handler is shared by the document windows, so it is wrapped once. A second wrapping would
  // have TDokSetActions as its own Next and handle RefreshHeader twice.
  if (!TVrReportDokForm::ActionHandler().target<TDokSetActions>())
    TVrReportDokForm::ActionHandler() = TDokSetActions{TVrReportDokForm::ActionHandler()};
  // While the dialog is open the numbering table refreshes its number list.
  Main.RegisterWindow(QStringLiteral("TfrmNumery"), [pd = QPointer<TfrmDokSet>(d)](int) {
    // With the dialog open the table is shown through it, so that the list is refilled afterwards,
    // and the result is mrOk however the table was closed. Otherwise the window's own result is
    // returned.
    if (pd && pd->isVisible()) {
      pd->actTableNumeracjaExecute();
      return int(mrOk);
    }
    return ShowDictWindow(NumeryWindow());
  });
  return d;
}
