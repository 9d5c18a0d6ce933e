#include "govlink/govlinktest.h"
#include "govlink/testpki.h"
#include "makecert.h"
#include "signxml.h"

#include <gtest/gtest.h>

#include <sstream>
#include <sys/stat.h>

using namespace gltest;

namespace {

using namespace std::chrono;

ksef2api::AuthTokenRequest Request()
{
  ksef2api::AuthTokenRequest r;
  r.Challenge = "20250301-CR-0123456789-ABCDEF0123-4F";
  r.ContextIdentifier.Nip = "1111111111";
  return r;
}

std::string CertText(const fs::path &cert)
{
  return Run({"openssl", "x509", "-in", cert.string(), "-noout", "-text", "-nameopt", "RFC2253"});
}

TEST(MakeCert, CertificateFieldsAndFiles)
{
  kwtest::TempDir dir;
  fs::path cert = dir.path() / "cert.pem", key = dir.path() / "key.pem";
  std::ostringstream out;
  auto now = sys_days{year{2028} / 2 / 29} + hours{13} + minutes{14} + seconds{15};
  ASSERT_TRUE(govlink::generateSelfSignedCert(cert.string(), key.string(), out, now));
  EXPECT_EQ(out.str(), "Pomyślnie wygenerowano certyfikat (" + cert.string() + ") i klucz (" +
                           key.string() + ").\n");

  std::string text = CertText(cert);
  for (const char *part :
       {"Version: 3 (0x2)", "Serial Number: 1 (0x1)",
        "Signature Algorithm: sha256WithRSAEncryption",
        "Issuer: SN=Testowy,GN=Jan,CN=JT,serialNumber=TINPL-1111111111,C=PL",
        "Subject: SN=Testowy,GN=Jan,CN=JT,serialNumber=TINPL-1111111111,C=PL",
        "Not Before: Feb 29 13:14:15 2028 GMT", "Not After : Mar  1 13:14:15 2029 GMT",
        "Public-Key: (2048 bit)", "X509v3 Key Usage: critical",
        "Digital Signature, Key Encipherment, Certificate Sign",
        "TLS Web Server Authentication, TLS Web Client Authentication", "CA:TRUE",
        "DNS:localhost, IP Address:127.0.0.1"})
    EXPECT_NE(text.find(part), std::string::npos) << part << "\n" << text;
  EXPECT_EQ(text.find("pathlen"), std::string::npos);

  std::string keyText = kwtest::ReadFile(key);
  EXPECT_TRUE(keyText.starts_with("-----BEGIN RSA PRIVATE KEY-----\n")) << keyText.substr(0, 40);
  EXPECT_EQ(kwtest::ReadFile(cert).find("-----BEGIN CERTIFICATE-----\n"), 0u);
  struct stat st
  {
  };
  ASSERT_EQ(::stat(key.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST(MakeCert, SecondRunReplacesThePairAndTheKeySigns)
{
  kwtest::TempDir dir;
  fs::path cert = dir.path() / "cert.pem", key = dir.path() / "key.pem";
  std::ostringstream out;
  ASSERT_TRUE(govlink::generateSelfSignedCert(cert.string(), key.string(), out));
  std::string firstKey = kwtest::ReadFile(key), firstCert = CertText(cert);
  ::chmod(key.c_str(), 0644); // a wider key file is narrowed again
  ASSERT_TRUE(govlink::generateSelfSignedCert(cert.string(), key.string(), out));
  EXPECT_NE(kwtest::ReadFile(key), firstKey);
  std::string second = CertText(cert);
  auto field = [](const std::string &t, const std::string &f) {
    size_t p = t.find(f);
    return t.substr(p, t.find('\n', p) - p);
  };
  EXPECT_EQ(field(second, "Serial Number"), field(firstCert, "Serial Number"));
  EXPECT_EQ(field(second, "Subject:"), field(firstCert, "Subject:"));
  struct stat st
  {
  };
  ASSERT_EQ(::stat(key.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);

  // The pair is read back without a PIN, in both signature forms.
  auto req = Request();
  auto xades = govlink::signXMLWithXAdESFromPEM(req, cert.string(), key.string(), "");
  ASSERT_TRUE(xades) << xades.error().Message();
  ExpectVerifies(*xades, dir.path(), cert);
  std::ostringstream printed;
  auto plain = govlink::signXMLWithPEM(Request(), cert.string(), key.string(), "", printed);
  ASSERT_TRUE(plain) << plain.error().Message();
  ExpectVerifies(*plain, dir.path(), cert);
}

TEST(MakeCert, LinkInPlaceOfTheKeyIsReplacedNotFollowed)
{
  kwtest::TempDir dir;
  fs::path cert = dir.path() / "cert.pem", key = dir.path() / "key.pem";
  fs::path other = dir.path() / "other.txt";
  kwtest::WriteFile(other, "keep me\n");
  fs::create_symlink(other, key);
  std::ostringstream out;
  ASSERT_TRUE(govlink::generateSelfSignedCert(cert.string(), key.string(), out));
  EXPECT_EQ(kwtest::ReadFile(other), "keep me\n");
  EXPECT_FALSE(fs::is_symlink(key));
  EXPECT_TRUE(kwtest::ReadFile(key).starts_with("-----BEGIN RSA PRIVATE KEY-----\n"));
  struct stat st
  {
  };
  ASSERT_EQ(::stat(key.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  for (const auto &e : fs::directory_iterator(dir.path()))
    EXPECT_EQ(e.path().string().find(".tmp-"), std::string::npos) << e.path();
}

TEST(MakeCert, UnwritableFolderFails)
{
  std::ostringstream out;
  auto r = govlink::generateSelfSignedCert("/nonexistent/cert.pem", "/nonexistent/key.pem", out);
  ASSERT_FALSE(r);
  EXPECT_TRUE(r.error().Message().starts_with(
      "nie można utworzyć pliku klucza: open /nonexistent/key.pem: "))
      << r.error().Message();
}

class MakeCertCommand : public GovlinkTest
{
};

TEST_F(MakeCertCommand, WritesThePairIntoTheDataFolder)
{
  WriteConfig("ENV=test\nIDENTIFIER=1111111111\nPRINTSESSIONTOKEN=false\n");
  auto r = Run({"makecert"});
  ASSERT_EQ(r.ExitCode, 0) << r.Output;
  fs::path cert = DataFolder() / "certs" / "cert.pem", key = DataFolder() / "certs" / "key.pem";
  EXPECT_NE(r.Output.find("Generating self-signed certificate and key in files: " + cert.string() +
                          ", " + key.string()),
            std::string::npos)
      << r.Output;
  EXPECT_NE(r.Output.find("Pomyślnie wygenerowano certyfikat"), std::string::npos) << r.Output;
  ASSERT_TRUE(ResultFile());
  EXPECT_NE(ResultFile()->find("\"status\": \"ok\""), std::string::npos) << *ResultFile();
  EXPECT_TRUE(fs::exists(cert));
  EXPECT_TRUE(fs::exists(key));
}

} // namespace
