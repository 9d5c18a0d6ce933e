#include "shell/ui/frmmain.h"

#include "core/usermessage.h"
#include "shell/appstartup.h"

#include <QCloseEvent>
#include <QMdiArea>
#include <QMetaObject>
#include <QShowEvent>

namespace {
QMessageBox::Icon IconOf(TMsgDlgType type)
{
  switch (type) {
  case TMsgDlgType::mtWarning:
    return QMessageBox::Warning;
  case TMsgDlgType::mtError:
    return QMessageBox::Critical;
  case TMsgDlgType::mtConfirmation:
    return QMessageBox::Question;
  case TMsgDlgType::mtInformation:
    break;
  }
  return QMessageBox::Information;
}
} // namespace

TfrmMain::TfrmMain(QWidget *parent) : QMainWindow(parent)
{
  setWindowTitle(QStringLiteral("Kwotix 3"));
  FMdiArea = new QMdiArea(this);
  setCentralWidget(FMdiArea);
  resize(1024, 700);

  FStartup = std::make_unique<TAppStartup>();
  FStartup->OnShowMessage = [this](const QString &text, TMsgDlgType type) {
    ShowMessage(text, IconOf(type));
  };
  SetErrorMessageHook([this](const QString &text) { ShowMessage(text, QMessageBox::Critical); });
}

TfrmMain::~TfrmMain()
{
  SetErrorMessageHook(nullptr);
  // Closes the database and saves the settings; messages of that go nowhere
  // once the window is going.
  FStartup->OnShowMessage = nullptr;
  FStartup.reset();
}

void TfrmMain::ShowMessage(const QString &text, QMessageBox::Icon icon)
{
  if (MessageBoxHook) {
    MessageBoxHook(text, icon);
    return;
  }
  QMessageBox box(icon, windowTitle(), text, QMessageBox::Ok, this);
  box.exec();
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
  FStartup->OpenDatabase();
  emit StartupFinished();
}

void TfrmMain::closeEvent(QCloseEvent *event)
{
  FStartup->CloseDatabase();
  QMainWindow::closeEvent(event);
}
