/*
 * Prepares the application's table scripts and hands the database manager the callbacks that
 * create, seed, fill and upgrade its tables. While a database is opened, CreateTableCallback
 * records the application tables made in FCreatedTables; UpdateTablesCallback then reads and
 * clears that set, so the two depend on running in that order within one opening. Rows named
 * "TableFilled_" plus the table name, kept in the settings table, carry the state of the fills
 * from one opening to the next. The stored AppDbVersion decides which upgrade steps run, and a
 * version above KAppDbVersion is refused.
 */
#include "core/appdatamodule.h"

#include "core/appdataupdater.h"
#include "core/appschema.h"
#include "core/dbsettingsmanager.h"
#include "core/exception.h"
#include "core/variablelist.h"
#include "platform/dbquery.h"
#include "platform/sqlquote.h"

#include <QDir>

namespace {

// A function-local static is initialised on the first call, so the pointer is usable from other
// static initialisers. The reference lets the setter and the destructor assign through it.
TAppDataModule *&Global()
{
  static TAppDataModule *module = nullptr;
  return module;
}

const QString KAutoOpis = QStringLiteral("Automatycznie utworzona numeracja");

} // namespace

TAppDataModule *AppDataModule()
{
  return Global();
}
void SetAppDataModule(TAppDataModule *module)
{
  Global() = module;
}

TAppDataModule::TAppDataModule(TDbSettingsManager *Settings) : FSettings(Settings)
{
  SetUpDatasets();
  scrCreate.Name = QStringLiteral("scrCreate");
  scrCreateMysql.Name = QStringLiteral("scrCreateMysql");
  scrUpdate.Name = QStringLiteral("scrUpdate");
  scrCreateAll.Name = QStringLiteral("scrCreateAll");
  LoadScriptSections(scrCreate, kwschema::CreateSqlite);
  LoadScriptSections(scrCreateMysql, kwschema::CreateMysql);
  LoadScriptSections(scrUpdate, kwschema::UpdateSqlite);
  scrCreateAll.AddSection(QStringLiteral("MAIN"));
  // Runs after both create scripts are loaded, because it takes sections from them. FindSection's
  // result is dereferenced directly, so every name in AppTableNames needs a section in the SQLite
  // and in the MySQL script.
  for (const QString &table : AppTableNames()) {
    QStringList lines{QStringLiteral("{if SQLITE}")};
    lines << scrCreate.FindSection(table)->Lines << QStringLiteral("{fi}")
          << QStringLiteral("{if MYSQL}") << scrCreateMysql.FindSection(table)->Lines
          << QStringLiteral("{fi}");
    scrCreateAll.AddSection(table, lines);
  }
}

TAppDataModule::~TAppDataModule()
{
  // Only the registered module clears the pointer; destroying another instance leaves the
  // registered one reachable.
  if (Global() == this)
    Global() = nullptr;
}

TDbSettingsManager *TAppDataModule::SettingsManager() const
{
  // The global manager is looked up at each call, so it may be registered after this module is
  // built. The result can be null, which UpdateTablesCallback tests for.
  return FSettings ? FSettings : DbSettingsManager();
}

TDbScript &TAppDataModule::CreateScriptFor(const QString &DriverBaseId)
{
  if (DriverBaseId == QLatin1String("SQLite") || DriverBaseId == QLatin1String("IB"))
    return scrCreate;
  if (DriverBaseId == QLatin1String("MySQL"))
    return scrCreateMysql;
  throw EDatabaseError(QStringLiteral("Nieprawidłowy typ połączenia."));
}

