#pragma once

#include "core/anydacmodule.h"
#include "core/appdatamodule.h"
#include "core/dbsettingsmanager.h"

#include <QString>

#include <memory>

class TSettings;

// The main window's part of start-up and shutdown that needs no widget: the
// settings manager over the program's registry key, the per-user data folder
// and the database manager. Owns the manager and the module and makes them
// the program's global ones for as long as it lives.
class TAppStartup
{
public:
  static const QString RegKey; // "Software\Tervane\kwotix3"

  // Creates, loads and saves the settings and sets the data folder.
  // onShowMessage is in place before anything is loaded, so what loading has
  // to tell (a settings file kept aside) reaches the user.
  explicit TAppStartup(TShowMessageEvent onShowMessage = {});
  // Closes the database, then saves the settings.
  ~TAppStartup();
  TAppStartup(const TAppStartup &) = delete;
  TAppStartup &operator=(const TAppStartup &) = delete;

  TDbSettingsManager &Settings() { return *FSettings; }
  TAnyDacModule &Module() { return *FModule; }
  TAppDataModule &AppData() { return *FAppData; }
  QString DataFolder() const;
  // The program's folder (the shipped print-language files).
  static QString AppFolder();

  // Where errors of opening and the database manager's own messages go.
  TShowMessageEvent OnShowMessage;

  // Opens the stored connection, or defines and creates the default SQLite
  // database on the first start. A failure is reported through
  // OnShowMessage and leaves the program without a database. Returns
  // whether the main connection is open.
  bool OpenDatabase();
  // Closes the main connection; a failure is reported, never raised.
  void CloseDatabase();

private:
  void Report(const QString &text, TMsgDlgType type);
  std::unique_ptr<TSettings> FProgramSettings;
  std::unique_ptr<TDbSettingsManager> FSettings;
  std::unique_ptr<TAnyDacModule> FModule;
  std::unique_ptr<TAppDataModule> FAppData;
};
