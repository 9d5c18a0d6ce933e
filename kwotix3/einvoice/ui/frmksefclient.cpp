/*
 * The KSeF console window: status, command log, recent sessions and certificates on four pages,
 * all worked by one TKsefClient. Control runs both ways: the buttons call the client, mostly
 * through Busy, and the client calls back through the Hooks set in the constructor to log, switch
 * pages or ask for a signature or certificate. The destructor must drop those hooks, since they
 * capture this window. Sessions and certificates live in the client's Parser, and the certificate
 * rows hold only indexes into its list. Each showing returns to the status page and starts Timer1
 * for one login check.
 */
#include "einvoice/ui/frmksefclient.h"

#include "core/datetimeconv.h"
#include "core/dbsettingsmanager.h"
#include "core/exception.h"
#include "core/settingsmanager.h"
#include "core/ui/fixedfont.h"
#include "core/ui/keepcombo.h"
#include "einvoice/ksefcertlist.h"
#include "einvoice/ksefclient.h"
#include "einvoice/ksefutils.h"
#include "einvoice/ui/frmksefpzlogin.h"
#include "platform/dbconnection.h"
#include "shell/messagedlg.h"
#include "shell/ui/shellopen.h"
#include "shell/ui/windowplace.h"

#include <QApplication>
#include <QButtonGroup>
#include <QComboBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QScrollBar>
#include <QStackedWidget>
#include <QStyle>
#include <QTextBlock>
#include <QTextCursor>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>
#include <QUrl>
#include <QVBoxLayout>

namespace {

// Empty when there is no settings manager, no list or no such value; callers hand that on to
// KsefEnvironmentName and KsefAppBaseUrl without a check.
QString Environment()
{
  TDbSettingsManager *m = DbSettingsManager();
  TVariableList *db = m ? m->DbMain() : nullptr;
  return db && db->Exists(QStringLiteral("KsefEnvironment"))
             ? db->GetString(QStringLiteral("KsefEnvironment"))
             : QString();
}

// Null when there is no settings manager. The list belongs to the manager, so callers test the
// pointer and do not keep it.
TVariableList *RegMain()
{
  TSettingsManager *m = SettingsManager();
  return m ? &m->RegMain() : nullptr;
}

} // namespace

// One fixed address, whatever the environment; the address of the taxpayer application depends on
// it, see AplikacjaPodatnika1Click.
QString TfrmKsefClient::KsefWebsiteUrl()
{
  return QStringLiteral("https://ksef.podatki.gov.pl/");
}

