/*
 * Brings the older program's database into the current one, by file copy and restore for SQLite or
 * by dump and replay for MySQL. The first-opening path has two halves: PrepareAtFirstOpening
 * copies the file and notes its path, then StartupImport restores it. ImportFromTools does the
 * whole job in one call. They share the TryToImportKW2AnyDac flag and ImportedDBPath in the hooks
 * object, which must be reset after each attempt so that a later restore does not pick up the
 * older data.
 */
#include "shell/ui/kwotix2import.h"

#include "core/anydacmodule.h"
#include "core/appdatamodule.h"
#include "core/appschema.h"
#include "core/datetimeconv.h"
#include "core/exception.h"
#include "core/kw2anydacconndata.h"
#include "core/regsettings.h"
#include "core/ui/frmdbbackup.h"
#include "shell/ksefenvironment.h"
#include "shell/maindbhooks.h"
#include "shell/messagedlg.h"

#include <QDir>
#include <QFileInfo>

// One name serves to add the definition, to recognise the backup connection opened on it and to
// remove it. It is also shown to the user as the source in the ImportMySql question.
const QString TKwotix2Import::KTempConnDef = QStringLiteral("TempImportKwotix2");

namespace {

const QString KFailed =
    QStringLiteral("Import bazy danych programu Kwotix2 nie powiódł się. Błąd: ");
const QString KRunning =
    QStringLiteral("Program Kwotix2 jest otwarty. Zamknij program Kwotix2 i ponów próbę.");

void Error(const QString &Msg)
{
  MessageDlgs().bsMessageDlg(Msg, TMsgDlgType::mtError, {TMsgDlgBtn::mbOK});
}

// Any result but mrYes counts as a refusal, including a box closed without an answer.
bool Ask(const QString &Msg)
{
  return MessageDlgs().bsMessageDlg(Msg, TMsgDlgType::mtConfirmation,
                                    {TMsgDlgBtn::mbYes, TMsgDlgBtn::mbNo}) == mrYes;
}

// Sets the flag for the scope and clears it whatever happens.
struct TFlagOn
{
  bool &Flag;
  explicit TFlagOn(bool &f) : Flag(f) { Flag = true; }
  // Sets false, not the earlier value, so nesting two of these on the same flag would clear it
  // when the inner one ends.
  ~TFlagOn() { Flag = false; }
};

} // namespace

// Only references are kept, so the five objects must outlive this one.
TKwotix2Import::TKwotix2Import(TAnyDacModule &Module, TAppDataModule &App, TRegSettings &Reg,
                               TMainDbHooks &Hooks, TKsefEnvironment &Ksef)
    : FModule(Module), FApp(App), FReg(Reg), FHooks(Hooks), FKsef(Ksef)
{
}

// Called after a restore or replay has returned without an exception. ImportFromTools writes 0
// under the same name when the value is missing, so a non-zero time marks an import that was
// carried out.
void TKwotix2Import::SetImportedNow()
{
  FReg.SetDateTime(QStringLiteral("ImportedKW2AnyDacBase"), kwdt::Now());
  FReg.Save();
}

// Reports failure by throwing; callers turn that into a message. The current database must be
// SQLite because the backup folder is derived from its file: for /data/a.db the copy goes to
// /data/kopie_zap. The path is published only after the copy succeeded, so a non-empty
// ImportedDBPath means there is a file to restore.
void TKwotix2Import::CopyOlderSqlite()
{
  const TKW2AnyDacConnData &d = KW2AnyDacConnData();
  const TDbConnDef &def = FModule.MainADConnection.ConnDef();
  if (FModule.MainADConnection.DriverBaseId() != QLatin1String("SQLite"))
    throw Exception(QStringLiteral("Bieżąca baza musi być typu SQLite"));
  const QString current = def.ExpandedDatabase();
  // The expanded path is preferred; the plain one serves when no expansion is available.
  const QString older = d.ExpandedDatabase.isEmpty() ? d.Database : d.ExpandedDatabase;
  if (!QFileInfo(older).isFile())
    throw Exception(QStringLiteral("Nie znaleziono pliku bazy danych: ") + older);
  TfrmDbBackup backups;
  backups.SetFolder(QFileInfo(current).absoluteDir().filePath(QStringLiteral("kopie_zap")));
  const QString copy = backups.CopyToBackupFolder(older);
  // Without the copy the restore would quietly do nothing.
  if (copy.isEmpty())
    throw Exception(QStringLiteral("Nie udało się skopiować pliku %1 do folderu %2.")
                        .arg(older, backups.Folder()));
  KW2AnyDacConnData().ImportedDBPath = copy;
  FHooks.ImportedDBPath = copy;
}

