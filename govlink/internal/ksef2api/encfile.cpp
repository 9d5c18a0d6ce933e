/*
 * Turns a record's text into an encrypted file and back. StoreEncryptedText passes the text
 * through Crypt and then replaces the file; LoadEncryptedText finds the file, reads it up to a
 * size bound and passes the content to Decrypt. Both directions fetch the key anew on each call
 * and share one layout, IV first, so Crypt and Decrypt must change together.
 */
#include "internal/ksef2api/encfile.h"

#include "internal/ksef2api/cryptocipher.h"
#include "internal/ksef2api/jsonenc.h"
#include "internal/ksef2api/localkey.h"

#include "common/atomicfile.h"
#include "common/readfile.h"

#include <openssl/crypto.h>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace ksef2api {

namespace {

std::string SysError(const char *op, const std::filesystem::path &p, int err)
{
  return std::string(op) + " " + p.string() + ": " + std::strerror(err);
}

// Writes the whole content to a fresh 0600 file beside fileName and renames it
// over fileName, so a failure never leaves a half-written file behind.
std::expected<void, std::string> WriteAtomically(const std::filesystem::path &fileName,
                                                 std::string_view content)
{
  if (auto r = kwfile::WriteAtomically(fileName, content, 0600); !r)
    return std::unexpected(r.error().Text());
  return {};
}

} // namespace

std::expected<std::string, Error> Crypt(std::string_view message)
{
  auto iv = RandomBytes(AesBlockSize);
  if (!iv)
    return Fail("AES random iv creation error, " + iv.error());
  // LoadEncryptionKey reports no error of its own here, so a key of unusable length shows up as
  // the error of NewAes.
  Bytes key = LoadEncryptionKey();
  auto cipher = NewAes(key, *iv);
  // Wiped before the check below, so that the error path leaves no key bytes in this buffer
  // either.
  OPENSSL_cleanse(key.data(), key.size());
  if (!cipher)
    return std::unexpected(cipher.error());
  Bytes plain(message.begin(), message.end());
  auto ct = (*cipher)->Encrypt(plain);
  OPENSSL_cleanse(plain.data(), plain.size());
  if (!ct)
    return std::unexpected(ct.error());
  // A 20-byte message pads to 32 bytes, makes 48 with the IV and comes out as 64 Base64
  // characters.
  Bytes joined = std::move(*iv);
  joined.insert(joined.end(), ct->begin(), ct->end());
  return Base64Encode(joined);
}

std::expected<std::string, Error> Decrypt(std::string_view message)
{
  auto raw = Base64Decode(message);
  if (!raw)
    return Fail(raw.error());
  // Also keeps the two ranges below inside the buffer. 40 bytes pass here, and the 24 left after
  // the IV are refused by the cipher as not whole blocks.
  if (raw->size() < 2 * static_cast<std::size_t>(AesBlockSize))
    return Fail(InvalidPkcs7Text);
  Bytes iv(raw->begin(), raw->begin() + AesBlockSize);
  Bytes body(raw->begin() + AesBlockSize, raw->end());
  Bytes key = LoadEncryptionKey();
  auto cipher = NewAes(key, iv);
  OPENSSL_cleanse(key.data(), key.size());
  if (!cipher)
    return std::unexpected(cipher.error());
  auto plain = (*cipher)->Decrypt(body);
  if (!plain)
    return std::unexpected(plain.error());
  std::string text(plain->begin(), plain->end());
  OPENSSL_cleanse(plain->data(), plain->size());
  return text;
}

std::expected<void, Error> StoreEncryptedText(const std::filesystem::path &fileName,
                                              std::string_view jsonText)
{
  auto text = Crypt(jsonText);
  if (!text)
    return Fail(text.error().Wrap("encrypt error"));
  // Reached only with finished cipher text, so a failed encryption leaves the earlier file as it
  // was.
  auto written = WriteAtomically(fileName, *text);
  if (!written)
    return Fail("write error: " + written.error());
  return {};
}

std::expected<std::string, Error> LoadEncryptedText(const std::filesystem::path &fileName)
{
  struct stat st;
  if (::stat(fileName.c_str(), &st) != 0)
    return Fail("stored data does not exist: " + SysError("stat", fileName, errno));
  auto content = kwfile::ReadRegularFile(fileName, kwfile::KStoredDataBound, true);
  if (!content)
    return Fail("read error: " + content.error());
  auto plain = Decrypt(*content);
  if (!plain)
    return Fail(plain.error().Wrap("decrypt error"));
  return plain;
}

} // namespace ksef2api
