#include "common/pkcs12read.h"
#include "support/pkcs12files.h"
#include "support/testenv.h"

#include <openssl/bn.h>

#include <gtest/gtest.h>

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
// the typed one and then the empty one are tried. A file whose key
// derivations sum above the budget, whatever part asks for them, or that
// asks for one derivation above its own bound, is refused before any such
// derivation is made: the cost given proves none was. A round of SHA-512
// counts twice, a key longer than the digest each block, a PKCS#12 PBE its
// IV too.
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
  // The key's count alone, the rest as made, the MAC valid.
  const auto costlyKey = f.Rebuild(f.Costly(modern, 1, dir.path() / "costly-key-raw.p12"), "hasło",
                                   dir.path() / "costly-key.p12");
  const auto scrypt = f.Scrypt(modern, "hasło", dir.path() / "scrypt.p12", 16384, 8, 10000);
  // 1 GiB of memory for a cost under the budget; OpenSSL's own bound, 32 MiB
  // less the 1 KiB its counting adds for N=2^15 r=8.
  const auto scryptGiB = f.Scrypt(modern, "hasło", dir.path() / "scrypt-gib.p12", 1 << 20, 8, 1);
  const auto scryptAtBound =
      f.Scrypt(modern, "hasło", dir.path() / "scrypt-bound.p12", 1 << 15, 8, 1);
  const auto keyInPart =
      f.KeyInEncryptedPart(modern, "hasło", dir.path() / "key-in-part.p12", 20'000'000);
  const auto sha1Key =
      f.Pbkdf2(modern, "hasło", dir.path() / "sha1-key.p12", 1'000'001, NID_hmacWithSHA1);
  const auto sha512Key =
      f.Pbkdf2(modern, "hasło", dir.path() / "sha512-key.p12", 1'000'001, NID_hmacWithSHA512);
  const auto sha512Mac = f.Costly(f.Make("sha512-mac", "hasło", {"-macalg", "sha512"}), -1,
                                  dir.path() / "sha512-mac-costly.p12", 1'000'001);
  // The certificate part 40 times and the key, 300 000 rounds each: every
  // one far below a cap of its own.
  const auto copies = f.Copies(f.Make("iter", "hasło", {"-iter", "300000"}), "hasło",
                               dir.path() / "copies.p12", 40);
  const auto belowOne = f.Rebuild(f.Costly(modern, 1, dir.path() / "below-one-raw.p12", -5),
                                  "hasło", dir.path() / "below-one.p12");
  const auto damagedKey = f.DamagedKey(dir.path() / "damaged-key.p12");
  struct Case
  {
    const char *What;
    std::filesystem::path File;
    const char *Password;
    Status Expected;
    long long Cost = 0;
    long long Single = 0;
    const char *Detail = "";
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
      // MAC 20 000 000, certificate part and key PBKDF2 2048 each.
      {"MAC of 20 000 000 rounds", costlyMac, "hasło", Status::TooCostly, 20'004'096},
      // RC2-40 certificate part: key and IV, one SHA-1 block each; 3DES key:
      // a key of two blocks and an IV of one, 2048 rounds each.
      {"cipher of 20 000 000 rounds", costlyCipher, "hasło", Status::TooCostly, 40'006'144},
      {"key of 20 000 000 rounds, a valid MAC", costlyKey, "hasło", Status::TooCostly, 20'004'096},
      // 16384 * 8 * 10000 = 1 310 720 000, and p far above its bound.
      {"scrypt N=16384 r=8 p=10000 key, a valid MAC", scrypt, "hasło", Status::TooCostly, 4096, 0,
       "scrypt N=16384 r=8 p=10000"},
      // 128 * 8 * (2^20 + 3) bytes; cost 8 388 608 alone.
      {"scrypt of 1 GiB", scryptGiB, "hasło", Status::TooCostly, 4096, 0,
       "scrypt N=1048576 r=8 p=1"},
      // 128 * 8 * (32768 + 3) = 33 557 504 bytes, above 33 554 432.
      {"scrypt at OpenSSL's bound", scryptAtBound, "hasło", Status::TooCostly, 4096, 0,
       "scrypt N=32768 r=8 p=1"},
      // MAC and certificate part 2048 each; the key, seen only inside the
      // part: 3 * 20 000 000.
      {"3DES key of 20 000 000 rounds inside the AES part", keyInPart, "hasło", Status::TooCostly,
       60'004'096},
      // PBKDF2 with HMAC-SHA-1 for a 32-byte key: two blocks.
      {"key of 1 000 001 rounds of SHA-1, two blocks", sha1Key, "hasło", Status::TooCostly,
       2'004'098, 2'000'002},
      {"key of 1 000 001 rounds of SHA-512", sha512Key, "hasło", Status::TooCostly, 2'004'098,
       2'000'002},
      // The MAC's key from SHA-512: one block at twice the cost.
      {"MAC of 1 000 001 rounds of SHA-512", sha512Mac, "hasło", Status::TooCostly, 2'004'098,
       2'000'002},
      // 41 * 300 000 + 2048 (the MAC).
      {"the certificate part 40 times", copies, "hasło", Status::TooCostly, 12'302'048},
      {"key count below 1", belowOne, "hasło", Status::Damaged, -5},
      {"no MAC, the private key damaged", damagedKey, "", Status::KeyUnusable},
      {"a PEM certificate", f.Pem(), "", Status::NotPkcs12},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.What);
    const kwpkcs12::Contents r = Open(c.File, c.Password);
    EXPECT_EQ(int(r.Result), int(c.Expected)) << r.Detail;
    if (c.Expected == Status::Ok) {
      if (!r.Key || !r.Cert) {
        ADD_FAILURE() << "no key or certificate";
        continue;
      }
      EXPECT_EQ(SerialOf(r.Cert.get()), kwtest::Pkcs12Files::Serial);
      EXPECT_EQ(X509_check_private_key(r.Cert.get(), r.Key.get()), 1);
      EXPECT_TRUE(r.Ca.empty());
    } else {
      EXPECT_FALSE(r.Key);
      EXPECT_FALSE(r.Cert);
    }
    if (c.Cost) {
      EXPECT_EQ(r.Cost, c.Cost);
      EXPECT_EQ(r.Single, c.Single);
      EXPECT_EQ(r.Detail, c.Detail);
    }
  }
}

