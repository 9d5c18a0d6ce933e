// Backups, restore, SQL dump and import, and replication of the database
// manager.

#include "core/anydacmodule.h"
#include "core/datetimeconv.h"
#include "core/dbsettingsmanager.h"
#include "core/dbtools.h"
#include "core/exception.h"
#include "core/pathtool.h"
#include "core/userfile.h"
#include "platform/dbquery.h"
#include "platform/sqlquote.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUuid>

#include <cerrno>
#include <cstring>
#include <unistd.h>

namespace {

const QString KUnsupported = QStringLiteral("Aktualnie nieobsługiwane.");
const QString KCrLf = QStringLiteral("\r\n");

// Tries the two exception classes that carry a QString message before falling back to what(),
// which is read as UTF-8. The console lines and message boxes below get their error text from
// here.
QString Text(const std::exception &e)
{
  if (auto *d = dynamic_cast<const EDatabaseError *>(&e))
    return d->Message();
  if (auto *x = dynamic_cast<const Exception *>(&e))
    return x->Message();
  return QString::fromUtf8(e.what());
}

QString WithSlash(const QString &folder)
{
  return folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/');
}

// How the dump writes a column's values.
enum class TKind { Text, Integer, Boolean, Number, DateTime, Blob };

// The order of the tests matters: "tinyint" also ends in "int", so the full column type is checked
// for "tinyint(1)" first, and a "tinyint(4)" goes on to Integer. Types that match no test are
// dumped as quoted text.
TKind KindOf(const QString &dataType, const QString &columnType)
{
  const QString t = dataType.toLower();
  if (columnType.toLower().startsWith(QLatin1String("tinyint(1)")))
    return TKind::Boolean;
  if (t.endsWith(QLatin1String("int")))
    return TKind::Integer;
  if (t == QLatin1String("decimal") || t == QLatin1String("float") ||
      t == QLatin1String("double") || t == QLatin1String("real"))
    return TKind::Number;
  if (t == QLatin1String("date") || t == QLatin1String("time") || t == QLatin1String("datetime") ||
      t == QLatin1String("timestamp") || t == QLatin1String("year"))
    return TKind::DateTime;
  if (t.endsWith(QLatin1String("blob")) || t.endsWith(QLatin1String("binary")) ||
      t == QLatin1String("bit"))
    return TKind::Blob;
  return TKind::Text;
}

// Gives one value as an SQL literal for the INSERT lines of DumpTables. NULL is settled before the
// kind is looked at, so the branches below deal with real values only.
QString DumpValue(const QVariant &v, TKind kind)
{
  if (v.isNull() || !v.isValid())
    return QStringLiteral("NULL");
  switch (kind) {
  case TKind::Integer:
    return QString::number(v.toLongLong());
  case TKind::Boolean:
    return v.toLongLong() != 0 ? QStringLiteral("True") : QStringLiteral("False");
  case TKind::Number: {
    // A DECIMAL of more digits than a double keeps arrives as its exact
    // text: written as it stands (digits, a sign and a point only).
    if (v.typeId() == QMetaType::QString) {
      const QString t = v.toString();
      bool plain = !t.isEmpty();
      for (const QChar c : t)
        plain = plain && ((c >= u'0' && c <= u'9') || c == u'.' || c == u'-');
      // "12345678901234567890.12" passes unchanged, while a text such as "1e5" has a character
      // outside the accepted set and goes through the double conversion below.
      if (plain)
        return t;
    }
    return QString::number(v.toDouble(), 'g', 15);
  }
  case TKind::DateTime:
    return QuoteSqlStringEscaped(DbDateTimeText(v));
  case TKind::Blob: {
    // An empty object stays empty: NULL would not read back as the same row.
    const QByteArray b = v.toByteArray();
    // The _binary introducer marks the bytes as belonging to no character set; without it the
    // server could treat them as text of the connection's set, which the dump switches to utf8mb4.
    return b.isEmpty() ? QStringLiteral("''") : QStringLiteral("_binary ") + SqlHexLiteral(b);
  }
  case TKind::Text:
    break;
  }
  return QuoteSqlStringEscaped(v.toString());
}

} // namespace

// Counts up from n until a path is free. With n = 0 and the name "firma.sqlite" the first backup
// of a day is "2025-03-04_firma.sqlite", the next "2025-03-04_1_firma.sqlite". The path is
// returned without creating the file, so it is free only as of this check.
QString TAnyDacModule::MakeBackupFileName(const QString &Folder, const QString &Name, int n)
{
  for (;; ++n) {
    QString part = QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd"));
    if (n > 0)
      part += QLatin1Char('_') + QString::number(n);
    part += QLatin1Char('_') + Name;
    const QString path = WithSlash(Folder) + TPathTool::ConvertToFileName(part);
    if (!QFileInfo::exists(path))
      return path;
  }
}

void TAnyDacModule::MakeBackup(QString &Details)
{
  MakeBackupOf(MainADConnection, Details);
}

