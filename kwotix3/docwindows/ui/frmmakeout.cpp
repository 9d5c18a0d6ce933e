/*
 * Shows what can be done with a stored document: send it to KSeF, mark it as kept outside KSeF,
 * ask for its status, then print, mail or export it. The KSeF actions run inside Guarded, change
 * the document in memory, store it through UpdateDok and redraw with RefreshKsefStatus; the
 * remaining tasks are passed to the main window's actions. UpdateActions derives the enabled state
 * from the document, the tick box and FBusy, which is raised while a sending awaits answers and
 * keeps the dialog open. RegisterIssuing must run first, since ShowMakeOut takes the main window
 * from it.
 */
#include "docwindows/ui/frmmakeout.h"

#include "core/anydacmodule.h"
#include "core/appdatamodule.h"
#include "core/datetimeconv.h"
#include "core/exception.h"
#include "core/pathtool.h"
#include "core/userfile.h"
#include "core/variablelist.h"
#include "core/vatcheck.h"
#include "documents/documenterror.h"
#include "documents/dokksefbase.h"
#include "documents/ksefdocenv.h"
#include "docwindows/dokloader.h"
#include "docwindows/dokmakeout.h"
#include "docwindows/dokstore.h"
#include "docwindows/ui/frmexportdok.h"
#include "docwindows/ui/frmprintselect2.h"
#include "docwindows/ui/vrreportdokform.h"
#include "platform/dbconnection.h"
#include "platform/dblockretry.h"
#include "shell/applog.h"
#include "shell/messagedlg.h"
#include "shell/ui/frmmain.h"

#include <QAction>
#include <QBuffer>
#include <QCheckBox>
#include <QCloseEvent>
#include <QDesktopServices>
#include <QEventLoop>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>

namespace {

// Set by RegisterIssuing. The QPointer turns null when the main window is destroyed, so
// ShowMakeOut can test it instead of keeping a dangling pointer.
QPointer<TfrmMain> gMain;

// A label that opens its address when clicked.
class TLinkLabel : public QLabel
{
public:
  using QLabel::QLabel;
  std::function<void()> OnClick;

protected:
  // QLabel has no clicked signal, so the release of the mouse stands for one; an unset OnClick
  // does nothing.
  void mouseReleaseEvent(QMouseEvent *e) override
  {
    QLabel::mouseReleaseEvent(e);
    if (OnClick)
      OnClick();
  }
};

const char *const KHelpText = "Wysyłka faktury do Krajowego Systemu e-Faktur przebiega w krokach:\n"
                              "1. wygenerowanie pliku FA(3) i sprawdzenie go ze schematem,\n"
                              "2. logowanie do KSeF,\n"
                              "3. otwarcie sesji interaktywnej,\n"
                              "4. wysłanie faktury,\n"
                              "5. oczekiwanie na odpowiedź,\n"
                              "6. pobranie numeru KSeF i kodu QR,\n"
                              "7. odblokowanie eksportu i drukowania.";

} // namespace

