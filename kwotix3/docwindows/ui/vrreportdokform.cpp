/*
 * Shows one document as a live printout in a preview, with the actions that edit, issue, print,
 * export and close it. A Create function loads the document and AfterDokLoaded ties its change
 * callbacks to the window; the first showing then builds the layout through ReMakeReport. Later
 * edits are picked up by a timer, which calls Prepare to redraw, or to rebuild when the layout's
 * shape changed. MakeOut issues the document, and CloseQuery guards unsaved changes. Settings, the
 * contractors table and outside commands are reached through replaceable static functions.
 */
#include "docwindows/ui/vrreportdokform.h"

#include "core/anydacmodule.h"
#include "core/appdatamodule.h"
#include "core/datetimeconv.h"
#include "core/dbmaincurrent.h"
#include "core/dbsettingsmanager.h"
#include "core/exception.h"
#include "core/formatsettings.h"
#include "core/settingsmanager.h"
#include "core/ui/frmhtmlviewer.h"
#include "documents/dokksefbase.h"
#include "documents/doksprzedazy.h"
#include "docwindows/blankietfile.h"
#include "docwindows/dokderive.h"
#include "docwindows/dokmakeout.h"
#include "docwindows/dokstore.h"
#include "docwindows/ui/frmdoksettings.h"
#include "docwindows/ui/frmmakeout.h"
#include "docwindows/ui/makepdfdocument.h"
#include "masterdata/ui/dictwindow.h"
#include "masterdata/ui/frmkontrahenci.h"
#include "masterdata/ui/masterdatawindows.h"
#include "platform/dbdataset.h"
#include "platform/dbquery.h"
#include "printing/documentprintlayout.h"
#include "printing/ui/vrpreview.h"
#include "printing/vrprinter.h"
#include "printing/vrreport.h"
#include "shell/applog.h"
#include "shell/messagedlg.h"
#include "shell/ui/shellopen.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QPointer>
#include <QStyle>
#include <QTimer>
#include <QToolBar>
#include <QVBoxLayout>

#include <cmath>
#include <optional>

namespace {

// The process-wide currency format is the document's while it renders and
// the złoty's again afterwards, whatever happens in between.
class TDokCurrencyScope
{
public:
  explicit TDokCurrencyScope(const TDokument *Dok)
  {
    // A document of another kind, or none, leaves the current format as it is.
    if (auto *s = dynamic_cast<const TDokSprzedazy *>(Dok))
      ChangeLocales(s->Waluta());
  }
  ~TDokCurrencyScope() { ChangeLocales(QString()); }
  TDokCurrencyScope(const TDokCurrencyScope &) = delete;
  TDokCurrencyScope &operator=(const TDokCurrencyScope &) = delete;
};

// Gives no value for a missing list, a missing or empty entry and an unreadable number alike, so
// callers set their default with value_or.
std::optional<int> DbInt(TVariableList *db, const char *name)
{
  const QString n = QLatin1String(name);
  if (!db || !db->Exists(n) || db->IsEmpty(n))
    return std::nullopt;
  try {
    return db->GetInteger(n);
  } catch (const std::exception &) {
    return std::nullopt;
  }
}

QString ErrorText(const std::exception &e)
{
  if (auto *x = dynamic_cast<const Exception *>(&e))
    return x->Message();
  return QString::fromUtf8(e.what());
}

} // namespace

// Returns a reference, so the provider can be replaced from outside. The default looks the manager
// up at each call and may give null, which is why callers test both the function and its result.
std::function<TVariableList *()> &TVrReportDokForm::DbSettings()
{
  static std::function<TVariableList *()> f = []() -> TVariableList * {
    TDbSettingsManager *m = DbSettingsManager();
    return m ? m->DbMain() : nullptr;
  };
  return f;
}

// Empty until someone sets it; RunHandler then does nothing, and MakeOut offers no way to the
// seller's settings.
std::function<void(TVrReportDokForm &, const QString &)> &TVrReportDokForm::ActionHandler()
{
  static std::function<void(TVrReportDokForm &, const QString &)> f;
  return f;
}

