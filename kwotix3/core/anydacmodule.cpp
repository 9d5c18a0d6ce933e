/*
 * Manages the program's database connections: loads their definitions, opens them, brings their
 * tables up to date and reports through callbacks. ADManagerOnStartup reads the definitions and
 * opens the remembered ones through OpenDatabase and OpenWithFallback. The AfterConnect handler of
 * the main and secondary connections then checks the file, migrates the settings table, creates
 * missing tables and checks the version; an exception there makes the opening fail, and
 * OpenWithFallback cleans up. OpenAndDoOnlyUpdate, FCreatedThisOpening and FIntegrityChecked carry
 * state between these steps, so one opening has to end before the next begins.
 */
#include "core/anydacmodule.h"

#include "core/columnbounds.h"
#include "core/columntext.h"
#include "core/datetimeconv.h"
#include "core/dbsettingsmanager.h"
#include "core/exception.h"
#include "platform/dbdataset.h"
#include "platform/dbquery.h"
#include "platform/sqlquote.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QtEndian>

#include <optional>

namespace {

const QString KOpenFailed = QStringLiteral(
    "Nie udało się nawiązać połączenia. Spróbuj skorygować ustawienia. Treść błędu:\r\n%1");
const QString KPrepareFailed = QStringLiteral(
    "Nie udało się przygotować struktur i początkowych danych dla bazy danych. Treść "
    "błędu:\r\n%1");
const QString KBadDef = QStringLiteral(
    "Połączenie z bazą danych zdefiniowane nieprawidłowo lub utracono definicję "
    "połączenia.\r\nOtwórz z menu polecenie Plik -> Baza danych aby wybrać lub zdefiniować "
    "połączenie z bazą danych.");
const QString KNewer = QStringLiteral(
    "Aktualna baza danych została utworzona przez aplikację w nowszej wersji. Dalsze używanie "
    "programu nie jest zalecane. Proszę przeinstalować program używając nowszej wersji "
    "instalatora.");
// Shared by the driver list and CreateDefaultConnDef, so that the default definition is named the
// way MakeConnDefName names a local SQLite file.
const QString KSqliteDisplay = QStringLiteral("Lokalna baza SQLite");

// The program's own exception types carry their text as a QString and are tried first; for others
// what() is read as UTF-8.
QString ErrorText(const std::exception &e)
{
  if (auto *d = dynamic_cast<const EDatabaseError *>(&e))
    return d->Message();
  if (auto *x = dynamic_cast<const Exception *>(&e))
    return x->Message();
  return QString::fromUtf8(e.what());
}

// Matches without regard to case, and also when the list holds the name in backquotes: "user" is
// found in a list with "`User`".
bool InList(const QStringList &names, const QString &name)
{
  for (const QString &n : names)
    if (n.compare(name, Qt::CaseInsensitive) == 0 ||
        n.compare(QLatin1Char('`') + name + QLatin1Char('`'), Qt::CaseInsensitive) == 0)
      return true;
  return false;
}

// The texts are UTF-8 and are decoded when InsertSeed binds them.
struct TPermissionSeed
{
  int Id;
  const char *Title;
  const char *Description;
};
const TPermissionSeed KPermissions[] = {
    {1, "Zarządzanie uprawnieniami", "Pozwala decydować jakie uprawnienia otrzymują użytkownicy"},
    {2, "Przeglądanie użytkowników", "Można przeglądać dane użytkowników"},
    {3, "Zarządzanie użytkownikami",
     "Pozwala dodawać użytkowników, usuwać i zmieniać ich dane, hasła i ustawienia"},
};

// The byte order is fixed to little-endian whatever the machine, because these bytes go straight
// into the value column of the settings table without passing through TData.
QByteArray Le32(int32_t v)
{
  QByteArray b(4, Qt::Uninitialized);
  qToLittleEndian(v, b.data());
  return b;
}
QByteArray LeDouble(double v)
{
  QByteArray b(8, Qt::Uninitialized);
  qToLittleEndian(v, b.data());
  return b;
}

// A static inside a function exists from the first call on, so the order in which files are
// initialised does not matter. The pointer does not own the module.
TAnyDacModule *&Global()
{
  static TAnyDacModule *module = nullptr;
  return module;
}

} // namespace

TAnyDacModule *AnyDacModule()
{
  return Global();
}
void SetAnyDacModule(TAnyDacModule *module)
{
  Global() = module;
}

TAnyDacModule::TAnyDacModule(TDbSettingsManager *Settings, const QString &ADataFolder,
                             QObject *parent)
    : QObject(parent), DataFolder(ADataFolder), FSettings(Settings)
{
  // The trailing slash is part of the value, so a file name can be appended directly.
  SQLBackupFolder = QDir(DataFolder).filePath(QStringLiteral("kopie_zap_sql")) + QLatin1Char('/');
  scrCreate.Name = QStringLiteral("scrCreate");
  scrCreateMysql.Name = QStringLiteral("scrCreateMysql");
  for (TDbScript *s : {&scrCreate, &scrCreateMysql}) {
    s->Macros.insert(QStringLiteral("AUTOINC"), QString());
    s->EchoCommandTrim = 100;
    s->StopOnError = true;
    // The prefix tells the lines of the creation scripts from those of the connections on the same
    // console.
    s->OnConsolePut = [this](const QString &m, TDbConsoleKind k) {
      Console(QStringLiteral("ScriptCreate: ") + m, k);
    };
  }
  // Every dataset of the program refuses a value its column cannot hold,
  // a number or a text, in Polish and alike on both engines (SQLite would
  // keep a text of any length).
  TDbDataset::CheckValue = [](const QString &t, const QString &c, const QVariant &v) {
    // These hooks are static members of TDbDataset, so they act for the whole process and stay set
    // after this module is gone. None of them captures the module, which keeps that possible. The
    // bounds check sees each value, the length check only texts.
    CheckColumnBounds(t, c, v);
    if (v.typeId() == QMetaType::QString)
      CheckColumnLength(t, c, v.toString());
  };
  // ... and writes user text cleaned as the document body keeps it.
  TDbDataset::CleanValue = ColumnValue;
  // ... and names a row whose key another row holds.
  TDbDataset::DuplicateMessage = DuplicateRowMessage;
  // The flags mean, in order: second main connection, log a lost link, log commits. The handlers
  // have to be in place before the first open, because creating and checking the tables hangs on
  // AfterConnect.
  WireConnection(MainADConnection, false, true, true);
  WireConnection(SecADConnection, false, true, false);
  WireConnection(Main2ADConnection, true, false, true);
  tmrConnection.setInterval(30000);
  connect(&tmrConnection, &QTimer::timeout, this, [this] { tmrConnectionTimer(); });
  tmrConnection.start();
}