// Writes a file copy for SQLite or an SQL dump for MySQL, and refuses other drivers. Details is
// set as the last step, so after an exception it still holds what the caller put there. Errors are
// logged here and passed on; the overload without parameters turns them into a message.
void TAnyDacModule::MakeBackupOf(TDbConnection &c, QString &Details)
{
  try {
    const QString base = c.DriverBaseId();
    // The settings list is chosen by the identity of the connection object, not by its definition:
    // anything other than MainADConnection records its backup date in the secondary list. Without
    // settings the date is not recorded.
    TDBSettings *list =
        FSettings ? (&c == &MainADConnection ? FSettings->DbMain() : FSettings->DbSec()) : nullptr;
    if (base == QLatin1String("SQLite")) {
      const QFileInfo db(c.ConnDef().Database());
      const QString folder = db.absoluteDir().filePath(QStringLiteral("kopie_zap"));
      if (!QDir().mkpath(folder))
        throw EDatabaseError(QStringLiteral("Nie można utworzyć folderu \"%1\".").arg(folder));
      // The backups window lists ".sqlite" files only: a database file of
      // another name keeps it and gets the extension behind it.
      QString name = db.fileName();
      if (!name.endsWith(QLatin1String(".sqlite"), Qt::CaseInsensitive))
        name += QStringLiteral(".sqlite");
      const QString path = MakeBackupFileName(folder, name);
      Console(QStringLiteral("MakeBackup: Started. Writing to file: ") + path,
              TDbConsoleKind::Info);
      // The copy gets its name only when it is whole.
      const QString part = path + QStringLiteral(".part");
      // Clears what an interrupted backup to the same path may have left behind.
      QFile::remove(part);
      try {
        c.BackupTo(part);
      } catch (...) {
        QFile::remove(part);
        throw;
      }
      // QFile::rename does not replace an existing file. If the target name has been taken since
      // MakeBackupFileName looked, the backup fails here and the other file stays as it is.
      if (!QFile::rename(part, path)) {
        QFile::remove(part);
        throw EDatabaseError(QStringLiteral("Nie można zapisać pliku \"%1\".").arg(path));
      }
      // Recorded after the rename, so a failed copy does not move the date of the last backup
      // forward.
      if (list)
        list->SetDateTime(QStringLiteral("LastDbBackupDate"), kwdt::Today());
      Console(QStringLiteral("MakeBackup: Done."), TDbConsoleKind::Info);
      Details = path;
    } else if (base == QLatin1String("MySQL")) {
      if (!QDir().mkpath(SQLBackupFolder))
        throw EDatabaseError(
            QStringLiteral("Nie można utworzyć folderu \"%1\".").arg(SQLBackupFolder));
      // Server and database are both in the name, so dumps of equally named databases on two
      // servers stay apart: "2025-03-04_localhost-firma.sql".
      QString path =
          MakeBackupFileName(SQLBackupFolder, c.ConnDef().Server() + QLatin1Char('-') +
                                                  c.ConnDef().Database() + QStringLiteral(".sql"));
      Console(QStringLiteral("MakeBackup: Started. Writing to file: .") + path,
              TDbConsoleKind::Info);
      ExportMySQL(path, c);
      Console(QStringLiteral("MakeBackup: Data saved."), TDbConsoleKind::Info);
      if (list)
        list->SetDateTime(QStringLiteral("LastDbBackupDate"), kwdt::Today());
      // Runs once the dump is complete and the date is recorded. An exception thrown by the
      // handler still reaches the catch below and makes the whole call fail, although the file
      // exists.
      if (OnBackupMade)
        OnBackupMade(base, path);
      Console(QStringLiteral("MakeBackup: Done."), TDbConsoleKind::Info);
      Details = path;
    } else {
      throw EDatabaseError(KUnsupported);
    }
  } catch (const std::exception &e) {
    Console(QStringLiteral("MakeBackup: Failed: ") + Text(e), TDbConsoleKind::Error);
    throw;
  }
}

// For callers that want the outcome shown rather than thrown. A failure ends in a message box and
// a normal return, so the caller cannot tell it from success.
void TAnyDacModule::MakeBackup()
{
  QString details;
  try {
    MakeBackup(details);
  } catch (const std::exception &e) {
    if (ShowMessageCallback)
      ShowMessageCallback(
          QStringLiteral("Utworzenie kopii zapasowej nie powiodło się. Treść błędu:\r\n%1")
              .arg(Text(e)),
          TMsgDlgType::mtError);
    return;
  }
  if (ShowMessageCallback)
    ShowMessageCallback(
        QStringLiteral("Utworzono kopię zapasową bazy danych. Szczegóły kopii zapasowej: \r\n%1")
            .arg(details),
        TMsgDlgType::mtInformation);
}

// Dumps the database of a named definition over BackupADConnection, leaving the main connection
// alone. For a driver other than MySQL it returns quietly with Details unchanged, so an unchanged
// Details means that no backup was made. The connection stays open afterwards, and the next call
// for the same definition uses it again.
void TAnyDacModule::MakeBackupOfConnDef(const QString &ConnDefName, QString &Details)
{
  const TDbConnDef *def = ConnDefs.Find(ConnDefName);
  if (!def)
    throw EDatabaseError(QStringLiteral("Nie ma definicji połączenia \"%1\".").arg(ConnDefName));
  // The definition is replaced only when the name differs; otherwise a connection that is already
  // open under it is kept.
  if (BackupADConnection.ConnectionDefName() != def->Name)
    BackupADConnection.SetConnDef(*def);
  if (BackupADConnection.DriverBaseId() != QLatin1String("MySQL"))
    return;
  try {
    if (!BackupADConnection.Connected())
      BackupADConnection.Open();
    if (!QDir().mkpath(SQLBackupFolder))
      throw EDatabaseError(
          QStringLiteral("Nie można utworzyć folderu \"%1\".").arg(SQLBackupFolder));
    const QString path =
        MakeBackupFileName(SQLBackupFolder, def->Server() + QLatin1Char('-') + def->Database() +
                                                QStringLiteral(".sql"));
    Console(QStringLiteral("MakeBackup: Started. Writing to file: .") + path, TDbConsoleKind::Info);
    ExportMySQL(path, BackupADConnection);
    Console(QStringLiteral("MakeBackup: Data saved."), TDbConsoleKind::Info);
    // The date goes to the main list here, whichever definition was dumped.
    if (FSettings && FSettings->DbMain())
      FSettings->DbMain()->SetDateTime(QStringLiteral("LastDbBackupDate"), kwdt::Today());
    Console(QStringLiteral("MakeBackup: Done."), TDbConsoleKind::Info);
    Details = path;
  } catch (const std::exception &e) {
    Console(QStringLiteral("MakeBackupOfConnDef: Failed: ") + Text(e), TDbConsoleKind::Error);
    throw;
  }
}

// ---------------------------------------------------------------- dump

