#pragma once

#include <openssl/evp.h>
#include <openssl/x509.h>

#include <cstdint>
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

// Any iteration count above this (MAC or encryption) is refused before a key
// is derived: a hostile file could keep the reader busy for minutes.
inline constexpr long long KMaxIterations = 10'000'000;

enum class Status {
  Ok,
  NotPkcs12,         // the data is no PKCS#12 structure
  WrongPassword,     // the MAC does not verify under the password
  TooManyIterations, // Iterations holds the count refused
  Undecryptable,     // no MAC, and neither the password nor an empty one decrypts it
  NoCertificate,     // no certificate belongs to a private key of the file
  Failed,            // anything else; Detail holds OpenSSL's reason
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
  long long Iterations = 0;
  KeyPtr Key;
  CertPtr Cert;            // the one that belongs to Key
  std::vector<CertPtr> Ca; // the others, in the file's order
};

Contents Read(std::span<const uint8_t> data, const std::string &password);

} // namespace kwpkcs12
