/*
 * Brings an application database up to the current schema by running numbered steps, and repairs
 * column types, indexes and stray rows through methods that are handed a connection.
 * CallNeededUpdates reads the stored version and goes through RunUpdates to RunUpdate, which wraps
 * one step in a transaction and records its number on success. On SQLite a changed table is mostly
 * rebuilt from script text and its rows copied over; on MySQL it is altered in place after a look
 * at information_schema. FDdlRun tells RunUpdate that the server has already committed part of a
 * step. SQLite rebuilds need CreateScript and UpdateScript to be set beforehand.
 */
#include "core/appdataupdater.h"

#include "core/appschema.h"
#include "core/exception.h"
#include "core/variablelist.h"
#include "platform/dblockretry.h"
#include "platform/dbquery.h"

#include <charconv>
#include <cmath>
#include <optional>

namespace {

// Setting that holds the number of the last finished step: a stored 12 means that step 13 is the
// next to run.
const QString KVersionKey = QStringLiteral("AppDbVersion");

// Backticks serve both databases: they are MySQL's own quotes and SQLite accepts them too. Without
// them a column such as towar.limit would be read as the keyword LIMIT.
QString Quoted(const QString &name)
{
  return QLatin1Char('`') + name + QLatin1Char('`');
}

// Takes bare names and quotes them itself; a name quoted beforehand would get a second pair of
// backticks. That is why the rebuild methods keep their target names unquoted up to this call.
QString ColumnList(const QStringList &columns)
{
  QStringList q;
  for (const QString &c : columns)
    q << Quoted(c);
  return q.join(QStringLiteral(", "));
}

// Columns of dokument from step 4 on, without the old fileblob.
const QStringList KDokumentV4 = {"dok_id",      "user_id",       "dok_typ",  "numer",
                                 "num_num",     "num_rok_mies",  "datasprz", "datawyst",
                                 "termin",      "kontr_id",      "waluta",   "jezyk",
                                 "dozaplaty",   "pozdozapl",     "waluta_b", "dozaplaty_b",
                                 "pozdozapl_b", "data_dost_dok", "guid"};
// Columns that dokument gains in step 10. Step 10 copies without them, as its source table does
// not have them yet; steps 11 and 14 append them to KDokumentV4, or the rebuild would lose their
// values.
const QStringList KDokumentKsef = {"ksef_nr", "ksef_invref", "ksef_sesref", "ksef_invhash",
                                   "ksef_invdate"};

// Decides by the start of the trimmed text, in any letter case: "  alter table x" counts, "UPDATE
// x" does not. Exec uses the answer on MySQL, where such a statement commits the open transaction
// implicitly.
bool IsDdl(const QString &sql)
{
  const QString t = sql.trimmed();
  for (const char *w : {"ALTER", "CREATE", "DROP", "RENAME"})
    if (t.startsWith(QLatin1String(w), Qt::CaseInsensitive))
      return true;
  return false;
}

} // namespace

// Text of the error that CallNeededUpdates throws when the stored version is above KAppDbVersion.
QString NewerAppDbVersionMessage()
{
  return QStringLiteral(
      "Aktualna baza danych została utworzona przez aplikację w nowszej wersji. Dalsze używanie "
      "programu nie jest zalecane. Proszę przeinstalować program używając nowszej wersji "
      "instalatora.");
}

// Maps the driver name to one of two dialects, kept in FSqlite, on which the steps branch. An
// unknown name throws here, before a statement in the wrong dialect could be sent. TargetVersion
// starts at the newest version; a lower value makes the run stop earlier.
TAppDataUpdater::TAppDataUpdater(TDbConnection &ADCommand, const QString &DriverBaseId,
                                 TVariableList &DBSettings)
    : TargetVersion(KAppDbVersion), FCommand(ADCommand), FDriverBaseId(DriverBaseId),
      FSettings(DBSettings)
{
  if (DriverBaseId == QLatin1String("SQLite") || DriverBaseId == QLatin1String("IB"))
    FSqlite = true;
  else if (DriverBaseId == QLatin1String("MySQL"))
    FSqlite = false;
  else
    throw EDatabaseError(QStringLiteral("Nieprawidłowy typ połączenia."));
}

// The callback takes the source first and the text second, the reverse of this method's own order.
// Without a callback the message is dropped.
void TAppDataUpdater::Log(const QString &text, const QString &source)
{
  if (OnLog)
    OnLog(source, text);
}

// Steps should send their DDL through here and not straight to FCommand: otherwise BeforeStatement
// does not see the statement and, on MySQL, RunUpdate does not learn that the transaction has been
// committed.
void TAppDataUpdater::Exec(const QString &sql)
{
  if (BeforeStatement)
    BeforeStatement(sql);
  // Set before the statement runs, because the server commits ahead of executing DDL: the earlier
  // work of the step is committed even when the statement itself then fails. SQLite is left out,
  // since its DDL rolls back with the transaction.
  if (!FSqlite && IsDdl(sql))
    FDdlRun = true;
  FCommand.ExecSQL(sql);
}

// ---------------------------------------------------------------- driving

int TAppDataUpdater::CallNeededUpdates(bool DoBackup)
{
  // A database without the setting counts as version 0 and goes through the steps from the first
  // one on.
  if (!FSettings.Exists(KVersionKey))
    FSettings.SetInteger(KVersionKey, 0);
  const int v = FSettings.GetInteger(KVersionKey);
  // Compared with KAppDbVersion and not with TargetVersion, so that a lowered target does not make
  // a database of the current version look too new.
  if (v > KAppDbVersion)
    throw EDatabaseError(NewerAppDbVersionMessage());
  if (v >= TargetVersion)
    return 0;
  // Made once, ahead of the first step and after the checks that may end the call, so a database
  // that needs no update gets no backup.
  if (DoBackup && MakeBackup)
    MakeBackup();
  Log(QStringLiteral("Updating started."));
  const int last = RunUpdates(v + 1, TargetVersion);
  Log(QStringLiteral("Updating finished."));
  if (FSqlite) {
    Log(QStringLiteral("VACUUM started."));
    // SQLite refuses VACUUM inside a transaction, so it has to wait until the last step has
    // committed. It gives back the space left by the dropped tables.
    FCommand.ExecSQL(QStringLiteral("VACUUM"));
    Log(QStringLiteral("VACUUM finished."));
  }
  return last;
}

// Runs first to last, both included, and stops at a step that answers 0, which means a number out
// of range. An empty range, first above last, gives 0.
int TAppDataUpdater::RunUpdates(int first, int last)
{
  int result = 0;
  for (int n = first; n <= last; ++n) {
    const int r = RunUpdate(n);
    if (r == 0)
      break;
    result = r;
  }
  return result;
}

