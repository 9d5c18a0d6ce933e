#pragma once

#include "platform/dbconndef.h"
#include "platform/dbconnection.h"
#include "platform/dbscript.h"

#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <functional>

class TDbSettingsManager;

enum TConnectionStatus { csOpening, csOpened, csClosing, csClosed };
enum TProgressPhase {
  ppPreparing,
  ppStarting,
  ppStageBegin,
  ppProgress,
  ppStageEnd,
  ppFinishing,
  ppUnpreparing
};
// pkDbCheck: the integrity check ("integrity_check") and index rebuild
// ("reindex") of a SQLite database being opened; the stage name says which.
enum TProgressKind { pkDataMove, pkScriptImport, pkDbCheck };
enum TReplDirection { rdFromMain, rdToMain };
enum class TMsgDlgType { mtWarning, mtError, mtInformation, mtConfirmation };

// A driver the program knows; only links with Tag > 0 are offered.
struct TDriverLink
{
  QString DriverID;
  QString BaseDriverID;
  QString ClientLibrary;
  QString DisplayName;
  int Tag = 0;
};

using TConnectionEvent = std::function<void(TDbConnection &ADConnection, TConnectionStatus)>;
// ADCommand is the connection the creation pass runs on, inside its transaction.
using TCommandTableCallback =
    std::function<void(TDbConnection &ADCommand, const QString &aSql, const QString &aTable)>;
using TCommandCallback = std::function<void(TDbConnection &ADCommand, bool IsMain,
                                            const QString &DriverBaseId, bool &BackupMade)>;
using TPrepareDefConnNotify = std::function<void(bool &Prepare)>;
using TBackupNotify = std::function<void(const QString &DriverBaseId, QString &FileName)>;
using TShowMessageEvent = std::function<void(const QString &aMessage, TMsgDlgType DlgType)>;
using TConsolePutEvent = std::function<void(const QString &AMessage, TDbConsoleKind AKind)>;
using TProgressEvent = std::function<void(void *ASender, TProgressKind aKind, TProgressPhase APhase,
                                          const QString &AStageName)>;
// The sender of a data move's ppProgress: the rows of the table copied so
// far and the rows it has in all.
struct TDataMoveProgress
{
  qint64 RecNo = 0;
  qint64 RecordCount = 0;
};

// The database manager: connection definitions, the program's connections,
// creation of the base tables, the two-pass opening and the keep-alive.
// It reaches the application only through the callbacks below.
class TAnyDacModule : public QObject
{
public:
  // DataFolder is the per-user data folder (where "ADConnDef.ini" lives).
  TAnyDacModule(TDbSettingsManager *Settings, const QString &DataFolder, QObject *parent = nullptr);
  ~TAnyDacModule() override;

  TDbConnection MainADConnection{QStringLiteral("MainADConnection")};
  TDbConnection SecADConnection{QStringLiteral("SecADConnection")};
  TDbConnection Main2ADConnection{QStringLiteral("Main2ADConnection")};
  TDbConnection BackupADConnection{QStringLiteral("BackupADConnection")};
  TDbConnDefs ConnDefs;
  TDbScript scrCreate;
  TDbScript scrCreateMysql;
  QTimer tmrConnection;

  QString DataFolder;
  QString SQLBackupFolder;
  QString DefaultDBFolderName = QStringLiteral("DB");
  QString DefaultDBFileName = QStringLiteral("default.sqlite");
  QString SettingsTableName = QStringLiteral("settings");
  bool AllowSecondMainConnection = false;
  bool PreventSecConnectionStructureUpdate = false;
  bool OpenForUpdateOnly() const { return OpenAndDoOnlyUpdate; }
  TDbSettingsManager *Settings() const { return FSettings; }

  TConnectionEvent ConnectionNotify;
  TCommandTableCallback CreateTableCallback;
  // The tables among Existing that an opening made but never finished
  // filling (a program ended meanwhile): the missing-table step runs
  // CreateTableCallback for each again, with an empty aSql, in its
  // transaction.
  std::function<QStringList(TDbConnection &, const QStringList &Existing)> UnfilledTablesCallback;
  // Before the missing tables Made are made: drops what marks them filled,
  // so that a mark outliving its table never stands for the new one. Runs
  // in the transaction that makes them (on a server, which commits a table
  // by itself, in one committed just before).
  std::function<void(TDbConnection &, const QStringList &Made)> BeforeTablesMadeCallback;
  TCommandCallback StructUpdateCallback;
  TPrepareDefConnNotify PrepareDefConnDefNotify;
  TBackupNotify OnBackupMade, BeforeBackupRestore, AfterBackupRestore;
  TShowMessageEvent ShowMessageCallback;
  TConsolePutEvent OnConsolePut;
  TProgressEvent OnProgress;
  // The application's create script: one section per table (a first
  // section named MAIN is its main section and is not a table).
  TDbScript *CreateScriptComp = nullptr;
  // Makes the backup of a database before the manager upgrades its tables;
  // without one a SQLite database is copied into "kopie_zap" beside it.
  std::function<void(TDbConnection &)> MakeBackupDetails;

