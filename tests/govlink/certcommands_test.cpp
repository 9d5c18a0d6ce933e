// The KSeF certificate commands of the real program against the stand-in,
// which checks the certificate request and issues from its own CA.
#include "govlink/ksefservice.h"
#include "govlink/testpki.h"

#include <gtest/gtest.h>

#include <map>
#include <sys/stat.h>

namespace {

namespace fs = std::filesystem;
using gltest::Contains;
using gltest::kNip;

const char *kEnrollment =
    R"({"enrollmentData": {"commonName": "Zakład Usług Jan", "countryName": "PL",
  "organizationName": "Zakład Usług Sp. z o.o.", "organizationIdentifier": "VATPL-1234567890"}})";

// A name as the certificate service writes it, worked from openssl's RFC 2253
// output: openssl gives the order, the "+" and "," and the escaped values;
// the nine types with a short name keep their value, the others take the
// hex of their DER value as openssl dumps it.
std::string Rfc2253ByOpenssl(const fs::path &cert, const std::string &which)
{
  auto print = [&](const std::string &options) {
    std::string out = gltest::Run(
        {"openssl", "x509", "-in", cert.string(), "-noout", "-" + which, "-nameopt", options});
    out = out.substr(out.find('=') + 1);
    while (!out.empty() && out.back() == '\n')
      out.pop_back();
    return out;
  };
  // Each attribute with the separator before it; a backslash escapes.
  auto split = [](const std::string &text) {
    std::vector<std::pair<char, std::string>> parts{{0, ""}};
    for (std::size_t i = 0; i < text.size(); ++i) {
      if (text[i] == '\\' && i + 1 < text.size()) {
        parts.back().second += text.substr(i++, 2);
      } else if (text[i] == ',' || text[i] == '+') {
        parts.push_back({text[i], ""});
      } else {
        parts.back().second += text[i];
      }
    }
    return parts;
  };
  const auto values = split(print("RFC2253,oid")), dumped = split(print("RFC2253,oid,dump_all"));
  const std::map<std::string, std::string> shortNames{
      {"2.5.4.3", "CN"},     {"2.5.4.6", "C"},           {"2.5.4.10", "O"},
      {"2.5.4.11", "OU"},    {"2.5.4.7", "L"},           {"2.5.4.8", "ST"},
      {"2.5.4.9", "STREET"}, {"2.5.4.17", "POSTALCODE"}, {"2.5.4.5", "SERIALNUMBER"}};
  std::string out;
  for (std::size_t i = 0; i < values.size() && i < dumped.size(); ++i) {
    if (values[i].first)
      out += values[i].first;
    const std::string &v = values[i].second;
    const std::string oid = v.substr(0, v.find('='));
    if (auto it = shortNames.find(oid); it != shortNames.end()) {
      out += it->second + v.substr(oid.size());
    } else {
      std::string hex = dumped[i].second;
      for (char &c : hex)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      out += hex;
    }
  }
  return out;
}

class CertCommands : public gltest::KsefServiceTest
{
protected:
  void LoggedIn(const std::string &scenario = kEnrollment)
  {
    Start(scenario);
    auto r = PemLogin();
    ASSERT_EQ(r.ExitCode, 0) << r.Output;
  }
};

