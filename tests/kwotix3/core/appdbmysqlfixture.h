/*
 * Two connections share one server: Admin, on the mysql schema, creates and drops a randomly named
 * database, while the module only receives a definition of it under DefName. SetUp registers that
 * definition without opening it.
 */
#pragma once

// The application's module on a fresh database of the test run's MariaDB
// server, dropped again after the test.

#include "kwotix3/core/appdbfixture.h"
#include "support/mariadbenv.h"

#include <QUuid>

#include <optional>

namespace apptest {

class AppDbMySqlTest : public AppDbTest
{
protected:
  std::optional<kwtest::MariaDbEnv> Env = kwtest::ConfiguredMariaDb();
  // Twelve random hex digits keep runs that share a server from meeting in one database.
  QString DbName = "kwt_" + QUuid::createUuid().toString(QUuid::Id128).left(12);
  QString DefName = "test"; // the definition of DbName in the module
  TDbConnection Admin{"admin"};

  TDbConnDef Def(const QString &database, const QString &name)
  {
    TDbConnDef d;
    d.SetParam("DriverID", "SrvMariaDbDriver");
    d.SetParam("Database", database);
    d.SetParam("Server", QString::fromStdString(Env->Host));
    d.SetParam("Port", QString::number(Env->Port));
    d.SetParam("User_Name", QString::fromStdString(Env->User));
    d.SetParam("Password", QString::fromStdString(Env->Password));
    d.SetParam("CreateDatabase", "0");
    d.Name = name;
    return d;
  }
  void SetUp() override
  {
    // Def dereferences Env, so the skip has to come before any definition is built.
    if (!Env)
      GTEST_SKIP() << "KW_TEST_MYSQL_HOST not set (scripts/test sets it)";
    AppDbTest::SetUp();
    Admin.SetConnDef(Def("mysql", "admin"));
    Admin.Open();
    Admin.ExecSQL("CREATE DATABASE `" + DbName + "`");
    Module->ConnDefs.Add(Def(DbName, DefName));
  }
  void TearDown() override
  {
    AppDbTest::TearDown();
    // TearDown also runs after a skipped or failed SetUp, when Admin may never have opened.
    if (Admin.Connected())
      Admin.ExecSQL("DROP DATABASE IF EXISTS `" + DbName + "`");
  }
  TDbConnection &C() { return Module->MainADConnection; }
};

} // namespace apptest
