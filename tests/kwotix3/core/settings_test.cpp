/*
 * Checks how TSettings fills its fields from a TRegistryStore and writes them back. An object
 * loads when it is made and saves when it is destroyed, so the tests put it in a block and look at
 * the raw values through TRegistry afterwards. Some fields are only read: a change to them never
 * reaches the store. Successive stores on the same path play the part of successive program
 * starts.
 */
#include "core/settings.h"
#include "support/testenv.h"

#include <QDir>
#include <QFile>
#include <QUuid>
#include <gtest/gtest.h>

namespace {

class SettingsTest : public kwtest::HomeTest
{
protected:
  QString Path() const { return TRegistryStore::DefaultFilePath(); }
};

} // namespace

TEST_F(SettingsTest, FirstStartWritesDefaultsAndKeepsTheGuid)
{
  QString guid;
  {
    TRegistryStore store(Path());
    TSettings s(&store);
    // The count includes the start in progress, so it is 1 here and 2 for the second object below.
    EXPECT_EQ(s.IloscUruchomien, 1);
    EXPECT_TRUE(s.IsFirstStart());
    guid = s.SprzedawcaGUID;
    EXPECT_FALSE(QUuid::fromString(guid).isNull());
    EXPECT_EQ(guid, guid.toUpper());
    EXPECT_TRUE(guid.startsWith('{'));
    EXPECT_EQ(s.PageMargin, (std::array<double, 4>{15, 15, 15, 15}));
    EXPECT_EQ(s.TerminPlatnosci, 14);
    EXPECT_EQ(s.LastNumerId, -1);
    EXPECT_EQ(s.HdrFillColor, 0xBEE7DA);
  }
  {
    TRegistryStore store(Path());
    TRegistry reg(&store);
    // Other spelling of the same key.
    ASSERT_TRUE(reg.OpenKeyReadOnly("Software\\Tervane\\kwotix3\\Settings"));
    EXPECT_EQ(reg.ReadInteger("IloscUruchomien"), 1);
    EXPECT_EQ(reg.ReadString("SprzedawcaGUID"), guid);
    // The four margins are one binary value of 8-byte doubles: 4 * 8 = 32 bytes.
    EXPECT_EQ(reg.ReadBinaryData("PageMargin").size(), 32);
    EXPECT_EQ(reg.GetDataSize("PierwszeUruchomienie"), 8);
    EXPECT_EQ(reg.ReadInteger("AutoAddTowar"), 1);
    EXPECT_EQ(reg.ReadString("FontName"), "Arial");
    // Read-only values are not written.
    for (const char *n : {"SellerName", "InfoText", "SMTPPort", "SMTPPass", "ColumnWWWName"})
      EXPECT_FALSE(reg.ValueExists(n)) << n;
  }
  TRegistryStore store(Path());
  TSettings again(&store);
  EXPECT_EQ(again.IloscUruchomien, 2);
  EXPECT_EQ(again.SprzedawcaGUID, guid);
}