void TAnyDacModule::DumpTables(TDbConnection &c, const std::function<void(const QString &)> &put,
                               const std::function<void(const QString &)> &command)
{
  // All names are collected before the first table is dumped. The inner block destroys the query,
  // which frees the connection for the next statement; the blocks further down do the same.
  QStringList tables;
  {
    const QString sql = QStringLiteral("SHOW TABLE STATUS");
    command(sql);
    TDbQuery q(&c);
    q.SetSQL(sql);
    for (q.Open(); !q.Eof(); q.Next())
      tables << q.Field(QStringLiteral("Name")).toString();
  }
  // Each table becomes a block of DROP, CREATE, DISABLE KEYS, INSERTs and ENABLE KEYS. That order
  // lets the dump be run over a database that already has the tables.
  for (const QString &table : tables) {
    const QString quoted = DbQuoteIdentifier(table);
    Console(table + QStringLiteral(": Table export started."), TDbConsoleKind::Info);
    put(QStringLiteral("DROP TABLE IF EXISTS ") + quoted);
    QString create;
    {
      const QString sql = QStringLiteral("SHOW CREATE TABLE ") + quoted;
      command(sql);
      TDbQuery q(&c);
      q.SetSQL(sql);
      q.Open();
      // SHOW CREATE TABLE returns the table's name in column 0 and the statement in column 1.
      create = q.Field(1).toString();
    }
    put(create);
    // On engines that support it, such as MyISAM, this puts off updating the non-unique indexes
    // until ENABLE KEYS, which makes a long load faster.
    put(QStringLiteral("ALTER TABLE ") + quoted + QStringLiteral(" DISABLE KEYS"));

    QStringList columns;
    QList<TKind> kinds;
    QStringList key;
    {
      // ORDINAL_POSITION is also the column order of SELECT *, and the row loop below depends on
      // that: it pairs field i with kinds[i]. Changing the order of either query would format
      // values by the wrong type.
      TDbQuery q(&c);
      q.SetSQL(QStringLiteral("SELECT COLUMN_NAME, DATA_TYPE, COLUMN_TYPE, COLUMN_KEY FROM "
                              "information_schema.COLUMNS WHERE TABLE_SCHEMA = DATABASE() AND "
                              "TABLE_NAME = :t ORDER BY ORDINAL_POSITION"));
      q.Bind(QStringLiteral("t"), table);
      for (q.Open(); !q.Eof(); q.Next()) {
        columns << q.Field(0).toString();
        kinds << KindOf(q.Field(1).toString(), q.Field(2).toString());
        // A key over several columns adds each of its columns, so the ordering below is unique for
        // every row.
        if (q.Field(3).toString() == QLatin1String("PRI"))
          key << DbQuoteIdentifier(q.Field(0).toString());
      }
    }
    QStringList quotedColumns;
    for (const QString &col : columns)
      quotedColumns << DbQuoteIdentifier(col);
    // Chunks in key order (every column without a key), so that no row is
    // read twice or missed between two chunks.
    const QString order = (key.isEmpty() ? quotedColumns : key).join(QStringLiteral(", "));
    // The column list is spelled out, so the rows do not depend on the column order of the table
    // they are loaded into.
    const QString header = QStringLiteral("INSERT INTO ") + quoted + QStringLiteral(" (") +
                           quotedColumns.join(QStringLiteral(", ")) + QStringLiteral(") VALUES") +
                           KCrLf;
    qint64 rows = 0;
    // Reads 25 rows at a time and makes one INSERT of each chunk, which bounds both the memory
    // used and the length of a statement. A table of 60 rows gives chunks of 25, 25 and 10 at
    // offsets 0, 25 and 50; the empty result at offset 75 ends the loop. An empty table gets no
    // INSERT at all.
    for (qint64 offset = 0;; offset += 25) {
      const QString sql = QStringLiteral("SELECT * FROM %1 ORDER BY %2 LIMIT 25 OFFSET %3")
                              .arg(quoted, order, QString::number(offset));
      command(sql);
      TDbQuery q(&c);
      q.SetSQL(sql);
      QStringList lines;
      for (q.Open(); !q.Eof(); q.Next()) {
        QStringList values;
        for (int i = 0; i < columns.size(); ++i)
          values << DumpValue(q.Field(i), kinds[i]);
        lines << QStringLiteral("\t(") + values.join(QStringLiteral(", ")) + QLatin1Char(')');
      }
      if (lines.isEmpty())
        break;
      rows += lines.size();
      // Rows are joined by a comma and a line break, with none after the last one; put adds the
      // closing semicolon.
      put(header + lines.join(QLatin1Char(',') + KCrLf));
    }
    put(QStringLiteral("ALTER TABLE ") + quoted + QStringLiteral(" ENABLE KEYS"));
    Console(QString::number(rows) + QStringLiteral(" rows exported."), TDbConsoleKind::Info);
    Console(table + QStringLiteral(": Table export finished."), TDbConsoleKind::Info);
  }
}

// Writes the dump in three parts: session settings saved and changed, the tables read by
// DumpTables, and the settings put back. The writer's Commit is the last step on the file, so an
// export that throws does not reach it. For a driver other than MySQL it returns without creating
// a file, which is why callers check the driver first.
void TAnyDacModule::ExportMySQL(const QString &ExportFileName, TDbConnection &c)
{
  if (c.DriverBaseId() != QLatin1String("MySQL"))
    return;
  Console(QStringLiteral("MySQL/MariaDB database backup export started."), TDbConsoleKind::Info);
  TUserFileWriter out(ExportFileName);
  // The writer's Polish message, as a database error.
  auto written = [](auto &&step) {
    try {
      step();
    } catch (const Exception &e) {
      throw EDatabaseError(e.Message());
    }
  };
  written([&] { out.Open(); });
  Console(QStringLiteral("Output file created: ") + ExportFileName, TDbConsoleKind::Info);
  auto put = [&out, &written](const QString &statement) {
    // Ends every statement the same way and encodes it as UTF-8, which has to agree with the SET
    // NAMES utf8mb4 written near the top of the dump.
    const QByteArray b = (statement + QLatin1Char(';') + KCrLf).toUtf8();
    written([&] { out.Write(b); });
  };
  auto command = [this](const QString &sql) { Console(sql, TDbConsoleKind::Command); };

  put(QStringLiteral("SET @OLD_CHARACTER_SET_CLIENT=@@CHARACTER_SET_CLIENT"));
  // The tables hold four-byte characters; utf8 would mangle them.
  put(QStringLiteral("SET NAMES utf8mb4"));
  // The tables come in the order the server lists them, so a table may be created and filled
  // before the one its foreign keys point to. With the checks on, loading the dump would stop
  // there.
  put(QStringLiteral("SET @OLD_FOREIGN_KEY_CHECKS=@@FOREIGN_KEY_CHECKS, FOREIGN_KEY_CHECKS=0"));
  // Without NO_AUTO_VALUE_ON_ZERO, a stored 0 in an AUTO_INCREMENT column would be replaced by a
  // new number on loading.
  put(QStringLiteral("SET @OLD_SQL_MODE=@@SQL_MODE, SQL_MODE='NO_AUTO_VALUE_ON_ZERO'"));

  // Every table is read from one snapshot, so documents issued meanwhile by
  // other users are either wholly in the dump or not at all; their writes
  // are not held up.
  command(QStringLiteral("START TRANSACTION WITH CONSISTENT SNAPSHOT, READ ONLY"));
  // The statement passed to command above is only logged; this call is what starts the snapshot.
  // The same goes for the COMMIT logged before c.Commit().
  c.StartReadSnapshot();
  try {
    DumpTables(c, put, command);
    command(QStringLiteral("COMMIT"));
    c.Commit();
  } catch (...) {
    try {
      c.Rollback();
    } catch (const std::exception &) {
      // The first error is the one to report; a lost connection ends the
      // snapshot anyway.
    }
    throw;
  }
  // If the head of the dump was not run in the same session, the @OLD variables are NULL. IFNULL
  // and IF then supply an empty mode and enabled checks instead of passing NULL to SET.
  put(QStringLiteral("SET SQL_MODE=IFNULL(@OLD_SQL_MODE, '')"));
  put(QStringLiteral(
      "SET FOREIGN_KEY_CHECKS=IF(@OLD_FOREIGN_KEY_CHECKS IS NULL, 1, @OLD_FOREIGN_KEY_CHECKS)"));
  put(QStringLiteral("SET CHARACTER_SET_CLIENT=@OLD_CHARACTER_SET_CLIENT"));
  written([&] { out.Commit(); });
  Console(QStringLiteral("Database export finished."), TDbConsoleKind::Info);
}