TAnyDacModule::~TAnyDacModule()
{
  // Another module may have been registered in the meantime; its registration must stay.
  if (Global() == this)
    Global() = nullptr;
  for (TDbConnection *c : {&Main2ADConnection, &SecADConnection, &MainADConnection}) {
    // An exception leaving a destructor would end the program, and a failure on one connection
    // must not keep the next ones from being closed. Closing an open connection still runs the
    // handlers of WireConnection, which use FSettings and OnConsolePut.
    try {
      c->Close();
    } catch (const std::exception &) {
    }
  }
}

void TAnyDacModule::Console(const QString &message, TDbConsoleKind kind)
{
  if (OnConsolePut)
    OnConsolePut(message, kind);
}

// Covers BackupADConnection too, which the constructor does not pass to WireConnection. Turning
// tracing off removes the handler altogether, so no text is built for a console that does not want
// it.
void TAnyDacModule::SetMonitorTracing(bool On)
{
  FMonitorTracing = On;
  for (TDbConnection *c :
       {&MainADConnection, &SecADConnection, &Main2ADConnection, &BackupADConnection}) {
    if (On)
      c->OnTrace = [this](TDbConnection &x, const QString &sql) {
        Console(x.Name + QStringLiteral(": ") + sql, TDbConsoleKind::Command);
      };
    else
      c->OnTrace = nullptr;
  }
}

// The handlers work on the connection passed to them and compare its address with MainADConnection
// where the main one is treated differently. The main and the secondary connection share one
// AfterConnect handler.
void TAnyDacModule::WireConnection(TDbConnection &c, bool main2, bool withLost, bool withCommit)
{
  c.BeforeConnect = [this](TDbConnection &x) {
    Console(x.Name + QStringLiteral(": connecting to database."), TDbConsoleKind::ConnEvent);
    if (ConnectionNotify)
      ConnectionNotify(x, csOpening);
  };
  if (main2)
    c.AfterConnect = [this](TDbConnection &x) { Main2ADConnectionAfterConnect(x); };
  else
    c.AfterConnect = [this](TDbConnection &x) { MainADConnectionAfterConnect(x); };
  c.BeforeDisconnect = [this, main2](TDbConnection &x) {
    Console(x.Name + QStringLiteral(": closing database connection."), TDbConsoleKind::ConnEvent);
    if (ConnectionNotify)
      ConnectionNotify(x, csClosing);
    // The settings are closed before the connection goes down, so they do not outlive the
    // connection they were opened on. The second main connection is left out because its
    // AfterConnect handler opens none.
    if (!main2 && FSettings)
      FSettings->CloseDbSettings(&x == &MainADConnection);
  };
  c.AfterDisconnect = [this](TDbConnection &x) {
    if (ConnectionNotify)
      ConnectionNotify(x, csClosed);
    Console(x.Name + QStringLiteral(": database connection closed."), TDbConsoleKind::ConnEvent);
  };
  c.BeforeStartTransaction = [this](TDbConnection &x) {
    Console(x.Name + QStringLiteral(": Start transaction."), TDbConsoleKind::Info);
  };
  if (withCommit)
    c.AfterCommit = [this](TDbConnection &x) {
      Console(x.Name + QStringLiteral(": Commit."), TDbConsoleKind::Info);
    };
  c.AfterRollback = [this](TDbConnection &x) {
    Console(x.Name + QStringLiteral(": Rollback."), TDbConsoleKind::Info);
  };
  c.OnError = [this](TDbConnection &x, const EDatabaseError &e) {
    Console(x.Name + QStringLiteral(": Error. ") + e.ServerText(), TDbConsoleKind::Error);
  };
  if (withLost)
    c.OnLost = [this](TDbConnection &x) {
      Console(x.Name + QStringLiteral(": Połaczenie z bazą danych zostało zerwane."),
              TDbConsoleKind::ConnEvent);
    };
}

// ---------------------------------------------------------------- drivers

const QList<TDriverLink> &TAnyDacModule::DriverLinks()
{
  // The order counts: GetDriverLink returns the first match, so the base id "MySQL" finds the
  // MySQL entry and not the MariaDB one. The last field is the Tag; entries with 0 are known by
  // name but not offered by GetDriverObjects.
  static const QList<TDriverLink> links = {
      {"LocSQLiteDriver", "SQLite", "libsqlite3.so", KSqliteDisplay, 1},
      {"SrvMySQLDriver", "MySQL", "libmariadb.so", "Serwer MySQL", 2},
      {"SrvMariaDbDriver", "MySQL", "libmariadb.so", "Serwer MariaDB", 3},
      {"LocFirebirdDriver", "IB", "", "Lokalna baza Firebird", 0},
      {"SrvFirebirdDriver", "IB", "", "Serwer Firebird", 0},
      {"SrvOracleDriver", "", "", "Serwer Oracle", 0},
      {"SrvMSSQLDriver", "", "", "Serwer MS SQL", 0},
      {"SrvAzureDriver", "", "", "Serwer Azure SQL", 0},
  };
  return links;
}

const TDriverLink *TAnyDacModule::GetDriverLink(const QString &ADriverID) const
{
  // Accepts a driver's own id or its base id. The check for an empty base id keeps an empty
  // ADriverID from matching the entries that have no base driver; the result is then null.
  for (const TDriverLink &l : DriverLinks())
    if (l.DriverID == ADriverID ||
        (!l.DriverID.isEmpty() && !l.BaseDriverID.isEmpty() && l.BaseDriverID == ADriverID))
      return &l;
  return nullptr;
}

const TDriverLink *TAnyDacModule::ActiveDriverLink(const TDbConnection *c) const
{
  // A connection whose definition name is not in ConnDefs counts as having no driver, so
  // ActiveDriverBaseId gives an empty text for it.
  if (!c || !ConnDefs.Find(c->ConnectionDefName()))
    return nullptr;
  return GetDriverLink(c->ConnDef().DriverID());
}

QString TAnyDacModule::ActiveDriverBaseId(const TDbConnection *c) const
{
  const TDriverLink *l = ActiveDriverLink(c);
  return l ? l->BaseDriverID : QString();
}

QList<QPair<QString, const TDriverLink *>> TAnyDacModule::GetDriverObjects() const
{
  QList<QPair<QString, const TDriverLink *>> r;
  // The pointers refer to the static list of DriverLinks, so they stay valid and must not be
  // deleted.
  for (const TDriverLink &l : DriverLinks())
    if (l.Tag > 0)
      r.append({l.DisplayName, &l});
  return r;
}

QString TAnyDacModule::GetHumanDriverName(const TDriverLink *link) const
{
  return link ? link->DisplayName : QString();
}

