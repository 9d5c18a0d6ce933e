#include "core/exception.h"
#include "core/settingsmanager.h"
#include "core/vatcheck.h"
#include "platform/registry.h"

#include "support/standin.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <chrono>

namespace {

// Blanks and hyphens go and letters become capitals before the prefix is sought, so "de
// 123-456-789" splits into DE and 123456789. A prefix is two letters at the very start: "1DE23"
// and the single "D" have none and stay whole, and in "ATU12345678" the U belongs to the rest.
TEST(VatPrefix, ReductionAndCountryTests)
{
  struct Case
  {
    const char *number, *prefix, *rest;
  } cases[] = {
      {"de 123-456-789", "DE", "123456789"},
      {"123456789", "", "123456789"},
      {"PL526-025-02-74", "PL", "5260250274"},
      {"1DE23", "", "1DE23"},
      {"ATU12345678", "AT", "U12345678"},
      {"D", "", "D"},
      {"", "", ""},
  };
  for (const Case &c : cases) {
    EXPECT_EQ(ExtractVatCountryPrefix(c.number), c.prefix) << c.number;
    EXPECT_EQ(StripVatCountryPrefix(c.number), c.rest) << c.number;
  }
  EXPECT_EQ(ExtractVatCountryPrefix(QString::fromUtf8("Śl 12")), "SL"); // folded letters count

  // Codes are matched exactly, in capitals. Greece is EL for VAT, and its ISO code GR counts only
  // when the second argument allows it.
  for (const char *eu : {"AT", "DE", "EL", "PL", "XI", "SE", "HR"})
    EXPECT_TRUE(IsEuCountryCode(eu, false)) << eu;
  for (const char *other : {"GR", "GB", "CH", "NO", "pl", "", "DEU"})
    EXPECT_FALSE(IsEuCountryCode(other, false)) << other;
  EXPECT_TRUE(IsEuCountryCode("GR", true));

  QStringList lines = {"DE  Niemcy", "PL  Polska", "XX", "FR  Francja"};
  EXPECT_EQ(IndexOfCountryCode("PL", lines), 1);
  EXPECT_EQ(IndexOfCountryCode("fr", lines), 3);
  // The first two letters decide, so PLN finds the PL line. A line that holds a code and nothing
  // more, like XX, is not found even by that code.
  EXPECT_EQ(IndexOfCountryCode("PLN", lines), 1);
  EXPECT_EQ(IndexOfCountryCode("XX", lines), -1);
  EXPECT_EQ(IndexOfCountryCode("", lines), -1);
  EXPECT_EQ(IndexOfCountryCode("CZ", lines), -1);

  // Accepted codes have 8 or 11 characters in capitals. Digits may stand from the seventh
  // character on, as in ABCDEF12, but not among the first six, as in BREX1LPW.
  for (const char *ok : {"BREXPLPW", "PKOPPLPW", "BPKOPLPWXXX", "DEUTDEFF500", "ABCDEF12"})
    EXPECT_TRUE(IsValidSwiftCode(ok)) << ok;
  for (const char *bad :
       {"breXPLPW", "BREXPLP", "BREXPLPWX", "BREX1LPW", "BREXPLpw", "", "BREXPLPW12345"})
    EXPECT_FALSE(IsValidSwiftCode(bad)) << bad;
}

class ViesTest : public ::testing::Test
{
protected:
  void SetUp() override
  {
    Saved = ViesSettings();
    ViesSettings().Endpoint = QString::fromStdString(Vies.BaseUrl()) + "/services/checkVatService";
    ViesSettings().WsdlAddress = QString::fromStdString(Vies.BaseUrl()) + "/checkVatService.wsdl";
    ViesSettings().CaFile = QString::fromStdString(Vies.CaFile());
    ViesSettings().TimeoutMs = 10000;
  }
  void TearDown() override { ViesSettings() = Saved; }
  size_t Requests() const { return Vies.Journal().size(); }