// Runs step n and records it, or leaves the version as it was and throws. On MySQL a failed step
// may leave its DDL behind with the old version still stored; it then runs again from its
// beginning, which is why the MySQL branches look for a column or index before adding or dropping
// it.
int TAppDataUpdater::RunUpdate(int n)
{
  using TStep = void (TAppDataUpdater::*)();
  // Indexed by n - 1, so the order here is the order of the steps. The range check below goes by
  // KAppDbVersion and not by the length of this table: raising that constant needs a new entry
  // here as well.
  static const TStep steps[] = {
      &TAppDataUpdater::Update_1,  &TAppDataUpdater::Update_2,  &TAppDataUpdater::Update_3,
      &TAppDataUpdater::Update_4,  &TAppDataUpdater::Update_5,  &TAppDataUpdater::Update_6,
      &TAppDataUpdater::Update_7,  &TAppDataUpdater::Update_8,  &TAppDataUpdater::Update_9,
      &TAppDataUpdater::Update_10, &TAppDataUpdater::Update_11, &TAppDataUpdater::Update_12,
      &TAppDataUpdater::Update_13, &TAppDataUpdater::Update_14, &TAppDataUpdater::Update_15};
  if (n < 1 || n > KAppDbVersion)
    return 0;
  const QString num = QString::number(n);
  Log(QStringLiteral("Begin update ") + num + QLatin1Char('.'));
  // Foreign-key checking cannot change inside a transaction: switch it off
  // for the rebuild before the step's transaction begins.
  bool fkWasOn = false;
  if (FSqlite && !FCommand.InTransaction()) {
    fkWasOn = ForeignKeysValue() == QLatin1String("1");
    if (fkWasOn)
      FCommand.ExecSQL(QStringLiteral("PRAGMA foreign_keys=OFF"));
  }
  // Kept because the value in FSettings is set before the commit, and rolling back the database
  // does not change it back.
  const int before = FSettings.GetInteger(KVersionKey);
  bool versionSet = false;
  FCommand.StartTransaction();
  try {
    // Cleared for each step; a flag left over from the previous one would cause a needless extra
    // commit.
    FDdlRun = false;
    (this->*steps[n - 1])();
    if (FDdlRun) {
      // The server has committed the DDL on its own; the version goes in a
      // transaction of its own.
      FCommand.Commit();
      FCommand.StartTransaction();
    }
    FSettings.SetInteger(KVersionKey, n);
    versionSet = true;
    FSettings.Save();
    FCommand.Commit();
  } catch (const std::exception &e) {
    // Taken before the rollback, so that what the rollback does on the connection cannot affect
    // the text.
    const QString text = DbErrorText(e);
    // A rollback that fails as well is passed over: the error to report is the one that stopped
    // the step.
    try {
      FCommand.Rollback();
    } catch (const std::exception &) {
    }
    if (versionSet)
      FSettings.SetInteger(KVersionKey, before);
    if (fkWasOn)
      FCommand.ExecSQL(QStringLiteral("PRAGMA foreign_keys=ON"));
    Log(QStringLiteral("Update ") + num + QStringLiteral(" failed. ") + text);
    // Shown to the user: the log above keeps the step's own wording.
    throw EDatabaseError(QStringLiteral("Nie udało się wykonać aktualizacji nr ") + num +
                         QStringLiteral(": ") + text);
  }
  if (fkWasOn)
    FCommand.ExecSQL(QStringLiteral("PRAGMA foreign_keys=ON"));
  Log(QStringLiteral("Update ") + num + QStringLiteral(" done."));
  return n;
}

// ---------------------------------------------------------------- SQLite rebuilds

QString TAppDataUpdater::SectionText(const QString &table,
                                     const QList<QPair<int, QString>> &inserts)
{
  // Gives the text of the table's section with extra column lines put in. It works on a copy of
  // the lines, so the shared CreateScript stays as loaded and a later step can start from it
  // again.
  TDbScriptSection *s = CreateScript ? CreateScript->FindSection(table) : nullptr;
  if (!s)
    throw EDatabaseError(QStringLiteral("Brak sekcji %1 w skrypcie tworzenia tabel.").arg(table));
  QStringList lines = s->Lines;
  qsizetype create = -1;
  // Finds the first CREATE TABLE line, from which the insert positions are counted; lines above it
  // do not matter.
  for (qsizetype i = 0; i < lines.size() && create < 0; ++i)
    if (lines[i].contains(QLatin1String("CREATE TABLE"), Qt::CaseInsensitive))
      create = i;
  if (create < 0)
    throw EDatabaseError(QStringLiteral("Sekcja %1 nie tworzy tabeli.").arg(table));
  // Position 2 makes the text the second line below CREATE TABLE. The inserts are applied in the
  // order given and each one pushes down what follows it, so a later position has to allow for the
  // earlier inserts above it.
  for (const auto &[at, text] : inserts)
    lines.insert(create + at, QStringLiteral("  ") + text);
  return lines.join(QLatin1Char('\n'));
}

// Runs a text of several statements as a script with a single section. It goes past Exec, so
// FDdlRun is not set; its callers are the SQLite rebuilds, where that flag plays no part.
void TAppDataUpdater::RunScriptText(const QString &text)
{
  if (BeforeStatement)
    BeforeStatement(text);
  TDbScript script;
  script.Name = QStringLiteral("AppDataUpdater");
  script.Connection = &FCommand;
  script.AddSection(QStringLiteral("MAIN"), text.split(QLatin1Char('\n')));
  script.ExecuteAll();
}

QString TAppDataUpdater::ForeignKeysValue()
{
  return FCommand.ExecSQLScalar(QStringLiteral("PRAGMA foreign_keys")).toString();
}

// Logs how many broken references there are and nothing more: a step goes on and commits even if
// some are found. The check works while enforcement is off, which is how the rebuilds use it.
void TAppDataUpdater::CheckForeignKeys()
{
  TDbQuery q(&FCommand);
  q.SetSQL(QStringLiteral("PRAGMA foreign_key_check"));
  int bad = 0;
  for (q.Open(); !q.Eof(); q.Next())
    ++bad;
  q.Close();
  if (bad > 0)
    Log(QStringLiteral("Foreign key check: %1 rows refer to missing rows.").arg(bad));
}

// Rebuilds a table by renaming it to _old, creating it anew from CreateScript and copying the
// columns that both have. A column missing from the new table is dropped with the old one. Extra
// pairs a new column with an SQL expression over the old row; it must not name a column that the
// old table already has, or the INSERT would list it twice.
void TAppDataUpdater::RebuildRenamed(const QString &table, const QStringList &dropIndexes,
                                     const QList<QPair<int, QString>> &inserts,
                                     const QList<QPair<QString, QString>> &extra)
{
  const QString old = table + QStringLiteral("_old");
  // An index follows its table through the rename and keeps its name, and SQLite's index names are
  // unique in the whole database. One left in place would block the creation of its namesake on
  // the new table.
  for (const QString &index : dropIndexes)
    Exec(QStringLiteral("DROP INDEX IF EXISTS ") + index);
  Exec(QStringLiteral("ALTER TABLE %1 RENAME TO %2").arg(table, old));
  RunScriptText(SectionText(table, inserts));
  QStringList newColumns;
  for (const TDbColumnInfo &c : FCommand.GetColumns(table))
    newColumns << c.Name.toLower();
  // Names are matched without regard to case but kept as the old table spells them; SQLite does
  // not mind the difference.
  QStringList common;
  for (const TDbColumnInfo &c : FCommand.GetColumns(old))
    if (newColumns.contains(c.Name.toLower()))
      common << c.Name;
  // Quoted before the extras are added, because those are expressions such as 1 or datawyst and go
  // into the SELECT as they stand.
  QStringList targets = common, values = common;
  for (qsizetype i = 0; i < values.size(); ++i)
    values[i] = Quoted(values[i]);
  for (const auto &[column, expr] : extra) {
    targets << column;
    values << expr;
  }
  Exec(QStringLiteral("INSERT INTO %1 (%2) SELECT %3 FROM %4")
           .arg(table, ColumnList(targets), values.join(QStringLiteral(", ")), old));
  Exec(QStringLiteral("DROP TABLE ") + old);
}

