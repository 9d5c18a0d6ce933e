/*
 * Turns a password into an encrypted text form and back, using one AES-256-GCM key per user kept
 * in the system keyring. Both directions get that key from UserKey, but only Protect lets it
 * create one, under a file lock shared by the user's processes. Protect joins nonce, cipher text
 * and tag behind the prefix, and Unprotect cuts the same three pieces apart by their fixed sizes,
 * so the two must change together. Failures of the keyring, the random source or the cipher end in
 * ESecretBoxError.
 */
#include "platform/secretbox.h"

#include "common/secretstore.h"
#include "platform/singleinstance.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <openssl/evp.h>
#include <openssl/rand.h>

#include <cerrno>
#include <memory>
#include <optional>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace {

const char *const KService = "tervane-kwotix3";
const char *const KUser = "secretbox-key";
const QLatin1String KPrefix("kwsb1:");
constexpr int KNonceSize = 12;
constexpr int KTagSize = 16;
constexpr int KKeySize = 32;

QString KeyringError(const std::string &detail)
{
  return QStringLiteral("Brak dostępu do systemowego magazynu haseł (Secret Service): %1")
      .arg(QString::fromStdString(detail));
}

// Held while the key is looked up and created, so two processes starting at
// once cannot each store a key of their own and make the other's data unreadable.
class TKeyCreationLock
{
public:
  TKeyCreationLock()
  {
    const QString path = SingleInstanceLockPath(QStringLiteral("TervaneKwotix3SecretBoxKey"));
    QDir().mkpath(QFileInfo(path).absolutePath());
    // Close-on-exec matters because a child process inheriting the descriptor would keep the lock
    // held after this one closes it.
    FFd = ::open(QFile::encodeName(path).constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    // The lock request blocks until the other holder is done; a signal can interrupt the wait, so
    // EINTR asks again.
    if (FFd >= 0)
      while (::flock(FFd, LOCK_EX) != 0 && errno == EINTR) {
      }
  }
  ~TKeyCreationLock()
  {
    if (FFd >= 0)
      ::close(FFd);
  }
  TKeyCreationLock(const TKeyCreationLock &) = delete;
  TKeyCreationLock &operator=(const TKeyCreationLock &) = delete;

private:
  int FFd = -1;
};

// The user's key; created and stored on first use only when create is set.
QByteArray UserKey(bool create)
{
  // Optional, so that plain reading takes no lock. It lives until the function returns or throws,
  // which covers the lookup, the creation and the store as one step.
  std::optional<TKeyCreationLock> lock;
  if (create)
    lock.emplace();
  auto found = kwsecret::Lookup(KService, KUser);
  if (!found)
    throw ESecretBoxError(KeyringError(found.error()));
  // Lookup has three outcomes: an error, success without an entry, and success with a value. Only
  // the second may lead to a new key.
  if (*found) {
    QByteArray key = QByteArray::fromBase64(QByteArray::fromStdString(**found));
    // A damaged entry raises instead of being replaced, since a new key would make every text
    // protected under the old one unreadable.
    if (key.size() != KKeySize)
      throw ESecretBoxError(QStringLiteral("Klucz w systemowym magazynie haseł jest uszkodzony."));
    return key;
  }
  if (!create)
    throw ESecretBoxError(QStringLiteral(
        "Brak klucza w systemowym magazynie haseł; zapisanego hasła nie można odczytać."));
  QByteArray key(KKeySize, Qt::Uninitialized);
  if (RAND_bytes(reinterpret_cast<unsigned char *>(key.data()), KKeySize) != 1)
    throw ESecretBoxError(QStringLiteral("Nie udało się wylosować klucza."));
  // The key travels as Base64 text, 44 characters for 32 bytes. It is returned only once stored,
  // so nothing gets encrypted under a key that would be lost.
  auto stored =
      kwsecret::Store(KService, KUser, "Kwotix 3 password key", key.toBase64().toStdString());
  if (!stored)
    throw ESecretBoxError(KeyringError(stored.error()));
  return key;
}

struct CtxFree
{
  void operator()(EVP_CIPHER_CTX *c) const { EVP_CIPHER_CTX_free(c); }
};
using CtxPtr = std::unique_ptr<EVP_CIPHER_CTX, CtxFree>;

const unsigned char *U(const QByteArray &b)
{
  return reinterpret_cast<const unsigned char *>(b.constData());
}

} // namespace

bool TSecretBox::IsProtected(const QString &stored)
{
  return stored.startsWith(KPrefix);
}

