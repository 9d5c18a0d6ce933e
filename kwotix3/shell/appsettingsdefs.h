#pragma once

class TDbSettingsManager;
class TDBSettings;
class TRegSettings;
class TSettings;
class TSettingsManager;
class TVariableList;

// The application's keys of the settings lists with their types and
// defaults; the settings manager calls these after declaring its own.

// RegMain: the KSeF login switches.
void DefineRegSettings(TSettingsManager &SettingsManager, TRegSettings &ARegSettings);
// DbMain only (the second database's list gets nothing): the application's
// keys, many of them defaulting to the older settings object.
void DefineDbSettings(TDbSettingsManager &SettingsManager, TDBSettings &ADBSettings);

// The DbMain declarations themselves, for a given settings object (none:
// its defaults), start count, program version and date.
void DeclareAppDbKeys(TVariableList &List, const TSettings *Seed, int StartsCount,
                      int ShortVersionInfo, double Today);