// The report's sources get a function instead of a document, because nothing is loaded yet: a
// Create function does that after construction.
TVrReportDokForm::TVrReportDokForm(QWidget *parent)
    : TCustomFrmDok(parent), vrReport1(new TvrReport(this)),
      Sources(*this, [this] { return Dok(); }), FDokLoader(std::make_unique<TDokLoader>())
{
  setObjectName(QStringLiteral("VrReportDokForm"));
  vrReport1->setObjectName(QStringLiteral("vrReport1"));
  // A4 in millimetres as a start; ReMakeReport replaces it with the default printer's page when
  // one is installed.
  vrReport1->Width = 210;
  vrReport1->Height = 297;
  Sources.Bind(*vrReport1);
  // What it prints, previews, exports and mails lacks the code: say so.
  FDokLoader->OnQRCodeMissing = [](const QString &Message) {
    MessageDlgs().bsMessageDlg(Message, TMsgDlgType::mtWarning, {TMsgDlgBtn::mbOK});
  };
  // The mark is chosen as printing starts, because the print mode can change between prints. Mode
  // 0 adds "oryginał", mode 1 "kopia"; other modes leave the printer's title alone.
  vrReport1->BeforePrint = [this](TvrReport *) {
    TvrPrinter *p = vrPrinter();
    if (!p || !Dok())
      return;
    if (Dok()->PrintMode() == 0)
      p->SetTitle(vrReport1->Title + QStringLiteral(" oryginał"));
    else if (Dok()->PrintMode() == 1)
      p->SetTitle(vrReport1->Title + QStringLiteral(" kopia"));
  };
  vrReport1->AfterPrint = [this](TvrReport *) {
    if (Dok())
      Dok()->SetPrinted(true);
  };

  tbrMain = new QToolBar(this);
  actOgolne = Action("actOgolne", QStringLiteral("&Dane dokumentu"), QKeySequence("Ctrl+D"));
  actNabywca = Action("actNabywca", QStringLiteral("Znajdź nabywcę"));
  actDodajTowar = Action("actDodajTowar", QStringLiteral("D&odaj towar"), QKeySequence("Ins"));
  actTowary = Action("actTowary", QStringLiteral("&Towary"), QKeySequence("Ctrl+T"));
  actViewPrevPage = Action("actViewPrevPage", QStringLiteral("Poprzednia strona"));
  actViewNextPage = Action("actViewNextPage", QStringLiteral("Następna strona"));
  actHelp = Action("actHelp", QStringLiteral("Pomoc"), QKeySequence("F1"));
  actMakeOut = Action("actMakeOut", QStringLiteral("&Gotowe"), QKeySequence("Ctrl+Return"));
  // The keypad's Enter is a key of its own to Qt.
  actMakeOut->setShortcuts({QKeySequence("Ctrl+Return"), QKeySequence("Ctrl+Enter")});
  actKorekta = Action("actKorekta", QStringLiteral("&Korekta"), QKeySequence("Ctrl+K"));
  actRozliczenie = Action("actRozliczenie", QStringLiteral("&Rozliczenie"), QKeySequence("Ctrl+R"));
  actSimilar = Action("actSimilar", QStringLiteral("Ten sam typ"));
  actEmail = Action("actEmail", QStringLiteral("&Wyślij pocztą e-mail"), QKeySequence("Ctrl+W"));
  actBlankiet = Action("actBlankiet", QStringLiteral("&Blankiet wpłaty"), QKeySequence("Ctrl+B"));
  actNext = Action("actNext", QStringLiteral("Następny"));
  actNext->setShortcuts({QKeySequence("Ctrl+N"), QKeySequence("F3")});
  // There is no next match before a search has found something; SearchTick enables it.
  actNext->setEnabled(false);
  actDokSettings =
      Action("actDokSettings", QStringLiteral("&Ustawienia dokumentu"), QKeySequence("Ctrl+U"));
  actKsefShowXml = Action("actKsefShowXml", QStringLiteral("KSeF: Pokaż XML"));
  actKsefValidateXML = Action("actKsefValidateXML", QStringLiteral("KSeF: Testuj XML"));
  for (QAction *a : {actOgolne, actDodajTowar, actTowary, actMakeOut, actKorekta, actHelp})
    tbrMain->addAction(a);
  tbrMain->addAction(actNabywca);
  edtNabywca = new QLineEdit(this);
  edtNabywca->setObjectName(QStringLiteral("edtNabywca"));
  edtNabywca->setMaximumWidth(220);
  edtNabywca->setPlaceholderText(QStringLiteral("Szukaj nabywcy"));
  // The box's own buttons: the contractors table on the left, the next
  // match on the right.
  actKontrahenci = Action("actKontrahenci", QStringLiteral("Tabela kontrahentów"));
  actKontrahenci->setIcon(style()->standardIcon(QStyle::SP_FileDialogDetailedView));
  edtNabywca->addAction(actKontrahenci, QLineEdit::LeadingPosition);
  actNext->setIcon(style()->standardIcon(QStyle::SP_ArrowRight));
  edtNabywca->addAction(actNext, QLineEdit::TrailingPosition);
  // A widget in a toolbar is shown and hidden through the action that addWidget returns, so that
  // action is kept for the search command below.
  QAction *edt = tbrMain->addWidget(edtNabywca);
  edt->setVisible(false);
  tbrMain->addAction(actRozliczenie);

  vrPreview1 = new TvrPreview(this);
  vrPreview1->setObjectName(QStringLiteral("vrPreview1"));
  vrReport1->InitialZoom = pzPageWidth;
  vrReport1->SetPreview(vrPreview1);
  vrPreview1->OnModeChange = [this](TvrPreview *) { StoreScale(); };
  vrPreview1->OnScaleChange = [this](TvrPreview *) { StoreScale(); };
  vrPreview1->OnDblClick = [this](TvrPreview *) { PreviewDblClick(); };
  // The preview's own menu; the similar-document kinds join its submenu.
  bsSkinPopupMenu1 = new QMenu(this);
  bsSkinPopupMenu1->setObjectName(QStringLiteral("bsSkinPopupMenu1"));
  for (QAction *a : {actOgolne, actDodajTowar, actTowary, actMakeOut})
    bsSkinPopupMenu1->addAction(a);
  bsSkinPopupMenu1->addSeparator();
  mnuSimilar = bsSkinPopupMenu1->addMenu(QStringLiteral("Utwórz podobny"));
  mnuSimilar->setObjectName(QStringLiteral("mnuSimilar"));
  mnuSimilar->addAction(actSimilar);
  mnuSimilar->addSeparator();
  // Hidden kinds get an action too: UpdateDeriveActions pairs SimActions with this list by index.
  for (const dokderive::TSimilarKind &k : dokderive::SimilarKinds()) {
    QAction *a = Action(k.Action, k.Caption);
    a->setVisible(!k.Hidden);
    // The type is captured by value, as k is gone when the action fires.
    connect(a, &QAction::triggered, this, [this, t = k.Typ] { SimilarExecute(t); });
    mnuSimilar->addAction(a);
    SimActions << a;
  }
  bsSkinPopupMenu1->addAction(actBlankiet);
  bsSkinPopupMenu1->addAction(actEmail);
  bsSkinPopupMenu1->addSeparator();
  bsSkinPopupMenu1->addAction(actKorekta);
  bsSkinPopupMenu1->addSeparator();
  for (QAction *a : {actDokSettings, actKsefShowXml, actKsefValidateXML})
    bsSkinPopupMenu1->addAction(a);
  vrPreview1->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(vrPreview1, &QWidget::customContextMenuRequested, this, [this](const QPoint &At) {
    // Refreshed just before the menu opens, so its entries match the document as it is now.
    UpdateActions();
    bsSkinPopupMenu1->popup(vrPreview1->mapToGlobal(At));
  });
  auto *lay = new QVBoxLayout(this);
  lay->setContentsMargins(0, 0, 0, 0);
  lay->setSpacing(0);
  lay->addWidget(tbrMain);
  lay->addWidget(vrPreview1, 1);

  connect(actViewPrevPage, &QAction::triggered, this, &TVrReportDokForm::PrevPage);
  connect(actViewNextPage, &QAction::triggered, this, &TVrReportDokForm::NextPage);
  connect(actHelp, &QAction::triggered, this, [] { ShowHelpTopic(QStringLiteral("DokForm")); });
  // Swaps the button for the search box. The box is emptied before it appears, so an old text does
  // not start a search.
  connect(actNabywca, &QAction::triggered, this, [this, edt] {
    actNabywca->setVisible(false);
    edtNabywca->clear();
    edt->setVisible(true);
    edtNabywca->setFocus();
  });
  connect(actNext, &QAction::triggered, this, &TVrReportDokForm::NextBuyer);
  connect(actKontrahenci, &QAction::triggered, this, &TVrReportDokForm::ChooseBuyerFromTable);
  connect(actMakeOut, &QAction::triggered, this, &TVrReportDokForm::MakeOut);
  // These commands are carried out elsewhere: the action's object name is the key the handler
  // receives, so renaming an action breaks its command.
  for (QAction *a : {actOgolne, actDodajTowar, actTowary, actEmail})
    connect(a, &QAction::triggered, this, [this, a] { RunHandler(a->objectName()); });
  connect(actKorekta, &QAction::triggered, this, &TVrReportDokForm::actKorektaExecute);
  connect(actRozliczenie, &QAction::triggered, this, &TVrReportDokForm::actRozliczenieExecute);
  connect(actSimilar, &QAction::triggered, this, [this] { SimilarExecute(0); });
  connect(actKsefShowXml, &QAction::triggered, this, [this] { KsefXmlExecute(false); });
  connect(actKsefValidateXML, &QAction::triggered, this, [this] { KsefXmlExecute(true); });
  connect(actBlankiet, &QAction::triggered, this, &TVrReportDokForm::SaveBlankietFile);
  connect(actDokSettings, &QAction::triggered, this, &TVrReportDokForm::actDokSettingsExecute);

  tmrDok = new QTimer(this);
  tmrDok->setObjectName(QStringLiteral("tmrDok"));
  // Edits are drawn by polling: several changes within half a second lead to one redraw.
  tmrDok->setInterval(500);
  connect(tmrDok, &QTimer::timeout, this, &TVrReportDokForm::tmrDokTimer);
  tmrDok->start();
  tmrAutoSearch = new QTimer(this);
  tmrAutoSearch->setObjectName(QStringLiteral("tmrAutoSearch"));
  tmrAutoSearch->setInterval(200);
  connect(tmrAutoSearch, &QTimer::timeout, this, &TVrReportDokForm::SearchTick);
  // Each keystroke restarts the 200 ms wait, so the search runs when typing pauses. Texts under
  // three characters stop a pending search and start none.
  connect(edtNabywca, &QLineEdit::textChanged, this, [this](const QString &t) {
    tmrAutoSearch->stop();
    if (t.size() >= 3) {
      NeedSearch = true;
      tmrAutoSearch->start();
    }
  });
  resize(800, 900);
  // The callback holds this window, so the destructor has to remove it under the stored id.
  FChangesId = TDokChanges::Add([this] { StoredDocumentsChanged(); });
}