// scrypt parameters that no implementation takes (N a power of 2 above 1 and
// below 2^(16*r), r and p at least 1, r*p below 2^30) make a damaged file,
// whatever the password and with or without a MAC: refused before anything
// is derived (Stop, asked before each derivation, is never asked). Those
// within the rules but above the bounds name the memory they need.
TEST(Pkcs12Read, ScryptParametersNoImplementationTakesAreADamagedFile)
{
  kwtest::TempDir dir;
  kwtest::Pkcs12Files f(dir.path());
  const auto modern = f.Make("modern", "hasło");
  struct Case
  {
    const char *What;
    uint64_t N, R, P;
    Status Expected;
    const char *Memory = "";
  } cases[] = {
      {"N=2^17 r=1: N not below 2^16", 1 << 17, 1, 1, Status::Damaged},
      {"N=2^16 r=1: N at 2^16", 1 << 16, 1, 1, Status::Damaged},
      {"N=2^32 r=2", 1ull << 32, 2, 1, Status::Damaged},
      {"N not a power of 2", 3000, 8, 1, Status::Damaged},
      {"N=1", 1, 8, 1, Status::Damaged},
      {"N=0", 0, 8, 1, Status::Damaged},
      {"r=0", 1024, 0, 1, Status::Damaged},
      {"p=0", 1024, 8, 0, Status::Damaged},
      // 2^15 * 2^15 = 2^30.
      {"r*p at 2^30", 1024, 1 << 15, 1 << 15, Status::Damaged},
      // Within the rules: the key's noise does not decrypt.
      {"N=2^15 r=1, below 2^16", 1 << 15, 1, 1, Status::Failed},
      // 128 * 2 * (131072 + 2 + 1) = 33 555 200 bytes, above 33 554 432.
      {"N=2^17 r=2, 1 KiB above the memory", 1 << 17, 2, 1, Status::TooCostly, "33555200"},
      // 128 * 8 * (16384 + 2 + 10000): within the memory, p above its bound.
      {"p above its bound", 16384, 8, 10000, Status::TooCostly, "27019264"},
      // 128 * 64 * (2^40 + 2 + 1): no bound on N for r above 3.
      {"N=2^40 r=64", 1ull << 40, 64, 1, Status::TooCostly, "9007199254765568"},
  };
  int n = 0;
  for (const Case &c : cases) {
    SCOPED_TRACE(c.What);
    const auto withMac =
        f.Scrypt(modern, "hasło", dir.path() / ("s" + std::to_string(++n) + ".p12"), c.N, c.R, c.P);
    const auto noMac =
        kwtest::Pkcs12Files::WithoutMac(withMac, dir.path() / ("n" + std::to_string(n) + ".p12"));
    const std::string params = "scrypt N=" + std::to_string(c.N) + " r=" + std::to_string(c.R) +
                               " p=" + std::to_string(c.P);
    for (const auto &[file, password] : {std::pair{withMac, "hasło"}, std::pair{withMac, "zle"},
                                         std::pair{noMac, "hasło"}, std::pair{noMac, ""}}) {
      if (c.Expected == Status::Failed && file == noMac)
        continue; // without a MAC, a key that does not decrypt is a wrong password
      SCOPED_TRACE(file.filename().string() + " " + password);
      const std::string b = kwtest::ReadFile(file);
      int asked = 0;
      const kwpkcs12::Contents r =
          kwpkcs12::Read(std::span(reinterpret_cast<const uint8_t *>(b.data()), b.size()), password,
                         [&asked] { return ++asked, false; });
      if (c.Expected == Status::Failed && std::string(password) != "hasło") {
        EXPECT_EQ(int(r.Result), int(Status::WrongPassword)) << r.Detail;
        continue;
      }
      EXPECT_EQ(int(r.Result), int(c.Expected)) << r.Detail;
      if (c.Expected == Status::Failed)
        continue;
      EXPECT_EQ(r.Detail, params);
      EXPECT_EQ(r.Memory, c.Memory);
      EXPECT_EQ(asked, 0);
    }
  }
}