TfrmKsefClient::TfrmKsefClient(TKsefClient &Client, QWidget *MainWindow)
    : QWidget(MainWindow, Qt::Window), FClient(Client), FMainWindow(MainWindow)
{
  setObjectName(QStringLiteral("frmKsefClient"));
  setWindowTitle(TKsefClient::KCaption);
  SessionIcon = style()->standardIcon(QStyle::SP_DirIcon);
  InvoiceIcon = style()->standardIcon(QStyle::SP_FileIcon);
  ActiveCertIcon = style()->standardIcon(QStyle::SP_DialogApplyButton);
  OtherCertIcon = style()->standardIcon(QStyle::SP_DialogCancelButton);

  auto *top = new QVBoxLayout(this);
  auto *bar = new QHBoxLayout;
  auto *group = new QButtonGroup(this);
  // The captions must stand in the same order as the pages added to ntbKsefClient below: 0 status,
  // 1 log, 2 sessions, 3 certificates. The same numbers are written out in the Busy and ShowPage
  // calls and in the currentChanged handler, so a page put in between means changing them all.
  int page = 0;
  for (const char *caption : {"Status", "Konsola", "Faktury", "Certyfikaty"}) {
    auto *b = new QToolButton(this);
    b->setText(QString::fromUtf8(caption));
    b->setCheckable(true);
    b->setToolButtonStyle(Qt::ToolButtonTextOnly);
    group->addButton(b, page);
    bar->addWidget(b);
    FPageButtons << b;
    // page is captured by value; by reference, each button would see the counter's last value,
    // after the loop's variable is gone.
    connect(b, &QToolButton::clicked, this, [this, page] { ShowPage(page); });
    ++page;
  }
  btnRun = new QToolButton(this);
  btnRun->setText(QStringLiteral("Uruchom"));
  btnRun->setPopupMode(QToolButton::InstantPopup);
  auto *runMenu = new QMenu(btnRun);
  runMenu->addAction(QStringLiteral("Aplikacja Podatnika"), this,
                     [this] { AplikacjaPodatnika1Click(); });
  btnRun->setMenu(runMenu);
  btnRun->setMinimumWidth(btnRun->sizeHint().width() + 12);
  bar->addWidget(btnRun);
  bar->addStretch(1);
  top->addLayout(bar);

  ntbKsefClient = new QStackedWidget(this);
  ntbKsefClient->addWidget(MakeStatusPage());
  ntbKsefClient->addWidget(MakeLogPage());
  ntbKsefClient->addWidget(MakeSessionsPage());
  ntbKsefClient->addWidget(MakeCertsPage());
  // Refreshing ends on page 0, so the details pane is filled again on coming to the certificates,
  // when the rows may have changed since it was last written.
  connect(ntbKsefClient, &QStackedWidget::currentChanged, this, [this](int p) {
    if (p == 3)
      lsvCertsClick();
  });
  top->addWidget(ntbKsefClient, 1);

  // Fires once per start, and showEvent starts it, so each showing gives one login check, shortly
  // after the window appears instead of inside its show event.
  Timer1 = new QTimer(this);
  Timer1->setInterval(200);
  Timer1->setSingleShot(true);
  connect(Timer1, &QTimer::timeout, this, [this] {
    // An error must not leave a slot run by the event loop, so it ends in a box here.
    try {
      RefreshStatus();
    } catch (const std::exception &e) {
      ShowError(e);
    }
  });

  // Its parent is the main window, so it lives as long as that one and is not destroyed with this
  // window.
  FPZLogin = new TfrmKsefPZLogin(MainWindow);

  // The reference leads into the client itself, so each assignment takes effect at once. Sleep is
  // left alone here, and the destructor keeps it for the same reason: it is not this window's.
  TKsefConsoleHooks &h = FClient.Hooks;
  h.ShowConsole = [this] {
    show();
    raise();
  };
  h.CloseConsole = [this] { hide(); };
  h.StopStatusTimer = [this] { Timer1->stop(); };
  h.Repaint = [this] { repaint(); };
  // Lets the window repaint and react while a client task is still running further up the stack.
  h.ProcessMessages = [] { QCoreApplication::processEvents(); };
  h.ShowStatus = [this] { ShowStatus(); };
  h.ShowPage = [this](int p) { ShowPage(p); };
  // Qt keeps override cursors on a stack: each SetBusy(true) needs its own SetBusy(false), and the
  // pair may be nested inside the cursor that Busy sets.
  h.SetBusy = [](bool busy) {
    if (busy)
      QApplication::setOverrideCursor(Qt::WaitCursor);
    else
      QApplication::restoreOverrideCursor();
  };
  h.AppendLog = [this](const QStringList &l) { AppendLog(l); };
  // The login window needs the XML file and the challenge time before exec. A false result means
  // the user left it, and signedFile is then not touched.
  h.SignedFileLogin = [this](const QString &xml, double challenge, QString &signedFile) {
    FPZLogin->XmlFile = xml;
    FPZLogin->ChallengeTime = challenge;
    if (FPZLogin->exec() != QDialog::Accepted)
      return false;
    signedFile = FPZLogin->SignedFile;
    return true;
  };
  h.ChooseCertificate = [this](QString &tp) {
    // The member is looked up at each call, so it can be set after this window is built. Until
    // then the user gets a notice, and the false returned reads as no certificate chosen.
    if (ChooseCertificate)
      return ChooseCertificate(tp);
    MessageDlgs().bsMessageDlg(
        QStringLiteral("Okno wyboru certyfikatu KSeF nie jest jeszcze dostępne w tej wersji "
                       "programu."),
        TMsgDlgType::mtInformation, {TMsgDlgBtn::mbOK}, TKsefClient::KCaption);
    return false;
  };
  resize(820, 600);
}

