#pragma once

#include "core/anydacmodule.h"

#include <QString>

#include <functional>

class TAppDataModule;
class TDbSettingsManager;
class TKsefEnvironment;

// What the progress window of the database manager shows.
struct TDbProgressView
{
  QString Caption;
  QString Label;
  int Maximum = 1;
  int Position = 0;
  bool Visible = false;
};

// The main window's side of the database manager's callbacks: connection
// notices (user login, static datasets, KSeF environment), console lines,
// progress, messages, and the steps around a backup and a restore.
class TMainDbHooks
{
public:
  TMainDbHooks(TAnyDacModule &Module, TAppDataModule &AppData, TDbSettingsManager &Settings,
               TKsefEnvironment &Ksef);

  // Sets the module's callbacks to the handlers below.
  void Attach();
  // Takes them away again (the window that handles them is going).
  void Detach();

  // Set by the main window.
  std::function<void()> UpdateMainView;
  // The main connection has been opened and its user logged in.
  std::function<void()> MainConnectionOpened;
  // Asks for user 1's password; false when the user cancels.
  std::function<bool(QString &Password)> AskPassword;
  // The imports of the older generation at a database's first opening.
  std::function<void()> PrepareOlderImports;
  // The folder the dBase transfer window proposes for the older
  // generation's data (none: the transfer is not offered at start).
  std::function<QString()> DbfTransferFolder;
  // The backup the user picks for a driver in a folder (empty: cancelled).
  std::function<QString(const QString &DriverBaseId, const QString &Folder)> SelectDbBackup;
  std::function<void(const TDbProgressView &)> ShowProgress;
  std::function<void()> ProcessMessages;
  // Serves painting and the window system only (no user input), while a
  // statement of the main connection runs.
  std::function<void()> PaintMessages;
  // The older generation's database copy to restore instead of a backup.
  bool TryToImportKW2AnyDac = false;
  // The user agreed to the transfer of the older generation's dBase data.
  bool TryToImportKW2DBF = false;
  QString ImportedDBPath;

  void ConnectionNotify(TDbConnection &ADConnection, TConnectionStatus Status);
  void PrepareDefConnDef(bool &Prepare);
  void ConsolePut(const QString &AMessage, TDbConsoleKind AKind);
  void ShowDbMessage(const QString &aMessage, TMsgDlgType DlgType);
  void DbProgress(void *ASender, TProgressKind aKind, TProgressPhase APhase,
                  const QString &AStageName);
  void BackupMade(const QString &DriverBaseId, QString &FileName);
  void BeforeRestore(const QString &DriverBaseId, QString &FileName);
  void AfterRestore(const QString &DriverBaseId, QString &FileName);

  const TDbProgressView &Progress() const { return FProgress; }

  // One entry named by the source's file name; errors raise with the
  // file's name and the cause.
  static void CompressFileToZip(const QString &SourceFile, const QString &ZipFile);
  // Extracts the archive's one SQL entry, whatever it is named, to
  // TargetFile; an archive with none or several is refused.
  static void ExtractFileFromZip(const QString &ZipFile, const QString &TargetFile);

private:
  void LoginUser();
  void Update();
  TAnyDacModule &FModule;
  TAppDataModule &FAppData;
  TDbSettingsManager &FSettings;
  TKsefEnvironment &FKsef;
  TDbProgressView FProgress;
};
