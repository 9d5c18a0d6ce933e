/*
 * Provides AES-CBC encryption with PKCS#7 padding and RSA-OAEP encryption under a public key read
 * from a PEM file, both on top of OpenSSL. AesWithRandomKey draws a key and IV and passes them to
 * NewAes, which checks their lengths before it builds an aesCipher. Encrypt pads and then runs the
 * cipher, and Decrypt does the reverse and checks the padding. RsaEncryptWithKeyId wraps a message
 * and also returns a hash of the key used; RsaEncrypt keeps only the wrapped message. Failures
 * come back as values, with the OpenSSL reason where there is one.
 */
#include "internal/ksef2api/cryptocipher.h"
#include "common/readfile.h"

#include <fmt/core.h>
#include <openssl/crypto.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/rsa.h>
#include <openssl/x509.h>

namespace ksef2api {

namespace {

// The oldest queued OpenSSL reason, or a fallback; the queue is emptied so a
// later call does not report a stale reason.
std::string TakeOpenSslError(const char *fallback)
{
  unsigned long code = ERR_get_error();
  std::string text;
  if (code != 0) {
    char buf[256];
    ERR_error_string_n(code, buf, sizeof buf);
    text = buf;
  }
  ERR_clear_error();
  return text.empty() ? std::string(fallback) : text;
}

// The key length alone selects the AES variant, and null marks an unsupported length. The returned
// objects are OpenSSL's own constants and must not be freed.
const EVP_CIPHER *CbcCipherFor(std::size_t keyLength)
{
  switch (keyLength) {
  case 16:
    return EVP_aes_128_cbc();
  case 24:
    return EVP_aes_192_cbc();
  case 32:
    return EVP_aes_256_cbc();
  default:
    return nullptr;
  }
}

struct CtxFree
{
  void operator()(EVP_CIPHER_CTX *c) const { EVP_CIPHER_CTX_free(c); }
};
using CtxPtr = std::unique_ptr<EVP_CIPHER_CTX, CtxFree>;

// Key and IV are fixed at construction and every call builds its own cipher context, so calls do
// not affect each other. Encrypting the same text twice with one object gives the same output,
// because the IV does not change.
class aesCipher final : public AesCipher
{
public:
  aesCipher(Bytes key, Bytes iv, const EVP_CIPHER *block)
      : key(std::move(key)), iv(std::move(iv)), block(block)
  {
  }
  // OPENSSL_cleanse is used because a plain memset just before the memory is released may be
  // optimised away.
  ~aesCipher() override { OPENSSL_cleanse(key.data(), key.size()); }

  std::expected<Bytes, Error> Decrypt(const Bytes &cipherText) const override
  {
    // The block cipher is prepared afresh from the key on every call.
    const EVP_CIPHER *fresh = CbcCipherFor(key.size());
    if (!fresh)
      return Fail(InvalidKeySize(key.size()));
    // Padding always fills the last block, so valid ciphertext is at least one block long and a
    // whole number of blocks.
    if (cipherText.empty() || cipherText.size() % AesBlockSize != 0)
      return Fail(InvalidPkcs7Text);
    auto plain = Run(fresh, cipherText, false);
    if (!plain)
      return std::unexpected(plain.error());
    // The last byte gives the number of padding bytes, each of which must hold that same number. A
    // 32-byte result ending in twelve bytes of value 12 is cut to 20 bytes; an ending of 0, or of
    // 17 with 16-byte blocks, is refused.
    std::size_t n = plain->empty() ? 0 : plain->back();
    if (n < 1 || n > static_cast<std::size_t>(AesBlockSize) || n > plain->size())
      return Fail(InvalidPkcs7Text);
    for (std::size_t i = plain->size() - n; i < plain->size(); ++i)
      if ((*plain)[i] != n)
        return Fail(InvalidPkcs7Text);
    plain->resize(plain->size() - n);
    return plain;
  }

  std::expected<Bytes, Error> Encrypt(const Bytes &plainText) const override
  {
    auto padded = PKCS7Padding(plainText, AesBlockSize);
    if (!padded)
      return std::unexpected(padded.error());
    auto out = Run(block, *padded, true);
    // The padded buffer is a second copy of the plain text, so it is wiped whether or not the
    // cipher run succeeded.
    OPENSSL_cleanse(padded->data(), padded->size());
    return out;
  }

  Bytes Iv() const override { return iv; }
  Bytes Key() const override { return key; }

