/*
 * Tests the AES-CBC cipher object and the RSA encryption of ksef2api, with the openssl
 * command-line tool as a second implementation to compare against. Test data come from a counting
 * pattern, so key, IV and plain text are known in advance. Bytes reach the tool as files in a
 * temporary folder, while key and IV go as hex arguments. The AES tests build their cipher from
 * one fixed key, and the RSA tests share a fixture that makes key files first. Refusals are
 * compared by message text, so rewording an error in the library breaks these tests.
 */
#include "internal/ksef2api/cryptocipher.h"

#include "support/testenv.h"

#include <gtest/gtest.h>

#include <fstream>

namespace {

using ksef2api::Bytes;
namespace fs = std::filesystem;

// The cast wraps the count modulo 256: Seq(1000, 7) runs 7 to 255 and is back at 0 at index 249.
Bytes Seq(std::size_t n, std::uint8_t start = 0)
{
  Bytes b(n);
  for (std::size_t i = 0; i < n; ++i)
    b[i] = static_cast<std::uint8_t>(start + i);
  return b;
}

// Two lower-case digits per byte, high half first and no separators, which is the form openssl
// takes after -K and -iv: byte 31 gives "1f".
std::string Hex(const Bytes &b)
{
  static const char *d = "0123456789abcdef";
  std::string s;
  for (auto c : b) {
    s += d[c >> 4];
    s += d[c & 15];
  }
  return s;
}

// Opening truncates an older file, so a shorter cipher text leaves no tail of the previous one.
// The stream closes on return, so the tool started next finds all bytes written.
void WriteBytes(const fs::path &p, const Bytes &b)
{
  std::ofstream f(p, std::ios::binary);
  f.write(reinterpret_cast<const char *>(b.data()), static_cast<std::streamsize>(b.size()));
}

Bytes ReadBytes(const fs::path &p)
{
  std::string s = kwtest::ReadFile(p);
  return Bytes(s.begin(), s.end());
}

// The key is the bytes 1 to 32, which selects AES-256, and the IV is 100 to 115.
std::unique_ptr<ksef2api::AesCipher> FixedCipher()
{
  auto c = ksef2api::NewAes(Seq(32, 1), Seq(16, 100));
  EXPECT_TRUE(c) << c.error().Message();
  return std::move(*c);
}

TEST(AesCipher, PaddedLengthsAndRoundTrip)
{
  auto c = FixedCipher();
  // Padding always adds 1 to 16 bytes, so Out is (In / 16 + 1) * 16: 15 gives 16, 16 gives 32 and
  // 1000 gives 62 * 16 + 16 = 1008.
  struct Case
  {
    std::size_t In, Out;
  } cases[] = {{1, 16}, {15, 16}, {16, 32}, {17, 32}, {31, 32}, {32, 48}, {1000, 1008}};
  for (auto [in, out] : cases) {
    Bytes plain = Seq(in, 7);
    auto ct = c->Encrypt(plain);
    ASSERT_TRUE(ct) << in;
    EXPECT_EQ(ct->size(), out) << in;
    auto back = c->Decrypt(*ct);
    ASSERT_TRUE(back) << in << ": " << back.error().Message();
    EXPECT_EQ(*back, plain) << in;
  }
  // The object keeps its IV: the same plain text always gives the same cipher text.
  EXPECT_EQ(*c->Encrypt(Seq(40)), *c->Encrypt(Seq(40)));
  // CBC chaining must work on a copy of the IV; after all these calls the getters still return the
  // values the cipher was made with.
  EXPECT_EQ(c->Key(), Seq(32, 1));
  EXPECT_EQ(c->Iv(), Seq(16, 100));
}

TEST(AesCipher, OpenSslToolDecryptsOurCipherText)
{
  // An independent check of CBC and the PKCS#7 padding: the openssl tool
  // decrypts with its own padding check.
  kwtest::TempDir dir;
  auto c = FixedCipher();
  // 15 bytes need a pad of one, 16 need a whole extra block, and 33 need a pad of 15 in the third
  // block.
  for (std::size_t len : {15u, 16u, 33u}) {
    Bytes plain = Seq(len, 50);
    auto ct = c->Encrypt(plain);
    ASSERT_TRUE(ct);
    WriteBytes(dir.path() / "ct.bin", *ct);
    auto r = kwtest::RunProcess({"openssl", "enc", "-d", "-aes-256-cbc", "-K", Hex(c->Key()), "-iv",
                                 Hex(c->Iv()), "-in", (dir.path() / "ct.bin").string(), "-out",
                                 (dir.path() / "pt.bin").string()});
    ASSERT_EQ(r.ExitCode, 0) << r.Output;
    EXPECT_EQ(ReadBytes(dir.path() / "pt.bin"), plain) << len;
  }
  // 16 bytes get a whole block of value 16; 15 bytes end in one byte of value 1.
  auto raw = ksef2api::PKCS7Padding(Seq(16), 16);
  ASSERT_TRUE(raw);
  // The parentheses matter: Bytes(16, 16) is sixteen bytes of value 16, while braces would make a
  // vector of two bytes.
  EXPECT_EQ(Bytes(raw->begin() + 16, raw->end()), Bytes(16, 16));
  EXPECT_EQ(ksef2api::PKCS7Padding(Seq(15), 16)->back(), 1);
}

TEST(AesCipher, RefusesBadInputWithTheErrorTexts)
{
  auto c = FixedCipher();
  // Empty plain text is an error here, although PKCS#7 itself could pad it to one full block.
  auto empty = c->Encrypt({});
  ASSERT_FALSE(empty);
  EXPECT_EQ(empty.error().Message(), ksef2api::InvalidPkcs7Text);

  auto valid = c->Encrypt(Seq(20));
  ASSERT_TRUE(valid);
  // Seq(20) encrypts to 32 bytes, so each prefix here is empty or not a whole number of blocks. 16
  // is left out because its length is acceptable and only its padding could refuse it.
  for (std::size_t len : {0u, 1u, 15u, 17u, 31u}) {
    auto r = c->Decrypt(Bytes(valid->begin(), valid->begin() + len));
    ASSERT_FALSE(r) << len;
    EXPECT_EQ(r.error().Message(), ksef2api::InvalidPkcs7Text) << len;
  }

  // Plain blocks with a chosen last block, encrypted without padding by the
  // tool, so Decrypt meets each kind of bad padding.
  kwtest::TempDir dir;
  // lastBlock must be 16 bytes long, since -nopad makes the tool refuse input that is not a
  // multiple of the block size. The block in front gives Decrypt something to return when the pad
  // is good.
  auto badPad = [&](Bytes lastBlock) {
    Bytes plain = Seq(16, 9);
    plain.insert(plain.end(), lastBlock.begin(), lastBlock.end());
    WriteBytes(dir.path() / "p.bin", plain);
    auto r = kwtest::RunProcess({"openssl", "enc", "-aes-256-cbc", "-nopad", "-K", Hex(c->Key()),
                                 "-iv", Hex(c->Iv()), "-in", (dir.path() / "p.bin").string(),
                                 "-out", (dir.path() / "c.bin").string()});
    EXPECT_EQ(r.ExitCode, 0) << r.Output;
    return c->Decrypt(ReadBytes(dir.path() / "c.bin"));
  };
  // A valid pad length lies between 1 and 16. zeroLast is below that range and over is above it.
  // mixed announces a length of 4, so its pad covers indices 12 to 15, and the differing byte at
  // 13 breaks it.
  Bytes zeroLast = Seq(16);
  zeroLast[15] = 0;
  Bytes over = Seq(16);
  over[15] = 17;
  Bytes mixed(16, 4);
  mixed[13] = 3; // last four bytes are 3,4,4,4
  for (auto &block : {zeroLast, over, mixed}) {
    auto r = badPad(block);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().Message(), ksef2api::InvalidPkcs7Text);
  }
  // A well-formed pad of 16 in the last block strips exactly one block.
  auto full = badPad(Bytes(16, 16));
  ASSERT_TRUE(full);
  EXPECT_EQ(*full, Seq(16, 9));

