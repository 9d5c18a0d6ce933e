/*
 * Runs a database module on the test's home folder with its callbacks replaced by recorders, so a
 * test can check what the module did and in what order. MakeModule builds the settings manager,
 * registers it globally and loads it before the module that points to it is made. Calls and
 * Console collect what the callbacks report, and are not cleared when a test calls MakeModule
 * again.
 */
#pragma once

// Shared by the SQLite and MariaDB tests of the database manager.

#include "core/anydacmodule.h"
#include "core/dbsettingsmanager.h"
#include "platform/dbquery.h"
#include "support/testenv.h"

#include <QDir>
#include <QStringList>

#include <gtest/gtest.h>

#include <memory>

class DbManagerTest : public kwtest::HomeTest
{
protected:
  QString DataFolder = QString::fromStdString((Home.data() / "Tervane" / "Kwotix 3").string());
  std::unique_ptr<TDbSettingsManager> Settings;
  std::unique_ptr<TAnyDacModule> Module;
  QStringList Calls;   // callbacks in the order they came
  QStringList Console; // console lines
  TDbScript AppScript; // a small application create script

  void SetUp() override { MakeModule(); }
  // The reset has to happen here: members die in reverse order, so Calls, which the module's
  // closing notification writes to, would otherwise be gone before Module.
  void TearDown() override
  {
    Module.reset();
    SetSettingsManager(nullptr);
    Settings.reset();
  }

  void MakeModule()
  {
    // The module holds a raw pointer to the settings, so it goes first, and the global pointer is
    // cleared before the old manager is replaced.
    Module.reset();
    SetSettingsManager(nullptr);
    Settings = std::make_unique<TDbSettingsManager>("Software\\Tervane\\kwotix3");
    SetSettingsManager(Settings.get());
    Settings->InitAndLoad();
    Module = std::make_unique<TAnyDacModule>(Settings.get(), DataFolder);
    SetAnyDacModule(Module.get());
    Module->DefaultDBFolderName = "data";
    Module->DefaultDBFileName = "kwotix3.sqlite";
    // The module calls it while it is being destroyed, when Module is null.
    const TDbConnection *main = &Module->MainADConnection;
    // The status is used as an index, so its values must run from 0 to 3 in the order of names.
    Module->ConnectionNotify = [this, main](TDbConnection &c, TConnectionStatus s) {
      static const char *names[] = {"opening", "opened", "closing", "closed"};
      if (&c == main)
        Calls << QString("notify:") + names[s];
    };
    // Only the permission statement is executed here; for other tables the call is just recorded.
    Module->CreateTableCallback = [this](TDbConnection &c, const QString &sql,
                                         const QString &table) {
      Calls << "create:" + table;
      // The application adds its own permission, as its callback does.
      if (table == "permission")
        c.ExecSQL(sql, {{"p1", 1001}, {"p2", "Przeglądanie dokumentów"}, {"p3", QVariant()}});
    };
    Module->StructUpdateCallback = [this](TDbConnection &, bool isMain, const QString &base,
                                          bool &) {
      Calls << QString("update:%1:%2").arg(isMain).arg(base);
    };
    Module->OnConsolePut = [this](const QString &m, TDbConsoleKind) { Console << m; };
    AppScript.Sections = {{"MAIN", {}},
                          {"bank",
                           {"CREATE TABLE bank (bank_id INTEGER PRIMARY KEY &AUTOINC, nazwa "
                            "VARCHAR(50) NOT NULL);"}}};
    Module->CreateScriptComp = &AppScript;
  }

  QStringList CreatedTables() const { return Calls.filter("create:"); }
  // The table name goes into the SQL unquoted, so pass a plain identifier.
  int Count(TDbConnection &c, const QString &table)
  {
    return c.ExecSQLScalar("select count(*) from " + table).toInt();
  }
};
