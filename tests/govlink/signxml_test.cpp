#include "govlink/testpki.h"
#include "internal/ksef2api/authtokenrequest.h"
#include "keyload.h"
#include "signxml.h"
#include "xmldsig/c14n.h"

#include <gtest/gtest.h>

#include <sstream>

using namespace gltest;

namespace {

ksef2api::AuthTokenRequest Request()
{
  ksef2api::AuthTokenRequest r;
  r.Challenge = "20250301-CR-0123456789-ABCDEF0123-4F";
  r.ContextIdentifier.Nip = "1111111111";
  return r;
}

class SignXmlTest : public ::testing::Test
{
protected:
  kwtest::TempDir Dir;
  fs::path P() const { return Dir.path(); }

  // PEM variants of one key made by the openssl tool.
  fs::path Pkcs1(const TestKey &k, const std::string &name)
  {
    fs::path out = P() / (name + ".pkcs1.pem");
    Openssl({"pkey", "-in", k.Key.string(), "-traditional", "-out", out.string()});
    return out;
  }
  fs::path Pkcs1DekInfo(const TestKey &k, const std::string &name, const std::string &pin)
  {
    fs::path out = P() / (name + ".dek.pem");
    Openssl({"pkey", "-in", k.Key.string(), "-traditional", "-aes-128-cbc", "-passout",
             "pass:" + pin, "-out", out.string()});
    return out;
  }
  fs::path Pbes2(const TestKey &k, const std::string &name, const std::string &pin)
  {
    fs::path out = P() / (name + ".p8enc.pem");
    Openssl({"pkcs8", "-topk8", "-in", k.Key.string(), "-v2", "aes-256-cbc", "-v2prf",
             "hmacWithSHA256", "-passout", "pass:" + pin, "-out", out.string()});
    return out;
  }
};

TEST_F(SignXmlTest, RequestSerialisationAndItsOwnFormIsExclusiveC14N)
{
  std::string xml = Request().Marshal();
  EXPECT_EQ(xml, "<AuthTokenRequest xmlns=\"http://ksef.mf.gov.pl/auth/token/2.0\">"
                 "<Challenge>20250301-CR-0123456789-ABCDEF0123-4F</Challenge>"
                 "<ContextIdentifier><Nip>1111111111</Nip></ContextIdentifier>"
                 "<SubjectIdentifierType>certificateSubject</SubjectIdentifierType>"
                 "</AuthTokenRequest>");
  for (const std::string &text : {xml, Request().MarshalIndent()}) {
    auto own = xmldsig::canonicalize(text, {});
    auto exc = xmldsig::canonicalizeExclusiveC14N(text, {});
    ASSERT_TRUE(own && exc);
    EXPECT_EQ(*own, *exc);
  }
}

TEST_F(SignXmlTest, XadesFromP12RsaAndEcdsa)
{
  for (Alg alg : {Alg::Rsa, Alg::Ec}) {
    TestKey k = SelfSigned(P(), alg == Alg::Rsa ? "rsa" : "ec", alg);
    fs::path p12 = Pkcs12(P(), alg == Alg::Rsa ? "rsa" : "ec", k, "1234");
    auto req = Request();
    std::string unsignedXml = req.Marshal();
    auto out = govlink::signXMLWithXAdESFromP12(req, p12.string(), "1234");
    ASSERT_TRUE(out) << out.error().Message();
    // The request's own serialisation with the signature as the root's last child.
    EXPECT_FALSE(req.Signature.empty());
    EXPECT_EQ(*out, unsignedXml.substr(0, unsignedXml.size() - 19) + req.Signature +
                        "</AuthTokenRequest>");
    ExpectVerifies(*out, P(), k.Cert);
  }
  auto req = Request();
  auto bad = govlink::signXMLWithXAdESFromP12(req, (P() / "rsa.p12").string(), "zły");
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.error().Message(),
            "loading certificate from P12: pkcs12: decryption password incorrect");
  EXPECT_TRUE(req.Signature.empty());
}

