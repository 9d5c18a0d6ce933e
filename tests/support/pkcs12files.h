#pragma once

#include "support/testenv.h"

#include <gtest/gtest.h>

#include <openssl/evp.h>
#include <openssl/pkcs12.h>
#include <openssl/x509.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace kwtest {

// PKCS#12 bundles of one small EC certificate (serial 4660), made by the
// openssl tool in a folder of the test.
class Pkcs12Files
{
public:
  static constexpr const char *Serial = "4660";

  explicit Pkcs12Files(const std::filesystem::path &dir) : FDir(dir)
  {
    auto r = RunProcess({"openssl", "req", "-x509", "-newkey", "ec", "-pkeyopt",
                         "ec_paramgen_curve:P-256", "-nodes", "-keyout", (dir / "k.pem").string(),
                         "-out", (dir / "c.pem").string(), "-subj", "/CN=Test", "-days", "2",
                         "-set_serial", Serial});
    EXPECT_EQ(r.ExitCode, 0) << r.Output;
  }

  std::filesystem::path Pem() const { return FDir / "c.pem"; }

  // "openssl pkcs12 -export" with these options and the password.
  std::filesystem::path Make(const std::string &name, const std::string &password,
                             const std::vector<std::string> &options = {}) const
  {
    const std::filesystem::path out = FDir / (name + ".p12");
    std::vector<std::string> argv = {"openssl",
                                     "pkcs12",
                                     "-export",
                                     "-in",
                                     Pem().string(),
                                     "-inkey",
                                     (FDir / "k.pem").string(),
                                     "-out",
                                     out.string(),
                                     "-passout",
                                     "pass:" + password};
    argv.insert(argv.end(), options.begin(), options.end());
    auto r = RunProcess(argv);
    EXPECT_EQ(r.ExitCode, 0) << r.Output;
    return out;
  }

  // A copy whose iteration count number `which` (0 the first, -1 the last)
  // of 2048 becomes `count`: the salt before it gives up or takes the bytes
  // the count's encoding gains or loses, so no length around it changes. In
  // an openssl-made bundle the counts stand in the order certificate part,
  // key, MAC.
  static std::filesystem::path Costly(const std::filesystem::path &from, int which,
                                      const std::filesystem::path &out,
                                      long long count = 20'000'000)
  {
    std::string b = ReadFile(from);
    std::vector<size_t> at;
    const std::string old("\x02\x02\x08\x00", 4);
    for (size_t p = b.find(old); p != std::string::npos; p = b.find(old, p + 1))
      if (p >= 10 && b[p - 10] == '\x04' && b[p - 9] == '\x08')
        at.push_back(p - 10);
    EXPECT_FALSE(at.empty());
    if (at.empty())
      return from;
    const size_t p = which < 0 ? at[at.size() + size_t(which)] : at[size_t(which)];
    // The count as the shortest two's complement, as DER wants it.
    std::string n;
    for (long long v = count;; v >>= 8) {
      n.insert(n.begin(), char(v & 0xff));
      const bool sign = (v & 0x80) != 0;
      if ((v >> 8 == 0 && !sign) || (v >> 8 == -1 && sign))
        break;
    }
    const size_t salt = 10 - n.size();
    std::string saltBytes = b.substr(p + 2, std::min<size_t>(salt, 8));
    saltBytes.resize(salt, '\xAA');
    b.replace(p, 14,
              std::string{'\x04', char(salt)} + saltBytes + std::string{'\x02', char(n.size())} +
                  n);
    WriteFile(out, b);
    return out;
  }

  // The bundle's parts handed to Change, then packed again with a fresh,
  // valid MAC (SHA-256, 2048 rounds or macRounds) under the password; with
  // macRounds 0 without a MAC.
  static std::filesystem::path Rebuild(const std::filesystem::path &from,
                                       const std::string &password,
                                       const std::filesystem::path &out,
                                       const std::function<void(STACK_OF(PKCS7) *)> &Change = {},
                                       int macRounds = 2048)
  {
    const std::string b = ReadFile(from);
    const auto *q = reinterpret_cast<const unsigned char *>(b.data());
    PKCS12 *read = d2i_PKCS12(nullptr, &q, long(b.size()));
    EXPECT_NE(read, nullptr);
    if (!read)
      return from;
    STACK_OF(PKCS7) *safes = PKCS12_unpack_authsafes(read);
    PKCS12_free(read);
    EXPECT_NE(safes, nullptr);
    if (Change)
      Change(safes);
    PKCS12 *p12 = PKCS12_init(NID_pkcs7_data);
    EXPECT_EQ(PKCS12_pack_authsafes(p12, safes), 1);
    sk_PKCS7_pop_free(safes, PKCS7_free);
    if (macRounds > 0) {
      EXPECT_EQ(PKCS12_set_mac(p12, password.c_str(), -1, nullptr, 0, macRounds, EVP_sha256()), 1);
    }
    unsigned char *der = nullptr;
    const int len = i2d_PKCS12(p12, &der);
    PKCS12_free(p12);
    EXPECT_GT(len, 0);
    WriteFile(out, std::string(reinterpret_cast<char *>(der), size_t(std::max(len, 0))));
    OPENSSL_free(der);
    return out;
  }