  // A member rather than a local, so that a fresh server with an empty journal is running before
  // SetUp reads its address.
  kwtest::StandIn Vies{"vies.py", {.Tls = true, .ExtraArgs = {"--delay", "4"}}};
  TViesSettings Saved;
};

TEST_F(ViesTest, AsksTheServiceWithTheReducedNumber)
{
  EXPECT_EQ(CheckVatNumberVies(" de 123-456-789 ", "DE"), 0);
  auto journal = Vies.Journal();
  // The later checks index the journal, so a wrong count has to stop the test here.
  ASSERT_EQ(journal.size(), 1u);
  EXPECT_NE(journal[0].find("<tns1:countryCode>DE</tns1:countryCode>"), std::string::npos);
  EXPECT_NE(journal[0].find("<tns1:vatNumber>123456789</tns1:vatNumber>"), std::string::npos);

  EXPECT_EQ(CheckVatNumberVies("123456789", "DE"), 0); // no prefix: the country's
  EXPECT_EQ(CheckVatNumberVies("DE111111111", "DE"), 1);
  EXPECT_EQ(CheckVatNumberVies("094259216", "GR"), 0); // asked as EL
  journal = Vies.Journal();
  ASSERT_EQ(journal.size(), 4u);
  // The fourth request is the Greek one: GR given as the country goes out as EL.
  EXPECT_NE(journal[3].find("<tns1:countryCode>EL</tns1:countryCode>"), std::string::npos);
}

// The program's address of the service is a setting, taken only when https.
TEST_F(ViesTest, TheAddressSettingReplacesTheEndpointOnlyWithHttps)
{
  QTemporaryDir dir;
  // The registry is a file in a temporary directory, which keeps the user's own settings out of
  // the test.
  TRegistryStore store(dir.filePath("registry.json"));
  TSettingsManager m("Software\\Tervane\\kwotix3", &store);
  m.InitAndLoad();
  TSettingsManager *before = SettingsManager();
  SetSettingsManager(&m);
  const QString standIn = ViesSettings().Endpoint;
  // With a dead address as the fallback, an answer can only have come through the setting.
  ViesSettings().Endpoint = "https://127.0.0.1:1"; // nothing answers there
  m.RegMain().SetString("ViesServiceUrl", standIn);
  EXPECT_EQ(ViesServiceAddress(), standIn);
  EXPECT_EQ(CheckVatNumberVies("DE123456789", "DE"), 0);
  EXPECT_EQ(CheckVatNumberVies("DE111111111", "DE"), 1) << "asked again there";
  EXPECT_EQ(Requests(), 2u);
  // An address must be https and name a host; otherwise the setting is ignored and the fallback
  // endpoint is used.
  for (const char *refused : {"http://127.0.0.1:9/", "https://", "  ", "file:///etc/passwd"}) {
    m.RegMain().SetString("ViesServiceUrl", refused);
    EXPECT_EQ(ViesServiceAddress(), "https://127.0.0.1:1") << refused;
  }
  // The manager is a local object, so the global pointer must leave it before the test ends.
  SetSettingsManager(before);
}

TEST_F(ViesTest, NumbersThatCannotBeCheckedAreNotSent)
{
  // The prefix in the number must agree with the country, so DE with PL gives 2. GR written as a
  // prefix also gives 2, although a bare number with the country GR is asked as EL.
  struct Case
  {
    const char *number, *country;
    int result;
  } cases[] = {
      {"DE123456789", "PL", 2}, {"GR094259216", "GR", 2}, {"GB123456789", "GB", 2},
      {"CH123456789", "CH", 2}, {"123", "US", 2},         {"   ", "DE", -1},
      {"", "PL", -1},
  };
  for (const Case &c : cases)
    EXPECT_EQ(CheckVatNumberVies(c.number, c.country), c.result) << c.number;
  // The results alone would not prove that the service was left alone; the empty journal does.
  EXPECT_EQ(Requests(), 0u);
}

TEST_F(ViesTest, FailuresReachTheCallerAsErrors)
{
  try {
    CheckVatNumberVies("DEFAULT", "DE"); // the stand-in faults on "FAULT"
    FAIL() << "no error for a SOAP fault";
  } catch (const Exception &e) {
    EXPECT_TRUE(e.Message().contains("INVALID_INPUT")) << e.what();
  }
  EXPECT_THROW(CheckVatNumberVies("DEGARBAGE", "DE"), Exception);

  // Transport failures say why in Polish, the transport's own text and the
  // address after that.
  const QString endpoint = ViesSettings().Endpoint;
  auto failure = [](const char *number) {
    try {
      CheckVatNumberVies(number, "DE");
    } catch (const Exception &e) {
      return e.Message();
    }
    return QString("no error");
  };
  // The endpoint is a copy taken at the start, so changing the setting later does not change what
  // is expected.
  auto expectReason = [&endpoint](const QString &message, const char *reason) {
    const QString start = QString("Brak połączenia z usługą VIES: ") + reason + " (";
    EXPECT_TRUE(message.startsWith(start)) << message.toStdString();
    EXPECT_TRUE(message.endsWith("). Adres: " + endpoint)) << message.toStdString();
    // The closing "). Adres: " takes 10 characters, so exceeding the sum with 12 means that at
    // least three characters of detail stand in the brackets.
    EXPECT_GT(message.size(), start.size() + 12 + endpoint.size()) << "the detail is kept";
  };

  // A slow service ends with an error within the time-out.
  ViesSettings().TimeoutMs = 800;
  auto start = std::chrono::steady_clock::now();
  expectReason(failure("DESLOW"), "przekroczono czas oczekiwania na odpowiedź serwera");
  // The limit is well above the 800 ms time-out, to allow for a slow machine, yet still shows that
  // the call did not wait on.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(3));

  // TLS is verified: without the stand-in's CA the peer is not trusted.
  ViesSettings().TimeoutMs = 5000;
  ViesSettings().CaFile.clear();
  expectReason(failure("DE123456789"), "certyfikat serwera nie został potwierdzony");

  // A dead server.
  ViesSettings().CaFile = QString::fromStdString(Vies.CaFile());
  Vies.Stop();
  start = std::chrono::steady_clock::now();
  expectReason(failure("DE123456789"), "nie można połączyć się z serwerem");
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(6));