// Cuts the ties that could call into a window being destroyed: the change notices, the report's
// link to the preview, and the document's callbacks, which captured this.
TVrReportDokForm::~TVrReportDokForm()
{
  TDokChanges::Remove(FChangesId);
  vrReport1->SetPreview(nullptr);
  if (TDokument *d = Dok()) {
    d->OnChange = nullptr;
    d->OnFileNameChange = nullptr;
  }
}

QAction *TVrReportDokForm::Action(const char *Name, const QString &Caption, const QKeySequence &Key)
{
  auto *a = new QAction(Caption, this);
  a->setObjectName(QLatin1String(Name));
  if (!Key.isEmpty())
    a->setShortcut(Key);
  // Several document windows can be open at once with the same keys. This context limits a
  // shortcut to the window that holds the focus, and it works because the action is also added to
  // the widget below.
  a->setShortcutContext(Qt::WidgetWithChildrenShortcut);
  addAction(a);
  return a;
}

TfrmDokSettings &TVrReportDokForm::DokSettingsDialog(QWidget *Parent)
{
  // One dialog for every window, made when first needed.
  static QPointer<TfrmDokSettings> dlg;
  // The dialog dies with the parent it was first made for; the guarded pointer is then null and
  // the next request makes a new one.
  if (!dlg)
    dlg = new TfrmDokSettings(Parent);
  return *dlg;
}

void TVrReportDokForm::actDokSettingsExecute()
{
  TDokSprzedazy *s = Sales();
  if (!s)
    return;
  TfrmDokSettings &dlg = DokSettingsDialog(window());
  // The dialog is shared between windows, so it is pointed at this document before each use.
  dlg.Dok = s;
  dlg.DbSettings = DbSettings();
  if (dlg.exec() == QDialog::Accepted)
    ReMakeReport();
}

void TVrReportDokForm::SaveBlankietFile()
{
  TDokSprzedazy *s = Sales();
  if (!s)
    return;
  try {
    const QString name = TBlankietFile::FileName(*s);
    TBlankietFile::Save(*s, name);
    // A missing program for ".bnk" files is not reported.
    ShellOpenUrl(QUrl::fromLocalFile(name));
  } catch (const std::exception &e) {
    MessageDlgs().bsMessageDlg(ErrorText(e), TMsgDlgType::mtError, {TMsgDlgBtn::mbOK},
                               windowTitle());
  }
}

void TVrReportDokForm::RunHandler(const QString &Name)
{
  if (ActionHandler())
    ActionHandler()(*this, Name);
}

// The window stays in a unique_ptr until loading is done, so a load that throws destroys it. On
// success the caller receives it. The other Create functions follow the same pattern.
TVrReportDokForm *TVrReportDokForm::CreateNew(int DokTyp, int AGrupID, QWidget *parent)
{
  auto w = std::make_unique<TVrReportDokForm>(parent);
  w->FDokLoader->OpenNew(DokTyp, AGrupID);
  w->AfterDokLoaded();
  return w.release();
}