// Each password the read tries counts against the one budget: with no
// password typed, "no password" and then the empty one are tried at the MAC.
// One pass over this file is within the budget; the second MAC derivation
// takes the read past it at the key.
TEST(Pkcs12Read, EveryPasswordTriedCountsAgainstTheOneBudget)
{
  kwtest::TempDir dir;
  kwtest::Pkcs12Files f(dir.path());
  const auto file = f.Copies(f.Make("empty-costly", "", {"-iter", "1900000"}), "",
                             dir.path() / "empty-copies.p12", 3, 1'900'000);
  const kwpkcs12::Contents r = Open(file, "");
  EXPECT_EQ(int(r.Result), int(Status::TooCostly)) << r.Detail;
  // The MAC twice, three certificate parts, then the key: 6 * 1 900 000.
  EXPECT_EQ(r.Cost, 11'400'000);
  EXPECT_EQ(r.Single, 0);
  EXPECT_FALSE(r.Key);
}

// Asked to stop, the reader ends before its first derivation.
TEST(Pkcs12Read, StopEndsTheReadBeforeAKeyIsDerived)
{
  kwtest::TempDir dir;
  kwtest::Pkcs12Files f(dir.path());
  const auto modern = f.Make("modern", "hasło");
  const auto noMac = f.Make("nomac", "hasło", {"-nomac"});
  for (const auto &file : {modern, noMac}) {
    int asked = 0;
    const std::string b = kwtest::ReadFile(file);
    const kwpkcs12::Contents r =
        kwpkcs12::Read(std::span(reinterpret_cast<const uint8_t *>(b.data()), b.size()), "hasło",
                       [&asked] { return ++asked > 0; });
    EXPECT_EQ(int(r.Result), int(Status::Cancelled)) << file;
    EXPECT_EQ(asked, 1);
    EXPECT_FALSE(r.Key);
  }
}

} // namespace
