/*
 * Checks requests and certificates from the outside. A generated signing request is decoded from
 * Base64, written to a temporary directory and printed by the openssl command, whose text output
 * is then searched; certificates go through files in the same kind of directory and are compared
 * with their source. The expected strings therefore follow the layout of openssl's output, and the
 * tests need that command to run.
 */
#include "govlink/testpki.h"
#include "internal/ksef2api/certificateservice.h"

#include <openssl/pem.h>

#include <gtest/gtest.h>

#include <openssl/x509.h>

namespace {

namespace fs = std::filesystem;

TEST(GenerateCsr, SubjectInOrderWithStringTypes)
{
  ksef2api::CertificateEnrollmentData d;
  d.CommonName = "Jan";
  d.CountryName = "PL";
  auto csr = ksef2api::generateCSR(d);
  ASSERT_TRUE(csr) << csr.error().Message();
  kwtest::TempDir dir;
  auto der = ksef2api::Base64Decode(csr->CsrBase64);
  ASSERT_TRUE(der);
  kwtest::WriteFile(dir.path() / "a.der", std::string(der->begin(), der->end()));
  std::string text =
      gltest::Run({"openssl", "req", "-inform", "DER", "-in", (dir.path() / "a.der").string(),
                   "-noout", "-text", "-verify", "-nameopt", "RFC2253,show_type"});
  // RFC2253 output lists a name back to front, so CN printed first means that C comes first in the
  // encoded request. The fields left unset must not show up between the two.
  EXPECT_NE(text.find("Subject: CN=PRINTABLESTRING:Jan,C=PRINTABLESTRING:PL"), std::string::npos)
      << text;
  EXPECT_NE(text.find("ecdsa-with-SHA256"), std::string::npos) << text;
  EXPECT_NE(text.find("NIST CURVE: P-256"), std::string::npos) << text;

  d.OrganizationName = "Zakład";
  d.SerialNumber = "TINPL-1";
  d.Surname = "Łęcki";
  d.GivenName = "Jan";
  d.OrganizationIdentifier = "VATPL-1";
  d.UniqueIdentifier = "u1";
  csr = ksef2api::generateCSR(d);
  ASSERT_TRUE(csr);
  der = ksef2api::Base64Decode(csr->CsrBase64);
  kwtest::WriteFile(dir.path() / "b.der", std::string(der->begin(), der->end()));
  // Unlike the RFC2253 text above, asn1parse prints the parts in the order they are encoded, so
  // the list below can be compared directly.
  std::string asn = gltest::Run(
      {"openssl", "asn1parse", "-inform", "DER", "-in", (dir.path() / "b.der").string()});
  // C, O, CN, serialNumber, givenName, surname, organizationIdentifier, uniqueIdentifier.
  std::vector<std::string> order = {
      "countryName", "organizationName",       "commonName",          "serialNumber", "givenName",
      "surname",     "organizationIdentifier", "x500UniqueIdentifier"};
  std::size_t at = 0;
  for (const auto &name : order) {
    // Each search starts where the previous name was found, so a name that comes too early is
    // missed and the test fails. The leading colon ties the match to the start of the printed
    // name.
    std::size_t next = asn.find(":" + name, at);
    ASSERT_NE(next, std::string::npos) << name << " after " << at << "\n" << asn;
    at = next;
  }
  // A value with Polish letters does not fit a PrintableString and becomes UTF8String, while plain
  // "TINPL-1" stays printable. The padding before the colon is part of asn1parse's columns.
  EXPECT_NE(asn.find("UTF8STRING        :Zakład"), std::string::npos) << asn;
  EXPECT_NE(asn.find("PRINTABLESTRING   :TINPL-1"), std::string::npos) << asn;
}

TEST(SaveCertificatePem, NamesKeepOnlyTheirLastPart)
{
  kwtest::TempDir dir;
  auto k = gltest::SelfSigned(dir.path(), "c", gltest::Alg::Ec);
  std::string pem = kwtest::ReadFile(k.Cert);
  // The BIO reads straight from pem without copying it, so pem must outlive it. The parsed
  // certificate stands on its own and belongs to this test, which frees it at the end.
  BIO *bio = BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size()));
  X509 *cert = PEM_read_bio_X509(bio, nullptr, nullptr, nullptr);
  BIO_free(bio);
  ASSERT_NE(cert, nullptr);
  // Slash and backslash both separate parts, in the name and in the serial alike: "a\b\02" is cut
  // to "02". A name that is empty or ".." is replaced by "cert".
  struct Case
  {
    const char *Name, *Serial, *File;
  } cases[] = {
      {"..\\..\\evil", "01AB", "evil_01AB.pem"},
      {"", "01", "cert_01.pem"},
      {"..", "a\\b\\02", "cert_02.pem"},
      {"a/b/name", "03", "name_03.pem"},
  };
  for (const Case &c : cases) {
    auto path = ksef2api::saveCertificatePEM(cert, c.Serial, c.Name, dir.path().string());
    ASSERT_TRUE(path) << path.error().Message();
    EXPECT_EQ(fs::path(*path), dir.path() / c.File);
    EXPECT_EQ(kwtest::ReadFile(*path), pem);
  }
  X509_free(cert);
}

TEST(LoadCertificateFromFile, FirstCertificateBlockAfterAKey)
{
  kwtest::TempDir dir;
  auto k = gltest::SelfSigned(dir.path(), "mine", gltest::Alg::Rsa, "/C=PL/CN=Jan+serialNumber=1");
  fs::path both = dir.path() / "both.pem";
  // The key goes first, so the loader has to pass over a PEM block that is no certificate.
  kwtest::WriteFile(both, kwtest::ReadFile(k.Key) + kwtest::ReadFile(k.Cert));
  auto item = ksef2api::LoadCertificateFromFile(both.string());
  ASSERT_TRUE(item) << item.error().Message();
  // The name comes from the file name without its extension, not from the certificate's subject.
  EXPECT_EQ(item->CertificateName, "both");
  // The parts are printed last to first, but the pair joined by "+" stays together and keeps its
  // inner order.
  EXPECT_EQ(item->Subject, "CN=Jan+SERIALNUMBER=1,C=PL");
  EXPECT_EQ(item->Issuer, item->Subject);
  EXPECT_TRUE(item->ValidFrom.Before(item->ValidTo));

  auto none = ksef2api::LoadCertificateFromFile(k.Key.string());
  ASSERT_FALSE(none);
  EXPECT_TRUE(none.error().Message().starts_with("parsing certificate failed: "));
  EXPECT_EQ(ksef2api::LoadCertificateFromFile("").error().Message(), "certificate path is empty");
}

} // namespace
