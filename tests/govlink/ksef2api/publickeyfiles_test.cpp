// Choice and files of the service's public keys.
#include "internal/ksef2api/publickeyfiles.h"

#include "support/testenv.h"

#include <gtest/gtest.h>
#include <openssl/ec.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>

#include <filesystem>

namespace {

namespace fs = std::filesystem;
using ksef2api::Bytes;
using ksef2api::PublicKeyCertificate;

// A self-signed certificate with its own key, ending `days` from now.
struct TestCert
{
  // DER bytes that i2d_X509 produced. SavePublicKeys takes its certificates in this form, while
  // the two PEM texts are what the written files are compared with.
  Bytes Der;
  std::string PublicKeyPem;
  std::string CertPem;
};

// Each call generates a fresh P-256 key, so two certificates with the same number of days still
// differ in both PEM texts. The tests rely on this to tell which certificate was chosen.
TestCert MakeCert(long days)
{
  EVP_PKEY *key = EVP_EC_gen("P-256");
  X509 *x = X509_new();
  ASN1_INTEGER_set(X509_get_serialNumber(x), 1);
  // Zero seconds from now, so the certificate is valid from the moment it is made.
  X509_gmtime_adj(X509_getm_notBefore(x), 0);
  // One base time for all, so equal days give equal not-after values.
  static time_t base = time(nullptr);
  // Offsets are whole days from the shared base, not from the time of this call. Two calls with 30
  // days therefore tie exactly, even when the clock ticks between them.
  X509_time_adj_ex(X509_getm_notAfter(x), static_cast<int>(days), 0, &base);
  X509_set_pubkey(x, key);
  X509_NAME_add_entry_by_txt(X509_get_subject_name(x), "CN", MBSTRING_ASC,
                             reinterpret_cast<const unsigned char *>("key"), -1, -1, 0);
  // Issuer equals subject and the signature below uses the certificate's own key, which makes it
  // self-signed. All fields must be set before X509_sign, since the signature covers them.
  X509_set_issuer_name(x, X509_get_subject_name(x));
  X509_sign(x, key, EVP_sha256());
  TestCert c;
  // A null pointer makes i2d_X509 allocate the buffer itself, which is why it is released with
  // OPENSSL_free after the copy.
  unsigned char *der = nullptr;
  int n = i2d_X509(x, &der);
  c.Der.assign(der, der + n);
  OPENSSL_free(der);
  // Runs one PEM writer against a memory BIO. BIO_get_mem_data hands out a pointer into the BIO,
  // so the text is copied before BIO_free.
  auto pem = [](auto write) {
    BIO *b = BIO_new(BIO_s_mem());
    write(b);
    char *p = nullptr;
    long len = BIO_get_mem_data(b, &p);
    std::string s(p, static_cast<size_t>(len));
    BIO_free(b);
    return s;
  };
  c.PublicKeyPem = pem([key](BIO *b) { PEM_write_bio_PUBKEY(b, key); });
  c.CertPem = pem([x](BIO *b) { PEM_write_bio_X509(b, x); });
  X509_free(x);
  EVP_PKEY_free(key);
  return c;
}

PublicKeyCertificate Entry(const TestCert &c, std::vector<std::string> usage)
{
  PublicKeyCertificate e;
  e.Certificate = c.Der;
  e.Usage = std::move(usage);
  return e;
}

const char *kSym = "SymmetricKeyEncryption";
const char *kTok = "KsefTokenEncryption";

class PublicKeyFiles : public ::testing::Test
{
protected:
  kwtest::TempDir Dir;
  // The folders keys/test are not created here, so a successful save has to create them as well.
  std::string Sym() const { return (Dir.path() / "keys/test/sym_pubkey.pem").string(); }
  std::string Tok() const { return (Dir.path() / "keys/test/tok_pubkey.pem").string(); }
};

// The list mixes both usages, so the choice has to be made per usage: 90 days beats 10 for the
// symmetric key, although the shorter one comes first. For the token key both end after 30 days
// and the earlier entry, tieA, stays.
TEST_F(PublicKeyFiles, LatestNotAfterWinsAndATieKeepsTheFirst)
{
  TestCert shortSym = MakeCert(10), longSym = MakeCert(90), tieA = MakeCert(30),
           tieB = MakeCert(30);
  auto r = ksef2api::SavePublicKeys(
      {Entry(shortSym, {kSym}), Entry(tieA, {kTok}), Entry(longSym, {kSym}), Entry(tieB, {kTok})},
      Sym(), Tok());
  ASSERT_TRUE(r.has_value()) << r.error().Message();
  EXPECT_EQ(kwtest::ReadFile(Sym()), longSym.PublicKeyPem);
  EXPECT_EQ(kwtest::ReadFile(Dir.path() / "keys/test/sym_pubkey.crt"), longSym.CertPem);
  EXPECT_EQ(kwtest::ReadFile(Tok()), tieA.PublicKeyPem);
  EXPECT_EQ(kwtest::ReadFile(Dir.path() / "keys/test/tok_pubkey.crt"), tieA.CertPem);
}

TEST_F(PublicKeyFiles, OneCertificateWithBothUsagesIsWrittenUnderBothNames)
{
  // The unknown usage "Other" stands first, so the search must look through the whole usage list
  // and pass over names it does not know.
  TestCert both = MakeCert(20);
  auto r = ksef2api::SavePublicKeys({Entry(both, {"Other", kTok, kSym})}, Sym(), Tok());
  ASSERT_TRUE(r.has_value()) << r.error().Message();
  EXPECT_EQ(kwtest::ReadFile(Sym()), both.PublicKeyPem);
  EXPECT_EQ(kwtest::ReadFile(Tok()), both.PublicKeyPem);
}

TEST_F(PublicKeyFiles, MissingUsageOrEmptyPathWritesNothing)
{
  // Each half lacks something different: the symmetric path has no matching certificate, and the
  // token certificate has an empty path. Neither is an error.
  TestCert tok = MakeCert(20);
  auto r = ksef2api::SavePublicKeys({Entry(tok, {kTok})}, Sym(), "");
  ASSERT_TRUE(r.has_value()) << r.error().Message();
  EXPECT_FALSE(fs::exists(Dir.path() / "keys")) << "nothing to write, no folder";
}

TEST_F(PublicKeyFiles, BadListsFailBeforeAnythingIsWritten)
{
  TestCert good = MakeCert(20);
  PublicKeyCertificate broken;
  // Well-formed DER, but a SEQUENCE holding just the INTEGER 1, so it fails as a certificate and
  // not as an encoding.
  broken.Certificate = Bytes{0x30, 0x03, 0x02, 0x01, 0x01};
  broken.Usage = std::vector<std::string>{kSym};
  PublicKeyCertificate trailing = Entry(good, {kSym});
  // A single byte after a complete certificate: the parser must use up all the input, not stop at
  // the end of the first structure.
  trailing.Certificate->push_back(0);

  auto empty = ksef2api::SavePublicKeys({}, Sym(), Tok());
  ASSERT_FALSE(empty.has_value());
  EXPECT_EQ(empty.error().Message(), "no public key certificates returned by API");

  for (const auto &bad : {broken, trailing}) {
    // The good entry comes first and covers both usages. Code that wrote files while still parsing
    // would leave sym_pubkey.pem behind, which the last check would notice.
    auto r = ksef2api::SavePublicKeys({Entry(good, {kTok, kSym}), bad}, Sym(), Tok());
    ASSERT_FALSE(r.has_value());
    EXPECT_TRUE(r.error().Message().starts_with("parsing certificate failed: "))
        << r.error().Message();
    EXPECT_FALSE(fs::exists(Sym()));
  }
}

// Only a dot after the last separator starts an extension, and both slash and backslash count as
// separators. In "/a/b.c/sym_pubkey" the dot belongs to a folder, so ".crt" is appended; in
// "key.tar.pem" just the last part is replaced.
TEST(PublicKeyCertificatePath, ExtensionIsReplacedOnlyInTheFileName)
{
  const std::pair<const char *, const char *> cases[] = {
      {"/a/keys/test/sym_pubkey.pem", "/a/keys/test/sym_pubkey.crt"},
      {"/a/keys/test/sym_pubkey", "/a/keys/test/sym_pubkey.crt"},
      {"/a/b.c/sym_pubkey", "/a/b.c/sym_pubkey.crt"},
      {"C:\\x.y\\key", "C:\\x.y\\key.crt"},
      {"key.tar.pem", "key.tar.crt"},
  };
  for (const auto &[in, out] : cases)
    EXPECT_EQ(ksef2api::CertificatePathFor(in), out) << in;
}

} // namespace