// Without an explicit parent the main window becomes the parent. The constructor only builds and
// connects; the state that depends on the document is set in showEvent.
TfrmMakeOut::TfrmMakeOut(TVrReportDokForm *FrmDok, TfrmMain *Main, QWidget *parent)
    : QDialog(parent ? parent : static_cast<QWidget *>(Main)), FFrmDok(FrmDok), FMain(Main)
{
  setObjectName(QStringLiteral("frmMakeOut"));
  setWindowTitle(QStringLiteral("Dokument zapisany"));
  // Waits in a nested event loop, so the window keeps painting and reacting meanwhile. Because the
  // user can act during the wait, FBusy has to hold off closing and a second sending.
  Wait = [](int ms) {
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
  };
  OpenUrl = [](const QString &url) { QDesktopServices::openUrl(QUrl(url)); };
  Today = [] { return QDate::currentDate(); };

  auto action = [this](const char *name, const QString &caption) {
    auto *a = new QAction(caption, this);
    a->setObjectName(QLatin1String(name));
    addAction(a);
    return a;
  };
  actSendToKSeF = action("actSendToKSeF", QStringLiteral("Wyślij fakturę do KSeF"));
  actDoNotSendToKSeF = action("actDoNotSendToKSeF", QStringLiteral("Nie wysyłaj do KSeF"));
  actKSeFDokStatus = action("actKSeFDokStatus", QStringLiteral("Odśwież status"));
  actPrint = action("actPrint", QStringLiteral("Drukuj"));
  actEmail = action("actEmail", QStringLiteral("Wyślij przez e-mail"));
  actExportPDF = action("actExportPDF", QStringLiteral("Eksportuj PDF"));
  actExportHTML = action("actExportHTML", QStringLiteral("Eksportuj HTML"));
  actExportHTML->setEnabled(false);

  // The button follows its action: a click triggers it, and each change of the action copies its
  // enabled state. Code should therefore enable or disable the action, not the button, or the next
  // change overrides it.
  auto button = [this](const char *name, const QString &text, QAction *a) {
    auto *b = new QPushButton(text, this);
    b->setObjectName(QLatin1String(name));
    b->setAutoDefault(false);
    if (a) {
      connect(b, &QPushButton::clicked, a, &QAction::trigger);
      connect(a, &QAction::changed, b, [a, b] { b->setEnabled(a->isEnabled()); });
    }
    return b;
  };

  pgcMain = new QTabWidget(this);
  pgcMain->setObjectName(QStringLiteral("pgcMain"));
  tshKSeF = new QWidget;
  tshKSeF->setObjectName(QStringLiteral("tshKSeF"));
  tshTasks = new QWidget;
  tshTasks->setObjectName(QStringLiteral("tshTasks"));
  // Made but never shown.
  tshProgram = new QWidget(this);
  tshProgram->setObjectName(QStringLiteral("tshProgram"));
  tshProgram->hide();

  lblHelp = new QLabel(QString::fromUtf8(KHelpText), tshKSeF);
  lblHelp->setWordWrap(true);
  btnSendToKSeF = button("btnSendToKSeF", QStringLiteral("Wyślij do KSeF"), actSendToKSeF);
  btnKSeFDokStatus = button("btnKSeFDokStatus", QStringLiteral("Odśwież status"), actKSeFDokStatus);
  btnDoNotSendToKSeF =
      button("btnDoNotSendToKSeF", QStringLiteral("Nie wysyłaj do KSeF"), actDoNotSendToKSeF);
  auto *grp = new QGroupBox(QStringLiteral("Status dokumentu w KSeF"), tshKSeF);
  mmoKsefDokStatus = new QPlainTextEdit(grp);
  mmoKsefDokStatus->setObjectName(QStringLiteral("mmoKsefDokStatus"));
  mmoKsefDokStatus->setReadOnly(true);
  mmoKsefDokStatus->setPlainText(QStringLiteral("<Nie ustalono>"));
  auto *gl = new QVBoxLayout(grp);
  gl->addWidget(mmoKsefDokStatus);
  cbxDoNotSendToKsef = new QCheckBox(QStringLiteral("Faktura poza KSeF"), tshKSeF);
  cbxDoNotSendToKsef->setObjectName(QStringLiteral("cbxDoNotSendToKsef"));
  auto *kl = new QVBoxLayout(tshKSeF);
  kl->addWidget(lblHelp);
  auto *row = new QHBoxLayout;
  row->addWidget(btnSendToKSeF);
  row->addWidget(btnKSeFDokStatus);
  kl->addLayout(row);
  kl->addWidget(grp, 1);
  auto *row2 = new QHBoxLayout;
  row2->addWidget(cbxDoNotSendToKsef);
  row2->addStretch();
  row2->addWidget(btnDoNotSendToKSeF);
  kl->addLayout(row2);

  btnPrint = button("btnPrint", QStringLiteral("Drukuj"), actPrint);
  btnEmail = button("btnEmail", QStringLiteral("Wyślij przez e-mail"), actEmail);
  btnExportPDF = button("btnExportPDF", QStringLiteral("Eksportuj PDF"), actExportPDF);
  for (QPushButton *b : {btnPrint, btnEmail, btnExportPDF})
    b->setMinimumHeight(48);
  auto *link = new TLinkLabel(QStringLiteral("brak linku "), tshTasks);
  link->setObjectName(QStringLiteral("lblInvoiceLink"));
  link->setCursor(Qt::PointingHandCursor);
  link->setWordWrap(true);
  lblInvoiceLink = link;
  auto *img = new TLinkLabel(tshTasks);
  img->setObjectName(QStringLiteral("imgInvoiceLink"));
  img->setMinimumSize(160, 160);
  img->setAlignment(Qt::AlignCenter);
  img->setCursor(Qt::PointingHandCursor);
  imgInvoiceLink = img;
  // Reads the address at the moment of the click, so one function serves both labels whatever
  // RefreshKsefStatus has stored since. An empty address opens nothing.
  auto openLink = [this] {
    const QString url = lblInvoiceLink->property("link").toString();
    if (!url.isEmpty() && OpenUrl)
      OpenUrl(url);
  };
  link->OnClick = openLink;
  img->OnClick = openLink;
  auto *tl = new QVBoxLayout(tshTasks);
  auto *btns = new QHBoxLayout;
  for (QPushButton *b : {btnPrint, btnEmail, btnExportPDF})
    btns->addWidget(b);
  tl->addLayout(btns);
  lblInvoiceLinkCaption = new QLabel(QStringLiteral("Link do faktury w KSeF:"), tshTasks);
  lblInvoiceLinkCaption->setObjectName(QStringLiteral("lblInvoiceLinkCaption"));
  tl->addWidget(lblInvoiceLinkCaption);
  tl->addWidget(lblInvoiceLink);
  tl->addWidget(imgInvoiceLink, 1);

  pgcMain->addTab(tshKSeF, QStringLiteral("Krajowy System e-Faktur"));
  pgcMain->addTab(tshTasks, QStringLiteral("Pozostałe zadania"));

  btnClose = new QPushButton(QStringLiteral("Zakończ obsługę dokumentu"), this);
  btnClose->setObjectName(QStringLiteral("btnClose"));
  btnClose->setAutoDefault(false);
  connect(btnClose, &QPushButton::clicked, this, &TfrmMakeOut::reject);
  auto *lay = new QVBoxLayout(this);
  lay->addWidget(pgcMain, 1);
  auto *bottom = new QHBoxLayout;
  bottom->addStretch();
  bottom->addWidget(btnClose);
  lay->addLayout(bottom);

  // The KSeF actions go through Guarded because their steps report failure by throwing; uncaught,
  // the exception would leave a Qt slot.
  connect(actSendToKSeF, &QAction::triggered, this,
          [this] { Guarded([this] { actSendToKSeFExecute(); }); });
  connect(actDoNotSendToKSeF, &QAction::triggered, this,
          [this] { Guarded([this] { actDoNotSendToKSeFExecute(); }); });
  connect(actKSeFDokStatus, &QAction::triggered, this,
          [this] { Guarded([this] { actKSeFDokStatusExecute(); }); });
  // These four only pass the work on by the action's name in the main window.
  connect(actPrint, &QAction::triggered, this, [this] { RunMainAction("actFilePrint"); });
  connect(actEmail, &QAction::triggered, this, [this] { RunMainAction("actFileMail"); });
  connect(actExportPDF, &QAction::triggered, this, [this] { RunMainAction("actExportPdf"); });
  connect(actExportHTML, &QAction::triggered, this, [this] { RunMainAction("actExportHtml"); });
  // The tick decides which of sending and blocking is offered, so both are worked out again at
  // once.
  connect(cbxDoNotSendToKsef, &QCheckBox::toggled, this, [this] { UpdateActions(); });
  resize(620, 520);
}