// Drops the tables one by one on a connection the caller has opened. In SQLite the rollback brings
// back the tables already dropped. MySQL commits each DROP TABLE implicitly, so there the rollback
// cannot undo them, and ImportMySQL depends on its own dump instead.
void TAnyDacModule::DropAllTables(TDbConnection &c)
{
  c.StartTransaction();
  try {
    Console(QStringLiteral("Usuwanie wszystkich tabel z bazy ") + c.ConnectionDefName(),
            TDbConsoleKind::Info);
    for (const QString &name : c.GetTableNames()) {
      // SQLite keeps its AUTOINCREMENT counters in this table and refuses to drop it.
      if (name.compare(QLatin1String("sqlite_sequence"), Qt::CaseInsensitive) == 0)
        continue;
      Console(QStringLiteral("Usuwanie tabeli: ") + name, TDbConsoleKind::Info);
      c.ExecSQL(QStringLiteral("DROP TABLE ") + DbQuoteIdentifier(name));
    }
    c.Commit();
    Console(QStringLiteral("Usuwanie tabel zakończone."), TDbConsoleKind::Info);
  } catch (...) {
    c.Rollback();
    Console(QStringLiteral("Usuwanie tabel nieudane."), TDbConsoleKind::Error);
    throw;
  }
}

// Closes the main connection and does the work over BackupADConnection, using the same definition
// but with foreign keys off, so the tables can go in any order. The main connection is opened
// again once the second one is closed.
void TAnyDacModule::DropAllTablesFromMain()
{
  const TDbConnDef def = MainADConnection.ConnDef();
  MainADConnection.Close();
  BackupADConnection.Close();
  BackupADConnection.SetConnDef(def);
  // Has to be set before the connection opens and DropAllTables starts its transaction: SQLite
  // ignores a change of foreign key enforcement inside a transaction.
  BackupADConnection.SetParam(QStringLiteral("ForeignKeys"), QStringLiteral("Off"));
  BackupADConnection.Open();
  try {
    DropAllTables(BackupADConnection);
  } catch (...) {
    BackupADConnection.Close();
    throw;
  }
  BackupADConnection.Close();
  // The connection object is shared with the other backup methods, so the changed parameter is put
  // back.
  BackupADConnection.SetParam(QStringLiteral("ForeignKeys"), QStringLiteral("On"));
  OpenDatabase(MainADConnection);
}

// Rebuilds the file to give free pages back to the disk. It does nothing unless an SQLite database
// is open, and a failure is only logged, because the data is the same with or without the VACUUM.
void TAnyDacModule::SweepSqliteDb()
{
  if (MainADConnection.DriverBaseId() != QLatin1String("SQLite") || !MainADConnection.Connected())
    return;
  try {
    Console(QStringLiteral("SweepSqliteDb: Started."), TDbConsoleKind::Info);
    MainADConnection.ExecSQL(QStringLiteral("VACUUM"));
    Console(QStringLiteral("SweepSqliteDb: Done."), TDbConsoleKind::Info);
  } catch (const std::exception &e) {
    Console(QStringLiteral("SweepSqliteDb: Failed: ") + Text(e), TDbConsoleKind::Error);
  }
}

// ---------------------------------------------------------------- import and restore

