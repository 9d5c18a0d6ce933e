#pragma once

#include <QString>

#include <functional>

class TAnyDacModule;
class TAppDataModule;
class TKsefEnvironment;
class TMainDbHooks;
class TRegSettings;

// The import of the older generation's database ("Kwotix 2") into the
// current one: from the tools menu, at a new database's first opening and
// at start-up. An older SQLite file is copied into "kopie_zap" beside the
// current database and restored over it (the older file is only read); an
// older MySQL-family database is dumped and the dump run against the
// current server database.
class TKwotix2Import
{
public:
  TKwotix2Import(TAnyDacModule &Module, TAppDataModule &App, TRegSettings &Reg, TMainDbHooks &Hooks,
                 TKsefEnvironment &Ksef);

  // The tools menu's import.
  void ImportFromTools();
  // At a new database's first opening: the transfer of the older dBase data
  // offered and run, and the older SQLite file copied for the restore the
  // start-up runs next.
  void PrepareAtFirstOpening();
  // At start-up, after the database manager opened, when the import was
  // agreed to.
  void StartupImport();

  // The older program runs only on Windows: never here.
  static bool IsKW2Running() { return false; }

  // The name of the temporary definition of the older server database.
  static const QString KTempConnDef;

  std::function<void()> ProcessMessages;
  // The folder the transfer window proposes for the older generation's
  // dBase data, and that window shown modally (both set by the layer that
  // has it).
  std::function<QString()> DbfTransferFolder;
  std::function<void()> RunDbfTransfer;

private:
  void ImportMySql();
  void ImportSqlite();
  // The older SQLite file copied into "kopie_zap" beside the current one.
  void CopyOlderSqlite();
  void SetImportedNow();

  TAnyDacModule &FModule;
  TAppDataModule &FApp;
  TRegSettings &FReg;
  TMainDbHooks &FHooks;
  TKsefEnvironment &FKsef;
};