// Tries the plain name first and then " (1)", " (2)" and so on until one is free. A local database
// gives "name.db, Lokalna baza SQLite", a server one "base na host, Serwer MySQL". A name held by
// the definition called ExcludeName counts as free, so a definition being edited can keep its own
// name.
QString TAnyDacModule::MakeConnDefName(const TDbConnDef &oDef, const QString &ExcludeName) const
{
  const TDriverLink *link = GetDriverLink(oDef.DriverID());
  const QString display = GetHumanDriverName(link);
  const bool local = link && (link->DriverID == QLatin1String("LocSQLiteDriver") ||
                              link->DriverID == QLatin1String("LocFirebirdDriver"));
  for (int n = 0;; ++n) {
    const QString suffix = n == 0 ? QString() : QStringLiteral(" (%1)").arg(n);
    const QString name =
        local ? QFileInfo(oDef.Database()).fileName() + QStringLiteral(", ") + display + suffix
              : oDef.Database() + QStringLiteral(" na ") + oDef.Server() + QStringLiteral(", ") +
                    display + suffix;
    const TDbConnDef *taken = ConnDefs.Find(name);
    if (!taken ||
        (!ExcludeName.isEmpty() && taken->Name.compare(ExcludeName, Qt::CaseInsensitive) == 0))
      return name;
  }
}

// ---------------------------------------------------------------- start-up

void TAnyDacModule::ADManagerOnStartup()
{
  // Without a folder the definition file would land relative to the working directory, so start-up
  // stops here.
  if (DataFolder.isEmpty())
    throw EDatabaseError(QStringLiteral("ADManagerOnStartup: Incorrect PathTool.LocalAppData."));
  QDir().mkpath(DataFolder);
  ConnDefs.Load(QDir(DataFolder).filePath(QStringLiteral("ADConnDef.ini")));
  // Loading can succeed and still leave a notice; it is shown as a warning and start-up goes on.
  if (!ConnDefs.Notice().isEmpty() && ShowMessageCallback)
    ShowMessageCallback(ConnDefs.Notice(), TMsgDlgType::mtWarning);
  ADManagerAfterLoadConnectionDefFile();
}

void TAnyDacModule::ADManagerAfterLoadConnectionDefFile()
{
  // An empty list sends start-up to the default local database, and the remembered names in the
  // registry settings are not looked at.
  if (ConnDefs.Count() == 0) {
    CreateDefaultConnDef();
    return;
  }
  TRegSettings &reg = FSettings->RegMain();
  const QString main = reg.GetString(QStringLiteral("DbConnDef"));
  const bool autoConnect = reg.GetBoolean(QStringLiteral("DbAutoConnect"));
  if (!main.isEmpty()) {
    const TDbConnDef *def = ConnDefs.Find(main);
    if (!def)
      throw EDatabaseError(KBadDef);
    // The definition is set even without automatic connecting, so that a later OpenDatabase
    // without a name knows what to open. A remembered name that has no definition is an error, not
    // a reason to fall back to the default.
    MainADConnection.SetConnDef(*def);
    if (autoConnect)
      OpenDatabase(MainADConnection);
  }
  const QString second = reg.GetString(QStringLiteral("Db2ndConnDef"));
  // The second connection is skipped when it names the same definition as the main one, ignoring
  // case.
  if (AllowSecondMainConnection && !second.isEmpty() &&
      second.compare(main, Qt::CaseInsensitive) != 0) {
    const TDbConnDef *def = ConnDefs.Find(second);
    if (!def)
      throw EDatabaseError(KBadDef);
    Main2ADConnection.SetConnDef(*def);
    if (autoConnect)
      OpenDatabase(Main2ADConnection);
  }
}

void TAnyDacModule::CreateDefaultConnDef()
{
  bool prepare = FSettings->RegMain().GetBoolean(QStringLiteral("DbCreateConnDef"));
  // The callback is asked only if the setting does not already say yes, and its answer comes back
  // through prepare. Without a callback nothing is created.
  if (!prepare && PrepareDefConnDefNotify)
    PrepareDefConnDefNotify(prepare);
  if (!prepare)
    return;
  const QString folder = QDir(DataFolder).filePath(DefaultDBFolderName) + QLatin1Char('/');
  TDbConnDef def;
  def.SetParam(QStringLiteral("DriverID"), QStringLiteral("LocSQLiteDriver"));
  def.SetParam(QStringLiteral("Database"), folder + DefaultDBFileName);
  def.SetParam(QStringLiteral("OpenMode"), QStringLiteral("CreateUTF16"));
  def.SetParam(QStringLiteral("MonitorBy"), QStringLiteral("Remote"));
  def.SetParam(QStringLiteral("DateTimeFormat"), QStringLiteral("String"));
  def.Name = DefaultDBFileName + QStringLiteral(", ") + KSqliteDisplay;
  ConnDefs.Add(def);
  ConnDefs.Save();
  // SQLite creates a missing file but not a missing folder, so the folder has to exist before the
  // opening.
  QDir().mkpath(folder);
  MainADConnection.SetConnDef(def);
  // One pass is enough to ask for here; the name is stored as DbConnDef by the AfterConnect
  // handler once the tables are made.
  OpenWithFallback(MainADConnection, false);
}

// ---------------------------------------------------------------- opening

const TDbConnDef *TAnyDacModule::CheckedDef(const QString &name) const
{
  // Turns an unknown name into an error for the user, so callers can use the result without
  // testing for null.
  const TDbConnDef *def = ConnDefs.Find(name);
  if (!def)
    throw EDatabaseError(KOpenFailed.arg(
        QStringLiteral("Nie ma definicji połączenia \"%1\".\r\n").arg(name) + KBadDef));
  return def;
}

void TAnyDacModule::OpenDatabase(TDbConnection &c, const QString &ConnectionDefName)
{
  // Copies, taken before anything changes: the failure path needs the old definition and state
  // after c has already been given the new ones.
  const TDbConnDef previous = c.ConnDef();
  const bool wasOpen = c.Connected();
  if (!ConnectionDefName.isEmpty() &&
      ConnectionDefName.compare(c.ConnectionDefName(), Qt::CaseInsensitive) != 0) {
    const TDbConnDef *def = CheckedDef(ConnectionDefName);
    if (wasOpen) {
      // Try the new definition before giving up the working connection.
      TDbConnection probe(c.Name);
      probe.SetConnDef(*def);
      try {
        probe.Open();
      } catch (const EDatabaseError &e) {
        throw EDatabaseError(KOpenFailed.arg(e.Message()), e.EngineCode());
      }
    }
    c.Close();
    c.SetConnDef(*def);
  }
  // With no name given and none set before, there is nothing to open, and this is not treated as
  // an error.
  if (c.ConnectionDefName().isEmpty())
    return;
  // MainADConnectionAfterConnect stores the new name before the version check, so an opening that
  // fails later would leave it as the remembered database. The old value is kept to be written
  // back.
  const QString regBefore = &c == &MainADConnection
                                ? FSettings->RegMain().GetString(QStringLiteral("DbConnDef"))
                                : QString();
  try {
    OpenWithFallback(c, true);
  } catch (...) {
    // Going back makes sense only if the definition was changed; a failed reopening of the same
    // one would just fail again.
    if (previous.Name != c.ConnectionDefName()) {
      if (&c == &MainADConnection) {
        FSettings->RegMain().SetString(QStringLiteral("DbConnDef"), regBefore);
        FSettings->RegMain().Save();
      }
      c.SetConnDef(previous);
      if (wasOpen) {
        // A second failure is dropped, so that the caller gets the error of the database that was
        // asked for.
        try {
          OpenWithFallback(c, true);
        } catch (const std::exception &) {
        }
      }
    }
    throw;
  }
}