TfrmKsefClient::~TfrmKsefClient()
{
  // The other hooks capture this window and would be called on a destroyed object, so they are
  // replaced by empty ones. Sleep is copied into the new set before the old one is overwritten.
  FClient.Hooks = TKsefConsoleHooks{.Sleep = FClient.Hooks.Sleep};
}

QWidget *TfrmKsefClient::MakeStatusPage()
{
  auto *p = new QWidget(this);
  auto *l = new QVBoxLayout(p);
  auto *head = new QHBoxLayout;
  head->addWidget(new QLabel(QStringLiteral("Status konta KSeF"), p));
  head->addStretch(1);
  head->addWidget(new QLabel(QStringLiteral("Metoda logowania"), p));
  cmbKsefAuthType = new QComboBox(p);
  // Wide enough for a kept method of another version too.
  cmbKsefAuthType->setSizeAdjustPolicy(QComboBox::AdjustToContents);
  cmbKsefAuthType->addItems(
      {QStringLiteral("Podpis elektroniczny"), QStringLiteral("Certyfikat KSeF")});
  // activated comes from a choice by the user and not from a change made in code, so
  // SelectNumberKeeping in showEvent does not write the setting back. A choice is saved at once,
  // not when the window closes.
  connect(cmbKsefAuthType, &QComboBox::activated, this, [this] {
    if (TVariableList *reg = RegMain()) {
      reg->SetInteger(QStringLiteral("KsefAuthType"), NumberKeeping(cmbKsefAuthType));
      reg->Save();
    }
  });
  head->addWidget(cmbKsefAuthType);
  l->addLayout(head);
  txtStatus = new QPlainTextEdit(p);
  txtStatus->setReadOnly(true);
  l->addWidget(txtStatus, 1);

  auto *buttons = new QHBoxLayout;
  btnStatusRefresh = new QPushButton(QStringLiteral("Odśwież"), p);
  connect(btnStatusRefresh, &QPushButton::clicked, this, [this] { btnStatusRefreshClick(); });
  btnVerifyWaiting = new QPushButton(QStringLiteral("Zweryfikuj oczekujące dokumenty"), p);
  connect(btnVerifyWaiting, &QPushButton::clicked, this, [this] { btnVerifyWaitingClick(); });
  btnKsefWebsite = new QToolButton(p);
  btnKsefWebsite->setText(QStringLiteral("Strona główna KSeF"));
  // With MenuButtonPopup a click on the button runs its own action and only the arrow opens the
  // menu; btnRun uses InstantPopup because it has nothing but a menu.
  btnKsefWebsite->setPopupMode(QToolButton::MenuButtonPopup);
  auto *web = new QMenu(btnKsefWebsite);
  web->addAction(QStringLiteral("Aplikacja Podatnika"), this,
                 [this] { AplikacjaPodatnika1Click(); });
  btnKsefWebsite->setMenu(web);
  connect(btnKsefWebsite, &QToolButton::clicked, this, [this] { btnKsefWebsiteClick(); });
  btnLogin = new QToolButton(p);
  btnLogin->setText(QStringLiteral("Zaloguj"));
  btnLogin->setPopupMode(QToolButton::MenuButtonPopup);
  auto *login = new QMenu(btnLogin);
  // Runs outside Busy, so the window stays on the page it is on, and errors have to be caught
  // here.
  login->addAction(QStringLiteral("Wyloguj"), this, [this] {
    try {
      FClient.TaskLogout();
    } catch (const std::exception &e) {
      ShowError(e);
    }
  });
  btnLogin->setMenu(login);
  connect(btnLogin, &QToolButton::clicked, this, [this] { btnLoginClick(); });
  btnClose = new QPushButton(QStringLiteral("Zamknij"), p);
  connect(btnClose, &QPushButton::clicked, this, &QWidget::close);
  // The list type is spelled out because the buttons are of two classes, from which the compiler
  // could not deduce one common pointer type.
  for (QWidget *w : std::initializer_list<QWidget *>{btnStatusRefresh, btnVerifyWaiting,
                                                     btnKsefWebsite, btnLogin})
    buttons->addWidget(w);
  buttons->addStretch(1);
  buttons->addWidget(btnClose);
  l->addLayout(buttons);
  return p;
}

