#include "pkcs12file.h"

#include <QFile>

#include <openssl/bn.h>
#include <openssl/err.h>
#include <openssl/pkcs12.h>
#include <openssl/x509.h>

#include <memory>

namespace {
// A certificate bundle is small; anything far larger is not one.
constexpr qint64 KMaxPkcs12Size = 1 << 20;

struct P12Free
{
  void operator()(PKCS12 *p) const { PKCS12_free(p); }
};
struct X509Free
{
  void operator()(X509 *p) const { X509_free(p); }
};
struct KeyFree
{
  void operator()(EVP_PKEY *p) const { EVP_PKEY_free(p); }
};
struct BnFree
{
  void operator()(BIGNUM *p) const { BN_free(p); }
};
} // namespace

TPkcs12Read ReadPkcs12Serial(const QString &path, const QString &password, QString &serial)
{
  serial.clear();
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly) || f.size() > KMaxPkcs12Size)
    return TPkcs12Read::NotPkcs12;
  const QByteArray data = f.readAll();
  const unsigned char *p = reinterpret_cast<const unsigned char *>(data.constData());
  std::unique_ptr<PKCS12, P12Free> p12(d2i_PKCS12(nullptr, &p, data.size()));
  if (!p12) {
    ERR_clear_error();
    return TPkcs12Read::NotPkcs12;
  }
  const QByteArray pass = password.toUtf8();
  const char *use = pass.constData();
  if (PKCS12_mac_present(p12.get()) && !PKCS12_verify_mac(p12.get(), use, -1)) {
    if (!pass.isEmpty() || !PKCS12_verify_mac(p12.get(), nullptr, 0)) {
      ERR_clear_error();
      return TPkcs12Read::WrongPassword;
    }
    use = nullptr;
  }
  EVP_PKEY *key = nullptr;
  X509 *cert = nullptr;
  STACK_OF(X509) *ca = nullptr;
  const int ok = PKCS12_parse(p12.get(), use, &key, &cert, &ca);
  std::unique_ptr<EVP_PKEY, KeyFree> keyOwner(key);
  std::unique_ptr<X509, X509Free> certOwner(cert);
  sk_X509_pop_free(ca, X509_free);
  if (!ok || !cert) {
    ERR_clear_error();
    return ok ? TPkcs12Read::NotPkcs12 : TPkcs12Read::WrongPassword;
  }
  std::unique_ptr<BIGNUM, BnFree> bn(ASN1_INTEGER_to_BN(X509_get0_serialNumber(cert), nullptr));
  if (!bn)
    return TPkcs12Read::NotPkcs12;
  char *dec = BN_bn2dec(bn.get());
  if (!dec)
    return TPkcs12Read::NotPkcs12;
  serial = QString::fromLatin1(dec);
  OPENSSL_free(dec);
  return TPkcs12Read::Ok;
}