  // The same parts without a MAC: nothing in the file checks a password.
  static std::filesystem::path WithoutMac(const std::filesystem::path &from,
                                          const std::filesystem::path &out)
  {
    return Rebuild(from, "", out, {}, 0);
  }

  // The encrypted key of an openssl-made bundle replaced by one that asks
  // for scrypt with these parameters (its ciphertext is noise: a reader
  // that derives its key spends the whole cost first), under a valid MAC.
  // The parameters are written as given, also those OpenSSL would refuse.
  static std::filesystem::path Scrypt(const std::filesystem::path &from,
                                      const std::string &password, const std::filesystem::path &out,
                                      uint64_t n, uint64_t r, uint64_t p)
  {
    const unsigned char salt[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    X509_ALGOR *alg = PKCS5_pbe2_set_scrypt(EVP_aes_256_cbc(), salt, sizeof salt, nullptr, 2, 1, 1);
    EXPECT_NE(alg, nullptr);
    PBE2PARAM *pbe2 = Unpack<PBE2PARAM>(alg, ASN1_ITEM_rptr(PBE2PARAM));
    SCRYPT_PARAMS *sp = Unpack<SCRYPT_PARAMS>(pbe2->keyfunc, ASN1_ITEM_rptr(SCRYPT_PARAMS));
    ASN1_INTEGER_set_uint64(sp->costParameter, n);
    ASN1_INTEGER_set_uint64(sp->blockSize, r);
    ASN1_INTEGER_set_uint64(sp->parallelizationParameter, p);
    Repack(pbe2->keyfunc, NID_id_scrypt, sp, ASN1_ITEM_rptr(SCRYPT_PARAMS));
    SCRYPT_PARAMS_free(sp);
    Repack(alg, NID_pbes2, pbe2, ASN1_ITEM_rptr(PBE2PARAM));
    PBE2PARAM_free(pbe2);
    return WithKeyAlgorithm(from, password, out, alg);
  }

  // The same with PBKDF2 of this PRF (NID_hmacWithSHA1...) and AES-256.
  static std::filesystem::path Pbkdf2(const std::filesystem::path &from,
                                      const std::string &password, const std::filesystem::path &out,
                                      int iterations, int prf)
  {
    unsigned char salt[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    X509_ALGOR *alg =
        PKCS5_pbe2_set_iv(EVP_aes_256_cbc(), iterations, salt, sizeof salt, nullptr, prf);
    EXPECT_NE(alg, nullptr);
    return WithKeyAlgorithm(from, password, out, alg);
  }

  // The key of an openssl-made bundle moved into its encrypted certificate
  // part (AES-256, 2048 rounds), shrouded with 3DES at `iterations` rounds
  // (its ciphertext noise), the MAC valid: a reader sees the key's cost only
  // once it has decrypted the part.
  static std::filesystem::path KeyInEncryptedPart(const std::filesystem::path &from,
                                                  const std::string &password,
                                                  const std::filesystem::path &out, int iterations)
  {
    return Rebuild(from, password, out, [&](STACK_OF(PKCS7) * safes) {
      STACK_OF(PKCS12_SAFEBAG) *bags = nullptr;
      while (sk_PKCS7_num(safes) > 0) {
        PKCS7 *p7 = sk_PKCS7_shift(safes);
        if (OBJ_obj2nid(p7->type) == NID_pkcs7_encrypted)
          bags = PKCS12_unpack_p7encdata(p7, password.c_str(), -1);
        PKCS7_free(p7);
      }
      ASSERT_NE(bags, nullptr);
      const unsigned char salt[8] = {1, 2, 3, 4, 5, 6, 7, 8};
      sk_PKCS12_SAFEBAG_push(
          bags, PKCS12_SAFEBAG_create0_pkcs8(NoiseSig(PKCS5_pbe_set(
                    NID_pbe_WithSHA1And3_Key_TripleDES_CBC, iterations, salt, sizeof salt))));
      PKCS7 *part =
          PKCS12_pack_p7encdata(NID_aes_256_cbc, password.c_str(), -1, nullptr, 0, 2048, bags);
      ASSERT_NE(part, nullptr);
      sk_PKCS7_push(safes, part);
      sk_PKCS12_SAFEBAG_pop_free(bags, PKCS12_SAFEBAG_free);
    });
  }

  // A copy whose encrypted certificate part stands `copies` times, under a
  // valid MAC.
  static std::filesystem::path Copies(const std::filesystem::path &from,
                                      const std::string &password, const std::filesystem::path &out,
                                      int copies, int macRounds = 2048)
  {
    return Rebuild(
        from, password, out,
        [&](STACK_OF(PKCS7) * safes) {
          PKCS7 *cert = nullptr;
          for (int i = 0; i < sk_PKCS7_num(safes) && !cert; ++i)
            if (OBJ_obj2nid(sk_PKCS7_value(safes, i)->type) == NID_pkcs7_encrypted)
              cert = sk_PKCS7_value(safes, i);
          ASSERT_NE(cert, nullptr);
          for (int i = 1; i < copies; ++i)
            sk_PKCS7_insert(safes, PKCS7_dup(cert), 0);
        },
        macRounds);
  }

  // A bundle without MAC or encryption whose private scalar has one bit
  // flipped: the public half it carries still matches the certificate.
  std::filesystem::path DamagedKey(const std::filesystem::path &out) const
  {
    const auto plain =
        Make("plain-for-damage", "", {"-keypbe", "NONE", "-certpbe", "NONE", "-nomac"});
    std::string b = ReadFile(plain);
    const std::string ecKey("\x02\x01\x01\x04\x20", 5);
    const size_t p = b.find(ecKey);
    EXPECT_NE(p, std::string::npos);
    if (p != std::string::npos)
      b[p + ecKey.size() + 31] ^= 1;
    WriteFile(out, b);
    return out;
  }

private:
  template <class T> static T *Unpack(const X509_ALGOR *alg, const ASN1_ITEM *item)
  {
    const void *param = nullptr;
    int type = 0; // the value is given only with its type
    X509_ALGOR_get0(nullptr, &type, &param, alg);
    return static_cast<T *>(ASN1_item_unpack(static_cast<const ASN1_STRING *>(param), item));
  }
  static void Repack(X509_ALGOR *alg, int nid, void *value, const ASN1_ITEM *item)
  {
    ASN1_STRING *seq = ASN1_item_pack(value, item, nullptr);
    X509_ALGOR_set0(alg, OBJ_nid2obj(nid), V_ASN1_SEQUENCE, seq);
  }
  // An encrypted key under alg (taken over) whose ciphertext is noise.
  static X509_SIG *NoiseSig(X509_ALGOR *alg)
  {
    EXPECT_NE(alg, nullptr);
    X509_SIG *sig = X509_SIG_new();
    X509_ALGOR *a = nullptr;
    ASN1_OCTET_STRING *d = nullptr;
    X509_SIG_getm(sig, &a, &d);
    X509_ALGOR_copy(a, alg);
    X509_ALGOR_free(alg);
    const std::string noise(160, '\x5A');
    ASN1_OCTET_STRING_set(d, reinterpret_cast<const unsigned char *>(noise.data()),
                          int(noise.size()));
    return sig;
  }
  // The shrouded key of the plain part under alg (taken over), noise inside.
  static std::filesystem::path WithKeyAlgorithm(const std::filesystem::path &from,
                                                const std::string &password,
                                                const std::filesystem::path &out, X509_ALGOR *alg)
  {
    auto made = Rebuild(from, password, out, [&](STACK_OF(PKCS7) * safes) {
      for (int i = 0; i < sk_PKCS7_num(safes); ++i) {
        PKCS7 *p7 = sk_PKCS7_value(safes, i);
        if (OBJ_obj2nid(p7->type) != NID_pkcs7_data)
          continue;
        STACK_OF(PKCS12_SAFEBAG) *bags = PKCS12_unpack_p7data(p7);
        for (int k = 0; k < sk_PKCS12_SAFEBAG_num(bags); ++k) {
          if (PKCS12_SAFEBAG_get_nid(sk_PKCS12_SAFEBAG_value(bags, k)) != NID_pkcs8ShroudedKeyBag)
            continue;
          X509_ALGOR *copy = nullptr;
          X509_ALGOR_copy(copy = X509_ALGOR_new(), alg);
          PKCS12_SAFEBAG *old = sk_PKCS12_SAFEBAG_value(bags, k);
          sk_PKCS12_SAFEBAG_set(bags, k, PKCS12_SAFEBAG_create0_pkcs8(NoiseSig(copy)));
          PKCS12_SAFEBAG_free(old);
        }
        sk_PKCS7_set(safes, i, PKCS12_pack_p7data(bags));
        PKCS7_free(p7);
        sk_PKCS12_SAFEBAG_pop_free(bags, PKCS12_SAFEBAG_free);
      }
    });
    X509_ALGOR_free(alg);
    return made;
  }

  std::filesystem::path FDir;
};

} // namespace kwtest