QWidget *TfrmKsefClient::MakeLogPage()
{
  auto *p = new QGroupBox(QStringLiteral("Szczegóły komunikacji"), this);
  auto *l = new QVBoxLayout(p);
  mmoLog = new QPlainTextEdit(p);
  mmoLog->setReadOnly(true);
  mmoLog->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  mmoLog->setLineWrapMode(QPlainTextEdit::NoWrap);
  mmoLog->setFont(FixedPitchFont(10));
  QPalette pal = mmoLog->palette();
  // The colours are set for all three groups; otherwise white text could meet the default
  // background when the window loses focus or is disabled.
  for (QPalette::ColorGroup g : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
    pal.setColor(g, QPalette::Base, QColor(128, 0, 0));
    pal.setColor(g, QPalette::Text, Qt::white);
  }
  mmoLog->setPalette(pal);
  l->addWidget(mmoLog, 1);
  cmbCommand = new QComboBox(p);
  cmbCommand->setEditable(true);
  // The combo box would add the text by itself on Enter; RunTypedCommand keeps the history
  // instead, without duplicates and with the newest first.
  cmbCommand->setInsertPolicy(QComboBox::NoInsert);
  cmbCommand->lineEdit()->setPlaceholderText(QStringLiteral("polecenie govlink, np. getsessions"));
  connect(cmbCommand->lineEdit(), &QLineEdit::returnPressed, this, [this] { RunTypedCommand(); });
  l->addWidget(cmbCommand);
  return p;
}

QWidget *TfrmKsefClient::MakeSessionsPage()
{
  auto *p = new QWidget(this);
  auto *l = new QVBoxLayout(p);
  auto *buttons = new QHBoxLayout;
  auto *seller = new QPushButton(QStringLiteral("Faktury sprzedażowe w KSeF"), p);
  auto *buyer = new QPushButton(QStringLiteral("Faktury zakupowe w KSeF"), p);
  connect(seller, &QPushButton::clicked, this, [this] { btnKseFInvoicesSellerClick(); });
  connect(buyer, &QPushButton::clicked, this, [this] { btnKseFInvoicesBuyerClick(); });
  buttons->addWidget(seller);
  buttons->addWidget(buyer);
  buttons->addStretch(1);
  l->addLayout(buttons);
  auto *box = new QGroupBox(QStringLiteral("Ostatnio wysłane faktury"), p);
  auto *bl = new QVBoxLayout(box);
  trvSessions = new QTreeWidget(box);
  trvSessions->setHeaderHidden(true);
  bl->addWidget(trvSessions);
  l->addWidget(box, 1);
  return p;
}

QWidget *TfrmKsefClient::MakeCertsPage()
{
  auto *p = new QWidget(this);
  auto *l = new QHBoxLayout(p);
  lsvCerts = new QTreeWidget(p);
  lsvCerts->setRootIsDecorated(false);
  lsvCerts->setHeaderLabels({QStringLiteral("Nazwa"), QStringLiteral("Numer seryjny"),
                             QStringLiteral("Typ"), QStringLiteral("Ważny od"),
                             QStringLiteral("Ważny do")});
  connect(lsvCerts, &QTreeWidget::itemSelectionChanged, this, [this] { lsvCertsClick(); });
  l->addWidget(lsvCerts, 2);
  auto *details = new QVBoxLayout;
  details->addWidget(new QLabel(QStringLiteral("Szczegóły certyfikatu"), p));
  txtCertInfo = new QPlainTextEdit(p);
  txtCertInfo->setReadOnly(true);
  details->addWidget(txtCertInfo, 1);
  auto *buttons = new QHBoxLayout;
  for (const char *caption : {"Unieważnij certyfikat", "Nowy certyfikat", "Pobierz certyfikat"}) {
    auto *b = new QPushButton(QString::fromUtf8(caption), p);
    // Certificates are managed in the certificate window; these stay off.
    b->setEnabled(false);
    buttons->addWidget(b);
    CertButtons << b;
  }
  details->addLayout(buttons);
  l->addLayout(details, 1);
  return p;
}