TEST_F(SignXmlTest, XadesFromPemKeyForms)
{
  TestKey rsa = SelfSigned(P(), "rsa", Alg::Rsa);
  TestKey ec = SelfSigned(P(), "ec", Alg::Ec);
  fs::path ecSec1 = P() / "ec.sec1.pem";
  Openssl({"ec", "-in", ec.Key.string(), "-out", ecSec1.string()});
  fs::path ecSec1Enc = P() / "ec.sec1enc.pem";
  Openssl({"ec", "-in", ec.Key.string(), "-aes-128-cbc", "-passout", "pass:tajne", "-out",
           ecSec1Enc.string()});

  struct Case
  {
    const char *Name;
    const TestKey &Key;
    fs::path KeyFile;
    std::string Pin;
  } cases[] = {
      {"PKCS#8", rsa, rsa.Key, ""},
      {"PKCS#1", rsa, Pkcs1(rsa, "rsa"), ""},
      {"PKCS#1 DEK-Info", rsa, Pkcs1DekInfo(rsa, "rsa", "tajne"), "tajne"},
      {"PBES2", rsa, Pbes2(rsa, "rsa", "tajne"), "tajne"},
      {"EC PKCS#8", ec, ec.Key, ""},
      {"EC SEC 1", ec, ecSec1, ""},
      {"EC SEC 1 DEK-Info", ec, ecSec1Enc, "tajne"},
  };
  for (const Case &c : cases) {
    auto req = Request();
    auto out =
        govlink::signXMLWithXAdESFromPEM(req, c.Key.Cert.string(), c.KeyFile.string(), c.Pin);
    ASSERT_TRUE(out) << c.Name << ": " << out.error().Message();
    ExpectVerifies(*out, P(), c.Key.Cert);
  }

  // A key of a kind that cannot sign is named as the PEM pair it came in.
  TestKey ed = SelfSigned(P(), "ed", Alg::Ed25519);
  auto edReq = Request();
  auto edOut = govlink::signXMLWithXAdESFromPEM(edReq, ed.Cert.string(), ed.Key.string(), "");
  ASSERT_FALSE(edOut);
  EXPECT_TRUE(
      edOut.error().Message().starts_with("loading certificate from PEM: unsupported private key "
                                          "type: "))
      << edOut.error().Message();

  // An encrypted key with an empty PIN is tried and does not decrypt.
  auto req = Request();
  auto noPin = govlink::signXMLWithXAdESFromPEM(req, rsa.Cert.string(),
                                                Pbes2(rsa, "rsa", "tajne").string(), "");
  ASSERT_FALSE(noPin);
  EXPECT_TRUE(noPin.error().Message().starts_with(
      "converting PEM to PKCS12: failed to parse encrypted PKCS8 key: "))
      << noPin.error().Message();
  auto noDek = govlink::signXMLWithXAdESFromPEM(req, rsa.Cert.string(),
                                                Pkcs1DekInfo(rsa, "rsa", "tajne").string(), "");
  ASSERT_FALSE(noDek);
  EXPECT_TRUE(noDek.error().Message().starts_with(
      "converting PEM to PKCS12: failed to decrypt RSA private key: "))
      << noDek.error().Message();
  auto missing =
      govlink::signXMLWithXAdESFromPEM(req, (P() / "none.pem").string(), rsa.Key.string(), "");
  ASSERT_FALSE(missing);
  EXPECT_TRUE(missing.error().Message().starts_with("loading certificate PEM: open "))
      << missing.error().Message();
}

TEST_F(SignXmlTest, PlainFromPemForms)
{
  TestKey rsa = SelfSigned(P(), "rsa", Alg::Rsa);
  TestKey ec = SelfSigned(P(), "ec", Alg::Ec);
  struct Case
  {
    const char *Name;
    const TestKey &Key;
    fs::path KeyFile;
    std::string Pin;
    const char *Type;
  } cases[] = {
      {"PKCS#1", rsa, Pkcs1(rsa, "rsa"), "", "RSA"},
      {"PKCS#1 DEK-Info", rsa, Pkcs1DekInfo(rsa, "rsa", "tajne"), "tajne", "RSA"},
      {"PKCS#8", rsa, rsa.Key, "", "RSA"},
      {"PBES2", rsa, Pbes2(rsa, "rsa", "tajne"), "tajne", "RSA"},
      {"EC PKCS#8", ec, ec.Key, "", "ECDSA"},
  };
  for (const Case &c : cases) {
    std::ostringstream printed;
    auto out =
        govlink::signXMLWithPEM(Request(), c.Key.Cert.string(), c.KeyFile.string(), c.Pin, printed);
    ASSERT_TRUE(out) << c.Name << ": " << out.error().Message();
    EXPECT_EQ(printed.str(), std::string("Wczytano klucz prywatny typu: ") + c.Type + "\n");
    EXPECT_FALSE(out->starts_with("<?xml"));
    EXPECT_NE(out->find("<ds:Reference URI=\"\">"), std::string::npos) << *out;
    EXPECT_NE(out->find("http://www.w3.org/2006/12/xml-c14n11"), std::string::npos);
    // The certificate element holds exactly the certificate's DER.
    std::string pem = kwtest::ReadFile(c.Key.Cert);
    auto block = govlink::FirstPemBlock(
        std::span(reinterpret_cast<const uint8_t *>(pem.data()), pem.size()));
    ASSERT_TRUE(block);
    EXPECT_EQ(Between(*out, "ds:X509Certificate"), xmldsig::Base64Encode(block->Bytes));
    ExpectVerifies(*out, P(), c.Key.Cert);
  }
}