void TKwotix2Import::PrepareAtFirstOpening()
{
  // The question is put only if it was not agreed to already and the registry value exists with
  // time 0. A missing value or a real time skips it, as does an unset DbfTransferFolder callback.
  if (!FHooks.TryToImportKW2DBF && FReg.Exists(QStringLiteral("ImportedKW2DbfBase")) &&
      FReg.GetDateTime(QStringLiteral("ImportedKW2DbfBase")) == 0 && DbfTransferFolder) {
    const QString folder = DbfTransferFolder();
    if (!folder.isEmpty() && QFileInfo(folder).isDir())
      FHooks.TryToImportKW2DBF = Ask(QStringLiteral(
          "Uwaga!\r\n\r\nW systemie wykryto obecność bazy danych programu Kwotix 2 z wersji 2.15 "
          "lub wcześniejszej. Baza ta może zostać zaimportowana, a program wykona tę czynność "
          "automatycznie. Jest to możliwe tylko po utworzeniu nowej pustej bazy danych - tak jak "
          "teraz.\r\n\r\nCzy wykonać transfer danych z poprzedniej wersji programu Kwotix 2?"));
  }
  if (FHooks.TryToImportKW2DBF && RunDbfTransfer)
    RunDbfTransfer();
  // A restore of the copy opens the database again: it is copied once.
  if (!FHooks.TryToImportKW2AnyDac || !FHooks.ImportedDBPath.isEmpty())
    return;
  // Other drivers have no file to copy; StartupImport tells the user about those.
  const TDriverLink *link = FModule.GetDriverLink(KW2AnyDacConnData().DriverID);
  if (!link || link->BaseDriverID != QLatin1String("SQLite"))
    return;
  if (IsKW2Running()) {
    Error(KRunning);
    return;
  }
  try {
    CopyOlderSqlite();
  } catch (const std::exception &e) {
    // The error ends here and does not stop the opening. With the flag off and the path empty, no
    // restore follows.
    FHooks.TryToImportKW2AnyDac = false;
    Error(KFailed + DbErrorText(e));
  }
}

// Every way out, the exception included, leaves TryToImportKW2AnyDac off, so an attempt is not
// repeated by itself.
void TKwotix2Import::StartupImport()
{
  const TDriverLink *link = FModule.GetDriverLink(KW2AnyDacConnData().DriverID);
  try {
    if (link && link->BaseDriverID == QLatin1String("SQLite")) {
      if (FHooks.ImportedDBPath.isEmpty()) {
        // Nothing was copied (the database was not a new one, or the copy
        // failed and the user was told): nothing to restore.
        FHooks.TryToImportKW2AnyDac = false;
        return;
      }
      // The flag stays on during the restore and is cleared after it. The import time is written
      // last, so a restore that throws leaves it untouched.
      FModule.BackupRestore();
      FHooks.TryToImportKW2AnyDac = false;
      SetImportedNow();
    } else if (link && link->BaseDriverID == QLatin1String("MySQL")) {
      FHooks.TryToImportKW2AnyDac = false;
      MessageDlgs().bsMessageDlg(
          QStringLiteral("Automatyczny import z bazy MySQL/MariaDB jest niedostępny.\r\nUtwórz "
                         "docelową bazę ręcznie i spróbuj polecenia: \r\nNarzędzia -> Import "
                         "danych z Kwotix2."),
          TMsgDlgType::mtConfirmation, {TMsgDlgBtn::mbOK});
    } else {
      FHooks.TryToImportKW2AnyDac = false;
      MessageDlgs().bsMessageDlg(
          QStringLiteral("Import nie jest możliwy. Nierozpoznany sterownik bazy."),
          TMsgDlgType::mtConfirmation, {TMsgDlgBtn::mbOK});
    }
  } catch (const std::exception &e) {
    FHooks.TryToImportKW2AnyDac = false;
    Error(KFailed + DbErrorText(e));
  }
}

void TKwotix2Import::ImportFromTools()
{
  if (!FModule.MainADConnection.Connected()) {
    Error(QStringLiteral("Brak połączenia z bazą danych."));
    return;
  }
  // Starts from a clean state, so an agreement or a path left by an earlier attempt cannot take
  // part in this one.
  FHooks.TryToImportKW2AnyDac = false;
  FHooks.ImportedDBPath.clear();
  // An existing time is kept; only a missing value gets the 0.
  if (!FReg.Exists(QStringLiteral("ImportedKW2AnyDacBase")))
    FReg.SetDateTime(QStringLiteral("ImportedKW2AnyDacBase"), 0);
  FReg.Save();
  if (FApp.CheckKW2AnyDacConn()) {
    if (IsKW2Running()) {
      Error(KRunning);
      return;
    }
    const QString driver = KW2AnyDacConnData().DriverID;
    // Checked before the question, so the user is not asked about an import that has no driver.
    // The flag is set only past this point, which is why the link is used further down without a
    // null test.
    if (!FModule.GetDriverLink(driver)) {
      Error(QStringLiteral("Nie zidentyfikowano sterownika bazy źródłowej: ") + driver);
      return;
    }
    if (Ask(QStringLiteral("Uwaga!\r\n\r\nW systemie wykryto obecność bazy danych programu Kwotix "
                           "2. Zaimportowanie tej bazy będzie skutkować utratą wszystkich danych w "
                           "obecnej bazie danych. \r\n\r\nCzy wykonać kopiowanie danych z "
                           "programu Kwotix 2?"))) {
      // The two kinds of import exclude each other: agreeing to this one withdraws the dBase
      // transfer.
      FHooks.TryToImportKW2DBF = false;
      FHooks.TryToImportKW2AnyDac = true;
      FReg.SetBoolean(QStringLiteral("DbCreateConnDef"), false);
      FReg.Save();
    }
  }
  if (ProcessMessages)
    ProcessMessages();
  if (!FHooks.TryToImportKW2AnyDac)
    return;
  const TDriverLink *link = FModule.GetDriverLink(KW2AnyDacConnData().DriverID);
  try {
    if (link->BaseDriverID == QLatin1String("MySQL"))
      ImportMySql();
    else if (link->BaseDriverID == QLatin1String("SQLite"))
      ImportSqlite();
  } catch (const std::exception &e) {
    Error(KFailed + DbErrorText(e));
  }
  // A flag left set would hand the older copy to the next restore.
  FHooks.TryToImportKW2AnyDac = false;
  FHooks.ImportedDBPath.clear();
}