QString TSecretBox::Protect(const QString &secret)
{
  if (secret.isEmpty())
    return QString();
  const QByteArray key = UserKey(true);
  const QByteArray plain = secret.toUtf8();
  const QByteArray aad = QByteArray(KPrefix.data(), KPrefix.size());
  // A fresh random nonce for each call: GCM breaks down when a nonce repeats under the same key.
  QByteArray nonce(KNonceSize, Qt::Uninitialized);
  if (RAND_bytes(reinterpret_cast<unsigned char *>(nonce.data()), KNonceSize) != 1)
    throw ESecretBoxError(QStringLiteral("Nie udało się wylosować wektora szyfru."));
  QByteArray out(plain.size() + KTagSize, Qt::Uninitialized);
  CtxPtr ctx(EVP_CIPHER_CTX_new());
  int len = 0, total = 0;
  auto *o = reinterpret_cast<unsigned char *>(out.data());
  // The cipher is chosen first without key or nonce, because the nonce length has to be set before
  // the nonce is given. The update without an output buffer feeds in the prefix as authenticated
  // data, which is not encrypted.
  bool ok = ctx && EVP_EncryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, nullptr, nullptr) &&
            EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_IVLEN, KNonceSize, nullptr) &&
            EVP_EncryptInit_ex(ctx.get(), nullptr, nullptr, U(key), U(nonce)) &&
            EVP_EncryptUpdate(ctx.get(), nullptr, &len, U(aad), aad.size()) &&
            EVP_EncryptUpdate(ctx.get(), o, &len, U(plain), plain.size());
  total = len;
  ok = ok && EVP_EncryptFinal_ex(ctx.get(), o + total, &len);
  total += len;
  // GCM adds no padding, so the tag lands right behind the cipher text. For "abc" that is 3 + 16
  // bytes, 31 with the nonce, and 50 characters stored: 6 of prefix and 44 of Base64.
  ok = ok && EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_GET_TAG, KTagSize, o + total);
  if (!ok)
    throw ESecretBoxError(QStringLiteral("Nie udało się zaszyfrować hasła."));
  out.resize(total + KTagSize);
  return KPrefix + QString::fromLatin1((nonce + out).toBase64());
}

QString TSecretBox::Unprotect(const QString &stored)
{
  if (!IsProtected(stored))
    return stored;
  const QByteArray blob = QByteArray::fromBase64(stored.mid(KPrefix.size()).toLatin1());
  // Shorter than 28 bytes cannot hold nonce and tag, and the slicing below relies on this.
  if (blob.size() < KNonceSize + KTagSize)
    throw ESecretBoxError(QStringLiteral("Zapisane hasło jest uszkodzone."));
  const QByteArray key = UserKey(false);
  const QByteArray aad = QByteArray(KPrefix.data(), KPrefix.size());
  const QByteArray nonce = blob.left(KNonceSize);
  const QByteArray cipher = blob.mid(KNonceSize, blob.size() - KNonceSize - KTagSize);
  QByteArray tag = blob.right(KTagSize);
  // The extra byte keeps the buffer non-empty even for empty cipher text; the final resize drops
  // it.
  QByteArray plain(cipher.size() + 1, Qt::Uninitialized);
  auto *p = reinterpret_cast<unsigned char *>(plain.data());
  CtxPtr ctx(EVP_CIPHER_CTX_new());
  int len = 0, total = 0;
  bool ok = ctx && EVP_DecryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, nullptr, nullptr) &&
            EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_IVLEN, KNonceSize, nullptr) &&
            EVP_DecryptInit_ex(ctx.get(), nullptr, nullptr, U(key), U(nonce)) &&
            EVP_DecryptUpdate(ctx.get(), nullptr, &len, U(aad), aad.size()) &&
            EVP_DecryptUpdate(ctx.get(), p, &len, U(cipher), cipher.size());
  total = len;
  // The tag must be set before the final call, which compares it. Until that succeeds the
  // decrypted bytes are unverified, so a failure throws without returning any of them.
  ok = ok && EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_TAG, KTagSize, tag.data()) &&
       EVP_DecryptFinal_ex(ctx.get(), p + total, &len) > 0;
  if (!ok)
    throw ESecretBoxError(
        QStringLiteral("Zapisanego hasła nie można odczytać (inny klucz lub uszkodzone dane)."));
  total += len;
  plain.resize(total);
  return QString::fromUtf8(plain);
}