void TAppDataModule::Attach(TAnyDacModule &Manager)
{
  // The manager keeps the address of scrCreateAll and lambdas holding this module, so the module
  // must outlive the manager's use of them.
  FManager = &Manager;
  Manager.CreateScriptComp = &scrCreateAll;
  Manager.CreateTableCallback = [this](TDbConnection &c, const QString &sql, const QString &t) {
    CreateTableCallback(c, sql, t);
  };
  Manager.UnfilledTablesCallback = [this](TDbConnection &c, const QStringList &existing) {
    return UnfilledTables(c, existing);
  };
  Manager.BeforeTablesMadeCallback = [this](TDbConnection &c, const QStringList &made) {
    ForgetFilled(c, made);
  };
  Manager.StructUpdateCallback = [this](TDbConnection &c, bool isMain, const QString &base,
                                        bool &backupMade) {
    UpdateTablesCallback(c, isMain, base, backupMade);
  };
}

void TAppDataModule::LogInfo(const QString &Source, const QString &Text)
{
  if (OnLogInfo)
    OnLogInfo(Source, Text);
}

// A database of a newer program must not get tables of this one: the check
// runs before any of them is seeded, inside the manager's creation
// transaction, so refusing here leaves the database as it was.
void TAppDataModule::CheckNotNewer(TDbConnection &c)
{
  const QString table = FManager ? FManager->SettingsTableName : QStringLiteral("settings");
  if (table.isEmpty() || !c.GetTableNames().contains(table, Qt::CaseInsensitive))
    return;
  TDbQuery q(&c);
  q.SetSQL(
      QStringLiteral("SELECT type, value FROM %1 WHERE name = :n").arg(DbQuoteIdentifier(table)));
  q.Bind(QStringLiteral("n"), QStringLiteral("AppDbVersion"));
  q.Open();
  if (q.Eof())
    return;
  // The value is stored as a type code and bytes; a temporary settings item decodes the pair.
  TMemorySettings tmp;
  TData &item = tmp.AddItemIfDoesntExists(QStringLiteral("v"));
  try {
    item.SetFromBytes(int(q.Field(0).toLongLong()), q.Field(1).toByteArray());
  } catch (const std::exception &) {
    return;
  }
  q.Close();
  if (item.DataType() == stInteger && item.GetAsInteger() > KAppDbVersion)
    throw EDatabaseError(NewerAppDbVersionMessage());
}

void TAppDataModule::CreateTableCallback(TDbConnection &ADCommand, const QString &aSql,
                                         const QString &aTable)
{
  if (AppTableNames().contains(aTable, Qt::CaseInsensitive)) {
    // An empty set means this is the opening's first application table, so the version is checked
    // once and not for each table. A refusal throws before the insert, leaving the set empty and
    // the next attempt checked again.
    if (FCreatedTables.isEmpty())
      CheckNotNewer(ADCommand);
    FCreatedTables.insert(aTable.toLower());
  }
  SeedAppTable(ADCommand, aSql, aTable);
  // The fill comes after the seed rows and the mark after the fill, so a fill that throws leaves
  // no mark behind.
  const auto fill = FFills.constFind(aTable.toLower());
  if (fill != FFills.cend()) {
    (*fill)(ADCommand);
    MarkFilled(ADCommand, aTable);
  }
}

namespace {

QString FilledMark(const QString &Table)
{
  return QStringLiteral("TableFilled_") + Table.toLower();
}

} // namespace

void TAppDataModule::SetTableFill(const QString &Table, std::function<void(TDbConnection &)> Fill)
{
  // An empty function removes the fill, and UnfilledTables then no longer reports the table.
  if (Fill)
    FFills.insert(Table.toLower(), std::move(Fill));
  else
    FFills.remove(Table.toLower());
}

QString TAppDataModule::SettingsTableIn(const QStringList &Existing) const
{
  const QString table = FManager ? FManager->SettingsTableName : QStringLiteral("settings");
  return !table.isEmpty() && Existing.contains(table, Qt::CaseInsensitive) ? table : QString();
}