TVrReportDokForm *TVrReportDokForm::CreateSimilar(TDokument &ADok, int DokTyp, QWidget *parent)
{
  auto w = std::make_unique<TVrReportDokForm>(parent);
  w->FDokLoader->OpenSimilarTo(ADok, DokTyp);
  w->AfterDokLoaded();
  return w.release();
}

TVrReportDokForm *TVrReportDokForm::CreateFromFile(const QString &FileName, QWidget *parent)
{
  auto w = std::make_unique<TVrReportDokForm>(parent);
  w->FDokLoader->OpenFromFile(FileName);
  // The window shows the printout, and prints, previews and mails it.
  w->FDokLoader->PreparePictures();
  w->AfterDokLoaded();
  return w.release();
}

TVrReportDokForm *TVrReportDokForm::CreateFromStream(QIODevice &Stream, QWidget *parent)
{
  auto w = std::make_unique<TVrReportDokForm>(parent);
  w->FDokLoader->OpenFromStream(Stream);
  // What it came from is not known here: the documents table marks its
  // windows with the stored body afterwards.
  w->FDokLoader->CountAsShown();
  w->FDokLoader->PreparePictures();
  w->AfterDokLoaded();
  return w.release();
}

// The callbacks are set after loading, so the load itself does not call back into the window.
void TVrReportDokForm::AfterDokLoaded()
{
  if (TDokument *d = Dok()) {
    d->OnChange = [this](TDokument *) { DokChanged(); };
    d->OnFileNameChange = [this](TDokument *) { DokChanged(); };
  }
  SetCaption();
  UpdateSettings();
  UpdateActions();
}

// Runs when stored documents change anywhere and refreshes this window's copy. It applies to an
// issued, stored document without local edits, in a window that is not busy; otherwise the refresh
// could overwrite the user's changes or cut into a running operation.
void TVrReportDokForm::StoredDocumentsChanged()
{
  TDokSprzedazy *s = Sales();
  TAnyDacModule *m = AnyDacModule();
  if (!s || s->ID() < 0 || !s->Wystawiony() || s->Modified() || Busy() || !m ||
      !m->MainADConnection.Connected())
    return;
  try {
    TDokStore store(m->MainADConnection, AppDataModule());
    // The GUID is compared as well as the id, so a row that now belongs to a different document is
    // not taken.
    const TDokRow row = store.ReadDokRow(s->ID());
    if (row.DokId < 0 || row.Guid != s->GUID())
      return; // deleted meanwhile: the window keeps what it shows
    store.UpdateDokDataFromDokRow(*s, row);
    store.TakeStoredPayments(*FDokLoader);
  } catch (const std::exception &e) {
    // A notice must not disturb whatever made the change.
    LogInfo(QStringLiteral("TVrReportDokForm"), QString::fromUtf8(e.what()));
  }
  // Reached after a failure too, so the caption and actions show whatever was taken before it.
  DokChanged();
}

void TVrReportDokForm::DokChanged()
{
  SetCaption();
  UpdateActions();
  emit DokStatusChanged();
}

// Null both when there is no document and when it is not a sales document; callers treat the two
// alike.
TDokSprzedazy *TVrReportDokForm::Sales() const
{
  return dynamic_cast<TDokSprzedazy *>(Dok());
}

void TVrReportDokForm::SetCaption()
{
  TDokument *d = Dok();
  if (!d)
    return;
  QString c = d->DokCaption();
  // Group ids start at 0; a negative one means that the document is not a template for a
  // contractor group.
  if (TDokSprzedazy *s = Sales(); s && s->GrupID() >= 0)
    c += QStringLiteral(" - wzorzec dla grupy kontrahentów ") + QString::number(s->GrupID());
  setWindowTitle(c);
  // The report's title is also the base of the print title that BeforePrint sets.
  vrReport1->Title = d->DokCaptionNumberFirst();
}

void TVrReportDokForm::UpdateSettings()
{
  // Noted before any value is read, so a change arriving meanwhile still differs from it. MakeOut
  // compares this number to decide whether to take the settings again.
  FSettingsTaken = DbMainVersion();
  TDokSprzedazy *s = Sales();
  TVariableList *db = DbSettings() ? DbSettings()() : nullptr;
  // An issued document keeps the seller's data it was issued with.
  if (!s || !db || s->Wystawiony())
    return;
  // A missing or empty setting gives an empty text that is written all the same, so a value
  // removed from the settings disappears from the document too.
  auto str = [db](const char *n) {
    const QString k = QLatin1String(n);
    return db->Exists(k) && !db->IsEmpty(k) ? db->GetString(k) : QString();
  };
  auto boolean = [db](const char *n) {
    const QString k = QLatin1String(n);
    return db->Exists(k) && !db->IsEmpty(k) && db->GetBoolean(k);
  };
  TSprzedawca &sp = s->Sprzedawca();
  sp.SetName(str("SprzedNazwa"));
  sp.SetAddress(str("SprzedAdres"));
  sp.SetCountryCode(str("SprzedKodKraju"));
  sp.SetNIP(str("SprzedNIP"));
  sp.SetInfoText(str("SprzedInfo"));
  sp.SetPrintInfo(boolean("SprzedPrintInfo"));
  s->Stngs().SetBoolean(QStringLiteral("SprzedVAT"), boolean("SprzedVAT"));
  s->Stngs().SetBoolean(QStringLiteral("SprzedVATMP"), boolean("SprzedVATMP"));
  s->Stngs().SetInteger(QStringLiteral("SprzedStatus"), DbInt(db, "SprzedStatus").value_or(0));
}

void TVrReportDokForm::Prepare()
{
  // An edit anywhere (lines, advances, payments) may turn what is owed into
  // a refund: the layout built for the other shape is built again.
  if (TDokSprzedazy *s = Sales(); s && FShape && PrintLayoutShape(*s) != *FShape) {
    // ReMakeReport stores the new shape and then calls Prepare again; by then the shapes agree, so
    // the second pass draws and the recursion ends.
    ReMakeReport();
    return;
  }
  // Amounts are formatted while the report is prepared, so the document's currency must be in
  // force during ShowReport.
  TDokCurrencyScope scope(Dok());
  vrReport1->ShowReport();
  vrPreview1->RedrawAll();
}

