/*
 * Saves connection definitions to an INI file, reads them back, and checks what the file holds for
 * passwords. The raw text is searched for the clear password, while a second object or a getter
 * shows that the value can still be read. Tests that need a password protected are skipped without
 * a session bus; the last one takes the secret service away and expects Save to refuse.
 */
#include "platform/dbconndef.h"
#include "platform/dberror.h"
#include "platform/secretbox.h"
#include "support/privatekeyring.h"
#include "support/testenv.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

// Looks at the environment alone and does not try to connect.
bool HaveBus()
{
  return std::getenv("DBUS_SESSION_BUS_ADDRESS") != nullptr;
}

TDbConnDef ServerDef(const QString &name, const QString &password)
{
  TDbConnDef d;
  d.Name = name;
  d.SetParam("DriverID", "SrvMariaDbDriver");
  d.SetParam("Database", "kwotix3db");
  d.SetParam("Server", "localhost");
  d.SetParam("Port", "3306");
  d.SetParam("User_Name", "jan");
  d.SetParam("Password", password);
  d.SetParam("CharacterSet", "utf8mb4");
  return d;
}

TEST(ConnDefs, SaveKeepsNoClearPasswordAndReadsBackEveryField)
{
  if (!HaveBus())
    GTEST_SKIP() << "no session bus (scripts/test provides one)";
  kwtest::TempDir dir;
  const QString file = QString::fromStdString((dir.path() / "ADConnDef.ini").string());
  TDbConnDefs defs;
  defs.SetFileName(file);
  // The password holds characters with a meaning in INI files, and the values below add a line
  // break, brackets and a blank at the end; all must come back unchanged.
  TDbConnDef odd = ServerDef("kwotix3db na localhost, Serwer MariaDB", "s3cret=;#\\x");
  odd.SetParam("Database", "line\nbreak [x] \\ end ");
  defs.Add(odd);
  TDbConnDef local;
  local.Name = "a]b, Lokalna baza SQLite";
  local.SetParam("DriverID", "LocSQLiteDriver");
  local.SetParam("Database", "/home/u/dane/kwotix3.sqlite");
  defs.Add(local);
  defs.Save();
  const std::string text = kwtest::ReadFile(dir.path() / "ADConnDef.ini");
  EXPECT_EQ(text.find("s3cret"), std::string::npos);
  // The prefix marks a password stored in its protected form.
  EXPECT_NE(text.find("Password=kwsb1:"), std::string::npos);

  TDbConnDefs back;
  back.Load(file);
  ASSERT_EQ(back.Count(), 2);
  // Definitions are found by name regardless of case.
  const TDbConnDef *d = back.Find("KWOTIX3DB na localhost, Serwer MariaDB");
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(d->Password(), "s3cret=;#\\x");
  EXPECT_EQ(d->Database(), "line\nbreak [x] \\ end ");
  EXPECT_EQ(d->Port(), 3306);
  EXPECT_EQ(d->Params(), odd.Params());
  ASSERT_NE(back.Find("a]b, Lokalna baza SQLite"), nullptr);
}

TEST(ConnDefs, LegacyClearPasswordIsReadAndProtectedOnTheNextSave)
{
  if (!HaveBus())
    GTEST_SKIP() << "no session bus (scripts/test provides one)";
  kwtest::TempDir dir;
  const auto path = dir.path() / "ADConnDef.ini";
  kwtest::WriteFile(path, "[old]\r\nDriverID=SrvMySQLDriver\r\nPassword=plain pass\r\n");
  TDbConnDefs defs;
  defs.Load(QString::fromStdString(path.string()));
  ASSERT_EQ(defs.Count(), 1);
  EXPECT_EQ(defs.Items()[0].Password(), "plain pass");
  // Save writes to the file named in Load, so the old clear text is replaced there.
  defs.Save();
  EXPECT_EQ(kwtest::ReadFile(path).find("plain pass"), std::string::npos);
}

TEST(ConnDefs, WithoutAKeyringAPasswordIsNeverWritten)
{
  KW_WITHOUT_SECRET_SERVICE();
  kwtest::TempDir dir;
  const auto path = dir.path() / "ADConnDef.ini";
  kwtest::WriteFile(path, "[kept]\nDriverID=LocSQLiteDriver\n");
  TDbConnDefs defs;
  defs.Load(QString::fromStdString(path.string()));
  defs.Add(ServerDef("srv", "s3cret"));
  EXPECT_THROW(defs.Save(), EDatabaseError);
  // The refused Save left the earlier file exactly as it was.
  EXPECT_EQ(kwtest::ReadFile(path), "[kept]\nDriverID=LocSQLiteDriver\n");
  EXPECT_THROW(TSecretBox::Protect("x"), ESecretBoxError);
  // A definition without a password still saves.
  defs.Remove("srv");
  defs.Save();
  EXPECT_NE(kwtest::ReadFile(path).find("[kept]"), std::string::npos);
}

} // namespace