// With twoPhase the connection is opened twice: first without foreign key checks, while the
// AfterConnect handler changes the structure, then with them for normal work. OpenAndDoOnlyUpdate
// marks the first pass and holds back the csOpened notification of the main connection. On failure
// the file or the server tables made by this opening are removed again, and the error is reported
// with the name of the definition.
void TAnyDacModule::OpenWithFallback(TDbConnection &c, bool twoPhase)
{
  const TDbConnDef def = c.ConnDef();
  const bool sqlite = DbDriverBaseId(def.DriverID()) == QLatin1String("SQLite");
  const QString file = def.Database();
  // Has to come before the existence test below, so that fileExisted reflects what this call
  // leaves on the disk.
  if (sqlite && &c == &MainADConnection)
    RecoverInterruptedRestore(file);
  // Stays true for a server and for an empty path, which keeps the failure path from deleting a
  // file in those cases.
  const bool fileExisted = !sqlite || file.isEmpty() || QFileInfo::exists(file);
  // Cleared once for both passes, so a failure in the second pass also takes back tables made in
  // the first.
  FCreatedThisOpening.clear();
  try {
    if (twoPhase) {
      c.SetParam(QStringLiteral("ForeignKeys"), QStringLiteral("Off"));
      OpenAndDoOnlyUpdate = true;
      c.Open();
      c.SetParam(QStringLiteral("ForeignKeys"), QStringLiteral("On")); // closes
      OpenAndDoOnlyUpdate = false;
      c.Open();
    } else {
      OpenAndDoOnlyUpdate = false;
      c.Open();
    }
  } catch (const std::exception &e) {
    // Reset before anything else, as the exception may come from the first pass and the flag would
    // otherwise silence the next opening.
    OpenAndDoOnlyUpdate = false;
    try {
      c.Close();
    } catch (const std::exception &) {
    }
    if (!fileExisted) {
      // The file did not exist before, so what is there now is the half-made result of this
      // attempt. Its journal goes with it, since SQLite would try to apply a leftover one to a new
      // file of the same name.
      QFile::remove(file);
      QFile::remove(file + QStringLiteral("-journal"));
    } else if (!sqlite && !FCreatedThisOpening.isEmpty()) {
      // Server DDL is not transactional: take back what this opening made.
      try {
        // A fresh connection is used because opening c again would run its AfterConnect handler
        // and create the tables once more.
        TDbConnection cleanup(c.Name);
        cleanup.SetConnDef(def);
        cleanup.Open();
        // Holds for this session only. With the checks off, tables that refer to each other can be
        // dropped; the loop still goes from the last made to the first.
        cleanup.ExecSQL(QStringLiteral("SET FOREIGN_KEY_CHECKS=0"));
        for (qsizetype i = FCreatedThisOpening.size() - 1; i >= 0; --i)
          cleanup.ExecSQL(QStringLiteral("DROP TABLE IF EXISTS ") +
                          DbQuoteIdentifier(FCreatedThisOpening[i]));
      } catch (const std::exception &) {
      }
    }
    FCreatedThisOpening.clear();
    QString text = ErrorText(e);
    if (!text.contains(def.Name))
      text = QStringLiteral("Połączenie \"%1\": ").arg(def.Name) + text;
    throw EDatabaseError(KOpenFailed.arg(text));
  }
  // From here on the tables belong to a working database, and a later failure must not drop them.
  FCreatedThisOpening.clear();
}

void TAnyDacModule::CloseDatabase(TDbConnection &c)
{
  c.Close();
}

// The order matters: the file is checked before anything is written, the settings table is brought
// to its new layout before missing tables are looked for, and the settings are opened only after
// their table exists. Any failure is wrapped in KPrepareFailed and thrown on, which makes the
// opening itself fail.
void TAnyDacModule::MainADConnectionAfterConnect(TDbConnection &c)
{
  const bool isMain = &c == &MainADConnection;
  Console(c.Name + QStringLiteral(": database connection established."), TDbConsoleKind::ConnEvent);
  try {
    const QString base = c.DriverBaseId();
    if (base == QLatin1String("SQLite"))
      CheckSqliteIntegrity(c);
    c.CurrentCatalog();
    if (base == QLatin1String("SQLite"))
      MigrateSettingsTable(c);
    CreateMissingTables(c, c.GetTableNames());
    if (isMain) {
      FSettings->RegMain().SetString(QStringLiteral("DbConnDef"), c.ConnectionDefName());
      FSettings->RegMain().Save();
    }
    // The secondary connection gets its settings opened and its version checked only while
    // PreventSecConnectionStructureUpdate is off.
    if (!SettingsTableName.isEmpty() && (isMain || !PreventSecConnectionStructureUpdate)) {
      FSettings->SetTableName(SettingsTableName);
      FSettings->OpenDbSettings(&c, isMain);
      try {
        CheckManagerDbVersion(c, isMain, base);
      } catch (...) {
        // Otherwise the settings would stay bound to a connection that the failed opening is about
        // to close.
        FSettings->CloseDbSettings(isMain);
        throw;
      }
    }
  } catch (const std::exception &e) {
    throw EDatabaseError(KPrepareFailed.arg(ErrorText(e)));
  }
  if (isMain && !OpenAndDoOnlyUpdate && ConnectionNotify)
    ConnectionNotify(c, csOpened);
}

void TAnyDacModule::CheckSqliteIntegrity(TDbConnection &c)
{
  // The two-pass opening and a reopening within the run see the same file.
  const QString key = QFileInfo(c.ConnDef().Database()).absoluteFilePath();
  // The key is the absolute path, so two definitions pointing to one file share a single check.
  if (FIntegrityChecked.contains(key))
    return;
  const QString stage = QStringLiteral("integrity_check");
  auto progress = [this, &stage](TProgressPhase phase) {
    if (OnProgress)
      OnProgress(this, pkDbCheck, phase, stage);
  };
  progress(ppPreparing);
  QStringList lines;
  try {
    // The check can take long on a big file, so progress is reported while it runs. ppUnpreparing
    // is sent on success and on failure alike, so a listener can close what it opened at
    // ppPreparing.
    c.RunPumped([&] { lines = c.CheckIntegrity(); }, [&] { progress(ppProgress); });
  } catch (...) {
    progress(ppUnpreparing);
    throw;
  }
  progress(ppUnpreparing);
  // The result lines go to the console and do not stop the opening; only an exception from the
  // check does.
  for (const QString &line : lines)
    Console(line, TDbConsoleKind::Info);
  // Marked after the check has run through, so one that was broken off is repeated at the next
  // opening.
  FIntegrityChecked.insert(key);
}