  // A local file must not be read as if it were the service's answer.
  ViesSettings().Endpoint = "file:///etc/passwd";
  EXPECT_THROW(CheckVatNumberVies("DE123456789", "DE"), Exception);
}

TEST_F(ViesTest, ServiceFromItsWsdlGivesTheFullAnswer)
{
  // Passing true makes the client fetch the WSDL first; passing false below does without. One GET
  // and two calls make the three requests counted at the end.
  auto service = GetVatCheckService(true);
  checkVatResponse r = service->CheckVat({"DE", "123456789"});
  EXPECT_TRUE(r.valid);
  EXPECT_EQ(r.countryCode, "DE");
  EXPECT_EQ(r.vatNumber, "123456789");
  EXPECT_EQ(r.requestDate, QDate(2026, 1, 15));
  ASSERT_TRUE(r.name);
  EXPECT_EQ(*r.name, "Firma Testowa GmbH");
  EXPECT_EQ(r.address.value_or(""), "Hauptstr. 1\nBerlin");

  checkVatResponse invalid = GetVatCheckService(false)->CheckVat({"DE", "1"});
  EXPECT_FALSE(invalid.valid);
  // A nil element becomes an unset optional, not an empty text.
  EXPECT_FALSE(invalid.name); // nil
  auto journal = Vies.Journal();
  ASSERT_EQ(journal.size(), 3u);
  EXPECT_NE(journal[0].find("\"method\": \"GET\""), std::string::npos);
}

} // namespace