// Also reached when the client opens the window through Hooks.ShowConsole while it is hidden: page
// 0 is shown and the timer started then too. A client wanting another page or no login check has
// to call ShowPage or StopStatusTimer after ShowConsole.
void TfrmKsefClient::showEvent(QShowEvent *e)
{
  QWidget::showEvent(e);
  CenterOver(this, FMainWindow);
  int type = 0;
  try {
    if (TVariableList *reg = RegMain(); reg && reg->Exists(QStringLiteral("KsefAuthType")))
      type = reg->GetInteger(QStringLiteral("KsefAuthType"));
  } catch (const std::exception &) {
    // edited from outside into no number: shown as the default, kept unless chosen
  }
  // A method of another version is shown as its number and kept unless one is chosen.
  SelectNumberKeeping(cmbKsefAuthType, type);
  ShowPage(0);
  Timer1->start();
  // Trimming is done on showing only, so the log may grow past the limit while the window stays
  // open. With a limit of 300 and 1000 lines, the cursor selects from block 0 to the start of
  // block 701, and blocks 701 to 999 remain.
  QTextDocument *doc = mmoLog->document();
  const int count = doc->blockCount();
  if (count > KLogLinesKept) {
    // Lines 0 to count - 300 go, which leaves the newest 299.
    QTextCursor c(doc->findBlockByNumber(0));
    c.setPosition(doc->findBlockByNumber(count - KLogLinesKept + 1).position(),
                  QTextCursor::KeepAnchor);
    c.removeSelectedText();
  }
  mmoLog->verticalScrollBar()->setValue(mmoLog->verticalScrollBar()->maximum());
}

// A plain QWidget does not close on Escape as a QDialog does, so the key is handled here. Closing
// only hides the window, and its log and lists are there at the next showing.
void TfrmKsefClient::keyPressEvent(QKeyEvent *e)
{
  if (e->key() == Qt::Key_Escape) {
    close();
    return;
  }
  QWidget::keyPressEvent(e);
}

// setChecked does not emit clicked, so checking the button does not call back here. The range test
// guards the button list; the stacked widget itself ignores an index it does not have.
void TfrmKsefClient::ShowPage(int Page)
{
  ntbKsefClient->setCurrentIndex(Page);
  if (Page >= 0 && Page < FPageButtons.size())
    FPageButtons[Page]->setChecked(true);
}

int TfrmKsefClient::CurrentPage() const
{
  return ntbKsefClient->currentIndex();
}

void TfrmKsefClient::AppendLog(const QStringList &Lines)
{
  for (const QString &l : Lines)
    mmoLog->appendPlainText(l);
}

void TfrmKsefClient::ShowError(const std::exception &e)
{
  MessageDlgs().bsMessageDlg(QString::fromUtf8(e.what()), TMsgDlgType::mtError, {TMsgDlgBtn::mbOK},
                             TKsefClient::KCaption);
}

void TfrmKsefClient::ShowStatus()
{
  txtStatus->setPlainText(FClient.StatusLines().join(QLatin1Char('\n')));
}

void TfrmKsefClient::RefreshStatus()
{
  FClient.CheckLogin();
  ShowStatus();
}

// Shows the log page while Work runs, then goes to EndPage on success and on failure alike. An
// error is shown here and not passed on, so the caller's next statement runs either way; put what
// depends on success inside Work. The cursor is restored before ShowError, or the message box
// would come up under the wait cursor.
void TfrmKsefClient::Busy(int EndPage, const std::function<void()> &Work)
{
  ShowPage(1);
  QApplication::setOverrideCursor(Qt::WaitCursor);
  try {
    Work();
  } catch (const std::exception &e) {
    ShowPage(EndPage);
    QApplication::restoreOverrideCursor();
    ShowError(e);
    return;
  }
  ShowPage(EndPage);
  QApplication::restoreOverrideCursor();
}