// Sets the page size, builds the layout anew and shows it. Needed whenever the structure may
// differ, such as after a change of print mode or settings; for changed values alone Prepare is
// enough.
void TVrReportDokForm::ReMakeReport()
{
  TDokSprzedazy *s = Sales();
  if (!s)
    return;
  // The page of the default printer, in whole millimetres.
  if (TvrPrinter *p = vrPrinter(); p && p->Installed()) {
    int pw = 0, ph = 0, dx = 0, dy = 0;
    for (const auto &[name, value] : p->DeviceValues()) {
      if (name == u"PHYSICALWIDTH")
        pw = value;
      else if (name == u"PHYSICALHEIGHT")
        ph = value;
      else if (name == u"LOGPIXELSX")
        dx = value;
      else if (name == u"LOGPIXELSY")
        dy = value;
    }
    // If any value is missing or zero the previous page size stays, which also keeps the divisions
    // below from dividing by zero.
    if (pw > 0 && ph > 0 && dx > 0 && dy > 0) {
      // 127/5 is 25.4, the millimetres in an inch, kept in whole numbers. At 600 dots per inch
      // 4961 dots give 210; the result is cut off and not rounded, so 4960 give 209.
      vrReport1->Width = pw * 127 / 5 / dx;
      vrReport1->Height = ph * 127 / 5 / dy;
    }
  }
  // Forgotten before building: if that throws, Prepare has no outdated shape to compare with. The
  // new one is stored once the layout is complete.
  FShape.reset();
  BuildDocumentPrintLayout(vrReport1, s, s->OdCenBrutto());
  FShape = PrintLayoutShape(*s);
  // Built and prepared now: the timer has nothing to redo.
  s->NeedRefresh();
  Prepare();
  FLastRefreshError.clear();
}

void TVrReportDokForm::RefreshReport()
{
  Prepare();
}

void TVrReportDokForm::tmrDokTimer()
{
  TDokument *d = Dok();
  // NeedRefresh is asked last because asking also clears the request; tested earlier, a tick
  // during a running refresh would lose it. FInRefresh matters because the message box below runs
  // an event loop in which this timer keeps ticking.
  if (FInRefresh || !d || !d->NeedRefresh())
    return;
  FInRefresh = true;
  try {
    Prepare();
    FLastRefreshError.clear();
  } catch (const std::exception &e) {
    // Shown once while it keeps failing; the next change tries again.
    const QString text = ErrorText(e);
    // The same error on the next change stays silent, while a different text is shown. A
    // successful refresh clears the memory, so an error that comes back later is reported again.
    if (text != FLastRefreshError) {
      FLastRefreshError = text;
      MessageDlgs().bsMessageDlg(text, TMsgDlgType::mtError, {TMsgDlgBtn::mbOK}, windowTitle());
    }
  }
  FInRefresh = false;
}

void TVrReportDokForm::PrevPage()
{
  vrPreview1->SetPage(vrPreview1->Page() - 1);
  UpdateActions();
}

void TVrReportDokForm::NextPage()
{
  vrPreview1->SetPage(vrPreview1->Page() + 1);
  UpdateActions();
}

int TVrReportDokForm::PagesCount() const
{
  return vrReport1->Pages().Count();
}

// Counted from 1, as UpdateActions compares it with 1 and the page count. PrintOnCanvas, in
// contrast, is called with indexes from 0.
int TVrReportDokForm::PageNumber() const
{
  return vrPreview1->Page();
}

// Translates the preview's mode into the window's own constants, which are also what StoreScale
// saves. A mode without a counterpart counts as free zoom, smNone.
int TVrReportDokForm::ScaleMode() const
{
  switch (vrPreview1->Mode()) {
  case mdPageWidth:
    return smPageWidth;
  case mdOnePage:
    return smOnePage;
  case mdTwoPages:
    return smTwoPages;
  default:
    return smNone;
  }
}

// The reverse of ScaleMode. An unknown number, which a stored setting may hold, leaves the preview
// as it is.
void TVrReportDokForm::SetScaleMode(int Mode)
{
  switch (Mode) {
  case smNone:
    vrPreview1->SetMode(mdNone);
    break;
  case smPageWidth:
    vrPreview1->SetMode(mdPageWidth);
    break;
  case smOnePage:
    vrPreview1->SetMode(mdOnePage);
    break;
  case smTwoPages:
    vrPreview1->SetMode(mdTwoPages);
    break;
  default:
    break;
  }
}

void TVrReportDokForm::SetScale(double Scale)
{
  vrPreview1->SetScale(Scale);
}

double TVrReportDokForm::Scale() const
{
  return vrPreview1->Scale();
}

// Called for each mode or zoom change and again on closing, so the next document window opens with
// the latest zoom. Without settings it does nothing.
void TVrReportDokForm::StoreScale()
{
  if (TVariableList *db = DbSettings() ? DbSettings()() : nullptr) {
    db->SetInteger(QStringLiteral("DefDokScaleMode"), ScaleMode());
    db->SetDouble(QStringLiteral("DefDokScale"), Scale());
  }
}

// False for documents outside the KSeF family and when there is no document.
bool TVrReportDokForm::IsFakturaKsef() const
{
  auto *k = dynamic_cast<TDokKSeFBase *>(Dok());
  return k && k->IsFakturaKsef();
}

bool TVrReportDokForm::HasKsefNumber() const
{
  auto *k = dynamic_cast<TDokKSeFBase *>(Dok());
  return k && !k->NumerKSeF().isEmpty();
}

void TVrReportDokForm::SaveToFile(const QString &FileName)
{
  FDokLoader->SaveToFile(FileName);
}

