/*
 * Opens the main connection against a real MariaDB server and checks layout creation, cleanup
 * after a failed creation, a refused login and the keep-alive timer. A second connection, Admin,
 * creates an empty database under a fresh name, whose definition is registered so the tests can
 * open it by name. Admin stays open because teardown drops the database through it and one test
 * uses it to kill the session being checked.
 */
#include "../dbmanagerfixture.h"

#include "core/user.h"
#include "support/mariadbenv.h"

#include <QUuid>

namespace {

class DbManagerMySql : public DbManagerTest
{
protected:
  std::optional<kwtest::MariaDbEnv> Env = kwtest::ConfiguredMariaDb();
  // Twelve hex digits after the prefix keep runs that share one server apart; the 16 characters
  // fit the server's limit of 64.
  QString DbName = "kwm_" + QUuid::createUuid().toString(QUuid::Id128).left(12);
  TDbConnection Admin{"admin"};

  // Reads Env unchecked, so it may run only once SetUp has found a server. The name is made last,
  // from the parameters already set, and has to equal Name() for the test database.
  TDbConnDef Def(const QString &database)
  {
    TDbConnDef d;
    d.SetParam("DriverID", "SrvMariaDbDriver");
    d.SetParam("Database", database);
    d.SetParam("Server", QString::fromStdString(Env->Host));
    d.SetParam("Port", QString::number(Env->Port));
    d.SetParam("User_Name", QString::fromStdString(Env->User));
    d.SetParam("Password", QString::fromStdString(Env->Password));
    d.SetParam("CreateDatabase", "0");
    d.Name = Module->MakeConnDefName(d);
    return d;
  }
  void SetUp() override
  {
    if (!Env)
      GTEST_SKIP() << "KW_TEST_MYSQL_HOST not set (scripts/test sets it)";
    DbManagerTest::SetUp();
    Admin.SetConnDef(Def("mysql"));
    Admin.Open();
    Admin.ExecSQL("CREATE DATABASE `" + DbName + "`");
    Module->ConnDefs.Add(Def(DbName));
  }
  void TearDown() override
  {
    DbManagerTest::TearDown();
    // GoogleTest runs TearDown even after SetUp skipped; Admin is then not connected and there is
    // nothing to drop.
    if (Admin.Connected())
      Admin.ExecSQL("DROP DATABASE IF EXISTS `" + DbName + "`");
  }
  QString Name() const
  {
    return DbName + " na " + QString::fromStdString(Env->Host) + ", Serwer MariaDB";
  }
};

TEST_F(DbManagerMySql, OpeningCreatesTheServerLayoutInTwoPassesOnce)
{
  TDbConnection &c = Module->MainADConnection;
  Module->OpenDatabase(c, Name());
  QStringList expected{"notify:opening"};
  for (const char *t : {"settings", "lang", "langstr", "user", "role", "user_role", "permission",
                        "role_permission", "bank"})
    expected << QString("create:") + t;
  // The first pass creates the nine tables and closes the connection; the second runs the update
  // again and is the one that ends in opened.
  expected << "update:1:MySQL"
           << "notify:closing"
           << "notify:closed"
           << "notify:opening"
           << "update:1:MySQL"
           << "notify:opened";
  EXPECT_EQ(Calls, expected);
  EXPECT_EQ(Count(c, "lang"), 3);
  EXPECT_EQ(Count(c, "role_permission"), 4);
  EXPECT_EQ(c.ExecSQLScalar("select TABLE_COLLATION from information_schema.TABLES where "
                            "TABLE_SCHEMA=DATABASE() and TABLE_NAME='settings'")
                .toString(),
            "utf8mb4_unicode_ci");
  EXPECT_EQ(Settings->RegMain().GetString("DbConnDef"), Name());

  TDBSettings &s = *Settings->DbMain();
  s.SetString("SprzedNazwa", "Zażółć 😀");
  s.Save();
  const int rows = Count(c, "settings");
  s.SetString("SprzedNazwa", "Druga");
  s.Save();
  EXPECT_EQ(Count(c, "settings"), rows);
  // Goes past the settings object to store three bytes under type 2. After reopening, the setting
  // has to read as empty, and the next save turns the row's type to 0.
  c.ExecSQL("update settings set type=2, value=:v where name='DbBackupInterval'",
            {{"v", QByteArray("abc")}});

  TUser u(Module.get());
  u.Login(1, "");
  EXPECT_TRUE(u.HasPermission(3));

  Module->CloseDatabase(c);
  Calls.clear();
  Module->OpenDatabase(c);
  EXPECT_TRUE(CreatedTables().isEmpty());
  EXPECT_EQ(Settings->DbMain()->GetString("SprzedNazwa"), "Druga");
  EXPECT_TRUE(Settings->DbMain()->IsEmpty("DbBackupInterval"));
  Settings->DbMain()->Save();
  EXPECT_EQ(c.ExecSQLScalar("select type from settings where name='DbBackupInterval'").toInt(), 0);
}

TEST_F(DbManagerMySql, FailedCreationLeavesNoTablesAndARefusedLoginNamesTheDefinition)
{
  // MariaDB commits DDL implicitly, so a rollback would not remove tables created before the bad
  // statement; a separate connection looks for leftovers.
  AppScript.AddSection("broken", {"CREATE TABLE broken (;"});
  TDbConnection &c = Module->MainADConnection;
  EXPECT_THROW(Module->OpenDatabase(c, Name()), EDatabaseError);
  EXPECT_FALSE(c.Connected());
  TDbConnection check;
  check.SetConnDef(Def(DbName));
  check.Open();
  EXPECT_TRUE(check.GetTableNames().isEmpty()) << check.GetTableNames().join(",").toStdString();

  TDbConnDef bad = Def(DbName);
  // The generated name does not include the password, so this definition needs a name of its own
  // beside the good one.
  bad.Name = "zle haslo";
  bad.SetParam("Password", "wrong");
  Module->ConnDefs.Add(bad);
  try {
    Module->OpenDatabase(c, "zle haslo");
    FAIL();
  } catch (const EDatabaseError &e) {
    EXPECT_TRUE(e.Message().contains("zle haslo")) << e.Message().toStdString();
  }
}

TEST_F(DbManagerMySql, KeepAlivePingsServerConnectionsWithoutReconnecting)
{
  TDbConnection &c = Module->MainADConnection;
  Module->OpenDatabase(c, Name());
  Console.clear();
  Module->tmrConnectionTimer();
  EXPECT_TRUE(Console.isEmpty());
  const qint64 id = c.ExecSQLScalar("select CONNECTION_ID()").toLongLong();
  // The client learns of the kill when the timer's ping next reaches for the server. The query
  // after that must still fail, which shows that no new session was opened silently.
  Admin.ExecSQL("KILL " + QString::number(id));
  Module->tmrConnectionTimer();
  EXPECT_FALSE(Console.filter("MainADConnection: Error.").isEmpty())
      << Console.join("\n").toStdString();
  EXPECT_FALSE(Console.filter("zerwane").isEmpty());
  EXPECT_THROW(c.ExecSQLScalar("select 1"), EDatabaseError);
}

} // namespace