TfrmMakeOut::~TfrmMakeOut() = default;

TDokument *TfrmMakeOut::Dok() const
{
  return FFrmDok ? FFrmDok->Dok() : nullptr;
}

// Null both without a document and for one that is not a KSeF document, so callers need a single
// test.
TDokKSeFBase *TfrmMakeOut::Ksef() const
{
  return dynamic_cast<TDokKSeFBase *>(Dok());
}

// DbSettings() holds a function: the first call gets it, the second runs it. With none set the
// result is null, which DbBool accepts.
TVariableList *TfrmMakeOut::Db() const
{
  return TVrReportDokForm::DbSettings() ? TVrReportDokForm::DbSettings()() : nullptr;
}

// A missing list, a missing or empty entry and a value that cannot be read all count as false, so
// showEvent can ask without handling errors.
bool TfrmMakeOut::DbBool(const char *Name) const
{
  TVariableList *db = Db();
  const QString n = QLatin1String(Name);
  try {
    return db && db->Exists(n) && !db->IsEmpty(n) && db->GetBoolean(n);
  } catch (const std::exception &) {
    return false;
  }
}

// Runs one action and turns an exception into a message. The seller settings error is caught
// first, because the general handler would otherwise take it and the user would not be offered the
// settings.
void TfrmMakeOut::Guarded(const std::function<void()> &Fn)
{
  try {
    Fn();
  } catch (const ESellerSettingsError &e) {
    // Stays empty without a main window, as there is then no settings action to open.
    std::function<void()> open;
    if (FMain)
      open = [this] { RunMainAction("actFileSettings"); };
    OfferSellerSettings(e, windowTitle(), open);
  } catch (const std::exception &e) {
    MessageDlgs().bsMessageDlg(TDokument::ErrorText(e), TMsgDlgType::mtError, {TMsgDlgBtn::mbOK},
                               windowTitle());
  }
  // Reached after success and after a reported error alike; by then a sending has lowered FBusy
  // again, so the buttons come back.
  UpdateActions();
}

// The refresh has to come before the trigger, because a disabled QAction ignores trigger(). An
// unknown name or a missing main window does nothing.
void TfrmMakeOut::RunMainAction(const char *Name)
{
  if (!FMain)
    return;
  // Enabled by the document's state now (the KSeF number may just have come).
  FMain->UpdateActions();
  if (QAction *a = FMain->Action(QLatin1String(Name)))
    a->trigger();
}