// Does much less than the handler of the main connection: it creates no tables and opens no
// settings, and just checks an SQLite file and remembers the definition as Db2ndConnDef.
void TAnyDacModule::Main2ADConnectionAfterConnect(TDbConnection &c)
{
  Console(c.Name + QStringLiteral(": database connection established."), TDbConsoleKind::ConnEvent);
  try {
    if (c.DriverBaseId() == QLatin1String("SQLite"))
      CheckSqliteIntegrity(c);
    FSettings->RegMain().SetString(QStringLiteral("Db2ndConnDef"), c.ConnectionDefName());
    FSettings->RegMain().Save();
  } catch (const std::exception &e) {
    throw EDatabaseError(KPrepareFailed.arg(ErrorText(e)));
  }
  if (ConnectionNotify)
    ConnectionNotify(c, csOpened);
}

// An older layout kept the settings' values as TEXT. The table is rebuilt
// with a BLOB column and every old row that converts is carried over; a row
// that does not is kept as it was in "<table>_unconverted" and logged, so no
// value is lost and the database still opens.
void TAnyDacModule::MigrateSettingsTable(TDbConnection &c)
{
  if (SettingsTableName.isEmpty())
    return;
  bool old = false;
  // The old layout is recognised by a "value" column declared exactly TEXT. After the rebuild it
  // is BLOB, so the migration does not run again.
  for (const TDbColumnInfo &col : c.GetColumns(SettingsTableName))
    if (col.Name.compare(QLatin1String("value"), Qt::CaseInsensitive) == 0 &&
        col.TypeName == QLatin1String("TEXT"))
      old = true;
  if (!old)
    return;
  // The create statement for the new table is taken from scrCreate below, whose sections are empty
  // until this call.
  BuildBaseScripts();
  const QString t = DbQuoteIdentifier(SettingsTableName);
  const QString oldName = SettingsTableName + QStringLiteral("_old");
  // SQLite can undo table changes in a transaction, so a failure at any point below brings back
  // the old table with its rows.
  c.StartTransaction();
  try {
    c.ExecSQL(QStringLiteral("ALTER TABLE %1 RENAME TO %2").arg(t, DbQuoteIdentifier(oldName)));
    // A renamed table keeps its indexes under their names. Left in place, this one would make
    // CREATE UNIQUE INDEX IF NOT EXISTS do nothing, and the new table would have no unique names.
    c.ExecSQL(QStringLiteral("DROP INDEX IF EXISTS settings_unique"));
    TDbScript create;
    create.Connection = &c;
    create.Macros = scrCreate.Macros;
    create.AddSection(QStringLiteral("MAIN"), scrCreate.FindSection(SettingsTableName)->Lines);
    create.ExecuteAll();
    const QString insert =
        QStringLiteral("insert into %1 (name, type, value) values (:Nazwa, :Typ, :Wartosc)").arg(t);
    QStringList carried;
    TDbQuery rows(&c);
    rows.SetSQL(QStringLiteral("select name, type, value from %1").arg(DbQuoteIdentifier(oldName)));
    for (rows.Open(); !rows.Eof(); rows.Next()) {
      const QString name = rows.Field(0).toString();
      // Names are unique regardless of case in the new table, so of "Abc" and "ABC" only the first
      // row read is taken; inserting both would fail on the index and undo the whole migration.
      if (name.isEmpty() || carried.contains(name, Qt::CaseInsensitive))
        continue;
      const int type = rows.Field(1).toInt();
      const QVariant v = rows.Field(2);
      TMemorySettings tmp;
      TData &item = tmp.AddItemIfDoesntExists(name);
      try {
        // Stored bytes are taken as they are, texts are parsed by the row's type. An empty text is
        // kept for a string setting; for other types an empty or null value sets nothing.
        if (v.typeId() == QMetaType::QByteArray)
          item.SetFromBytes(type, v.toByteArray());
        else if (!v.isNull() && type == stString)
          item.SetString(v.toString());
        else if (!v.isNull() && !v.toString().isEmpty())
          item.SetFromString(type, v.toString());
      } catch (const std::exception &e) {
        KeepUnconverted(c, name, rows.Field(1), v);
        Console(QStringLiteral("%1: setting \"%2\" (type %3) could not be converted (%4); kept in "
                               "%5_unconverted")
                    .arg(c.Name, name, rows.Field(1).toString(), ErrorText(e), SettingsTableName),
                TDbConsoleKind::Error);
        // Counts as carried, so a later row of the same name is skipped and the defaults below do
        // not fill in a value for it.
        carried.append(name);
        continue;
      }
      c.ExecSQL(insert, {{QStringLiteral("Nazwa"), name},
                         {QStringLiteral("Typ"), int(item.DataType())},
                         {QStringLiteral("Wartosc"), item.Payload()}});
      carried.append(name);
    }
    // SQLite refuses to drop a table that an open query is still reading, so the query is closed
    // before the DROP below.
    rows.Close();
    const QByteArray no(1, '\0');
    // Defaults for settings the old table did not have, written in the binary form of the value
    // column.
    const QList<std::tuple<QString, int, QByteArray>> seed = {
        {QStringLiteral("ManagerDbVersion"), stInteger, Le32(0)},
        {QStringLiteral("LastUserId"), stInteger, Le32(1)},
        {QStringLiteral("LastUserLoginDate"), stDateTime, LeDouble(kwdt::Now())},
        {QStringLiteral("AutoLoginIfNoPass"), stBool, no},
        {QStringLiteral("NewDbFirstRun"), stBool, no},
    };
    for (const auto &[name, type, bytes] : seed)
      if (!carried.contains(name, Qt::CaseInsensitive))
        c.ExecSQL(insert, {{QStringLiteral("Nazwa"), name},
                           {QStringLiteral("Typ"), type},
                           {QStringLiteral("Wartosc"), bytes}});
    c.ExecSQL(QStringLiteral("DROP TABLE ") + DbQuoteIdentifier(oldName));
    c.Commit();
  } catch (const std::exception &e) {
    c.Rollback();
    throw EDatabaseError(
        QStringLiteral("Nie udało się przenieść ustawień do nowego układu tabeli %1: %2")
            .arg(SettingsTableName, ErrorText(e)));
  }
}

void TAnyDacModule::KeepUnconverted(TDbConnection &c, const QString &name, const QVariant &type,
                                    const QVariant &value)
{
  // No declared types on type and value: SQLite keeps each as it was stored.
  const QString t = DbQuoteIdentifier(SettingsTableName + QStringLiteral("_unconverted"));
  c.ExecSQL(
      QStringLiteral("CREATE TABLE IF NOT EXISTS %1 (name VARCHAR(100), type, value)").arg(t));
  c.ExecSQL(
      QStringLiteral("insert into %1 (name, type, value) values (:n, :t, :v)").arg(t),
      {{QStringLiteral("n"), name}, {QStringLiteral("t"), type}, {QStringLiteral("v"), value}});
}

// ---------------------------------------------------------------- base tables

