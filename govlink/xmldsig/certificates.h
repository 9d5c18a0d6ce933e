#pragma once

// The signing identity: key, certificate, CA chain and the parsed issuer,
// plus the certificate texts that the signature carries.

#include "internal/ksef2api/errors.h"

#include <openssl/evp.h>
#include <openssl/x509.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace xmldsig {

using ksef2api::Error;
using ksef2api::Result;
using ksef2api::Status;

struct PKeyFree
{
  void operator()(EVP_PKEY *k) const { EVP_PKEY_free(k); }
};
struct X509Free
{
  void operator()(X509 *x) const { X509_free(x); }
};
// Shared so that a Certificate copies cheaply; OpenSSL objects are not
// changed after loading.
using PKey = std::shared_ptr<EVP_PKEY>;
using X509Ptr = std::shared_ptr<X509>;
PKey AdoptKey(EVP_PKEY *key);
X509Ptr AdoptX509(X509 *cert);

// Makes OpenSSL's default and legacy providers available (older PKCS#12
// files use RC2 and single DES). Safe to call more than once.
void LoadProviders();

// One attribute of a relative distinguished name.
struct NameAttribute
{
  std::string Oid;      // dotted form
  std::string Value;    // UTF-8 text of the value
  std::string DerValue; // DER of the value (tag, length, content)
};
using RelativeName = std::vector<NameAttribute>;
// A name as the certificate holds it: its sets in order, first to last.
using DistinguishedName = std::vector<RelativeName>;

DistinguishedName ParseName(const X509_NAME *name);
// RFC 4514 string form (last set first, values of a set joined by "+").
std::string NameToRfc4514(const DistinguishedName &name);

// The key kinds the module signs with.
enum class KeyKind { None, Rsa, Ecdsa, Other };
KeyKind KindOf(const EVP_PKEY *key);
// A short name of a key's type for messages ("RSA", "ECDSA", "ED25519", "<nil>").
std::string KeyTypeName(const EVP_PKEY *key);

struct Certificate
{
  PKey PrivateKey; // empty when an outside signer signs
  X509Ptr Cert;
  std::vector<X509Ptr> CaChain;
  DistinguishedName Issuer;

  // Base64 signature of the text's SHA-256: RSASSA-PKCS1-v1_5, or for ECDSA
  // r||s each padded to the curve's byte size.
  Result<std::string> Sign(std::string_view text) const;
  // Base64 SHA-256 of the certificate's DER.
  std::string Fingerprint() const;
};

// Reads a PKCS#12 file and decodes it with the password.
Result<Certificate> LoadCertificate(const std::string &path, const std::string &password);
// The same for PKCS#12 data already in memory.
Result<Certificate> LoadCertificateFromData(std::span<const uint8_t> data,
                                            const std::string &password);
// A certificate without a private key, for signing through a signer.
Result<Certificate> NewCertificateFromX509(X509Ptr cert, std::vector<X509Ptr> caChain);

// Decodes PKCS#12 data: key, leaf and CA certificates.
struct Pkcs12Contents
{
  PKey Key;
  X509Ptr Cert;
  std::vector<X509Ptr> Ca;
};
Result<Pkcs12Contents> DecodePkcs12(std::span<const uint8_t> data, const std::string &password);
// Asked before each key derivation of a decode; true ends it (the run's time
// limit sets one).
void SetDecodeStop(std::function<bool()> Stop);

std::vector<uint8_t> CertificateDer(const X509 *cert);
Result<X509Ptr> ParseCertificateDer(std::span<const uint8_t> der);
// Base64 of the DER without line breaks.
std::string NakedPEM(const X509 *cert);
// The serial number in decimal.
std::string SerialDecimal(const X509 *cert);

// Signs a SHA-256 digest with a private key: PKCS#1 v1.5 for RSA, r||s for
// ECDSA. Returns the raw signature bytes.
Result<std::vector<uint8_t>> SignDigest(EVP_PKEY *key, std::span<const uint8_t> digest);
// Turns a DER ECDSA signature into r||s padded to size bytes each.
Result<std::vector<uint8_t>> EcdsaDerToRaw(std::span<const uint8_t> der, size_t size);
// Byte size of one ECDSA integer for the key's curve.
size_t EcdsaFieldSize(const EVP_PKEY *key);

// The whole contents of a file; errors name the path and the system's reason.
Result<std::vector<uint8_t>> ReadFileBytes(const std::string &path);

// The text of the newest OpenSSL error, or fallback.
std::string OpenSslError(std::string_view fallback);

} // namespace xmldsig