TEST_F(CertCommands, EnrolDownloadInstallAndLogInWithTheNewCertificate)
{
  KW_IN_PRIVATE_KEYRING();
  LoggedIn();
  auto r = Gl({"certlimits"});
  ASSERT_EQ(r.ExitCode, 0) << r.Output;
  EXPECT_TRUE(Contains(r.Output, "  Certificate limit: 3/5 used (remaining: 2)")) << r.Output;
  nlohmann::json d = Result()["Data"];
  EXPECT_EQ(d["CanRequest"], true);
  EXPECT_EQ(d["CertificateLimit"], (nlohmann::json{{"limit", 5}, {"remaining", 2}}));
  EXPECT_EQ(d["CertificateLimitUsed"], 3);
  EXPECT_EQ(d["EnrollmentLimitUsed"], 1);

  r = Gl({"certenrollmentdata"});
  ASSERT_EQ(r.ExitCode, 0) << r.Output;
  d = Result()["Data"];
  EXPECT_EQ(d["OrganizationName"], "Zakład Usług Sp. z o.o.");
  EXPECT_EQ(d["GivenName"], "");
  EXPECT_TRUE(Contains(r.Output, "  Organization ID: VATPL-1234567890")) << r.Output;
  EXPECT_FALSE(Contains(r.Output, "Given Name")) << r.Output;

  // The stand-in refuses a request whose subject is not the enrolment data
  // in order and string types, or whose signature does not verify.
  Env = {"GL_CERT_PASSWORD=hasło-123"};
  r = Gl({"certenrollmentrequest", "-n", "Mój certyfikat", "-t", "Authentication", "--password-env",
          "GL_CERT_PASSWORD", "-v", "2026-03-01T08:30:00"});
  ASSERT_EQ(r.ExitCode, 0) << r.Output;
  auto enrolment = Requests("POST", "/v2/certificates/enrollments");
  ASSERT_EQ(enrolment.size(), 1u);
  EXPECT_EQ(nlohmann::json::parse(enrolment[0]["body"].get<std::string>())["validFrom"],
            "2026-03-01T08:30:00Z")
      << "a start without an offset is UTC";
  EXPECT_TRUE(Contains(r.Output, "Certificate enrollment request sent successfully.")) << r.Output;
  d = Result()["Data"];
  std::string keyPath = d["PrivateKeyPath"];
  EXPECT_TRUE(d["ReferenceNumber"].get<std::string>().find("-CE-") != std::string::npos);
  EXPECT_EQ(d["Timestamp"].get<std::string>().find('.'), std::string::npos) << d.dump();
  EXPECT_EQ(fs::path(keyPath).parent_path(), DataFolder() / "certs" / "test");
  EXPECT_TRUE(fs::path(keyPath).filename().string().starts_with(
      "private_key_" + d["ReferenceNumber"].get<std::string>() + "_"));
  struct stat st
  {
  };
  ASSERT_EQ(::stat(keyPath.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_TRUE(kwtest::ReadFile(keyPath).starts_with("-----BEGIN ENCRYPTED PRIVATE KEY-----\n"));
  std::string asn = gltest::Run({"openssl", "asn1parse", "-in", keyPath});
  for (const char *part : {"PBES2", "PBKDF2", "hmacWithSHA256", "aes-256-cbc"})
    EXPECT_TRUE(Contains(asn, part)) << part << "\n" << asn;
  for (const auto &e : fs::directory_iterator(DataFolder() / "certs" / "test"))
    EXPECT_FALSE(e.path().filename().string().starts_with("private_key_pending_"));

  r = Gl({"getcertlist"});
  ASSERT_EQ(r.ExitCode, 0) << r.Output;
  d = Result()["Data"];
  ASSERT_EQ(d["Certificates"].size(), 1u) << d.dump();
  nlohmann::json c = d["Certificates"][0];
  EXPECT_EQ(c["Name"], "Mój certyfikat");
  EXPECT_EQ(c["Status"], "Active");
  EXPECT_EQ(c["SubjectIdentifier"], (nlohmann::json{{"Type", "Nip"}, {"Value", kNip}}));
  EXPECT_FALSE(c.contains("LastUseDate"));
  EXPECT_EQ(d["TotalShown"], 1);
  EXPECT_EQ(d["HasMore"], false);
  auto query = Requests("POST", "/v2/certificates/query");
  ASSERT_EQ(query.size(), 1u);
  EXPECT_EQ(query[0]["query"]["pageSize"][0], "10");
  EXPECT_EQ(nlohmann::json::parse(query[0]["body"].get<std::string>()),
            (nlohmann::json{{"status", "Active"}}));
  std::string serial = c["CertificateSerialNumber"];

  r = Gl({"getcerts", "-s", " " + serial + " , ,NOSUCH"});
  ASSERT_EQ(r.ExitCode, 0) << r.Output;
  d = Result()["Data"];
  EXPECT_EQ(d["RequestedCount"], 2);
  EXPECT_EQ(d["RetrievedCount"], 1);
  EXPECT_EQ(d["SuccessfullySaved"], 1);
  EXPECT_TRUE(Contains(r.Output, "  \u26a0 Warning: Not all requested certificates were returned "
                                 "by API"))
      << r.Output;
  auto retrieve = Requests("POST", "/v2/certificates/retrieve");
  ASSERT_EQ(retrieve.size(), 1u);
  EXPECT_EQ(
      nlohmann::json::parse(retrieve[0]["body"].get<std::string>())["certificateSerialNumbers"],
      (nlohmann::json{serial, "NOSUCH"}));
  nlohmann::json item = d["RetrievedCertificates"][0];
  fs::path certPem = item["CertificatePath"].get<std::string>();
  EXPECT_EQ(certPem.filename(), "Mój certyfikat_" + serial + ".pem");
  // The request's subject (C, O, CN, organisation identifier) the other way round.
  EXPECT_EQ(item["Subject"], "2.5.4.97=#1310564154504c2d31323334353637383930,CN=Zakład Usług Jan,"
                             "O=Zakład Usług Sp. z o.o.,C=PL");
  EXPECT_EQ(item["Issuer"], "CN=Stand-in KSeF CA,O=Stand-in KSeF,C=PL");

  // loadcert: PEM and DER give the same data.
  fs::path derDir = Home.home() / "der";
  fs::create_directories(derDir);
  fs::path der = derDir / certPem.filename();
  gltest::Run(
      {"openssl", "x509", "-in", certPem.string(), "-outform", "DER", "-out", der.string()});
  nlohmann::json fromPem, fromDer;
  ASSERT_EQ(Gl({"loadcert", "-f", certPem.string()}).ExitCode, 0);
  fromPem = Result()["Data"];
  r = Gl({"loadcert", "-f", der.string()});
  ASSERT_EQ(r.ExitCode, 0) << r.Output;
  fromDer = Result()["Data"];
  EXPECT_EQ(fromDer["CertificatePath"], der.string());
  fromPem.erase("CertificatePath");
  fromDer.erase("CertificatePath");
  EXPECT_EQ(fromPem, fromDer);
  EXPECT_EQ(fromPem["CertificateName"], "Mój certyfikat_" + serial);
  EXPECT_EQ(fromPem["CertificateType"], "");
  EXPECT_TRUE(Contains(r.Output, "Loaded certificate: " + der.string())) << r.Output;

  // The enrolled key with its certificate goes into the store and signs a
  // login that the stand-in accepts.
  Env = {"GL_TEST_PIN=hasło-123"};
  r = Gl({"installcert", "-e", certPem.string(), "-k", keyPath, "--pin-env", "GL_TEST_PIN"});
  ASSERT_EQ(r.ExitCode, 0) << r.Output;
  ASSERT_EQ(Gl({"logout"}).ExitCode, 0);
  r = Gl({"login", "-i", kNip, "-w", gltest::Sha1Thumbprint(certPem)});
  ASSERT_EQ(r.ExitCode, 0) << r.Output;
  EXPECT_TRUE(Contains(r.Output, "Using signing strategy: WindowsCertStore")) << r.Output;
  EXPECT_EQ(Result()["status"], "ok");
}

// "loadcert" writes subject and issuer as RFC 2253 text: the reverse of the
// certificate's order, whatever that order is, multi-valued RDNs included.
TEST_F(CertCommands, LoadcertWritesNamesInRfc2253Order)
{
  const fs::path dir = Home.home();
  const std::string subjects[] = {
      "/C=PL/O=Firma, S.A./CN=Jan+serialNumber=TINPL-1111111111",
      "/CN=JT/SN=Testowy/C=PL/GN=Jan/serialNumber=TINPL-2",
      "/serialNumber=3/OU=IT/O=Firma/L=Krakow/ST=malopolskie/street=Prosta 1/postalCode=30-001/"
      "C=PL/organizationIdentifier=VATPL-1234567890/DC=example+UID=jk/CN=#lead ",
  };
  const auto ca = gltest::SelfSigned(dir, "ca", gltest::Alg::Ec, "/O=Wystawca/C=PL/CN=CA+OU=Test");
  int n = 0;
  for (const std::string &subject : subjects) {
    SCOPED_TRACE(subject);
    const std::string name = "c" + std::to_string(++n);
    const auto self = gltest::SelfSigned(dir, name, gltest::Alg::Ec, subject);
    auto r = Gl({"loadcert", "-f", self.Cert.string()});
    ASSERT_EQ(r.ExitCode, 0) << r.Output;
    const std::string want = Rfc2253ByOpenssl(self.Cert, "subject");
    EXPECT_EQ(Result()["Data"]["Subject"], want);
    EXPECT_EQ(Result()["Data"]["Issuer"], want);
    EXPECT_TRUE(Contains(r.Output, "  Subject: " + want + "\n")) << r.Output;
  }
  const auto leaf = gltest::Issued(dir, "leaf", gltest::Alg::Ec, ca, false);
  auto r = Gl({"loadcert", "-f", leaf.Cert.string()});
  ASSERT_EQ(r.ExitCode, 0) << r.Output;
  EXPECT_EQ(Result()["Data"]["Issuer"], Rfc2253ByOpenssl(leaf.Cert, "issuer"));
  EXPECT_EQ(Result()["Data"]["Issuer"], "OU=Test+CN=CA,C=PL,O=Wystawca")
      << "DER sorts CN (30 09 ...) before OU (30 0b ...) in their RDN";
  EXPECT_EQ(Result()["Data"]["Subject"], "CN=leaf,O=Test,C=PL");
}

TEST_F(CertCommands, RefusalsBeforeAnyServiceCall)
{
  KW_IN_PRIVATE_KEYRING();
  Start();
  struct Case
  {
    std::vector<std::string> Args;
    std::string Error;
  } cases[] = {
      {{"certlimits"}, "there is no access token, please login first"},
      {{"getcerts", "-s", ","}, "no serial numbers provided"},
      {{"certenrollmentrequest", "-n", "x", "-t", "Offline", "-p", ""},
       "a password is required to protect the new private key"},
      {{"certenrollmentrequest", "-n", "x", "-t", "Offline", "-p", "p", "-v", "2026-13-01"}, ""},
      {{"loadcert", "-f", (Home.home() / "missing.pem").string()},
       "reading certificate file failed: open " + (Home.home() / "missing.pem").string()},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.Args.back());
    auto r = Gl(c.Args);
    EXPECT_EQ(r.ExitCode, 1) << r.Output;
    std::string error = Result()["error"];
    if (c.Error.empty())
      EXPECT_FALSE(error.empty());
    else
      EXPECT_TRUE(error.starts_with(c.Error)) << error;
  }
  EXPECT_TRUE(Requests("GET", "/v2/certificates").empty());
  EXPECT_TRUE(Requests("POST", "/v2/certificates").empty());
}

TEST_F(CertCommands, DownloadCountsWhatCouldNotBeSaved)
{
  KW_IN_PRIVATE_KEYRING();
  LoggedIn(R"({"brokenSerials": ["BAD"]})");
  Env = {"GL_CERT_PASSWORD=x"};
  ASSERT_EQ(Gl({"certenrollmentrequest", "-n", "../../etc/a\\name", "-t", "Offline",
                "--password-env", "GL_CERT_PASSWORD"})
                .ExitCode,
            0);
  ASSERT_EQ(Gl({"getcertlist"}).ExitCode, 0);
  std::string serial = Result()["Data"]["Certificates"][0]["CertificateSerialNumber"];
  auto r = Gl({"getcerts", "-s", serial + ",BAD,MISSING"});
  ASSERT_EQ(r.ExitCode, 0) << r.Output;
  nlohmann::json d = Result()["Data"];
  EXPECT_EQ(d["RequestedCount"], 3);
  EXPECT_EQ(d["RetrievedCount"], 2);
  EXPECT_EQ(d["SuccessfullySaved"], 1);
  for (const char *line : {"[2/2] Processing certificate: BAD",
                           "  \u274c Failed to parse certificate: ", "  \u274c Failed to save: 1",
                           "  \u26a0 Warning: Not all requested"})
    EXPECT_TRUE(Contains(r.Output, line)) << line << "\n" << r.Output;
  // The name from the service keeps only its last part.
  EXPECT_EQ(fs::path(d["RetrievedCertificates"][0]["CertificatePath"].get<std::string>()),
            DataFolder() / "certs" / "test" / ("name_" + serial + ".pem"));
}

TEST_F(CertCommands, KeyIsSavedBeforeTheRequestAndDroppedWhenRefused)
{
  KW_IN_PRIVATE_KEYRING();
  fs::path certs = DataFolder() / "certs" / "test";
  LoggedIn(R"({"watchFolder": ")" + certs.string() + R"(", "enrollStatus": 400})");
  Env = {"GL_CERT_PASSWORD=x"};
  auto r = Gl(
      {"certenrollmentrequest", "-n", "n", "-t", "Offline", "--password-env", "GL_CERT_PASSWORD"});
  EXPECT_EQ(r.ExitCode, 1) << r.Output;
  EXPECT_TRUE(
      std::string(Result()["error"])
          .starts_with("certificate enrollment request failed with status code 400 and response {"))
      << Result().dump();
  // While the service read the request, the encrypted key was already on disk.
  auto saw = nlohmann::json::parse(kwtest::ReadFile(Ksef->StateDir() / "enrolment-saw.json"));
  ASSERT_EQ(saw.size(), 1u) << saw.dump();
  EXPECT_TRUE(saw[0].get<std::string>().starts_with("private_key_pending_")) << saw.dump();
  // Refused: the key of a request that will never be answered is removed.
  EXPECT_TRUE(fs::is_empty(certs));
}

TEST_F(CertCommands, KeyIsKeptWhenTheAcceptanceCannotBeRead)
{
  KW_IN_PRIVATE_KEYRING();
  fs::path certs = DataFolder() / "certs" / "test";
  // 202: the service took the request, but its answer holds no readable record.
  LoggedIn(R"({"replies": {"POST /v2/certificates/enrollments": {"status": 202,
    "contentType": "text/plain",
    "body": "{\"referenceNumber\": \"20250101-CE-1\", \"timestamp\": \"2025-01-01T00:00:00Z\"}"}}})");
  Env = {"GL_CERT_PASSWORD=x"};
  auto r = Gl(
      {"certenrollmentrequest", "-n", "n", "-t", "Offline", "--password-env", "GL_CERT_PASSWORD"});
  EXPECT_EQ(r.ExitCode, 1) << r.Output;
  std::vector<fs::path> keys;
  for (const auto &e : fs::directory_iterator(certs))
    keys.push_back(e.path());
  ASSERT_EQ(keys.size(), 1u) << r.Output;
  EXPECT_TRUE(keys[0].filename().string().starts_with("private_key_pending_")) << keys[0];
  EXPECT_TRUE(kwtest::ReadFile(keys[0]).starts_with("-----BEGIN ENCRYPTED PRIVATE KEY-----"));
  // The error says where the key of the accepted request is.
  EXPECT_TRUE(Contains(std::string(Result()["error"]), keys[0].string())) << Result().dump();
}

} // namespace
