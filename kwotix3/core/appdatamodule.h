#pragma once

#include "core/anydacmodule.h"
#include "core/appschema.h"
#include "platform/dbscript.h"

#include <QSet>
#include <QString>

#include <functional>

class TDbSettingsManager;

// The application's data module: its schema scripts, the callbacks through
// which the database manager creates, seeds and upgrades the application's
// tables, and the operations on them. It owns no connection; it works on
// the manager's main connection.
class TAppDataModule
{
public:
  explicit TAppDataModule(TDbSettingsManager *Settings = nullptr);
  virtual ~TAppDataModule();
  TAppDataModule(const TAppDataModule &) = delete;
  TAppDataModule &operator=(const TAppDataModule &) = delete;

  // The create scripts of the two engines, one section a table, and the
  // tables the SQLite upgrade steps create anew.
  TDbScript scrCreate;
  TDbScript scrCreateMysql;
  TDbScript scrUpdate;
  // Both create scripts in one, each section keeping its engine's text, as
  // the manager takes one script for every connection.
  TDbScript scrCreateAll;

  // The create script of an engine; another engine raises "Nieprawidłowy
  // typ połączenia.".
  TDbScript &CreateScriptFor(const QString &DriverBaseId);

  // Hands the manager the create script and this module's callbacks.
  void Attach(TAnyDacModule &Manager);
  TAnyDacModule *Manager() const { return FManager; }

  void CreateTableCallback(TDbConnection &ADCommand, const QString &aSql, const QString &aTable);
  void UpdateTablesCallback(TDbConnection &ADCommand, bool IsMain, const QString &DriverBaseId,
                            bool &BackupMade);

  // The version upgrades stop at (fixtures of older layouts stop early).
  int TargetVersion = KAppDbVersion;

  // Log lines of the module and its upgrade (source, text); the shell sends
  // them to the program log.
  std::function<void(const QString &, const QString &)> OnLogInfo;
  // Traces every statement an upgrade step runs (tests cut a step short).
  std::function<void(const QString &)> OnUpdateStatement;

  void LogInfo(const QString &Source, const QString &Text);

  // Names and number prefixes of document types (the document model's
  // table, which lies above this library; the shell sets them).
  std::function<QString(int)> DokTypeNameOf;
  std::function<QString(int)> DokTypePrefixOf;
  // The symbol a scheme of a type gets when it has none: the type's name,
  // with " (bez VAT)" for the kinds without VAT.
  QString DefaultSchemeSymbol(int DokTyp) const;

  // Fills empty symbols of every numbering scheme on the connection.
  virtual void AutoUpdateEmptySymbolsInTableNumer(TDbConnection &c);

protected:
  TDbSettingsManager *SettingsManager() const;
  void CheckNotNewer(TDbConnection &c);

  TDbSettingsManager *FSettings;
  TAnyDacModule *FManager = nullptr;
  QSet<QString> FCreatedTables;
};

TAppDataModule *AppDataModule();
void SetAppDataModule(TAppDataModule *module);