// True implies that Ksef() is not null; UpdateActions relies on this.
bool TfrmMakeOut::Sendable() const
{
  TDokKSeFBase *k = Ksef();
  return k && k->IsFakturaKsef() && KsefDocEnv().KsefEnable();
}

// For a sendable invoice with no reference number, the tick offers either sending or blocking,
// never both. Once there is a number both are off, and the status question takes their place.
void TfrmMakeOut::UpdateActions()
{
  TDokKSeFBase *k = Ksef();
  const bool sendable = Sendable();
  const bool noRef = k && k->InvoiceRefNum().isEmpty();
  const bool ticked = cbxDoNotSendToKsef->isChecked();
  actSendToKSeF->setEnabled(FBusy == 0 && sendable && noRef && !ticked);
  actDoNotSendToKSeF->setEnabled(FBusy == 0 && sendable && noRef && ticked);
  // A blocked invoice also has a non-empty reference, the marker written by
  // actDoNotSendToKSeFExecute, so it must be ruled out separately.
  actKSeFDokStatus->setEnabled(FBusy == 0 && sendable && k && !k->InvoiceRefNum().isEmpty() &&
                               !k->PozaKSeF());
  // The null check is hidden in the order: k is read only when sendable is true, and then it is
  // not null. A sendable invoice has to have its KSeF number before it can be printed, mailed or
  // exported.
  const bool tasks = !sendable || !k->NumerKSeF().isEmpty();
  for (QAction *a : {actPrint, actEmail, actExportPDF})
    a->setEnabled(tasks);
  // No button and no function behind it.
  actExportHTML->setEnabled(false);
  btnClose->setEnabled(FBusy == 0);
}

// Opens or bars only the tab; the actions on it are governed by UpdateActions.
void TfrmMakeOut::SetTasksEnabled(bool On)
{
  pgcMain->setTabEnabled(pgcMain->indexOf(tshTasks), On);
}

void TfrmMakeOut::AddStatusLine(const QString &Line)
{
  mmoKsefDokStatus->appendPlainText(Line);
}

// Picks the page to start on. The KSeF page needs KSeF enabled, a reached start date and a KSeF
// invoice; otherwise its tab is hidden and the other tasks are opened at once.
void TfrmMakeOut::showEvent(QShowEvent *e)
{
  QDialog::showEvent(e);
  if (QWidget *m = FMain ? static_cast<QWidget *>(FMain) : parentWidget())
    move(m->x() + (m->width() - width()) / 2, m->y() + (m->height() - height()) / 2);
  TDokument *d = Dok();
  if (d)
    setWindowTitle(d->DokCaption());
  TDokKSeFBase *k = Ksef();
  const std::optional<QDateTime> start = KsefDocEnv().KsefProdStartDate();
  // The start date counts only in the PROD environment, and a missing one allows sending. Whole
  // days are compared: with a start at midnight on 1 February, 31 January is too early and 1
  // February is accepted at any hour.
  const bool dateOk =
      KsefDocEnv().KsefEnvironment() != u"PROD" || !start || !(Today().startOfDay() < *start);
  FKsefPage = KsefDocEnv().KsefEnable() && dateOk && k && k->IsFakturaKsef();
  pgcMain->setTabVisible(pgcMain->indexOf(tshKSeF), FKsefPage);
  if (FKsefPage) {
    pgcMain->setCurrentWidget(tshKSeF);
    SetTasksEnabled(false);
    // Has to precede the presetting of the tick below, because it sets the box from the document
    // and would undo the preset.
    RefreshKsefStatus();
    cbxDoNotSendToKsef->setChecked(false);
    const TKontrahent &n = k->Nabywca();
    // Trimmed and in capitals, so " pl" equals PL. An empty code is not PL, so the rule for buyers
    // outside the country ticks the box for it.
    const QString cc = n.CountryCode().trimmed().toUpper();
    // The tick is only a proposal, and the first rule that applies sets it. A buyer with a NIP and
    // the code DE is ticked by the last setting alone, one with the code US by either of the last
    // two.
    if (DbBool("KsefDoNotSendNoId") && n.NIP().trimmed().isEmpty())
      cbxDoNotSendToKsef->setChecked(true);
    // The setting's caption names buyers outside the EU.
    else if (DbBool("KsefDoNotSendOutUE") && !IsEuCountryCode(cc, true))
      cbxDoNotSendToKsef->setChecked(true);
    else if (DbBool("KsefDoNotSendOutCountry") && cc != u"PL")
      cbxDoNotSendToKsef->setChecked(true);
  } else {
    SetTasksEnabled(true);
    pgcMain->setCurrentWidget(tshTasks);
    ShowInvoiceLink(false);
  }
  UpdateActions();
}