  static std::string InvalidKeySize(std::size_t n)
  {
    return fmt::format("invalid AES key size {} (16, 24 or 32 bytes)", n);
  }

private:
  // CBC over whole blocks with the library's own padding off: padding is
  // added and checked here so the errors are ours.
  std::expected<Bytes, Error> Run(const EVP_CIPHER *cipher, const Bytes &in, bool encrypt) const
  {
    CtxPtr ctx(EVP_CIPHER_CTX_new());
    if (!ctx)
      return Fail("AES: " + TakeOpenSslError("cannot create cipher context"));
    if (EVP_CipherInit_ex(ctx.get(), cipher, nullptr, key.data(), iv.data(), encrypt ? 1 : 0) !=
            1 ||
        EVP_CIPHER_CTX_set_padding(ctx.get(), 0) != 1)
      return Fail("AES: " + TakeOpenSslError("cannot prepare cipher"));
    // One spare block is room for what OpenSSL may write beyond the input length. With padding
    // off, the final step adds no bytes and fails if the input was not made of whole blocks.
    Bytes out(in.size() + AesBlockSize);
    int len = 0, tail = 0;
    if (EVP_CipherUpdate(ctx.get(), out.data(), &len, in.data(), static_cast<int>(in.size())) !=
            1 ||
        EVP_CipherFinal_ex(ctx.get(), out.data() + len, &tail) != 1)
      return Fail("AES: " + TakeOpenSslError("cipher failed"));
    out.resize(static_cast<std::size_t>(len + tail));
    return out;
  }