// Rebuilds a table by way of a plain copy, which carries the rows but no keys, constraints or
// indexes. The new table comes from createText, or from a section of UpdateScript when the text
// starts with @. Columns must name whatever is to be kept: the original is dropped, and a column
// left out loses its values.
void TAppDataUpdater::RebuildCopied(const QString &table, const QString &createText,
                                    const QStringList &columns,
                                    const QList<QPair<QString, QString>> &extra)
{
  // Has an effect only outside a transaction. In a step run by RunUpdate enforcement is already
  // off by now. It matters because dropping a table with enforcement on deletes its rows first,
  // which can set off the actions of foreign keys that refer to them.
  Exec(QStringLiteral("PRAGMA foreign_keys=0"));
  Exec(QStringLiteral("DROP TABLE IF EXISTS kwotix_temp_table"));
  Exec(QStringLiteral("CREATE TABLE kwotix_temp_table AS SELECT * FROM ") + table);
  // Its indexes go with it, so the script can create them again under the same names.
  Exec(QStringLiteral("DROP TABLE ") + table);
  if (createText.startsWith(QLatin1Char('@')))
    RunUpdateSection(createText.mid(1));
  else
    RunScriptText(createText);
  QStringList targets = columns;
  QStringList values;
  // Matched to targets by position: first the kept columns, then the extras, in the same order in
  // both lists.
  for (const QString &c : columns)
    values << Quoted(c);
  for (const auto &[column, expr] : extra) {
    targets << column;
    values << expr;
  }
  Exec(QStringLiteral("INSERT INTO %1 (%2) SELECT %3 FROM kwotix_temp_table")
           .arg(table, ColumnList(targets), values.join(QStringLiteral(", "))));
  Exec(QStringLiteral("DROP TABLE kwotix_temp_table"));
  CheckForeignKeys();
  Exec(QStringLiteral("PRAGMA foreign_keys=1"));
}

// Runs one named section of UpdateScript by making the script's first section a two-line starter
// that calls it. The first section's own lines are overwritten, so it serves as an entry point and
// not as a place for statements. A missing script or section throws before anything is run.
void TAppDataUpdater::RunUpdateSection(const QString &section)
{
  const QString failed = QStringLiteral("Skrypt aktualizacji bazy danych (sekcja %1) nie został "
                                        "wykonany")
                             .arg(section);
  if (!UpdateScript || !UpdateScript->FindSection(section))
    throw EDatabaseError(failed + QLatin1Char('.'));
  // The observer gets the section's name with its @, not the statements inside it.
  if (BeforeStatement)
    BeforeStatement(QLatin1Char('@') + section);
  UpdateScript->Connection = &FCommand;
  UpdateScript->StopOnError = true;
  UpdateScript->Sections.first().Lines = {QStringLiteral("set cmdsep ;"),
                                          QLatin1Char('@') + section};
  try {
    if (!UpdateScript->ExecuteAll())
      throw EDatabaseError(failed + QLatin1Char('.'));
  } catch (const EDatabaseError &e) {
    throw EDatabaseError(failed + QStringLiteral(": ") + e.Message());
  }
}

// ---------------------------------------------------------------- MySQL checks

bool TAppDataUpdater::MyColumnExists(const QString &table, const QString &column)
{
  return FCommand
             .ExecSQLScalar(QStringLiteral("SELECT COUNT(*) FROM information_schema.COLUMNS "
                                           "WHERE TABLE_SCHEMA = DATABASE() AND TABLE_NAME = :t "
                                           "AND COLUMN_NAME = :c"),
                            {{QStringLiteral("t"), table}, {QStringLiteral("c"), column}})
             .toInt() > 0;
}

// The view has a row for each column of an index, hence the test for more than zero: dok_numer
// with its four columns counts as 4.
bool TAppDataUpdater::MyIndexExists(const QString &table, const QString &index)
{
  return FCommand
             .ExecSQLScalar(QStringLiteral("SELECT COUNT(*) FROM information_schema.STATISTICS "
                                           "WHERE TABLE_SCHEMA = DATABASE() AND TABLE_NAME = :t "
                                           "AND INDEX_NAME = :i"),
                            {{QStringLiteral("t"), table}, {QStringLiteral("i"), index}})
             .toInt() > 0;
}

// Does nothing when the column is there, whatever its type, so a repeated step passes over what it
// has already added. The definition may end with a position such as AFTER.
void TAppDataUpdater::MyAddColumn(const QString &table, const QString &column,
                                  const QString &definition)
{
  if (!MyColumnExists(table, column))
    Exec(QStringLiteral("ALTER TABLE %1 ADD %2 %3").arg(table, Quoted(column), definition));
}

// Takes the column's definition from the list in MySqlStepColumns, so the steps give just the
// names and the place. An empty after puts the column at the end of the table. A pair that is not
// in the list throws rather than being skipped.
void TAppDataUpdater::MyAddStepColumn(const QString &table, const QString &column,
                                      const QString &after)
{
  for (const TStepColumn &c : MySqlStepColumns())
    if (table == QLatin1String(c.Table) && column == QLatin1String(c.Column)) {
      MyAddColumn(table, column,
                  QLatin1String(c.Definition) +
                      (after.isEmpty() ? QString() : QStringLiteral(" AFTER ") + Quoted(after)));
      return;
    }
  throw EDatabaseError(QStringLiteral("Brak definicji kolumny %1.%2.").arg(table, column));
}

void TAppDataUpdater::MyDropColumn(const QString &table, const QString &column)
{
  if (MyColumnExists(table, column))
    Exec(QStringLiteral("ALTER TABLE %1 DROP %2").arg(table, Quoted(column)));
}

// Brings older MySQL column types up to size without a version step: every change is preceded by a
// look at the present type, so a second run alters nothing. A missing table or column gives an
// empty type or a length of 0 and is passed over.
void TAppDataUpdater::WidenColumns(TDbConnection &c)
{
  for (const auto &[table, column] :
       {std::pair{"dokblob", "fileblob"}, std::pair{"dokblob", "ksefblob"},
        std::pair{"dokument", "fileblob"}}) {
    const QString type =
        c.ExecSQLScalar(QStringLiteral("SELECT DATA_TYPE FROM information_schema.COLUMNS WHERE "
                                       "TABLE_SCHEMA = DATABASE() AND TABLE_NAME = :t AND "
                                       "COLUMN_NAME = :c"),
                        {{QStringLiteral("t"), QString::fromLatin1(table)},
                         {QStringLiteral("c"), QString::fromLatin1(column)}})
            .toString()
            .toLower();
    // The three smaller types hold at most 255 bytes, 64 KB and 16 MB. A column that is LONGBLOB
    // already is not touched.
    if (type == QLatin1String("blob") || type == QLatin1String("tinyblob") ||
        type == QLatin1String("mediumblob"))
      c.ExecSQL(QStringLiteral("ALTER TABLE %1 MODIFY `%2` LONGBLOB")
                    .arg(QLatin1String(table), QLatin1String(column)));
  }
  const QString sep =
      c.ExecSQLScalar(QStringLiteral("SELECT DATA_TYPE FROM information_schema.COLUMNS WHERE "
                                     "TABLE_SCHEMA = DATABASE() AND TABLE_NAME = 'waluta' AND "
                                     "COLUMN_NAME = 'thousandsep'"))
          .toString()
          .toLower();
  // MySQL strips trailing spaces when it reads a CHAR, so a space kept as the separator comes back
  // empty; VARCHAR keeps it.
  if (sep == QLatin1String("char")) {
    c.ExecSQL(QStringLiteral("ALTER TABLE waluta MODIFY thousandsep VARCHAR(1) NOT NULL, MODIFY "
                             "decimalsep VARCHAR(1) NOT NULL"));
    // Repairs separators that had lost their space. It runs just with the conversion, so an empty
    // separator stored later is left as it is.
    c.ExecSQL(QStringLiteral("UPDATE waluta SET thousandsep = ' ' WHERE thousandsep = ''"));
  }
  // A received invoice's number holds what FA(3) allows.
  const int number =
      c.ExecSQLScalar(
           QStringLiteral("SELECT CHARACTER_MAXIMUM_LENGTH FROM information_schema.COLUMNS "
                          "WHERE TABLE_SCHEMA = DATABASE() AND TABLE_NAME = "
                          "'ksef_invoices' AND COLUMN_NAME = 'invoice_number'"))
          .toInt();
  // A length of 255 is widened and 256 is not. Zero means that the column was not found.
  if (number > 0 && number < 256)
    c.ExecSQL(
        QStringLiteral("ALTER TABLE ksef_invoices MODIFY invoice_number VARCHAR(256) NOT NULL"));
  // A document paid in full records its whole amount due as one payment:
  // the payment holds the ten digits before the point that the amount due
  // (dokument.dozaplaty) holds. Every stored value fits the wider column.
  const int amount =
      c.ExecSQLScalar(QStringLiteral("SELECT NUMERIC_PRECISION FROM information_schema.COLUMNS "
                                     "WHERE TABLE_SCHEMA = DATABASE() AND TABLE_NAME = 'payment' "
                                     "AND COLUMN_NAME = 'amount'"))
          .toInt();
  // NUMERIC(14,4) leaves 14 - 4 = 10 digits before the point; a precision of 12 with the same four
  // decimals would leave 8.
  if (amount > 0 && amount < 14)
    c.ExecSQL(QStringLiteral("ALTER TABLE payment MODIFY amount NUMERIC(14,4) NOT NULL"));
  WidenStockColumns(c);
}