void TAnyDacModule::BuildBaseScripts()
{
  const QString st = DbQuoteIdentifier(SettingsTableName);
  scrCreate.Sections = {
      {QStringLiteral("MAIN"), {}},
      {SettingsTableName,
       {QStringLiteral("CREATE TABLE IF NOT EXISTS %1 (").arg(st), "  sett_id INTEGER PRIMARY KEY,",
        "  name VARCHAR(100) NOT NULL COLLATE UTF16NoCase,", "  description VARCHAR(400),",
        "  type INTEGER,", "  value BLOB);",
        QStringLiteral("CREATE UNIQUE INDEX IF NOT EXISTS settings_unique ON %1 (name);").arg(st)}},
      {"lang",
       {"CREATE TABLE IF NOT EXISTS lang (lang_id INTEGER PRIMARY KEY, symb VARCHAR(2),",
        "  englishname VARCHAR(50), nativename VARCHAR(50));",
        "CREATE UNIQUE INDEX IF NOT EXISTS lang_symb ON lang (symb);",
        "INSERT INTO lang (lang_id, symb, englishname, nativename) VALUES (1, 'PL', 'Polish', "
        "'Polski');",
        "INSERT INTO lang (lang_id, symb, englishname, nativename) VALUES (2, 'EN', 'English', "
        "'English');",
        "INSERT INTO lang (lang_id, symb, englishname, nativename) VALUES (3, 'DE', 'German', "
        "'Deutsch');"}},
      {"langstr",
       {"CREATE TABLE IF NOT EXISTS langstr (langstr_id INTEGER PRIMARY KEY,",
        "  lang_id INTEGER NOT NULL, name VARCHAR(100) NOT NULL COLLATE UTF16NoCase,",
        "  value TEXT NOT NULL);",
        "CREATE UNIQUE INDEX IF NOT EXISTS langstr_unique ON langstr (lang_id, name);"}},
      {"user",
       {"CREATE TABLE IF NOT EXISTS `user` (user_id INTEGER PRIMARY KEY, lang_id INTEGER NOT NULL,",
        "  pass VARCHAR, emailbox VARCHAR, phone VARCHAR, signature VARCHAR,",
        "  firstname VARCHAR NOT NULL, lastname VARCHAR, created DATETIME NOT NULL,",
        "  loggedin DATETIME, enabled BOOL NOT NULL);",
        "INSERT INTO `user` (user_id, lang_id, pass, emailbox, signature, firstname, lastname,",
        "  created, loggedin, enabled) VALUES (1, 1, NULL, NULL, NULL, 'Administrator', '',",
        "  {fn NOW()}, NULL, 1);"}},
      {"role",
       {"CREATE TABLE IF NOT EXISTS role (role_id INTEGER PRIMARY KEY, name VARCHAR NOT NULL,",
        "  description TEXT);",
        "INSERT INTO role (role_id, name, description) VALUES (1, 'Administrator', NULL);"}},
      {"user_role",
       {"CREATE TABLE IF NOT EXISTS user_role (role_id INTEGER NOT NULL, user_id INTEGER NOT "
        "NULL);",
        "CREATE UNIQUE INDEX IF NOT EXISTS user_role_unique ON user_role (role_id, user_id);",
        "INSERT INTO user_role (role_id, user_id) VALUES (1, 1);"}},
      {"permission",
       {"CREATE TABLE IF NOT EXISTS permission (perm_id INTEGER PRIMARY KEY,",
        "  title VARCHAR(80) NOT NULL COLLATE UTF16NoCase, description TEXT);",
        "CREATE UNIQUE INDEX IF NOT EXISTS permission_title ON permission (title);"}},
      {"role_permission",
       {"CREATE TABLE IF NOT EXISTS role_permission (perm_id INTEGER NOT NULL, role_id INTEGER "
        "NOT NULL);",
        "CREATE UNIQUE INDEX IF NOT EXISTS role_permission_unique ON role_permission (perm_id, "
        "role_id);"}},
  };
  // utf8 of MySQL is three bytes a character; new databases take utf8mb4.
  const QString cs = QStringLiteral(" default character set utf8mb4 collate utf8mb4_unicode_ci;");
  // MySQL declares its keys inside CREATE TABLE, while the SQLite script creates the indexes in
  // separate statements. The text in cs closes each table statement and brings its semicolon.
  scrCreateMysql.Sections = {
      {QStringLiteral("MAIN"), {}},
      {SettingsTableName,
       {QStringLiteral("CREATE TABLE IF NOT EXISTS %1 (").arg(st),
        "  sett_id INTEGER(11) UNSIGNED NOT NULL AUTO_INCREMENT,", "  name VARCHAR(100) NOT NULL,",
        "  description VARCHAR(400) NULL,", "  type INTEGER(11) NULL,", "  value BLOB,",
        "  PRIMARY KEY (sett_id),", "  UNIQUE KEY settings_unique (name))" + cs}},
      {"lang",
       {"CREATE TABLE IF NOT EXISTS lang (lang_id INTEGER UNSIGNED NOT NULL AUTO_INCREMENT,",
        "  symb VARCHAR(2), englishname VARCHAR(50), nativename VARCHAR(50),",
        "  PRIMARY KEY (lang_id), UNIQUE KEY lang_symb (symb))" + cs,
        "INSERT INTO lang (lang_id, symb, englishname, nativename) VALUES (1, 'PL', 'Polish', "
        "'Polski'), (2, 'EN', 'English', 'English'), (3, 'DE', 'German', 'Deutsch');"}},
      {"langstr",
       {"CREATE TABLE IF NOT EXISTS langstr (langstr_id INTEGER(11) UNSIGNED NOT NULL "
        "AUTO_INCREMENT,",
        "  lang_id INTEGER UNSIGNED NOT NULL, name VARCHAR(100) NOT NULL, value TEXT NOT NULL,",
        "  PRIMARY KEY (langstr_id), UNIQUE KEY langstr_unique (lang_id, name))" + cs}},
      {"user",
       {"CREATE TABLE IF NOT EXISTS `user` (user_id INTEGER(11) UNSIGNED NOT NULL AUTO_INCREMENT,",
        "  lang_id INTEGER(11) UNSIGNED NOT NULL, pass VARCHAR(64) NULL, emailbox VARCHAR(100) "
        "NULL,",
        "  phone VARCHAR(30) NULL, signature VARCHAR(400) NULL, firstname VARCHAR(30) NOT NULL,",
        "  lastname VARCHAR(30), created DATETIME NOT NULL, loggedin DATETIME NULL,",
        "  enabled TINYINT(1) NOT NULL, PRIMARY KEY (user_id))" + cs,
        "INSERT INTO `user` (user_id, lang_id, pass, emailbox, signature, firstname, lastname,",
        "  created, loggedin, enabled) VALUES (1, 1, NULL, NULL, NULL, 'Administrator', '',",
        "  {fn NOW()}, NULL, 1);"}},
      {"role",
       {"CREATE TABLE IF NOT EXISTS role (role_id INTEGER(11) UNSIGNED NOT NULL AUTO_INCREMENT,",
        "  name VARCHAR(80) NOT NULL, description TEXT, PRIMARY KEY (role_id))" + cs,
        "INSERT INTO role (role_id, name, description) VALUES (1, 'Administrator', NULL);"}},
      {"user_role",
       {"CREATE TABLE IF NOT EXISTS user_role (role_id INTEGER(11) UNSIGNED NOT NULL,",
        "  user_id INTEGER(11) UNSIGNED NOT NULL,",
        "  UNIQUE KEY user_role_unique (role_id, user_id))" + cs,
        "INSERT INTO user_role (role_id, user_id) VALUES (1, 1);"}},
      {"permission",
       {"CREATE TABLE IF NOT EXISTS permission (perm_id INTEGER(11) UNSIGNED NOT NULL,",
        "  title VARCHAR(80) NULL, description TEXT, PRIMARY KEY (perm_id),",
        "  UNIQUE KEY permission_title (title))" + cs}},
      {"role_permission",
       {"CREATE TABLE IF NOT EXISTS role_permission (perm_id INTEGER(11) UNSIGNED NOT NULL,",
        "  role_id INTEGER(11) UNSIGNED NOT NULL,",
        "  UNIQUE KEY role_permission_unique (perm_id, role_id))" + cs}},
  };
}