void TfrmMakeOut::closeEvent(QCloseEvent *e)
{
  // The status questions still write into the document.
  if (FBusy) {
    e->ignore();
    return;
  }
  QDialog::closeEvent(e);
}

// Esc and the closing button arrive here and not in closeEvent, so the busy check is needed in
// both places.
void TfrmMakeOut::reject()
{
  if (FBusy)
    return;
  QDialog::reject();
}

// Rebuilds the KSeF page from the document in memory, without asking KSeF. It may open the tasks
// tab but does not bar it; showEvent does that beforehand.
void TfrmMakeOut::RefreshKsefStatus()
{
  lblInvoiceLink->setProperty("link", QString());
  lblInvoiceLink->setText(QString());
  imgInvoiceLink->clear();
  mmoKsefDokStatus->clear();
  // The link's caption, label and picture only with a link to show.
  ShowInvoiceLink(false);
  TDokKSeFBase *k = Ksef();
  if (!k)
    return;
  // The order of the tests matters: a blocked invoice has the marker as its reference, so it must
  // be recognised before the branch for invoices that were sent.
  if (k->InvoiceRefNum().isEmpty()) {
    AddStatusLine(QStringLiteral("Nie wysłany"));
  } else if (k->PozaKSeF()) {
    AddStatusLine(QStringLiteral("Nie wysłany"));
    AddStatusLine(QStringLiteral("Wysyłka zablokowana"));
    SetTasksEnabled(true);
  } else {
    const QString status =
        QStringLiteral("Status: %1 %2").arg(k->StatusCode()).arg(k->StatusDescription());
    const QString details = QStringLiteral("Szczegóły: ") + k->StatusDetails();
    if (!k->NumerKSeF().isEmpty()) {
      AddStatusLine(QStringLiteral("Wysłany i potwierdzony."));
      AddStatusLine(status);
      AddStatusLine(details);
      SetTasksEnabled(true);
    } else if (FLastHadInvoice && k->StatusCode() > 200) {
      AddStatusLine(QStringLiteral("Wysłany ale nie uzyskał potwierdzenia (zawiera błąd)."));
      AddStatusLine(status);
      AddStatusLine(details);
    } else {
      AddStatusLine(QStringLiteral("Wysłany i niepotwierdzony."));
    }
    AddStatusLine(QString());
    AddStatusLine(QStringLiteral("Numer KSeF dokumentu: ") +
                  (k->NumerKSeF().isEmpty() ? QStringLiteral("(brak)") : k->NumerKSeF()));
    AddStatusLine(QStringLiteral("Skrót (hash) dokumentu: ") + k->InvoiceHash());
    if (k->InvoicingDate().isValid())
      AddStatusLine(QStringLiteral("Data fakturowania: ") +
                    k->InvoicingDate().date().toString(QStringLiteral("yyyy-MM-dd")));
    // The address is kept in the property for openLink, while the label shows only an instruction.
    lblInvoiceLink->setProperty("link", k->InvoiceLink());
    lblInvoiceLink->setText(QStringLiteral("Kliknij lub zeskanuj aby otworzyć stronę"));
  }
  const QString link = k->InvoiceLink();
  if (!link.isEmpty() && FFrmDok) {
    // The pictures are prepared before the file name is read, since the QR code is loaded from a
    // file. If it does not load, the picture stays empty and the link is still shown.
    FFrmDok->DokLoader().PreparePictures();
    QPixmap pic;
    if (!k->QRCode1File().isEmpty() && pic.load(k->QRCode1File()))
      imgInvoiceLink->setPixmap(pic);
    imgInvoiceLink->setToolTip(link);
  }
  ShowInvoiceLink(!link.isEmpty());
  // The box mirrors the document and is locked by any reference, whether from a sending or from
  // the marker. A changed tick also runs UpdateActions through its signal.
  cbxDoNotSendToKsef->setChecked(k->PozaKSeF());
  cbxDoNotSendToKsef->setEnabled(k->InvoiceRefNum().isEmpty());
}

void TfrmMakeOut::ShowInvoiceLink(bool Shown)
{
  for (QLabel *w : {lblInvoiceLinkCaption, lblInvoiceLink, imgInvoiceLink})
    w->setVisible(Shown);
}

