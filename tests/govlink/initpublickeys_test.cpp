// "publickeys" and "init" of the real program against the KSeF stand-in.
#include "govlink/govlinktest.h"
#include "support/standin.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <nlohmann/json.hpp>

namespace {

namespace fs = std::filesystem;
using gltest::Contains;

const char *kXsdPath = "/wzor/2025/06/25/13775/schemat.xsd";
// The configured service address already ends in "/v2/". This is the full path as the journal
// records it, so the prefix is repeated here.
const char *kKeysPath = "/v2/security/public-key-certificates";

class InitAndPublicKeys : public gltest::GovlinkTest
{
protected:
  kwtest::StandIn Ksef{"ksef.py", {.Tls = true}};

  std::string Config(bool trustTestCa = true) const
  {
    std::string c = "ENV=test\nIDENTIFIER=1234567890\nKSEFURLTEST=" + Ksef.BaseUrl() +
                    "/v2/\nXSDURL=" + Ksef.BaseUrl() + kXsdPath + "\n";
    if (trustTestCa)
      c += "CAFILE=" + Ksef.CaFile() + "\n";
    return c;
  }
  void Scenario(const std::string &json)
  {
    kwtest::WriteFile(Ksef.StateDir() / "scenario.json", json);
  }
  fs::path Keys() const { return DataFolder() / "keys" / "test"; }
  fs::path Xsd() const { return DataFolder() / "xsd" / "schemat-FA(3)-v1-0E.xsd"; }
  // Counts journal lines, each adding at most one. The closing quote is part of the searched text,
  // so a longer path that merely begins with this one is not counted. Counts are cumulative within
  // a test; loops take a count beforehand and compare the difference.
  size_t Requests(const std::string &path) const
  {
    size_t n = 0;
    for (const std::string &line : Ksef.Journal())
      n += Contains(line, "\"path\": \"" + path + "\"");
    return n;
  }
  static std::string Golden(const char *name)
  {
    return kwtest::ReadFile(kwtest::DataDir() / "govlink" / name);
  }
  // The schema copy in the source tree is the reference for both the downloaded and the fallback
  // file. Its name uses underscores where the file in the data folder uses hyphens.
  static std::string ShippedXsd()
  {
    return kwtest::ReadFile(kwtest::SourceDir() / "govlink/schemas/FA/schemat_FA(3)_v1-0E.xsd");
  }
};

TEST_F(InitAndPublicKeys, PublicKeysAreChosenByCertificateEndAndWritten)
{
  WriteConfig(Config());
  // Entry 0 claims a long validity in the list but its certificate ends first.
  Scenario(R"({"publicKeys": [
      {"usage": ["SymmetricKeyEncryption"], "validDays": 10, "listedDays": 900},
      {"usage": ["SymmetricKeyEncryption"], "validDays": 90},
      {"usage": ["KsefTokenEncryption"], "validDays": 30}]})");
  auto r = Run({"publickeys"});
  ASSERT_EQ(r.ExitCode, 0) << r.Output;
  // The match is literal, including the double space before "encryption" in the second entry.
  EXPECT_TRUE(Contains(r.Output, "Public keys downloaded successfully to:\n"
                                 " - key for KSeF token encryption - " +
                                     (Keys() / "tok_pubkey.pem").string() +
                                     "\n - key for symmetric key  encryption - " +
                                     (Keys() / "sym_pubkey.pem").string() + "\n"))
      << r.Output;
  EXPECT_TRUE(r.Output.ends_with("\n.\n")) << r.Output;
  // Entry 1 (90 days) must win over entry 0 (10 days). A choice made by the listed validity would
  // take entry 0 with its 900 days, and this comparison would fail.
  EXPECT_EQ(kwtest::ReadFile(Keys() / "sym_pubkey.crt"),
            kwtest::ReadFile(Ksef.StateDir() / "keys" / "1.pem"));
  EXPECT_EQ(kwtest::ReadFile(Keys() / "tok_pubkey.crt"),
            kwtest::ReadFile(Ksef.StateDir() / "keys" / "2.pem"));
  EXPECT_TRUE(
      kwtest::ReadFile(Keys() / "sym_pubkey.pem").starts_with("-----BEGIN PUBLIC KEY-----"));
  // A missing result file is compared as an empty string, so the optional is never dereferenced
  // while empty.
  EXPECT_EQ(ResultFile().value_or(""), Golden("output-publickeys.json"));

  // Must be an ASSERT: it stops the test before the next line indexes a journal that might be
  // empty.
  ASSERT_EQ(Requests(kKeysPath), 1u);
  EXPECT_FALSE(Contains(Ksef.Journal()[0], "Authorization")) << "the key list needs no token";
}