QStringList TAppDataModule::UnfilledTables(TDbConnection &c, const QStringList &Existing)
{
  QStringList out;
  // Without a settings table no mark can be kept: a table made is taken as
  // filled, as its fill ran in the transaction that made it.
  const QString settings = SettingsTableIn(Existing);
  if (settings.isEmpty())
    return out;
  // The keys of FFills are lower case, so the names returned are too, whatever the spelling in
  // Existing. A table that does not exist yet is passed over, since its creation runs the fill.
  for (auto it = FFills.cbegin(); it != FFills.cend(); ++it) {
    if (!Existing.contains(it.key(), Qt::CaseInsensitive))
      continue;
    const QVariant n = c.ExecSQLScalar(
        QStringLiteral("SELECT COUNT(*) FROM %1 WHERE name = :n").arg(DbQuoteIdentifier(settings)),
        {{QStringLiteral("n"), FilledMark(it.key())}});
    if (n.toInt() == 0)
      out.append(it.key());
  }
  return out;
}

void TAppDataModule::ForgetFilled(TDbConnection &c, const QStringList &Made)
{
  const QString settings = SettingsTableIn(c.GetTableNames());
  if (settings.isEmpty())
    return;
  // A mark left by an earlier table of the same name would hide an unfinished fill of the new one.
  for (const QString &table : Made)
    if (FFills.contains(table.toLower()))
      c.ExecSQL(QStringLiteral("DELETE FROM %1 WHERE name = :n").arg(DbQuoteIdentifier(settings)),
                {{QStringLiteral("n"), FilledMark(table)}});
}

// Written in the fill's own transaction: seen only once the fill is whole.
void TAppDataModule::MarkFilled(TDbConnection &c, const QString &Table)
{
  const QString settings = SettingsTableIn(c.GetTableNames());
  if (settings.isEmpty())
    return;
  const QString t = DbQuoteIdentifier(settings);
  const QString name = FilledMark(Table);
  TMemorySettings tmp;
  TData &item = tmp.AddItemIfDoesntExists(name);
  item.SetBoolean(true);
  // Deleting first leaves one row for the name whether or not a mark was already there.
  c.ExecSQL(QStringLiteral("DELETE FROM %1 WHERE name = :n").arg(t), {{QStringLiteral("n"), name}});
  c.ExecSQL(QStringLiteral("INSERT INTO %1 (name, type, value) VALUES (:n, :t, :v)").arg(t),
            {{QStringLiteral("n"), name},
             {QStringLiteral("t"), int(item.DataType())},
             {QStringLiteral("v"), item.Payload()}});
}

