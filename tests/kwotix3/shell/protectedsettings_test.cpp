/*
 * Follows the mail password through its places of storage: the settings table, where it has to be
 * protected, and the older registry store, where it stood in clear text. Most cases start the
 * program, end that start by leaving a block, and start again, so that the second look sees what
 * was really kept. Stored() reads the table afresh, while GetProtectedString() gives the value as
 * the program uses it. The cases that need a keyring are skipped without a session bus.
 */
#include "core/dbsettingsmanager.h"
#include "core/settings.h"
#include "platform/registry.h"
#include "platform/secretbox.h"
#include "shell/appstartup.h"
#include "shell/protectedsettings.h"
#include "shelltest.h"
#include "support/privatekeyring.h"
#include "support/testenv.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

namespace {

bool HaveBus()
{
  return std::getenv("DBUS_SESSION_BUS_ADDRESS") != nullptr;
}

class ProtectedSettingsTest : public kwtest::HomeTest
{
protected:
  static std::unique_ptr<TAppStartup> Start() { return kwtest::StartWithDatabase(); }
  // The value as the settings table holds it, not as the program's list has it.
  static QString Stored(TAppStartup &s, const QString &name)
  {
    // A second list over the same table, loaded anew, sees the saved value and not one still held
    // in the program's list.
    TDBSettings raw(s.Settings().DbMain()->Query(), "settings");
    raw.Load();
    const QString v = raw.Exists(name) ? raw.GetString(name) : QString();
    // The list served only for reading; with its marks cleared it holds no change to write back.
    raw.ClearChangeMarks();
    return v;
  }
  static void WriteOlderPassword(const QString &pass)
  {
    TRegistry reg;
    ASSERT_TRUE(reg.OpenKey(TSettings::RegistryKey, true));
    reg.WriteString("SMTPPass", pass);
  }
  static bool OlderPasswordKept()
  {
    // Reads the store's file through an object of its own, so the answer is about what is on disk.
    TRegistryStore store(TRegistryStore::DefaultFilePath());
    return store.ReadValue(TSettings::RegistryKey, "SMTPPass").has_value();
  }
};

TEST_F(ProtectedSettingsTest, ASecretIsStoredProtectedAndReadBack)
{
  if (!HaveBus())
    GTEST_SKIP() << "no session bus (scripts/test provides one)";
  {
    auto s = Start();
    SetProtectedString(*s->Settings().DbMain(), "MailSMTPPass", QStringLiteral("tajne ż"));
    EXPECT_EQ(GetProtectedString(*s->Settings().DbMain(), "MailSMTPPass"), "tajne ż");
  }
  auto s = Start();
  const QString stored = Stored(*s, "MailSMTPPass");
  EXPECT_TRUE(TSecretBox::IsProtected(stored)) << stored.toStdString();
  EXPECT_FALSE(stored.contains("tajne"));
  EXPECT_EQ(GetProtectedString(*s->Settings().DbMain(), "MailSMTPPass"), "tajne ż");
  // An empty password is stored as an empty value, not as protected empty text, so IsEmpty() still
  // tells that none is set.
  SetProtectedString(*s->Settings().DbMain(), "MailSMTPPass", QString());
  EXPECT_TRUE(s->Settings().DbMain()->IsEmpty("MailSMTPPass"));
}

TEST_F(ProtectedSettingsTest, AClearPasswordOfAnEarlierVersionIsStoredProtectedOnTheNextStart)
{
  if (!HaveBus())
    GTEST_SKIP() << "no session bus (scripts/test provides one)";
  {
    auto s = Start();
    // What an earlier version left in the table.
    s->Settings().DbMain()->SetString("MailSMTPPass", "stare hasło");
  }
  auto s = Start();
  // The test itself never protects this value; the second start has to have done it.
  const QString stored = Stored(*s, "MailSMTPPass");
  EXPECT_TRUE(TSecretBox::IsProtected(stored)) << stored.toStdString();
  EXPECT_EQ(GetProtectedString(*s->Settings().DbMain(), "MailSMTPPass"), "stare hasło");
}

TEST_F(ProtectedSettingsTest, TheOlderStoresClearPasswordMovesProtectedAndIsRemoved)
{
  if (!HaveBus())
    GTEST_SKIP() << "no session bus (scripts/test provides one)";
  // Written before the first start, because the move to the database is part of the start-up.
  WriteOlderPassword("z rejestru");
  {
    auto s = Start();
    EXPECT_EQ(GetProtectedString(*s->Settings().DbMain(), "MailSMTPPass"), "z rejestru");
    EXPECT_TRUE(TSecretBox::IsProtected(Stored(*s, "MailSMTPPass")));
    EXPECT_FALSE(OlderPasswordKept());
  }
  // The whole file is searched, so the clear text may not remain under another key either.
  EXPECT_EQ(kwtest::ReadFile(TRegistryStore::DefaultFilePath().toStdString()).find("z rejestru"),
            std::string::npos);
  // The older copy is gone by now, so this value can only come from the database.
  auto s = Start();
  EXPECT_EQ(GetProtectedString(*s->Settings().DbMain(), "MailSMTPPass"), "z rejestru");
}

TEST_F(ProtectedSettingsTest, WithoutASecretServiceNothingIsStoredInTheClear)
{
  KW_WITHOUT_SECRET_SERVICE();
  WriteOlderPassword("z rejestru");
  {
    auto s = Start();
    TDBSettings &db = *s->Settings().DbMain();
    EXPECT_TRUE(db.IsEmpty("MailSMTPPass"));
    // Written out instead of using EXPECT_THROW, because the text shown to the user is checked
    // too.
    try {
      SetProtectedString(db, "MailSMTPPass", "nowe");
      ADD_FAILURE() << "stored without a keyring";
    } catch (const ESecretBoxError &e) {
      EXPECT_TRUE(e.Message().contains("magazynu haseł")) << e.Message().toStdString();
    }
    EXPECT_TRUE(db.IsEmpty("MailSMTPPass"));
  }
  auto s = Start();
  EXPECT_TRUE(Stored(*s, "MailSMTPPass").isEmpty());
  // The older store keeps its copy until it can be moved.
  EXPECT_TRUE(OlderPasswordKept());
}

} // namespace