TEST_F(InitAndPublicKeys, PlainHttpServiceAddressIsRefusedBeforeAnyRequest)
{
  kwtest::StandIn plain{"ksef.py"};
  WriteConfig("ENV=test\nIDENTIFIER=1234567890\nKSEFURLTEST=" + plain.BaseUrl() + "/v2/\n");
  auto r = Run({"publickeys"});
  EXPECT_EQ(r.ExitCode, 1) << r.Output;
  auto result = ResultFile();
  ASSERT_TRUE(result.has_value()) << r.Output;
  EXPECT_TRUE(Contains(*result, "\"status\": \"error\"")) << *result;
  EXPECT_TRUE(Contains(*result, "the KSeF service address must use https: http://")) << *result;
  EXPECT_TRUE(plain.Journal().empty()) << "nothing may be sent without TLS";
  EXPECT_FALSE(fs::exists(Keys() / "sym_pubkey.pem"));
}

TEST_F(InitAndPublicKeys, FailedKeyDownloadsAreReportedAndWriteNoKey)
{
  struct Case
  {
    const char *Name;
    const char *Scenario;
    bool TrustTestCa;
    // The expected texts are searched in the raw JSON of the result file. A service reply quoted
    // there sits inside a JSON string, so its quotes carry a backslash, written here as \\\".
    const char *Error;
  };
  const Case cases[] = {
      {"service exception", R"({"publicKeysStatus": 400})", true,
       "Cannot download public keys: retrieving public keys failed with status code 400 and "
       "response {\\\"exception\\\":{\\\"exceptionDetailList\\\":[{\\\"exceptionCode\\\":21000,"},
      {"server error with the service's record", R"({"publicKeysStatus": 503})", true,
       "retrieving public keys failed with status code 503 and response "
       "{\\\"exception\\\":{\\\"exceptionDetailList\\\":[{\\\"exceptionCode\\\":21000,"},
      {"server error without record", R"({"publicKeysStatus": 503, "publicKeysBody": "busy"})",
       true, "retrieving public keys failed with status code 503 and response null"},
      {"empty list", R"({"publicKeys": []})", true,
       "Cannot download public keys: no public key certificates returned by API"},
      {"peer not trusted", "{}", false,
       "Cannot download public keys: retrieving public keys failed: "},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.Name);
    // The config, the result and the keys all live in this folder. Clearing it keeps an earlier
    // case's result from satisfying the checks, and it has to come before the config is written.
    fs::remove_all(DataFolder());
    WriteConfig(Config(c.TrustTestCa));
    Scenario(c.Scenario);
    auto r = Run({"publickeys"});
    EXPECT_EQ(r.ExitCode, 1) << r.Output;
    auto result = ResultFile();
    // An ASSERT, since reading an empty optional is undefined. It leaves the whole test, so later
    // cases do not run after such a failure.
    ASSERT_TRUE(result.has_value()) << r.Output;
    EXPECT_TRUE(Contains(*result, c.Error)) << *result;
    EXPECT_TRUE(Contains(*result, "\"status\": \"error\"")) << *result;
    EXPECT_FALSE(fs::exists(Keys() / "sym_pubkey.pem"));
    EXPECT_FALSE(fs::exists(Keys() / "tok_pubkey.pem"));
    // Only this case has its complete result compared. The conversion to std::string matters,
    // because == on two char pointers would compare addresses.
    if (std::string(c.Name) == "service exception") {
      EXPECT_EQ(*result, Golden("output-publickeys-error.json"));
    }
  }
}

