#include "shell/ui/frmmain.h"

#include "core/ui/dbmessages.h"
#include "core/ui/frmdbexplorer.h"
#include "core/ui/frmdbmanager.h"
#include "core/usermessage.h"
#include "shell/applog.h"
#include "shell/appstartup.h"
#include "shell/maindbhooks.h"
#include "shell/messagedlg.h"
#include "shell/ui/customfrmdok.h"
#include "shell/ui/frmaboutbox.h"
#include "shell/ui/frmsettings.h"
#include "shell/ui/frmsettingsbrowser.h"
#include "shell/ui/frmsettwizard.h"
#include "shell/ui/messageboxpresenter.h"
#include "shell/ui/programprinter.h"

#include <QAction>
#include <QCloseEvent>
#include <QDir>
#include <QHBoxLayout>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMetaObject>
#include <QPlainTextEdit>
#include <QShowEvent>
#include <QSplitter>
#include <QTabBar>
#include <QTabWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <utility>

TfrmMain::TfrmMain(QWidget *parent) : QMainWindow(parent)
{
  setWindowTitle(QStringLiteral("Kwotix 3"));
  FPresenter = std::make_unique<TMessageBoxPresenter>(this);
  // Tests put a presenter of their own in place before the window exists.
  if (!MessageDlgs().Presenter())
    MessageDlgs().SetPresenter(FPresenter.get());

  FSplitter = new QSplitter(Qt::Vertical, this);
  pnlHidden = new QWidget(FSplitter);
  pnlHidden->setObjectName(QStringLiteral("pnlHidden"));
  auto *hiddenLayout = new QVBoxLayout(pnlHidden);
  hiddenLayout->setContentsMargins(0, 0, 0, 0);
  mmoLog = new QPlainTextEdit(pnlHidden);
  mmoLog->setObjectName(QStringLiteral("mmoLog"));
  mmoLog->setReadOnly(true);
  mmoLog->setLineWrapMode(QPlainTextEdit::NoWrap);
  hiddenLayout->addWidget(mmoLog);
  for (const QString &line : AppLog().Lines())
    mmoLog->appendPlainText(line);
  connect(&AppLog(), &TAppLog::LineAdded, mmoLog, &QPlainTextEdit::appendPlainText);
  CreateHiddenPanelButtons(pnlHidden);
  pnlHidden->hide();

  auto *docArea = new QWidget(FSplitter);
  auto *docLayout = new QVBoxLayout(docArea);
  docLayout->setContentsMargins(0, 0, 0, 0);
  docLayout->setSpacing(0);
  FTabRow = new QWidget(docArea);
  auto *tabLayout = new QHBoxLayout(FTabRow);
  tabLayout->setContentsMargins(0, 0, 0, 0);
  FTabBar = new QTabBar(FTabRow);
  FTabBar->setObjectName(QStringLiteral("tabDokumenty"));
  FTabBar->setDocumentMode(true);
  FTabBar->setExpanding(false);
  FNewTabButton = new QToolButton(FTabRow);
  FNewTabButton->setObjectName(QStringLiteral("btnNewTab"));
  FNewTabButton->setText(QStringLiteral("+"));
  tabLayout->addWidget(FTabBar);
  tabLayout->addWidget(FNewTabButton);
  tabLayout->addStretch();
  FTabRow->hide();
  FMdiArea = new QMdiArea(docArea);
  docLayout->addWidget(FTabRow);
  docLayout->addWidget(FMdiArea);
  FSplitter->addWidget(pnlHidden);
  FSplitter->addWidget(docArea);
  setCentralWidget(FSplitter);
  resize(1024, 700);

  CreateActions();
  CreateMenus();
  CreateToolBarAndStatus();
  connect(FNewTabButton, &QToolButton::clicked, Action(QStringLiteral("actFileNewQuick")),
          &QAction::trigger);
  connect(FTabBar, &QTabBar::currentChanged, this, [this](int index) {
    const QList<QMdiSubWindow *> subs = FMdiArea->subWindowList();
    if (index >= 0 && index < subs.size() && FMdiArea->activeSubWindow() != subs[index])
      FMdiArea->setActiveSubWindow(subs[index]);
  });
  connect(FMdiArea, &QMdiArea::subWindowActivated, this, [this](QMdiSubWindow *sub) {
    RebuildTabs();
    if (sub && qobject_cast<TCustomFrmDok *>(sub->widget()))
      MDIChildActivate();
    else if (!sub && FMdiArea->subWindowList().isEmpty())
      MDIChildClose(nullptr); // the last one closed; its deletion comes later
    else
      DokStatusChange();
    UpdateActions();
  });
  FAboutBox = std::make_unique<TfrmAboutBox>(this);
  // The settings windows of the shell itself.
  RegisterWindow(QStringLiteral("TfrmSettings"), [this](int Tag) {
    TfrmSettings dlg(this);
    // Tag 1: opened on the mail page (from the e-mail window).
    if (Tag == 1)
      for (int i = 0; i < dlg.Pages()->count(); ++i)
        if (dlg.Pages()->tabText(i) == u"Poczta")
          dlg.Pages()->setCurrentIndex(i);
    return dlg.exec() == QDialog::Accepted ? int(mrOk) : int(mrCancel);
  });
  FSettWizard = std::make_unique<TfrmSettWizard>(this);
  RegisterWindow(QStringLiteral("TfrmSettWizard"), [this](int) {
    return FSettWizard->exec() == QDialog::Accepted ? int(mrOk) : int(mrCancel);
  });
  RegisterWindow(QStringLiteral("TfrmSettInspector"), [this](int) {
    // Values of any list can be changed here: administrators only.
    if (!AdminToolEnabled(ViewState())) {
      ShowMessage(QStringLiteral("Inspektor ustawień jest dostępny tylko dla zalogowanego "
                                 "administratora."),
                  QMessageBox::Warning);
      return int(mrCancel);
    }
    auto *w = new TfrmInspect(this);
    w->show();
    return int(mrOk);
  });
  // The database windows; the main window has closed the documents first.
  DbMessageBox() = [](const QString &Msg, TMsgDlgType Type, bool YesNo, const QString &Caption) {
    if (YesNo)
      return MessageDlgs().bsMessageDlg(Msg, Type, {TMsgDlgBtn::mbYes, TMsgDlgBtn::mbNo},
                                        Caption) == mrYes;
    return MessageDlgs().bsMessageDlg(Msg, Type, {TMsgDlgBtn::mbOK}, Caption) == mrOk;
  };
  RegisterWindow(QStringLiteral("TfrmDbManager"), [this](int) {
    TfrmDBManager w(FStartup->Module(), this);
    w.exec();
    return int(mrOk);
  });
  RegisterWindow(QStringLiteral("TfrmDbExplorer"), [this](int) {
    TfrmDbExplorer w(&FStartup->Module().MainADConnection, this);
    w.exec();
    return int(mrOk);
  });
  FileDrop.AllowedFileExtensions = {QStringLiteral("kw2")};
  setAcceptDrops(true);
  // The action list is updated when the program is idle.
  auto *idle = new QTimer(this);
  idle->setInterval(250);
  connect(idle, &QTimer::timeout, this, &TfrmMain::UpdateActions);
  idle->start();

  // The hooks come first: loading the settings may have something to say.
  SetErrorMessageHook([this](const QString &text) { ShowMessage(text, QMessageBox::Critical); });
  FStartup = std::make_unique<TAppStartup>(
      [this](const QString &text, TMsgDlgType type) { ShowMessage(text, MessageBoxIcon(type)); });
  FDbHooks = std::make_unique<TMainDbHooks>(FStartup->Module(), FStartup->AppData(),
                                            FStartup->Settings(), Ksef);
  SetUpStartup();
  RegisterDocFileType();
  // The printer set-up of the last run; one that does not read is dropped.
  LoadPrinterSetup(ProgramPrinter(), PrinterSetupFileName());
}

