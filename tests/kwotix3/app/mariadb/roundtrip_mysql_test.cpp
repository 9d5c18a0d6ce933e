// The untouched round trip on a database of the run's MariaDB server: every
// catalogued window opened on the edge values and confirmed with no edit
// changes nothing.

#include "kwotix3/app/roundtripfixture.h"
#include "kwotix3/core/appdbfixture.h"
#include "kwotix3/docwindows/mariadb/twousers.h"
#include "support/mariadbenv.h"

#include <QUuid>

namespace {

class RoundTripMySql : public roundtrip::RoundTripTest
{
protected:
  std::optional<kwtest::MariaDbEnv> Env = kwtest::ConfiguredMariaDb();
  QString DbName = "kwt_" + QUuid::createUuid().toString(QUuid::Id128).left(12);
  TDbConnection Admin{"admin"};

  void SetUp() override
  {
    if (!Env)
      GTEST_SKIP() << "KW_TEST_MYSQL_HOST not set (scripts/test sets it)";
    {
      // The user's definition of the server's database, chosen as the main one.
      const auto s = kwtest::StartWithDatabase();
      apptest::AddServerDef(s->Module(), *Env, DbName);
      s->Module().ConnDefs.Save();
      s->Settings().RegMain().SetString("DbConnDef", "test");
      s->Settings().RegMain().Save();
      TDbConnDef admin = *s->Module().ConnDefs.Find("test");
      admin.SetParam("Database", "mysql");
      admin.Name = "admin";
      Admin.SetConnDef(admin);
    }
    Admin.Open();
    Admin.ExecSQL("CREATE DATABASE `" + DbName + "`");
    RoundTripTest::SetUp();
  }
  void TearDown() override
  {
    if (!Env)
      return;
    RoundTripTest::TearDown();
    if (Admin.Connected())
      Admin.ExecSQL("DROP DATABASE IF EXISTS `" + DbName + "`");
  }
};

TEST_F(RoundTripMySql, EveryWindowOpenedAndConfirmedUntouchedChangesNothing)
{
  ASSERT_EQ(Conn().DriverBaseId(), "MySQL");
  WalkCatalogue();
}

} // namespace
