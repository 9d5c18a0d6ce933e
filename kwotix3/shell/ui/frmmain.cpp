#include "shell/ui/frmmain.h"

#include "core/usermessage.h"
#include "shell/applog.h"
#include "shell/appstartup.h"
#include "shell/messagedlg.h"
#include "shell/ui/messageboxpresenter.h"

#include <QAction>
#include <QCloseEvent>
#include <QDir>
#include <QMdiArea>
#include <QMetaObject>
#include <QPlainTextEdit>
#include <QShowEvent>
#include <QSplitter>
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
  pnlHidden->hide();
  FMdiArea = new QMdiArea(FSplitter);
  FSplitter->addWidget(pnlHidden);
  FSplitter->addWidget(FMdiArea);
  setCentralWidget(FSplitter);
  resize(1024, 700);

  auto *actCtrlShiftQ = new QAction(this);
  actCtrlShiftQ->setObjectName(QStringLiteral("actCtrlShiftQ"));
  actCtrlShiftQ->setShortcut(QKeySequence(QStringLiteral("Ctrl+Shift+Q")));
  connect(actCtrlShiftQ, &QAction::triggered, this, &TfrmMain::ToggleHiddenPanel);
  addAction(actCtrlShiftQ);

  // The hooks come first: loading the settings may have something to say.
  SetErrorMessageHook([this](const QString &text) { ShowMessage(text, QMessageBox::Critical); });
  FStartup = std::make_unique<TAppStartup>(
      [this](const QString &text, TMsgDlgType type) { ShowMessage(text, MessageBoxIcon(type)); });
}

TfrmMain::~TfrmMain()
{
  SetErrorMessageHook(nullptr);
  if (MessageDlgs().Presenter() == FPresenter.get())
    MessageDlgs().SetPresenter(nullptr);
  // Closes the database and saves the settings; messages of that go nowhere
  // once the window is going.
  FStartup->OnShowMessage = nullptr;
  FStartup.reset();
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

void TfrmMain::FormShow()
{
  for (const auto &[text, icon] : std::exchange(FPending, {}))
    ShowMessage(text, icon);
  FStartup->OpenDatabase();
  emit StartupFinished();
}

void TfrmMain::closeEvent(QCloseEvent *event)
{
  FStartup->CloseDatabase();
  const QString folder = FStartup->DataFolder();
  if (QDir(folder).exists() && !AppLog().SaveToFile(folder + QStringLiteral("/applog.txt")))
    qWarning("The log could not be written to %s", qPrintable(folder));
  QMainWindow::closeEvent(event);
}
