// The main window's version check: the request to the maker's endpoint, the
// offer of a newer build and the update's download.
#include "core/settings.h"
#include "core/ui/frminstallmariadb.h"
#include "platform/httpclient.h"
#include "shell/applog.h"
#include "shell/autoupdater.h"
#include "shell/messagedlg.h"
#include "shell/ui/frmaboutbox.h"
#include "shell/ui/frmmain.h"
#include "shell/ui/shellopen.h"
#include "shell/versioncheck.h"
#include "shell/webcommdata.h"

#include <QApplication>
#include <QFileInfo>
#include <QProgressDialog>
#include <QTimer>
#include <QUrl>

namespace {

const QString KSource = QStringLiteral("tmrWebsiteCommTimer");

} // namespace

// Asks the server once and waits for the answer. No answer or a status from 300 up starts the
// timer for another try, 201 to 299 is only logged, and anything lower is read as the answer.
void TfrmMain::RunVersionCheck()
{
  const TVersionCheckSettings &cfg = VersionCheckSettings();
  const TSettings *ps = ProgramSettings();
  const QUrl url = VersionCheckRequestUrl(VersionCheckAddress(), FAboutBox->VersionMajor,
                                          FAboutBox->VersionMinor, FAboutBox->VersionBuild,
                                          ps ? ps->IloscUruchomien : 0);
  // The fully encoded form has spaces and non-ASCII characters as percent codes, as a request line
  // needs them. The same text goes into the log.
  const QString address = url.toString(QUrl::FullyEncoded);
  THttpRequest request;
  request.Url = address;
  request.Headers = {"Accept: text/html,application/json,*/*",
                     "User-Agent: Mozilla/3.0 (compatible; Indy Library)"};
  request.TimeoutMs = cfg.TimeoutMs;
  request.CaFile = cfg.CaFile;
  const THttpReply reply = HttpPerform(request);
  const QString failed = QStringLiteral("Nie można pobrać danych z serwera: ") + address;
  if (!reply.Answered || reply.Status >= 300) {
    // Not reached (or refused as the request failed): once more later.
    LogInfo(KSource, failed + (reply.Answered ? QStringLiteral(" (HTTP %1)").arg(reply.Status)
                                              : QStringLiteral(" (") + reply.Error + u')'));
    // tmrWebsiteCommTimer stopped the timer before the check, so it has to be started again here.
    // Each failure leads to one further try.
    tmrWebsiteComm->setInterval(cfg.RetryIntervalMs);
    tmrWebsiteComm->start();
    return;
  }
  if (reply.Status >= 201) {
    LogInfo(KSource, failed);
    return;
  }

  const QString body = QString::fromUtf8(reply.Body);
  LogInfo(KSource, body);
  // A shared object: OfferNewVersion reads the version text, file address and checksum from it
  // instead of getting them as arguments.
  TWebCommData &data = WebCommData();
  if (ParseWebCommAnswer(
          data, body, [](const QString &line) { LogInfo(QStringLiteral("JSONParser1"), line); })) {
    LogInfo(KSource, QStringLiteral("Kwotix3VerText") + data.Kwotix3VerText);
    QString page = data.Kwotix3UpgradeUrl;
    // An address that is not https is logged and dropped, and the configured download page takes
    // its place, so OfferNewVersion does not receive the rejected one.
    if (!page.isEmpty() && !TWebCommData::IsHttpsUrl(page)) {
      LogInfo(KSource,
              QStringLiteral("Pominięto adres strony, który nie jest adresem https: ") + page);
      page.clear();
    }
    if (page.isEmpty())
      page = cfg.DownloadPage;
    // Only major version 3 counts, and then the build number alone decides. With build 120
    // running, 3 with build 125 is offered, while 3 with build 120 or any build of major version 4
    // is not.
    if (data.Kwotix3VerMajor == 3 && FAboutBox->VersionBuild < data.Kwotix3VerBuild)
      OfferNewVersion(page);
  }
  // Looked at even if the answer above could not be parsed. An address that is not https leaves
  // the one the install form already has.
  if (!data.MariaDBInstallUrl.isEmpty()) {
    if (TWebCommData::IsHttpsUrl(data.MariaDBInstallUrl))
      TfrmInstallMariaDb::DeliveredInstallUrl() = data.MariaDBInstallUrl;
    else
      LogInfo(KSource, QStringLiteral("Pominięto adres instalatora MariaDB, który nie jest "
                                      "adresem https: ") +
                           data.MariaDBInstallUrl);
  }
}

