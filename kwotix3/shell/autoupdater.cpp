/*
 * Fetches an installer, verifies it and queues it to run after a process has ended.
 * DownloadAndInstall first checks the address, the version text and that a downloader is set, so a
 * refused request touches no file. It then downloads, compares checksums, marks the file
 * executable and hands it to StartAfterExit. The outcome is read from the return value together
 * with LastError and DownloadedOnly, which each call resets.
 */
#include "shell/autoupdater.h"

#include "core/pathtool.h"
#include "platform/startafterexit.h"
#include "shell/webcommdata.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>

#include <exception>

// "1.2.3" gives "kwotix_setup_1_2_3"; the empty result for a refused version is what makes
// DownloadAndInstall stop before it builds a path.
QString TAutoUpdater::InstallerFileName(const QString &AVersion)
{
  QString v = AVersion.trimmed();
  if (!v.isEmpty() && !TWebCommData::IsSafeVersionText(v))
    return {};
  v.replace(u'.', u'_');
  if (v.isEmpty())
    v = QStringLiteral("new");
  return QStringLiteral("kwotix_setup_") + v;
}

QString TAutoUpdater::FileSha256(const QString &Path)
{
  QFile f(Path);
  if (!f.open(QIODevice::ReadOnly))
    return {};
  QCryptographicHash h(QCryptographicHash::Sha256);
  if (!h.addData(&f))
    return {};
  return QString::fromLatin1(h.result().toHex());
}

bool TAutoUpdater::DownloadAndInstall(const QString &AVersion, const QString &AFileURL,
                                      const QString &ASha256)
{
  LastError.clear();
  InstallerLocalPath.clear();
  DownloadedOnly = false;

  if (!TWebCommData::IsHttpsUrl(AFileURL)) {
    LastError = QStringLiteral("Adres pliku instalacyjnego nie jest adresem https: ") + AFileURL;
    return false;
  }
  const QString name = InstallerFileName(AVersion);
  if (name.isEmpty()) {
    LastError = QStringLiteral("Nieprawidłowy numer wersji: ") + AVersion;
    return false;
  }
  const QString folder = PathTool().LocalAppData() + QStringLiteral("update/");
  InstallerLocalPath = folder + name;

  if (!DownloadFile) {
    LastError = QStringLiteral("Pobieranie plików nie jest dostępne.");
    return false;
  }
  try {
    DownloadFile(AFileURL, InstallerLocalPath, OnProgress);
    if (OnProgress)
      OnProgress(0, 0);
  } catch (const std::exception &e) {
    LastError = QStringLiteral("Blad pobierania: ") + QString::fromUtf8(e.what());
    // A failed download may leave part of a file behind, so it is removed before returning.
    QFile::remove(InstallerLocalPath);
    return false;
  }
  if (!QFileInfo(InstallerLocalPath).isFile()) {
    LastError = QStringLiteral("Pobrany plik nie istnieje.");
    return false;
  }

  // FileSha256 gives lower-case hex, so the expected sum is brought to the same form.
  const QString expected = ASha256.trimmed().toLower();
  if (expected.isEmpty()) {
    DownloadedOnly = true;
    return false;
  }
  const QString actual = FileSha256(InstallerLocalPath);
  // A file that cannot be read gives an empty sum, which differs from the non-empty expected one
  // and so also ends here.
  if (actual != expected) {
    QFile::remove(InstallerLocalPath);
    LastError = QStringLiteral("Suma kontrolna SHA-256 pobranego pliku (%1) nie zgadza się z "
                               "podaną przez serwer (%2). Plik został usunięty.")
                    .arg(actual, expected);
    return false;
  }

  QString error;
  if (!QFile::setPermissions(InstallerLocalPath,
                             QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner)) {
    error = QStringLiteral("nie można oznaczyć pliku jako wykonywalnego.");
  } else if (StartAfterExit(WaitForPid > 0 ? WaitForPid : QCoreApplication::applicationPid(),
                            InstallerLocalPath, {}, folder, error)) {
    return true;
  }
  // Reached when setting permissions or queuing fails; the verified installer stays on disk.
  LastError = QStringLiteral("Błąd uruchomienia aktualizacji. ") + error;
  return false;
}