// Fills the two tables whose rows are bound from code; the other tables get theirs from the
// script. aSql returns the statement used, or an empty text if the table needs none, and is handed
// on to CreateTableCallback.
void TAnyDacModule::InsertSeed(TDbConnection &c, const QString &name, QString &aSql)
{
  aSql.clear();
  if (name.compare(QLatin1String("permission"), Qt::CaseInsensitive) == 0) {
    Console(QStringLiteral("Preparing default permissions."), TDbConsoleKind::Info);
    aSql = QStringLiteral("INSERT INTO `permission` (`perm_id`, `title`, `description`) VALUES "
                          "(:p1, :p2, :p3)");
    TDbQuery q(&c);
    q.SetSQL(aSql);
    for (const TPermissionSeed &p : KPermissions) {
      q.Bind(QStringLiteral("p1"), p.Id);
      q.Bind(QStringLiteral("p2"), QString::fromUtf8(p.Title));
      q.Bind(QStringLiteral("p3"), QString::fromUtf8(p.Description));
      q.Execute();
    }
  } else if (name.compare(QLatin1String("role_permission"), Qt::CaseInsensitive) == 0) {
    Console(QStringLiteral("Assigning permissions to administrator role."), TDbConsoleKind::Info);
    aSql = QStringLiteral("INSERT INTO `role_permission` (`perm_id`, `role_id`) VALUES (:p1, :p2)");
    // The ids are read from the table and not from KPermissions, so permissions that were already
    // there are assigned too. They are collected first, so that the reading query is closed before
    // the inserts start.
    QList<qint64> ids;
    TDbQuery sel(&c);
    sel.SetSQL(QStringLiteral("SELECT `perm_id` FROM `permission`"));
    for (sel.Open(); !sel.Eof(); sel.Next())
      ids.append(sel.Field(0).toLongLong());
    sel.Close();
    TDbQuery q(&c);
    q.SetSQL(aSql);
    for (qint64 id : ids) {
      // Role 1 is the Administrator row inserted by the script section "role".
      q.Bind(QStringLiteral("p1"), id).Bind(QStringLiteral("p2"), 1);
      q.Execute();
    }
  }
}

namespace {

// Several programs opening one database at once: the first makes and fills
// what is missing while the others wait here, and then find it made. On a
// server a lock of the session (a program that dies lets go); on SQLite a
// transaction holding the file's write lock, which the creation runs in and
// Done commits.
class TSchemaLock
{
public:
  // Waits until the lock is free or the time is up. If it throws, the destructor does not run,
  // which is right because nothing is held yet.
  explicit TSchemaLock(TDbConnection &c)
      : FConnection(c), FServer(c.DriverBaseId() == QLatin1String("MySQL"))
  {
    bool got = false;
    // The prefix has 15 characters, so 48 more of the catalog name make at most 63. Databases that
    // share those 48 characters also share the lock and merely wait for each other.
    if (FServer) {
      // User lock names are server-wide and at most 64 characters.
      FName = QStringLiteral("kwotix3 schema ") + c.CurrentCatalog().left(48);
      const QVariant v =
          c.ExecSQLScalar(QStringLiteral("SELECT GET_LOCK(:n, :t)"),
                          {{QStringLiteral("n"), FName}, {QStringLiteral("t"), KWaitSeconds}});
      // GET_LOCK gives 1 when the lock was taken, 0 after the waiting time and NULL on an error,
      // so the two failures are treated alike.
      got = !v.isNull() && v.toInt() == 1;
    } else {
      got = c.StartWriteTransaction(KWaitSeconds);
    }
    if (!got)
      throw EDatabaseError(
          QStringLiteral("Inny program zakłada właśnie tabele tej bazy danych i nie skończył w "
                         "ciągu %1 minut. Spróbuj otworzyć bazę ponownie później.")
              .arg(KWaitSeconds / 60));
    FHeld = true;
  }
  // To be called once everything is made. Without it the destructor takes the way of failure and
  // rolls the SQLite work back.
  void Done()
  {
    if (!FServer && FHeld)
      FConnection.Commit();
    Release();
  }
  // After Done the flag is off and nothing happens here. Otherwise an exception is passing
  // through, and a second one leaving the destructor would end the program.
  ~TSchemaLock()
  {
    try {
      if (!FServer && FHeld)
        FConnection.Rollback();
      Release();
    } catch (const std::exception &) {
      // A connection gone has let go of it already.
    }
  }
  // A copy would release the same lock or roll back the same transaction a second time.
  TSchemaLock(const TSchemaLock &) = delete;
  TSchemaLock &operator=(const TSchemaLock &) = delete;

private:
  // On SQLite this just clears the flag, because the lock ended with the commit or rollback before
  // it.
  void Release()
  {
    if (FServer && FHeld)
      FConnection.ExecSQLScalar(QStringLiteral("SELECT RELEASE_LOCK(:n)"),
                                {{QStringLiteral("n"), FName}});
    FHeld = false;
  }
  static constexpr int KWaitSeconds = 600;
  TDbConnection &FConnection;
  const bool FServer;
  bool FHeld = false;
  QString FName;
};

} // namespace