void TfrmMain::OfferNewVersion(const QString &Page)
{
  const TWebCommData &data = WebCommData();
  QString fileUrl = data.Kwotix3FileUrl;
  if (!fileUrl.isEmpty() && !TWebCommData::IsHttpsUrl(fileUrl)) {
    LogInfo(KSource,
            QStringLiteral("Pominięto adres pliku instalacyjnego, który nie jest adresem https: ") +
                fileUrl);
    // With the address emptied the offer falls back to opening the web page; nothing is
    // downloaded.
    fileUrl.clear();
  }
  const QString build = QString::number(data.Kwotix3VerBuild);
  // All values go into one arg() call, which fills the places in a single pass. A percent sign
  // followed by a digit in the delivered change log is therefore not taken for another place.
  const QString msg =
      !fileUrl.isEmpty()
          ? QStringLiteral(
                "Ukazała się nowa wersja programu (%1). \r\nNajważniejsze zmiany:\r\n\r\n"
                "%2\r\n\r\nCzy chcesz zaktualizować program do nowej wersji teraz?\r\n"
                "Adres url pliku instalacyjnego to: %3\r\n\r\nKliknięcie Tak "
                "spowoduje pobranie i otwarcie pliku instalacyjnego.")
                .arg(data.Kwotix3VerText, data.Kwotix3ChangeLog, fileUrl)
          : QStringLiteral("Ukazała się nowa wersja programu (%1). Czy chcesz sprawdzić więcej "
                           "informacji na temat aktualizacji i pobrać nową wersję programu?. "
                           "\r\n\r\nKliknięcie Tak spowoduje otwarcie strony internetowej.")
                .arg(data.Kwotix3VerText);
  // The build number is part of both keys, so an answer remembered for build 120 does not silence
  // the question for build 121.
  const int answer = MessageDlgs().bsMessageDlgShowAgain(
      msg, TMsgDlgType::mtInformation, {TMsgDlgBtn::mbYes, TMsgDlgBtn::mbNo},
      QStringLiteral("DLG_SA_OpenNewAppVers") + build,
      QStringLiteral("ANSWER_OpenNewAppVers") + build, mrNo);
  if (answer != mrYes)
    return;
  if (fileUrl.isEmpty()) {
    ShellOpenUrl(QUrl(Page));
    return;
  }

  // Made at the first download and kept, so a later one uses the same dialog.
  if (!dlgProgress) {
    dlgProgress = new QProgressDialog(this);
    dlgProgress->setObjectName(QStringLiteral("dlgProgress"));
    dlgProgress->setWindowTitle(QStringLiteral("Pobieranie pliku"));
    dlgProgress->setLabelText(QStringLiteral("Pobrano"));
    dlgProgress->setWindowFlag(Qt::WindowStaysOnTopHint);
    dlgProgress->setMinimumDuration(0);
    // Without these two the dialog would reset and hide itself on reaching the maximum, while
    // DownloadAndInstall may still be busy. It is hidden explicitly afterwards.
    dlgProgress->setAutoReset(false);
    dlgProgress->setAutoClose(false);
    dlgProgress->setCancelButton(nullptr);
  }
  // UpdaterProgress changes the range to the size of the file, so a reused dialog has to be set
  // back first.
  dlgProgress->setRange(0, 100);
  dlgProgress->setValue(0);
  TAutoUpdater updater;
  updater.OnProgress = [this](int64_t done, int64_t total) { UpdaterProgress(done, total); };
  updater.DownloadFile = UpdaterDownload;
  updater.WaitForPid = UpdaterWaitForPid;
  const bool started =
      updater.DownloadAndInstall(data.Kwotix3VerText, fileUrl, data.Kwotix3FileSha256);
  dlgProgress->hide();
  // The window is not closed from inside the check. tmrWebsiteCommTimer sees the flag once
  // everything here has returned and closes it then.
  if (started) {
    DoTerminate = true;
    return;
  }
  // The file is there but was not started, so the user is told where it lies. If there is neither
  // a file nor an error text, the method ends without a message.
  if (updater.DownloadedOnly) {
    MessageDlgs().bsMessageDlg(
        QStringLiteral("Pobrano plik instalacyjny nowej wersji:\r\n%1\r\n\r\nSerwer nie podał "
                       "sumy kontrolnej SHA-256 tego pliku, dlatego program go nie uruchomi. "
                       "Sprawdź pochodzenie pliku i uruchom go samodzielnie.")
            .arg(updater.InstallerLocalPath),
        TMsgDlgType::mtWarning, {TMsgDlgBtn::mbOK}, windowTitle());
    // The folder, not the file: opening the file could run it.
    ShellOpenUrl(QUrl::fromLocalFile(QFileInfo(updater.InstallerLocalPath).absolutePath()));
  } else if (!updater.LastError.isEmpty()) {
    MessageDlgs().bsMessageDlg(QStringLiteral("Błąd aktualizacji. ") + updater.LastError,
                               TMsgDlgType::mtError, {TMsgDlgBtn::mbOK}, windowTitle());
  }
}

void TfrmMain::UpdaterProgress(int64_t ADownloaded, int64_t ATotal)
{
  // QProgressDialog counts in int, which ends at 2147483647, so large sizes are shown in thousands
  // of bytes. A total of 250000000 with 50000000 done becomes 250000 and 50000, the same share.
  if (ATotal > 1000000) {
    ADownloaded /= 1000;
    ATotal /= 1000;
  }
  if (dlgProgress) {
    // A total of 0 or less means the size is not known, and the dialog is hidden rather than
    // showing a wrong share. A count beyond the total is cut to it, since a value out of range
    // would be ignored.
    if (ATotal > 0) {
      dlgProgress->setRange(0, int(ATotal));
      dlgProgress->setValue(int(qBound<int64_t>(0, ADownloaded, ATotal)));
      dlgProgress->show();
    } else {
      dlgProgress->hide();
    }
  }
  // DownloadAndInstall does not return to the event loop between these calls, so the windows are
  // repainted from here.
  QCoreApplication::processEvents();
}
