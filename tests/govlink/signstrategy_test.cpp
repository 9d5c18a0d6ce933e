#include "govlink/testpki.h"
#include "signstrategy.h"
#include "xmldsig/certificates.h"

#include <openssl/pem.h>

#include <gtest/gtest.h>

using namespace gltest;

namespace {

ksef2api::AuthTokenRequest Request()
{
  ksef2api::AuthTokenRequest r;
  r.Challenge = "20250301-CR-0123456789-ABCDEF0123-4F";
  r.ContextIdentifier.Nip = "1111111111";
  return r;
}

TEST(ResolveSigningStrategy, PrecedenceOfKeySources)
{
  struct Case
  {
    const char *Name;
    std::string P12, PemCert, PemKey, Thumb;
    const char *Strategy; // nullptr: none
  } cases[] = {
      {"thumbprint wins over everything", "a.p12", "c.pem", "k.pem", "AB CD", "WindowsCertStore"},
      {"PKCS#12 wins over PEM", "a.p12", "c.pem", "k.pem", "", "PKCS12"},
      {"PEM pair", "", "c.pem", "k.pem", "", "PEM"},
      {"PEM certificate without key", "", "c.pem", "", "", nullptr},
      {"PEM key without certificate", "", "", "k.pem", "", nullptr},
      {"nothing", "", "", "", "", nullptr},
  };
  for (const Case &c : cases) {
    auto s = govlink::resolveSigningStrategy(c.P12, c.PemCert, c.PemKey, c.Thumb, "pin", false);
    if (!c.Strategy) {
      ASSERT_FALSE(s) << c.Name;
      EXPECT_EQ(s.error().Message(), "no automatic signing strategy available");
      continue;
    }
    ASSERT_TRUE(s) << c.Name;
    EXPECT_EQ((*s)->Name(), c.Strategy) << c.Name;
  }
  auto p12 = govlink::resolveSigningStrategy("a.p12", "", "", "", "1234", false);
  auto *typed = dynamic_cast<govlink::PKCS12SigningStrategy *>(p12->get());
  ASSERT_NE(typed, nullptr);
  EXPECT_EQ(typed->Pin, "1234");
  EXPECT_FALSE(typed->UseXAdES);
}

// A certificate store that records the order of what the strategy does.
class RecordingStore : public govlink::CertificateStore
{
public:
  struct Log
  {
    std::vector<std::string> Events;
  };
  class RecordingSigner : public govlink::StoreSigner
  {
  public:
    RecordingSigner(std::shared_ptr<Log> log, xmldsig::PKey key) : FLog(log), FKey(key) {}
    EVP_PKEY *Public() const override { return FKey.get(); }
    ksef2api::Result<std::vector<uint8_t>> Sign(std::span<const uint8_t> digest,
                                                xmldsig::Hash) override
    {
      FLog->Events.push_back("sign");
      return xmldsig::SignDigest(FKey.get(), digest);
    }
    void Close() override { FLog->Events.push_back("close signer"); }

  private:
    std::shared_ptr<Log> FLog;
    xmldsig::PKey FKey;
  };

  RecordingStore(std::vector<uint8_t> der, xmldsig::PKey key) : FDer(std::move(der)), FKey(key) {}

  ksef2api::Result<govlink::StoreCertificate>
  findCertificateByThumbprint(const std::string &thumbprint) override
  {
    L->Events.push_back("find " + thumbprint);
    if (thumbprint == "MISSING")
      return ksef2api::Fail("certificate with thumbprint MISSING not found");
    auto log = L;
    return govlink::StoreCertificate{FDer, std::shared_ptr<void>(new int(0), [log](void *p) {
                                       log->Events.push_back("free context");
                                       delete static_cast<int *>(p);
                                     })};
  }
  ksef2api::Result<std::shared_ptr<govlink::StoreSigner>>
  GetSignerFromCertificateContext(const govlink::StoreCertificate &) override
  {
    L->Events.push_back("get signer");
    return std::make_shared<RecordingSigner>(L, FKey);
  }

