/*
 * Exercises backup, restore, the integrity check, replication and table dropping on real SQLite
 * files. Set-up opens main and adds one row; a test then changes data, calls the module and
 * compares content digests, files on disk or messages caught by the callbacks. Restart swaps in a
 * new module on the same folder, which is how recovery at opening is reached. One restore runs in
 * a second process, started from this same program, so that it can be killed midway.
 */
#include "appdbfixture.h"

#include "core/datetimeconv.h"

#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <sys/resource.h>
#include <unistd.h>

using namespace apptest;

namespace {

TDbConnDef SqliteDef(const QString &name, const QString &file)
{
  TDbConnDef d;
  d.Name = name;
  d.SetParam("DriverID", "LocSQLiteDriver");
  d.SetParam("Database", file);
  d.SetParam("OpenMode", "CreateUTF16");
  return d;
}

// Every row of every table but settings, as text: two databases with the
// same content give the same digest.
QByteArray Content(TDbConnection &c, bool withSettings = false)
{
  QCryptographicHash h(QCryptographicHash::Sha256);
  QStringList tables = c.GetTableNames();
  tables.sort();
  for (const QString &t : tables) {
    // SQLite keeps its autoincrement counters in sqlite_sequence; they can differ between
    // databases with equal rows, so that table is left out even when settings are wanted.
    if (t == "sqlite_sequence" || (!withSettings && t == "settings"))
      continue;
    QStringList cols;
    for (const TDbColumnInfo &i : c.GetColumns(t))
      cols << "`" + i.Name + "`";
    TDbQuery q(&c);
    // Ordering by every column makes the row order depend on the values alone. Rows still tied are
    // equal throughout, so their order can't matter.
    q.SetSQL("select * from `" + t + "` order by " + cols.join(", "));
    h.addData(t.toUtf8());
    for (q.Open(); !q.Eof(); q.Next())
      for (int i = 0; i < q.FieldCount(); ++i) {
        const QVariant v = q.Field(i);
        // Each value ends in a 02 byte, so the pairs ab, c and a, bc differ. NULL has its own mark
        // and so doesn't equal an empty text; N is no hexadecimal digit, so the escape ends at 01.
        h.addData(v.isNull() ? QByteArray("\x01N") : DbDateTimeText(v).toUtf8() + '\x02');
      }
  }
  return h.result();
}

class DbBackupSqlite : public AppDbTest
{
protected:
  QString File = DataFolder + "/data/main.sqlite";
  QString Other = DataFolder + "/data/other.sqlite";
  QStringList Messages;
  QString Picked; // the file BeforeBackupRestore returns
  QStringList Proposed;
  int Checks = 0;    // integrity checks that said "ok"
  QStringList Shown; // the check's progress window shown and hidden
  void SetUp() override
  {
    AppDbTest::SetUp();
    // The definitions must be in place before main is opened by name, and so must the folder,
    // because SQLite creates a missing file but not its directory.
    Wire();
    QDir().mkpath(DataFolder + "/data");
    Module->OpenDatabase(C(), "main");
    C().ExecSQL("insert into kontrahent (symbol, nazwa, adres) values ('A', 'Alfa', 'X')");
  }
  void Wire()
  {
    Module->MakeBackupDetails = nullptr;
    Module->ConnDefs.Add(SqliteDef("main", File));
    Module->ConnDefs.Add(SqliteDef("other", Other));
    Module->ShowMessageCallback = [this](const QString &m, TMsgDlgType) { Messages << m; };
    Module->BeforeBackupRestore = [this](const QString &base, QString &file) {
      Proposed << base + ":" + file;
      file = Picked;
    };
  }
  // The program ends and starts again on the same folder.
  void Restart()
  {
    // Closed first, so the file is free when the new module opens it. The new module needs wiring
    // again, and Messages is emptied last, which leaves only what the next opening reports.
    if (C().Connected())
      Module->CloseDatabase(C());
    MakeModule();
    Wire();
    Messages.clear();
  }
  TDbConnection &C() { return Module->MainADConnection; }
  QString Today() { return QDate::currentDate().toString("yyyy-MM-dd"); }
  QString Folder() { return DataFolder + "/data/kopie_zap/"; }
};

TEST_F(DbBackupSqlite, BackupsOfADayAreNumberedAndEqualTheDatabase)
{
  QString a, b, c;
  Module->MakeBackup(a);
  Module->MakeBackup(b);
  Module->MakeBackup(c);
  EXPECT_EQ(a, Folder() + Today() + "_main.sqlite");
  EXPECT_EQ(b, Folder() + Today() + "_1_main.sqlite");
  EXPECT_EQ(c, Folder() + Today() + "_2_main.sqlite");
  EXPECT_EQ(QDir(Folder()).entryList(QDir::Files).size(), 3); // no part files left
  EXPECT_DOUBLE_EQ(Settings->DbMain()->GetDateTime("LastDbBackupDate"), kwdt::Today());
  TDbConnection copy("copy");
  copy.SetConnDef(SqliteDef("copy", a));
  copy.Open();
  // Copy a is the first of the three, so the later backups must not have changed the live database
  // either, settings included.
  EXPECT_EQ(Content(copy, true), Content(C(), true));
  EXPECT_EQ(copy.ExecSQLScalar("select nazwa from kontrahent").toString(), "Alfa");
  EXPECT_EQ(TAnyDacModule::MakeBackupFileName("/x/", "a:b.sqlite"),
            "/x/" + Today() + "_a_b.sqlite");
}

TEST_F(DbBackupSqlite, FailedBackupIsShownAndLeavesTheDateAlone)
{
  Settings->DbMain()->SetDateTime("LastDbBackupDate", 100);
  // A plain file sits where the backup folder belongs, so the folder can't be made and the backup
  // fails.
  kwtest::WriteFile((DataFolder + "/data/kopie_zap").toStdString(), "a file, not a folder");
  Module->MakeBackup();
  ASSERT_EQ(Messages.size(), 1);
  EXPECT_TRUE(Messages[0].startsWith("Utworzenie kopii zapasowej nie powiodło się. Treść "
                                     "błędu:\r\n"))
      << Messages[0].toStdString();
  EXPECT_DOUBLE_EQ(Settings->DbMain()->GetDateTime("LastDbBackupDate"), 100);
  QFile::remove(DataFolder + "/data/kopie_zap");
  Module->MakeBackup();
  EXPECT_TRUE(Messages[1].startsWith("Utworzono kopię zapasową bazy danych. Szczegóły kopii "
                                     "zapasowej: \r\n" +
                                     Folder()));
}

TEST_F(DbBackupSqlite, RestoreKeepsTheConnectionStateAndBringsBackTheRows)
{
  QString backup;
  Module->MakeBackup(backup);
  C().ExecSQL("delete from kontrahent");
  Picked = backup;
  Module->BackupRestore();
  EXPECT_EQ(Proposed, QStringList{"SQLite:" + Folder()});
  ASSERT_TRUE(C().Connected());
  EXPECT_EQ(Count(C(), "kontrahent"), 1);
  EXPECT_FALSE(QFileInfo::exists(File + ".old"));
  EXPECT_TRUE(Messages.last().startsWith("Przywrócono stan bazy danych z kopii zapasowej."));

  C().ExecSQL("delete from kontrahent");
  // The same restore on a closed connection must replace the file yet leave the connection closed,
  // so rows are counted only after reopening.
  Module->CloseDatabase(C());
  Module->BackupRestore();
  EXPECT_FALSE(C().Connected());
  Module->OpenDatabase(C(), "main");
  EXPECT_EQ(Count(C(), "kontrahent"), 1);

  Picked.clear(); // cancelled
  C().ExecSQL("delete from kontrahent");
  Module->BackupRestore();
  EXPECT_EQ(Count(C(), "kontrahent"), 0);
  Picked = Folder() + "missing.sqlite";
  EXPECT_THROW(Module->BackupRestore(), EDatabaseError);
  EXPECT_TRUE(C().Connected());
}

TEST_F(DbBackupSqlite, RestoreFromAFileThatIsNoDatabaseLeavesTheLiveOneIntact)
{
  const QByteArray before = Content(C(), true);
  QDir().mkpath(Folder());
  Picked = Folder() + "broken.sqlite";
  kwtest::WriteFile(Picked.toStdString(), std::string(4096, 'x'));
  // A leftover from an earlier run must neither stop the restore nor be lost.
  kwtest::WriteFile((File + ".old").toStdString(), "leftover");
  EXPECT_THROW(Module->BackupRestore(), EDatabaseError);
  ASSERT_TRUE(C().Connected());
  EXPECT_EQ(Content(C(), true), before);
  // The leftover is written while main is open, since an opening would deal with a .old file
  // itself. The failed restore may neither overwrite it nor leave a numbered name beside it.
  EXPECT_EQ(kwtest::ReadFile((File + ".old").toStdString()), "leftover");
  EXPECT_FALSE(QFileInfo::exists(File + ".old1"));
}

// A restore killed in the middle of copying the backup: the next start
// finds the database as it was and no half-copied file.
TEST_F(DbBackupSqlite, ARestoreKilledMidCopyLeavesTheDatabaseAsItWas)
{
  // A backup large enough to be cut, then a live state that differs from it.
  C().ExecSQL("insert into dokument (dok_id, dok_typ, numer, num_rok_mies, guid) values (1, 501, "
              "'F1', 202601, '{g}')");
  // Three million bytes push the backup well over the child's file size limit of 1048576 bytes, so
  // its copying can't finish.
  C().ExecSQL("insert into dokblob (dok_id, fileblob) values (1, randomblob(3000000))");
  QString backup;
  Module->MakeBackup(backup);
  C().ExecSQL("delete from dokblob");
  // Beta is in the live database but not in the backup, so finding it later shows which of the two
  // survived.
  C().ExecSQL("insert into kontrahent (symbol, nazwa, adres) values ('B', 'Beta', 'Y')");
  const QByteArray before = Content(C());
  Module->CloseDatabase(C());

  QProcess child;
  child.setProgram(QString::fromStdString(std::filesystem::read_symlink("/proc/self/exe")));
  child.setArguments({"--gtest_filter=DbRestoreChild.RestoresUntilStopped"});
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  // With sharding variables inherited, gtest could assign the child's only test to another shard
  // and run nothing.
  for (const char *v : kwtest::KShardVariables)
    env.remove(v);
  env.insert("KW_RESTORE_CHILD_DB", File);
  env.insert("KW_RESTORE_CHILD_BACKUP", backup);
  child.setProcessEnvironment(env);
  child.setProcessChannelMode(QProcess::MergedChannels);
  child.start();
  ASSERT_TRUE(child.waitForStarted(10000));
  QByteArray out;
  QDeadlineTimer d(30000);
  // Stops on either word, after 30 seconds, or when the child ends. The short waits let QProcess
  // take in output and state without an event loop.
  while (!out.contains("CUT") && !out.contains("DONE") && !d.hasExpired() &&
         child.state() == QProcess::Running) {
    child.waitForReadyRead(50);
    out += child.readAll();
  }
  ASSERT_TRUE(out.contains("CUT")) << out.toStdString();
  // SIGKILL can't be caught, so no destructor or clean-up runs in the child. Waiting for its end
  // makes sure it has let go of the files before Restart opens them.
  kill(pid_t(child.processId()), SIGKILL);
  child.waitForFinished(10000);

  Restart();
  Module->OpenDatabase(C(), "main");
  ASSERT_TRUE(C().Connected());
  EXPECT_EQ(Content(C()), before);
  EXPECT_EQ(Count(C(), "kontrahent where nazwa = 'Beta'"), 1);
  const QStringList left = QDir(DataFolder + "/data").entryList(QDir::Files);
  // Neither .old nor .restore may remain. The backup folder isn't listed because the filter takes
  // files only.
  EXPECT_EQ(left, QStringList{"main.sqlite"});
}

// Leftovers of a restore cut short, as the next start finds them.
TEST_F(DbBackupSqlite, TheNextStartPutsBackOrKeepsWhatAnInterruptedRestoreLeft)
{
  C().ExecSQL("insert into kontrahent (symbol, nazwa, adres) values ('B', 'Beta', 'Y')");
  const QByteArray live = Content(C());
  Module->CloseDatabase(C());
  const QString kept = Folder() + Today() + "_sprzed-przywracania-main.sqlite";

  // The database was moved aside and nothing took its place.
  QFile::rename(File, File + ".old");
  // Only the .old file holds the data now, so the opening has to move it back before a new empty
  // main takes its name.
  Restart();
  Module->OpenDatabase(C(), "main");
  EXPECT_EQ(Content(C()), live);
  ASSERT_EQ(Messages.size(), 1);
  EXPECT_TRUE(Messages[0].contains("Przywrócono bazę danych sprzed przywracania z pliku \"" + File +
                                   ".old\""))
      << Messages[0].toStdString();
  EXPECT_FALSE(QFileInfo::exists(File + ".old"));

  // The restored copy is in place and the previous state still beside it;
  // a cut copy never got the database's name.
  Module->CloseDatabase(C());
  QFile::copy(File, File + ".old");
  kwtest::WriteFile((File + ".restore").toStdString(), "cut copy");
  Restart();
  Module->OpenDatabase(C(), "main");
  EXPECT_EQ(Content(C()), live);
  ASSERT_EQ(Messages.size(), 1);
  // This time main is usable and stays, so the .old file moves to the backup folder under the
  // dated name, while the unfinished .restore file is deleted.
  EXPECT_TRUE(Messages[0].endsWith(kept)) << Messages[0].toStdString();
  EXPECT_TRUE(QFileInfo::exists(kept));
  EXPECT_FALSE(QFileInfo::exists(File + ".old"));
  EXPECT_FALSE(QFileInfo::exists(File + ".restore"));

  // A clean folder: nothing to say.
  Restart();
  Module->OpenDatabase(C(), "main");
  EXPECT_TRUE(Messages.isEmpty());
}

TEST_F(DbBackupSqlite, TheIntegrityCheckRunsOncePerRunWithItsProgressShown)
{
  QString backup;
  Module->MakeBackup(backup);
  // Set-up has already opened main once, so a new module is needed for the count to start at
  // nothing.
  Restart();
  // Kept in the fixture: the module still calls them when TearDown ends it.
  Module->OnConsolePut = [this](const QString &m, TDbConsoleKind) { Checks += m == "ok"; };
  Module->OnProgress = [this](void *, TProgressKind k, TProgressPhase p, const QString &stage) {
    if (k == pkDbCheck && p != ppProgress)
      Shown << QString("%1 %2").arg(p == ppPreparing ? "show" : "hide", stage);
  };
  // Both passes of the opening, and a later reopening, see the same file.
  Module->OpenDatabase(C(), "main");
  Module->CloseDatabase(C());
  Module->OpenDatabase(C(), "main");
  // Two openings with a close between them give one ok, so the result is remembered beyond the
  // single connection.
  EXPECT_EQ(Checks, 1);
  EXPECT_EQ(Shown, QStringList({"show integrity_check", "hide integrity_check"}));
  // A restored file is another database.
  Picked = backup;
  Module->BackupRestore();
  // The restore puts another file under the same name, so the remembered result no longer holds.
  EXPECT_EQ(Checks, 2);
}

// Each 25 rows the replication says how far into the table it is, so the
// progress bar can show it; a table under 25 rows only begins and ends.
TEST_F(DbBackupSqlite, ReplicationReportsTheRowsOfEachTableAsItCopiesThem)
{
  // These 60 rows and Alfa from set-up make 61, so reports come at 25 and 50 and the last 11 rows
  // bring none.
  for (int i = 0; i < 60; ++i)
    C().ExecSQL("insert into kontrahent (symbol, nazwa, adres) values (:s, 'N', 'A')",
                {{"s", QString("K%1").arg(i)}});
  for (int run = 0; run < 2; ++run) {
    QStringList seen;
    Module->OnProgress = [&seen](void *sender, TProgressKind k, TProgressPhase p,
                                 const QString &stage) {
      // The kind is tested before the cast, because other progress kinds come through the same
      // callback.
      if (k == pkDataMove && p == ppProgress && stage == "kontrahent") {
        const auto *m = static_cast<const TDataMoveProgress *>(sender);
        seen << QString("%1 %2/%3").arg(stage).arg(m->RecNo).arg(m->RecordCount);
      }
    };
    Module->ReplicateDb(rdFromMain, "other");
    EXPECT_EQ(Messages.last(), "Replikacja bazy danych zakończona powodzeniem.");
    EXPECT_EQ(seen, QStringList({"kontrahent 25/61", "kontrahent 50/61"})) << run;
  }
  // The callback refers to a list that is gone by now, so it must not outlive the loop and be
  // called during TearDown.
  Module->OnProgress = nullptr;
}

TEST_F(DbBackupSqlite, ReplicationCopiesEveryRowButTheSettingsInOneTransaction)
{
  C().ExecSQL("insert into dokument (dok_typ, numer, num_rok_mies, guid) values (501, 'F1', "
              "202601, '{g}')");
  C().ExecSQL("insert into dokblob (dok_id, fileblob) values (1, x'00ff')");
  C().ExecSQL("insert into storage (symbol, added_by) values ('MAG', 1)");
  Settings->DbMain()->SetString("SprzedNazwa", "Firma");
  Settings->DbMain()->Save();
  Module->ReplicateDb(rdFromMain, "other");
  EXPECT_EQ(Messages.last(), "Replikacja bazy danych zakończona powodzeniem.");
  EXPECT_FALSE(Module->SecADConnection.Connected());
  TDbConnection t("t");
  t.SetConnDef(SqliteDef("t", Other));
  t.Open();
  EXPECT_EQ(Content(t), Content(C()));
  EXPECT_EQ(t.ExecSQLScalar("select count(*) from settings where name='SprzedNazwa'").toInt(), 1);
  t.Close();

  // A failing table takes every change back.
  t.Open();
  // The trigger makes the target refuse each new row of kontrahent, so the replication fails
  // partway.
  t.ExecSQL("create trigger no_goods before insert on kontrahent begin select raise(abort, "
            "'odmowa'); end");
  const QByteArray kept = Content(t);
  t.Close();
  C().ExecSQL("insert into uwaga (tekst, typ) values ('nowa', 1)");
  Module->ReplicateDb(rdFromMain, "other");
  EXPECT_TRUE(Messages.last().startsWith("Nie udało się zreplikować bazy danych. Treść błędu:"))
      << Messages.last().toStdString();
  t.Open();
  EXPECT_EQ(Content(t), kept);

  for (const auto &[name, text] :
       {std::pair{"main", "Połaczenie docelowe jest takie samo jak źródłowe."},
        std::pair{"none", "Połączenie z bazą danych o tej nazwie nie istnieje."}}) {
    try {
      Module->ReplicateDb(rdFromMain, name);
      ADD_FAILURE() << name;
    } catch (const EDatabaseError &e) {
      EXPECT_TRUE(e.Message().startsWith(QString::fromUtf8(text))) << e.Message().toStdString();
    }
  }
  Module->CloseDatabase(C());
  // With main closed both directions are refused, whether it is the source or the target.
  EXPECT_THROW(Module->ReplicateDb(rdFromMain, "other"), EDatabaseError);
  EXPECT_THROW(Module->ReplicateDb(rdToMain, "other"), EDatabaseError);
}

TEST_F(DbBackupSqlite, DroppingAllTablesMakesAFreshDatabase)
{
  // Emptied first, so the 16 rows counted below can only come from the tables being made anew.
  C().ExecSQL("delete from vat");
  Module->DropAllTablesFromMain();
  ASSERT_TRUE(C().Connected());
  EXPECT_EQ(Count(C(), "kontrahent"), 0);
  EXPECT_EQ(Count(C(), "vat"), 16);
  EXPECT_EQ(Settings->DbMain()->GetInteger("AppDbVersion"), KAppDbVersion);
  Module->SweepSqliteDb();
  EXPECT_EQ(C().ExecSQLScalar("PRAGMA integrity_check").toString(), "ok");
}

// The restoring side of the killed-restore test: a real process that runs a
// restore until a write reaches the size limit, then waits to be killed.
TEST(DbRestoreChild, RestoresUntilStopped)
{
  const char *db = std::getenv("KW_RESTORE_CHILD_DB");
  const char *backup = std::getenv("KW_RESTORE_CHILD_BACKUP");
  // In an ordinary run the variables are unset and the test skips itself; the parent test sets
  // both.
  if (!db || !backup)
    GTEST_SKIP() << "run by ARestoreKilledMidCopyLeavesTheDatabaseAsItWas";
  kwtest::ScopedHome home;
  TDbSettingsManager settings("Software\\Tervane\\kwotix3");
  SetSettingsManager(&settings);
  settings.InitAndLoad();
  TAnyDacModule module(&settings, QString::fromStdString((home.data() / "k3").string()));
  TAppDataModule app(&settings);
  app.Attach(module);
  module.ConnDefs.Add(SqliteDef("main", QString::fromUtf8(db)));
  module.BeforeBackupRestore = [&](const QString &, QString &f) { f = QString::fromUtf8(backup); };
  module.OpenDatabase(module.MainADConnection, "main");
  // The kernel sends SIGXFSZ when a write would pass the file size limit, and by default it ends
  // the process. This handler prints CUT and never returns, so the copy stays cut short until the
  // parent kills the child. It calls only write and pause, which are allowed in a signal handler.
  std::signal(SIGXFSZ, [](int) {
    ::write(1, "CUT\n", 4);
    for (;;)
      ::pause();
  });
  // 1 << 20 is 1048576 bytes, about a third of the 3000000-byte blob in the backup. It is set
  // after the opening, so that only the restore runs into it.
  const rlimit limit{1 << 20, 1 << 20};
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limit), 0);
  module.BackupRestore();
  // Reached only if the restore ended without being cut, which makes the parent's check for CUT
  // fail.
  std::printf("DONE\n");
  std::fflush(stdout);
  // The global pointer must be cleared before settings, a local object, is destroyed.
  SetSettingsManager(nullptr);
}

} // namespace
