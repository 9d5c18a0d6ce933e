/*
 * Drives the database manager and user logins against real SQLite files and checks what they leave
 * behind. Most tests add a definition to Module->ConnDefs, open MainADConnection by that
 * definition's name, and then compare three views of the result: the tables read by SQL, the
 * values in Settings, and the callbacks logged in Calls. Settings->DbMain() is null while no main
 * database is open, so it must be fetched again after each opening. Where a test needs a state the
 * manager would not produce, it writes the file with a separate raw connection or changes the rows
 * by SQL, and then lets the manager open it.
 */
#include "dbmanagerfixture.h"

#include "core/user.h"
#include "platform/registry.h"

#include <QFile>
#include <QFileInfo>
#include <QtEndian>

namespace {

// Only fills in the definition; no file is touched. The caller adds it to ConnDefs or hands it to
// a connection. With this OpenMode, opening also creates a file that does not exist yet.
TDbConnDef SqliteDef(const QString &name, const QString &file)
{
  TDbConnDef d;
  d.Name = name;
  d.SetParam("DriverID", "LocSQLiteDriver");
  d.SetParam("Database", file);
  d.SetParam("OpenMode", "CreateUTF16");
  return d;
}

// The order counts: the two-pass test expects one "create:" call for each name in exactly this
// sequence, with "create:bank" after them.
const QStringList KBaseTables{"settings", "lang",      "langstr",    "user",
                              "role",     "user_role", "permission", "role_permission"};

// Covers two starts in a row: the first finds no definitions file and has to make everything, the
// second has to find it all and create nothing.
TEST_F(DbManagerTest, FirstStartWritesTheDefaultDefinitionAndCreatesTheDatabase)
{
  Module->ADManagerOnStartup();
  const QString ini = DataFolder + "/ADConnDef.ini";
  ASSERT_TRUE(QFileInfo::exists(ini));
  ASSERT_EQ(Module->ConnDefs.Count(), 1);
  const TDbConnDef &def = Module->ConnDefs.Items()[0];
  EXPECT_EQ(def.Name, "kwotix3.sqlite, Lokalna baza SQLite");
  EXPECT_EQ(def.Database(), DataFolder + "/data/kwotix3.sqlite");
  EXPECT_EQ(def.Param("OpenMode"), "CreateUTF16");
  EXPECT_EQ(def.Param("DateTimeFormat"), "String");
  EXPECT_TRUE(QFileInfo::exists(DataFolder + "/data/kwotix3.sqlite"));

  TDbConnection &c = Module->MainADConnection;
  ASSERT_TRUE(c.Connected());
  // SQLite fixes the text encoding when a database is created, so this shows that the definition's
  // OpenMode took effect at creation.
  EXPECT_EQ(c.ExecSQLScalar("PRAGMA encoding").toString(), "UTF-16le");
  for (const QString &t : KBaseTables)
    EXPECT_TRUE(c.GetTableNames().contains(t)) << t.toStdString();
  EXPECT_EQ(Count(c, "lang"), 3);
  EXPECT_EQ(Count(c, "`user`"), 1);
  EXPECT_EQ(Count(c, "role"), 1);
  EXPECT_EQ(Count(c, "user_role"), 1);
  // The login test finds these four as permissions 1, 2, 3 and 1001 of the first user.
  EXPECT_EQ(Count(c, "permission"), 4);
  // The grant reads permission after the application's callback filled it.
  EXPECT_EQ(c.ExecSQLScalar("select count(*) from role_permission where role_id=1").toInt(), 4);
  EXPECT_EQ(c.ExecSQLScalar("select firstname from `user` where user_id=1").toString(),
            "Administrator");
  EXPECT_TRUE(c.ExecSQLScalar("select created from `user`").toDateTime().isValid());
  EXPECT_EQ(CreatedTables(),
            (QStringList{"create:settings", "create:lang", "create:langstr", "create:user",
                         "create:role", "create:user_role", "create:permission",
                         "create:role_permission", "create:bank"}));
  // The next start depends on this stored name: without it, a definitions file alone opens
  // nothing.
  EXPECT_EQ(Settings->RegMain().GetString("DbConnDef"), def.Name);
  ASSERT_NE(Settings->DbMain(), nullptr);
  EXPECT_EQ(Settings->DbMain()->GetInteger("DbBackupInterval"), 3);

  // The next start binds and opens the stored definition in two passes.
  Module.reset();
  // Cleared so that the checks below see only the second start's calls. The definitions file, the
  // database and the stored name all remain.
  Calls.clear();
  MakeModule();
  Module->ADManagerOnStartup();
  EXPECT_TRUE(Module->MainADConnection.Connected());
  EXPECT_TRUE(CreatedTables().isEmpty());
  // Both passes notify "opening", but "opened" comes only after the second, hence one call and not
  // two.
  EXPECT_EQ(Calls.filter("notify:opened").size(), 1);
}

TEST_F(DbManagerTest, DefinitionsFileThatDoesNotParseIsKeptAsideAndTheDefaultIsUsed)
{
  const QString ini = DataFolder + "/ADConnDef.ini";
  // The ż in the name makes a wrong decoding visible: the lookup by name further down would then
  // fail.
  const QString valid = QString::fromUtf8("[Serwer ż]\r\nDriverID=SrvMariaDbDriver\r\n"
                                          "Server=db.firma.pl\r\nDatabase=k3\r\n");
  // Encodes by hand, mark first, so the test does not lean on a converter. For example ż, U+017C,
  // becomes 7C 01 in little-endian order and 01 7C in big-endian.
  auto utf16 = [&](bool le) {
    QByteArray b = le ? QByteArray("\xFF\xFE") : QByteArray("\xFE\xFF");
    for (QChar ch : valid) {
      const char lo = char(ch.unicode() & 0xFF), hi = char(ch.unicode() >> 8);
      b += le ? QByteArray{&lo, 1} + QByteArray{&hi, 1} : QByteArray{&hi, 1} + QByteArray{&lo, 1};
    }
    return b;
  };
  QByteArray noise;
  // Repeatable noise: 73 is odd, so the first 256 bytes hold every byte value once, zero included.
  // The run starts 11, 84, 157, 230, 47.
  for (int i = 0; i < 300; ++i)
    noise += char((i * 73 + 11) % 256);
  // A damaged file must be set aside and replaced by the default definition; the others must be
  // read according to their byte order mark and left in place.
  struct Case
  {
    const char *Name;
    QByteArray Bytes;
    bool Damaged;
  } cases[] = {
      {"random bytes", noise, true},
      {"text of another kind", "to nie jest plik definicji\n", true},
      {"parameter before any definition", "Server=x\n[a]\nDriverID=LocSQLiteDriver\n", true},
      {"UTF-16 little-endian with a mark", utf16(true), false},
      {"UTF-16 big-endian with a mark", utf16(false), false},
      {"UTF-8 with a mark", "\xEF\xBB\xBF" + valid.toUtf8(), false},
  };
  QDir().mkpath(DataFolder);
  for (const Case &c : cases) {
    SCOPED_TRACE(c.Name);
    // The pattern also matches the ".bad" and ".bad.1" copies of the case before. If they stayed,
    // this case's copies would get other names than the ones checked below.
    for (const QString &f : QDir(DataFolder).entryList({"ADConnDef.ini*"}, QDir::Files))
      QFile::remove(DataFolder + "/" + f);
    kwtest::WriteFile(ini.toStdString(), c.Bytes.toStdString());
    // With no stored main definition, a readable file opens nothing, so the undamaged cases do not
    // try to reach the server they name. It also drops the name stored by a damaged case before.
    Settings->RegMain().SetString("DbConnDef", "");
    QStringList shown;
    Module->ShowMessageCallback = [&shown](const QString &text, TMsgDlgType) { shown << text; };
    Module->ADManagerOnStartup();
    if (!c.Damaged) {
      EXPECT_TRUE(shown.isEmpty()) << shown.join('\n').toStdString();
      EXPECT_FALSE(QFileInfo::exists(ini + ".bad"));
      // Finding the name proves the decoding, and the count of one shows that no default
      // definition was added beside it.
      const TDbConnDef *def = Module->ConnDefs.Find(QString::fromUtf8("Serwer ż"));
      ASSERT_NE(def, nullptr);
      EXPECT_EQ(def->Server(), "db.firma.pl");
      EXPECT_EQ(Module->ConnDefs.Count(), 1);
      continue;
    }
    // The copy must match byte for byte, as it is all the user has left of the old definitions.
    EXPECT_EQ(kwtest::ReadFile((ini + ".bad").toStdString()), c.Bytes.toStdString());
    ASSERT_EQ(shown.size(), 1);
    EXPECT_TRUE(shown[0].contains(ini + ".bad")) << shown[0].toStdString();
    ASSERT_EQ(Module->ConnDefs.Count(), 1);
    EXPECT_EQ(Module->ConnDefs.Items()[0].DriverID(), "LocSQLiteDriver");
    EXPECT_TRUE(Module->MainADConnection.Connected());
    // The damaged case has opened the default database, so it is closed before the manager starts
    // again.
    Module->CloseDatabase(Module->MainADConnection);
    // A second damaged file does not replace the copy kept before.
    kwtest::WriteFile(ini.toStdString(), "\x01\x02 zepsuty");
    Module->ADManagerOnStartup();
    // The first copy keeps its name and bytes; the second goes to the next free name, ".bad.1".
    EXPECT_EQ(kwtest::ReadFile((ini + ".bad").toStdString()), c.Bytes.toStdString());
    EXPECT_EQ(kwtest::ReadFile((ini + ".bad.1").toStdString()), "\x01\x02 zepsuty");
    Module->CloseDatabase(Module->MainADConnection);
  }
}

TEST_F(DbManagerTest, DefinitionsWithoutAStoredMainOneOpenNothing)
{
  QDir().mkpath(DataFolder);
  // Saving a definition first gives the manager a file to find, so it does not write its default
  // one.
  Module->ConnDefs.SetFileName(DataFolder + "/ADConnDef.ini");
  Module->ConnDefs.Add(SqliteDef("x", DataFolder + "/x.sqlite"));
  Module->ConnDefs.Save();
  Module->ADManagerOnStartup();
  EXPECT_FALSE(Module->MainADConnection.Connected());
  // Not even "notify:opening" may be sent when there is nothing to open.
  EXPECT_TRUE(Calls.isEmpty());
  EXPECT_EQ(Settings->DbMain(), nullptr);
  // An empty stored name means no choice was made and is accepted quietly; a name that matches no
  // definition is an error.
  Settings->RegMain().SetString("DbConnDef", "gone");
  EXPECT_THROW(Module->ADManagerAfterLoadConnectionDefFile(), EDatabaseError);
}

TEST_F(DbManagerTest, TwoPassOpeningCallsBackInOrderAndASecondOpeningCreatesNothing)
{
  kwtest::TempDir dir;
  const QString file = QString::fromStdString((dir.path() / "a.sqlite").string());
  Module->ConnDefs.Add(SqliteDef("a", file));
  // The first pass creates and updates the tables and closes again; the second reopens the
  // database for use. The update callback runs in both.
  Module->OpenDatabase(Module->MainADConnection, "a");
  QStringList expected{"notify:opening"};
  for (const QString &t : KBaseTables)
    expected << "create:" + t;
  expected << "create:bank"
           << "update:1:SQLite"
           << "notify:closing"
           << "notify:closed"
           << "notify:opening"
           << "update:1:SQLite"
           << "notify:opened";
  EXPECT_EQ(Calls, expected);
  // SQLite holds this switch per connection and not in the file, so it has to be on after the
  // reopening of the second pass as well.
  EXPECT_EQ(Module->MainADConnection.ExecSQLScalar("PRAGMA foreign_keys").toInt(), 1);
  EXPECT_FALSE(Module->OpenForUpdateOnly());

  Module->CloseDatabase(Module->MainADConnection);
  EXPECT_EQ(Settings->DbMain(), nullptr);
  Calls.clear();
  // Called without a name, it opens the definition used before. Both passes still run, but no
  // "create:" call may appear, since the tables exist.
  Module->OpenDatabase(Module->MainADConnection);
  EXPECT_EQ(Calls,
            (QStringList{"notify:opening", "update:1:SQLite", "notify:closing", "notify:closed",
                         "notify:opening", "update:1:SQLite", "notify:opened"}));
}

TEST_F(DbManagerTest, ManagerVersionAboveZeroIsRefusedAndBelowZeroMakesABackupFirst)
{
  kwtest::TempDir dir;
  const QString file = QString::fromStdString((dir.path() / "v.sqlite").string());
  Module->ConnDefs.Add(SqliteDef("v", file));
  TDbConnection &c = Module->MainADConnection;
  Module->OpenDatabase(c, "v");
  // There is no explicit Save here: the value must have reached the file by the time the database
  // is closed, or the next opening would not be refused.
  Settings->DbMain()->SetInteger("ManagerDbVersion", 1);
  Module->CloseDatabase(c);
  try {
    Module->OpenDatabase(c, "v");
    FAIL() << "a newer database opened";
  } catch (const EDatabaseError &e) {
    EXPECT_TRUE(e.Message().contains("utworzona przez aplikację w nowszej wersji"));
    EXPECT_TRUE(e.Message().startsWith("Nie udało się nawiązać połączenia."));
  }
  EXPECT_FALSE(c.Connected());
  // The connection is closed but still carries the name of the refused definition.
  EXPECT_EQ(c.ConnectionDefName(), "v");

  {
    // The manager refuses this file now, so a raw connection changes the row. Integers are stored
    // as four little-endian bytes, so -1 is FF FF FF FF. The block ends the raw connection before
    // the manager opens the file.
    TDbConnection raw;
    raw.SetConnDef(SqliteDef("raw", file));
    raw.Open();
    QByteArray minus1(4, '\0');
    qToLittleEndian<int32_t>(-1, minus1.data());
    raw.ExecSQL("update settings set value=:v where name='ManagerDbVersion'", {{"v", minus1}});
  }
  Module->OpenDatabase(c, "v");
  // The manager raises the stored -1 to its own version, 0.
  EXPECT_EQ(Settings->DbMain()->GetInteger("ManagerDbVersion"), 0);
  // The backup must go to the kopie_zap subfolder, one file there, and leave no second database
  // beside the original.
  EXPECT_EQ(QDir(dir.path().c_str()).entryList({"*.sqlite"}, QDir::Files).size(), 1);
  EXPECT_EQ(QDir(QString::fromStdString((dir.path() / "kopie_zap").string()))
                .entryList(QDir::Files)
                .size(),
            1);
}

// Builds the old layout, whose value column is TEXT, and checks that opening converts each row by
// its type and loses none.
TEST_F(DbManagerTest, OldTextSettingsTableIsMigratedWithItsRows)
{
  kwtest::TempDir dir;
  const QString file = QString::fromStdString((dir.path() / "old.sqlite").string());
  {
    TDbConnection raw;
    raw.SetConnDef(SqliteDef("raw", file));
    raw.Open();
    raw.ExecSQL("CREATE TABLE settings (sett_id INTEGER PRIMARY KEY, name VARCHAR(100), "
                "type INTEGER, value TEXT)");
    raw.ExecSQL("CREATE UNIQUE INDEX settings_unique ON settings (name)");
    // SQLite leaves a blob unconverted in a TEXT column, so this row already holds 07 00 00 00 and
    // must read as 7. LastUserId below holds the text '5' instead and must read as 5, so both
    // forms have to be understood.
    QByteArray v7(4, '\0');
    v7[0] = 7;
    raw.ExecSQL("insert into settings (name, type, value) values ('AppDbVersion', 2, :v)",
                {{"v", v7}});
    raw.ExecSQL("insert into settings (name, type, value) values ('SprzedNazwa', 1, 'Firma')");
    raw.ExecSQL("insert into settings (name, type, value) values ('LastUserId', 2, '5')");
    // Rows that convert to no value of their type.
    raw.ExecSQL("insert into settings (name, type, value) values ('Licznik', 2, 'dwa')");
    raw.ExecSQL("insert into settings (name, type, value) values ('Dziwny', 7, 'wczoraj')");
  }
  Module->ConnDefs.Add(SqliteDef("old", file));
  Module->OpenDatabase(Module->MainADConnection, "old");
  TDbConnection &c = Module->MainADConnection;
  // The name under which the old table might wait during the change must be gone at the end.
  EXPECT_FALSE(c.GetTableNames().contains("settings_old"));
  TDBSettings &s = *Settings->DbMain();
  EXPECT_EQ(s.GetInteger("AppDbVersion"), 7);
  EXPECT_EQ(s.GetString("SprzedNazwa"), "Firma");
  EXPECT_EQ(s.GetInteger("LastUserId"), 5);
  EXPECT_FALSE(s.GetBoolean("NewDbFirstRun"));
  // The right values alone would not prove that the table was replaced; the column's type does.
  bool blob = false;
  for (const TDbColumnInfo &col : c.GetColumns("settings"))
    blob |= col.Name == "value" && col.TypeName == "BLOB";
  EXPECT_TRUE(blob);
  // The rows that did not convert wait, as they were, beside the table.
  EXPECT_EQ(
      c.ExecSQLScalar("select count(*) from settings where name in ('Licznik', 'Dziwny')").toInt(),
      0);
  // The sorted subquery fixes the order in which the rows are joined, so Dziwny comes before
  // Licznik whatever the order of insertion.
  EXPECT_EQ(c.ExecSQLScalar("select group_concat(name || '/' || type || '/' || value, ';') from "
                            "(select * from settings_unconverted order by name)")
                .toString(),
            "Dziwny/7/wczoraj;Licznik/2/dwa");
  EXPECT_EQ(Console.filter("could not be converted").size(), 2) << Console.join('\n').toStdString();
  // The new table keeps names unique.
  EXPECT_THROW(c.ExecSQL("insert into settings (name, type, value) values ('SprzedNazwa', 1, "
                         "x'00')"),
               EDatabaseError);
}

TEST_F(DbManagerTest, BadInputLeavesTheWorkingConnectionAndNoHalfMadeDatabase)
{
  kwtest::TempDir dir;
  const auto good = QString::fromStdString((dir.path() / "good.sqlite").string());
  const auto junk = dir.path() / "junk.sqlite";
  // An empty file would pass for a new SQLite database, so the junk file needs content that is not
  // a database header.
  kwtest::WriteFile(junk, std::string(2048, 'j'));
  Module->ConnDefs.Add(SqliteDef("good", good));
  Module->ConnDefs.Add(SqliteDef("junk", QString::fromStdString(junk.string())));
  TDbConnDef noFile = SqliteDef("no file", "");
  Module->ConnDefs.Add(noFile);
  TDbConnection &c = Module->MainADConnection;
  Module->OpenDatabase(c, "good");
  Calls.clear();
  // Three ways to fail: a file that is no database, an empty file name, which SQLite itself would
  // take as a temporary database, and a name without a definition.
  for (const char *name : {"junk", "no file", "missing"}) {
    try {
      Module->OpenDatabase(c, name);
      FAIL() << name;
    } catch (const EDatabaseError &e) {
      EXPECT_TRUE(e.Message().contains(name)) << e.Message().toStdString();
    }
    // A failed opening must keep the working connection, its name and the stored main definition.
    EXPECT_TRUE(c.Connected()) << name;
    EXPECT_EQ(c.ConnectionDefName(), "good");
    EXPECT_EQ(Settings->RegMain().GetString("DbConnDef"), "good");
  }
  // The failures must show before the callbacks are told of any opening or closing.
  EXPECT_TRUE(Calls.isEmpty());
  EXPECT_EQ(kwtest::ReadFile(junk), std::string(2048, 'j'));

  // A create script that fails takes the new file away again.
  AppScript.AddSection("broken", {"CREATE TABLE broken (;"});
  const QString fresh = QString::fromStdString((dir.path() / "fresh.sqlite").string());
  Module->ConnDefs.Add(SqliteDef("fresh", fresh));
  // Closed first, so that the failed opening below has no earlier connection to fall back on and
  // must end with none.
  Module->CloseDatabase(c);
  try {
    Module->OpenDatabase(c, "fresh");
    FAIL();
  } catch (const EDatabaseError &e) {
    EXPECT_TRUE(e.Message().contains("Skrypt FCreateScriptComp zawiera błędy."));
  }
  // The file did not exist before this opening, so the failed creation has to remove it. The junk
  // file above, which did exist, keeps its bytes.
  EXPECT_FALSE(QFileInfo::exists(fresh));
  EXPECT_FALSE(c.Connected());
}

TEST_F(DbManagerTest, DatabaseSettingsInsertUpdateAndRepairBadRows)
{
  kwtest::TempDir dir;
  Module->ConnDefs.Add(SqliteDef("s", QString::fromStdString((dir.path() / "s.sqlite").string())));
  TDbConnection &c = Module->MainADConnection;
  Module->OpenDatabase(c, "s");
  // The rows written on creation are the base from which the added ones are counted.
  const int rows = Count(c, "settings");
  EXPECT_GE(rows, 7);
  // The quote in this text would end an SQL literal. One row more in a table that still exists
  // shows that the whole text was stored as data.
  Settings->DbMain()->SetString("DLG_SA_Kasuj", "x'); drop table settings; --");
  Settings->SaveAll();
  EXPECT_EQ(Count(c, "settings"), rows + 1);
  // Setting names ignore case, so this must update the row just written, which keeps its first
  // spelling, and not add another.
  Settings->DbMain()->SetString("dlg_sa_kasuj", "drugi");
  Settings->SaveAll();
  EXPECT_EQ(Count(c, "settings"), rows + 1);
  // Text is stored as little-endian UTF-16: five letters give ten bytes. The length is passed
  // because the literal would otherwise end at its first zero byte.
  EXPECT_EQ(c.ExecSQLScalar("select value from settings where name='DLG_SA_Kasuj'").toByteArray(),
            QByteArray("d\0r\0u\0g\0i\0", 10));

  // Three bytes cannot be a four-byte integer, so both this known setting and the stray row below
  // hold values that do not fit their type.
  c.ExecSQL("update settings set type=2, value=:v where name='DbBackupInterval'",
            {{"v", QByteArray("abc")}});
  c.ExecSQL("insert into settings (name, type, value) values ('Stray', 2, :v)",
            {{"v", QByteArray("abc")}});
  Module->CloseDatabase(c);
  // Reopening loads the settings again, now with the bad rows; both must count as empty and not
  // stop the opening.
  Module->OpenDatabase(c);
  TDBSettings &s = *Settings->DbMain();
  EXPECT_TRUE(s.IsEmpty("DbBackupInterval"));
  EXPECT_TRUE(s.IsEmpty("Stray"));
  s.Save();
  // Saving rewrites the bad DbBackupInterval row as an empty value of type 0, but leaves the stray
  // row's bytes as they were.
  EXPECT_EQ(c.ExecSQLScalar("select type from settings where name='DbBackupInterval'").toInt(), 0);
  EXPECT_TRUE(c.ExecSQLScalar("select value from settings where name='DbBackupInterval'")
                  .toByteArray()
                  .isEmpty());
  EXPECT_EQ(c.ExecSQLScalar("select value from settings where name='Stray'").toByteArray(),
            QByteArray("abc"));

  // A failing save is reported and keeps the change for the next one.
  c.ExecSQL("alter table settings rename to settings_away");
  // The settings table has been renamed away, so this change can be held in memory but not
  // written.
  s.SetInteger("AppDbVersion", 14);
  EXPECT_THROW(s.Save(), EDatabaseError);
  // Saving all: the registry lists are saved although the database failed.
  Settings->RegMain().SetString("SaveAllProbe", "zapisane");
  // The error must still reach the caller, but only after the registry lists have been written.
  EXPECT_THROW(Settings->SaveAll(), EDatabaseError);
  // Read from the registry store itself, since Settings would return the value from memory whether
  // it was saved or not.
  auto probe =
      TRegistryStore::Default().ReadValue("Software\\Tervane\\kwotix3\\Main", "SaveAllProbe");
  ASSERT_TRUE(probe.has_value());
  EXPECT_EQ(probe->Text, "zapisane");
  c.ExecSQL("alter table settings_away rename to settings");
  // Nothing is set again before this Save: the 14 from the failed one must still be pending. It is
  // stored as 0E 00 00 00.
  s.Save();
  EXPECT_EQ(c.ExecSQLScalar("select value from settings where name='AppDbVersion'").toByteArray(),
            QByteArray("\x0e\0\0\0", 4));
}

TEST_F(DbManagerTest, UsersLogInWithHashedOrLegacyPasswordsAndHoldPermissions)
{
  Module->ADManagerOnStartup();
  TDbConnection &c = Module->MainADConnection;
  TUser u(Module.get());
  u.AutoLogin();
  EXPECT_FALSE(u.IsLogged());
  // User 1 has no password yet, so whatever is typed is accepted.
  u.Login(1, "anything");
  // The name is first name, space, last name; with no last name the trailing space stays.
  EXPECT_EQ(u.UserName(), "Administrator ");
  // LoggedIn gives the login before the present one, so the first login has none and the second
  // reports the time stored by the first.
  EXPECT_FALSE(u.LoggedIn().isValid());
  const QDateTime first = c.ExecSQLScalar("select loggedin from `user`").toDateTime();
  EXPECT_TRUE(first.isValid());
  u.Login(1, QString());
  EXPECT_EQ(u.LoggedIn(), first);
  EXPECT_EQ(Settings->DbMain()->GetInteger("LastUserId"), 1);
  for (int perm : {1, 2, 3, 1001})
    EXPECT_TRUE(u.HasPermission(perm)) << perm;
  EXPECT_FALSE(u.HasPermission(99));

  // {fn NOW()} is not SQLite syntax; the connection translates it before the statement runs.
  c.ExecSQL("insert into `user` (user_id, lang_id, firstname, lastname, created, enabled, pass) "
            "values (2, 1, 'Jan', 'Kowalski', {fn NOW()}, 1, :p)",
            {{"p", TUser::HashPassword("tajne")}});
  // This user's password is stored in clear text, the legacy form that a login must still accept.
  c.ExecSQL("insert into `user` (user_id, lang_id, firstname, created, enabled, pass) "
            "values (3, 1, 'Stary', {fn NOW()}, 1, 'haslo')");
  c.ExecSQL("insert into `user` (user_id, lang_id, firstname, created, enabled) "
            "values (4, 1, 'Zablokowany', {fn NOW()}, 0)");
  // A refused login leaves the earlier user logged in.
  EXPECT_THROW(u.Login(2, "zle"), EDatabaseError);
  EXPECT_EQ(u.UserId(), 1);
  u.Login(2, "tajne");
  EXPECT_EQ(u.UserName(), "Jan Kowalski");
  // User 2 has no role, so the permissions of user 1 must not carry over to the new login.
  EXPECT_FALSE(u.HasPermission(1));
  EXPECT_THROW(u.Login(3, "HASLO"), EDatabaseError);
  u.Login(3, "haslo");
  // A successful login with a clear password replaces it with its hash. The refused "HASLO" before
  // it also shows that case matters.
  const QString rehashed = c.ExecSQLScalar("select pass from `user` where user_id=3").toString();
  EXPECT_TRUE(TUser::IsHashed(rehashed));
  // SQLite does not enforce declared column lengths, so a hash that is too long would go unnoticed
  // here without this check.
  EXPECT_LE(rehashed.size(), 64);
  EXPECT_TRUE(TUser::CheckPassword(rehashed, "haslo"));
  // A legacy clear password matches only itself, not a text it begins or ends.
  for (const char *other : {"tajneX", "tajn", "Xtajne", ""})
    EXPECT_FALSE(TUser::CheckPassword("tajne", other)) << other;
  EXPECT_TRUE(TUser::CheckPassword("tajne", "tajne"));
  // The same password must now pass against the stored hash.
  u.Login(3, "haslo");

  EXPECT_THROW(u.Login(4, ""), EDatabaseError);
  EXPECT_EQ(u.UserId(), 3);
  EXPECT_THROW(u.Login(77, ""), EDatabaseError);
  EXPECT_TRUE(u.IsLogged()) << "an unknown user number keeps the one logged in";
  EXPECT_EQ(u.UserId(), 3);
  EXPECT_EQ(u.UserName(), "Stary ");

  // Automatic login needs this switch and a LastUserId whose user has no password, as user 1.
  Settings->DbMain()->SetBoolean("AutoLoginIfNoPass", true);
  Settings->DbMain()->SetInteger("LastUserId", 1);
  u.AutoLogin();
  EXPECT_EQ(u.UserId(), 1);
  Settings->DbMain()->SetInteger("LastUserId", 2); // has a password
  // User 2 has a password, so nobody may be logged in automatically, and user 1 is logged out too.
  // UserName still gives the last name held.
  u.AutoLogin();
  EXPECT_FALSE(u.IsLogged());
  EXPECT_EQ(u.UserName(), "Administrator ");
  // User 4 has no password but is disabled, which is an error here and not a silent refusal.
  Settings->DbMain()->SetInteger("LastUserId", 4);
  EXPECT_THROW(u.AutoLogin(), EDatabaseError);

  Module->CloseDatabase(c);
  EXPECT_THROW(u.Login(1, ""), EDatabaseError);
}

// A login whose write fails stores nothing and logs nobody new in:
// the user logged in before stays so, with their own name, and the settings
// keep the last login that was stored.
TEST_F(DbManagerTest, ALoginWhoseWriteFailsLeavesTheUserLoggedInBefore)
{
  Module->ADManagerOnStartup();
  TDbConnection &c = Module->MainADConnection;
  TUser u(Module.get());
  u.Login(1, QString());
  ASSERT_EQ(u.UserId(), 1);
  // Jan gets no password, so the empty one below is right and only the refused write can make the
  // login fail.
  c.ExecSQL("insert into `user` (user_id, lang_id, firstname, lastname, created, enabled) "
            "values (2, 1, 'Jan', 'Kowalski', {fn NOW()}, 1)");
  // The database refuses the login's write of user 2 (as a file another
  // program keeps locked, or one made read-only, does).
  c.ExecSQL("create trigger refuse_login before update on `user` when new.user_id = 2 "
            "begin select raise(abort, 'zapis odrzucony'); end");
  EXPECT_THROW(u.Login(2, QString()), EDatabaseError);
  EXPECT_TRUE(u.IsLogged());
  EXPECT_EQ(u.UserId(), 1) << "the user logged in before";
  EXPECT_EQ(u.UserName(), "Administrator ");
  // LastUserId may change only once the login is stored, or the next automatic login would pick a
  // user who never got in.
  EXPECT_EQ(Settings->DbMain()->GetInteger("LastUserId"), 1);
  EXPECT_TRUE(c.ExecSQLScalar("select loggedin from `user` where user_id = 2").isNull());

  // Nobody logged in before: nobody after.
  u.Logout();
  EXPECT_THROW(u.Login(2, QString()), EDatabaseError);
  EXPECT_FALSE(u.IsLogged());

  // Once the write goes through, the same login is stored and held.
  c.ExecSQL("drop trigger refuse_login");
  // The failed attempts must leave nothing behind that hinders this one.
  u.Login(2, QString());
  EXPECT_EQ(u.UserId(), 2);
  EXPECT_EQ(u.UserName(), "Jan Kowalski");
  EXPECT_EQ(Settings->DbMain()->GetInteger("LastUserId"), 2);
}

TEST_F(DbManagerTest, KeepAliveLeavesSqliteAloneAndNamesAreUnique)
{
  Module->ADManagerOnStartup();
  Console.clear();
  // Calls the timer's handler directly, so the test need not wait the 30 seconds. For SQLite it
  // must write nothing to the console.
  Module->tmrConnectionTimer();
  EXPECT_TRUE(Console.isEmpty());
  EXPECT_EQ(Module->tmrConnection.interval(), 30000);
  EXPECT_TRUE(Module->tmrConnection.isActive());

  // The name is built from the file name without its folder, so a file of the same name elsewhere
  // collides with the default definition and gets " (1)".
  TDbConnDef d = SqliteDef("", "/elsewhere/kwotix3.sqlite");
  EXPECT_EQ(Module->MakeConnDefName(d), "kwotix3.sqlite, Lokalna baza SQLite (1)");
  TDbConnDef srv;
  srv.SetParam("DriverID", "SrvMariaDbDriver");
  srv.SetParam("Database", "kwotix3db");
  srv.SetParam("Server", "localhost");
  // For a server the name joins database, server and driver, as two servers may hold databases of
  // the same name.
  EXPECT_EQ(Module->MakeConnDefName(srv), "kwotix3db na localhost, Serwer MariaDB");
  const auto offered = Module->GetDriverObjects();
  ASSERT_EQ(offered.size(), 3);
  EXPECT_EQ(offered[2].first, "Serwer MariaDB");
  EXPECT_EQ(Module->GetDriverLink("MySQL")->DriverID, "SrvMySQLDriver");
}

} // namespace