TEST_F(SettingsTest, StoredValuesAndOlderForms)
{
  TRegistryStore store(Path());
  {
    TRegistry reg(&store);
    reg.OpenKey(TSettings::RegistryKey, true);
    // The stored name differs from the field's, EnableCurrencyConvert, and the flag is kept as an
    // integer.
    reg.WriteInteger("CurrencyConvert", 0);
    reg.WriteString("SellerName", "Firma");
    reg.WriteInteger("PrintInfo", 0);
    reg.WriteInteger("TerminPlatnosci", 30);
    reg.WriteString("LogoWidth", "wide"); // another type: the default stays
    // The margins are the doubles' bytes as they lie in memory, one after another, in the order of
    // the array's elements.
    QByteArray margins;
    for (double d : {1.0, 2.0, 3.0, 4.0})
      margins.append(reinterpret_cast<const char *>(&d), 8);
    reg.WriteBinaryData("PageMargin", margins);
    reg.WriteFloat("DefEuStawka", 0.23);
  }
  {
    TSettings s(&store);
    EXPECT_FALSE(s.EnableCurrencyConvert);
    EXPECT_EQ(s.SellerName, "Firma");
    EXPECT_FALSE(s.PrintInfo);
    EXPECT_EQ(s.TerminPlatnosci, 30);
    EXPECT_EQ(s.LogoWidth, 50);
    EXPECT_EQ(s.PageMargin, (std::array<double, 4>{1, 2, 3, 4}));
    EXPECT_EQ(s.DefEuStawka, 0.23);
    s.SellerName = "Changed"; // not saved
    s.FontSize = 12;          // saved
  }
  TRegistry reg(&store);
  ASSERT_TRUE(reg.OpenKeyReadOnly(TSettings::RegistryKey));
  EXPECT_EQ(reg.ReadString("SellerName"), "Firma");
  EXPECT_EQ(reg.ReadInteger("FontSize"), 12);
  EXPECT_EQ(reg.ReadInteger("CurrencyConvert"), 0);
  // The string "wide" could not be read as a number, so the field kept 50, and saving then
  // replaced the string with that integer.
  EXPECT_EQ(reg.ReadInteger("LogoWidth"), 50); // a saved field is written with its type
}

TEST_F(SettingsTest, DefaultsApplyWhenTheKeyCannotBeOpened)
{
  // A folder in place of the registry file: nothing can be read or written.
  QFile::remove(Path());
  // mkpath makes a folder at the file's own path, after the file that may be there is removed.
  ASSERT_TRUE(QDir().mkpath(Path()));
  TRegistryStore store(Path());
  TSettings s(&store);
  EXPECT_EQ(s.TerminPlatnosci, 14);
  EXPECT_TRUE(s.ZaplaconoCalosc);
  EXPECT_EQ(s.FontName, "Arial");
  // The start is still counted in memory, from zero, though the count cannot be stored.
  EXPECT_EQ(s.IloscUruchomien, 1);
}

TEST_F(SettingsTest, ClearTextSmtpPasswordGoesOnceProtected)
{
  TRegistryStore store(Path());
  {
    TRegistry reg(&store);
    reg.OpenKey(TSettings::RegistryKey, true);
    reg.WriteString("SMTPPass", "secret");
  }
  bool protectedCopy = false;
  // The hook is static and so shared by every TSettings. It refers to a local variable, which is
  // why it is reset before the test ends.
  TSettings::HasProtectedSMTPPass = [&] { return protectedCopy; };
  {
    TSettings s(&store);
    EXPECT_EQ(s.SMTPPass, "secret"); // still needed to make the protected copy
  }
  // While the hook answers false, destroying s must leave the clear-text value stored; otherwise
  // the password would be lost before its protected copy exists.
  EXPECT_TRUE(store.ReadValue(TSettings::RegistryKey, "SMTPPass"));
  protectedCopy = true;
  {
    TSettings s(&store);
    EXPECT_TRUE(s.SMTPPass.isEmpty());
  }
  // A store newly made on the same path shows that the removal reached the file.
  EXPECT_FALSE(TRegistryStore(Path()).ReadValue(TSettings::RegistryKey, "SMTPPass"));
  TSettings::HasProtectedSMTPPass = nullptr;

  TRegistry reg(&store);
  reg.OpenKey(TSettings::RegistryKey, true);
  reg.WriteString("SMTPPass", "again");
  reg.CloseKey();
  TSettings s(&store);
  // The field and the stored value both go during this call, while s is still alive, and no hook
  // is needed for it.
  s.DropClearTextSMTPPass();
  EXPECT_TRUE(s.SMTPPass.isEmpty());
  EXPECT_FALSE(TRegistryStore(Path()).ReadValue(TSettings::RegistryKey, "SMTPPass"));
}