TEST_F(InitAndPublicKeys, UndecodableRepliesEndInTheErrorPath)
{
  // 100000 opening and 100000 closing brackets: balanced, valid JSON whose only trouble is its
  // depth.
  const std::string deep = std::string(100000, '[') + std::string(100000, ']');
  struct Case
  {
    const char *Name;
    std::string Body;
  };
  // The largest double is about 1.8e308, so 1e400 is valid JSON text that no double can hold.
  const Case cases[] = {
      {"number beyond a double in a known field", R"([{"certificate":1e400,"usage":[]}])"},
      {"number beyond a double under an unknown key",
       R"([{"certificate":"AAAA","usage":[],"extra":{"n":-1e400}}])"},
      {"nested too deep", "[{\"certificate\":\"AAAA\",\"usage\":" + deep + "}]"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.Name);
    fs::remove_all(DataFolder());
    WriteConfig(Config());
    // The reply travels as an escaped string, so the scenario file itself stays valid JSON and the
    // oversized number or deep nesting reaches only the program.
    Scenario(nlohmann::json{{"publicKeysBody", c.Body}}.dump());
    auto r = Run({"publickeys"});
    // The message is capped because the output could repeat the 200000 character reply.
    EXPECT_EQ(r.ExitCode, 1) << r.Output.substr(0, 2000);
    auto result = ResultFile();
    ASSERT_TRUE(result.has_value()) << r.Output.substr(0, 2000);
    EXPECT_TRUE(Contains(*result, "\"status\": \"error\"")) << *result;
    EXPECT_TRUE(Contains(*result, "Cannot download public keys: ")) << *result;
    EXPECT_FALSE(fs::exists(Keys() / "sym_pubkey.pem"));
  }
}

TEST_F(InitAndPublicKeys, InitMakesKeyKeysAndSchemaOnceAndThenOnlyChecks)
{
  WriteConfig(Config());
  auto first = RunWithOwnKeyring({"init"});
  ASSERT_EQ(first.ExitCode, 0) << first.Output;
  for (const char *line :
       {"Encryption key generated and stored", "Public keys not found, downloading...",
        "Public keys downloaded successfully to:"})
    EXPECT_TRUE(Contains(first.Output, line)) << line << "\n" << first.Output;
  EXPECT_TRUE(Contains(first.Output, "XSD file downloaded successfully to: " + Xsd().string()))
      << first.Output;
  EXPECT_FALSE(Contains(first.Output, "Using identifier")) << "init takes no identifier";
  // Equal content alone would not tell a download from the fallback copy; the output line above
  // and the request count below do.
  EXPECT_EQ(kwtest::ReadFile(Xsd()), ShippedXsd());
  EXPECT_TRUE(fs::exists(Keys() / "sym_pubkey.pem"));
  EXPECT_TRUE(fs::exists(Keys() / "tok_pubkey.pem"));
  EXPECT_EQ(ResultFile().value_or(""), Golden("output-init.json"));
  EXPECT_EQ(Requests(kKeysPath), 1u);
  EXPECT_EQ(Requests(kXsdPath), 1u);

  // This run starts a new keyring daemon, yet must find the first run's key: both runs share the
  // test's HOME and unlock with the same password.
  auto second = RunWithOwnKeyring({"init"});
  ASSERT_EQ(second.ExitCode, 0) << second.Output;
  EXPECT_TRUE(Contains(second.Output, "Encryption key is already stored in keystore"))
      << second.Output;
  EXPECT_TRUE(Contains(second.Output, "Public keys already exist.")) << second.Output;
  EXPECT_FALSE(Contains(second.Output, "XSD file downloaded")) << second.Output;
  // The count includes the first run, so a total still at 1 means the second run sent no request.
  EXPECT_EQ(Requests(kKeysPath), 1u) << "nothing is downloaded again";
  EXPECT_EQ(Requests(kXsdPath), 1u);
  EXPECT_EQ(ResultFile().value_or(""), Golden("output-init.json"));
}