namespace {

// Set on a stock column while its values are brought from the float they
// were to the decimal they stand for: an opening cut short in between
// finishes the job.
const QString KFloatMark = QStringLiteral("kwotix3: values of FLOAT");

} // namespace

// What was typed into a 4-byte float: its own value when that has at most
// four decimals (1048576.25, 20000.0625: the float held it exactly), else
// the shortest decimal of at most four places that reads back as the same
// float (12345.678 rather than 12345.677734375, 0.1 rather than
// 0.10000000149011612), else the float's shortest form (1e-07).
double TAppDataUpdater::StockValueAsTyped(double v)
{
  // A value that is not exactly a float's value is returned as it is: the double 0.1 differs from
  // the float's 0.10000000149011612, so it has been converted already or was typed into a DOUBLE.
  // This makes a second pass over the same rows harmless.
  const float f = static_cast<float>(v);
  if (!std::isfinite(f) || static_cast<double>(f) != v)
    return v;
  // A float is a binary fraction: it has at most four decimals when it is a
  // whole number of sixteenths (scaling by 16 is exact).
  if (const double sixteenths = v * 16; sixteenths == std::trunc(sixteenths))
    return v;
  // Ample: a finite float written out in full has at most 39 digits before the point, and four
  // decimals are the most asked for here.
  char buf[400];
  double d = v;
  // Tries the fewest decimals first. For 12345.677734375 it gets 12346, 12345.7 and 12345.68,
  // which are other floats, and then 12345.678, which reads back as the same one and is returned.
  for (int places = 0; places <= 4; ++places) {
    const auto end = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, places).ptr;
    std::from_chars(buf, end, d);
    if (static_cast<float>(d) == f)
      return d;
  }
  // Reached by values too small for four decimals: 1e-07 gives 0.0000 above. The float is passed
  // here, not the double, since the double's shortest form would bring back the digits of the
  // binary fraction.
  const auto end = std::to_chars(buf, buf + sizeof buf, f).ptr;
  std::from_chars(buf, end, d);
  return d;
}

namespace {

// Held by the program that changes a database's structure at its opening
// (the stock columns' types, the indexes it repairs), for as long as it
// takes: programs opening it at the same time wait for it and then find the
// job done. The server lets it go with the connection too, so a killed
// opening leaves none behind.
class TOpeningLock
{
public:
  // GET_LOCK names are shared by the whole server, so the name includes the database; its MD5
  // keeps the length the same however long the database's name is. The lock outlives commits, and
  // so stays held through the implicit commits of ALTER TABLE. Busy needs a %1 for the seconds
  // waited.
  TOpeningLock(TDbConnection &c, const QString &Purpose, const QString &Busy)
      : FConnection(c), FName(QStringLiteral("kwotix3-%1-").arg(Purpose))
  {
    const QVariant got =
        c.ExecSQLScalar(QStringLiteral("SELECT GET_LOCK(CONCAT(:n, MD5(DATABASE())), :s)"),
                        {{QStringLiteral("n"), FName}, {QStringLiteral("s"), KWaitSeconds}});
    // The server answers 1 when the lock is held, 0 when the wait ran out and NULL on an error.
    // Throwing from the constructor means that the destructor does not run, so a lock that was not
    // obtained is not released.
    if (got.isNull() || got.toInt() != 1)
      throw EDatabaseError(Busy.arg(KWaitSeconds));
  }
  ~TOpeningLock()
  {
    // The destructor may run while another exception is under way; a second one leaving it would
    // end the program.
    try {
      FConnection.ExecSQL(QStringLiteral("DO RELEASE_LOCK(CONCAT(:n, MD5(DATABASE())))"),
                          {{QStringLiteral("n"), FName}});
    } catch (const std::exception &) {
      // The server lets it go with the connection.
    }
  }
  TOpeningLock(const TOpeningLock &) = delete;
  TOpeningLock &operator=(const TOpeningLock &) = delete;

private:
  static constexpr int KWaitSeconds = 300;
  TDbConnection &FConnection;
  const QString FName;
};

// Does for either database what MyIndexExists does for MySQL, and takes the connection, so the
// methods that have no updater object at hand can call it.
bool IndexExists(TDbConnection &c, bool Sqlite, const QString &table, const QString &name)
{
  const QString sql =
      Sqlite ? QStringLiteral("SELECT COUNT(*) FROM sqlite_master WHERE type = 'index' AND "
                              "tbl_name = :t AND name = :i")
             : QStringLiteral("SELECT COUNT(*) FROM information_schema.STATISTICS WHERE "
                              "TABLE_SCHEMA = DATABASE() AND TABLE_NAME = :t AND INDEX_NAME = :i");
  return c.ExecSQLScalar(sql, {{QStringLiteral("t"), table}, {QStringLiteral("i"), name}}).toInt() >
         0;
}

// The server stores the opposite fact, NON_UNIQUE, on each row of the index, so 0 there means
// unique. An index that does not exist counts as not unique.
bool IndexIsUnique(TDbConnection &c, bool Sqlite, const QString &table, const QString &name)
{
  const QString sql =
      Sqlite ? QStringLiteral("SELECT \"unique\" FROM pragma_index_list(:t) WHERE name = :i")
             : QStringLiteral("SELECT MIN(NON_UNIQUE) = 0 FROM information_schema.STATISTICS "
                              "WHERE TABLE_SCHEMA = DATABASE() AND TABLE_NAME = :t AND "
                              "INDEX_NAME = :i");
  return c.ExecSQLScalar(sql, {{QStringLiteral("t"), table}, {QStringLiteral("i"), name}})
             .toInt() == 1;
}

// Creates the index unless it is there: another program opening the same
// database may have made it a moment ago.
void CreateIndex(TDbConnection &c, bool Sqlite, bool Unique, const QString &name,
                 const QString &table, const QString &columns)
{
  try {
    c.ExecSQL(QStringLiteral("CREATE %1INDEX IF NOT EXISTS %2 ON %3 (%4)")
                  .arg(Unique ? QStringLiteral("UNIQUE ") : QString(), name, table, columns));
  } catch (const std::exception &) {
    // If the index is there after all, the failure no longer matters. If it is not, for example
    // because duplicates prevent a unique one, the error goes on to the caller.
    if (!IndexExists(c, Sqlite, table, name))
      throw;
  }
}

// The GUIDs stored on more than one document, each with the numbers of its
// documents: "{…} (FV 1/2026, FV 2/2026)"; at most Most of them.
QStringList SharedGuids(TDbConnection &c, int Most)
{
  TDbQuery q(&c);
  // The limit is on the GUIDs in the inner query, so a GUID that is named comes with all its
  // documents. The outer ordering puts rows of one GUID next to each other, which the grouping
  // loop below depends on.
  q.SetSQL(QStringLiteral("SELECT d.guid, d.numer FROM dokument d JOIN (SELECT guid FROM dokument "
                          "WHERE guid IS NOT NULL GROUP BY guid HAVING COUNT(*) > 1 ORDER BY guid "
                          "LIMIT %1) g ON g.guid = d.guid ORDER BY d.guid, d.dok_id")
               .arg(Most));
  QStringList shared;
  QString guid;
  QStringList numbers;
  // Closes the current group. Before the first row guid is null, so the first call adds nothing.
  const auto flush = [&] {
    if (!guid.isNull())
      shared << QStringLiteral("%1 (%2)").arg(guid, numbers.join(QStringLiteral(", ")));
  };
  for (q.Open(); !q.Eof(); q.Next()) {
    if (q.AsString(0) != guid) {
      flush();
      guid = q.AsString(0);
      numbers.clear();
    }
    numbers << q.AsString(1);
  }
  // The loop closes a group when the next one begins; the last group has no successor and is
  // closed here.
  flush();
  return shared;
}

} // namespace