void TAnyDacModule::ImportMySQL(const QString &ImportFileName)
{
  // The three checks come before the first progress event and before any connection is closed, so
  // a refused file leaves everything as it was and needs no closing event.
  if (MainADConnection.DriverBaseId() != QLatin1String("MySQL"))
    throw EDatabaseError(QStringLiteral("Nieprawidłowy typ połączenia. Oczekiwano MySQL"));
  // The comparison is case-sensitive: "kopia.SQL" is refused.
  if (QFileInfo(ImportFileName).suffix() != QLatin1String("sql") ||
      !ImportFileName.endsWith(QLatin1String(".sql")))
    throw EDatabaseError(QStringLiteral("Nieprawidłowy typ pliku. Oczekiwano \".sql\""));
  if (!QFileInfo(ImportFileName).isFile())
    throw EDatabaseError(QStringLiteral("Plik kopii zapasowej nie istnieje: ") + ImportFileName);
  if (OnProgress)
    OnProgress(this, pkScriptImport, ppPreparing, QString());
  // Answers the ppPreparing event above. It is called once on either way out, so a progress window
  // opened for the first event can be closed.
  auto finish = [this] {
    if (OnProgress)
      OnProgress(this, pkScriptImport, ppUnpreparing, QString());
  };
  try {
    Console(QStringLiteral("MySQL/MariaDB database backup import started."), TDbConsoleKind::Info);
    const TDbConnDef def = MainADConnection.ConnDef();
    MainADConnection.Close();
    BackupADConnection.Close();
    // The dump, the dropping and the import all run over BackupADConnection with the main
    // definition, while the main connection stays closed until the end.
    BackupADConnection.SetConnDef(def);
    BackupADConnection.Open();
    // The present database goes to a dump first, so a failed import can
    // be taken back.
    QDir().mkpath(SQLBackupFolder);
    const QString keep = MakeBackupFileName(
        SQLBackupFolder, QStringLiteral("przed-importem-") + def.Server() + QLatin1Char('-') +
                             def.Database() + QStringLiteral(".sql"));
    // Must finish before DropAllTables below. If the dump cannot be written, the exception leaves
    // here while the tables are still in place.
    ExportMySQL(keep, BackupADConnection);
    // Runs one SQL file and returns the number of failed statements. It is used for the import
    // itself and, if that fails, for loading the dump kept above.
    auto run = [this](const QString &file) {
      TDbScript script;
      script.Name = QStringLiteral("scrImport");
      script.Connection = &BackupADConnection;
      // Macros and escapes stay off so that characters in the stored data which look like them are
      // sent to the server unchanged.
      script.ExpandMacros = false;
      script.ExpandEscapes = false;
      // The script runs to its end even after errors; success is judged by ErrorCount, not by an
      // exception.
      script.StopOnError = false;
      script.OnConsolePut = [this](const QString &m, TDbConsoleKind k) {
        Console(QStringLiteral("scrImport: ") + m, k);
      };
      if (OnProgress)
        OnProgress(this, pkScriptImport, ppStarting, QString());
      script.ExecuteFile(file);
      if (OnProgress)
        OnProgress(&script, pkScriptImport, ppFinishing, QString());
      return script.ErrorCount();
    };
    DropAllTables(BackupADConnection);
    const int failed = run(ImportFileName);
    // A single failed statement is enough to reject the import. What was loaded is dropped and the
    // kept dump is run; the error count of that second run decides which of the two sentences the
    // user reads. The path of the dump is in the message either way.
    if (failed > 0) {
      DropAllTables(BackupADConnection);
      const int back = run(keep);
      BackupADConnection.Close();
      throw EDatabaseError(
          QStringLiteral("Import kopii zapasowej nie powiódł się: %1 poleceń zakończyło się "
                         "błędem. %2 Kopia bazy sprzed importu: %3")
              .arg(failed)
              .arg(back == 0 ? QStringLiteral("Przywrócono poprzedni stan bazy danych.")
                             : QStringLiteral("Nie udało się w pełni przywrócić poprzedniego "
                                              "stanu bazy danych."))
              .arg(keep));
    }
    BackupADConnection.Close();
    Console(QStringLiteral("MySQL/MariaDB database backup import finished."), TDbConsoleKind::Info);
  } catch (...) {
    finish();
    throw;
  }
  // Both calls stand outside the try block: an exception while reopening the database must not
  // send the closing progress event a second time.
  finish();
  OpenDatabase(MainADConnection);
}

namespace {

// Where a restore copies the backup before it takes the database's name.
QString RestoreTempName(const QString &db)
{
  // The copy lies in the database's own folder, because rename can replace a file in one step only
  // within one file system. RestoreSqliteFile and RecoverInterruptedRestore must agree on this
  // name.
  return db + QStringLiteral(".restore");
}

// The files a restore kept the previous database in: "<db>.old", "<db>.old1", ...
QStringList OldFiles(const QString &db)
{
  const QFileInfo fi(db);
  QStringList r;
  const QString prefix = fi.fileName() + QStringLiteral(".old");
  for (const QFileInfo &f :
       fi.absoluteDir().entryInfoList({prefix + QLatin1Char('*')}, QDir::Files, QDir::Time)) {
    // The wildcard also matches names such as "firma.sqlite.old-kopia", so what follows ".old"
    // must be digits. For a plain ".old" the rest is empty and the file is accepted.
    const QString rest = f.fileName().mid(prefix.size());
    bool digits = true;
    for (QChar ch : rest)
      digits = digits && ch.isDigit();
    if (digits)
      r << f.absoluteFilePath();
  }
  return r; // newest first
}

// Copies a whole file and puts it on disk; a failure removes the copy.
void CopyToDisk(const QString &from, const QString &to)
{
  QFile in(from);
  QFile out(to);
  // Ends in a throw, so the checks below need no return after calling it. The reason is passed in
  // as text made before the files are closed and removed.
  auto fail = [&](const QString &why) {
    out.close();
    QFile::remove(to);
    throw EDatabaseError(QStringLiteral("Nie można skopiować kopii zapasowej \"%1\" do \"%2\": %3")
                             .arg(from, to, why));
  };
  if (!in.open(QIODevice::ReadOnly))
    fail(in.errorString());
  if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate))
    fail(out.errorString());
  QByteArray chunk;
  // Copies in pieces of 1 MiB (1 << 20 = 1048576 bytes). An empty read means either the end of the
  // file or an error, and the check of in.error() after the loop tells the two apart.
  while (!(chunk = in.read(1 << 20)).isEmpty())
    if (out.write(chunk) != chunk.size())
      fail(out.errorString());
  if (in.error() != QFileDevice::NoError)
    fail(in.errorString());
  // flush hands Qt's buffer to the system and fsync waits until the system has stored it. Without
  // this, a power cut after the later rename could leave the database's name on a file whose
  // contents did not reach the disk.
  if (!out.flush() || ::fsync(out.handle()) != 0)
    fail(out.errorString());
  out.close();
  out.setPermissions(QFile::ReadOwner | QFile::WriteOwner);
}

} // namespace