TfrmMain::~TfrmMain()
{
  // Child windows go with the window; their signals must not reach it then.
  FMdiArea->disconnect(this);
  // Closed ones wait for their deletion and are no longer listed.
  for (QMdiSubWindow *sub : FMdiArea->findChildren<QMdiSubWindow *>()) {
    sub->disconnect(this);
    if (sub->widget())
      sub->widget()->disconnect(this);
  }
  // Windows kept for reuse (the dictionaries) follow the data module's shared
  // tables until they go: they go while it is still there.
  for (QWidget *w : findChildren<QWidget *>(Qt::FindDirectChildrenOnly))
    if (w->isWindow() && w != FAboutBox.get() && w != FSettWizard.get())
      delete w;
  SetErrorMessageHook(nullptr);
  DbMessageBox() = nullptr;
  if (MessageDlgs().Presenter() == FPresenter.get())
    MessageDlgs().SetPresenter(nullptr);
  // Closes the database and saves the settings; messages of that go nowhere
  // once the window is going.
  FStartup->OnShowMessage = nullptr;
  // The closing still logs the user out; the window is not updated then.
  FDbHooks->UpdateMainView = nullptr;
  FDbHooks->MainConnectionOpened = nullptr;
  FStartup->CloseDatabase();
  FDbHooks->Detach();
  FStartup.reset();
  FDbHooks.reset();
}

void TfrmMain::ShowMessage(const QString &text, QMessageBox::Icon icon)
{
  // Before the window is on screen the message waits for it.
  if (!FShown) {
    FPending.append({text, icon});
    return;
  }
  if (MessageBoxHook) {
    MessageBoxHook(text, icon);
    return;
  }
  MessageDlgs().bsMessageDlg(text, MsgDlgTypeOf(icon), {TMsgDlgBtn::mbOK}, windowTitle());
}

void TfrmMain::ToggleHiddenPanel()
{
  if (pnlHidden->isVisible()) {
    pnlHidden->hide();
    return;
  }
  pnlHidden->show();
  const int h = FSplitter->height();
  FSplitter->setSizes({h / 2, h - h / 2});
}

void TfrmMain::showEvent(QShowEvent *event)
{
  QMainWindow::showEvent(event);
  if (FShown)
    return;
  FShown = true;
  // Runs once the event loop has the window on screen.
  QMetaObject::invokeMethod(this, &TfrmMain::FormShow, Qt::QueuedConnection);
}