void TfrmKsefClient::btnStatusRefreshClick()
{
  Busy(0, [this] {
    FClient.CheckLogin();
    if (FClient.LoggedIn()) {
      FillSessions();
      FillCertificates();
    } else {
      // Tree and parser lists are emptied together: a certificate row is an index into
      // Parser().Certificates, and one without the other would show stale data.
      trvSessions->clear();
      FClient.Parser().Sessions.clear();
      lsvCerts->clear();
      FClient.Parser().Certificates.clear();
    }
    ShowStatus();
  });
}

// The counters are for display and start at 1, with invoices numbered anew in each session: the
// second invoice of the third session reads "Faktura 2." under "Sesja 3.".
void TfrmKsefClient::FillSessions()
{
  trvSessions->clear();
  const QList<TKsefSessionNode> nodes = FClient.RefreshSessions();
  int i = 1;
  for (const TKsefSessionNode &n : nodes) {
    auto *s = new QTreeWidgetItem(trvSessions);
    // The number goes in by a separate arg, the texts together in one call. That way a "%3" that
    // happens to stand inside one of the texts is not taken for a placeholder.
    s->setText(0, QStringLiteral("Sesja %1. %2 %3")
                      .arg(i++)
                      .arg(kwdt::DateText(n.Session.created), n.Session.statusDescription));
    s->setIcon(0, SessionIcon);
    s->setData(0, Qt::UserRole, n.Session.referenceNumber);
    int j = 1;
    for (const TKsefInvoiceInfo &inv : n.Invoices) {
      auto *f = new QTreeWidgetItem(s);
      f->setText(
          0, QStringLiteral("Faktura %1. %2. %3. %4")
                 .arg(j++)
                 .arg(inv.invoiceNumber, kwdt::DateText(inv.invoicingDate), inv.statusDescription));
      f->setIcon(0, InvoiceIcon);
      f->setData(0, Qt::UserRole, inv.referenceNumber);
    }
  }
  trvSessions->expandAll();
}

// If the client reports no success, the list stays empty, since it is cleared before the request.
void TfrmKsefClient::FillCertificates()
{
  lsvCerts->clear();
  if (!FClient.RefreshCertificates())
    return;
  const QList<TKsefCertListItem> &certs = FClient.Parser().Certificates;
  for (qsizetype i = 0; i < certs.size(); ++i) {
    const TKsefCertListItem &c = certs[i];
    auto *it =
        new QTreeWidgetItem(lsvCerts, {c.name, c.certificateSerialNumber, c.certType,
                                       kwdt::DateText(c.validFrom), kwdt::DateText(c.validTo)});
    it->setIcon(0, c.status == QLatin1String("Active") ? ActiveCertIcon : OtherCertIcon);
    // The row keeps the position in Parser().Certificates and not a copy, so whatever refills that
    // list must fill these rows again.
    it->setData(0, Qt::UserRole, int(i));
  }
}

// Serves both a change of selection and the arrival on the page, so it must cope with an empty
// list and with no row selected; "(brak)" and "(nie wybrano)" stand for these two.
void TfrmKsefClient::lsvCertsClick()
{
  txtCertInfo->clear();
  if (lsvCerts->topLevelItemCount() == 0) {
    txtCertInfo->appendPlainText(QStringLiteral("(brak)"));
    return;
  }
  const QList<QTreeWidgetItem *> sel = lsvCerts->selectedItems();
  const int index = sel.isEmpty() ? -1 : sel.first()->data(0, Qt::UserRole).toInt();
  const QList<TKsefCertListItem> &certs = FClient.Parser().Certificates;
  // Checked against the parser's list as it is now, not as it was when the rows were made. With
  // three certificates, 0 to 2 pass; -1, for no selection, and 3 end in "(nie wybrano)".
  if (index < 0 || index >= certs.size()) {
    txtCertInfo->appendPlainText(QStringLiteral("(nie wybrano)"));
    return;
  }
  const TKsefCertListItem &c = certs[index];
  const QStringList lines{QStringLiteral("Środowisko KSeF: ") + KsefEnvironmentName(Environment()),
                          QString(),
                          QStringLiteral("Dane certyfikatu:"),
                          QStringLiteral(" - numer seryjny: ") + c.certificateSerialNumber,
                          QStringLiteral(" - nazwa: ") + c.name,
                          QStringLiteral(" - typ: ") + c.certType,
                          QStringLiteral(" - ostatnio użyty: ") + kwdt::DateTimeText(c.lastUseDate),
                          QStringLiteral(" - wnioskowany: ") + kwdt::DateTimeText(c.requestDate),
                          QStringLiteral(" - status: ") + KsefCertStatusLabel(c.status),
                          QStringLiteral(" - nazwa podmiotu: ") + c.commonName,
                          QStringLiteral(" - typ identyfikatora: ") + c.subjectIdentifierType,
                          QStringLiteral(" - identyfikator: ") + c.subjectIdentifierValue,
                          QStringLiteral(" - ważny od: ") + kwdt::DateTimeText(c.validFrom),
                          QStringLiteral(" - ważny do: ") + kwdt::DateTimeText(c.validTo)};
  txtCertInfo->setPlainText(lines.join(QLatin1Char('\n')));
}