void TAnyDacModule::CreateMissingTables(TDbConnection &c, const QStringList &ExistingNames)
{
  BuildBaseScripts();
  const bool mysql = c.DriverBaseId() == QLatin1String("MySQL");
  TDbScript &script = mysql ? scrCreateMysql : scrCreate;
  // The tables missing from Existing, the calls that make them, and the
  // tables an opening made but never finished filling.
  QStringList remembered, main, unfilled;
  // Recomputes all three lists from the given table names, so it can run once without the lock and
  // once under it. Base tables are made by a call "@name" to their section, while the sections of
  // CreateScriptComp are copied in whole. Names starting with "_" are not treated as tables.
  const auto plan = [&](const QStringList &existing) {
    remembered.clear();
    main = QStringList{QStringLiteral("set cmdsep ;")};
    for (qsizetype i = 1; i < script.Sections.size(); ++i) {
      const QString &name = script.Sections[i].Name;
      if (!InList(existing, name) && !name.startsWith(QLatin1Char('_'))) {
        remembered.append(name);
        main.append(QLatin1Char('@') + name);
      }
    }
    if (CreateScriptComp) {
      for (qsizetype i = 0; i < CreateScriptComp->Sections.size(); ++i) {
        const TDbScriptSection &s = CreateScriptComp->Sections[i];
        if (i == 0 && s.Name.compare(QLatin1String("MAIN"), Qt::CaseInsensitive) == 0)
          continue;
        // A table already planned from the base script is not added a second time.
        if (s.Name.size() >= 2 && !InList(existing, s.Name) && !InList(remembered, s.Name) &&
            !s.Name.startsWith(QLatin1Char('_'))) {
          remembered.append(s.Name);
          main.append(s.Lines);
        }
      }
    }
    unfilled = UnfilledTablesCallback ? UnfilledTablesCallback(c, existing) : QStringList();
  };
  // A table once made and filled stays so: with nothing to do no lock is
  // needed; otherwise all is read again under it, as another program may
  // have done it meanwhile.
  plan(ExistingNames);
  if (remembered.isEmpty() && unfilled.isEmpty())
    return;
  TSchemaLock lock(c);
  plan(c.GetTableNames());
  // Another program did the work while this one waited, so there is nothing to undo and the lock
  // is ended the regular way.
  if (remembered.isEmpty() && unfilled.isEmpty()) {
    lock.Done();
    return;
  }
  // Section 0 is the entry point, so the lines planned above decide which of the other sections
  // run.
  script.Sections[0].Lines = main;
  script.Connection = &c;
  try {
    Console(QStringLiteral("Creating missing tables."), TDbConsoleKind::Info);
    // The script is validated as a whole before its first statement runs, so a faulty one does not
    // leave some tables made.
    if (!remembered.isEmpty() && !script.ValidateAll())
      throw EDatabaseError(QStringLiteral("Skrypt FCreateScriptComp zawiera błędy."));
    // A server commits each table it makes by itself: they are made first,
    // so that what fills them runs in one transaction of its own (taken
    // back whole on failure, with the tables, by the opening).
    if (mysql && !remembered.isEmpty()) {
      // MySQL commits an open transaction by itself at each CREATE TABLE, so the work of the
      // callback gets its own transaction that is finished before the tables are made.
      if (BeforeTablesMadeCallback) {
        c.StartTransaction();
        BeforeTablesMadeCallback(c, remembered);
        c.Commit();
      }
      // Noted before the script runs: if it breaks off halfway, the tables made so far are dropped
      // as well, and DROP TABLE IF EXISTS passes over the rest.
      FCreatedThisOpening.append(remembered);
      script.ExecuteAll();
    }
    // On SQLite this runs inside the write transaction of the lock, so the work becomes final with
    // lock.Done and not with the commit before it.
    c.StartTransaction();
    if (!mysql && !remembered.isEmpty()) {
      if (BeforeTablesMadeCallback)
        BeforeTablesMadeCallback(c, remembered);
      script.ExecuteAll();
    }
    // Goes in the order of the plan, so a table is filled after those listed before it. The
    // callback also hears of tables that got no seed rows.
    for (const QString &name : remembered) {
      QString aSql;
      InsertSeed(c, name, aSql);
      if (CreateTableCallback)
        CreateTableCallback(c, aSql, name);
    }
    for (const QString &name : unfilled) {
      Console(QStringLiteral("Filling table %1 again: its filling was not finished.").arg(name),
              TDbConsoleKind::Info);
      if (CreateTableCallback)
        CreateTableCallback(c, QString(), name);
    }
    c.Commit();
    lock.Done();
    Console(QStringLiteral("Creating missing tables done."), TDbConsoleKind::Info);
  } catch (const std::exception &) {
    Console(QStringLiteral("Creating missing tables interrupted with error."),
            TDbConsoleKind::Error);
    // The lock lives outside the try block, so it is let go only after this rollback.
    c.Rollback();
    // Errors counted by the script are already on the console line by line, so the user gets one
    // general message; other exceptions go on unchanged.
    if (script.ErrorCount() > 0) {
      Console(QStringLiteral("Script execution interrupted. Error count: ") +
                  QString::number(script.ErrorCount()),
              TDbConsoleKind::Error);
      throw EDatabaseError(QStringLiteral("Skrypt FCreateScriptComp zawiera błędy."));
    }
    throw;
  }
}

// ---------------------------------------------------------------- versions

void TAnyDacModule::DefaultBackup(TDbConnection &c)
{
  if (MakeBackupDetails) {
    MakeBackupDetails(c);
    return;
  }
  QString details;
  MakeBackupOf(c, details);
}

// Compares the stored ManagerDbVersion with 0, the version of this program. A higher one stops the
// opening with KNewer, a lower one is raised to 0 after a backup, and 0 passes straight on. The
// settings must be open on c before the call.
void TAnyDacModule::CheckManagerDbVersion(TDbConnection &c, bool IsMain,
                                          const QString &DriverBaseId)
{
  TDBSettings *list = IsMain ? FSettings->DbMain() : FSettings->DbSec();
  if (!list)
    throw EDatabaseError(QStringLiteral("Brak ustawień bazy danych."));
  const int v = list->GetInteger(QStringLiteral("ManagerDbVersion"));
  bool backupMade = false;
  if (v > 0)
    throw EDatabaseError(KNewer);
  if (v < 0) {
    // Made before the transaction starts, so the copy holds the database as it was. backupMade
    // tells StructUpdateCallback that one exists already.
    DefaultBackup(c);
    backupMade = true;
    c.StartTransaction();
    try {
      // Upgrade steps of the manager's own tables go here; this version has none.
      list->SetInteger(QStringLiteral("ManagerDbVersion"), 0);
      list->Save();
      c.Commit();
    } catch (...) {
      c.Rollback();
      throw;
    }
  }
  // Runs at each opening, also when the version was already right, and in both passes of a
  // two-phase one.
  if (StructUpdateCallback)
    StructUpdateCallback(c, IsMain, DriverBaseId, backupMade);
}

// MySQL drops a session that stays idle too long; a ping every 30 seconds counts as activity.
// SQLite has no server and is skipped, as are closed connections.
void TAnyDacModule::tmrConnectionTimer()
{
  for (TDbConnection *c : {&MainADConnection, &Main2ADConnection, &SecADConnection}) {
    if (!c->Connected() || c->DriverBaseId() != QLatin1String("MySQL"))
      continue;
    try {
      c->Ping();
    } catch (const std::exception &) {
      // Reported on the console by the error events; no reconnect.
    }
  }
}