bool TVrReportDokForm::PrintReport(const QString &PageNumbers, int Copies)
{
  // Printing formats amounts as well, so it needs the document's currency just like the preview;
  // the scope puts the format back even if printing throws.
  TDokCurrencyScope scope(Dok());
  return vrReport1->PrintReport(PageNumbers, Copies);
}

void TVrReportDokForm::PrintOnCanvas(QPainter *aCanvas, int PageNumber, int DPI)
{
  TDokCurrencyScope scope(Dok());
  vrReport1->PrintOnCanvas(aCanvas, PageNumber, DPI);
}

void TVrReportDokForm::MakePdfDocument(const QString &FileName, int PrintMode)
{
  ::MakePdfDocument(*this, FileName, PrintMode);
}

// Decides whether the window may close. A busy window stays; an unchanged document closes at once.
// For changes, an issued document offers to store them again, while an unissued one just asks
// whether to close.
bool TVrReportDokForm::CloseQuery()
{
  if (Busy())
    return false;
  TDokument *d = Dok();
  if (!d || !d->Modified())
    return true;
  if (d->Wystawiony()) {
    // A change to an issued document (its settings, seller or remarks) is
    // kept only by storing the document again; one sent to KSeF takes none.
    if (d->ReadOnly())
      return true;
    switch (MessageDlgs().bsMessageDlg(
        QStringLiteral("W wystawionym dokumencie %1 zostały wykonane zmiany.\r\nCzy zapisać "
                       "zmiany w dokumencie?")
            .arg(windowTitle()),
        TMsgDlgType::mtConfirmation, {TMsgDlgBtn::mbYes, TMsgDlgBtn::mbNo, TMsgDlgBtn::mbCancel},
        windowTitle())) {
    case mrYes:
      // Storing goes through the same path as issuing. MakeOut shows its own errors and returns
      // nothing, so success is read from the modified mark.
      MakeOut();
      // Not stored (refused, or the user stopped): the window stays.
      return Dok() && !Dok()->Modified();
    case mrNo:
      return true;
    default:
      return false;
    }
  }
  // Nothing is stored on this path: Yes closes the window with its changes, and any other answer
  // keeps it open.
  return MessageDlgs().bsMessageDlg(
             QStringLiteral("W dokumencie %1 zostały wykonane zmiany.\r\nCzy na pewno chcesz "
                            "zamknąć dokument?")
                 .arg(windowTitle()),
             TMsgDlgType::mtConfirmation, {TMsgDlgBtn::mbYes, TMsgDlgBtn::mbNo},
             windowTitle()) == mrYes;
}

// Issues the document, or stores an issued one again, through TDokMakeOut, which gets the window's
// part as callbacks. Errors end in a message box, and the caption, actions and focus are brought
// up to date either way.
void TVrReportDokForm::MakeOut()
{
  TAnyDacModule *m = AnyDacModule();
  if (!Dok() || Busy())
    return;
  // The boxes of issuing take the keyboard; it comes back to where it was,
  // so the window's keys (Ctrl+Enter again) work without a click.
  QPointer<QWidget> focus = QApplication::focusWidget();
  // If the focus is outside this window, the window's own last focused child is used, or the
  // preview when there is none.
  if (!focus || !isAncestorOf(focus))
    focus = focusWidget() ? focusWidget() : vrPreview1;
  try {
    // Raised inside the try block so that a missing connection is reported in the same way as any
    // other failure.
    if (!m)
      throw Exception(QStringLiteral("Brak połączenia z bazą danych."));
    // Issued with the firm's settings as stored now, should another
    // workstation have changed them since the window took them.
    if (TDokSprzedazy *s = Sales();
        s && !s->Wystawiony() && CurrentDbMain() && DbMainVersion() != FSettingsTaken) {
      UpdateSettings();
      ReMakeReport();
    }
    TDokMakeOut makeOut(*FDokLoader, m->MainADConnection, AppDataModule());
    makeOut.Caption = windowTitle();
    makeOut.Db = DbSettings() ? DbSettings()() : nullptr;
    makeOut.ShowSavedDialog = [this] { ShowMakeOut(*this); };
    if (ActionHandler())
      makeOut.OpenSellerSettings = [this] {
        ActionHandler()(*this, QStringLiteral("actSellerSettings"));
      };
    // After the action returns: the window must outlive the code that runs it.
    makeOut.CloseWindow = [this] {
      // With this as context the call is dropped if the window is destroyed first. Inside the MDI
      // area the frame is closed, since it holds the window.
      QTimer::singleShot(0, this, [this] {
        if (auto *sub = qobject_cast<QMdiSubWindow *>(parentWidget()))
          sub->close();
        else
          close();
      });
    };
    makeOut.Execute();
  } catch (const std::exception &e) {
    MessageDlgs().bsMessageDlg(ErrorText(e), TMsgDlgType::mtError, {TMsgDlgBtn::mbOK},
                               windowTitle());
  }
  // Also runs after a failure, because issuing may have changed the document before it stopped.
  SetCaption();
  UpdateActions();
  emit DokStatusChanged();
  // The pointer is null if the widget was destroyed meanwhile. Nothing is activated for a hidden
  // window or under an open modal box, which should keep the keyboard.
  if (focus && isVisible() && !QApplication::activeModalWidget()) {
    if (auto *sub = qobject_cast<QMdiSubWindow *>(parentWidget()); sub && sub->mdiArea())
      sub->mdiArea()->setActiveSubWindow(sub);
    // The order runs from outside in: the MDI frame, then the top-level window, then the widget.
    window()->activateWindow();
    focus->setFocus(Qt::ActiveWindowFocusReason);
  }
}

void TVrReportDokForm::UpdateActions()
{
  TDokument *d = Dok();
  const bool ro = d && d->ReadOnly();
  for (QAction *a : {actOgolne, actDodajTowar, actTowary, actDokSettings, actNabywca})
    a->setEnabled(d && !ro);
  // A read-only document can still be passed to MakeOut while it has no changes. The test of ro
  // comes first and also covers a missing document, for which ro is false.
  actMakeOut->setEnabled(!(ro && d->Modified()));
  const bool ksef = dynamic_cast<TDokKSeFBase *>(d) != nullptr;
  // The cast gives null for a missing document too, so these are disabled without a separate
  // check.
  for (QAction *a : {actKsefShowXml, actKsefValidateXML, actSimilar})
    a->setEnabled(ksef);
  actViewPrevPage->setEnabled(PageNumber() > 1);
  actViewNextPage->setEnabled(PageNumber() < PagesCount());
  UpdateDeriveActions();
}

