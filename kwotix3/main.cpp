#include <QApplication>
#include <QDir>
#include <QMessageBox>

#include "core/anydacmodule.h"
#include "core/dbsettingsmanager.h"
#include "core/helptopics.h"
#include "core/ui/frmhtmlviewer.h"
#include "docwindows/dokloader.h"
#include "einvoice/ksefclientrunner.h"
#include "einvoice/ksefdocenvsource.h"
#include "einvoice/ksefdownloadtask.h"
#include "einvoice/ksefqrcode.h"
#include "einvoice/ksefutils.h"
#include "masterdata/stawki.h"
#include "masterdata/ui/dictwindow.h"
#include "masterdata/ui/frmkurs.h"
#include "masterdata/ui/frmwaluty.h"
#include "masterdata/ui/masterdatawindows.h"
#include "masterdata/walutytable.h"
#include "platform/instancelink.h"
#include "platform/singleinstance.h"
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
// How long a second start keeps trying while the first is still starting.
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

// The KSeF console's tasks that start-up and shutdown need, on the runner.
void RunKsef(TKsefClientRunner &runner, const QStringList &args)
{
  QStringList log;
  try {
    runner.RunClientCommand(args, log);
  } catch (const std::exception &e) {
    log << QString::fromUtf8(e.what());
  }
  for (const QString &l : log)
    LogInfo(QStringLiteral("KsefClient"), l);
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
  // Amounts take their currency's format from the database as soon as it is open.
  AttachSharedWalutyTable(w.Startup().AppData());
  // Printed rate names come from the VAT-rate dictionary.
  SetVatRateNames(&Stawki());
  TKsefClientRunner ksef;
  w.Ksef.TaskInit = [&ksef](const QString &env) {
    RunKsef(ksef, {QStringLiteral("init"), QStringLiteral("-e"), env});
  };
  w.Ksef.TaskLogin = [&ksef] {
    TDbSettingsManager *m = DbSettingsManager();
    TDBSettings *db = m ? m->DbMain() : nullptr;
    const QString nip = db && db->Exists(QStringLiteral("SprzedNIP"))
                            ? db->GetString(QStringLiteral("SprzedNIP"))
                            : QString();
    if (!nip.isEmpty())
      RunKsef(ksef, {QStringLiteral("login"), QStringLiteral("-i"), nip});
  };
  w.KsefLogout = [&ksef] { RunKsef(ksef, {QStringLiteral("logout")}); };
  // Documents opened from files and blobs: the rate question and QR pictures.
  TDokLoader::DefaultAskKurs() = [&w](TDokSprzedazy &d) {
    TfrmKurs dlg(&w);
    dlg.UstawKursDokumentu(d);
  };
  TDokLoader::DefaultMakeQRCode() = [&ksef](const QString &text, const QString &file) {
    QStringList log;
    TaskMakeQRCode(ksef, text, file, log);
    for (const QString &l : log)
      LogInfo(QStringLiteral("KsefClient"), l);
  };
  w.CheckWebsite = [&w] { w.RunVersionCheck(); };
  w.UpdaterDownload = [&ksef](const QString &url, const QString &path,
                              TDownloadProgressEvent progress) {
    // The console's progress event stays the updater's afterwards.
    ksef.OnProgress = std::move(progress);
    QStringList log;
    struct TFlush
    {
      QStringList &Lines;
      ~TFlush()
      {
        for (const QString &l : Lines)
          LogInfo(QStringLiteral("KsefClient"), l);
      }
    } flush{log};
    TaskDownloadFile(ksef, url, path, log);
  };

  TInstanceServer server;
  if (mutex->Owned()) {
    w.ServeInstanceLink(server);
    if (!server.Listen(SingleInstanceServerName(KMutexName)))
      LogInfo(QStringLiteral("frmMain"),
              QStringLiteral("Nie można przyjmować parametrów kolejnych uruchomień: ") +
                  server.ErrorText());
  }
  w.show();
  return QApplication::exec();
}