// Asks KSeF once and copies the answer into the document in memory; the caller has to store it
// with UpdateDok. False means that a reference is missing or no answer came, not that the invoice
// was rejected.
bool TfrmMakeOut::QueryKsefStatus()
{
  TDokKSeFBase *k = Ksef();
  if (!k || k->SessionRefNum().isEmpty() || k->InvoiceRefNum().isEmpty())
    return false;
  IKsefDocTasks *tasks = KsefDocTasks();
  if (!tasks)
    throw Exception(QStringLiteral("Konsola KSeF nie jest dostępna."));
  const TKsefInvoiceState st = tasks->TaskInvStatus(k->SessionRefNum(), k->InvoiceRefNum());
  // Kept for the redraw and the sending, which call a code above 200 a rejection only if the
  // answer contained the invoice.
  FLastHadInvoice = st.HasInvoice;
  bool result = false;
  if (st.Answered) {
    // The number, hash and date are taken only from a successful answer, the status fields from
    // any answer, so an error is shown without clearing a number already held.
    if (st.Ok) {
      k->SetNumerKSeF(st.KsefNumber);
      k->SetInvoiceHash(st.InvoiceHashURLB64);
      // Zero stands for no date and becomes an invalid QDateTime, for which RefreshKsefStatus
      // leaves the date line out.
      k->SetInvoicingDate(st.InvoicingDate != 0 ? kwdt::ToQDateTime(st.InvoicingDate)
                                                : QDateTime());
    }
    k->SetStatusCode(st.StatusCode);
    k->SetStatusDescription(st.StatusDescription);
    k->SetStatusDetails(st.StatusDetails);
    result = true;
  }
  RefreshKsefStatus();
  return result;
}

// Stores the document held by the document window. A missing connection or window throws, so code
// after this call can count on the store having been reached.
void TfrmMakeOut::UpdateDok(TDokStore::TAgain Mode)
{
  TAnyDacModule *m = AnyDacModule();
  if (!m || !FFrmDok)
    throw Exception(QStringLiteral("Brak połączenia z bazą danych."));
  TDokStore store(m->MainADConnection, AppDataModule());
  // What KSeF holds now is the document: another user's change stored
  // during the sending gives way to it, and the user is told.
  store.OnLogInfo = [this](const QString &Source, const QString &Text) {
    LogInfo(Source, Text);
    // The log gets each entry, the status box only those from the store itself.
    if (Source == u"TDokStore")
      AddStatusLine(Text);
  };
  store.UpdateDok(FFrmDok->DokLoader(), Mode);
}

void TfrmMakeOut::CheckStoredBody()
{
  TAnyDacModule *m = AnyDacModule();
  if (!m || !FFrmDok)
    throw Exception(QStringLiteral("Brak połączenia z bazą danych."));
  TDokStore(m->MainADConnection, AppDataModule()).CheckStoredBody(FFrmDok->DokLoader());
}

// Makes the invoice's XML and keeps it twice: compressed in the document's dokblob row and plain
// in the file that is then sent. The XML is made once, before the transaction, so a repeated
// attempt cannot produce different content.
void TfrmMakeOut::ExportKsefStream(TDokKSeFBase &Dok, const QString &FileName)
{
  if (!KsefDocExporter())
    throw Exception(QStringLiteral("Eksport do formatu KSeF nie jest dostępny."));
  QByteArray xml;
  {
    // The buffer lives only in this block, so it is closed before xml is used.
    QBuffer buf(&xml);
    buf.open(QIODevice::WriteOnly);
    KsefDocExporter()(buf, Dok);
  }
  TAnyDacModule *m = AnyDacModule();
  if (!m)
    throw Exception(QStringLiteral("Brak połączenia z bazą danych."));
  TDbConnection &c = m->MainADConnection;
  const TDbParams id = {{QStringLiteral("i"), Dok.ID()}};
  // A rerun writes the same bytes to the same file again.
  RunRetryingTransaction(c, [&] {
    // The row is looked up first because an update that matches no row is not an error in SQL, and
    // the blob would be lost without notice.
    const QVariant row =
        c.ExecSQLScalar(QStringLiteral("select dok_id from dokblob where dok_id = :i"), id);
    if (row.isNull())
      throw Exception(
          QStringLiteral("ExportKsefStream: Brak wiersza w tabeli dokblob. Nie można zapisać "
                         "pliku."));
    if (row.toInt() != Dok.ID())
      throw Exception(
          QStringLiteral("ExportKsefStream: Nieprawidłowy wiersz wybrany w tabeli dokblob."));
    c.ExecSQL(
        QStringLiteral("update dokblob set ksefblob = :b where dok_id = :i"),
        {{QStringLiteral("b"), TDokLoader::ZlibCompress(xml)}, {QStringLiteral("i"), Dok.ID()}});
    // Comes after the update, so no file is written for a document whose row was refused.
    SaveUserFile(FileName, xml);
  });
}

