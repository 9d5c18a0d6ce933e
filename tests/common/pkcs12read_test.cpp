#include "common/pkcs12read.h"
#include "support/pkcs12files.h"
#include "support/testenv.h"

#include <openssl/bn.h>

#include <gtest/gtest.h>

#include <chrono>

namespace {

using kwpkcs12::Status;

std::string SerialOf(const X509 *cert)
{
  BIGNUM *bn = ASN1_INTEGER_to_BN(X509_get0_serialNumber(cert), nullptr);
  char *dec = BN_bn2dec(bn);
  std::string s = dec;
  OPENSSL_free(dec);
  BN_free(bn);
  return s;
}

kwpkcs12::Contents Open(const std::filesystem::path &p, const std::string &password)
{
  const std::string b = kwtest::ReadFile(p);
  return kwpkcs12::Read(std::span(reinterpret_cast<const uint8_t *>(b.data()), b.size()), password);
}

// Which password opens which bundle: the MAC decides where there is one (a
// typed password never falls back to the empty one there); without a MAC
// the typed one and then the empty one are tried.
TEST(Pkcs12Read, PasswordsLegacyFilesFilesWithoutMacAndHostileCounts)
{
  kwtest::TempDir dir;
  kwtest::Pkcs12Files f(dir.path());
  const auto modern = f.Make("modern", "hasło");
  const auto legacy = f.Make("legacy", "hasło", {"-legacy"});
  const auto legacyNoMac =
      f.Make("legacy-nomac", "hasło", {"-legacy", "-nomac", "-certpbe", "PBE-SHA1-RC2-40"});
  const auto empty = f.Make("empty", "");
  const auto emptyNoMac = f.Make("empty-nomac", "", {"-nomac"});
  const auto plain = f.Make("plain", "", {"-keypbe", "NONE", "-certpbe", "NONE", "-nomac"});
  const auto costlyMac = f.Costly(modern, -1, dir.path() / "costly-mac.p12");
  const auto costlyCipher = f.Costly(legacyNoMac, 0, dir.path() / "costly-cipher.p12");
  struct Case
  {
    const char *What;
    std::filesystem::path File;
    const char *Password;
    Status Expected;
  } cases[] = {
      {"modern, its password", modern, "hasło", Status::Ok},
      {"modern, another one", modern, "zle", Status::WrongPassword},
      {"modern, none", modern, "", Status::WrongPassword},
      {"RC2-40, its password", legacy, "hasło", Status::Ok},
      {"RC2-40, another one", legacy, "zle", Status::WrongPassword},
      {"RC2-40 without MAC, its password", legacyNoMac, "hasło", Status::Ok},
      {"RC2-40 without MAC, another one", legacyNoMac, "zle", Status::Undecryptable},
      {"empty password, none typed", empty, "", Status::Ok},
      {"empty password, one typed", empty, "zle", Status::WrongPassword},
      {"empty password without MAC, none typed", emptyNoMac, "", Status::Ok},
      {"empty password without MAC, one typed", emptyNoMac, "zle", Status::Ok},
      {"nothing encrypted", plain, "cokolwiek", Status::Ok},
      {"MAC of 20 000 000 rounds", costlyMac, "hasło", Status::TooManyIterations},
      {"cipher of 20 000 000 rounds", costlyCipher, "hasło", Status::TooManyIterations},
      {"a PEM certificate", f.Pem(), "", Status::NotPkcs12},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.What);
    const auto start = std::chrono::steady_clock::now();
    const kwpkcs12::Contents r = Open(c.File, c.Password);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
    EXPECT_EQ(int(r.Result), int(c.Expected)) << r.Detail;
    if (c.Expected == Status::Ok) {
      if (!r.Key || !r.Cert) {
        ADD_FAILURE() << "no key or certificate";
        continue;
      }
      EXPECT_EQ(SerialOf(r.Cert.get()), kwtest::Pkcs12Files::Serial);
      EXPECT_EQ(X509_check_private_key(r.Cert.get(), r.Key.get()), 1);
      EXPECT_TRUE(r.Ca.empty());
    }
    if (c.Expected == Status::TooManyIterations) {
      EXPECT_EQ(r.Iterations, 20'000'000);
    }
  }
}

} // namespace
