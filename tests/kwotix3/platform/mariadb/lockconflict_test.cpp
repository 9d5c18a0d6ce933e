#include "platform/dbconnection.h"
#include "platform/dblockretry.h"
#include "platform/dbquery.h"
#include "support/mariadbenv.h"
#include "support/mysqllockwaits.h"

#include <QDeadlineTimer>
#include <QUuid>

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace {

class MySqlLockConflict : public ::testing::Test
{
protected:
  std::optional<kwtest::MariaDbEnv> Env = kwtest::ConfiguredMariaDb();
  QString DbName = "kwt_" + QUuid::createUuid().toString(QUuid::Id128).left(12);
  TDbConnection Admin{"admin"};
  TDbConnection Conn{"MainADConnection"};

  TDbConnDef Def(const QString &database)
  {
    TDbConnDef def;
    def.Name = "srv";
    def.SetParam("DriverID", "SrvMariaDbDriver");
    def.SetParam("Server", QString::fromStdString(Env->Host));
    def.SetParam("Port", QString::number(Env->Port));
    def.SetParam("User_Name", QString::fromStdString(Env->User));
    def.SetParam("Password", QString::fromStdString(Env->Password));
    def.SetParam("Database", database);
    return def;
  }
  void SetUp() override
  {
    if (!Env)
      GTEST_SKIP() << "KW_TEST_MYSQL_HOST not set (scripts/test sets it)";
    Admin.SetConnDef(Def("mysql"));
    Admin.Open();
    Admin.ExecSQL("CREATE DATABASE `" + DbName + "` CHARACTER SET utf8mb4");
    Conn.SetConnDef(Def(DbName));
    Conn.Open();
  }
  void TearDown() override
  {
    // A test that failed midway may have left a transaction open: the
    // database is dropped only once nothing holds it.
    Conn.Close();
    if (Admin.Connected())
      Admin.ExecSQL("DROP DATABASE IF EXISTS `" + DbName + "`");
  }
  // Until the server shows a transaction of this database waiting for a
  // lock (other tests may be waiting for theirs meanwhile).
  bool SomeoneWaits()
  {
    QDeadlineTimer d(60000);
    while (!d.hasExpired()) {
      if (kwtest::MySqlLockWaits(Admin, DbName) > 0)
        return true;
      // Asked again a quarter of a second later.
      std::this_thread::sleep_for(std::chrono::milliseconds(250));
    }
    return false;
  }
};

// The server rolls a deadlock's victim back whole. A caller that took the
// error for a failure of its savepoint alone and went on must not get its
// next statements run and committed one by one outside any transaction.
TEST_F(MySqlLockConflict, DeadlockVictimRunsNothingOutsideItsTransaction)
{
  Conn.ExecSQL("create table t (id INTEGER NOT NULL PRIMARY KEY, v INTEGER NOT NULL) "
               "engine=InnoDB");
  for (int i = 1; i <= 50; ++i)
    Conn.ExecSQL("insert into t values (:i, 0)", {{"i", i}});
  Conn.StartTransaction();
  Conn.ExecSQL("update t set v = 1 where id = 1");
  // The other user has changed far more rows: the server picks us as victim.
  QString otherError;
  std::thread other([&] {
    try {
      TDbConnection b("other");
      b.SetConnDef(Def(DbName));
      b.Open();
      b.StartTransaction();
      b.ExecSQL("update t set v = 2 where id >= 2");
      b.ExecSQL("update t set v = 2 where id = 1");
      b.Commit();
    } catch (const std::exception &e) {
      otherError = QString::fromUtf8(e.what());
    }
  });
  if (!SomeoneWaits()) {
    other.join();
    FAIL() << "the other user never waited: " << otherError.toStdString();
  }
  Conn.StartTransaction(); // a step with a savepoint of its own
  int code = 0;
  try {
    Conn.ExecSQL("update t set v = 1 where id = 2");
  } catch (const EDatabaseError &e) {
    code = e.EngineCode();
    EXPECT_TRUE(Conn.IsLockConflict(e));
    try {
      Conn.Rollback();
    } catch (const std::exception &) {
    }
  }
  other.join();
  EXPECT_TRUE(otherError.isEmpty()) << otherError.toStdString();
  ASSERT_EQ(code, 1213);
  EXPECT_EQ(Conn.TransactionLevel(), 1);
  // The caller goes on as if only its step had failed.
  try {
    Conn.ExecSQL("insert into t values (1000, 5)");
    ADD_FAILURE() << "a statement ran after the server ended the transaction";
  } catch (const EDatabaseError &e) {
    EXPECT_EQ(e.EngineCode(), 1213);
  }
  EXPECT_THROW(Conn.Commit(), EDatabaseError);
  Conn.Rollback();
  EXPECT_FALSE(Conn.InTransaction());
  EXPECT_EQ(Conn.ExecSQLScalar("select count(*) from t where id = 1000").toInt(), 0);
  EXPECT_EQ(Conn.ExecSQLScalar("select sum(v) from t").toInt(), 100);
  // The connection works normally again.
  Conn.StartTransaction();
  Conn.ExecSQL("insert into t values (1001, 5)");
  Conn.Commit();
  EXPECT_EQ(Conn.ExecSQLScalar("select count(*) from t where id = 1001").toInt(), 1);
}

// A statement kept waiting by another session's lock says so in Polish
// wherever it is shown, rerun or not; the console keeps the server's text.
TEST_F(MySqlLockConflict, ALockWaitIsToldInPolishWhereverItIsShown)
{
  Conn.ExecSQL("create table t (id INTEGER NOT NULL PRIMARY KEY, v INTEGER NOT NULL) "
               "engine=InnoDB");
  Conn.ExecSQL("insert into t values (1, 0)");
  Conn.ExecSQL("SET SESSION innodb_lock_wait_timeout = 1");
  QStringList console;
  Conn.OnError = [&](TDbConnection &, const EDatabaseError &e) { console << e.ServerText(); };
  TDbConnection b("other");
  b.SetConnDef(Def(DbName));
  b.Open();
  b.StartTransaction();
  b.ExecSQL("update t set v = 2 where id = 1");
  try {
    Conn.ExecSQL("update t set v = 1 where id = 1");
    ADD_FAILURE() << "written past the other session's lock";
  } catch (const EDatabaseError &e) {
    EXPECT_EQ(e.EngineCode(), 1205);
    EXPECT_EQ(e.Message(), LockConflictMessage(true));
    EXPECT_STREQ(e.what(), LockConflictMessage(true).toStdString().c_str());
    EXPECT_TRUE(e.ServerText().startsWith("Lock wait timeout exceeded")) << e.what();
  }
  b.Rollback();
  ASSERT_EQ(console.size(), 1);
  EXPECT_TRUE(console[0].startsWith("Lock wait timeout exceeded"));
}

// Only a whole transaction the server broke off for locks runs again, a
// bounded number of times; the user is then told in Polish.
TEST_F(MySqlLockConflict, RetriesOnlyWholeTransactionsBrokenOffForLocks)
{
  const QString busy = "Baza danych jest zajęta przez innego użytkownika (inny użytkownik "
                       "zmieniał w tej chwili te same dane). Nic nie zostało zapisane. Spróbuj "
                       "ponownie.";
  const QString slow = "Baza danych jest zajęta przez innego użytkownika (inny użytkownik zbyt "
                       "długo trzyma te same dane). Nic nie zostało zapisane. Spróbuj ponownie.";
  const struct
  {
    const char *What;
    int Code, FailingAttempts;
    bool Nested;
    int Runs;
    QString Message; // empty: succeeds
  } cases[] = {
      {"one deadlock", 1213, 1, false, 2, ""},
      {"deadlocks every time", 1213, 99, false, KLockConflictAttempts, busy},
      {"lock waits run out", 1205, 99, false, 2, slow},
      {"another error", 1064, 99, false, 1, "other"},
      {"inside an open transaction", 1213, 99, true, 1, busy},
  };
  for (const auto &c : cases) {
    if (c.Nested)
      Conn.StartTransaction();
    int runs = 0, heard = 0;
    QString message;
    try {
      RunRetryingLockConflicts(
          Conn,
          [&] {
            if (++runs <= c.FailingAttempts)
              throw EDatabaseError(c.Code == 1064 ? "other" : "server text", c.Code);
          },
          [&](int attempt, const QString &why) {
            EXPECT_EQ(attempt, runs + 1) << c.What;
            EXPECT_EQ(why, "server text") << c.What;
            ++heard;
          });
    } catch (const EDatabaseError &e) {
      message = e.Message();
      EXPECT_EQ(e.EngineCode(), c.Code) << c.What;
    }
    if (c.Nested)
      Conn.Rollback();
    EXPECT_EQ(runs, c.Runs) << c.What;
    EXPECT_EQ(heard, c.Runs - 1) << c.What;
    EXPECT_EQ(message, c.Message) << c.What;
  }
}

} // namespace