  EXPECT_EQ(ksef2api::PKCS7Padding(Seq(3), 0).error().Message(), "invalid blockSize");
  EXPECT_EQ(ksef2api::PKCS7Padding(Seq(3), -1).error().Message(), "invalid blockSize");
}

TEST(AesCipher, KeyAndIvLengthsAreChecked)
{
  // The key length picks AES-128, AES-192 or AES-256, but the IV is 16 bytes for all three because
  // it matches the block, not the key.
  for (std::size_t n : {16u, 24u, 32u})
    EXPECT_TRUE(ksef2api::NewAes(Seq(n), Seq(16))) << n;
  for (std::size_t n : {0u, 15u, 31u, 33u})
    EXPECT_FALSE(ksef2api::NewAes(Seq(n), Seq(16))) << n;
  for (std::size_t n : {0u, 8u, 15u, 17u, 32u})
    EXPECT_FALSE(ksef2api::NewAes(Seq(32), Seq(n))) << n;

  auto a = ksef2api::AesWithRandomKey(32);
  auto b = ksef2api::AesWithRandomKey(32);
  ASSERT_TRUE(a && b);
  EXPECT_EQ((*a)->Key().size(), 32u);
  EXPECT_EQ((*a)->Iv().size(), 16u);
  // Two random 32-byte keys match with a chance of 1 in 2^256, so an equal pair means the bytes
  // are not random.
  EXPECT_NE((*a)->Key(), (*b)->Key());
  EXPECT_NE((*a)->Iv(), (*b)->Iv());
  EXPECT_FALSE(ksef2api::AesWithRandomKey(20));
}