// Expects the main connection to be closed. The steps are: copy the backup beside the database,
// keep the present file under an ".old" name, rename the copy over the live name, open it as a
// test, and then delete the ".old" file. A failure at any step is thrown after trying to put the
// previous file back and, if wasOpen, to reopen it.
void TAnyDacModule::RestoreSqliteFile(const QString &file, const QString &db, bool wasOpen)
{
  // Swallows its own errors so that the caller gets the failure that stopped the restore, not a
  // later one from reopening.
  auto reopen = [&] {
    if (!wasOpen)
      return;
    try {
      OpenDatabase(MainADConnection);
    } catch (const std::exception &) {
    }
  };
  // The backup is copied beside the database first: until it is whole the
  // live file is not touched, and a cut copy is only a temporary file.
  const QString temp = RestoreTempName(db);
  QFile::remove(temp);
  try {
    CopyToDisk(file, temp);
  } catch (...) {
    reopen();
    throw;
  }
  // Takes the first free name of ".old", ".old1", ".old2" and so on, the pattern OldFiles looks
  // for. An existing file may be the only copy of an earlier state, so it is not overwritten.
  QString old = db + QStringLiteral(".old");
  for (int n = 1; QFileInfo::exists(old); ++n)
    old = db + QStringLiteral(".old%1").arg(n);
  const QByteArray dbName = QFile::encodeName(db);
  const QByteArray oldName = QFile::encodeName(old);
  const QByteArray tempName = QFile::encodeName(temp);
  // The present database keeps a second name, so the live name is never
  // missing; where links are not possible it is moved aside instead.
  const bool hadDb = QFileInfo::exists(db);
  // The conditions run from left to right: the rename is tried only if the link failed, and the
  // error is raised only if both did. Without a present database neither call is made.
  if (hadDb && ::link(dbName.constData(), oldName.constData()) != 0 &&
      ::rename(dbName.constData(), oldName.constData()) != 0) {
    QFile::remove(temp);
    reopen();
    throw EDatabaseError(QStringLiteral("Nie można odłożyć bieżącej bazy danych \"%1\".").arg(db));
  }
  // POSIX rename replaces the target in one step, so the live name refers to either the old file
  // or the new one.
  if (::rename(tempName.constData(), dbName.constData()) != 0) {
    // errno is read at once, because the file calls that follow may change it.
    const QString why = QString::fromLocal8Bit(strerror(errno));
    QFile::remove(temp);
    // If the present file had been moved aside, the live name is missing and the file is moved
    // back. If it had been linked, the live name still stands and just the second name is removed.
    if (hadDb && !QFileInfo::exists(db))
      ::rename(oldName.constData(), dbName.constData());
    else if (hadDb)
      QFile::remove(old);
    reopen();
    throw EDatabaseError(QStringLiteral("Nie można skopiować kopii zapasowej \"%1\" do \"%2\": %3")
                             .arg(file, db, why));
  }
  // While this is set, RecoverInterruptedRestore returns at once. Otherwise it could take the
  // ".old" file of this running restore for the remains of an interrupted one and move it to the
  // backups folder.
  FRestoring = true;
  // The path now leads to another file, so the mark kept for it no longer applies.
  FIntegrityChecked.remove(QFileInfo(db).absoluteFilePath());
  try {
    // Opening is the test of the restored file, so it is done even if the database was closed
    // before; in that case it is closed again.
    OpenDatabase(MainADConnection);
    if (!wasOpen)
      MainADConnection.Close();
  } catch (...) {
    try {
      MainADConnection.Close();
    } catch (const std::exception &) {
    }
    // A journal left here belongs to the rejected file. SQLite would roll it back into whichever
    // database next has this name, so it must go before the previous file returns.
    QFile::remove(db + QStringLiteral("-journal"));
    // The rename puts the previous database over the rejected one. If there was none before the
    // restore, the rejected file is deleted and the folder is left without a database again.
    if (hadDb)
      ::rename(oldName.constData(), dbName.constData());
    else
      QFile::remove(db);
    FRestoring = false;
    reopen();
    throw;
  }
  FRestoring = false;
  // Kept until the new file has opened. If the program ends before this point, the ".old" file is
  // what RecoverInterruptedRestore finds.
  if (hadDb)
    QFile::remove(old);
}

// Tidies up after a restore that was cut off, once for each database path. A leftover ".restore"
// copy is deleted. If the live file is missing, the newest ".old" file takes its place; any other
// ".old" files are moved among the backups. The user is told when ".old" files were found.
void TAnyDacModule::RecoverInterruptedRestore(const QString &db)
{
  if (FRestoring || db.isEmpty())
    return;
  const QString key = QFileInfo(db).absoluteFilePath();
  if (FRecoveryDone.contains(key))
    return;
  // Marked before the work starts. The mark is taken back if the live file cannot be recovered, so
  // the next call tries again instead of passing over a missing database.
  FRecoveryDone.insert(key);
  const QString temp = RestoreTempName(db);
  if (QFileInfo::exists(temp)) {
    // A copy that never took the database's name: the live file is intact.
    QFile::remove(temp);
    Console(QStringLiteral("BackupRestore: removed the unfinished restore copy ") + temp,
            TDbConsoleKind::Info);
  }
  QStringList olds = OldFiles(db);
  if (olds.isEmpty())
    return;
  QString text;
  if (!QFileInfo::exists(db)) {
    // OldFiles sorts by time, so the first entry is the latest state; the rest stay in the list
    // for the loop below.
    const QString back = olds.takeFirst();
    if (!QFile::rename(back, db)) {
      // Never create an empty database over a lost one.
      FRecoveryDone.remove(key);
      throw EDatabaseError(
          QStringLiteral("Przywracanie kopii zapasowej zostało przerwane, a bazy danych \"%1\" nie "
                         "można odtworzyć z pliku \"%2\". Przenieś ten plik na miejsce bazy danych "
                         "ręcznie.")
              .arg(db, back));
    }
    text = QStringLiteral("Przywracanie kopii zapasowej zostało przerwane. Przywrócono bazę danych "
                          "sprzed przywracania z pliku \"%1\".")
               .arg(back);
  }
  // Whatever is left holds an earlier state of the database: it is kept as
  // a backup, under a name the backups window lists.
  const QString folder = QFileInfo(db).absoluteDir().filePath(QStringLiteral("kopie_zap"));
  QStringList kept;
  for (const QString &o : olds) {
    QString target;
    // The first file becomes something like "2025-03-04_sprzed-przywracania-firma.sqlite" and a
    // second one gets "_1" after the date. If the folder or the move fails, the file stays where
    // it is and the message gives its present path.
    if (QDir().mkpath(folder)) {
      target = MakeBackupFileName(folder, QStringLiteral("sprzed-przywracania-") +
                                              QFileInfo(db).fileName());
      if (!QFile::rename(o, target))
        target.clear();
    }
    kept << (target.isEmpty() ? o : target);
  }
  if (!kept.isEmpty()) {
    if (!text.isEmpty())
      text += QStringLiteral("\r\n");
    text += QStringLiteral("Przerwane przywracanie kopii zapasowej pozostawiło poprzedni stan bazy "
                           "danych. Zachowano go w pliku: ") +
            kept.join(QStringLiteral(", "));
  }
  // The list of old files was not empty, so at least one of the two sentences is set here and the
  // message has content.
  Console(QStringLiteral("BackupRestore: ") + text, TDbConsoleKind::Info);
  if (ShowMessageCallback)
    ShowMessageCallback(text, TMsgDlgType::mtWarning);
}

