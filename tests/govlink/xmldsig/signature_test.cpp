#include "govlink/testpki.h"
#include "xmldsig/signature.h"

#include <libxml/parser.h>
#include <openssl/pem.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <regex>

using namespace gltest;

namespace {

// The NIP's ten digits occur once here, which the tampering step in the first test relies on when
// it searches for them.
const std::string Doc = "<AuthTokenRequest xmlns=\"http://ksef.mf.gov.pl/auth/token/2.0\">"
                        "<Challenge>20250301-CR-0123456789-ABCDEF0123-4F</Challenge>"
                        "<ContextIdentifier><Nip>1111111111</Nip></ContextIdentifier>"
                        "<SubjectIdentifierType>certificateSubject</SubjectIdentifierType>"
                        "</AuthTokenRequest>";

// The document with the signature as the root's last child.
std::string Envelop(const std::string &doc, const xmldsig::Signature &s)
{
  // The last "</" in the text opens the root's end tag, so everything before it is the root's
  // content. A self-closed root would have no such tag, and this helper could not be used on it.
  size_t end = doc.rfind("</");
  return doc.substr(0, end) + s.Marshal() + doc.substr(end);
}

xmldsig::PKey ReadKey(const fs::path &pem)
{
  FILE *f = std::fopen(pem.c_str(), "r");
  EVP_PKEY *k = PEM_read_PrivateKey(f, nullptr, nullptr, nullptr);
  std::fclose(f);
  return xmldsig::AdoptKey(k);
}

xmldsig::X509Ptr ReadCert(const fs::path &pem)
{
  FILE *f = std::fopen(pem.c_str(), "r");
  X509 *x = PEM_read_X509(f, nullptr, nullptr, nullptr);
  std::fclose(f);
  return xmldsig::AdoptX509(x);
}

// An outside signer over a key; answers in DER or r||s for ECDSA.
class KeySigner : public xmldsig::Signer
{
public:
  // With Der set, an ECDSA answer is re-encoded; the flag changes nothing for an RSA key.
  KeySigner(xmldsig::PKey key, bool der) : FKey(std::move(key)), FDer(der) {}
  // The pointer is borrowed: FKey keeps the key alive, so the caller must not free it.
  EVP_PKEY *Public() const override { return FKey.get(); }
  ksef2api::Result<std::vector<uint8_t>> Sign(std::span<const uint8_t> digest,
                                              xmldsig::Hash hash) override
  {
    // EXPECT rather than ASSERT, because ASSERT returns void and cannot be used in a function with
    // a result. 32 bytes is the length of a SHA-256 digest.
    EXPECT_EQ(hash, xmldsig::Hash::SHA256);
    EXPECT_EQ(digest.size(), 32u);
    // Counted before the signing itself, so an attempt that fails counts too.
    ++Calls;
    auto raw = xmldsig::SignDigest(FKey.get(), digest); // r||s for ECDSA
    // An error, the raw mode and a non-ECDSA key all leave here with SignDigest's answer
    // unchanged.
    if (!raw || !FDer || xmldsig::KindOf(FKey.get()) != xmldsig::KeyKind::Ecdsa)
      return raw;
    ECDSA_SIG *sig = ECDSA_SIG_new();
    // r is the first 32 bytes and s the next 32, both big-endian. ECDSA_SIG_set0 takes over the
    // two numbers, so freeing sig below frees them as well.
    ECDSA_SIG_set0(sig, BN_bin2bn(raw->data(), 32, nullptr),
                   BN_bin2bn(raw->data() + 32, 32, nullptr));
    // A null pointer makes i2d_ECDSA_SIG allocate the buffer itself. The bytes are copied into the
    // vector before OPENSSL_free releases it.
    unsigned char *der = nullptr;
    int len = i2d_ECDSA_SIG(sig, &der);
    std::vector<uint8_t> out(der, der + len);
    OPENSSL_free(der);
    ECDSA_SIG_free(sig);
    return out;
  }
  int Calls = 0;

private:
  xmldsig::PKey FKey;
  bool FDer;
};

// Has no public key to offer and fails each request. The Failures test looks for its text at the
// end of the signing error.
class FailingSigner : public xmldsig::Signer
{
public:
  EVP_PKEY *Public() const override { return nullptr; }
  ksef2api::Result<std::vector<uint8_t>> Sign(std::span<const uint8_t>, xmldsig::Hash) override
  {
    return ksef2api::Fail("card removed");
  }
};

class SignatureTest : public ::testing::Test
{
protected:
  // GoogleTest builds a new fixture for each test, so file names such as "rsa" can be reused
  // without meeting another test's files.
  kwtest::TempDir Dir;
  fs::path P() const { return Dir.path(); }
};

TEST_F(SignatureTest, RsaXadesLayoutAndIds)
{
  // The comma inside O is there to be escaped: the issuer name expected below holds "Firma\, Sp. z
  // o.o." and lists the parts in reverse order, CN first.
  TestKey k = SelfSigned(P(), "rsa", Alg::Rsa, "/C=PL/O=Firma, Sp. z o.o./CN=Jan Test");
  auto cert = xmldsig::LoadCertificate(Pkcs12(P(), "rsa", k, "pw").string(), "pw");
  ASSERT_TRUE(cert) << cert.error().Message();

  // Tokyo is nine hours ahead of UTC. If the signing time were taken in local time, 09:05 would
  // come out as 18:05 and the SigningTime check below would fail.
  setenv("TZ", "Asia/Tokyo", 1);
  tzset();
  auto fixed = [] {
    return std::chrono::sys_days{std::chrono::year{2025} / 3 / 1} + std::chrono::hours{9} +
           std::chrono::minutes{5};
  };
  auto sig = xmldsig::Sign(
      Doc, {xmldsig::WithCertificate(*cert), xmldsig::WithXAdES({}), xmldsig::WithClock(fixed)});
  ASSERT_TRUE(sig) << sig.error().Message();
  std::string xml = sig->Marshal();
  // The certificate's digest, computed apart from the code under test.
  Openssl({"x509", "-in", k.Cert.string(), "-outform", "DER", "-out", (P() / "rsa.der").string()});
  // The digest is written as 32 raw bytes, and base64 -A then puts it on one line, ready to
  // compare with the DigestValue.
  Openssl({"dgst", "-sha256", "-binary", "-out", (P() / "rsa.sha256").string(),
           (P() / "rsa.der").string()});
  Openssl(
      {"base64", "-A", "-in", (P() / "rsa.sha256").string(), "-out", (P() / "rsa.b64").string()});
  const std::string certDigest = kwtest::ReadFile(P() / "rsa.b64");
  // 32 bytes make 11 groups of three, the last one padded, so 11 * 4 = 44 characters. A trailing
  // newline would make it 45.
  ASSERT_EQ(certDigest.size(), 44u) << certDigest;

  std::smatch m;
  // The quote right after the 36 characters keeps the pattern off the longer "-SignatureValue"
  // identifier. The captured UUID must then recur in every identifier and link checked below.
  ASSERT_TRUE(std::regex_search(xml, m, std::regex("Id=\"Signature-([0-9a-f-]{36})\"")));
  const std::string u = m[1];
  // The groups before it take 8 + 1 + 4 + 1 = 14 characters, so index 14 is the version digit.
  EXPECT_EQ(u[14], '1') << "version-1 UUID";
  // Compared as exact text, with empty elements written as a start and an end tag, the way
  // canonical XML writes them.
  EXPECT_TRUE(xml.starts_with(
      "<ds:Signature xmlns:ds=\"http://www.w3.org/2000/09/xmldsig#\" Id=\"Signature-" + u +
      "\"><ds:SignedInfo><ds:CanonicalizationMethod "
      "Algorithm=\"http://www.w3.org/2001/10/xml-exc-c14n#\"></"
      "ds:CanonicalizationMethod><ds:SignatureMethod "
      "Algorithm=\"http://www.w3.org/2001/04/xmldsig-more#rsa-sha256\"></ds:SignatureMethod>"
      "<ds:Reference Id=\"Reference-" +
      u +
      "\" URI=\"\"><ds:Transforms><ds:Transform "
      "Algorithm=\"http://www.w3.org/2000/09/xmldsig#enveloped-signature\"></"
      "ds:Transform><ds:Transform "
      "Algorithm=\"http://www.w3.org/2001/10/xml-exc-c14n#\"></ds:Transform></ds:Transforms>"))
      << xml;
  // The last part runs on to the closing ds:Signature tag, so it also fixes that nothing follows
  // the certificate's data in the signed properties.
  for (const std::string &part :
       {"<ds:Reference Type=\"http://uri.etsi.org/01903#SignedProperties\" URI=\"#xades-" + u +
            "\">",
        "<ds:SignatureValue Id=\"Signature-" + u + "-SignatureValue\">",
        "<ds:KeyInfo Id=\"Certificate-" + u + "\"><ds:X509Data><ds:X509Certificate>",
        "<ds:Object><xades:QualifyingProperties xmlns:xades=\"http://uri.etsi.org/01903/v1.3.2#\" "
        "Target=\"#Signature-" +
            u + "\"><xades:SignedProperties Id=\"xades-" + u +
            "\"><xades:SignedSignatureProperties><xades:SigningTime>2025-03-01T09:05:00+00:00</"
            "xades:SigningTime>",
        std::string("<xades:SigningCertificate><xades:Cert><xades:CertDigest><ds:DigestMethod "
                    "Algorithm=\"http://www.w3.org/2001/04/xmlenc#sha256\"></"
                    "ds:DigestMethod><ds:DigestValue>") +
            certDigest +
            "</ds:DigestValue></xades:CertDigest><xades:IssuerSerial><ds:X509IssuerName>CN=Jan "
            "Test,O=Firma\\, Sp. z o.o.,C=PL</ds:X509IssuerName><ds:X509SerialNumber>" +
            xmldsig::SerialDecimal(cert->Cert.get()) +
            "</ds:X509SerialNumber></xades:IssuerSerial></xades:Cert></xades:SigningCertificate></"
            "xades:SignedSignatureProperties></xades:SignedProperties></"
            "xades:QualifyingProperties></ds:Object></ds:Signature>"})
    EXPECT_NE(xml.find(part), std::string::npos) << part << "\n" << xml;
  // An empty role given to WithXAdES leaves the whole element out rather than writing an empty
  // one.
  EXPECT_EQ(xml.find("SignerRole"), std::string::npos);
  // A 2048-bit RSA signature is 256 bytes: 86 groups of three, the last padded, give 344
  // characters with no line breaks among them.
  EXPECT_EQ(Between(xml, "ds:SignatureValue").size(), 344u);
  EXPECT_EQ(Between(xml, "ds:X509Certificate"), xmldsig::NakedPEM(cert->Cert.get()));

  std::string envelope = Envelop(Doc, *sig);
  ExpectVerifies(envelope, P(), k.Cert);
  // The check is real: a changed NIP no longer verifies.
  std::string tampered = envelope;
  // The replacement has the same length and leaves the XML well formed, so only the document's
  // digest can make verification fail.
  tampered.replace(tampered.find("1111111111"), 10, "2222222222");
  kwtest::ProcessResult bad = XmlsecVerify(WriteText(P() / "tampered.xml", tampered), k.Cert);
  EXPECT_NE(bad.ExitCode, 0) << bad.Output;

  // A second signature has its own identifier.
  auto again = xmldsig::Sign(Doc, {xmldsig::WithCertificate(*cert), xmldsig::WithXAdES({})});
  ASSERT_TRUE(again);
  EXPECT_EQ(again->ID.find(u), std::string::npos);
  // The time zone belongs to the whole process, so it is dropped here, and tzset makes the C
  // library forget it before later tests.
  unsetenv("TZ");
  tzset();
}

TEST_F(SignatureTest, WithoutXadesOneReferenceAndNoObject)
{
  TestKey k = SelfSigned(P(), "rsa", Alg::Rsa);
  auto cert = xmldsig::LoadCertificate(Pkcs12(P(), "rsa", k, "").string(), "");
  ASSERT_TRUE(cert) << cert.error().Message();
  auto sig = xmldsig::Sign(Doc, {xmldsig::WithCertificate(*cert)});
  ASSERT_TRUE(sig) << sig.error().Message();
  std::string xml = sig->Marshal();
  // The single reference is the one to the document; the second one, to the signed properties,
  // comes only with XAdES.
  EXPECT_EQ(Count(xml, "<ds:Reference "), 1u);
  EXPECT_EQ(xml.find("ds:Object"), std::string::npos);
  ExpectVerifies(Envelop(Doc, *sig), P(), k.Cert);
}

TEST_F(SignatureTest, CallersXmlErrorHandlerIsRestoredAfterSigning)
{
  TestKey k = SelfSigned(P(), "rsa", Alg::Rsa);
  auto cert = xmldsig::LoadCertificate(Pkcs12(P(), "rsa", k, "").string(), "");
  ASSERT_TRUE(cert) << cert.error().Message();
  int calls = 0;
  // The context pointer carries the address of calls, since a lambda passed as a C function
  // pointer cannot capture it.
  xmlSetStructuredErrorFunc(&calls, [](void *ctx, xmlErrorPtr) { ++*static_cast<int *>(ctx); });
  EXPECT_TRUE(xmldsig::Sign(Doc, {xmldsig::WithCertificate(*cert)}));
  // The unclosed element makes the parser fail inside Sign, so the error path must also keep its
  // messages from this handler and then restore it.
  EXPECT_FALSE(xmldsig::Sign("<unclosed>", {xmldsig::WithCertificate(*cert)}));
  EXPECT_EQ(calls, 0) << "errors while signing are the signer's own";
  // Broken on purpose: an error raised after signing must reach the counter again. The parser may
  // return null here, which xmlFreeDoc accepts.
  xmlDoc *bad = xmlReadMemory("<a>", 3, nullptr, nullptr, XML_PARSE_NONET);
  xmlFreeDoc(bad);
  // The handler holds the address of a local variable, so it is removed before the test returns.
  xmlSetStructuredErrorFunc(nullptr, nullptr);
  EXPECT_GT(calls, 0) << "the caller's handler was not put back";
}

TEST_F(SignatureTest, ClaimedRoleIsWrittenWhenGiven)
{
  TestKey k = SelfSigned(P(), "rsa", Alg::Rsa);
  auto cert = xmldsig::LoadCertificate(Pkcs12(P(), "rsa", k, "pw").string(), "pw");
  ASSERT_TRUE(cert);
  auto sig =
      xmldsig::Sign(Doc, {xmldsig::WithCertificate(*cert), xmldsig::WithXAdES({"Prezes & Co"})});
  ASSERT_TRUE(sig) << sig.error().Message();
  // Fixes both the place of the role, right after the signing certificate, and the escaping of "&"
  // as "&amp;".
  EXPECT_NE(sig->Marshal().find("</"
                                "xades:SigningCertificate><xades:SignerRole><xades:ClaimedRoles><"
                                "xades:ClaimedRole>Prezes &amp; "
                                "Co</xades:ClaimedRole></xades:ClaimedRoles></xades:SignerRole></"
                                "xades:SignedSignatureProperties>"),
            std::string::npos);
  ExpectVerifies(Envelop(Doc, *sig), P(), k.Cert);
}

TEST_F(SignatureTest, EcdsaWithTwoCertificateChain)
{
  TestKey root = SelfSigned(P(), "root", Alg::Ec);
  TestKey inter = Issued(P(), "inter", Alg::Ec, root, true);
  TestKey leaf = Issued(P(), "leaf", Alg::Ec, inter, false);
  auto cert = xmldsig::LoadCertificate(
      Pkcs12(P(), "leaf", leaf, "pw", {inter.Cert, root.Cert}).string(), "pw");
  ASSERT_TRUE(cert) << cert.error().Message();
  // The chain holds the two issuers without the leaf, which is why three certificates are expected
  // in the signature below.
  ASSERT_EQ(cert->CaChain.size(), 2u);

  auto sig = xmldsig::Sign(Doc, {xmldsig::WithCertificate(*cert), xmldsig::WithXAdES({})});
  ASSERT_TRUE(sig) << sig.error().Message();
  std::string xml = sig->Marshal();
  EXPECT_NE(xml.find("xmldsig-more#ecdsa-sha256"), std::string::npos);
  // r and s of 32 bytes each make 64 bytes, hence 22 * 4 = 88 characters.
  EXPECT_EQ(Between(xml, "ds:SignatureValue").size(), 88u);
  EXPECT_EQ(Count(xml, "<ds:X509Certificate>"), 3u);
  // The signer's own certificate comes first, ahead of its issuers.
  EXPECT_EQ(Between(xml, "ds:X509Certificate"), xmldsig::NakedPEM(cert->Cert.get()));
  EXPECT_NE(xml.find("<ds:X509IssuerName>CN=inter,O=Test,C=PL</ds:X509IssuerName>"),
            std::string::npos);
  // Only the root is trusted: the chain in the signature must lead to it.
  ExpectVerifies(Envelop(Doc, *sig), P(), root.Cert);
}

TEST_F(SignatureTest, OutsideSignerDerAndRawEcdsa)
{
  TestKey k = SelfSigned(P(), "ec", Alg::Ec);
  for (bool der : {true, false}) {
    // The certificate carries no private key, so the signature can come only from the outside
    // signer.
    auto cert = xmldsig::NewCertificateFromX509(ReadCert(k.Cert), {});
    ASSERT_TRUE(cert);
    auto signer = std::make_shared<KeySigner>(ReadKey(k.Key), der);
    auto sig = xmldsig::Sign(Doc, {xmldsig::WithCertificate(*cert), xmldsig::WithSigner(signer),
                                   xmldsig::WithXAdES({})});
    ASSERT_TRUE(sig) << sig.error().Message();
    EXPECT_EQ(signer->Calls, 1);
    // The same length in both rounds shows that a DER answer is turned into r||s: a DER encoding
    // of, say, 70 bytes would give 96 characters.
    EXPECT_EQ(Between(sig->Marshal(), "ds:SignatureValue").size(), 88u) << "der=" << der;
    ExpectVerifies(Envelop(Doc, *sig), P(), k.Cert);
  }
}

TEST_F(SignatureTest, SignerIsPreferredOverTheCertificateKey)
{
  TestKey k = SelfSigned(P(), "rsa", Alg::Rsa);
  auto cert = xmldsig::LoadCertificate(Pkcs12(P(), "rsa", k, "pw").string(), "pw");
  ASSERT_TRUE(cert);
  auto signer = std::make_shared<KeySigner>(ReadKey(k.Key), false);
  auto sig = xmldsig::Sign(Doc, {xmldsig::WithCertificate(*cert), xmldsig::WithSigner(signer)});
  ASSERT_TRUE(sig);
  // The signer holds the same key as the certificate, so verification passes whichever of them
  // signs. Only this count shows which one was used.
  EXPECT_EQ(signer->Calls, 1);
  ExpectVerifies(Envelop(Doc, *sig), P(), k.Cert);
}

TEST_F(SignatureTest, Failures)
{
  TestKey k = SelfSigned(P(), "rsa", Alg::Rsa);
  auto bare = xmldsig::NewCertificateFromX509(ReadCert(k.Cert), {});
  ASSERT_TRUE(bare);
  auto withKey = xmldsig::LoadCertificate(Pkcs12(P(), "rsa", k, "pw").string(), "pw");
  ASSERT_TRUE(withKey);
  auto ok = std::make_shared<KeySigner>(ReadKey(k.Key), false);

  // Some cases have more than one thing wrong, and the message tells which is reported first: the
  // null signer comes with no certificate either, yet the option's error wins.
  struct Case
  {
    const char *Name;
    std::string Document;
    std::vector<xmldsig::Option> Options;
    std::string Message; // exact, or prefix when ending in "…"
  } cases[] = {
      {"no certificate", Doc, {}, "cannot sign without a certificate"},
      {"signer without certificate",
       Doc,
       {xmldsig::WithSigner(ok)},
       "cannot sign without a certificate"},
      {"failing option", Doc, {xmldsig::WithSigner(nullptr)}, "option: nil signer provided"},
      {"no key and no signer",
       Doc,
       {xmldsig::WithCertificate(*bare)},
       "signature value: unsupported private key type: <nil>"},
      {"failing signer",
       Doc,
       {xmldsig::WithCertificate(*bare), xmldsig::WithSigner(std::make_shared<FailingSigner>())},
       "signature value: external signer failed: card removed"},
      {"malformed document",
       "<a><b></a>",
       {xmldsig::WithCertificate(*withKey)},
       "add root namespaces: reading source data: …"},
  };
  for (const Case &c : cases) {
    auto sig = xmldsig::Sign(c.Document, c.Options);
    ASSERT_FALSE(sig) << c.Name;
    std::string msg = sig.error().Message();
    // The ellipsis takes three bytes in UTF-8, hence the 3 cut off below. The prefix form is for
    // messages that end in the XML parser's own words.
    if (c.Message.ends_with("…"))
      EXPECT_TRUE(msg.starts_with(c.Message.substr(0, c.Message.size() - 3)))
          << c.Name << ": " << msg;
    else
      EXPECT_EQ(msg, c.Message) << c.Name;
  }
  EXPECT_EQ(xmldsig::NewCertificateFromX509(nullptr, {}).error().Message(),
            "nil certificate provided");
}

TEST_F(SignatureTest, LoadCertificateCases)
{
  TestKey ed = SelfSigned(P(), "ed", Alg::Ed25519);
  auto r = xmldsig::LoadCertificate(Pkcs12(P(), "ed", ed, "pw").string(), "pw");
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().Message(), "unsupported private key type: ED25519");