TEST_F(InitAndPublicKeys, InitFetchesTheKeysAgainOnceTheirCertificateHasExpired)
{
  struct Case
  {
    const char *Name;
    const char *Expired;    // the list the first init stores
    const char *Successor;  // the list once the service has published the successor
    int SymEntry, TokEntry; // entries of the second list the key files then hold
  };
  const Case cases[] = {
      {"one certificate for both usages",
       R"({"publicKeys": [{"usage": ["SymmetricKeyEncryption", "KsefTokenEncryption"],
          "validDays": 0}]})",
       R"({"publicKeys": [{"usage": ["SymmetricKeyEncryption", "KsefTokenEncryption"],
          "validDays": 400}]})",
       0, 0},
      {"only the token key expired",
       R"({"publicKeys": [{"usage": ["SymmetricKeyEncryption"], "validDays": 400},
          {"usage": ["KsefTokenEncryption"], "validDays": 0}]})",
       R"({"publicKeys": [{"usage": ["SymmetricKeyEncryption"], "validDays": 400},
          {"usage": ["KsefTokenEncryption"], "validDays": 400}]})",
       0, 1},
  };
  auto served = [this](int entry) {
    return kwtest::ReadFile(Ksef.StateDir() / "keys" / (std::to_string(entry) + ".pem"));
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.Name);
    fs::remove_all(DataFolder());
    WriteConfig(Config());
    Scenario(c.Expired);
    // The second case starts with the first case's requests already in the journal.
    const size_t before = Requests(kKeysPath);
    auto first = RunWithOwnKeyring({"init"});
    ASSERT_EQ(first.ExitCode, 0) << first.Output;
    // Taken from the program's own copy before the next init overwrites it.
    const std::string expired = kwtest::ReadFile(Keys() / "tok_pubkey.crt");

    // The service has published the successor; the stored key is left behind.
    Scenario(c.Successor);
    auto second = RunWithOwnKeyring({"init"});
    ASSERT_EQ(second.ExitCode, 0) << second.Output;
    EXPECT_TRUE(Contains(second.Output, "Public keys expired, downloading...")) << second.Output;
    // One request for each of the two inits, so a single fetch must renew both keys.
    EXPECT_EQ(Requests(kKeysPath), before + 2);
    // Guards the next check: were the served certificate unchanged, a program that kept its old
    // file would pass too.
    EXPECT_NE(served(c.TokEntry), expired);
    EXPECT_EQ(kwtest::ReadFile(Keys() / "tok_pubkey.crt"), served(c.TokEntry));
    EXPECT_EQ(kwtest::ReadFile(Keys() / "sym_pubkey.crt"), served(c.SymEntry));

    // Still valid: nothing is asked again.
    auto third = RunWithOwnKeyring({"init"});
    EXPECT_TRUE(Contains(third.Output, "Public keys already exist.")) << third.Output;
    EXPECT_EQ(Requests(kKeysPath), before + 2);
  }
}

TEST_F(InitAndPublicKeys, InitWritesTheShippedSchemaWhenTheDownloadIsRefusedOrFails)
{
  struct Case
  {
    const char *Name;
    const char *Scenario;
    std::string XsdUrl; // empty: the stand-in's
    const char *Error;
  };
  const Case cases[] = {
      {"altered schema",
       R"({"xsdBody": "<xsd:schema xmlns:xsd=\"http://www.w3.org/2001/XMLSchema\"/>"})", "",
       "is not the official FA(3) schema"},
      {"no content", R"({"xsdStatus": 204})", "", "downloading XSD failed with status code 204"},
      {"not found", R"({"xsdStatus": 404})", "", "downloading XSD failed with status code 404"},
      {"plain http address", "{}", "http://127.0.0.1:" + std::to_string(Ksef.Port()) + kXsdPath,
       "the schema address must use https"},
      {"publisher unreachable", "{}", "https://127.0.0.1:1/schemat.xsd",
       "downloading XSD failed with error"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.Name);
    fs::remove_all(DataFolder());
    std::string config = Config();
    // Config() already holds an XSDURL line, so this relies on the later line taking effect.
    if (!c.XsdUrl.empty())
      config += "XSDURL=" + c.XsdUrl + "\n";
    WriteConfig(config);
    Scenario(c.Scenario);
    size_t before = Requests(kXsdPath);
    auto r = RunWithOwnKeyring({"init"});
    // Unlike a failed key download, a failed schema download leaves init successful, with the same
    // result file as a normal run.
    EXPECT_EQ(r.ExitCode, 0) << r.Output;
    EXPECT_TRUE(Contains(r.Output, c.Error)) << r.Output;
    EXPECT_TRUE(Contains(r.Output, "XSD file written from the copy shipped with the program to: " +
                                       Xsd().string()))
        << r.Output;
    EXPECT_FALSE(Contains(r.Output, "XSD file downloaded")) << r.Output;
    EXPECT_EQ(kwtest::ReadFile(Xsd()), ShippedXsd()) << "nothing but the official schema is kept";
    EXPECT_EQ(ResultFile().value_or(""), Golden("output-init.json"));
    EXPECT_EQ(Requests(kXsdPath), before + (c.XsdUrl.empty() ? 1 : 0));
  }
}

} // namespace