void TVrReportDokForm::PreviewDblClick()
{
  TVariableList *db = DbSettings() ? DbSettings()() : nullptr;
  // The setting picks the command: 0 adds goods, 1 opens the goods, 2 the document data. An unset
  // or unreadable value acts as 0, and other numbers do nothing.
  switch (DbInt(db, "ItfDocDblClick").value_or(0)) {
  case 0:
    actDodajTowar->trigger();
    break;
  case 1:
    actTowary->trigger();
    break;
  case 2:
    actOgolne->trigger();
    break;
  default:
    break;
  }
}

void TVrReportDokForm::showEvent(QShowEvent *event)
{
  TCustomFrmDok::showEvent(event);
  // Show events repeat, for example after the window was hidden. The restoring and first build
  // below must run once, since they reset the zoom and clear the modified mark.
  if (FShownOnce)
    return;
  FShownOnce = true;
  if (auto *sub = qobject_cast<QMdiSubWindow *>(parentWidget())) {
    // Leaving the window keeps its maximized state for the next one; so does
    // taking it, once the area is done: beside a maximized window the area
    // maximizes the one taken and restores the one left.
    connect(sub, &QMdiSubWindow::windowStateChanged, this,
            [this](Qt::WindowStates Old, Qt::WindowStates New) {
              if ((Old & Qt::WindowActive) && !(New & Qt::WindowActive))
                SaveMaximizedState();
              else if (!(Old & Qt::WindowActive) && (New & Qt::WindowActive))
                QMetaObject::invokeMethod(this, &TVrReportDokForm::SaveMaximizedState,
                                          Qt::QueuedConnection);
            });
    // The window was taken before it showed.
    QMetaObject::invokeMethod(this, &TVrReportDokForm::SaveMaximizedState, Qt::QueuedConnection);
  }
  // Inside the MDI area the frame is maximized; without one, the window itself, provided it is a
  // top-level window.
  if (TVariableList *reg = RegSettings() ? RegSettings()() : nullptr;
      reg && reg->Exists(QStringLiteral("MaximizeDokForm")) &&
      !reg->IsEmpty(QStringLiteral("MaximizeDokForm")) &&
      reg->GetBoolean(QStringLiteral("MaximizeDokForm"))) {
    if (auto *sub = qobject_cast<QMdiSubWindow *>(parentWidget()))
      sub->showMaximized();
    else if (isWindow())
      setWindowState(windowState() | Qt::WindowMaximized);
  }
  TVariableList *db = DbSettings() ? DbSettings()() : nullptr;
  try {
    const int mode = DbInt(db, "DefDokScaleMode").value_or(smPageWidth);
    // Read before the mode is set: the mode change stores the preview's
    // current zoom over it.
    std::optional<double> scale;
    if (db && db->Exists(QStringLiteral("DefDokScale")) &&
        !db->IsEmpty(QStringLiteral("DefDokScale")))
      scale = db->GetDouble(QStringLiteral("DefDokScale"));
    SetScaleMode(mode);
    // The number matters in free zoom alone; in the other modes the preview works out its own zoom
    // from the page and window size.
    if (ScaleMode() == smNone && scale)
      SetScale(*scale);
  } catch (const std::exception &) {
    // An unreadable setting leaves the page width.
  }
  // The Create functions load the document without building a layout, so the first one is made
  // here.
  ReMakeReport();
  if (TDokument *d = Dok())
    d->SetModified(false);
  UpdateActions();
  emit DokStatusChanged();
}

void TVrReportDokForm::closeEvent(QCloseEvent *event)
{
  if (!CloseQuery()) {
    event->ignore();
    return;
  }
  // Saved after the window was allowed to close; a refused close stores nothing here.
  StoreScale();
  SaveMaximizedState();
  TCustomFrmDok::closeEvent(event);
}

// Returns whole contractor rows whose number equals the text or whose listed columns contain it.
// Typing 123 finds contractor 123 and anyone with 123 in a phone number, but not contractor 1234
// through its number. Without a connection the list is empty.
QList<QVariantMap> TVrReportDokForm::FindContractors(const QString &Text)
{
  QList<QVariantMap> rows;
  TAnyDacModule *m = AnyDacModule();
  if (!m || !m->MainADConnection.Connected())
    return rows;
  // Matched here, not in the statement: the text stays literal and letter
  // case is compared the same way for every letter.
  const QString needle = Text.toUpper();
  bool isNumber = false;
  const qint64 id = Text.trimmed().toLongLong(&isNumber);
  TDbQuery q(&m->MainADConnection);
  q.SetSQL(QStringLiteral("SELECT * FROM kontrahent ORDER BY kontr_id"));
  q.Open();
  static const char *const cols[] = {"symbol", "nazwa",   "adres", "nip",
                                     "osoba",  "telefon", "fax",   "email"};
  for (; !q.Eof(); q.Next()) {
    bool hit = isNumber && q.Field(QStringLiteral("kontr_id")).toLongLong() == id;
    for (const char *c : cols)
      if (!hit && q.FieldIndex(QLatin1String(c)) >= 0)
        hit = q.Field(QLatin1String(c)).toString().toUpper().contains(needle);
    if (!hit)
      continue;
    QVariantMap row;
    // Each column is copied, not just the searched ones, because FillBuyerFromContractor also
    // reads the country, discount and payment term.
    for (int i = 0; i < q.FieldCount(); ++i)
      row.insert(q.FieldName(i), q.Field(i));
    rows << row;
  }
  return rows;
}

