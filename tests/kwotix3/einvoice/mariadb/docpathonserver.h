#pragma once

// The wired main window of a document-path fixture started on a fresh
// database of the run's MariaDB server, chosen as the main one in the
// user's definitions, and dropped afterwards.

#include "kwotix3/core/appdbfixture.h"
#include "kwotix3/docwindows/mariadb/twousers.h"
#include "support/mariadbenv.h"

#include <QUuid>

#include <optional>

namespace docpath {

template <class Base> class OnServer : public Base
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
    Base::SetUp();
    if (this->HasFatalFailure())
      return;
    ASSERT_EQ(this->Conn().DriverBaseId(), "MySQL");
  }
  void TearDown() override
  {
    if (!Env)
      return;
    Base::TearDown();
    if (Admin.Connected())
      Admin.ExecSQL("DROP DATABASE IF EXISTS `" + DbName + "`");
  }
};

} // namespace docpath