  std::shared_ptr<Log> L = std::make_shared<Log>();

private:
  std::vector<uint8_t> FDer;
  xmldsig::PKey FKey;
};

class StoreStrategy : public ::testing::Test
{
protected:
  kwtest::TempDir Dir;
  TestKey Key = SelfSigned(Dir.path(), "ec", Alg::Ec);

  std::shared_ptr<RecordingStore> MakeStore()
  {
    FILE *f = std::fopen(Key.Key.c_str(), "r");
    xmldsig::PKey key = xmldsig::AdoptKey(PEM_read_PrivateKey(f, nullptr, nullptr, nullptr));
    std::fclose(f);
    f = std::fopen(Key.Cert.c_str(), "r");
    xmldsig::X509Ptr cert = xmldsig::AdoptX509(PEM_read_X509(f, nullptr, nullptr, nullptr));
    std::fclose(f);
    return std::make_shared<RecordingStore>(xmldsig::CertificateDer(cert.get()), key);
  }
};

TEST_F(StoreStrategy, SignsThroughTheStoreWithoutReadingFiles)
{
  auto store = MakeStore();
  // The PKCS#12 path does not exist: it must not be read.
  auto s = govlink::resolveSigningStrategy("/nonexistent.p12", "", "", "ab cd", "", true, store);
  ASSERT_TRUE(s);
  auto req = Request();
  auto out = (*s)->Sign(req);
  ASSERT_TRUE(out) << out.error().Message();
  EXPECT_EQ(store->L->Events, (std::vector<std::string>{"find ab cd", "get signer", "sign",
                                                        "close signer", "free context"}));
  ExpectVerifies(*out, Dir.path(), Key.Cert);
}

TEST_F(StoreStrategy, Failures)
{
  auto store = MakeStore();
  auto req = Request();
  govlink::WindowsCertSigningStrategy plain;
  plain.Thumbprint = "AB";
  plain.UseXAdES = false;
  plain.Store = store;
  auto r = plain.Sign(req);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().Message(), "only XAdES signing is supported for Windows Certificate Store");
  EXPECT_EQ(store->L->Events,
            (std::vector<std::string>{"find AB", "get signer", "close signer", "free context"}));

  govlink::WindowsCertSigningStrategy missing;
  missing.Thumbprint = "MISSING";
  missing.Store = store;
  r = missing.Sign(req);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().Message(),
            "finding certificate: certificate with thumbprint MISSING not found");

  govlink::WindowsCertSigningStrategy noStore;
  noStore.Thumbprint = "AB";
  EXPECT_FALSE(noStore.Sign(req));
}

TEST_F(StoreStrategy, FileStrategiesFollowTheXadesChoice)
{
  fs::path p12 = Pkcs12(Dir.path(), "ec", Key, "pin");
  TestKey rsa = SelfSigned(Dir.path(), "rsa", Alg::Rsa);
  for (bool xades : {true, false}) {
    auto req = Request();
    auto pem =
        govlink::resolveSigningStrategy("", rsa.Cert.string(), rsa.Key.string(), "", "", xades);
    ASSERT_TRUE(pem);
    auto out = (*pem)->Sign(req);
    ASSERT_TRUE(out) << out.error().Message();
    EXPECT_EQ(out->find("xades:SignedProperties") != std::string::npos, xades);
    EXPECT_EQ(out->find("xml-c14n11") != std::string::npos, !xades);
    ExpectVerifies(*out, Dir.path(), rsa.Cert);
  }
  auto req = Request();
  auto xades = govlink::resolveSigningStrategy(p12.string(), "", "", "", "pin", true);
  auto signedXml = (*xades)->Sign(req);
  ASSERT_TRUE(signedXml) << signedXml.error().Message();
  ExpectVerifies(*signedXml, Dir.path(), Key.Cert);
  // The plain PKCS#12 form takes RSA keys only.
  auto plain = govlink::resolveSigningStrategy(p12.string(), "", "", "", "pin", false);
  auto refused = (*plain)->Sign(req);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().Message(), "klucz nie jest typu RSA (typ: ECDSA)");
}

} // namespace