// Copies a contractor row into the document's buyer. The search and the contractors table both use
// it, so the row is a map keyed by column name.
void TVrReportDokForm::FillBuyerFromContractor(const QVariantMap &Row)
{
  TDokSprzedazy *s = Sales();
  if (!s)
    return;
  const QVariant t = Row.value("termin");
  // Three cases are kept apart: -1 when the contractor has no term, 0 for a term of zero days, and
  // a positive number of days.
  const int termin = t.isNull() || t.toString().isEmpty() ? -1 : t.toInt();
  const QDate due = termin > 0 ? kwdt::DocDateAfter(s->DataWyst(), termin) : QDate();
  TKontrahent &n = s->Nabywca();
  n.SetID(int32_t(Row.value("kontr_id").toLongLong()));
  n.SetName(Row.value("nazwa").toString());
  n.SetAddress(Row.value("adres").toString());
  n.SetCountryCode(Row.value("kraj").toString());
  n.SetNIP(Row.value("nip").toString());
  // The discount is stored in ten-thousandths: 2.5 becomes 25000. Rounding matters because a
  // product in floating point may fall just under the whole number, and cutting it off would lose
  // a unit.
  n.SetRabat(Currency::FromRaw(std::llround(Row.value("rabat").toDouble() * 10000.0)));
  // Without a term of its own the buyer's term becomes 0 and the document's due date stays; a term
  // of 0 clears the due date.
  if (termin < 0) {
    n.SetTermin(0);
  } else if (termin == 0) {
    s->SetTerminPlatnosci(QDate());
  } else if (due.isValid()) {
    s->SetTerminPlatnosci(due);
    n.SetTermin(termin);
  } else {
    // The buyer's own term would end past what a document holds.
    MessageDlgs().bsMessageDlg(kwdt::DocDatePastText(QStringLiteral("Termin płatności")) +
                                   QStringLiteral(" Termin płatności nie został zmieniony."),
                               TMsgDlgType::mtWarning, {TMsgDlgBtn::mbOK}, windowTitle());
  }
  RunHandler(QStringLiteral("RefreshHeader"));
}

// The timer keeps ticking after the search, so NeedSearch lets one run through per typed text. It
// is cleared first, because filling the buyer may open a message box during which further ticks
// arrive.
void TVrReportDokForm::SearchTick()
{
  if (!NeedSearch)
    return;
  NeedSearch = false;
  FFound = FindContractors(edtNabywca->text());
  // FFoundAt is the position within FFound, or -1 when nothing matched; in that case the buyer
  // stays as it was.
  FFoundAt = FFound.isEmpty() ? -1 : 0;
  if (FFoundAt >= 0) {
    FillBuyerFromContractor(FFound.first());
    actNext->setEnabled(true);
  }
}

void TVrReportDokForm::ChooseBuyerFromTable()
{
  TDokSprzedazy *s = Sales();
  TDictWindow *k = ContractorsWindow() ? ContractorsWindow()() : nullptr;
  if (!s || !k || !k->Dataset())
    return;
  TDbDataset &t = *k->Dataset();
  // Opens the table on the current buyer, if the document has one with a stored number.
  if (s->Nabywca().ID() > 0)
    t.Locate(QStringLiteral("kontr_id"), s->Nabywca().ID());
  if (ShowDictWindow(k) != mrOk)
    return;
  // The dialog leaves the data set on the chosen row, so its fields are read from there.
  QVariantMap row;
  for (const QString &f : t.FieldNames())
    row.insert(f, t.Field(f));
  FillBuyerFromContractor(row);
  // The buyer no longer comes from the search results, so stepping to the next match is switched
  // off.
  actNext->setEnabled(false);
}

std::function<TDictWindow *()> &TVrReportDokForm::ContractorsWindow()
{
  static std::function<TDictWindow *()> w = []() -> TDictWindow * { return KontrahenciWindow(); };
  return w;
}

// Works like DbSettings, but for the settings that hold the maximized state, and can be replaced
// in the same way.
std::function<TVariableList *()> &TVrReportDokForm::RegSettings()
{
  static std::function<TVariableList *()> r = []() -> TVariableList * {
    TSettingsManager *m = SettingsManager();
    return m ? &m->RegMain() : nullptr;
  };
  return r;
}

void TVrReportDokForm::SaveMaximizedState()
{
  TVariableList *reg = RegSettings() ? RegSettings()() : nullptr;
  if (!reg)
    return;
  // In the MDI area the frame carries the maximized state, not the window inside it.
  QWidget *frame = qobject_cast<QMdiSubWindow *>(parentWidget()) ? parentWidget() : this;
  reg->SetBoolean(QStringLiteral("MaximizeDokForm"), frame->isMaximized());
}

void TVrReportDokForm::NextBuyer()
{
  if (FFound.isEmpty())
    return;
  // Wraps around at the end: with three matches the positions run 0, 1, 2 and back to 0.
  FFoundAt = (FFoundAt + 1) % int(FFound.size());
  FillBuyerFromContractor(FFound.at(FFoundAt));
}

namespace {

// Lets code that knows just the factory interface open these windows. The calls go to the static
// Create functions without a parent, so the receiver places and owns the window.
class TVrReportDokFactory : public IFrmDokFactory
{
public:
  TCustomFrmDok *CreateNew(int DokTyp, int AGrupID) override
  {
    return TVrReportDokForm::CreateNew(DokTyp, AGrupID);
  }
  TCustomFrmDok *CreateSimilar(TDokument *ADok, int DokTyp) override
  {
    if (!ADok)
      return nullptr;
    return TVrReportDokForm::CreateSimilar(*ADok, DokTyp);
  }
  TCustomFrmDok *CreateFromFile(const QString &FileName) override
  {
    return TVrReportDokForm::CreateFromFile(FileName);
  }
  TCustomFrmDok *CreateFromStream(QIODevice &Stream) override
  {
    return TVrReportDokForm::CreateFromStream(Stream);
  }
};

} // namespace

void RegisterDokWindows()
{
  // Static, because a pointer to it is registered and must stay valid after this function returns.
  // Register before a document window is requested through the factory.
  static TVrReportDokFactory factory;
  SetFrmDokFactory(&factory);
}
