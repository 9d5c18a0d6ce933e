// The older generation's server database replicated into the current one on
// the test run's MariaDB server.
#include "core/kw2anydacconndata.h"
#include "kwotix3/core/appdbmysqlfixture.h"
#include "kwotix3/shell/olderkwotix2.h"
#include "platform/registry.h"
#include "shell/ksefenvironment.h"
#include "shell/maindbhooks.h"
#include "shell/ui/kwotix2import.h"
#include "support/scriptedmessages.h"

#include <filesystem>

namespace {

namespace fs = std::filesystem;

// Sets up two databases on one server, the current one and an older one, each with a single
// contractor of its own, so that the names read afterwards tell which data the current database
// holds. A test registers the older program's connection settings, then Run queues the answers to
// the message boxes and starts the import. "Z Kwotix2" alone means the content was replaced,
// "Bieżący" alone that it was left as it was.
class Kwotix2ImportMySql : public apptest::AppDbMySqlTest
{
protected:
  QString OlderName = DbName + "_k2";
  void SetUp() override
  {
    AppDbMySqlTest::SetUp();
    if (IsSkipped())
      return;
    Module->SQLBackupFolder = DataFolder + "/kopie_zap_sql";
    // The older database: the program's tables with a contractor of its own.
    Admin.ExecSQL("CREATE DATABASE `" + OlderName + "`");
    // This definition serves only to create and fill the older database. The one main connection
    // is used for both in turn, so the older database is closed before the current one is opened,
    // and the setup ends with the connection on the current one.
    Module->ConnDefs.Add(Def(OlderName, "older"));
    Module->OpenDatabase(C(), "older");
    C().ExecSQL("insert into kontrahent (symbol, nazwa, adres) values ('K2', 'Z Kwotix2', 'a')");
    Module->CloseDatabase(C());
    Module->ConnDefs.Remove("older");
    Module->OpenDatabase(C(), DefName);
    C().ExecSQL("insert into kontrahent (symbol, nazwa, adres) values ('B', 'Bieżący', 'a')");
  }
  void TearDown() override
  {
    KW2AnyDacConnData().Clear();
    // TearDown also runs after a skipped setup, when Admin may not be connected. The drop comes
    // before the base's TearDown because it still needs that connection.
    if (Admin.Connected())
      Admin.ExecSQL("DROP DATABASE IF EXISTS `" + OlderName + "`");
    AppDbMySqlTest::TearDown();
  }
  void RegisterOlder(const std::string &ini) { kwtest::RegisterOlderKwotix2(Home.data(), ini); }
  QStringList Names() { return kwtest::ContractorNames(C()); }
  // Forgets the boxes of an earlier run, so that indexes into Boxes.Shown count from this run's
  // first box. The two checks at the end hold for each outcome, whether done, declined or failed:
  // no pending import flag and no temporary definition may remain.
  void Run(std::initializer_list<int> answers)
  {
    Boxes.Shown.clear();
    for (int a : answers)
      Boxes.Push(a);
    TMainDbHooks hooks(*Module, *App, *Settings, Ksef);
    TKwotix2Import imp(*Module, *App, Settings->RegMain(), hooks, Ksef);
    imp.ImportFromTools();
    EXPECT_FALSE(hooks.TryToImportKW2AnyDac);
    EXPECT_EQ(Module->ConnDefs.Find(TKwotix2Import::KTempConnDef), nullptr);
  }
  QString AllBoxes() const
  {
    QStringList s;
    for (const TMessageDlgRequest &r : Boxes.Shown)
      s << r.Msg;
    return s.join("\n---\n");
  }
  TKsefEnvironment Ksef;
  kwtest::ScriptedMessages Boxes;
};

TEST_F(Kwotix2ImportMySql, OlderServerDatabaseIsReplicatedThroughATemporaryDefinition)
{
  RegisterOlder("DriverID=SrvMariaDbDriver\nServer=" + Env->Host +
                "\nPort=" + std::to_string(Env->Port) + "\nUser_Name=" + Env->User +
                "\nPassword=" + Env->Password + "\nDatabase=" + OlderName.toStdString() + "\n");
  Run({mrYes, mrYes});
  // Two questions and the closing message make at least three boxes; the second names the source
  // and the target.
  ASSERT_GE(Boxes.Shown.size(), 3u) << AllBoxes().toStdString();
  EXPECT_TRUE(Boxes.Shown[1].Msg.contains("Baza źródlowa to: \"TempImportKwotix2\".\r\nBaza "
                                          "docelowa to: \"test\"."))
      << Boxes.Shown[1].Msg.toStdString();
  EXPECT_EQ(Boxes.Shown.back().Msg, "Import danych wykonany") << AllBoxes().toStdString();
  // Names reads through the main connection, which may be closed after the replication.
  if (!C().Connected())
    C().Open();
  // The contractor "Bieżący" is gone: the replication replaces the current rows and does not merge
  // them.
  EXPECT_EQ(Names(), QStringList({"Z Kwotix2"}));
  EXPECT_GT(Settings->RegMain().GetDateTime("ImportedKW2AnyDacBase"), 40000.0);
  // The older password went nowhere near the definitions file.
  const fs::path ini = (DataFolder + "/ADConnDef.ini").toStdString();
  if (fs::exists(ini)) {
    EXPECT_EQ(kwtest::ReadFile(ini).find("TempImportKwotix2"), std::string::npos);
  }
}

TEST_F(Kwotix2ImportMySql, DeclinedReplicationOrASQLiteSourceChangesNothing)
{
  RegisterOlder("DriverID=SrvMariaDbDriver\nServer=" + Env->Host + "\nPort=" +
                std::to_string(Env->Port) + "\nDatabase=" + OlderName.toStdString() + "\n");
  // The second answer refuses at the box shown before the replication starts.
  Run({mrYes, mrNo});
  EXPECT_EQ(Names(), QStringList({"Bieżący"}));

  RegisterOlder("DriverID=SQLite\nDatabase=/tmp/kwotix2.sqlite\n");
  Run({mrYes});
  // One answer is queued because only the first box is a question here; the second reports the
  // error.
  ASSERT_EQ(Boxes.Shown.size(), 2u);
  EXPECT_EQ(Boxes.Shown[1].Msg, "Import bazy danych programu Kwotix2 nie powiódł się. Błąd: "
                                "Bieżąca baza musi być typu SQLite");
  EXPECT_EQ(Names(), QStringList({"Bieżący"}));
}

} // namespace
