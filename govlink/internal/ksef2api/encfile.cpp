#include "internal/ksef2api/encfile.h"

#include "internal/ksef2api/cryptocipher.h"
#include "internal/ksef2api/jsonenc.h"
#include "internal/ksef2api/localkey.h"

#include "common/atomicfile.h"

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

std::expected<std::string, std::string> ReadWhole(const std::filesystem::path &fileName)
{
  // Non-blocking, so a FIFO or device put in the file's place cannot hold the
  // run; anything but a regular file is refused.
  int fd = ::open(fileName.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0)
    return std::unexpected(SysError("open", fileName, errno));
  struct stat st;
  if (::fstat(fd, &st) != 0) {
    int err = errno;
    ::close(fd);
    return std::unexpected(SysError("stat", fileName, err));
  }
  if (!S_ISREG(st.st_mode)) {
    ::close(fd);
    return std::unexpected("open " + fileName.string() + ": not a regular file");
  }
  std::string out;
  char buf[8192];
  for (;;) {
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0) {
      if (errno == EINTR)
        continue;
      int err = errno;
      ::close(fd);
      return std::unexpected(SysError("read", fileName, err));
    }
    if (n == 0)
      break;
    out.append(buf, static_cast<std::size_t>(n));
  }
  ::close(fd);
  return out;
}

} // namespace

std::expected<std::string, Error> Crypt(std::string_view message)
{
  auto iv = RandomBytes(AesBlockSize);
  if (!iv)
    return Fail("AES random iv creation error, " + iv.error());
  Bytes key = LoadEncryptionKey();
  auto cipher = NewAes(key, *iv);
  OPENSSL_cleanse(key.data(), key.size());
  if (!cipher)
    return std::unexpected(cipher.error());
  Bytes plain(message.begin(), message.end());
  auto ct = (*cipher)->Encrypt(plain);
  OPENSSL_cleanse(plain.data(), plain.size());
  if (!ct)
    return std::unexpected(ct.error());
  Bytes joined = std::move(*iv);
  joined.insert(joined.end(), ct->begin(), ct->end());
  return Base64Encode(joined);
}

std::expected<std::string, Error> Decrypt(std::string_view message)
{
  auto raw = Base64Decode(message);
  if (!raw)
    return Fail(raw.error());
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
  auto content = ReadWhole(fileName);
  if (!content)
    return Fail("read error: " + content.error());
  auto plain = Decrypt(*content);
  if (!plain)
    return Fail(plain.error().Wrap("decrypt error"));
  return plain;
}

} // namespace ksef2api
