#include <QApplication>
#include <QDir>
#include <QMessageBox>

#include "core/anydacmodule.h"
#include "core/dbsettingsmanager.h"
#include "core/helptopics.h"
#include "core/ui/frmhtmlviewer.h"
#include "docwindows/dokloader.h"
#include "docwindows/ksefdoctasks.h"
#include "docwindows/ui/frmnewdok.h"
#include "docwindows/ui/vrreportdokform.h"
#include "einvoice/ksefclient.h"
#include "einvoice/ksefdocenvsource.h"
#include "einvoice/ksefutils.h"
#include "einvoice/ui/frmksefclient.h"
#include "masterdata/stawki.h"
#include "masterdata/ui/dictwindow.h"
#include "masterdata/ui/frmkurs.h"
#include "masterdata/ui/frmwaluty.h"
#include "masterdata/ui/masterdatawindows.h"
#include "masterdata/walutytable.h"
#include "platform/instancelink.h"
#include "platform/singleinstance.h"
#include "printing/ui/frmprintselect.h"
#include "printing/ui/vrqprinter.h"
#include "shell/applog.h"
#include "shell/appstartup.h"
#include "shell/cmdswitch.h"
#include "shell/messagedlg.h"
#include "shell/qttranslations.h"
#include "shell/shelllinks.h"
#include "shell/ui/frmmain.h"
#include "shell/ui/programprinter.h"

#include <cstdio>
#include <memory>

namespace {

const QString KMutexName = QStringLiteral("TervaneKwotix3Running");
// How long a second start waits for the running instance's answer; the
// answer comes from the socket's own thread, however busy the window is.
constexpr int KHandOverTimeoutMs = 5000;

// A second start: hands every parameter to the running instance and ends.
int HandOver(const QStringList &params)
{
  QString error;
  if (SendToRunningInstance(SingleInstanceServerName(KMutexName),
                            MakeHandOverText(params, QDir::currentPath()), KHandOverTimeoutMs,
                            error))
    return 0;
  const QString text =
      QStringLiteral("Program Kwotix 3 jest już uruchomiony, ale nie można się z nim połączyć "
                     "(%1). Parametry nie zostały przekazane: %2")
          .arg(error, params.isEmpty() ? QStringLiteral("(brak)") : params.join(u' '));
  std::fprintf(stderr, "%s\n", text.toLocal8Bit().constData());
  QMessageBox::warning(nullptr, QStringLiteral("Kwotix 3"), text);
  return 2;
}

// Start-up and shutdown go on when a KSeF task fails; the log keeps why.
void Logged(const std::function<void()> &task)
{
  try {
    task();
  } catch (const std::exception &e) {
    LogInfo(QStringLiteral("KsefClient"), QString::fromUtf8(e.what()));
  }
}

} // namespace

int main(int argc, char **argv)
{
  QApplication app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("Kwotix 3"));
  QApplication::setOrganizationName(QStringLiteral("Tervane"));
  if (!InstallQtTranslations())
    std::fprintf(stderr, "Brak polskich tekstów Qt (qtbase_pl.qm).\n");
  QStringList params = QApplication::arguments();
  params.removeFirst();

  const auto mutex = CreateSingleInstanceMutex(KMutexName);
  if (mutex->AlreadyExists())
    return HandOver(params);
  if (!mutex->Owned())
    std::fprintf(stderr, "%s\n", mutex->ErrorText().toLocal8Bit().constData());
  // Listening from the first moment: a start that comes while this one is
  // still busy starting is answered at once and handled when the window is.
  TInstanceServer server;
  QString listenError;
  if (mutex->Owned() && !server.Listen(SingleInstanceServerName(KMutexName)))
    listenError = server.ErrorText();

  // The shell shows names that the e-invoicing layer above it defines.
  KsefEnvironmentNameHook() = [](const QString &env) { return KsefEnvironmentName(env); };
  RegisterHelpTopics();
  // Reports print on the program's one printer.
  vrUseQPrinter(&ProgramPrinter());
  TDictWindow::ShowHelpTopic() = [](const QString &key) { ShowHelpTopic(key); };
  // E-invoice documents link to the configured verification addresses.
  static const TKsefConfiguredDocEnv docEnv;
  SetKsefDocEnv(&docEnv);
  SetDocQuestion([](const QString &q) {
    return MessageDlgs().bsMessageDlg(q, TMsgDlgType::mtConfirmation,
                                      {TMsgDlgBtn::mbYes, TMsgDlgBtn::mbNo}) == mrYes;
  });
  TfrmMain w;
  w.CommandLine = params;
  w.RegisterWindow(QStringLiteral("TfrmWaluty"), [&w](int) {
    return AnyDacModule() ? ShowFrmWaluty(&w, AnyDacModule()->MainADConnection) : 0;
  });
  RegisterMasterDataWindows(w);
  RegisterPrintSelect(w);
  RegisterNewDok(w);
  RegisterDokWindows();
  // Amounts take their currency's format from the database as soon as it is open.
  AttachSharedWalutyTable(w.Startup().AppData());
  // Printed rate names come from the VAT-rate dictionary.
  SetVatRateNames(&Stawki());
  TKsefClient ksef;
  // The document windows reach the console's sending and status tasks.
  SetKsefDocTasks(&ksef);
  w.Ksef.TaskInit = [&ksef](const QString &env) { Logged([&] { ksef.TaskInit(env); }); };
  w.Ksef.TaskLogin = [&ksef] { Logged([&] { ksef.TaskLogin(true); }); };
  w.KsefLogout = [&ksef] { ksef.TaskLogout(); };
  // The console window, made once; its tasks show and hide it.
  TfrmKsefClient console(ksef, &w);
  console.VerifyConnection = []() -> TDbConnection * {
    return AnyDacModule() ? &AnyDacModule()->MainADConnection : nullptr;
  };
  w.RegisterWindow(QStringLiteral("TfrmKsefClient"), [&console](int) {
    console.show();
    console.raise();
    console.activateWindow();
    return int(mrNone);
  });
  // Documents opened from files and blobs: the rate question and QR pictures.
  TDokLoader::DefaultAskKurs() = [&w](TDokSprzedazy &d) {
    TfrmKurs dlg(&w);
    dlg.UstawKursDokumentu(d);
  };
  TDokLoader::DefaultMakeQRCode() = [&ksef](const QString &text, const QString &file) {
    ksef.TaskMakeQRCode(text, file);
  };
  w.CheckWebsite = [&w] { w.RunVersionCheck(); };
  w.UpdaterDownload = [&ksef](const QString &url, const QString &path,
                              TDownloadProgressEvent progress) {
    // The console's progress event stays the updater's afterwards.
    ksef.Runner.OnProgress = std::move(progress);
    ksef.TaskDownloadFile(url, path);
  };

  if (mutex->Owned()) {
    w.ServeInstanceLink(server);
    if (!listenError.isEmpty())
      LogInfo(QStringLiteral("frmMain"),
              QStringLiteral("Nie można przyjmować parametrów kolejnych uruchomień: ") +
                  listenError);
  }
  w.show();
  return QApplication::exec();
}
