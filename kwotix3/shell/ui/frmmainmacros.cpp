// The main window's side of the shell: the document file type registered at
// every start and the macros that reach it over the instance socket.
#include "platform/instancelink.h"
#include "shell/applog.h"
#include "shell/cmdswitch.h"
#include "shell/fileassociation.h"
#include "shell/messagedlg.h"
#include "shell/ui/frmmain.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

#include <exception>

QString TfrmMain::DdeServiceName()
{
  return QFileInfo(QCoreApplication::applicationFilePath()).completeBaseName();
}

void TfrmMain::RegisterDocFileType()
{
  TFileAssociation fa;
  fa.Name = QStringLiteral("kwotix3.dokument");
  fa.Description = QStringLiteral("Dokument programu Kwotix 3");
  fa.Exts = {QStringLiteral("kw3")};
  fa.IconIndex = 1;
  fa.AddFileOpen();
  fa.AddFilePrint();
  fa.AskOverride = [](const QString &caption, const QString &text) {
    return MessageDlgs().bsMessageDlg(text, TMsgDlgType::mtConfirmation,
                                      {TMsgDlgBtn::mbYes, TMsgDlgBtn::mbNo}, caption) == mrYes;
  };
  fa.OnLog = [](const QString &line) { LogInfo(QStringLiteral("frmMain"), line); };
  try {
    fa.RegisterAssociation(KDdeTopic, true);
  } catch (const std::exception &e) {
    ShowMessage(QStringLiteral("Nie można zarejestrować typu plików \".kw3\": ") +
                    QString::fromUtf8(e.what()),
                QMessageBox::Warning);
  }
}

void TfrmMain::ShellDdeServerConvExecuteMacro(const QStringList &Msg, const QString &CallerFolder)
{
  for (const QString &line : Msg) {
    AppLog().AddLine(line);
    QString cmd, a1, a2;
    if (!ParseDdeMacroLine(line, cmd, a1, a2))
      continue;
    // A relative name counts from the sender's folder, not from ours.
    const bool takesFile = cmd.compare(QLatin1String("Open"), Qt::CaseInsensitive) == 0 ||
                           cmd.compare(QLatin1String("Print"), Qt::CaseInsensitive) == 0;
    if (takesFile && !a1.isEmpty() && !CallerFolder.isEmpty())
      a1 = QDir::cleanPath(QDir(CallerFolder).absoluteFilePath(a1));
    ExecuteShellCommand(cmd, a1, a2);
  }
}

void TfrmMain::ServeInstanceLink(TInstanceServer &Server)
{
  Server.OnMessage = [this](const QString &text) { HandOverReceived(text); };
  Server.SetMacroConversation(DdeServiceName(), KDdeTopic);
  // Hand-overs wait while a box or a dialog is open (their notices would
  // stack inside it) and while the database is at work.
  Server.HoldWhile = [] { return QApplication::activeModalWidget() != nullptr; };
  Server.OnMacro = [this](const TInstanceMacro &m) {
    ShellDdeServerConvExecuteMacro(m.Lines, m.CallerFolder);
  };
}