  // Old files (RC2-40 and 3DES) open through the legacy provider.
  TestKey rsa = SelfSigned(P(), "rsa", Alg::Rsa);
  fs::path legacy = Pkcs12(P(), "old", rsa, "stare", {}, true);
  auto old = xmldsig::LoadCertificate(legacy.string(), "stare");
  ASSERT_TRUE(old) << old.error().Message();
  EXPECT_EQ(xmldsig::KindOf(old->PrivateKey.get()), xmldsig::KeyKind::Rsa);

  // The same file has just opened with its right password, so the failure here can only come from
  // the password.
  auto wrong = xmldsig::LoadCertificate(legacy.string(), "inne");
  ASSERT_FALSE(wrong);
  EXPECT_EQ(wrong.error().Message(), "pkcs12: decryption password incorrect");

  auto missing = xmldsig::LoadCertificate((P() / "none.p12").string(), "");
  ASSERT_FALSE(missing);
  // Only the start is compared, as the path in the temporary directory changes from run to run.
  EXPECT_TRUE(missing.error().Message().starts_with("loading certificate: open "));
}

TEST(IssuerName, Rfc4514Form)
{
  X509_NAME *n = X509_NAME_new();
  // The two -1 arguments stand for a null-terminated value and for adding at the end. A set of 0
  // starts a new relative name, while -1 joins the one before it.
  auto add = [&](const char *field, const char *value, int set) {
    X509_NAME_add_entry_by_txt(n, field, MBSTRING_UTF8,
                               reinterpret_cast<const unsigned char *>(value), -1, -1, set);
  };
  add("C", "PL", 0);
  // Holds a leading blank and each character that needs a backslash inside a value; the next CN
  // adds the leading "#" and the trailing blank.
  add("O", " A,B+C\"D\\E<F>G;H", 0);
  add("OU", "x", -1); // same set as O
  add("CN", "#lead ", 0);
  // A type with no known name is written by its number, and its value as "#" with the DER bytes in
  // hex: 0c for UTF8String, 03 for the length, 666f6f for "foo".
  add("1.2.3.4", "foo", 0);
  add("serialNumber", "TINPL-1111111111", 0);
  // The relative names come out last first, so C, added first, ends the text, while O and OU keep
  // their order inside their shared set.
  std::string s = xmldsig::NameToRfc4514(xmldsig::ParseName(n));
  X509_NAME_free(n);
  EXPECT_EQ(s, "SERIALNUMBER=TINPL-1111111111,1.2.3.4=#0c03666f6f,CN=\\#lead\\ ,"
               "O=\\ A\\,B\\+C\\\"D\\\\E\\<F\\>G\\;H+OU=x,C=PL");
}

} // namespace
