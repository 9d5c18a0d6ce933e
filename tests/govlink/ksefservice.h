#pragma once

// The real program against the KSeF stand-in, each test in a keyring of its
// own (the local data key of one test never meets another's).

#include "govlink/govlinktest.h"
#include "support/privatekeyring.h"
#include "support/standin.h"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace gltest {

inline constexpr const char *kNip = "1234567890";

class KsefServiceTest : public GovlinkTest
{
protected:
  // Empty until Start fills it; Scenario and Requests dereference it and so must come after.
  std::optional<kwtest::StandIn> Ksef;
  // Passed to each run by Gl. A value set by a test, such as a PIN, stays for later runs until it
  // is replaced.
  std::vector<std::string> Env;

  // Starts the stand-in, writes the configuration and runs "init" (local
  // data key, public keys, schema).
  void Start(const std::string &scenario = "{}", const std::string &extraConfig = "",
             bool withIdentifier = true)
  {
    // The service has to run before the rest, because the configuration below needs its address
    // and its CA file.
    Ksef.emplace("ksef.py", kwtest::StandIn::Options{.Tls = true});
    Scenario(scenario);
    // The short poll interval keeps logins that wait for a verdict quick. extraConfig comes last,
    // and IDENTIFIER can be left out for tests that expect "login" to store it.
    WriteConfig("ENV=test\nKSEFURLTEST=" + Ksef->BaseUrl() + "/v2/\nXSDURL=" + Ksef->BaseUrl() +
                "/wzor/2025/06/25/13775/schemat.xsd\nCAFILE=" + Ksef->CaFile() +
                "\nAUTHPOLLINTERVAL=0.02\nLOCKWAIT=2\n" +
                (withIdentifier ? std::string("IDENTIFIER=") + kNip + "\n" : "") + extraConfig);
    auto r = Gl({"init"});
    ASSERT_EQ(r.ExitCode, 0) << r.Output;
  }

  void Scenario(const std::string &json)
  {
    // Replaces the whole scenario, so settings from an earlier call that should stay in force have
    // to be repeated.
    kwtest::WriteFile(Ksef->StateDir() / "scenario.json", json);
  }

  kwtest::ProcessResult Gl(const std::vector<std::string> &args)
  {
    std::vector<std::string> argv{kwtest::ProgramPath("govlink").string()};
    argv.insert(argv.end(), args.begin(), args.end());
    return kwtest::RunProcess(argv, 60, Env);
  }

  nlohmann::json Result() const
  {
    auto text = ResultFile();
    // A missing file is recorded as a failure and gives an empty object, so nothing is parsed from
    // an absent text.
    EXPECT_TRUE(text.has_value()) << "no result file";
    return text ? nlohmann::json::parse(*text) : nlohmann::json::object();
  }

  // Collects matching requests in journal order since the start of the test, not since the last
  // command. The path is compared by prefix, so a shorter prefix also counts requests to longer
  // paths.
  std::vector<nlohmann::json> Requests(const std::string &method, const std::string &pathPrefix)
  {
    std::vector<nlohmann::json> out;
    for (const std::string &line : Ksef->Journal()) {
      auto j = nlohmann::json::parse(line);
      if (j["method"] == method && j["path"].get<std::string>().starts_with(pathPrefix))
        out.push_back(j);
    }
    return out;
  }

  std::filesystem::path Tokens() const { return DataFolder() / "tokens" / "test"; }
  std::filesystem::path AccessFile() const
  {
    return Tokens() / (std::string(".access_token_") + kNip);
  }
  std::filesystem::path RefreshFile() const
  {
    return Tokens() / (std::string(".refresh_token_") + kNip);
  }
  std::filesystem::path CertPem() const { return DataFolder() / "certs" / "cert.pem"; }
  std::filesystem::path KeyPem() const { return DataFolder() / "certs" / "key.pem"; }

  // A login with the test certificate that "makecert" makes.
  kwtest::ProcessResult PemLogin()
  {
    // The certificate is made once and reused, so later logins in a test sign with the same key.
    if (!std::filesystem::exists(CertPem())) {
      auto m = Gl({"makecert"});
      EXPECT_EQ(m.ExitCode, 0) << m.Output;
    }
    return Gl({"login", "-i", kNip, "-e", CertPem().string(), "-k", KeyPem().string()});
  }
};

} // namespace gltest