// Turns the stock columns of towar from FLOAT to DOUBLE in three stages: change the type and set
// the mark, correct the values in a transaction, clear the mark. A run broken off after the first
// stage leaves a DOUBLE with the mark, which the next call finds and finishes.
void TAppDataUpdater::WidenStockColumns(TDbConnection &c)
{
  // The stock columns still FLOAT, or marked while their values are brought
  // over: (column, its type is FLOAT).
  const auto pending = [&c] {
    QList<QPair<QString, bool>> columns;
    for (const char *column : {"ilosc", "limit"}) {
      TDbQuery q(&c);
      q.SetSQL(QStringLiteral("SELECT DATA_TYPE, COLUMN_COMMENT FROM information_schema.COLUMNS "
                              "WHERE TABLE_SCHEMA = DATABASE() AND TABLE_NAME = 'towar' AND "
                              "COLUMN_NAME = :c"));
      q.Bind(QStringLiteral("c"), QString::fromLatin1(column));
      q.Open();
      if (q.Eof())
        continue;
      const bool isFloat = q.AsString(0).toLower() == QLatin1String("float");
      if (isFloat || q.AsString(1) == KFloatMark)
        columns.append({QString::fromLatin1(column), isFloat});
    }
    return columns;
  };
  // Asked without the lock first, so that an ordinary opening with nothing to convert does not
  // wait for one.
  if (pending().isEmpty())
    return;
  const TOpeningLock lock(
      c, QStringLiteral("stock"),
      QStringLiteral("Inny program przekształca właśnie kolumny stanów magazynowych tej bazy "
                     "danych i nie skończył w ciągu %1 s. Spróbuj otworzyć bazę danych ponownie "
                     "za chwilę."));
  // Another program may have done it while this one waited.
  const auto columns = pending();
  QStringList marked;
  for (const auto &[column, isFloat] : columns) {
    // A column that is marked but no longer FLOAT skips this and goes straight to its values. Type
    // and mark change in one statement, so there is no moment at which the column is DOUBLE,
    // uncorrected and unmarked.
    if (isFloat)
      c.ExecSQL(QStringLiteral("ALTER TABLE towar MODIFY `%1` DOUBLE COMMENT '%2'")
                    .arg(column, KFloatMark));
    marked << column;
  }
  if (marked.isEmpty())
    return;
  // The rows are gathered inside the body, so that a repeated attempt starts from freshly read
  // values.
  RunRetryingTransaction(c, [&] {
    for (const QString &column : marked) {
      QList<QPair<qint64, double>> rows;
      TDbQuery q(&c);
      // FOR UPDATE locks the rows until the commit: a stock change by another program cannot fall
      // between reading a value and writing its corrected form, where it would be overwritten.
      q.SetSQL(QStringLiteral("SELECT towar_id, `%1` FROM towar WHERE `%1` IS NOT NULL FOR UPDATE")
                   .arg(column));
      for (q.Open(); !q.Eof(); q.Next())
        rows.append({q.Field(0).toLongLong(), q.Field(1).toDouble()});
      q.Close();
      // The query is closed by now, so the updates do not share the connection with an open
      // result. Values that stay the same are not written.
      for (const auto &[id, v] : rows)
        if (const double typed = StockValueAsTyped(v); typed != v)
          c.ExecSQL(QStringLiteral("UPDATE towar SET `%1` = :v WHERE towar_id = :i").arg(column),
                    {{QStringLiteral("v"), typed}, {QStringLiteral("i"), id}});
    }
  });
  // Comes after the transaction has ended; clearing the mark sooner would let a broken run pass
  // for a finished one.
  for (const QString &column : marked)
    c.ExecSQL(QStringLiteral("ALTER TABLE towar MODIFY `%1` DOUBLE COMMENT ''").arg(column));
}

// Adds unique indexes to a database that lacks them and leaves one out, with a log line, where the
// stored rows would violate it. The database still opens then, and the next call tries again. Log
// and Notice may be empty.
void TAppDataUpdater::AddUniqueIndexes(TDbConnection &c, bool Sqlite,
                                       const std::function<void(const QString &)> &Log,
                                       const std::function<void(const QString &)> &Notice)
{
  struct TIndex
  {
    const char *Table, *Name, *Columns;
  };
  static const TIndex indexes[] = {
      {"storedocnum", "storedocnum_counter", "stor_id, stordoc_type, rok_mies"},
      {"storedoc", "storedoc_number", "stor_id, stordoc_type, num_rok_mies, num_num"}};
  // Programs opening one server's database together repair it one at a time.
  std::optional<TOpeningLock> lock;
  // Held until the method returns, so it covers AddDokGuidIndex too. SQLite has no such lock;
  // there CreateIndex copes with a rival by itself.
  if (!Sqlite)
    lock.emplace(c, QStringLiteral("indexes"),
                 QStringLiteral("Inny program uzupełnia właśnie indeksy tej bazy danych i nie "
                                "skończył w ciągu %1 s. Spróbuj otworzyć bazę danych ponownie za "
                                "chwilę."));
  for (const TIndex &ix : indexes) {
    const QString table = QLatin1String(ix.Table), name = QLatin1String(ix.Name),
                  columns = QLatin1String(ix.Columns);
    if (IndexExists(c, Sqlite, table, name))
      continue;
    // Counts repeated values, not rows: three documents with the same number count as 1.
    const int duplicates =
        c.ExecSQLScalar(QStringLiteral("SELECT COUNT(*) FROM (SELECT 1 FROM %1 GROUP BY %2 HAVING "
                                       "COUNT(*) > 1) d")
                            .arg(table, columns))
            .toInt();
    if (duplicates > 0) {
      if (Log)
        Log(QStringLiteral("Unique index %1 on %2 (%3) left out: %4 duplicated values.")
                .arg(name, table, columns)
                .arg(duplicates));
      continue;
    }
    CreateIndex(c, Sqlite, true, name, table, columns);
    if (Log)
      Log(QStringLiteral("Unique index %1 on %2 (%3) added.").arg(name, table, columns));
  }
  // Handled apart because a shared GUID does not stop this index: it is then made without being
  // unique.
  AddDokGuidIndex(c, Sqlite, Log, Notice);
  if (Sqlite)
    AddGuidIndex(c, Log);
}

