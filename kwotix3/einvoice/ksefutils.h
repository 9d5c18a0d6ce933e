#pragma once

#include "core/formatsettings.h"
#include "core/pathtool.h"

#include <QString>

class TVariableList;

// The KSeF environments the program knows: "TEST", "DEMO" and "PROD", exact
// and case-sensitive. Any other text raises with the Polish message.
QString KsefEnvironmentName(const QString &env);
// Public base addresses of the environment, "https://host/"; callers append
// their path directly. Registry settings "KsefQrBaseUrl<ENV>" and
// "KsefAppBaseUrl<ENV>" replace the defaults (an https address; a closing "/"
// is added when missing, anything else falls back to the default).
QString KsefQrBaseUrl(const QString &env);
QString KsefAppBaseUrl(const QString &env);
// The defaults of the six address settings, for the list that declares them.
QString KsefDefaultQrBaseUrl(const QString &env);
QString KsefDefaultAppBaseUrl(const QString &env);
// Declares the six address settings with their defaults where missing.
void DefineKsefAddressSettings(TVariableList &RegMain);

// ISO 8601 date and time, brought to UTC, as days since 1899-12-30. False for
// anything it cannot read (Value is then 0).
bool ParseIso8601DateTime(const QString &text, double &Value);
// A UTC date-time to the local time of the current zone; unchanged when the
// value cannot be converted.
double UtcToLocalTime(double utc);
// Every date-time of govlink's results goes through here: ISO 8601 texts
// become local time; otherwise year-month-day (the settings' date separator)
// with an optional " hours:minutes[:seconds]" is read as local time as it
// stands; 0 for what neither reading takes, the empty text included.
double ParseKsefDateTime(const QString &text, const TFormatSettings &fs);

// govlink's data folder ("Tervane"/"govlink" in the local application data),
// where its configuration and "output.json" live. Made at first use.
TPathTool &KsefClientPathTool();