TEST_F(SignXmlTest, PlainFromPemRefusals)
{
  TestKey rsa = SelfSigned(P(), "rsa", Alg::Rsa);
  TestKey ec = SelfSigned(P(), "ec", Alg::Ec);
  fs::path ecSec1 = P() / "ec.sec1.pem";
  Openssl({"ec", "-in", ec.Key.string(), "-out", ecSec1.string()});
  fs::path junk = WriteText(P() / "junk.pem", "no pem here\n");
  fs::path oddBlock = WriteText(
      P() / "odd.pem", "-----BEGIN DSA PRIVATE KEY-----\nAAAA\n-----END DSA PRIVATE KEY-----\n");
  fs::path pbes2 = Pbes2(rsa, "rsa", "tajne");

  struct Case
  {
    const char *Name;
    fs::path Cert, Key;
    std::string Pin;
    std::string Message; // prefix
  } cases[] = {
      {"encrypted PKCS#8 without PIN", rsa.Cert, pbes2, "", "pin wymagany do odszyfrowania klucza"},
      {"DEK-Info without PIN", rsa.Cert, Pkcs1DekInfo(rsa, "rsa", "tajne"), "",
       "pin wymagany do odszyfrowania klucza"},
      {"wrong PIN", rsa.Cert, pbes2, "inny", "odszyfrowanie PKCS#8 PBES2: "},
      {"SEC 1 block", ec.Cert, ecSec1, "", "unsupported private key type: EC PRIVATE KEY"},
      {"other block", rsa.Cert, oddBlock, "", "unsupported private key type: DSA PRIVATE KEY"},
      {"key file without block", rsa.Cert, junk, "",
       "no private key block found in " + junk.string()},
      {"certificate file holding a key", rsa.Key, rsa.Key, "",
       "no valid CERTIFICATE block found in " + rsa.Key.string()},
      {"missing key file", rsa.Cert, P() / "none.pem", "", "loading private key: open "},
  };
  for (const Case &c : cases) {
    std::ostringstream printed;
    auto out = govlink::signXMLWithPEM(Request(), c.Cert.string(), c.Key.string(), c.Pin, printed);
    ASSERT_FALSE(out) << c.Name;
    EXPECT_TRUE(out.error().Message().starts_with(c.Message))
        << c.Name << ": " << out.error().Message();
    EXPECT_TRUE(printed.str().empty()) << c.Name;
  }
}

TEST_F(SignXmlTest, PlainFromP12)
{
  TestKey rsa = SelfSigned(P(), "rsa", Alg::Rsa);
  auto out = govlink::signXML(Request(), Pkcs12(P(), "rsa", rsa, "pin").string(), "pin");
  ASSERT_TRUE(out) << out.error().Message();
  ExpectVerifies(*out, P(), rsa.Cert);

  TestKey ec = SelfSigned(P(), "ec", Alg::Ec);
  auto refused = govlink::signXML(Request(), Pkcs12(P(), "ec", ec, "pin").string(), "pin");
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().Message(), "klucz nie jest typu RSA (typ: ECDSA)");

  // A file with further certificates is refused by the key store.
  auto chained =
      govlink::X509KeyStoreFromFile(Pkcs12(P(), "chain", rsa, "pin", {ec.Cert}).string(), "pin");
  ASSERT_FALSE(chained);
  EXPECT_TRUE(chained.error().Message().starts_with("pkcs12: "));
  auto missing = govlink::X509KeyStoreFromFile((P() / "none.p12").string(), "");
  ASSERT_FALSE(missing);
  EXPECT_TRUE(missing.error().Message().starts_with("loading certificate: open "));
}

TEST_F(SignXmlTest, PemToPkcs12Profile)
{
  TestKey rsa = SelfSigned(P(), "rsa", Alg::Rsa);
  std::string cert = kwtest::ReadFile(rsa.Cert), key = kwtest::ReadFile(rsa.Key);
  auto bytes = [](const std::string &s) {
    return std::span(reinterpret_cast<const uint8_t *>(s.data()), s.size());
  };
  for (const std::string pw : {"hasło", ""}) {
    auto p12 = govlink::convertPEMtoPKCS12(bytes(cert), bytes(key), pw);
    ASSERT_TRUE(p12) << p12.error().Message();
    fs::path f = P() / "out.p12";
    kwtest::WriteFile(f, std::string(p12->begin(), p12->end()));
    std::string info = gltest::Run(
        {"openssl", "pkcs12", "-info", "-noout", "-in", f.string(), "-passin", "pass:" + pw});
    EXPECT_NE(info.find("MAC: sha256, Iteration 2048"), std::string::npos) << info;
    EXPECT_EQ(Count(info, "PBES2, PBKDF2, AES-256-CBC, Iteration 2048, PRF hmacWithSHA256"), 2u)
        << info;
    auto back = xmldsig::LoadCertificateFromData(*p12, pw);
    ASSERT_TRUE(back) << back.error().Message();
    EXPECT_TRUE(back->CaChain.empty());
  }
  // The first block of the certificate bytes is parsed whatever its type.
  auto wrong = govlink::convertPEMtoPKCS12(bytes(key), bytes(key), "");
  ASSERT_FALSE(wrong);
  EXPECT_TRUE(wrong.error().Message().starts_with("failed to parse certificate: "))
      << wrong.error().Message();
  auto none = govlink::convertPEMtoPKCS12(bytes(cert), bytes(std::string("x")), "");
  ASSERT_FALSE(none);
  EXPECT_EQ(none.error().Message(), "failed to decode private key PEM");
}

} // namespace
