/*
 * Turns PEM text and DER bytes into private keys with OpenSSL. FirstPemBlock splits off a block,
 * DecryptPemBlock removes legacy encryption from its bytes, and the parsers build a key from plain
 * or encrypted DER. Each parser tries one structure, so the caller chooses by block type or tries
 * them in turn. OpenSSL's raw pointers are freed here or handed to xmldsig::AdoptKey, and most
 * failure paths clear its error queue so that stale entries do not show up in later messages.
 */
#include "keyload.h"

#include <openssl/bio.h>
#include <openssl/decoder.h>
#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/pkcs12.h>
#include <openssl/x509.h>

#include <cstring>

namespace govlink {

using ksef2api::Fail;

bool PemBlock::Encrypted() const
{
  return Headers.find("DEK-Info:") != std::string::npos;
}

std::optional<PemBlock> FirstPemBlock(std::span<const uint8_t> data)
{
  BIO *bio = BIO_new_mem_buf(data.data(), static_cast<int>(data.size()));
  if (!bio)
    return std::nullopt;
  char *name = nullptr, *header = nullptr;
  unsigned char *bytes = nullptr;
  long len = 0;
  std::optional<PemBlock> block;
  if (PEM_read_bio(bio, &name, &header, &bytes, &len) == 1) {
    // The bytes are copied into the block before OpenSSL's buffers are freed below, so the block
    // owns its data.
    block = PemBlock{name, header ? header : "", std::vector<uint8_t>(bytes, bytes + len)};
  }
  // Run on failure as well: the pointers started as null, and OPENSSL_free accepts null.
  OPENSSL_free(name);
  OPENSSL_free(header);
  OPENSSL_free(bytes);
  BIO_free(bio);
  ERR_clear_error();
  return block;
}

namespace {

int PasswordCallback(char *buf, int size, int, void *u)
{
  const auto *password = static_cast<const std::string *>(u);
  // A password too long for OpenSSL's buffer is not cut short; the length reported is then 0.
  if (password->empty() || static_cast<int>(password->size()) > size)
    return 0;
  std::memcpy(buf, password->data(), password->size());
  return static_cast<int>(password->size());
}

Result<xmldsig::PKey> Decode(std::span<const uint8_t> der, const char *structure,
                             const char *keyType, const char *what)
{
  xmldsig::LoadProviders();
  EVP_PKEY *key = nullptr;
  OSSL_DECODER_CTX *ctx = OSSL_DECODER_CTX_new_for_pkey(&key, "DER", structure, keyType,
                                                        EVP_PKEY_KEYPAIR, nullptr, nullptr);
  const unsigned char *p = der.data();
  size_t left = der.size();
  // Success needs all three: a context, a decoder result of 1 and a key actually stored.
  bool ok = ctx && OSSL_DECODER_from_data(ctx, &p, &left) == 1 && key;
  OSSL_DECODER_CTX_free(ctx);
  if (!ok) {
    EVP_PKEY_free(key);
    ERR_clear_error();
    return Fail(std::string("asn1: the data is not ") + what);
  }
  return xmldsig::AdoptKey(key);
}

Result<xmldsig::PKey> FromPkcs8Info(PKCS8_PRIV_KEY_INFO *info)
{
  EVP_PKEY *key = EVP_PKCS82PKEY(info);
  // EVP_PKCS82PKEY does not take over info, so it is released here on success and failure alike;
  // callers must not use it afterwards.
  PKCS8_PRIV_KEY_INFO_free(info);
  if (!key)
    return Fail("x509: " + xmldsig::OpenSslError("unknown or malformed private key"));
  return xmldsig::AdoptKey(key);
}

} // namespace

Result<std::vector<uint8_t>> DecryptPemBlock(const PemBlock &block, const std::string &password)
{
  xmldsig::LoadProviders();
  EVP_CIPHER_INFO cipher;
  // OpenSSL takes the headers through a writable pointer, so it gets a copy and the caller's block
  // stays unchanged.
  std::string headers = block.Headers;
  if (!PEM_get_EVP_CIPHER_INFO(headers.data(), &cipher)) {
    ERR_clear_error();
    return Fail("x509: unknown encryption mode");
  }
  std::vector<uint8_t> data = block.Bytes;
  long len = static_cast<long>(data.size());
  // Decrypts in place and lowers len to the plain length. With a 16-byte cipher block, 1200
  // encrypted bytes that end in 8 bytes of padding give len 1192, and the resize below drops the
  // rest.
  int ok = PEM_do_header(&cipher, data.data(), &len, PasswordCallback,
                         const_cast<std::string *>(&password));
  ERR_clear_error();
  if (!ok)
    return Fail("x509: decryption password incorrect");
  data.resize(static_cast<size_t>(len));
  return data;
}

Result<xmldsig::PKey> ParsePkcs1Key(std::span<const uint8_t> der)
{
  return Decode(der, "type-specific", "RSA", "a PKCS#1 RSA private key");
}

Result<xmldsig::PKey> ParseSec1Key(std::span<const uint8_t> der)
{
  return Decode(der, "type-specific", "EC", "a SEC 1 EC private key");
}

Result<xmldsig::PKey> ParsePkcs8Key(std::span<const uint8_t> der)
{
  xmldsig::LoadProviders();
  // d2i functions advance the pointer they are given, so a local copy is passed.
  const unsigned char *p = der.data();
  PKCS8_PRIV_KEY_INFO *info = d2i_PKCS8_PRIV_KEY_INFO(nullptr, &p, static_cast<long>(der.size()));
  if (!info) {
    ERR_clear_error();
    return Fail("asn1: the data is not a PKCS#8 private key");
  }
  return FromPkcs8Info(info);
}

Result<xmldsig::PKey> ParseEncryptedPkcs8Key(std::span<const uint8_t> der,
                                             const std::string &password)
{
  xmldsig::LoadProviders();
  const unsigned char *p = der.data();
  X509_SIG *sig = d2i_X509_SIG(nullptr, &p, static_cast<long>(der.size()));
  if (!sig) {
    ERR_clear_error();
    return Fail("asn1: the data is not an encrypted PKCS#8 private key");
  }
  // Yields the same structure that ParsePkcs8Key reads directly, so both end in FromPkcs8Info.
  PKCS8_PRIV_KEY_INFO *info =
      PKCS8_decrypt(sig, password.c_str(), static_cast<int>(password.size()));
  X509_SIG_free(sig);
  if (!info) {
    ERR_clear_error();
    return Fail("pkcs8: incorrect password");
  }
  return FromPkcs8Info(info);
}

} // namespace govlink
