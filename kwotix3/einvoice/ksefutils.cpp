/*
 * Keeps the table of KSeF environments with their web addresses, and turns date texts into
 * day-count values. An address is looked up by environment, and a usable setting then takes the
 * place of the table's default. Date texts go first through the ISO 8601 reader, whose UTC result
 * is moved to local time, and only if that fails through a plainer reading taken as local. Path
 * settings for govlink live in one shared object made on demand.
 */
#include "einvoice/ksefutils.h"

#include "core/datetimeconv.h"
#include "core/exception.h"
#include "core/helpers.h"
#include "core/settingsmanager.h"
#include "core/variablelist.h"

#include <QDateTime>

#include <cmath>

namespace {

struct TKsefEnvironment
{
  const char *Id;
  const char *Name;
  const char *QrBaseUrl;
  const char *AppBaseUrl;
};

// The addresses the service publishes for each environment.
const TKsefEnvironment kEnvironments[] = {
    {"TEST", "Testowe", "https://qr-test.ksef.mf.gov.pl/", "https://ap-test.ksef.mf.gov.pl/"},
    {"DEMO", "Przedprodukcyjne (demo)", "https://qr-demo.ksef.mf.gov.pl/",
     "https://ap-demo.ksef.mf.gov.pl/"},
    {"PROD", "Produkcyjne", "https://qr.ksef.mf.gov.pl/", "https://ap.ksef.mf.gov.pl/"},
};

// The reference points into the static table, so it stays valid for the whole run.
const TKsefEnvironment &FindEnvironment(const QString &env)
{
  for (const TKsefEnvironment &e : kEnvironments)
    if (env == QLatin1String(e.Id))
      return e;
  throw Exception(QString::fromUtf8("Nieprawidłowy wyróżnik środowiska KSeF: ") + env);
}

// A configured address replaces the default only when it is https.
QString ConfiguredUrl(const QString &key, const QString &fallback)
{
  TSettingsManager *m = SettingsManager();
  if (!m || !m->RegMain().Exists(key))
    return fallback;
  QString url = m->RegMain().GetString(key).trimmed();
  if (!url.startsWith(QLatin1String("https://")) || url.size() <= 8)
    return fallback;
  if (!url.endsWith(QLatin1Char('/')))
    url += QLatin1Char('/');
  return url;
}

// A number of the text, or -1.
int NumberOr(const QString &s, int fallback)
{
  // The caller picks the fallback: -1 marks an unreadable date or time part, while 0 makes an
  // unreadable zone part count as no offset.
  bool ok = false;
  const int v = s.toInt(&ok);
  return ok ? v : fallback;
}

} // namespace

QString KsefEnvironmentName(const QString &env)
{
  return QString::fromUtf8(FindEnvironment(env).Name);
}

QString KsefDefaultQrBaseUrl(const QString &env)
{
  return QLatin1String(FindEnvironment(env).QrBaseUrl);
}

QString KsefDefaultAppBaseUrl(const QString &env)
{
  return QLatin1String(FindEnvironment(env).AppBaseUrl);
}

QString KsefQrBaseUrl(const QString &env)
{
  // The default is worked out first, so an unknown environment raises even if a setting with such
  // a name exists.
  return ConfiguredUrl(QStringLiteral("KsefQrBaseUrl") + env, KsefDefaultQrBaseUrl(env));
}

QString KsefAppBaseUrl(const QString &env)
{
  return ConfiguredUrl(QStringLiteral("KsefAppBaseUrl") + env, KsefDefaultAppBaseUrl(env));
}

void DefineKsefAddressSettings(TVariableList &RegMain)
{
  for (const TKsefEnvironment &e : kEnvironments) {
    const QString env = QLatin1String(e.Id);
    // A value already present is left alone, so the user's own address survives.
    if (!RegMain.Exists(QStringLiteral("KsefQrBaseUrl") + env))
      RegMain.SetString(QStringLiteral("KsefQrBaseUrl") + env, QLatin1String(e.QrBaseUrl));
    if (!RegMain.Exists(QStringLiteral("KsefAppBaseUrl") + env))
      RegMain.SetString(QStringLiteral("KsefAppBaseUrl") + env, QLatin1String(e.AppBaseUrl));
  }
}