// Lets BeforeBackupRestore choose the file, then replaces the SQLite file or imports the SQL dump.
// Choosing nothing is a normal return with a "Canceled" line in the console. Failures are logged
// and thrown on.
void TAnyDacModule::BackupRestore()
{
  const QString base = MainADConnection.DriverBaseId();
  const TDbConnDef def = MainADConnection.ConnDef();
  const bool wasOpen = MainADConnection.Connected();
  try {
    if (base == QLatin1String("SQLite")) {
      const QString db = def.Database();
      // The handler receives the backups folder with a trailing slash as its starting point and is
      // expected to put a file's path there.
      QString file = WithSlash(QFileInfo(db).absoluteDir().filePath(QStringLiteral("kopie_zap")));
      if (BeforeBackupRestore)
        BeforeBackupRestore(base, file);
      else
        file.clear();
      // A value that is still a folder means that no file was picked, which counts as cancelling,
      // just like an empty one. Without a handler the value is cleared, so the restore is
      // cancelled too.
      if (file.isEmpty() || QFileInfo(file).isDir()) {
        Console(QStringLiteral("BackupRestore: Canceled."), TDbConsoleKind::Info);
        return;
      }
      Console(QStringLiteral("BackupRestore: Started. Restoring from file: ") + file,
              TDbConsoleKind::Info);
      // Checked while the connection is still open, so a missing file does not interrupt work with
      // the present database.
      if (!QFileInfo(file).isFile())
        throw EDatabaseError(QStringLiteral("Plik kopii zapasowej nie istnieje: ") + file);
      // The file must not be in use while RestoreSqliteFile swaps it; wasOpen tells that method
      // whether to leave the database open afterwards.
      if (wasOpen)
        MainADConnection.Close();
      RestoreSqliteFile(file, db, wasOpen);
      if (AfterBackupRestore)
        AfterBackupRestore(base, file);
      if (ShowMessageCallback)
        ShowMessageCallback(QStringLiteral("Przywrócono stan bazy danych z kopii zapasowej. "
                                           "Szczegóły kopii zapasowej: \r\n%1")
                                .arg(file),
                            TMsgDlgType::mtInformation);
      Console(QStringLiteral("BackupRestore: Done."), TDbConsoleKind::Info);
    } else if (base == QLatin1String("MySQL")) {
      QString file = WithSlash(SQLBackupFolder);
      if (BeforeBackupRestore)
        BeforeBackupRestore(base, file);
      else
        file.clear();
      if (file.isEmpty() || QFileInfo(file).isDir()) {
        Console(QStringLiteral("BackupRestore: Canceled."), TDbConsoleKind::Info);
        return;
      }
      Console(QStringLiteral("BackupRestore: Started. Restoring from file: .") + file,
              TDbConsoleKind::Info);
      if (!QFileInfo(file).isFile())
        throw EDatabaseError(QStringLiteral("Plik kopii zapasowej nie istnieje: ") + file);
      ImportMySQL(file);
      // ImportMySQL ends by opening the main connection, so one that was closed at the start is
      // closed again.
      if (!wasOpen)
        MainADConnection.Close();
      if (AfterBackupRestore)
        AfterBackupRestore(base, file);
      Console(QStringLiteral("BackupRestore: Done."), TDbConsoleKind::Info);
    } else {
      throw EDatabaseError(KUnsupported);
    }
  } catch (const std::exception &e) {
    Console(QStringLiteral("BackupRestore: Failed: ") + Text(e), TDbConsoleKind::Error);
    throw;
  }
}

// ---------------------------------------------------------------- replication

void TAnyDacModule::ReplicateDb(TReplDirection Direction, const QString &AnotherConnDefName)
{
  // Only copying from the main database is let through; the other direction is refused before any
  // connection is touched.
  if (Direction == rdToMain)
    throw EDatabaseError(QStringLiteral("Replikowanie do głównej bazy aktualnie nieobsługowane."));
  ReplicateDb2(rdFromMain, AnotherConnDefName);
}