// GoogleTest makes a new fixture object for each test, so every test gets its own Dir and newly
// generated RSA and EC key pairs.
class RsaEncryptTest : public ::testing::Test
{
protected:
  void SetUp() override
  {
    // Each public key is derived from the private key file, so genpkey has to run before the
    // matching pkey.
    Gen({"genpkey", "-algorithm", "RSA", "-pkeyopt", "rsa_keygen_bits:2048", "-out", P("rsa.key")});
    Gen({"pkey", "-in", P("rsa.key"), "-pubout", "-out", P("rsa.pub")});
    Gen({"genpkey", "-algorithm", "EC", "-pkeyopt", "ec_paramgen_curve:P-256", "-out",
         P("ec.key")});
    Gen({"pkey", "-in", P("ec.key"), "-pubout", "-out", P("ec.pub")});
  }
  // A failed ASSERT leaves only this function, and SetUp goes on to its next command. The failure
  // is still fatal, so GoogleTest skips the test body.
  void Gen(std::vector<std::string> args)
  {
    args.insert(args.begin(), "openssl");
    auto r = kwtest::RunProcess(args);
    ASSERT_EQ(r.ExitCode, 0) << r.Output;
  }
  std::string P(const std::string &name) const { return (Dir.path() / name).string(); }
  kwtest::TempDir Dir;
};

TEST_F(RsaEncryptTest, OpenSslToolDecryptsOaepSha256)
{
  // Some text before the block, as the service's key files may carry.
  kwtest::WriteFile(Dir.path() / "labelled.pub",
                    "key of the service\n" + kwtest::ReadFile(P("rsa.pub")));
  Bytes message = Seq(32, 3);
  auto a = ksef2api::RsaEncrypt(message, P("labelled.pub"));
  auto b = ksef2api::RsaEncrypt(message, P("rsa.pub"));
  ASSERT_TRUE(a) << a.error().Message();
  ASSERT_TRUE(b);
  // RSA output is as long as the modulus, 2048 / 8 = 256 bytes, however short the message is.
  EXPECT_EQ(a->size(), 256u);
  EXPECT_NE(*a, *b); // random OAEP seed
  for (const auto *ct : {&*a, &*b}) {
    WriteBytes(Dir.path() / "ct.bin", *ct);
    // Both the OAEP digest and the MGF1 digest are named, because a difference in either one makes
    // the decryption fail.
    auto r =
        kwtest::RunProcess({"openssl", "pkeyutl", "-decrypt", "-inkey", P("rsa.key"), "-in",
                            P("ct.bin"), "-out", P("pt.bin"), "-pkeyopt", "rsa_padding_mode:oaep",
                            "-pkeyopt", "rsa_oaep_md:sha256", "-pkeyopt", "rsa_mgf1_md:sha256"});
    ASSERT_EQ(r.ExitCode, 0) << r.Output;
    EXPECT_EQ(ReadBytes(Dir.path() / "pt.bin"), message);
  }
}

TEST_F(RsaEncryptTest, RefusesWhatIsNotAnRsaPublicKey)
{
  const std::string missing = P("missing.pub");
  kwtest::WriteFile(Dir.path() / "nopem.txt", "no key here\n");
  kwtest::WriteFile(Dir.path() / "garbage.pem",
                    "-----BEGIN PUBLIC KEY-----\nAAAA\n-----END PUBLIC KEY-----\n");
  // Prefix ends where the wording of the system or the crypto library may begin, so only our own
  // part of the message is fixed.
  struct Case
  {
    std::string File, Prefix;
  } cases[] = {
      {missing, "cannot read public key file " + missing + ": "},
      {P("nopem.txt"), "cannot parse public key from " + P("nopem.txt") + ": "},
      {P("garbage.pem"), "cannot parse public key from " + P("garbage.pem") + ": "},
      // A private key is not a SubjectPublicKeyInfo.
      {P("rsa.key"), "cannot parse public key from " + P("rsa.key") + ": "},
      {P("ec.pub"), "public key in " + P("ec.pub") + " is not an RSA key"},
  };
  for (const auto &c : cases) {
    auto r = ksef2api::RsaEncrypt(Seq(32), c.File);
    ASSERT_FALSE(r) << c.File;
    EXPECT_EQ(r.error().Message().substr(0, c.Prefix.size()), c.Prefix) << r.error().Message();
  }
  // 2048 bits with SHA-256 OAEP carry at most 190 bytes.
  EXPECT_TRUE(ksef2api::RsaEncrypt(Seq(190), P("rsa.pub")));
  // OAEP costs two digests and two bytes: 256 - 2 * 32 - 2 = 190, so 191 is the first length
  // refused.
  auto tooLong = ksef2api::RsaEncrypt(Seq(191), P("rsa.pub"));
  ASSERT_FALSE(tooLong);
  // rfind with position 0 can match only at the start, which makes this a prefix test.
  EXPECT_EQ(tooLong.error().Message().rfind("cannot encrypt given message with public key: ", 0),
            0u)
      << tooLong.error().Message();
}

} // namespace
