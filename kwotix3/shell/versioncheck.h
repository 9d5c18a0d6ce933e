#pragma once

#include <QString>
#include <QUrl>

// Where the version check asks and how. The address is the registry value
// "VersionCheckUrl" of the list "Main" when that is an https address, else
// Url; TLS is always verified (CaFile adds a trusted CA file, for tests).
struct TVersionCheckSettings
{
  QString Url = QStringLiteral("https://kwotix.tervane.example/api/wersja");
  // Opened when the answer names no page about the new version.
  QString DownloadPage = QStringLiteral("https://kwotix.tervane.example/pobierz/");
  QString CaFile;
  int TimeoutMs = 15000;
  // The next try after the endpoint could not be reached.
  int RetryIntervalMs = 300000;
};
TVersionCheckSettings &VersionCheckSettings();

// The endpoint's address as configured.
QString VersionCheckAddress();
// The request: the address with sw=kw3, ver=major.minor.build and run.
QUrl VersionCheckRequestUrl(const QString &Address, int Major, int Minor, int Build, int Run);