// A document is found by its GUID (the import, KSeF): the index is unique,
// or, while older rows hold one GUID on several documents, an index all the
// same; the user is told which, and the next opening after they are put
// right makes it unique.
void TAppDataUpdater::AddDokGuidIndex(TDbConnection &c, bool Sqlite,
                                      const std::function<void(const QString &)> &Log,
                                      const std::function<void(const QString &)> &Notice)
{
  const QString name = QStringLiteral("dok_guid"), table = QStringLiteral("dokument");
  // Three cases follow: a unique index ends the call, a plain one is replaced once no GUID is
  // shared, and a missing one is created in the form that the data allows.
  const bool exists = IndexExists(c, Sqlite, table, name);
  if (exists && IndexIsUnique(c, Sqlite, table, name))
    return;
  // Rows without a GUID are left out, as a unique index accepts many NULLs.
  const int shared =
      c.ExecSQLScalar(QStringLiteral("SELECT COUNT(*) FROM (SELECT 1 FROM dokument WHERE guid IS "
                                     "NOT NULL GROUP BY guid HAVING COUNT(*) > 1) d"))
          .toInt();
  if (shared > 0) {
    const QStringList named = SharedGuids(c, 10);
    // A plain index from an earlier opening is kept, so the log line is written once, while the
    // notice below comes back at each opening until the copies are gone.
    if (!exists) {
      CreateIndex(c, Sqlite, false, name, table, QStringLiteral("guid"));
      if (Log)
        Log(QStringLiteral("Index dok_guid on dokument (guid) added, not unique: %1 GUIDs on more "
                           "than one document: %2.")
                .arg(shared)
                .arg(named.join(QStringLiteral("; "))));
    }
    // With 12 shared GUIDs the text names ten and adds " i inne". The last two texts go in through
    // one arg call, so a percent sign in a document's number is not taken for a placeholder.
    if (Notice)
      Notice(QStringLiteral("W bazie danych %1 identyfikatorów GUID należy do więcej niż jednego "
                            "dokumentu: %2%3. Baza danych została otwarta, ale takie dokumenty "
                            "mogą zostać wzięte jeden za drugi (przy imporcie dokumentów, w "
                            "KSeF). Sprawdź je i usuń zbędne kopie; przy następnym otwarciu bazy "
                            "danych program sprawdzi to ponownie.")
                 .arg(shared)
                 .arg(named.join(QStringLiteral("; ")),
                      shared > named.size() ? QStringLiteral(" i inne") : QString()));
    return;
  }
  // IF NOT EXISTS in CreateIndex would keep the plain index of this name, so it has to go first.
  if (exists)
    c.ExecSQL(Sqlite ? QStringLiteral("DROP INDEX IF EXISTS dok_guid")
                     : QStringLiteral("DROP INDEX IF EXISTS dok_guid ON dokument"));
  CreateIndex(c, Sqlite, true, name, table, QStringLiteral("guid"));
  if (Log)
    Log(QStringLiteral("Unique index dok_guid on dokument (guid) added."));
}

// A document's GUID is looked up in any letter case (StoredDokNumberByGuid)
// each time one is stored: on SQLite that needs an index of its own, in the
// NOCASE order the lookup compares by (MariaDB's dok_guid compares so
// already). Unique unless older rows hold one GUID in two letter cases; the
// lookup is served either way.
void TAppDataUpdater::AddGuidIndex(TDbConnection &c,
                                   const std::function<void(const QString &)> &Log)
{
  // An index of this name is accepted as it is. Unlike dok_guid, one that was made without being
  // unique is not upgraded later.
  if (IndexExists(c, true, QStringLiteral("dokument"), QStringLiteral("dok_guid_nocase")))
    return;
  // Grouped in the index's own order, so this counts just what would break uniqueness: ab beside
  // AB, and equally ab stored twice.
  const int duplicates =
      c.ExecSQLScalar(QStringLiteral("SELECT COUNT(*) FROM (SELECT 1 FROM dokument WHERE guid IS "
                                     "NOT NULL GROUP BY guid COLLATE NOCASE HAVING COUNT(*) > 1)"))
          .toInt();
  CreateIndex(c, true, duplicates == 0, QStringLiteral("dok_guid_nocase"),
              QStringLiteral("dokument"), QStringLiteral("guid COLLATE NOCASE"));
  if (Log)
    Log(duplicates > 0 ? QStringLiteral("Index dok_guid_nocase on dokument (guid) added, not "
                                        "unique: %1 GUIDs stored in two letter cases.")
                             .arg(duplicates)
                       : QStringLiteral("Unique index dok_guid_nocase on dokument (guid) added."));
}

// Adds the missing indexes for lists of invoices. The columns begin with subject_type and end with
// id, so the rows of one subject type can be read in the sort order straight from the index, with
// id settling ties.
void TAppDataUpdater::AddKsefListIndexes(TDbConnection &c, bool Sqlite,
                                         const std::function<void(const QString &)> &Log)
{
  // As the create scripts have them.
  static const std::pair<const char *, const char *> indexes[] = {
      {"idx_ksef_invoices_list_issue_date", "subject_type, issue_date, invoice_number, id"},
      {"idx_ksef_invoices_list_invoice_number", "subject_type, invoice_number, id"},
      {"idx_ksef_invoices_list_gross_amount", "subject_type, gross_amount, id"},
      {"idx_ksef_invoices_list_seller_nip", "subject_type, seller_nip, invoice_number, id"},
      {"idx_ksef_invoices_list_buyer", "subject_type, buyer_identifier_value, invoice_number, id"}};
  const QString table = QStringLiteral("ksef_invoices");
  for (const auto &[name, columns] : indexes) {
    if (IndexExists(c, Sqlite, table, QLatin1String(name)))
      continue;
    CreateIndex(c, Sqlite, false, QLatin1String(name), table, QLatin1String(columns));
    if (Log)
      Log(QStringLiteral("Index %1 on %2 (%3) added.")
              .arg(QLatin1String(name), table, QLatin1String(columns)));
  }
}

// Removes links in towar_towgrupa whose goods are gone. The count and the deletion share one
// condition text, so the number logged belongs to the rows meant for deletion, and a database
// without such links is not written to.
void TAppDataUpdater::DropDanglingGroupLinks(TDbConnection &c,
                                             const std::function<void(const QString &)> &Log)
{
  const QString where = QStringLiteral(" WHERE towar_id NOT IN (SELECT towar_id FROM towar)");
  const int n =
      c.ExecSQLScalar(QStringLiteral("SELECT COUNT(*) FROM towar_towgrupa") + where).toInt();
  if (n == 0)
    return;
  c.ExecSQL(QStringLiteral("DELETE FROM towar_towgrupa") + where);
  if (Log)
    Log(QStringLiteral("%1 goods-group links to goods that do not exist removed.").arg(n));
}

// Copies the documents of dokument.fileblob into dokblob; a document that
// already has its dokblob row keeps it, so the copy may run again.
void TAppDataUpdater::MoveFileBlobs()
{
  // On MySQL the column may be gone because step 10 is being repeated after a failure further on;
  // there is nothing left to copy then. On SQLite a failed step is rolled back whole, so the
  // column is still there.
  if (!FSqlite && !MyColumnExists(QStringLiteral("dokument"), QStringLiteral("fileblob")))
    return;
  // A document without a file gets its row too, with an empty fileblob.
  Exec(QStringLiteral("INSERT INTO dokblob (dok_id, fileblob) SELECT dok_id, fileblob FROM "
                      "dokument WHERE dok_id NOT IN (SELECT dok_id FROM dokblob)"));
}

// ---------------------------------------------------------------- the steps

void TAppDataUpdater::Update_1()
{
  Log(QStringLiteral("Update 1. Changing dok_numer index."));
  const QString create =
      QStringLiteral("CREATE INDEX dok_numer ON dokument(num_rok_mies,num_num,numer,dok_id)");
  if (FSqlite) {
    Exec(QStringLiteral("DROP INDEX IF EXISTS dok_numer"));
    Exec(create);
  } else {
    if (MyIndexExists(QStringLiteral("dokument"), QStringLiteral("dok_numer")))
      Exec(QStringLiteral("DROP INDEX dok_numer ON dokument"));
    Exec(create);
  }
}