// Checks the document, stores it or compares it with what is stored, exports the XML, logs in,
// sends, and then waits briefly for the KSeF number. The early throws reach the user through
// Guarded.
void TfrmMakeOut::actSendToKSeFExecute()
{
  RefreshKsefStatus();
  TDokKSeFBase *k = Ksef();
  const QString file =
      PathTool().MakeFileName(PathTool().LocalAppData() + QStringLiteral("export"),
                              QStringLiteral("inv_"), QStringLiteral(".xml"), true);
  if (!k)
    throw Exception(QStringLiteral("Nie można wysyłać dokumentów innych niż dokumenty KSeF."));
  k->PrepareForKSeF();
  // Kind 2 is a pro forma invoice, refused here as in the blocking action.
  if (k->Rodzaj() == 2)
    throw Exception(QStringLiteral("Nie można wysyłać faktur pro forma."));
  IKsefDocTasks *tasks = KsefDocTasks();
  if (!tasks)
    throw Exception(QStringLiteral("Konsola KSeF nie jest dostępna."));
  // What is sent is what is stored.
  switch (ConfirmLeftToPay(*k, windowTitle())) {
  case TLeftToPay::Stopped:
    RefreshKsefStatus();
    return;
  case TLeftToPay::Recomputed:
    // The recomputed amount must be in the database before the export, or the invoice sent would
    // differ from the one stored.
    UpdateDok();
    k->SetModified(false);
    break;
  case TLeftToPay::Current:
    // Not over what another user stored since this window showed it.
    CheckStoredBody();
    break;
  }
  // Comes after the switch, so the XML is built from a document already stored or compared.
  ExportKsefStream(*k, file);

  // Neither this dialog nor the document window closes while the answers
  // are awaited: they are written into the document.
  ++FBusy;
  if (FFrmDok)
    FFrmDok->SetBusy(true);
  // Lowers the busy state in its destructor, so an early return or an exception cannot leave both
  // windows impossible to close.
  struct TBusyEnd
  {
    TfrmMakeOut *F;
    ~TBusyEnd()
    {
      --F->FBusy;
      if (F->FFrmDok)
        F->FFrmDok->SetBusy(false);
    }
  } busyEnd{this};
  // Called again now that FBusy is raised, to switch off the KSeF actions and the closing button
  // for the whole wait.
  UpdateActions();

  // Not logged in: the login runs here, over this dialog; without access
  // nothing is sent.
  if (!tasks->TaskEnsureLogin()) {
    MessageDlgs().bsMessageDlg(QStringLiteral("Brak dostępu do KSeF (niezalogowany). Faktura nie "
                                              "została wysłana."),
                               TMsgDlgType::mtInformation, {TMsgDlgBtn::mbOK}, windowTitle());
    RefreshKsefStatus();
    return;
  }
  // Three outcomes: sent, refused with the status "error", which is reported, or not sent for
  // another reason, which only redraws the page.
  const bool sent = tasks->TaskSend(*k, file);
  const QString status = tasks->LastStatus();
  if (!sent && status == u"error") {
    MessageDlgs().bsMessageDlg(QStringLiteral("Próba wysłania faktury nieudana. Błąd: ") +
                                   tasks->LastError(),
                               TMsgDlgType::mtError, {TMsgDlgBtn::mbOK}, windowTitle());
  } else if (sent) {
    // Stored before the wait begins, so what the sending wrote into the document is kept even if
    // no status arrives.
    UpdateDok(TDokStore::TAgain::AsSent);
    // At most four rounds of one second, plus the time of the questions. A round without an answer
    // is simply followed by the next.
    for (int i = 0; i < 4; ++i) {
      RefreshKsefStatus();
      AddStatusLine(QStringLiteral("Oczekiwanie na numer KSeF"));
      if (Wait)
        Wait(1000);
      if (QueryKsefStatus()) {
        UpdateDok(TDokStore::TAgain::WithStatus);
        // "ok" comes also while the invoice is processed (100, 150): only a
        // number or a final code ends the waiting.
        if (!k->NumerKSeF().isEmpty() || k->StatusCode() >= 200)
          break;
      }
    }
    // With neither a number nor a code above 200, for example still 150 after the fourth round, no
    // message appears and the user can ask again with the status button.
    if (!k->NumerKSeF().isEmpty()) {
      MessageDlgs().bsMessageDlg(QStringLiteral("Dokument potwierdzony. Nadano numer KSeF: ") +
                                     k->NumerKSeF(),
                                 TMsgDlgType::mtInformation, {TMsgDlgBtn::mbOK}, windowTitle());
      SetTasksEnabled(true);
    } else if (FLastHadInvoice && k->StatusCode() > 200) {
      MessageDlgs().bsMessageDlg(
          QStringLiteral("Negatywne potwierdzenie wysyłki. Kod błędu: %1").arg(k->StatusCode()),
          TMsgDlgType::mtInformation, {TMsgDlgBtn::mbOK}, windowTitle());
    }
  }
  RefreshKsefStatus();
}

