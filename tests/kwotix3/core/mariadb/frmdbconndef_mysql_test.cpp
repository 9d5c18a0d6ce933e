/*
 * Drives the database manager window and its connection dialog against a real MariaDB server. A
 * test puts a function that fills the dialog in Fill and the replies to yes/no questions in
 * Answers, triggers an action of the window, then reads the messages gathered in Shown and whether
 * the dialog stayed open. The Admin connection looks from outside at which databases exist and
 * drops them in teardown. Definitions are saved to an ini file in DataFolder, which the editing
 * test reads back.
 */
#include "../dbwindowsfixture.h"

#include "support/mariadbenv.h"

#include <QUuid>

namespace {

class DbWindowsMySql : public DbWindowsTest
{
protected:
  std::optional<kwtest::MariaDbEnv> Env = kwtest::ConfiguredMariaDb();
  // The tests append _a, _b or _c, and teardown drops exactly these three, so a new suffix has to
  // be added there too.
  QString Prefix = "kwd_" + QUuid::createUuid().toString(QUuid::Id128).left(10);
  TDbConnection Admin{"admin"};

  QString Host() const { return QString::fromStdString(Env->Host); }
  QString Password() const { return QString::fromStdString(Env->Password); }
  TDbConnDef Def(const QString &database)
  {
    TDbConnDef d;
    d.SetParam("DriverID", "SrvMariaDbDriver");
    d.SetParam("Database", database);
    d.SetParam("Server", Host());
    d.SetParam("Port", QString::number(Env->Port));
    d.SetParam("User_Name", QString::fromStdString(Env->User));
    d.SetParam("Password", Password());
    d.Name = Module->MakeConnDefName(d);
    return d;
  }
  void SetUp() override
  {
    if (!Env)
      GTEST_SKIP() << "KW_TEST_MYSQL_HOST not set (scripts/test sets it)";
    DbWindowsTest::SetUp();
    QDir().mkpath(DataFolder);
    Module->ConnDefs.SetFileName(DataFolder + "/ADConnDef.ini");
    Admin.SetConnDef(Def("mysql"));
    Admin.Open();
  }
  void TearDown() override
  {
    // After a skipped SetUp Admin is not connected, so nothing is dropped. IF EXISTS covers the
    // suffixes that the test did not use.
    if (Admin.Connected())
      for (const char *s : {"_a", "_b", "_c"})
        Admin.ExecSQL("DROP DATABASE IF EXISTS `" + Prefix + s + "`");
    DbWindowsTest::TearDown();
  }
  bool DatabaseExists(const QString &name, QString *charset = nullptr)
  {
    const QVariant cs = Admin.ExecSQLScalar(
        "select DEFAULT_CHARACTER_SET_NAME from information_schema.SCHEMATA where SCHEMA_NAME=:n",
        {{"n", name}});
    if (charset)
      *charset = cs.toString();
    // No row for the name gives an invalid QVariant, so false means that the schema is missing;
    // charset is then empty.
    return cs.isValid();
  }
  // Fills a new MariaDB definition for the test server.
  std::function<void(TfrmDBConnDef &)> ServerFill(const QString &database, int port,
                                                  const QString &password)
  {
    // The arguments are captured by copy because the dialog is filled later, after ServerFill has
    // returned.
    return [=, this](TfrmDBConnDef &d) {
      SelectEngine(d, "Serwer MariaDB");
      d.cbxServer->setEditText(Host());
      d.edtPort->setValue(port);
      d.edtUser->setText(QString::fromStdString(Env->User));
      d.edtPassword->setText(password);
      d.edtDatabase->setText(database);
    };
  }
};

TEST_F(DbWindowsMySql, TheConnectionTestOffersToCreateAMissingDatabase)
{
  TfrmDBManager w(*Module);
  Wire(w);
  w.show();
  const QString a = Prefix + "_a";
  Fill = ServerFill(a, Env->Port, Password());
  Answers = {true};
  w.actCreate->trigger();
  EXPECT_FALSE(ConnDefStayedOpen) << LastMessage().toStdString();
  // An assertion, since the lines below index both messages: first the question, then the
  // confirmation.
  ASSERT_EQ(Shown.size(), 2u) << LastMessage().toStdString();
  EXPECT_TRUE(Shown[0].YesNo);
  EXPECT_TRUE(Shown[0].Msg.startsWith("Połączenie z serwerem zostalo nawiązane. Jednak baza o "
                                      "nazwie \"" +
                                      a + "\" nie istnieje."));
  EXPECT_EQ(Shown[1].Msg, "Bazę danych \"" + a +
                              "\" utworzono prawidłowo. Kliknij OK aby "
                              "zapisać ustawienia.");
  QString charset;
  EXPECT_TRUE(DatabaseExists(a, &charset));
  EXPECT_EQ(charset, "utf8mb4");
  const QString name = a + " na " + Host() + ", Serwer MariaDB";
  const TDbConnDef *def = Module->ConnDefs.Find(name);
  ASSERT_NE(def, nullptr);
  EXPECT_EQ(def->Database(), a);
  EXPECT_FALSE(def->HasParam("ServerOnly"));
  EXPECT_EQ(def->Param("CharacterSet"), "utf8");

  // Opened from the list, it gets its tables.
  Select(w, name);
  w.actOpenClose->trigger();
  ASSERT_TRUE(Module->MainADConnection.Connected()) << LastMessage().toStdString();
  EXPECT_EQ(Count(Module->MainADConnection, "lang"), 3);
  EXPECT_TRUE(w.lbxConnectionDefs->currentItem()
                  ->data(TfrmDBManager::CaptionRole)
                  .toString()
                  .endsWith("Status połączenia: Domyślne, Otwarte"));
  kwtest::SaveScreenshot(&w, "dbmanager_mariadb");

  // "No": the server alone passes the test, and no database is made.
  const QString b = Prefix + "_b";
  Shown.clear();
  Fill = ServerFill(b, Env->Port, Password());
  Answers = {false};
  w.actCreate->trigger();
  EXPECT_FALSE(ConnDefStayedOpen);
  // The earlier messages were cleared, so the single one left is the question: declining brings no
  // confirmation, yet the definition is stored.
  EXPECT_EQ(Shown.size(), 1u);
  EXPECT_FALSE(DatabaseExists(b));
  EXPECT_NE(Module->ConnDefs.Find(b + " na " + Host() + ", Serwer MariaDB"), nullptr);
}

TEST_F(DbWindowsMySql, AnUnreachableServerOrAWrongPasswordKeepsTheDialogOpen)
{
  // Port 1 fails before any login, so the right password can be used there; the second case
  // reaches the server and is refused by it. Either way there is one error and no offer to create
  // the database.
  struct
  {
    int Port;
    QString Password;
    const char *ServerSays;
  } cases[] = {
      {1, Password(), "Can't connect"},
      {Env->Port, "wrong-" + Password(), "Access denied"},
  };
  TfrmDBManager w(*Module);
  Wire(w);
  w.show();
  for (const auto &c : cases) {
    Shown.clear();
    Fill = ServerFill(Prefix + "_c", c.Port, c.Password);
    w.actCreate->trigger();
    EXPECT_TRUE(ConnDefStayedOpen) << c.ServerSays;
    ASSERT_EQ(Shown.size(), 1u) << c.ServerSays;
    EXPECT_EQ(Shown[0].Type, TMsgDlgType::mtError);
    EXPECT_TRUE(Shown[0].Msg.startsWith("Nie udało się nawiązać połączenia. Spróbuj skorygować "
                                        "ustawienia. Treść błędu:\r\n"));
    EXPECT_TRUE(Shown[0].Msg.contains(c.ServerSays)) << Shown[0].Msg.toStdString();
    // The second case's password contains the real one, so a message quoting it would give both
    // away.
    EXPECT_FALSE(Shown[0].Msg.contains(c.Password));
    EXPECT_EQ(Module->ConnDefs.Count(), 0);
  }
  EXPECT_FALSE(DatabaseExists(Prefix + "_c"));
}

TEST_F(DbWindowsMySql, EditingWithoutRetypingThePasswordKeepsTheStoredOne)
{
  const QString a = Prefix + "_a";
  Admin.ExecSQL("CREATE DATABASE `" + a + "`");
  const TDbConnDef stored = Def(a);
  Module->ConnDefs.Add(stored);
  Module->ConnDefs.Save();
  TfrmDBManager w(*Module);
  Wire(w);
  w.show();
  Select(w, stored.Name);
  // Opened before editing, so the checks after each edit also show that the dialog's own
  // connection test leaves the main connection up.
  w.actOpenClose->trigger();
  ASSERT_TRUE(Module->MainADConnection.Connected()) << LastMessage().toStdString();

  // Only the port field is touched (to the same value): the test runs with
  // the stored password and the definition keeps it and its name.
  Fill = [this](TfrmDBConnDef &d) {
    // An empty field stands for an unchanged password: the dialog does not show the stored one,
    // and leaving the field alone must not blank it.
    EXPECT_TRUE(d.edtPassword->text().isEmpty());
    d.edtPort->setValue(Env->Port);
  };
  w.actEdit->trigger();
  EXPECT_FALSE(ConnDefStayedOpen) << LastMessage().toStdString();
  EXPECT_EQ(Module->ConnDefs.Names(), QStringList{stored.Name});
  EXPECT_TRUE(Module->MainADConnection.Connected());
  const std::string file = kwtest::ReadFile((DataFolder + "/ADConnDef.ini").toStdString());
  // The file must not hold the password as plain text, while a fresh list loaded from it has to
  // give the same password back.
  EXPECT_EQ(file.find(Env->Password), std::string::npos);
  TDbConnDefs reread;
  reread.Load(DataFolder + "/ADConnDef.ini");
  ASSERT_EQ(reread.Count(), 1);
  EXPECT_EQ(reread.Items()[0].Password(), Password());

  // A typed password is the one tested: a wrong one keeps the dialog open.
  Fill = [](TfrmDBConnDef &d) { Type(d.edtPassword, "zle"); };
  w.actEdit->trigger();
  EXPECT_TRUE(ConnDefStayedOpen);
  EXPECT_TRUE(LastMessage().contains("Access denied")) << LastMessage().toStdString();
  // The refused password goes no further than the dialog: the stored definition keeps the old one
  // and the open connection is not dropped.
  EXPECT_EQ(Module->ConnDefs.Find(stored.Name)->Password(), Password());
  EXPECT_TRUE(Module->MainADConnection.Connected());
}

} // namespace