// Adds columns to numer and formaplatn. The insert positions are ascending and next to each other:
// symbol becomes the second line below CREATE TABLE and opis the third.
void TAppDataUpdater::Update_2()
{
  Log(QStringLiteral("Update 2. Adding fields (symbol, opis) to \"numer\" table and fields "
                     "(bank_id, termin, zapl_cal) to \"formaplatn\" table."));
  if (FSqlite) {
    Exec(QStringLiteral("PRAGMA foreign_keys=OFF"));
    RebuildRenamed(QStringLiteral("numer"), {QStringLiteral("numer_dok_typ")},
                   {{2, QStringLiteral("`symbol` WVARCHAR(40) NULL COLLATE UTF16NoCase,")},
                    {3, QStringLiteral("opis WTEXT NULL COLLATE UTF16NoCase,")}},
                   {});
    // Has to follow the rebuild, since it belongs to the new table and the column does not exist
    // before.
    Exec(QStringLiteral("CREATE INDEX numer_symbol ON numer(`symbol`)"));
    RebuildRenamed(QStringLiteral("formaplatn"), {},
                   {{2, QStringLiteral("`bank_id` INTEGER,")},
                    {3, QStringLiteral("`termin` DATE,")},
                    {4, QStringLiteral("`zapl_cal` BOOL,")}},
                   {});
    CheckForeignKeys();
    Exec(QStringLiteral("PRAGMA foreign_keys=ON"));
  } else {
    MyAddStepColumn(QStringLiteral("numer"), QStringLiteral("symbol"), QStringLiteral("num_id"));
    MyAddStepColumn(QStringLiteral("numer"), QStringLiteral("opis"), QStringLiteral("symbol"));
    if (!MyIndexExists(QStringLiteral("numer"), QStringLiteral("numer_symbol")))
      Exec(QStringLiteral("CREATE INDEX numer_symbol ON numer(`symbol`)"));
    MyAddStepColumn(QStringLiteral("formaplatn"), QStringLiteral("bank_id"),
                    QStringLiteral("forma_id"));
    // Given here in full because this step makes termin a DATE, which step 3 turns into an
    // INTEGER.
    MyAddColumn(QStringLiteral("formaplatn"), QStringLiteral("termin"),
                QStringLiteral("DATE AFTER `bank_id`"));
    MyAddStepColumn(QStringLiteral("formaplatn"), QStringLiteral("zapl_cal"),
                    QStringLiteral("termin"));
  }
  // Last in the step, as it needs the symbol column that both branches have just added.
  if (FillEmptySymbols)
    FillEmptySymbols();
}

// SQLite cannot change the type of a column in place, so the table is rebuilt. CreateScript still
// describes it without the columns of step 2, so all three are inserted again, this time with
// termin as INTEGER.
void TAppDataUpdater::Update_3()
{
  Log(QStringLiteral("Update 3. Changing type of field formaplatn.termin."));
  if (FSqlite) {
    Exec(QStringLiteral("PRAGMA foreign_keys=OFF"));
    RebuildRenamed(QStringLiteral("formaplatn"), {},
                   {{2, QStringLiteral("`bank_id` INTEGER,")},
                    {3, QStringLiteral("`termin` INTEGER,")},
                    {4, QStringLiteral("`zapl_cal` BOOL,")}},
                   {});
    CheckForeignKeys();
    Exec(QStringLiteral("PRAGMA foreign_keys=ON"));
  } else {
    Exec(QStringLiteral("ALTER TABLE formaplatn CHANGE `termin` `termin` INTEGER"));
  }
}

// Existing documents get user 1 and their issue date as data_dost_dok; the three amount and
// currency columns receive no value.
void TAppDataUpdater::Update_4()
{
  Log(QStringLiteral("Update 4. Adding fields (waluta_b, dozaplaty_b, pozdozapl_b, "
                     "data_dost_dok, user_id) to \"dokument\" table."));
  if (FSqlite) {
    Exec(QStringLiteral("PRAGMA foreign_keys=OFF"));
    // The positions 14 to 17 are counted in the script's text before user_id is put in. That one
    // comes last, at 2, and moves the four down to 15 to 18. Listing it first would shift them by
    // one column.
    RebuildRenamed(QStringLiteral("dokument"),
                   {"dok_nabywca", "dok_datawyst_old", "dok_datawyst", "dok_numer_old", "dok_numer",
                    "dok_termin", "dok_pozdozapl", "dok_guid"},
                   {{14, QStringLiteral("`waluta_b` WVARCHAR(3),")},
                    {15, QStringLiteral("`dozaplaty_b` NUMERIC(12,2),")},
                    {16, QStringLiteral("`pozdozapl_b` NUMERIC(12,2),")},
                    {17, QStringLiteral("`data_dost_dok` DATE,")},
                    {2, QStringLiteral("`user_id` INTEGER,")}},
                   {{QStringLiteral("user_id"), QStringLiteral("1")},
                    {QStringLiteral("data_dost_dok"), QStringLiteral("datawyst")}});
    CheckForeignKeys();
    Exec(QStringLiteral("PRAGMA foreign_keys=ON"));
  } else {
    const QString t = QStringLiteral("dokument");
    MyAddStepColumn(t, QStringLiteral("waluta_b"), QStringLiteral("pozdozapl"));
    MyAddStepColumn(t, QStringLiteral("dozaplaty_b"), QStringLiteral("waluta_b"));
    MyAddStepColumn(t, QStringLiteral("pozdozapl_b"), QStringLiteral("dozaplaty_b"));
    MyAddStepColumn(t, QStringLiteral("data_dost_dok"), QStringLiteral("pozdozapl_b"));
    MyAddStepColumn(t, QStringLiteral("user_id"), QStringLiteral("dok_id"));
    // Runs after the ALTERs and covers the whole table, so a repeated step fills the columns again
    // with the same values.
    Exec(QStringLiteral("UPDATE dokument SET user_id = 1, data_dost_dok = datawyst"));
  }
}

// Sends nothing through Exec, so FDdlRun stays false and RunUpdate does not split the step into
// two transactions.
void TAppDataUpdater::Update_5()
{
  Log(QStringLiteral("Update 5. Adding \"reverse charge\" VAT rate."));
  InsertVatRate(FCommand, {-4, "OO", "odwrotne obciążenie", true});
}

void TAppDataUpdater::Update_6()
{
  Log(QStringLiteral("Update 6. Adding fields (kod, miejscowosc, kraj) to \"kontrahent\" table."));
  if (FSqlite) {
    // The list names the columns from before this step; kod, miejscowosc and kraj are not in it
    // and start without a value.
    RebuildCopied(
        QStringLiteral("kontrahent"),
        SectionText(QStringLiteral("kontrahent"),
                    {{5, QStringLiteral("`kod` WVARCHAR(10),")},
                     {6, QStringLiteral("`miejscowosc` WVARCHAR(50) COLLATE UTF16NoCase,")},
                     {7, QStringLiteral("`kraj` WVARCHAR(2),")}}),
        {"kontr_id", "symbol", "nazwa", "adres", "nip", "osoba", "telefon", "fax", "email", "konto",
         "stronawww", "rabat", "data", "termin", "uwagi"},
        {});
  } else {
    const QString t = QStringLiteral("kontrahent");
    MyAddStepColumn(t, QStringLiteral("kod"), QStringLiteral("adres"));
    MyAddStepColumn(t, QStringLiteral("miejscowosc"), QStringLiteral("kod"));
    MyAddStepColumn(t, QStringLiteral("kraj"), QStringLiteral("miejscowosc"));
  }
}

namespace {
// Columns of towar before step 7. Steps 8 and 9 append what the steps before them added, so that
// the copy keeps those values as well.
const QStringList KTowarV0 = {"towar_id", "symbol", "nazwa", "pkwiu",
                              "jm",       "ilosc",  "limit", "data"};
// Shared by steps 7 to 9: CreateScript's towar has neither column, so every rebuild has to insert
// again what an earlier one added.
const QString KUsluga = QStringLiteral("`usluga` BOOL NOT NULL DEFAULT 0,");
const QString KUkryty = QStringLiteral("`ukryty` BOOL NOT NULL DEFAULT 0,");
} // namespace

// The new column is NOT NULL, so the SQLite copy gives it 0 for the existing goods.
void TAppDataUpdater::Update_7()
{
  Log(QStringLiteral("Update 7. Adding fields (usluga) to \"towar\" table."));
  if (FSqlite)
    RebuildCopied(QStringLiteral("towar"), SectionText(QStringLiteral("towar"), {{4, KUsluga}}),
                  KTowarV0, {{QStringLiteral("usluga"), QStringLiteral("0")}});
  else
    MyAddStepColumn(QStringLiteral("towar"), QStringLiteral("usluga"), QStringLiteral("nazwa"));
}