  // Loading the definitions file and binding (and opening) the main
  // connection, as at program start.
  void ADManagerOnStartup();
  void ADManagerAfterLoadConnectionDefFile();
  void CreateDefaultConnDef();

  // Binds the connection to the named definition (empty: the bound one) and
  // opens it in two passes: structure only with foreign keys off, then the
  // working pass. A failure leaves the connection as it was before, no
  // half-made database, and raises a Polish error naming the definition.
  void OpenDatabase(TDbConnection &ADConnection, const QString &ConnectionDefName = QString());
  void CloseDatabase(TDbConnection &ADConnection);

  static const QList<TDriverLink> &DriverLinks();
  const TDriverLink *ActiveDriverLink(const TDbConnection *ADConnection) const;
  QString ActiveDriverBaseId(const TDbConnection *ADConnection) const;
  const TDriverLink *GetDriverLink(const QString &ADriverID) const;
  // Display names of the offered drivers with their links.
  QList<QPair<QString, const TDriverLink *>> GetDriverObjects() const;
  QString GetHumanDriverName(const TDriverLink *link) const;
  // The unique display name of a definition; the definition named
  // ExcludeName (the one being edited) does not count as taken.
  QString MakeConnDefName(const TDbConnDef &oDef, const QString &ExcludeName = QString()) const;

  // The database monitor's link: while it traces, each statement of the
  // program's connections is a console line of the command kind.
  bool MonitorTracing() const { return FMonitorTracing; }
  void SetMonitorTracing(bool On);

  void CreateMissingTables(TDbConnection &ADConnection, const QStringList &ExistingNames);
  // The backup made before tables are upgraded (MakeBackupDetails, else
  // MakeBackupOf the connection).
  void DefaultBackup(TDbConnection &c);

  // ---- backups, restore, dump and replication (dbbackup.cpp)
  // folder + "yyyy-MM-dd[_n]_name", the first n from 0 whose file is free.
  static QString MakeBackupFileName(const QString &Folder, const QString &Name, int n = 0);
  // Backs up the main database (SQLite: online backup into "kopie_zap"
  // beside it; MySQL: SQL dump into SQLBackupFolder); Details gets the file.
  void MakeBackup(QString &Details);
  void MakeBackupOf(TDbConnection &c, QString &Details);
  // The same, telling the user the outcome; never raises.
  void MakeBackup();
  void MakeBackupOfConnDef(const QString &ConnDefName, QString &Details);
  // Writes the dump of a MySQL-family connection's database (nothing for
  // another engine); the file is replaced only when the dump is complete.
  void ExportMySQL(const QString &ExportFileName, TDbConnection &c);
  // Replaces the main MySQL database by the dump. The database is dumped
  // first; when any statement of the import fails, that dump is put back
  // and the import ends with an error naming it.
  void ImportMySQL(const QString &ImportFileName);
  void DropAllTables(TDbConnection &c);
  void DropAllTablesFromMain();
  void SweepSqliteDb();
  void BackupRestore();
  // Copies the main database's rows into another definition's database in
  // one transaction there: a failure leaves the target as it was.
  void ReplicateDb(TReplDirection Direction, const QString &AnotherConnDefName);
  void ReplicateDb2(TReplDirection Direction, const QString &AnotherConnDefName);
  void CheckManagerDbVersion(TDbConnection &ADConnection, bool IsMain, const QString &DriverBaseId);
  void tmrConnectionTimer();

private:
  // The tables of the dump, each with its creation and its rows.
  void DumpTables(TDbConnection &c, const std::function<void(const QString &)> &put,
                  const std::function<void(const QString &)> &command);
  void WireConnection(TDbConnection &c, bool main2, bool withLost, bool withCommit);
  void Console(const QString &message, TDbConsoleKind kind);
  void MainADConnectionAfterConnect(TDbConnection &c);
  // The SQLite integrity check, once per file and run, with progress.
  void CheckSqliteIntegrity(TDbConnection &c);
  void Main2ADConnectionAfterConnect(TDbConnection &c);
  void MigrateSettingsTable(TDbConnection &c);
  void KeepUnconverted(TDbConnection &c, const QString &name, const QVariant &type,
                       const QVariant &value);
  void BuildBaseScripts();
  void InsertSeed(TDbConnection &c, const QString &name, QString &aSql);
  void OpenWithFallback(TDbConnection &c, bool twoPhase);
  // Puts the backup in place of the closed SQLite database and opens it;
  // any failure leaves the previous database in place.
  void RestoreSqliteFile(const QString &file, const QString &db, bool wasOpen);
  // What a restore cut short leaves beside a SQLite database is put back or
  // kept as a backup, and the user is told.
  void RecoverInterruptedRestore(const QString &db);
  const TDbConnDef *CheckedDef(const QString &name) const;

  TDbSettingsManager *FSettings;
  bool OpenAndDoOnlyUpdate = false;
  bool FMonitorTracing = false;
  bool FRestoring = false;
  // SQLite files looked after once per run: leftovers of a restore, and the
  // integrity check (long on a large file).
  QSet<QString> FRecoveryDone, FIntegrityChecked;
  QStringList FCreatedThisOpening;
};

TAnyDacModule *AnyDacModule();
void SetAnyDacModule(TAnyDacModule *module);
