#pragma once

#include "internal/ksef2api/errors.h"
#include "internal/ksef2api/jsonenc.h"

#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

// Ciphers of the service layer: AES-CBC with PKCS#7 padding (local files and
// the invoices of an online session) and RSA-OAEP wrapping of a session key.
namespace ksef2api {

inline constexpr int AesBlockSize = 16;

// A symmetric cipher that keeps its IV: every Encrypt and Decrypt starts the
// CBC chain afresh from it, so one object gives the same cipher text for the
// same plain text (an online session uses one key and IV for all invoices).
class AesCipher
{
public:
  virtual ~AesCipher() = default;
  virtual std::expected<Bytes, Error> Decrypt(const Bytes &cipherText) const = 0;
  virtual std::expected<Bytes, Error> Encrypt(const Bytes &plainText) const = 0;
  virtual Bytes Iv() const = 0;
  virtual Bytes Key() const = 0;
};

// A cipher with keySize random key bytes (16, 24 or 32) and a random 16-byte IV.
std::expected<std::unique_ptr<AesCipher>, Error> AesWithRandomKey(int keySize);

// A cipher over the given key (16, 24 or 32 bytes) and IV (16 bytes).
std::expected<std::unique_ptr<AesCipher>, Error> NewAes(const Bytes &key, const Bytes &iv);

// Encrypts message with RSA-OAEP (SHA-256, MGF1-SHA-256, empty label) under
// the public key of the first PEM block (SubjectPublicKeyInfo) of keyFileName.
std::expected<Bytes, Error> RsaEncrypt(const Bytes &message,
                                       const std::filesystem::path &keyFileName);

// RsaEncrypt's cipher text together with the service's identifier of the
// key used: SHA-256 of its DER SubjectPublicKeyInfo (32 bytes).
struct RsaWrapped
{
  Bytes Encrypted;
  Bytes PublicKeyId;
};
std::expected<RsaWrapped, Error> RsaEncryptWithKeyId(const Bytes &message,
                                                     const std::filesystem::path &keyFileName);

// Appends 1..blockSize bytes of PKCS#7 padding; empty data is refused.
std::expected<Bytes, Error> PKCS7Padding(const Bytes &data, int blockSize);

// The refusal text of a cipher text that is empty, not whole blocks or badly padded.
inline constexpr const char *InvalidPkcs7Text = "invalid PKCS7 data (empty or not padded)";

// Fills n bytes from the system's cryptographic random source; the error
// holds the library's reason.
std::expected<Bytes, std::string> RandomBytes(std::size_t n);

} // namespace ksef2api