// Dumps the older database through a temporary definition and replays the dump on the current
// connection. Relies on ImportFromTools having checked the driver link, and leaves errors to its
// handler.
void TKwotix2Import::ImportMySql()
{
  if (FModule.MainADConnection.DriverBaseId() != QLatin1String("MySQL"))
    throw Exception(QStringLiteral("Bieżąca baza musi być typu MySQL lub MariaDB"));
  const TKW2AnyDacConnData &d = KW2AnyDacConnData();
  // The definition carries the older password: in memory only, never in
  // the definitions file, and gone whatever happens.
  TDbConnDef temp;
  temp.Name = KTempConnDef;
  temp.SetParam(QStringLiteral("DriverID"), FModule.GetDriverLink(d.DriverID)->DriverID);
  temp.SetParam(QStringLiteral("User_Name"), d.UserName);
  temp.SetParam(QStringLiteral("Password"), d.Password);
  temp.SetParam(QStringLiteral("Server"), d.Server);
  temp.SetParam(QStringLiteral("Port"), QString::number(d.Port));
  temp.SetParam(QStringLiteral("Database"), d.Database);
  temp.SetParam(QStringLiteral("CharacterSet"), QStringLiteral("utf8"));
  FModule.ConnDefs.Add(temp);
  // The destructor covers every exit below: a refused question, an empty dump, an exception and
  // success. The backup connection is closed before its definition is removed, and only if it is
  // the one using it.
  struct TRemove
  {
    TAnyDacModule &M;
    TMainDbHooks &H;
    ~TRemove()
    {
      if (M.BackupADConnection.ConnectionDefName() == KTempConnDef)
        M.BackupADConnection.Close();
      M.ConnDefs.Remove(KTempConnDef);
      H.TryToImportKW2AnyDac = false;
    }
  } remove{FModule, FHooks};
  if (!Ask(QStringLiteral("Za chwilę nastąpi replikacja zawartości bazy danych.\r\n\r\nBaza "
                          "źródlowa to: \"%1\".\r\nBaza docelowa to: \"%2\".\r\n\r\nCzy na pewno "
                          "chcesz wykonać proces powielenia zawartości bazy?\r\n\r\nUwaga! Jeżeli "
                          "baza docelowa zawiera jakieś informacje to zostaną one wymazane.")
               .arg(KTempConnDef, FModule.MainADConnection.ConnectionDefName())))
    return;
  QString dump;
  FModule.MakeBackupOfConnDef(KTempConnDef, dump);
  // An empty dump is the sign of failure. Throwing here stops before ImportMySQL runs on the
  // current database.
  if (dump.isEmpty())
    throw Exception(QStringLiteral("Nie udało się wykonać kopii bazy źródłowej."));
  {
    // The inner block limits the flag to the replay and its message. It has to be off again before
    // ChooseKsefEnvironment runs below, and an exception clears it too while skipping that call.
    TFlagOn quiet(FKsef.DoNotCheckKsefEnvironment);
    FModule.ImportMySQL(dump);
    SetImportedNow();
    MessageDlgs().bsMessageDlg(QStringLiteral("Import danych wykonany"), TMsgDlgType::mtInformation,
                               {TMsgDlgBtn::mbOK});
  }
  FKsef.ChooseKsefEnvironment();
}

void TKwotix2Import::ImportSqlite()
{
  // Throws if the copy cannot be made, so the restore below is not reached and the current
  // database is left alone.
  CopyOlderSqlite();
  {
    TFlagOn quiet(FKsef.DoNotCheckKsefEnvironment);
    FModule.BackupRestore();
    if (ProcessMessages)
      ProcessMessages();
    SetImportedNow();
    // Cleared only once the restore is over, as in StartupImport.
    FHooks.TryToImportKW2AnyDac = false;
  }
  FKsef.ChooseKsefEnvironment();
}
