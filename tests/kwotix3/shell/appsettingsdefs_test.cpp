/*
 * Checks the settings lists that a program start sets up: the registry list and the main
 * database's list, with their types, defaults and the values taken over from older registry
 * settings. A test that needs older values writes them before Start, because a new database is
 * seeded while it starts. Starting again over the same database then shows what was stored and
 * what is no longer taken over.
 */
#include "core/datetimeconv.h"
#include "core/dbsettingsmanager.h"
#include "core/settings.h"
#include "platform/registry.h"
#include "shell/appsettingsdefs.h"
#include "shell/appstartup.h"
#include "shell/versioninfo.h"
#include "shelltest.h"
#include "support/testenv.h"

#include <gtest/gtest.h>

#include <memory>
#include <variant>

namespace {

class AppSettingsTest : public kwtest::HomeTest
{
protected:
  static std::unique_ptr<TAppStartup> Start() { return kwtest::StartWithDatabase(); }
  // The reference points into the startup object, so it must not be used once that object is
  // reset. The main list is dereferenced without a check, so the start must have created it.
  TDBSettings &Db(TAppStartup &s) { return *s.Settings().DbMain(); }

  // Creates the key when it does not exist yet. A failed ASSERT leaves only this helper: the write
  // is skipped and the calling test carries on with the failure recorded.
  static void WriteOlderSettings(const std::function<void(TRegistry &)> &write)
  {
    TRegistry reg;
    ASSERT_TRUE(reg.OpenKey(TSettings::RegistryKey, true));
    write(reg);
    reg.CloseKey();
  }
};

TEST_F(AppSettingsTest, RegistryListGetsTheKsefLoginSwitches)
{
  auto s = Start();
  TRegSettings &m = s->Settings().RegMain();
  for (const char *b : {"KsefAUthAtStart", "KsefAutoCertAuth", "KsefLogoutAtEnd"}) {
    EXPECT_EQ(m.GetItemByName(b).DataType(), stBool) << b;
    EXPECT_FALSE(m.GetBoolean(b)) << b;
  }
  EXPECT_EQ(m.GetItemByName("KsefAuthType").DataType(), stInteger);
  EXPECT_EQ(m.GetInteger("KsefAuthType"), 0);
  EXPECT_TRUE(m.Exists("KsefLastCertTP"));
  EXPECT_TRUE(m.Exists("KsefCertFolder"));
  // A key can be declared and still hold no value, so Exists and IsEmpty are both true here.
  EXPECT_TRUE(m.IsEmpty("KsefCertFolder"));
}

TEST_F(AppSettingsTest, AFreshDatabaseHasEveryKeyWithItsTypeAndDefault)
{
  auto s = Start();
  TDBSettings &l = Db(*s);
  using V = std::variant<bool, int, double, QString, std::monostate>;
  // The alternative held in Default picks the getter used for the comparison, and std::monostate
  // means the key is declared but empty. Type is kept apart because the two do not map one to one:
  // a stDateTime default is held as a double, just like a stDouble one.
  struct Key
  {
    const char *Name;
    TDataType Type;
    V Default;
  };
  const double today = kwdt::Today();
  const Key keys[] = {
      {"ShowToolTips", stBool, true},
      {"NextTipName", stString, QString("TipSettings")},
      {"TipNewDok", stEmpty, std::monostate{}},
      {"TipSettings", stEmpty, std::monostate{}},
      {"AppVersion", stInteger, ProgramVersion().ShortVersionInfo},
      {"NewDokTyp", stInteger, 501},
      {"NewDokWaluta", stString, QString("PLN")},
      {"NewDokJezyk", stInteger, 0},
      {"NewDokOdCenBrutto", stBool, true},
      {"NewDokPodatekJakoSuma", stBool, false},
      {"NewDokRodzaj", stInteger, 0},
      {"SprzedStatus", stInteger, 0},
      {"SprzedRegon", stEmpty, std::monostate{}},
      {"SprzedKodKraju", stEmpty, std::monostate{}},
      {"SprzedPoczta", stEmpty, std::monostate{}},
      {"SprzedUrzadSkarbowy", stInteger, 0},
      {"KsefEnvironment", stEmpty, std::monostate{}},
      {"KsefProdStartDate", stDateTime, 0.0},
      {"KsefDoNotSendNoId", stBool, false},
      {"KsefDoNotSendOutUE", stBool, false},
      {"KsefDoNotSendOutCountry", stBool, false},
      {"KsefEnable", stBool, true},
      {"SprzedLogoFileName", stEmpty, std::monostate{}},
      {"SprzedLogoWidth", stInteger, 50},
      {"SprzedBGFileName", stEmpty, std::monostate{}},
      {"WyglWystawilZPrawej", stBool, false},
      {"LastDbBackupDate", stDateTime, today},
      {"DbBackupInterval", stInteger, 1},
      {"DbEnableStorage", stBool, false},
      {"DokKodKrajuWAdresie", stBool, true},
      {"DefDokScale", stDouble, 1.0},
      {"MailSMTPPort", stInteger, 587},
      {"MailSMTPPass", stEmpty, std::monostate{}},
      {"DefaultCSVTowPath", stEmpty, std::monostate{}},
  };
  for (const Key &k : keys) {
    // Names the key in each failure message, since the whole table shares the same few checks. The
    // ASSERT on Exists ends the test before a getter is called for a key that is not there.
    SCOPED_TRACE(k.Name);
    ASSERT_TRUE(l.Exists(k.Name));
    EXPECT_EQ(l.GetItemByName(k.Name).DataType(), k.Type);
    // The lambda is compiled once per alternative, and if constexpr leaves only the matching
    // getter in each copy. The types are compared exactly, so a bool default goes to GetBoolean
    // and is not taken for an int.
    std::visit(
        [&](const auto &v) {
          using T = std::decay_t<decltype(v)>;
          if constexpr (std::is_same_v<T, bool>)
            EXPECT_EQ(l.GetBoolean(k.Name), v);
          else if constexpr (std::is_same_v<T, int>)
            EXPECT_EQ(l.GetInteger(k.Name), v);
          else if constexpr (std::is_same_v<T, double>)
            EXPECT_DOUBLE_EQ(l.GetDouble(k.Name), v);
          else if constexpr (std::is_same_v<T, QString>)
            EXPECT_EQ(l.GetString(k.Name), v);
          else
            EXPECT_TRUE(l.IsEmpty(k.Name));
        },
        k.Default);
  }
  // Stored, not only declared: a later start reads them from the table.
  l.SetInteger("NewDokTyp", 380);
  // The first start has to end before the second opens the same database, and the reference l dies
  // with it. The value 380 differs from the declared default of 501, so reading 380 back proves
  // that declaring the keys again does not overwrite a stored value.
  s.reset();
  auto again = Start();
  EXPECT_EQ(Db(*again).GetInteger("NewDokTyp"), 380);
  EXPECT_DOUBLE_EQ(Db(*again).GetDateTime("LastDbBackupDate"), today);
}

TEST_F(AppSettingsTest, KeysSeededFromTheOlderSettingsTakeTheUsersValuesOnlyWhereTheDbHasNone)
{
  // Each field gets a value unlike its default, so a key reading the wrong
  // field shows.
  struct Seed
  {
    // Field is the value's name in the older registry settings and Key its name in the database.
    // They mostly differ, as with SellerName and SprzedNazwa, but MailFromName is the same in
    // both.
    const char *Field, *Key;
  };
  const Seed strings[] = {
      {"SellerName", "SprzedNazwa"},
      {"SellerAddr", "SprzedAdres"},
      {"SellerNIP", "SprzedNIP"},
      {"InfoText", "SprzedInfo"},
      {"Wystawil", "SprzedWystawil"},
      {"MiejsceWyst", "DokMiejsceWyst"},
      {"FormaPlatnosci", "DokFormaPlatnosci"},
      {"StalaUwaga", "DokStalaUwaga"},
      {"SMTPHost", "MailSMTPHost"},
      {"SMTPUser", "MailSMTPUser"},
      {"MailFromName", "MailFromName"},
      {"MailFromAddr", "MailFromAddr"},
  };
  struct BoolSeed
  {
    // The member pointer lets the test look up the field's default, so that it can seed the
    // opposite value without a second table of defaults.
    bool TSettings::*Member;
    const char *Field, *Key;
  };
  const BoolSeed bools[] = {
      {&TSettings::PrintInfo, "PrintInfo", "SprzedPrintInfo"},
      {&TSettings::VatSeller, "VatSeller", "SprzedVAT"},
      {&TSettings::VatMP, "VatMP", "SprzedVATMP"},
      {&TSettings::ZaplaconoCalosc, "ZaplaconoCalosc", "DokZaplaconoCalosc"},
      {&TSettings::EnableCurrencyConvert, "EnableCurrencyConvert", "DokCurrEnableConvert"},
      {&TSettings::PLNOnlyVAT, "PLNOnlyVAT", "DokCurrPLNOnlyVAT"},
      {&TSettings::CurrencyInHeaders, "CurrencyInHeaders", "DokCurrencyInHeaders"},
      {&TSettings::CurrencyConvertAll, "CurrencyConvertAll", "DokCurrConvertAll"},
      {&TSettings::CurrencyConvertForce2, "CurrencyConvertForce2", "DokCurrConvertForce2"},
      {&TSettings::ShowNettoBrutto, "ShowNettoBrutto", "DokShowNettoBrutto"},
      {&TSettings::DontShowEmptyPKWIU, "DontShowEmptyPKWIU", "DokDontShowEmptyPKWIU"},
      {&TSettings::ShowSymbol, "ShowSymbol", "DokShowSymbol"},
      {&TSettings::ShowWZ, "ShowWZ", "DokShowWZ"},
      {&TSettings::ShowKwotaSlownie, "ShowKwotaSlownie", "DokShowKwotaSlownie"},
      {&TSettings::ShowUwagiWord, "ShowUwagiWord", "DokShowUwagiWord"},
      {&TSettings::OrigCopyOff, "OrigCopyOff", "DokOrigCopyOff"},
      {&TSettings::OrigCopyOff2013, "OrigCopyOff2013", "DokOrigCopyOff2013"},
      {&TSettings::DataZakDostawySwitch, "DataZakDostawySwitch", "DokDataZakDostSwitch"},
      {&TSettings::DataZakDostawyAlwaysVisible, "DataZakDostawyAlwaysVisible",
       "DokDataZakDostAlwaysVisible"},
      {&TSettings::HideCurrencyInfoIfPLN, "HideCurrencyInfoIfPLN", "DokHideCurrencyInfoIfPLN"},
      {&TSettings::ShowKorDwaPodsumowania, "ShowKorDwaPodsumowania", "DokShowKorDwaPodsumowania"},
      {&TSettings::AlwaysShowSignatures, "AlwaysShowSignatures", "DokAlwaysShowSignatures"},
      {&TSettings::ShowKwotixFooter, "ShowKwotixFooter", "DokShowKwotixFooter"},
      {&TSettings::ParagonBezNabywcy, "ParagonBezNabywcy", "DokParagonBezNabywcy"},
      {&TSettings::AutoCreateNewDok, "AutoCreateNewDok", "ItfAutoCreateNewDok"},
      {&TSettings::AutoCloseMadeDok, "AutoCloseMadeDok", "ItfAutoCloseMadeDok"},
      {&TSettings::AllowForeignCurrency, "AllowForeignCurrency", "ItfAllowForeignCurrency"},
      {&TSettings::AllowForeignLanguage, "AllowForeignLanguage", "ItfAllowForeignLanguage"},
      {&TSettings::ShowDokTypeColors, "ShowDokTypeColors", "ItfShowDokTypeColors"},
      {&TSettings::SMTPUseTLS, "SMTPUseTLS", "MailSMTPUseTLS"},
  };
  const Seed ints[] = {{"TerminPlatnosci", "DokTerminPlatnosci"},
                       {"DocDblClick", "ItfDocDblClick"},
                       {"SMTPPort", "MailSMTPPort"}};
  const TSettings defaults(TSettings::DefaultsOnly);
  WriteOlderSettings([&](TRegistry &reg) {
    for (const Seed &s : strings)
      reg.WriteString(s.Field, QStringLiteral("v-%1-ż").arg(s.Field));
    // Booleans are kept in the registry as integers. Each is written as the opposite of its
    // default: a default of true is stored as 0 and must come back as false. A key that merely
    // took its default would therefore fail.
    for (const BoolSeed &b : bools)
      reg.WriteInteger(b.Field, defaults.*b.Member ? 0 : 1);
    // The integers are numbered in table order: TerminPlatnosci gets 11, DocDblClick 12 and
    // SMTPPort 13. The check below counts from 11 again, so two swapped keys would show.
    int n = 11;
    for (const Seed &i : ints)
      reg.WriteInteger(i.Field, n++);
  });
  {
    // The inner scope ends this start before the registry is changed and the same database is
    // opened again.
    auto s = Start();
    TDBSettings &l = Db(*s);
    for (const Seed &x : strings)
      EXPECT_EQ(l.GetString(x.Key), QStringLiteral("v-%1-ż").arg(x.Field)) << x.Key;
    for (const BoolSeed &b : bools)
      EXPECT_EQ(l.GetBoolean(b.Key), !(defaults.*b.Member)) << b.Key;
    int n = 11;
    for (const Seed &i : ints)
      EXPECT_EQ(l.GetInteger(i.Key), n++) << i.Key;
    // Only this key is edited in the database, while SprzedNIP stays as seeded. The second start
    // can then show both cases: a user's edit survives, and an untouched seeded value is not read
    // from the registry again.
    l.SetString("SprzedNazwa", "Własna nazwa bazy");
  }
  // The database now has its keys: a change of the older settings no longer
  // reaches them.
  WriteOlderSettings([](TRegistry &reg) {
    reg.WriteString("SellerName", "Inna firma");
    reg.WriteString("SellerNIP", "1111111111");
  });
  auto s = Start();
  EXPECT_EQ(Db(*s).GetString("SprzedNazwa"), "Własna nazwa bazy");
  EXPECT_EQ(Db(*s).GetString("SprzedNIP"), "v-SellerNIP-ż");
}

TEST_F(AppSettingsTest, ToolTipsAreOffForANewDatabaseAfter3000Starts)
{
  // The two counts lie on either side of the limit. With 2998 this start is number 2999 and the
  // tips stay on; with 2999 it is number 3000, and 3000 < 3000 is false, so they are off.
  for (int before : {2998, 2999}) {
    // Each pass needs a home of its own. In a shared one the second pass would find the database
    // of the first, with ShowToolTips already stored, and the start count would no longer decide
    // its value.
    kwtest::ScopedHome home;
    {
      TRegistry reg;
      ASSERT_TRUE(reg.OpenKey("Software\\Tervane\\kwotix3\\Main", true));
      reg.WriteInteger("StartsCount", before); // this start makes it one more
    }
    auto s = Start();
    EXPECT_EQ(s->Settings().RegMain().GetInteger("StartsCount"), before + 1);
    EXPECT_EQ(Db(*s).GetBoolean("ShowToolTips"), before + 1 < 3000) << before;
  }
}

TEST_F(AppSettingsTest, OnlyTheMainDatabaseListGetsTheApplicationKeys)
{
  TDbSettingsManager m("Software\\Tervane\\kwotix3");
  TDBSettings second(nullptr, "settings");
  // The list passed here is not the main list of the manager, so no application key may be added
  // to it.
  DefineDbSettings(m, second);
  EXPECT_EQ(second.Count(), 0);
  second.ClearChangeMarks();

  TMemorySettings direct;
  // With a null second argument there are no older settings to seed from, so keys such as
  // MailSMTPPort fall back to the defaults. The last two arguments come back unchanged as
  // AppVersion and LastDbBackupDate.
  DeclareAppDbKeys(direct, nullptr, 0, 3010, 46000);
  EXPECT_EQ(direct.GetInteger("AppVersion"), 3010);
  EXPECT_DOUBLE_EQ(direct.GetDateTime("LastDbBackupDate"), 46000);
  EXPECT_EQ(direct.GetInteger("MailSMTPPort"), 587); // the older object's own default
  // The groups come in their declaration order.
  EXPECT_EQ(direct.GetName(0), "ShowToolTips");
  EXPECT_EQ(direct.GetName(direct.Count() - 1), "DefaultCSVTowPath");
  // These pairs compare keys from different groups. They fix the order of the groups but not exact
  // positions, so a key can be added inside a group without changing them.
  EXPECT_LT(direct.IndexOf("SprzedUrzadSkarbowy"), direct.IndexOf("KsefEnvironment"));
  EXPECT_LT(direct.IndexOf("DefDokScale"), direct.IndexOf("SprzedNazwa"));
  EXPECT_LT(direct.IndexOf("SprzedWystawil"), direct.IndexOf("DokMiejsceWyst"));
}

} // namespace