  Bytes key;
  Bytes iv;
  const EVP_CIPHER *block;
};

struct PkeyFree
{
  void operator()(EVP_PKEY *k) const { EVP_PKEY_free(k); }
};
struct PkeyCtxFree
{
  void operator()(EVP_PKEY_CTX *c) const { EVP_PKEY_CTX_free(c); }
};
struct BioFree
{
  void operator()(BIO *b) const { BIO_free(b); }
};

// The public key of the first PEM block of text, whatever the block's label.
std::expected<std::unique_ptr<EVP_PKEY, PkeyFree>, std::string>
FirstPemPublicKey(const std::string &text)
{
  // The BIO reads straight from text without copying it, so text has to outlive it.
  std::unique_ptr<BIO, BioFree> bio(BIO_new_mem_buf(text.data(), static_cast<int>(text.size())));
  if (!bio)
    return std::unexpected(TakeOpenSslError("out of memory"));
  char *name = nullptr, *header = nullptr;
  unsigned char *data = nullptr;
  long len = 0;
  if (PEM_read_bio(bio.get(), &name, &header, &data, &len) != 1) {
    ERR_clear_error();
    return std::unexpected(std::string("no PEM block found"));
  }
  OPENSSL_free(name);
  OPENSSL_free(header);
  // d2i_PUBKEY moves p past what it has parsed, while data keeps the start for freeing. If p stops
  // short of data + len, bytes follow the key and the block is refused. That comparison must come
  // before data is released.
  const unsigned char *p = data;
  EVP_PKEY *key = d2i_PUBKEY(nullptr, &p, len);
  bool trailing = key && p != data + len;
  OPENSSL_free(data);
  if (!key)
    return std::unexpected(TakeOpenSslError("not a SubjectPublicKeyInfo"));
  std::unique_ptr<EVP_PKEY, PkeyFree> owned(key);
  if (trailing)
    return std::unexpected(std::string("trailing data after the public key"));
  return owned;
}

} // namespace

std::expected<Bytes, std::string> RandomBytes(std::size_t n)
{
  Bytes out(n);
  if (n > 0 && RAND_bytes(out.data(), static_cast<int>(n)) != 1)
    return std::unexpected(TakeOpenSslError("random source failed"));
  return out;
}

std::expected<std::unique_ptr<AesCipher>, Error> AesWithRandomKey(int keySize)
{
  // A zero or negative size gives an empty key, which NewAes then refuses along with other lengths
  // such as 20.
  auto key = RandomBytes(keySize > 0 ? static_cast<std::size_t>(keySize) : 0);
  if (!key)
    return Fail("AES random key creation error, " + key.error());
  auto iv = RandomBytes(AesBlockSize);
  if (!iv)
    return Fail("AES random iv creation error, " + iv.error());
  return NewAes(*key, *iv);
}

std::expected<std::unique_ptr<AesCipher>, Error> NewAes(const Bytes &key, const Bytes &iv)
{
  const EVP_CIPHER *block = CbcCipherFor(key.size());
  if (!block)
    return Fail(aesCipher::InvalidKeySize(key.size()));
  if (iv.size() != static_cast<std::size_t>(AesBlockSize))
    return Fail(
        fmt::format("invalid AES IV length {} (must be {} bytes)", iv.size(), AesBlockSize));
  return std::make_unique<aesCipher>(key, iv, block);
}

std::expected<Bytes, Error> PKCS7Padding(const Bytes &data, int blockSize)
{
  // A pad length must fit in its byte, so blocks above 255 bytes are refused.
  if (blockSize <= 0 || blockSize > 255)
    return Fail("invalid blockSize");
  if (data.empty())
    return Fail(InvalidPkcs7Text);
  const std::size_t bs = static_cast<std::size_t>(blockSize);
  // At least one byte is added, so the padding can always be recognised and removed. With blocks
  // of 16, 20 bytes get 12 more, each of value 12, and 16 bytes get a whole extra block of value
  // 16.
  const std::size_t n = bs - data.size() % bs;
  Bytes out;
  out.reserve(data.size() + n);
  out.insert(out.end(), data.begin(), data.end());
  out.insert(out.end(), n, static_cast<std::uint8_t>(n));
  return out;
}

namespace {

// The RSA public key of the first PEM block of the file, with the messages
// every user of the service's key file gives.
std::expected<std::unique_ptr<EVP_PKEY, PkeyFree>, Error>
ReadRsaPublicKey(const std::filesystem::path &keyFileName)
{
  const std::string name = keyFileName.string();
  std::string text;
  {
    auto read = kwfile::ReadRegularFile(keyFileName, kwfile::KCertificateBound, true);
    if (!read)
      return Fail(fmt::format("cannot read public key file {}: {}", name, read.error()));
    text = std::move(*read);
  }
  auto key = FirstPemPublicKey(text);
  if (!key)
    return Fail(fmt::format("cannot parse public key from {}: {}", name, key.error()));
  // The OAEP settings used later apply only to RSA, so an elliptic curve key is turned away here
  // with a clear message.
  if (EVP_PKEY_get_base_id(key->get()) != EVP_PKEY_RSA)
    return Fail(fmt::format("public key in {} is not an RSA key", name));
  return std::move(*key);
}

} // namespace

std::expected<RsaWrapped, Error> RsaEncryptWithKeyId(const Bytes &message,
                                                     const std::filesystem::path &keyFileName)
{
  // One read serves both, so the id always names the key that encrypted.
  auto key = ReadRsaPublicKey(keyFileName);
  if (!key)
    return Fail(key.error());

  std::unique_ptr<EVP_PKEY_CTX, PkeyCtxFree> ctx(EVP_PKEY_CTX_new(key->get(), nullptr));
  auto fail = [](const char *why) {
    return Fail("cannot encrypt given message with public key: " + TakeOpenSslError(why));
  };
  // The padding mode has to be set before the OAEP digests, which are refused under another mode.
  // Both digests are named because OAEP would otherwise use SHA-1, and the decrypting side must
  // use the same pair.
  if (!ctx || EVP_PKEY_encrypt_init(ctx.get()) != 1 ||
      EVP_PKEY_CTX_set_rsa_padding(ctx.get(), RSA_PKCS1_OAEP_PADDING) != 1 ||
      EVP_PKEY_CTX_set_rsa_oaep_md(ctx.get(), EVP_sha256()) != 1 ||
      EVP_PKEY_CTX_set_rsa_mgf1_md(ctx.get(), EVP_sha256()) != 1)
    return fail("cannot prepare RSA-OAEP");
  std::size_t outLen = 0;
  // The first call, without a buffer, only asks for the largest output size; the second encrypts.
  // OAEP with SHA-256 takes 66 bytes of the modulus length, so a 2048-bit key holds a message of
  // at most 256 - 66 = 190 bytes.
  if (EVP_PKEY_encrypt(ctx.get(), nullptr, &outLen, message.data(), message.size()) != 1)
    return fail("encryption failed");
  RsaWrapped out;
  out.Encrypted.resize(outLen);
  if (EVP_PKEY_encrypt(ctx.get(), out.Encrypted.data(), &outLen, message.data(), message.size()) !=
      1)
    return fail("message too long for the key");
  out.Encrypted.resize(outLen);

  // The id is the SHA-256 of the key's DER SubjectPublicKeyInfo, so line breaks or labels in the
  // PEM file do not change it. i2d_PUBKEY allocates der itself because the pointer starts null,
  // and it must be freed here on both outcomes of the hash.
  unsigned char *der = nullptr;
  const int len = i2d_PUBKEY(key->get(), &der);
  if (len <= 0)
    return Fail("cannot encode public key: " + TakeOpenSslError("encoding failed"));
  out.PublicKeyId.resize(EVP_MAX_MD_SIZE);
  unsigned int n = 0;
  const bool hashed = EVP_Digest(der, static_cast<std::size_t>(len), out.PublicKeyId.data(), &n,
                                 EVP_sha256(), nullptr) == 1;
  OPENSSL_free(der);
  if (!hashed)
    return Fail("cannot hash public key: " + TakeOpenSslError("digest failed"));
  // Shrinks the buffer from the largest digest size to the 32 bytes that SHA-256 wrote.
  out.PublicKeyId.resize(n);
  return out;
}

std::expected<Bytes, Error> RsaEncrypt(const Bytes &message,
                                       const std::filesystem::path &keyFileName)
{
  auto r = RsaEncryptWithKeyId(message, keyFileName);
  if (!r)
    return Fail(r.error());
  return std::move(r->Encrypted);
}

} // namespace ksef2api
