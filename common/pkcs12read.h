#pragma once

#include <openssl/evp.h>
#include <openssl/x509.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

// Reading a PKCS#12 bundle under the password a person typed. Older files
// (RC2, single DES) are read with OpenSSL's legacy algorithms, in a library
// context of this reader's own. An empty password also tries the "no
// password" encoding. A file with a MAC opens only under a password that
// verifies it: a typed password never falls back to the empty one there. A
// file without a MAC has nothing that checks a password, so the typed one
// is tried and then the empty one.
namespace kwpkcs12 {

// What reading a file may cost at most, summed over every key derivation the
// read makes (each password tried at the MAC, each encrypted part and each
// encrypted key, under every password tried), in rounds of PBKDF2 with
// HMAC-SHA-256: about what one derivation of 10 000 000 such rounds costs.
// A round of a digest of 128-byte blocks (SHA-512) counts twice, and a key
// longer than the digest counts each block it needs (a PKCS#12 PBE also
// derives its IV). A file above it is refused before anything is derived
// where the file shows the cost, otherwise before the derivation that would
// pass it: a hostile one could keep the reader busy for minutes.
inline constexpr long long KMaxCost = 10'000'000;
// One derivation (one OpenSSL call) may cost at most this: a stop is looked
// at between derivations only, and one this large takes about half a second.
inline constexpr long long KMaxDerivationCost = 2'000'000;
// scrypt parameters beyond these are refused whatever the sum: N up to 2^20,
// r up to 32, p up to 16, and at most 32 MiB of memory, counted as OpenSSL
// counts it (128*r*(N+2+p) bytes; its default limit). scrypt costs N*r*p.
inline constexpr long long KMaxScryptN = 1 << 20;
inline constexpr long long KMaxScryptR = 32;
inline constexpr long long KMaxScryptP = 16;
inline constexpr long long KMaxScryptMemory = 32ll << 20;
// A bundle of a certificate, its key and a chain is a few kilobytes; a file
// above this is not read.
inline constexpr std::size_t KMaxFileSize = 1 << 20;

enum class Status {
  Ok,
  NotPkcs12,     // the data is no PKCS#12 structure
  WrongPassword, // the MAC does not verify under the password
  TooLarge,      // above KMaxFileSize
  TooCostly,     // Cost holds the summed cost, Single that of one derivation above its bound
                 // (0 when the sum decided); Detail scrypt parameters out of bounds
                 // ("scrypt N=... r=... p=..."), Memory the bytes they need
  Damaged,       // an iteration count below 1 (held in Cost), or scrypt parameters no
                 // implementation takes (Detail, as above)
  Undecryptable, // no MAC, and neither the password nor an empty one decrypts it
  NoCertificate, // no certificate belongs to a private key of the file
  KeyUnusable,   // the key's public half matches the certificate, yet it signs nothing the
                 // certificate verifies
  Cancelled,     // Stop asked to end
  Failed,        // anything else; Detail holds OpenSSL's reason
};

struct KeyFree
{
  void operator()(EVP_PKEY *p) const { EVP_PKEY_free(p); }
};
struct X509Free
{
  void operator()(X509 *p) const { X509_free(p); }
};
using KeyPtr = std::unique_ptr<EVP_PKEY, KeyFree>;
using CertPtr = std::unique_ptr<X509, X509Free>;

struct Contents
{
  Status Result = Status::Failed;
  std::string Detail;
  long long Cost = 0;
  long long Single = 0;
  std::string Memory; // decimal
  KeyPtr Key;
  CertPtr Cert;            // the one that belongs to Key
  std::vector<CertPtr> Ca; // the others, in the file's order
};

// Stop, when given, is asked before each key derivation; true ends the read.
// Each derivation is bounded (KMaxDerivationCost), so a stop is seen soon.
Contents Read(std::span<const uint8_t> data, const std::string &password,
              const std::function<bool()> &Stop = {});

} // namespace kwpkcs12