void TAppDataModule::UpdateTablesCallback(TDbConnection &ADCommand, bool IsMain,
                                          const QString &DriverBaseId, bool &BackupMade)
{
  // Every application table made in this opening: nothing to back up.
  const bool fresh = FCreatedTables.size() == AppTableNames().size();
  // Cleared before anything below can throw, so the next opening starts with an empty set and
  // checks the version again.
  FCreatedTables.clear();
  TDbSettingsManager *manager = SettingsManager();
  TDBSettings *list = manager ? (IsMain ? manager->DbMain() : manager->DbSec()) : nullptr;
  if (!list)
    throw EDatabaseError(QStringLiteral("Brak ustawień bazy danych."));
  // A database without a version counts as version 0 and so gets the upgrade steps below.
  if (!list->Exists(QStringLiteral("AppDbVersion")))
    list->SetInteger(QStringLiteral("AppDbVersion"), 0);
  const int v = list->GetInteger(QStringLiteral("AppDbVersion"));
  // Tested here as well, because CheckNotNewer runs only when an application table is being made.
  if (v > KAppDbVersion)
    throw EDatabaseError(NewerAppDbVersionMessage());
  try {
    if (v < TargetVersion) {
      TAppDataUpdater updater(ADCommand, DriverBaseId, *list);
      updater.TargetVersion = TargetVersion;
      updater.CreateScript = &scrCreate;
      updater.UpdateScript = &scrUpdate;
      updater.OnLog = [this](const QString &s, const QString &t) { LogInfo(s, t); };
      updater.BeforeStatement = OnUpdateStatement;
      updater.FillEmptySymbols = [this, &ADCommand] {
        AutoUpdateEmptySymbolsInTableNumer(ADCommand);
      };
      if (FManager)
        updater.MakeBackup = [this, &ADCommand] { FManager->DefaultBackup(ADCommand); };
      // A backup is asked for only when this opening has none yet and some application table
      // existed before. With BackupMade false and every table just made, the argument is false.
      updater.CallNeededUpdates(!BackupMade && !fresh);
      // Reached only when the updates return normally; a failed upgrade leaves the flag as it was.
      BackupMade = true;
    }
    // From here on the steps run at each opening, even when the version is already at its target.
    if (DriverBaseId == QLatin1String("MySQL"))
      TAppDataUpdater::WidenColumns(ADCommand);
    const auto log = [this](const QString &t) { LogInfo(QStringLiteral("AppDataUpdater"), t); };
    QString notice;
    TAppDataUpdater::AddUniqueIndexes(ADCommand, DriverBaseId != QLatin1String("MySQL"), log,
                                      [&notice](const QString &t) { notice = t; });
    TAppDataUpdater::DropDanglingGroupLinks(ADCommand, log);
    TAppDataUpdater::AddKsefListIndexes(ADCommand, DriverBaseId != QLatin1String("MySQL"), log);
    // Told once an opening: its first pass only updates.
    if (!notice.isEmpty() && !(FManager && FManager->OpenForUpdateOnly())) {
      LogInfo(QStringLiteral("AppDataUpdater"), notice);
      if (FManager && FManager->ShowMessageCallback)
        FManager->ShowMessageCallback(notice, TMsgDlgType::mtWarning);
    }
  } catch (const std::exception &e) {
    // Shown to the user: Polish only, the step's own text after it.
    throw EDatabaseError(
        QStringLiteral("Nie udało się zmodyfikować struktur bazy danych do wersji: %1. Treść "
                       "błędu:\r\n%2")
            .arg(KAppDbVersion)
            .arg(DbErrorText(e)));
  }
}

QString TAppDataModule::DefaultSchemeSymbol(int DokTyp) const
{
  QString name = DokTypeNameOf ? DokTypeNameOf(DokTyp) : QString();
  if (DokTyp == 11 || DokTyp == 22 || DokTyp == 233)
    name += QStringLiteral(" (bez VAT)");
  return name;
}

void TAppDataModule::AutoUpdateEmptySymbolsInTableNumer(TDbConnection &c)
{
  QList<QPair<qint64, int>> rows;
  TDbQuery q(&c);
  q.SetSQL(QStringLiteral("SELECT num_id, dok_typ FROM numer WHERE `symbol` IS NULL OR "
                          "`symbol` = '' ORDER BY num_id"));
  // All rows are collected and the query closed before the first update, so numer is not changed
  // while a cursor is still reading it.
  for (q.Open(); !q.Eof(); q.Next())
    rows.append({q.Field(0).toLongLong(), q.Field(1).toInt()});
  q.Close();
  // A scheme with a document type gets the type's default symbol and the automatic description.
  // Type 0 is named after its id, so num_id 7 becomes "Użytkownika [7]", and its opis stays
  // untouched.
  for (const auto &[id, typ] : rows) {
    if (typ != 0)
      c.ExecSQL(QStringLiteral("UPDATE numer SET `symbol` = :s, opis = :o WHERE num_id = :i"),
                {{QStringLiteral("s"), DefaultSchemeSymbol(typ)},
                 {QStringLiteral("o"), KAutoOpis},
                 {QStringLiteral("i"), id}});
    else
      c.ExecSQL(QStringLiteral("UPDATE numer SET `symbol` = :s WHERE num_id = :i"),
                {{QStringLiteral("s"), QStringLiteral("Użytkownika [%1]").arg(id)},
                 {QStringLiteral("i"), id}});
  }
}