// Replaces the contents of the target's tables with the source's rows, in one transaction. The
// checks at the start throw, but an error during the copying is rolled back, logged and shown
// without being thrown on, so a normal return does not prove that the data was copied.
void TAnyDacModule::ReplicateDb2(TReplDirection Direction, const QString &AnotherConnDefName)
{
  if (OnProgress)
    OnProgress(this, pkDataMove, ppPreparing, QString());
  // Called before each throw and once at the end, so every ppPreparing event gets its closing one.
  auto unprepare = [this] {
    if (OnProgress)
      OnProgress(this, pkDataMove, ppUnpreparing, QString());
  };
  if (MainADConnection.ConnectionDefName().compare(AnotherConnDefName, Qt::CaseInsensitive) == 0) {
    unprepare();
    throw EDatabaseError(QStringLiteral("Połaczenie docelowe jest takie samo jak źródłowe. Wskaż "
                                        "inne połączenie docelowe."));
  }
  if (!ConnDefs.Find(AnotherConnDefName)) {
    unprepare();
    throw EDatabaseError(QStringLiteral("Połączenie z bazą danych o tej nazwie nie istnieje. Wskaż "
                                        "inne połączenie docelowe."));
  }
  if (!MainADConnection.Connected()) {
    unprepare();
    throw EDatabaseError(QStringLiteral("Nie otwarto połączenia źródłowego. Otwórz najpierw "
                                        "połączenie które będzie użyte jako źródłowe."));
  }
  try {
    OpenDatabase(SecADConnection, AnotherConnDefName);
  } catch (...) {
    unprepare();
    throw;
  }
  TDbConnection &source = Direction == rdFromMain ? MainADConnection : SecADConnection;
  TDbConnection &target = Direction == rdFromMain ? SecADConnection : MainADConnection;
  const bool sqliteTarget = target.DriverBaseId() == QLatin1String("SQLite");
  try {
    if (OnProgress)
      OnProgress(this, pkDataMove, ppStarting, QString());
    // One transaction on the target: a failure leaves it as it was. Keys
    // are checked at the commit, so tables go in any order.
    if (!sqliteTarget)
      target.ExecSQL(QStringLiteral("SET FOREIGN_KEY_CHECKS=0"));
    target.StartTransaction();
    if (sqliteTarget)
      target.ExecSQL(QStringLiteral("PRAGMA defer_foreign_keys=ON"));
    const QStringList tables = MainADConnection.GetTableNames();
    Console(QStringLiteral("ReplicateDb: Table List opened."), TDbConsoleKind::Info);
    const QStringList targetTables = target.GetTableNames();
    for (const QString &table : tables) {
      // SQLite maintains the first table itself. The settings table is left out because the
      // settings are carried over through Assign and Save after the loop.
      if (table.compare(QLatin1String("sqlite_sequence"), Qt::CaseInsensitive) == 0 ||
          (Direction == rdFromMain && table.compare(SettingsTableName, Qt::CaseInsensitive) == 0))
        continue;
      if (!targetTables.contains(table, Qt::CaseInsensitive))
        throw EDatabaseError(QStringLiteral("Brak tabeli %1 w bazie docelowej.").arg(table));
      Console(QStringLiteral("ReplicateDb: Processing table: ") + table, TDbConsoleKind::Info);
      if (OnProgress)
        OnProgress(this, pkDataMove, ppStageBegin, table);
      const QString quoted = DbQuoteIdentifier(table);
      target.ExecSQL(QStringLiteral("delete from ") + quoted);
      // Names are compared in lower case, and only columns present on both sides are copied. A
      // source column unknown to the target is skipped; a target column unknown to the source is
      // left to its default.
      QStringList targetColumns;
      for (const TDbColumnInfo &col : target.GetColumns(table))
        targetColumns << col.Name.toLower();
      // The bar counts the table's rows (asked before the rows are read: a
      // server's connection runs one statement at a time).
      TDataMoveProgress moved;
      if (OnProgress)
        moved.RecordCount =
            source.ExecSQLScalar(QStringLiteral("select count(*) from ") + quoted).toLongLong();
      TDbQuery src(&source);
      src.SetSQL(QStringLiteral("select * from ") + quoted);
      src.Open();
      QList<int> indexes;
      QStringList names, marks;
      // Parameters are numbered by the source column. With source columns id, stary, nazwa and
      // target columns id, nazwa, the indexes are 0 and 2 and the values part reads ":c0, :c2",
      // which matches the Bind calls below.
      for (int i = 0; i < src.FieldCount(); ++i)
        if (targetColumns.contains(src.FieldName(i).toLower())) {
          indexes << i;
          names << DbQuoteIdentifier(src.FieldName(i));
          marks << QStringLiteral(":c%1").arg(i);
        }
      TDbQuery dst(&target);
      dst.SetSQL(
          QStringLiteral("insert into %1 (%2) values (%3)")
              .arg(quoted, names.join(QStringLiteral(", ")), marks.join(QStringLiteral(", "))));
      for (; !src.Eof(); src.Next()) {
        for (int i : indexes)
          dst.Bind(QStringLiteral("c%1").arg(i), src.Field(i));
        dst.Execute();
        // Reports at rows 25, 50 and so on, to keep the display from slowing the copy. The handler
        // gets the counter object as sender here, not the module as in the stage events.
        if (++moved.RecNo % 25 == 0 && OnProgress)
          OnProgress(&moved, pkDataMove, ppProgress, table);
      }
      // Frees the source connection before the next table's count is asked for.
      src.Close();
      if (OnProgress)
        OnProgress(this, pkDataMove, ppStageEnd, table);
    }
    if (OnProgress)
      OnProgress(this, pkDataMove, ppFinishing, QString());
    // Done before the commit, so an exception while saving the settings takes the rollback path as
    // well.
    if (Direction == rdFromMain && FSettings && FSettings->DbSec() && FSettings->DbMain()) {
      TDBSettings &sec = *FSettings->DbSec();
      sec.SetValueMustExists(false);
      sec.Assign(*FSettings->DbMain());
      sec.Save();
    }
    target.Commit();
    if (!sqliteTarget)
      target.ExecSQL(QStringLiteral("SET FOREIGN_KEY_CHECKS=1"));
    const QString ok = QStringLiteral("Replikacja bazy danych zakończona powodzeniem.");
    if (ShowMessageCallback)
      ShowMessageCallback(ok, TMsgDlgType::mtInformation);
    Console(QStringLiteral("ReplicateDb: ") + ok, TDbConsoleKind::Info);
  } catch (const std::exception &e) {
    // The rollback may fail too, for example on a lost connection. That second error is dropped
    // and the message below reports the first one.
    try {
      target.Rollback();
      if (!sqliteTarget)
        target.ExecSQL(QStringLiteral("SET FOREIGN_KEY_CHECKS=1"));
    } catch (const std::exception &) {
    }
    const QString text =
        QStringLiteral("Nie udało się zreplikować bazy danych. Treść błędu:\r\n%1").arg(Text(e));
    Console(QStringLiteral("ReplicateDb: ") + text, TDbConsoleKind::Error);
    if (ShowMessageCallback)
      ShowMessageCallback(text, TMsgDlgType::mtError);
  }
  // The second connection is closed after success and failure alike. An error in closing is
  // ignored so that the final progress event is still sent.
  try {
    SecADConnection.Close();
  } catch (const std::exception &) {
  }
  unprepare();
}
