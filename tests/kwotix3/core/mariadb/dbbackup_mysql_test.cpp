/*
 * Checks the text dumps, backups, restores and replication of a MariaDB database, including what
 * remains when one of them fails. Besides the main database the fixture creates a second one and
 * registers it as a connection definition, so a test can switch between them by opening "main" or
 * "second". Whether data survived is mostly judged by comparing table checksums taken before and
 * after. Messages to the user are collected in a list instead of being shown. The failure tests
 * expect the earlier state, of the database or of the file on disk, to be back in place.
 */
#include "kwotix3/core/appdbmysqlfixture.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QUuid>

using namespace apptest;

namespace {

class DbBackupMySql : public AppDbMySqlTest
{
protected:
  QString Db2 = DbName + "_2";
  QStringList Messages;

  // Set in the constructor so that the name is in place before SetUp of the base class runs.
  DbBackupMySql() { DefName = "main"; }
  void SetUp() override
  {
    AppDbMySqlTest::SetUp();
    // A skip in the base SetUp returns only from that function, so it has to be checked here
    // before the server is used.
    if (IsSkipped())
      return;
    Module->MakeBackupDetails = nullptr;
    Module->ShowMessageCallback = [this](const QString &m, TMsgDlgType) { Messages << m; };
    Admin.ExecSQL("CREATE DATABASE `" + Db2 + "`");
    Module->ConnDefs.Add(Def(Db2, "second"));
  }
  void TearDown() override
  {
    // TearDown also runs after a skipped SetUp, when there may be no server connection. The second
    // database goes before the base class does its own clearing up.
    if (Admin.Connected())
      Admin.ExecSQL("DROP DATABASE IF EXISTS `" + Db2 + "`");
    AppDbMySqlTest::TearDown();
  }
  QString Path(const char *name) { return DataFolder + "/" + name; }
  // CHECKSUM TABLE of every table, in name order.
  QStringList Checksums(TDbConnection &c)
  {
    QStringList tables = c.GetTableNames();
    tables.sort();
    QStringList r;
    for (const QString &t : tables) {
      TDbQuery q(&c);
      q.SetSQL("CHECKSUM TABLE `" + t + "`");
      q.Open();
      r << t + "=" + q.Field(1).toString();
    }
    return r;
  }
};

// The dump's text, statement by statement, over tables of 0, 25 and 26
// rows and a table of awkward values.
TEST_F(DbBackupMySql, DumpHasTheExactTextForm)
{
  TDbConnection d("fixture");
  d.SetConnDef(Def(Db2, "fixture"));
  d.Open();
  d.ExecSQL("create table a_empty (id int not null primary key, t varchar(10))");
  d.ExecSQL("create table b_25 (id int not null primary key, n int)");
  d.ExecSQL("create table c_26 (id int not null primary key)");
  // One column for each kind of value the dump writes in its own way: text to be escaped, binary,
  // an empty blob, numbers, a flag and dates. The second row leaves all but the key NULL, so the
  // empty blob can be told from NULL.
  d.ExecSQL("create table d_values (id int not null primary key, t text, b longblob, "
            "e longblob, m decimal(12,4), w decimal(30,4), f double, ok tinyint(1), dd date, "
            "ts datetime)");
  for (int i = 25; i >= 1; --i) // inserted backwards: read in key order
    d.ExecSQL("insert into b_25 values (:i, :n)", {{"i", i}, {"n", i * 10}});
  for (int i = 1; i <= 26; ++i)
    d.ExecSQL("insert into c_26 values (:i)", {{"i", i}});
  // w: more digits than a double keeps, dumped as they stand.
  d.ExecSQL("insert into d_values values (1, :t, :b, :e, 12.5, 12345678901234567.8912, 0.1, 1, "
            "'2026-02-05', "
            "'2026-02-05 13:14:15')",
            {{"t", "O'Brien \\ tab\tcr\rlf\n"},
             {"b", QByteArray("\x00\x01\xab", 3)},
             {"e", QByteArray("")}});
  d.ExecSQL("insert into d_values (id) values (2)");

  QDir().mkpath(DataFolder);
  Module->ExportMySQL(Path("dump.sql"), d);
  const QString dump = QString::fromUtf8(
      QByteArray::fromStdString(kwtest::ReadFile(Path("dump.sql").toStdString())));
  // SHOW CREATE TABLE returns the name and then the statement. The expected text takes the
  // statement from the server, as its wording depends on the server.
  auto create = [&d](const char *t) {
    TDbQuery q(&d);
    q.SetSQL(QString("SHOW CREATE TABLE `%1`").arg(t));
    q.Open();
    return q.Field(1).toString();
  };
  // An INSERT carries at most 25 rows. The 25 rows here fill one exactly, and no empty second
  // statement may follow.
  QString b25 = "INSERT INTO `b_25` (`id`, `n`) VALUES\r\n";
  for (int i = 1; i <= 25; ++i)
    b25 += QString("\t(%1, %2)%3").arg(i).arg(i * 10).arg(i < 25 ? ",\r\n" : "");
  // Of 26 rows the first 25 go into this statement and the last into an INSERT of its own.
  QString c26 = "INSERT INTO `c_26` (`id`) VALUES\r\n";
  for (int i = 1; i <= 25; ++i)
    c26 += QString("\t(%1)%2").arg(i).arg(i < 25 ? ",\r\n" : "");
  QStringList expected = {
      "SET @OLD_CHARACTER_SET_CLIENT=@@CHARACTER_SET_CLIENT",
      "SET NAMES utf8mb4",
      "SET @OLD_FOREIGN_KEY_CHECKS=@@FOREIGN_KEY_CHECKS, FOREIGN_KEY_CHECKS=0",
      "SET @OLD_SQL_MODE=@@SQL_MODE, SQL_MODE='NO_AUTO_VALUE_ON_ZERO'",
      "DROP TABLE IF EXISTS `a_empty`",
      create("a_empty"),
      "ALTER TABLE `a_empty` DISABLE KEYS",
      "ALTER TABLE `a_empty` ENABLE KEYS",
      "DROP TABLE IF EXISTS `b_25`",
      create("b_25"),
      "ALTER TABLE `b_25` DISABLE KEYS",
      b25,
      "ALTER TABLE `b_25` ENABLE KEYS",
      "DROP TABLE IF EXISTS `c_26`",
      create("c_26"),
      "ALTER TABLE `c_26` DISABLE KEYS",
      c26,
      "INSERT INTO `c_26` (`id`) VALUES\r\n\t(26)",
      "ALTER TABLE `c_26` ENABLE KEYS",
      "DROP TABLE IF EXISTS `d_values`",
      create("d_values"),
      "ALTER TABLE `d_values` DISABLE KEYS",
      "INSERT INTO `d_values` (`id`, `t`, `b`, `e`, `m`, `w`, `f`, `ok`, `dd`, `ts`) VALUES\r\n"
      "\t(1, 'O''Brien \\\\ tab\\tcr\\rlf\\n', _binary X'0001AB', '', 12.5, "
      "12345678901234567.8912, "
      "0.1, True, "
      "'2026-02-05', '2026-02-05 13:14:15'),\r\n"
      "\t(2, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL)",
      "ALTER TABLE `d_values` ENABLE KEYS",
      "SET SQL_MODE=IFNULL(@OLD_SQL_MODE, '')",
      "SET FOREIGN_KEY_CHECKS=IF(@OLD_FOREIGN_KEY_CHECKS IS NULL, 1, @OLD_FOREIGN_KEY_CHECKS)",
      "SET CHARACTER_SET_CLIENT=@OLD_CHARACTER_SET_CLIENT",
  };
  // join puts the separator between statements only, so the last one needs its own.
  EXPECT_EQ(dump.toStdString(), (expected.join(";\r\n") + ";\r\n").toStdString());

  // Imported into an empty database the tables come back the same.
  const QStringList sums = Checksums(d);
  Module->OpenDatabase(C(), "main");
  Module->DropAllTables(C());
  Module->CloseDatabase(C());
  // The plain connection is closed before its database is dropped and created again empty.
  d.Close();
  Admin.ExecSQL("DROP DATABASE `" + Db2 + "`");
  Admin.ExecSQL("CREATE DATABASE `" + Db2 + "`");
  Module->OpenDatabase(C(), "second");
  Module->ImportMySQL(Path("dump.sql"));
  ASSERT_TRUE(C().Connected());
  QStringList after = Checksums(C());
  // Opening through the module creates the program's own tables as well, so only the four dumped
  // ones are compared.
  after = after.filter(QRegularExpression("^(a_empty|b_25|c_26|d_values)="));
  EXPECT_EQ(after, sums);
}

TEST_F(DbBackupMySql, BackupOfTheServerDatabaseIsADumpThatRestoresIt)
{
  Module->OpenDatabase(C(), "main");
  // The emoji takes four bytes in UTF-8 and would not survive a three-byte character set. The
  // backslash, tab and quote in the address test the escaping.
  C().ExecSQL("insert into kontrahent (symbol, nazwa, adres, uwagi) values ('Z', :n, :a, 'x')",
              {{"n", "Zażółć 😀"}, {"a", "a\\b\t'"}});
  QStringList made;
  Module->OnBackupMade = [&made](const QString &base, QString &file) { made << base + ":" + file; };
  QString details;
  Module->MakeBackup(details);
  const QString expect = DataFolder + "/kopie_zap_sql/" +
                         QDate::currentDate().toString("yyyy-MM-dd") + "_" +
                         QString::fromStdString(Env->Host) + "-" + DbName + ".sql";
  EXPECT_EQ(details, expect);
  EXPECT_EQ(made, QStringList{"MySQL:" + expect});
  // The state the backup holds, recorded before the two changes that the restore has to undo: a
  // deleted row and an added one.
  const QStringList before = Checksums(C());
  C().ExecSQL("delete from kontrahent");
  C().ExecSQL("insert into uwaga (tekst, typ) values ('po kopii', 1)");
  // Stands in for the user's choice of file: the name is handed back through the reference
  // parameter.
  Module->BeforeBackupRestore = [&details](const QString &, QString &file) { file = details; };
  Module->BackupRestore();
  ASSERT_TRUE(C().Connected());
  EXPECT_EQ(C().ExecSQLScalar("select nazwa from kontrahent").toString(), "Zażółć 😀");
  EXPECT_EQ(C().ExecSQLScalar("select adres from kontrahent").toString(), "a\\b\t'");
  QStringList after = Checksums(C());
  // The settings table is left out of the comparison; all others must match the moment of the
  // backup.
  EXPECT_EQ(after.filter(QRegularExpression("^(?!settings=)")),
            before.filter(QRegularExpression("^(?!settings=)")));
}

TEST_F(DbBackupMySql, ImportThatFailsOrIsCutShortPutsTheDatabaseBack)
{
  Module->OpenDatabase(C(), "main");
  C().ExecSQL("insert into kontrahent (symbol, nazwa, adres) values ('K', 'Keep', 'me')");
  QString dump;
  Module->MakeBackup(dump);
  const std::string text = kwtest::ReadFile(dump.toStdString());
  // This row is added after the dump was made, so going back to the state before the import can be
  // told from having loaded the dump.
  C().ExecSQL("insert into uwaga (tekst, typ) values ('live', 1)");
  // Settings are written out before the sums are taken, so that a later write of them does not
  // show up as a difference.
  Settings->DbMain()->Save();
  const QStringList live = Checksums(C());

  // The whole dump runs first and only the last statement fails, so by then every table has been
  // replaced.
  kwtest::WriteFile(Path("bad.sql").toStdString(), text + "INSERT INTO nowhere VALUES (1);\r\n");
  // Half of the text is a dump with its end missing. It too must be refused, not taken as a
  // smaller database.
  kwtest::WriteFile(Path("cut.sql").toStdString(), text.substr(0, text.size() / 2));
  for (const char *name : {"bad.sql", "cut.sql"}) {
    try {
      Module->ImportMySQL(Path(name));
      ADD_FAILURE() << name << " imported";
    } catch (const EDatabaseError &e) {
      EXPECT_TRUE(e.Message().contains("Przywrócono poprzedni stan bazy danych."))
          << e.Message().toStdString();
    }
    // A failed import leaves the connection closed, so the database has to be opened again before
    // its tables are compared.
    EXPECT_FALSE(C().Connected());
    Module->OpenDatabase(C(), "main");
    EXPECT_EQ(Checksums(C()), live) << name;
  }
  // The content is the good dump, so it is the name that gets it refused. The sums are then read
  // without reopening: this refusal leaves the connection and the data untouched.
  kwtest::WriteFile(Path("x.SQL").toStdString(), text);
  EXPECT_THROW(Module->ImportMySQL(Path("x.SQL")), EDatabaseError);
  EXPECT_EQ(Checksums(C()), live);
}

// A dump that stops half way (a write failing, say on a full disk) leaves
// the file it was to replace as it was.
TEST_F(DbBackupMySql, DumpCutShortKeepsTheFileItWouldReplace)
{
  Module->OpenDatabase(C(), "main");
  QDir().mkpath(DataFolder);
  kwtest::WriteFile(Path("keep.sql").toStdString(), "the earlier dump");
  // Throws when the export reaches kontrahent, at a point where the dump has already begun.
  Module->OnConsolePut = [](const QString &m, TDbConsoleKind) {
    if (m == "kontrahent: Table export started.")
      throw EDatabaseError("No space left on device");
  };
  EXPECT_THROW(Module->ExportMySQL(Path("keep.sql"), C()), EDatabaseError);
  EXPECT_EQ(kwtest::ReadFile(Path("keep.sql").toStdString()), "the earlier dump");
  // The old file is the only one in the folder, so no partly written dump is left beside it.
  EXPECT_EQ(QDir(DataFolder).entryList(QDir::Files), QStringList{"keep.sql"});
  QString details;
  // The hook is still in place, so the backup breaks off at the same table. It must then report no
  // file name and leave nothing in the backup folder.
  EXPECT_THROW(Module->MakeBackup(details), EDatabaseError);
  EXPECT_TRUE(details.isEmpty());
  EXPECT_TRUE(QDir(DataFolder + "/kopie_zap_sql").entryList(QDir::Files).isEmpty());
}

TEST_F(DbBackupMySql, ReplicationRunsBetweenTheEngines)
{
  const QString file = DataFolder + "/data/r.sqlite";
  QDir().mkpath(DataFolder + "/data");
  TDbConnDef lite;
  lite.Name = "lite";
  lite.SetParam("DriverID", "LocSQLiteDriver");
  lite.SetParam("Database", file);
  lite.SetParam("OpenMode", "CreateUTF16");
  Module->ConnDefs.Add(lite);

  Module->OpenDatabase(C(), "lite");
  C().ExecSQL("insert into kontrahent (symbol, nazwa, adres, rabat, data) values ('Ś', "
              "'Śliwka', 'A', 0.05, '2026-01-02')");
  C().ExecSQL("insert into dokument (dok_typ, numer, num_rok_mies, datawyst, dozaplaty, guid) "
              "values (501, 'F1', 202601, '2026-01-03', 12.34, '{r}')");
  // 70,000 bytes are more than a BLOB column holds, so the body has to arrive in a larger type on
  // the server.
  C().ExecSQL("insert into dokblob (dok_id, fileblob) values (1, :b)",
              {{"b", QByteArray(70000, '\x07')}});
  Module->ReplicateDb(rdFromMain, "main");
  EXPECT_EQ(Messages.last(), "Replikacja bazy danych zakończona powodzeniem.");
  Module->CloseDatabase(C());

  // From the server, the rows of each table counted as they go.
  Module->OpenDatabase(C(), "main");
  // Rows already in the table are removed first, so that it holds exactly 29.
  C().ExecSQL("delete from uwaga");
  for (int i = 0; i < 29; ++i)
    C().ExecSQL("insert into uwaga (tekst, typ) values ('u', 1)");
  QStringList seen;
  Module->OnProgress = [&seen](void *sender, TProgressKind k, TProgressPhase p,
                               const QString &stage) {
    if (k == pkDataMove && p == ppProgress && stage == "uwaga") {
      // The sender is cast only after the kind has been checked, since the cast itself checks
      // nothing.
      const auto *m = static_cast<const TDataMoveProgress *>(sender);
      seen << QString("%1 %2/%3").arg(stage).arg(m->RecNo).arg(m->RecordCount);
    }
  };
  Module->ReplicateDb(rdFromMain, "lite");
  // The callback refers to a local list, so it is taken off once that list is complete.
  Module->OnProgress = nullptr;
  EXPECT_EQ(Messages.last(), "Replikacja bazy danych zakończona powodzeniem.");
  // Progress is reported after each 25 rows: 29 rows give one report at 25 and none for the
  // remaining four.
  EXPECT_EQ(seen, QStringList{"uwaga 25/29"});
  C().ExecSQL("delete from uwaga");
  // The connection is still on the server, so these lines check what the first replication, from
  // SQLite, brought there.
  EXPECT_EQ(C().ExecSQLScalar("select nazwa from kontrahent").toString(), "Śliwka");
  EXPECT_EQ(C().ExecSQLScalar("select length(fileblob) from dokblob").toInt(), 70000);
  EXPECT_EQ(C().ExecSQLScalar("select datawyst from dokument").toDate(), QDate(2026, 1, 3));
  // Read as text to show that the amount is still exactly 12.34 after changing engines.
  EXPECT_EQ(C().ExecSQLScalar("select dozaplaty from dokument").toString(), "12.34");
  C().ExecSQL("update kontrahent set nazwa = 'Gruszka'");
  // The target now has rows from the run before. They have to be replaced, not added to, which the
  // changed name and the single body below confirm.
  Module->ReplicateDb(rdFromMain, "lite");
  EXPECT_EQ(Messages.last(), "Replikacja bazy danych zakończona powodzeniem.");
  Module->CloseDatabase(C());
  Module->OpenDatabase(C(), "lite");
  EXPECT_EQ(C().ExecSQLScalar("select nazwa from kontrahent").toString(), "Gruszka");
  EXPECT_EQ(C().ExecSQLScalar("select count(*) from dokblob").toInt(), 1);
}

} // namespace