bool ParseIso8601DateTime(const QString &text, double &Value)
{
  // Set before the first check, so that each return of false leaves 0.
  Value = 0;
  qsizetype t = text.indexOf(QLatin1Char('T'));
  if (t < 0)
    t = text.indexOf(QLatin1Char('t'));
  if (t < 0)
    return false;

  // The search starts at the "T"; otherwise the hyphens of the date would be taken for a negative
  // offset.
  qsizetype zone = text.indexOf(QLatin1Char('Z'), t);
  if (zone < 0)
    zone = text.indexOf(QLatin1Char('+'), t);
  if (zone < 0)
    zone = text.indexOf(QLatin1Char('-'), t + 1);

  // For "2024-05-10T12:30:15.25+02:00" t is 10 and zone is 22, which gives "2024-05-10",
  // "12:30:15" with the fraction "25", and "+02:00".
  const QString datePart = text.left(t);
  QString timePart = zone < 0 ? text.mid(t + 1) : text.mid(t + 1, zone - t - 1);
  const QString zonePart = zone < 0 ? QString() : text.mid(zone);
  QString fracPart;
  if (const qsizetype dot = timePart.indexOf(QLatin1Char('.')); dot >= 0) {
    fracPart = timePart.mid(dot + 1);
    timePart.truncate(dot);
  }

  if (datePart.size() < 10)
    return false;
  const int year = NumberOr(datePart.mid(0, 4), -1);
  const int month = NumberOr(datePart.mid(5, 2), -1);
  const int day = NumberOr(datePart.mid(8, 2), -1);
  if (year < 0 || month < 1 || day < 1)
    return false;

  if (timePart.size() < 8)
    return false;
  const int hours = NumberOr(timePart.mid(0, 2), -1);
  const int minutes = NumberOr(timePart.mid(3, 2), -1);
  const int seconds = NumberOr(timePart.mid(6, 2), -1);
  if (hours < 0 || minutes < 0 || seconds < 0)
    return false;

  // The divisor follows the number of digits, so leading zeros count: "25" gives 25/100 = 0.25 and
  // "050" gives 50/1000 = 0.05. A fraction that cannot be read stays 0 and does not fail the whole
  // text.
  double fraction = 0;
  if (!fracPart.isEmpty()) {
    const QString f = fracPart.trimmed();
    bool ok = false;
    const qlonglong v = f.toLongLong(&ok);
    if (ok && v >= 0)
      fraction = double(v) / std::pow(10.0, double(f.size()));
  }

  // Catches days the month does not have, such as 30 February.
  const QDate date(year, month, day);
  if (!date.isValid())
    return false;
  double value =
      kwdt::FromQDate(date) + (hours * 3600.0 + minutes * 60.0 + seconds + fraction) / 86400.0;

  if (zonePart.isEmpty() || zonePart.startsWith(QLatin1Char('Z'))) {
    Value = value;
    return true;
  }
  int sign;
  if (zonePart.startsWith(QLatin1Char('+')))
    sign = 1;
  else if (zonePart.startsWith(QLatin1Char('-')))
    sign = -1;
  else
    return false;
  const QString rest = zonePart.mid(1);
  int zh, zm;
  // Takes "02:00", "0200" and "02" alike; the short form has no minutes.
  if (rest.contains(QLatin1Char(':'))) {
    zh = NumberOr(rest.mid(0, 2), 0);
    zm = NumberOr(rest.mid(3, 2), 0);
  } else {
    zh = NumberOr(rest.mid(0, 2), 0);
    zm = rest.size() < 4 ? 0 : NumberOr(rest.mid(2, 2), 0);
  }
  // The offset is taken away to reach UTC: 12:00 at +02:00 becomes 10:00, and 12:00 at -05:00
  // becomes 17:00.
  Value = value - sign * (zh * 3600.0 + zm * 60.0) / 86400.0;
  return true;
}

double UtcToLocalTime(double utc)
{
  const QDateTime fields = kwdt::ToQDateTime(utc);
  if (!fields.isValid())
    return utc;
  // The same date and time are relabelled as UTC without a shift, so toLocalTime finds the offset
  // in force at that moment, summer time included.
  const QDateTime asUtc(fields.date(), fields.time(), Qt::UTC);
  const QDateTime local = asUtc.toLocalTime();
  if (!local.isValid())
    return utc;
  // The offset is added to the value itself, so sub-millisecond fractions stay.
  return utc + local.offsetFromUtc() / 86400.0;
}

double ParseKsefDateTime(const QString &text, const TFormatSettings &fs)
{
  double v = 0;
  // An ISO text without a zone counts as UTC here, so it is shifted to local time as well.
  if (ParseIso8601DateTime(text, v))
    return UtcToLocalTime(v);

  const QString s = text.trimmed();
  if (s.isEmpty())
    return 0;
  const qsizetype blank = s.indexOf(QLatin1Char(' '));
  QString datePart = blank < 0 ? s : s.left(blank);
  if (fs.DateSeparator != u'-')
    datePart.replace(fs.DateSeparator, u'-');
  const std::optional<QDate> date = TryStrToDateFixed(datePart);
  if (!date)
    return 0;
  QTime time(0, 0);
  if (blank >= 0) {
    const QStringList hms = s.mid(blank + 1).trimmed().split(QLatin1Char(':'));
    // "14:05" is taken with 0 seconds. A time part that cannot be read gives 0 for the whole
    // value; the date is not kept alone.
    if (hms.size() < 2 || hms.size() > 3)
      return 0;
    int f[3] = {0, 0, 0};
    for (qsizetype i = 0; i < hms.size(); ++i) {
      bool ok = false;
      f[i] = hms[i].toInt(&ok);
      if (!ok)
        return 0;
    }
    time = QTime(f[0], f[1], f[2]);
    if (!time.isValid())
      return 0;
  }
  return kwdt::FromQDateTime(QDateTime(*date, time));
}

TPathTool &KsefClientPathTool()
{
  // Built once, with both names set before any caller sees it, and never deleted, so the reference
  // holds until the program ends.
  static TPathTool *tool = [] {
    auto *t = new TPathTool();
    t->SetVendorName(QStringLiteral("Tervane"));
    t->SetAppName(QStringLiteral("govlink"));
    return t;
  }();
  return *tool;
}