void TAppDataUpdater::Update_8()
{
  Log(QStringLiteral("Update 8. Adding fields (usluga, ukryty) to \"towar\" table."));
  if (FSqlite) {
    const QString source = QStringLiteral("Update_8");
    Log(QStringLiteral("foreign_keys=") + ForeignKeysValue(), source);
    Exec(QStringLiteral("PRAGMA foreign_keys=OFF"));
    Log(QStringLiteral("foreign_keys=") + ForeignKeysValue(), source);
    Exec(QStringLiteral("DROP TABLE IF EXISTS kwotix_temp_table"));
    Exec(QStringLiteral("CREATE TABLE kwotix_temp_table AS SELECT * FROM towar"));
    Log(QStringLiteral("foreign_keys=") + ForeignKeysValue(), source);
    Exec(QStringLiteral("DROP TABLE towar"));
    // The 9 for ukryty already counts the usluga line inserted at 4.
    RunScriptText(SectionText(QStringLiteral("towar"), {{4, KUsluga}, {9, KUkryty}}));
    QStringList columns = KTowarV0;
    columns << QStringLiteral("usluga");
    // The one argument fills both places of %1, so the target and source columns cannot get out of
    // step.
    Exec(QStringLiteral("INSERT INTO towar (%1, `ukryty`) SELECT %1, 0 FROM kwotix_temp_table")
             .arg(ColumnList(columns)));
    Exec(QStringLiteral("DROP TABLE kwotix_temp_table"));
    CheckForeignKeys();
    Exec(QStringLiteral("PRAGMA foreign_keys=ON"));
    Log(QStringLiteral("foreign_keys=") + ForeignKeysValue(), source);
  } else {
    MyAddStepColumn(QStringLiteral("towar"), QStringLiteral("ukryty"), QStringLiteral("limit"));
  }
}

void TAppDataUpdater::Update_9()
{
  Log(QStringLiteral("Update 9. Adding fields (gtu) to \"towar\" table."));
  if (FSqlite) {
    QStringList columns = KTowarV0;
    columns << QStringLiteral("usluga") << QStringLiteral("ukryty");
    // The order of the inserts matters: usluga goes to 4, ukryty to 9, then gtu to 5, right below
    // usluga, which moves ukryty to 10. With gtu ahead of ukryty, the 9 would point one column too
    // early.
    RebuildCopied(
        QStringLiteral("towar"),
        SectionText(QStringLiteral("towar"),
                    {{4, KUsluga}, {9, KUkryty}, {5, QStringLiteral("`gtu` INTEGER DEFAULT 0,")}}),
        columns, {{QStringLiteral("gtu"), QStringLiteral("0")}});
  } else {
    MyAddStepColumn(QStringLiteral("towar"), QStringLiteral("gtu"), QStringLiteral("usluga"));
  }
}

void TAppDataUpdater::Update_10()
{
  Log(QStringLiteral("Update 10. Adding fields (ksef_nr, ksef_invref, ksef_sesref, ksef_invhash "
                     ") to \"dokument\" table. Moving fileblob from dokument to dokblob."));
  // Must come first, since both branches then do away with dokument.fileblob. On MySQL the ALTER
  // that drops the column commits this copy before it runs.
  MoveFileBlobs();
  if (FSqlite) {
    // KDokumentV4 has no fileblob, so the column stays behind in the temporary table and is
    // dropped with it.
    RebuildCopied(QStringLiteral("dokument"), QStringLiteral("@U10_dokument"), KDokumentV4, {});
  } else {
    const QString t = QStringLiteral("dokument");
    MyDropColumn(t, QStringLiteral("fileblob"));
    MyAddStepColumn(t, QStringLiteral("ksef_nr"), QStringLiteral("guid"));
    MyAddStepColumn(t, QStringLiteral("ksef_invref"), QStringLiteral("ksef_nr"));
    MyAddStepColumn(t, QStringLiteral("ksef_sesref"), QStringLiteral("ksef_invref"));
    MyAddStepColumn(t, QStringLiteral("ksef_invhash"), QStringLiteral("ksef_sesref"));
    MyAddStepColumn(t, QStringLiteral("ksef_invdate"), QStringLiteral("ksef_invhash"));
  }
}

// Changes the table on SQLite alone; on MySQL the step just moves the version on.
void TAppDataUpdater::Update_11()
{
  Log(QStringLiteral("Update 11. Changing field types (ksef_nr, ksef_invref, ksef_sesref ) in "
                     "\"dokument\" table."));
  if (FSqlite)
    RebuildCopied(QStringLiteral("dokument"), QStringLiteral("@U11_dokument"),
                  KDokumentV4 + KDokumentKsef, {});
}

void TAppDataUpdater::Update_12()
{
  Log(QStringLiteral("Update 12. Adding new KSeF VAT rates."));
  const TVatSeed rates[] = {
      {-0.2, "0 WDT", "0% (WDT)", true},
      {-0.3, "0 EX", "0% (export)", true},
      {-0.1, "0 KR", "0% (inne)", true},
      {-2.1, "NP I", "NP (inne)", true},
      {-2.2, "NP II", "NP (art.100 ust 1. pkt 4)", true},
  };
  for (const TVatSeed &r : rates)
    InsertVatRate(FCommand, r);
  // Two older rates are switched off rather than deleted, so their rows stay in the table.
  FCommand.ExecSQL(
      QStringLiteral("UPDATE `vat` SET `enabled`=:p1 WHERE `stawka`=0.0 or `stawka`=-2.0"),
      {{QStringLiteral("p1"), false}});
}

// On MySQL no place is given, so swift and then opis go to the end of the table.
void TAppDataUpdater::Update_13()
{
  Log(QStringLiteral("Update 13. Adding fields (swift, opis) to \"bank\" table."));
  if (FSqlite) {
    RebuildCopied(QStringLiteral("bank"), QStringLiteral("@U13_bank"),
                  {"bank_id", "nazwa", "bank", "konto"}, {});
  } else {
    MyAddStepColumn(QStringLiteral("bank"), QStringLiteral("swift"));
    MyAddStepColumn(QStringLiteral("bank"), QStringLiteral("opis"));
  }
}

// The SQLite copy carries the KSeF columns along; the two status columns are not in its list and
// start with whatever the script's table gives them.
void TAppDataUpdater::Update_14()
{
  Log(QStringLiteral("Update 14. Adding fields (status_code, status_descr) to \"dokument\" "
                     "table."));
  if (FSqlite) {
    RebuildCopied(QStringLiteral("dokument"), QStringLiteral("@U14_dokument"),
                  KDokumentV4 + KDokumentKsef, {});
  } else {
    const QString t = QStringLiteral("dokument");
    MyAddStepColumn(t, QStringLiteral("status_code"), QStringLiteral("ksef_invdate"));
    MyAddStepColumn(t, QStringLiteral("status_descr"), QStringLiteral("status_code"));
  }
}

// A warehouse document keeps the issuer its printout names; older rows keep
// none (NULL) and go on printing the user who added them.
void TAppDataUpdater::Update_15()
{
  Log(QStringLiteral("Update 15. Adding field (wystawil) to \"storedoc\" table."));
  // Every column from before this step is listed; wystawil is left out, which leaves it empty in
  // the copied rows.
  if (FSqlite)
    RebuildCopied(QStringLiteral("storedoc"), QStringLiteral("@U15_storedoc"),
                  {"stordoc_id", "stor_id", "kontr_id", "kontradr_id", "related_doc", "numer",
                   "num_num", "num_rok_mies", "stordoc_type", "datawyst", "datawyk", "currency",
                   "comments", "added", "added_by"},
                  {});
  else
    MyAddStepColumn(QStringLiteral("storedoc"), QStringLiteral("wystawil"),
                    QStringLiteral("comments"));
}
