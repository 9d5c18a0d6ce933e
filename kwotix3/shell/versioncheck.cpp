/*
 * Builds the version-check request from the configured or built-in address and the caller's
 * version numbers.
 */
#include "shell/versioncheck.h"

#include "core/settingsmanager.h"
#include "shell/webcommdata.h"

#include <QUrlQuery>

TVersionCheckSettings &VersionCheckSettings()
{
  static TVersionCheckSettings settings;
  return settings;
}

QString VersionCheckAddress()
{
  if (TSettingsManager *m = SettingsManager();
      m && m->RegMain().Exists(QStringLiteral("VersionCheckUrl"))) {
    const QString url = m->RegMain().GetString(QStringLiteral("VersionCheckUrl")).trimmed();
    // A configured value that is not https is passed over without a message and the built-in
    // address is used.
    if (TWebCommData::IsHttpsUrl(url))
      return url;
  }
  return VersionCheckSettings().Url;
}

QUrl VersionCheckRequestUrl(const QString &Address, int Major, int Minor, int Build, int Run)
{
  QUrl url(Address);
  // Starting from the address's own query keeps the parameters it already carries.
  QUrlQuery q(url);
  q.addQueryItem(QStringLiteral("sw"), QStringLiteral("kw3"));
  q.addQueryItem(QStringLiteral("ver"),
                 QStringLiteral("%1.%2.%3").arg(Major).arg(Minor).arg(Build));
  q.addQueryItem(QStringLiteral("run"), QString::number(Run));
  url.setQuery(q);
  return url;
}