// If DoLogin throws, ShowStatus below it is skipped, and Busy returns to the status page and
// reports the error.
void TfrmKsefClient::btnLoginClick()
{
  Busy(0, [this] {
    FClient.DoLogin(false);
    ShowStatus();
  });
}

void TfrmKsefClient::btnVerifyWaitingClick()
{
  Busy(0, [this] {
    // VerifyConnection is set from outside and may be empty. A missing or closed connection is
    // thrown, not shown here, so Busy reports it like a failure of the client, after leaving the
    // log page.
    TDbConnection *c = VerifyConnection ? VerifyConnection() : nullptr;
    if (!c || !c->Connected())
      throw Exception(QStringLiteral("Brak połączenia z bazą danych."));
    FClient.VerifyWaiting(*c);
  });
}

void TfrmKsefClient::DownloadInvoices(const QString &SubjectType)
{
  // The browser opens on what is stored, whatever the download's outcome.
  Busy(2, [this, &SubjectType] {
    FClient.RefreshInvoicesMetadata(VerifyConnection ? VerifyConnection() : nullptr, SubjectType);
  });
  if (ShowInvoices)
    ShowInvoices(SubjectType);
}

// In KSeF queries Subject1 is the seller's side of an invoice and Subject2 the buyer's; the same
// value goes to the download and to the invoice browser.
void TfrmKsefClient::btnKseFInvoicesSellerClick()
{
  DownloadInvoices(QStringLiteral("Subject1"));
}

void TfrmKsefClient::btnKseFInvoicesBuyerClick()
{
  DownloadInvoices(QStringLiteral("Subject2"));
}

// The address follows the configured environment, read at each click, so a changed setting needs
// no new window.
void TfrmKsefClient::AplikacjaPodatnika1Click()
{
  try {
    ShellOpenUrl(QUrl(KsefAppBaseUrl(Environment())));
  } catch (const std::exception &e) {
    ShowError(e);
  }
}

void TfrmKsefClient::btnKsefWebsiteClick()
{
  ShellOpenUrl(QUrl(KsefWebsiteUrl()));
}

// Runs what was typed as a govlink command and puts it at the top of the history. That happens
// before the run, so a failed command can be picked again and corrected.
void TfrmKsefClient::RunTypedCommand()
{
  const QString text = cmbCommand->currentText().trimmed();
  if (text.isEmpty())
    return;
  // An earlier equal entry is removed first: with a, b, c in the list, typing c gives c, a, b. The
  // comparison is case-sensitive, so entries differing in case are kept apart.
  const int known = cmbCommand->findText(text);
  if (known >= 0)
    cmbCommand->removeItem(known);
  cmbCommand->insertItem(0, text);
  // Changing the items can move the current index and put an entry's text into the edit line; both
  // are reset so that the line is empty for the next command.
  cmbCommand->setCurrentIndex(-1);
  cmbCommand->clearEditText();
  // Split as a shell would, but no shell runs it.
  const QStringList args = QProcess::splitCommand(text);
  try {
    FClient.RunClientCommand(args);
  } catch (const std::exception &e) {
    ShowError(e);
  }
}
