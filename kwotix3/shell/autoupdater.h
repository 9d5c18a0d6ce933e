#pragma once

#include <QString>

#include <cstdint>
#include <functional>

using TDownloadProgressEvent = std::function<void(int64_t ADownloaded, int64_t ATotal)>;

// One update: the installer is downloaded into the "update" folder of the
// data folder, checked against the SHA-256 the version check gave and
// started once this program has ended.
class TAutoUpdater
{
public:
  // Downloads Url into Path, reporting progress; raises with the reason.
  using TDownloadFile =
      std::function<void(const QString &Url, const QString &Path, TDownloadProgressEvent Progress)>;

  QString LastError;
  QString InstallerLocalPath;
  TDownloadProgressEvent OnProgress;
  TDownloadFile DownloadFile;
  // The process whose end the installer waits for (0: this program).
  int64_t WaitForPid = 0;
  // The installer was downloaded but not started: no checksum came with it.
  bool DownloadedOnly = false;

  // True when the installer waits for the program to end, which the caller
  // must now do. False with LastError saying why (empty, with
  // DownloadedOnly, when the file was kept without a checksum to check).
  bool DownloadAndInstall(const QString &AVersion, const QString &AFileURL,
                          const QString &ASha256 = QString());

  // "kwotix_setup_" + the version with "_" for ".", "new" when blank; empty
  // for a version text with other characters than letters, digits, ". _ -".
  static QString InstallerFileName(const QString &AVersion);
  // Lower-case hex SHA-256 of a file, empty when it cannot be read.
  static QString FileSha256(const QString &Path);
};