// Marks the invoice as kept outside KSeF once the user confirms. Answering No changes nothing in
// the document, and the redraw at the end sets the tick from the document again.
void TfrmMakeOut::actDoNotSendToKSeFExecute()
{
  RefreshKsefStatus();
  TDokKSeFBase *k = Ksef();
  if (!k)
    throw Exception(QStringLiteral("Nie można blokować dokumentów innych niż faktury KSeF."));
  k->PrepareForKSeF();
  if (k->Rodzaj() == 2)
    throw Exception(QStringLiteral("Nie można blokować dokumentów pro forma."));
  if (MessageDlgs().bsMessageDlg(
          QStringLiteral("Czy ta faktura powinna być poza Krajowym Systemem e-Faktur?"),
          TMsgDlgType::mtConfirmation, {TMsgDlgBtn::mbYes, TMsgDlgBtn::mbNo},
          windowTitle()) == mrYes) {
    // The marker takes the place of the reference number, so UpdateActions no longer offers
    // sending or blocking.
    k->SetInvoiceRefNum(TDokKSeFBase::PozaKSeFMarker);
    UpdateDok();
  }
  RefreshKsefStatus();
}

// Asks once, without the waiting rounds used after sending, and stores any answer, including one
// that says the invoice is still being processed.
void TfrmMakeOut::actKSeFDokStatusExecute()
{
  TDokKSeFBase *k = Ksef();
  if (!k || k->Rodzaj() == 2 || k->PozaKSeF())
    return;
  // The question needs both the session's and the invoice's reference. Checking them here gives a
  // clear message, where QueryKsefStatus would only return false.
  if (k->SessionRefNum().isEmpty() || k->InvoiceRefNum().isEmpty()) {
    MessageDlgs().bsMessageDlg(QStringLiteral("Dokument nie zawiera numerów referencyjnych. Nie "
                                              "można wykonać zapytania KSeF."),
                               TMsgDlgType::mtError, {TMsgDlgBtn::mbOK}, windowTitle());
    RefreshKsefStatus();
    return;
  }
  IKsefDocTasks *tasks = KsefDocTasks();
  if (!tasks)
    throw Exception(QStringLiteral("Konsola KSeF nie jest dostępna."));
  // As for sending: the login runs here, over this dialog.
  if (!tasks->TaskEnsureLogin()) {
    MessageDlgs().bsMessageDlg(QStringLiteral("Brak dostępu do KSeF (niezalogowany). Status "
                                              "dokumentu nie został sprawdzony."),
                               TMsgDlgType::mtInformation, {TMsgDlgBtn::mbOK}, windowTitle());
    RefreshKsefStatus();
    return;
  }
  // The missing references and the missing console are already ruled out, so false here means that
  // KSeF gave no answer and LastError has the reason.
  if (QueryKsefStatus()) {
    UpdateDok(TDokStore::TAgain::WithStatus);
    if (!k->NumerKSeF().isEmpty()) {
      MessageDlgs().bsMessageDlg(QStringLiteral("Potwierdzono wysyłkę dokumentu. Numer KSeF: ") +
                                     k->NumerKSeF(),
                                 TMsgDlgType::mtInformation, {TMsgDlgBtn::mbOK}, windowTitle());
      SetTasksEnabled(true);
    } else if (k->StatusCode() > 200) {
      MessageDlgs().bsMessageDlg(
          QStringLiteral("Negatywne potwierdzenie wysyłki. Kod błędu: %1").arg(k->StatusCode()),
          TMsgDlgType::mtInformation, {TMsgDlgBtn::mbOK}, windowTitle());
    }
  } else {
    MessageDlgs().bsMessageDlg(QStringLiteral("Zapytanie zakończone błędem: ") + tasks->LastError(),
                               TMsgDlgType::mtError, {TMsgDlgBtn::mbOK}, windowTitle());
  }
  RefreshKsefStatus();
}

// Runs the dialog modally and returns once it is closed. Without a main window the document window
// becomes the parent, and the printing, mailing and export buttons do nothing.
void ShowMakeOut(TVrReportDokForm &FrmDok)
{
  TfrmMakeOut dlg(&FrmDok, gMain, gMain ? static_cast<QWidget *>(gMain) : &FrmDok);
  dlg.exec();
}

// Call once the main window exists and before the first ShowMakeOut. It also registers the print
// and export dialogs, so the actions that RunMainAction triggers have them.
void RegisterIssuing(TfrmMain &Main)
{
  gMain = &Main;
  RegisterPrintSelect2(Main);
  RegisterExportDok(Main);
}
