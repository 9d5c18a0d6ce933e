// Environments, their addresses and the reader of govlink's date-time texts.
#include "core/datetimeconv.h"
#include "core/exception.h"
#include "core/settingsmanager.h"
#include "documents/documenterror.h"
#include "einvoice/ksefclientparser.h"
#include "einvoice/ksefdocenvsource.h"
#include "einvoice/ksefutils.h"
#include "support/testenv.h"

#include <QDateTime>
#include <QDir>

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

namespace {

// Central European time for the tests that convert to local time.
class WarsawTime : public ::testing::Test
{
protected:
  void SetUp() override
  {
    // getenv points into the environment, which setenv may change, so the value is copied first.
    // The optional keeps "not set" apart from "set but empty" for TearDown.
    const char *tz = std::getenv("TZ");
    FSaved = tz ? std::optional<std::string>(tz) : std::nullopt;
    setenv("TZ", "Europe/Warsaw", 1);
    tzset();
  }
  void TearDown() override
  {
    if (FSaved)
      setenv("TZ", FSaved->c_str(), 1);
    else
      unsetenv("TZ");
    // The C library keeps the zone it has read, so it must be told to read the restored one.
    tzset();
  }
  // Gives the program's date-time number for a local clock time. Call it only from a test body,
  // where SetUp has already set the zone.
  static double Local(int y, int mo, int d, int h, int mi, int s, int ms = 0)
  {
    return kwdt::FromQDateTime(QDateTime(QDate(y, mo, d), QTime(h, mi, s, ms)));
  }
  std::optional<std::string> FSaved;
};

TEST(KsefEnvironments, NamesAndAddressesOfTheThreeEnvironments)
{
  EXPECT_EQ(KsefEnvironmentName("TEST"), "Testowe");
  EXPECT_EQ(KsefEnvironmentName("DEMO"), "Przedprodukcyjne (demo)");
  EXPECT_EQ(KsefEnvironmentName("PROD"), "Produkcyjne");
  EXPECT_EQ(KsefQrBaseUrl("TEST"), "https://qr-test.ksef.mf.gov.pl/");
  EXPECT_EQ(KsefQrBaseUrl("DEMO"), "https://qr-demo.ksef.mf.gov.pl/");
  EXPECT_EQ(KsefQrBaseUrl("PROD"), "https://qr.ksef.mf.gov.pl/");
  EXPECT_EQ(KsefAppBaseUrl("TEST"), "https://ap-test.ksef.mf.gov.pl/");
  EXPECT_EQ(KsefAppBaseUrl("DEMO"), "https://ap-demo.ksef.mf.gov.pl/");
  EXPECT_EQ(KsefAppBaseUrl("PROD"), "https://ap.ksef.mf.gov.pl/");

  // The names are matched exactly: other letter case, an empty text and a trailing space are
  // refused.
  for (const char *bad : {"demo", "", "Prod", "TEST "}) {
    SCOPED_TRACE(bad);
    // The three functions share one signature, so each bad name is tried on all of them and must
    // give the same message, ending in the name as it was passed.
    for (auto f : {&KsefEnvironmentName, &KsefQrBaseUrl, &KsefAppBaseUrl}) {
      try {
        f(QString::fromUtf8(bad));
        ADD_FAILURE() << "no exception";
      } catch (const Exception &e) {
        EXPECT_EQ(e.Message(), QString::fromUtf8("Nieprawidłowy wyróżnik środowiska KSeF: ") + bad);
      }
    }
  }
}

TEST(KsefEnvironments, AddressSettingsReplaceTheDefaultsOnlyWithHttps)
{
  kwtest::ScopedHome home;
  TRegistryStore store(QString::fromStdString((home.config() / "registry.json").string()));
  TSettingsManager m("Software\\Tervane\\kwotix3", &store);
  m.InitAndLoad();
  // The settings manager is global while this one lives on the test's stack, so the earlier one is
  // kept and put back before the test returns.
  TSettingsManager *before = SettingsManager();
  SetSettingsManager(&m);
  DefineKsefAddressSettings(m.RegMain());
  // Declaring the settings writes the default address into the registry, where a user can change
  // it.
  EXPECT_EQ(m.RegMain().GetString("KsefQrBaseUrlDEMO"), "https://qr-demo.ksef.mf.gov.pl/");
  EXPECT_EQ(KsefQrBaseUrl("DEMO"), "https://qr-demo.ksef.mf.gov.pl/");

  m.RegMain().SetString("KsefQrBaseUrlTEST", "https://127.0.0.1:8443/qr");
  m.RegMain().SetString("KsefAppBaseUrlTEST", "http://127.0.0.1/");
  // The value was set without a final slash; the function adds it, so callers can append a path
  // directly.
  EXPECT_EQ(KsefQrBaseUrl("TEST"), "https://127.0.0.1:8443/qr/");
  EXPECT_EQ(KsefAppBaseUrl("TEST"), "https://ap-test.ksef.mf.gov.pl/") << "plain http is refused";
  // A value already set is kept by a second declaration.
  DefineKsefAddressSettings(m.RegMain());
  EXPECT_EQ(KsefQrBaseUrl("TEST"), "https://127.0.0.1:8443/qr/");
  SetSettingsManager(before);
}

TEST(KsefEnvironments, DocumentsTakeTheConfiguredVerificationAddress)
{
  kwtest::ScopedHome home;
  TRegistryStore store(QString::fromStdString((home.config() / "registry.json").string()));
  TSettingsManager m("Software\\Tervane\\kwotix3", &store);
  m.InitAndLoad();
  TSettingsManager *before = SettingsManager();
  SetSettingsManager(&m);
  // The documents reach the settings through this object. It is local too, so the global pointer
  // to it is cleared at the end, before the object goes away.
  TKsefConfiguredDocEnv env;
  SetKsefDocEnv(&env);
  m.RegMain().SetString("KsefQrBaseUrlTEST", "https://127.0.0.1:8443/qr");
  EXPECT_EQ(KsefDocEnv().QrBaseUrl("TEST"), "https://127.0.0.1:8443/qr/");
  // Nothing was set for PROD and this test does not declare the address settings, yet the default
  // address still comes back.
  EXPECT_EQ(KsefDocEnv().QrBaseUrl("PROD"), "https://qr.ksef.mf.gov.pl/");
  // Through the document interface an unknown environment surfaces as a document error.
  EXPECT_THROW(KsefDocEnv().QrBaseUrl("XYZ"), EDocumentError);
  SetKsefDocEnv(nullptr);
  SetSettingsManager(before);
}

TEST_F(WarsawTime, IsoTextsBecomeLocalTimeAndOthersAreReadAsTheyStand)
{
  // The parser must outlive the loop, as the format settings below are a reference obtained from
  // it.
  const TKsefClientParser parser;
  const TFormatSettings &fs = parser.KsefFS();
  // An expected 0 means the text cannot be read. With "-0130", 12:34:56 is 14:04:56 in UTC and
  // 16:04:56 in Warsaw summer time. Note the difference between the forms: after a space the
  // seconds may be left out, after a "T" they may not.
  struct Case
  {
    const char *Text;
    double Expected;
  } cases[] = {
      {"2025-10-08T12:34:56Z", Local(2025, 10, 8, 14, 34, 56)},
      {"2025-10-08T12:34:56", Local(2025, 10, 8, 14, 34, 56)}, // no zone: UTC
      {"2025-10-08t12:34:56Z", Local(2025, 10, 8, 14, 34, 56)},
      {"2025-01-15T12:00:00+01:00", Local(2025, 1, 15, 12, 0, 0)}, // winter time
      {"2025-10-08T12:34:56-0130", Local(2025, 10, 8, 16, 4, 56)},
      {"2025-10-08 12:34:56", Local(2025, 10, 8, 12, 34, 56)}, // local, not converted
      {"2025-10-08 12:34", Local(2025, 10, 8, 12, 34, 0)},
      {"2025-10-08", Local(2025, 10, 8, 0, 0, 0)},
      {"2025-10-08T12:34", 0},
      {"2025-13-01T00:00:00Z", 0},
      {"2025-02-30T00:00:00Z", 0},
      {"2025-10-08 25:00:00", 0},
      {"", 0},
      {"garbage", 0},
  };
  // The numbers count days, so 1e-9 allows less than a tenth of a millisecond.
  for (const Case &c : cases)
    EXPECT_NEAR(ParseKsefDateTime(QString::fromUtf8(c.Text), fs), c.Expected, 1e-9) << c.Text;
}

TEST(KsefDates, OffsetsAndFractionsGiveTheSameInstant)
{
  // All four are results in UTC, so no time zone has to be set for this test.
  double a = 0, b = 0, c = 0, d = 0;
  ASSERT_TRUE(ParseIso8601DateTime("2025-10-08T12:34:56.123+02:00", a));
  ASSERT_TRUE(ParseIso8601DateTime("2025-10-08T12:34:56.123+0200", b));
  ASSERT_TRUE(ParseIso8601DateTime("2025-10-08T10:34:56.123Z", c));
  ASSERT_TRUE(ParseIso8601DateTime("2025-10-08T14:34:56.123+02", d));
  EXPECT_NEAR(a, c, 1e-10);
  EXPECT_NEAR(b, c, 1e-10);
  // 14:34:56.123 at "+02" is 12:34:56.123 in UTC, two hours after c; taking away 2/24 of a day
  // must therefore give c.
  EXPECT_NEAR(d - 2.0 / 24, c, 1e-10) << "\"+02\" is two hours";
  const double base = kwdt::FromQDateTime(QDateTime(QDate(2025, 10, 8), QTime(10, 34, 56)));
  // Times 86400 turns the difference from days into seconds, which leaves just the fraction.
  EXPECT_NEAR((c - base) * 86400, 0.123, 1e-6);
  double micro = 0;
  ASSERT_TRUE(ParseIso8601DateTime("2025-10-08T10:34:56.123456Z", micro));
  EXPECT_NEAR((micro - base) * 86400, 0.123456, 1e-6);

  // Starts at a value other than 0 to show that a failed read resets the result instead of leaving
  // it alone. The text refused next uses a space for the "T", a form that ParseKsefDateTime
  // accepts.
  double v = 5;
  EXPECT_FALSE(ParseIso8601DateTime("2025-10-08 12:34:56", v));
  EXPECT_EQ(v, 0);
  EXPECT_FALSE(ParseIso8601DateTime("25-10-08T12:34:56Z", v)) << "date part too short";
  EXPECT_FALSE(ParseIso8601DateTime("2025-1x-08T12:34:56Z", v)) << "month not a number";
  EXPECT_FALSE(ParseIso8601DateTime("2025-10-08T12:3x:56Z", v)) << "minutes not a number";
}

TEST(KsefDates, TheClientFolderIsGovlinksDataFolder)
{
  kwtest::ScopedHome home;
  // The paths are held by the tool, so they have to be worked out again after the home folder has
  // been switched.
  KsefClientPathTool().RefreshPaths();
  EXPECT_EQ(KsefClientPathTool().LocalAppData(),
            QString::fromStdString((home.data() / "Tervane" / "govlink").string()) + "/");
  EXPECT_FALSE(QDir(KsefClientPathTool().LocalAppData()).exists()) << "reading creates nothing";
}

} // namespace
