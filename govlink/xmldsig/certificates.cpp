/*
 * Turns PKCS#12 data into a Certificate, writes its names and serial number as text, and signs
 * SHA-256 digests with its key. LoadCertificate reads the file and passes the bytes to
 * LoadCertificateFromData, which runs DecodePkcs12, parses the issuer with ParseName and refuses
 * keys other than RSA and ECDSA. Certificate::Sign hashes a text and gives the digest to
 * SignDigest, which sends ECDSA results on through EcdsaDerToRaw. Raw OpenSSL pointers enter
 * shared ownership through AdoptKey and AdoptX509. The stop function is shared by all decodes, so
 * it has to be set before the decode it should end.
 */
#include "xmldsig/certificates.h"

#include "xmldsig/c14n.h"

#include "common/pkcs12read.h"
#include "common/readfile.h"

#include <openssl/bn.h>
#include <openssl/ec.h>
#include <openssl/err.h>
#include <openssl/objects.h>
#include <openssl/pkcs12.h>
#include <openssl/provider.h>

#include <fmt/format.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <mutex>

namespace xmldsig {

using ksef2api::Fail;

PKey AdoptKey(EVP_PKEY *key)
{
  // Takes over the caller's reference: the last copy of the PKey frees the key, so the raw pointer
  // must not be freed elsewhere. A null key gives an empty PKey, which KindOf reports as None.
  return PKey(key, PKeyFree{});
}
X509Ptr AdoptX509(X509 *cert)
{
  return X509Ptr(cert, X509Free{});
}

void LoadProviders()
{
  static std::once_flag once;
  std::call_once(once, [] {
    // Loading any provider explicitly switches off the implicit default one,
    // so both are loaded. A missing legacy module only limits old files.
    OSSL_PROVIDER_load(nullptr, "default");
    OSSL_PROVIDER_load(nullptr, "legacy");
    // A failed load leaves an entry in OpenSSL's error queue, which OpenSslError could later
    // report as the reason for an unrelated failure.
    ERR_clear_error();
  });
}

std::string OpenSslError(std::string_view fallback)
{
  // The reason is looked up from the saved code, so the queue can be emptied first. Clearing it
  // keeps this failure out of later messages, but a second call for the same failure returns the
  // fallback.
  unsigned long code = ERR_peek_last_error();
  ERR_clear_error();
  if (!code)
    return std::string(fallback);
  const char *reason = ERR_reason_error_string(code);
  return reason ? std::string(reason) : std::string(fallback);
}

namespace {

std::string Oid(const ASN1_OBJECT *obj)
{
  char buf[128];
  // The last argument 1 asks for the dotted form even where OpenSSL knows a name, which the
  // comparisons in ShortName depend on. The result n is the full length even when buf was too
  // short, hence the cap at the 127 characters that buf can hold beside its terminator.
  int n = OBJ_obj2txt(buf, sizeof buf, obj, 1);
  return n > 0 ? std::string(buf, std::min<size_t>(static_cast<size_t>(n), sizeof buf - 1))
               : std::string();
}

const char *ShortName(const std::string &oid)
{
  static const std::pair<const char *, const char *> names[] = {
      {"2.5.4.6", "C"},  {"2.5.4.10", "O"},           {"2.5.4.11", "OU"},
      {"2.5.4.3", "CN"}, {"2.5.4.5", "SERIALNUMBER"}, {"2.5.4.7", "L"},
      {"2.5.4.8", "ST"}, {"2.5.4.9", "STREET"},       {"2.5.4.17", "POSTALCODE"}};
  for (const auto &[o, n] : names)
    if (oid == o)
      return n;
  // Null tells NameToRfc4514 to write the dotted OID and the hex of the DER value instead of a
  // name and text.
  return nullptr;
}

std::string EscapeRdnValue(const std::string &v)
{
  std::string out;
  for (size_t i = 0; i < v.size(); ++i) {
    char c = v[i];
    bool special = c == ',' || c == '+' || c == '"' || c == '\\' || c == '<' || c == '>' ||
                   c == ';' || (i == 0 && (c == '#' || c == ' ')) ||
                   (i + 1 == v.size() && c == ' ');
    if (special)
      out += '\\';
    out += c;
  }
  return out;
}

std::string Hex(const std::string &bytes)
{
  static const char digits[] = "0123456789abcdef";
  std::string out;
  for (unsigned char b : bytes) {
    out += digits[b >> 4];
    out += digits[b & 15];
  }
  return out;
}

} // namespace

Result<std::vector<uint8_t>> ReadFileBytes(const std::string &path)
{
  auto text = kwfile::ReadRegularFile(path, kwfile::KCertificateBound);
  if (!text)
    return Fail(text.error());
  return std::vector<uint8_t>(text->begin(), text->end());
}

DistinguishedName ParseName(const X509_NAME *name)
{
  DistinguishedName dn;
  int count = X509_NAME_entry_count(name);
  // X509_NAME is a flat list in which each entry carries the number of its set. A change of number
  // starts a new RelativeName, so set numbers 0, 1, 1, 2 give three of them, the second with two
  // attributes.
  int lastSet = -1;
  for (int i = 0; i < count; ++i) {
    const X509_NAME_ENTRY *e = X509_NAME_get_entry(name, i);
    NameAttribute a;
    a.Oid = Oid(X509_NAME_ENTRY_get_object(e));
    const ASN1_STRING *data = X509_NAME_ENTRY_get_data(e);
    unsigned char *utf8 = nullptr;
    int n = ASN1_STRING_to_UTF8(&utf8, data);
    // A value that cannot be converted leaves Value empty, yet the attribute is kept, so the
    // structure of the name is preserved.
    if (n >= 0) {
      a.Value.assign(reinterpret_cast<char *>(utf8), static_cast<size_t>(n));
      OPENSSL_free(utf8);
    }
    // DER of the value as an ASN.1 string of its own type.
    ASN1_TYPE *t = ASN1_TYPE_new();
    // ASN1_TYPE_set1 copies the string, so freeing t below leaves the certificate's name
    // untouched. Keeping the original string type matters because the tag is part of DerValue: a
    // PrintableString and a UTF8String with equal text differ here.
    if (t && ASN1_TYPE_set1(t, ASN1_STRING_type(data), data)) {
      unsigned char *der = nullptr;
      int len = i2d_ASN1_TYPE(t, &der);
      if (len > 0) {
        a.DerValue.assign(reinterpret_cast<char *>(der), static_cast<size_t>(len));
        OPENSSL_free(der);
      }
    }
    ASN1_TYPE_free(t);
    int set = X509_NAME_ENTRY_set(e);
    if (dn.empty() || set != lastSet)
      dn.emplace_back();
    lastSet = set;
    dn.back().push_back(std::move(a));
  }
  return dn;
}

std::string NameToRfc4514(const DistinguishedName &name)
{
  std::string out;
  // Sets are walked backwards but the attributes inside one set forwards. Sets C=PL, O=Test, CN=A
  // come out as "CN=A,O=Test,C=PL". RFC2253NameText also reverses the order inside a set, so the
  // two texts can differ for a multi-valued set.
  for (auto rdn = name.rbegin(); rdn != name.rend(); ++rdn) {
    if (!out.empty())
      out += ',';
    for (size_t k = 0; k < rdn->size(); ++k) {
      const NameAttribute &a = (*rdn)[k];
      if (k)
        out += '+';
      if (const char *sn = ShortName(a.Oid))
        out += std::string(sn) + "=" + EscapeRdnValue(a.Value);
      else
        out += a.Oid + "=#" + Hex(a.DerValue);
    }
  }
  return out;
}

KeyKind KindOf(const EVP_PKEY *key)
{
  if (!key)
    return KeyKind::None;
  // The base id tells RSA-PSS keys apart from plain RSA ones, so they fall under Other and are
  // refused by SignDigest.
  switch (EVP_PKEY_get_base_id(key)) {
  case EVP_PKEY_RSA:
    return KeyKind::Rsa;
  case EVP_PKEY_EC:
    return KeyKind::Ecdsa;
  default:
    return KeyKind::Other;
  }
}

std::string KeyTypeName(const EVP_PKEY *key)
{
  switch (KindOf(key)) {
  case KeyKind::None:
    return "<nil>";
  case KeyKind::Rsa:
    return "RSA";
  case KeyKind::Ecdsa:
    return "ECDSA";
  case KeyKind::Other:
    break;
  }
  const char *name = EVP_PKEY_get0_type_name(key);
  return name ? name : "unknown";
}

std::vector<uint8_t> CertificateDer(const X509 *cert)
{
  // With der null, i2d_X509 allocates the buffer itself, which is why it is released with
  // OPENSSL_free. An encoding failure shows as an empty vector, not as an error.
  unsigned char *der = nullptr;
  int len = i2d_X509(cert, &der);
  if (len <= 0)
    return {};
  std::vector<uint8_t> out(der, der + len);
  OPENSSL_free(der);
  return out;
}

Result<X509Ptr> ParseCertificateDer(std::span<const uint8_t> der)
{
  const unsigned char *p = der.data();
  X509 *x = d2i_X509(nullptr, &p, static_cast<long>(der.size()));
  // d2i_X509 moves p just past the bytes it consumed, so a p short of the end means extra data
  // after the certificate, which is refused too. X509_free accepts the null of a failed parse, so
  // one branch serves both cases.
  if (!x || p != der.data() + der.size()) {
    X509_free(x);
    return Fail("x509: " + OpenSslError("malformed certificate"));
  }
  return AdoptX509(x);
}

std::string NakedPEM(const X509 *cert)
{
  return Base64Encode(CertificateDer(cert));
}

std::string SerialDecimal(const X509 *cert)
{
  const ASN1_INTEGER *serial = X509_get0_serialNumber(cert);
  if (!serial)
    return "<nil>";
  // Serial numbers can be up to 20 bytes long, more than a 64-bit integer holds, so the conversion
  // goes through a BIGNUM.
  BIGNUM *bn = ASN1_INTEGER_to_BN(serial, nullptr);
  if (!bn)
    return "<nil>";
  char *dec = BN_bn2dec(bn);
  std::string out = dec ? dec : "<nil>";
  OPENSSL_free(dec);
  BN_free(bn);
  return out;
}

size_t EcdsaFieldSize(const EVP_PKEY *key)
{
  // Rounds bits up to whole bytes: 256 bits give 32, and 521 bits give (521 + 7) / 8 = 66.
  return (static_cast<size_t>(EVP_PKEY_get_bits(key)) + 7) / 8;
}

Result<std::vector<uint8_t>> EcdsaDerToRaw(std::span<const uint8_t> der, size_t size)
{
  const unsigned char *p = der.data();
  ECDSA_SIG *sig = d2i_ECDSA_SIG(nullptr, &p, static_cast<long>(der.size()));
  if (!sig || p != der.data() + der.size()) {
    ECDSA_SIG_free(sig);
    return Fail("malformed ECDSA signature");
  }
  // r fills the first half and s the second, each with leading zeros. With size 32 an r of 31
  // bytes gets one zero byte in front, so the result is 64 bytes whatever the values. BN_bn2binpad
  // returns -1 when a number needs more than size bytes, which ends in the "does not fit" failure.
  std::vector<uint8_t> raw(2 * size);
  const BIGNUM *r = ECDSA_SIG_get0_r(sig), *s = ECDSA_SIG_get0_s(sig);
  bool ok = BN_bn2binpad(r, raw.data(), static_cast<int>(size)) == static_cast<int>(size) &&
            BN_bn2binpad(s, raw.data() + size, static_cast<int>(size)) == static_cast<int>(size);
  ECDSA_SIG_free(sig);
  if (!ok)
    return Fail("ECDSA signature does not fit the curve");
  return raw;
}

Result<std::vector<uint8_t>> SignDigest(EVP_PKEY *key, std::span<const uint8_t> digest)
{
  KeyKind kind = KindOf(key);
  if (kind != KeyKind::Rsa && kind != KeyKind::Ecdsa)
    return Fail("unsupported private key type: " + KeyTypeName(key));
  EVP_PKEY_CTX *ctx = EVP_PKEY_CTX_new(key, nullptr);
  std::vector<uint8_t> sig;
  size_t len = 0;
  // Naming SHA-256 makes the RSA signature carry the digest's algorithm identifier, as PKCS#1 v1.5
  // requires, and the input must be the 32-byte digest, not the text. The first EVP_PKEY_sign,
  // without an output buffer, only asks for the maximum length.
  bool ok = ctx && EVP_PKEY_sign_init(ctx) > 0 &&
            (kind != KeyKind::Rsa || EVP_PKEY_CTX_set_rsa_padding(ctx, RSA_PKCS1_PADDING) > 0) &&
            EVP_PKEY_CTX_set_signature_md(ctx, EVP_sha256()) > 0 &&
            EVP_PKEY_sign(ctx, nullptr, &len, digest.data(), digest.size()) > 0;
  if (ok) {
    sig.resize(len);
    ok = EVP_PKEY_sign(ctx, sig.data(), &len, digest.data(), digest.size()) > 0;
    // A DER ECDSA signature varies in length and is often shorter than the maximum asked for
    // above. Without this cut the spare bytes would make EcdsaDerToRaw fail on trailing data.
    sig.resize(len);
  }
  EVP_PKEY_CTX_free(ctx);
  if (!ok)
    return Fail("signing failed: " + OpenSslError("key refused the digest"));
  if (kind == KeyKind::Ecdsa)
    return EcdsaDerToRaw(sig, EcdsaFieldSize(key));
  return sig;
}

Result<std::string> Certificate::Sign(std::string_view text) const
{
  std::vector<uint8_t> h = makeHash(text);
  // A Certificate from NewCertificateFromX509 has no key, so signing with it returns an error that
  // names the key type "<nil>".
  auto sig = SignDigest(PrivateKey.get(), h);
  if (!sig)
    return std::unexpected(sig.error());
  return Base64Encode(*sig);
}

std::string Certificate::Fingerprint() const
{
  std::vector<uint8_t> der = CertificateDer(Cert.get());
  return Base64Encode(
      makeHash(std::string_view(reinterpret_cast<const char *>(der.data()), der.size())));
}

namespace {
std::function<bool()> GDecodeStop;
}

void SetDecodeStop(std::function<bool()> Stop)
{
  GDecodeStop = std::move(Stop);
}

Result<Pkcs12Contents> DecodePkcs12(std::span<const uint8_t> data, const std::string &password)
{
  kwpkcs12::Contents read = kwpkcs12::Read(data, password, GDecodeStop);
  switch (read.Result) {
  case kwpkcs12::Status::Ok:
    break;
  case kwpkcs12::Status::NotPkcs12:
    return Fail("pkcs12: the data is not a PKCS#12 file");
  case kwpkcs12::Status::WrongPassword:
    return Fail("pkcs12: decryption password incorrect");
  case kwpkcs12::Status::TooLarge:
    return Fail(fmt::format("pkcs12: the file is {} bytes, above the {} bytes a certificate "
                            "bundle may have",
                            data.size(), kwpkcs12::KMaxFileSize));
  // Three causes share this status and are told apart in order: a nonzero Single is one derivation
  // over its limit, a filled Detail describes scrypt parameters or memory over the bounds, and
  // otherwise the sum of all derivations was too high.
  case kwpkcs12::Status::TooCostly:
    if (read.Single)
      return Fail(fmt::format("pkcs12: the file is too costly to read: one key derivation costs "
                              "{} rounds, above the limit of {}",
                              read.Single, kwpkcs12::KMaxDerivationCost));
    if (!read.Detail.empty())
      return Fail(fmt::format("pkcs12: the file is too costly to read: {} ({} bytes of memory) is "
                              "above the bounds of N={} r={} p={} and {} bytes of memory",
                              read.Detail, read.Memory, kwpkcs12::KMaxScryptN,
                              kwpkcs12::KMaxScryptR, kwpkcs12::KMaxScryptP,
                              kwpkcs12::KMaxScryptMemory));
    return Fail(fmt::format("pkcs12: the file is too costly to read: its key derivations sum to "
                            "{} rounds, above the limit of {}",
                            read.Cost, kwpkcs12::KMaxCost));
  case kwpkcs12::Status::Damaged:
    if (!read.Detail.empty())
      return Fail(fmt::format("pkcs12: the file is damaged: {} are parameters no implementation "
                              "accepts (N must be a power of 2 above 1 and below 2^(16*r), and "
                              "r*p below 2^30)",
                              read.Detail));
    return Fail(fmt::format("pkcs12: the file is damaged: iteration count {}", read.Cost));
  case kwpkcs12::Status::KeyUnusable:
    return Fail("pkcs12: the private key is damaged: it does not sign for its certificate");
  case kwpkcs12::Status::Cancelled:
    return Fail("pkcs12: the time given to this run ran out while reading the file");
  case kwpkcs12::Status::Undecryptable:
    return Fail("pkcs12: the file has no MAC and neither the password nor an empty one decrypts "
                "it (" +
                read.Detail + ")");
  case kwpkcs12::Status::NoCertificate:
    return Fail("pkcs12: the file holds no certificate");
  case kwpkcs12::Status::Failed:
    return Fail("pkcs12: " + read.Detail);
  }
  Pkcs12Contents out;
  // release() gives up the reader's ownership before the shared pointers take over; with get()
  // both sides would free the same object.
  out.Key = AdoptKey(read.Key.release());
  out.Cert = AdoptX509(read.Cert.release());
  for (kwpkcs12::CertPtr &c : read.Ca)
    out.Ca.push_back(AdoptX509(c.release()));
  return out;
}

Result<Certificate> LoadCertificateFromData(std::span<const uint8_t> data,
                                            const std::string &password)
{
  auto contents = DecodePkcs12(data, password);
  if (!contents)
    return std::unexpected(contents.error());
  Certificate c;
  c.PrivateKey = contents->Key;
  c.Cert = contents->Cert;
  c.CaChain = contents->Ca;
  c.Issuer = ParseName(X509_get_issuer_name(c.Cert.get()));
  // Checked at load time so that an unusable key type is reported here and not at the first
  // signature.
  KeyKind kind = KindOf(c.PrivateKey.get());
  if (kind != KeyKind::Rsa && kind != KeyKind::Ecdsa)
    return Fail("unsupported private key type: " + KeyTypeName(c.PrivateKey.get()));
  return c;
}

Result<Certificate> LoadCertificate(const std::string &path, const std::string &password)
{
  auto data = ReadFileBytes(path);
  // Only a read failure gets the "loading certificate" context; decoding errors pass through as
  // LoadCertificateFromData returns them.
  if (!data)
    return std::unexpected(data.error().Wrap("loading certificate"));
  return LoadCertificateFromData(*data, password);
}

Result<Certificate> NewCertificateFromX509(X509Ptr cert, std::vector<X509Ptr> caChain)
{
  if (!cert)
    return Fail("nil certificate provided");
  Certificate c;
  c.Cert = std::move(cert);
  c.CaChain = std::move(caChain);
  // Reads c.Cert because cert was moved from above and is empty by now.
  c.Issuer = ParseName(X509_get_issuer_name(c.Cert.get()));
  return c;
}

} // namespace xmldsig
