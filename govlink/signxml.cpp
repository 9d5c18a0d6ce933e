/*
 * Signs an authentication request along two separate paths. The XAdES path loads a certificate
 * with its key, or takes an outside signer, signs the marshalled request, stores the signature in
 * the request and marshals it a second time. The plain path leaves the request unchanged and hands
 * its marshalled text to SignEnveloped with a key and a certificate. PEM input for XAdES is first
 * turned into a PKCS#12 structure in memory, while signXMLWithPEM parses the PEM blocks itself.
 * Failures come back as Result errors, many with a context added by Wrapped.
 */
#include "signxml.h"

#include "keyload.h"
#include "xmldsig/envelopedsig.h"

#include <openssl/err.h>
#include <openssl/pkcs12.h>
#include <openssl/x509.h>

#include <fmt/format.h>

#include <ostream>

namespace govlink {

using ksef2api::Fail;

namespace {

// Call this only when r holds an error, since error() on a successful Result is undefined. It is a
// template because the failed Result and the one the caller returns may differ in T, so only the
// error can be passed on.
template <class T> std::unexpected<ksef2api::Error> Wrapped(const Result<T> &r, const char *context)
{
  return std::unexpected(r.error().Wrap(context));
}

// The block's label is not looked at here; a caller that depends on it tests it first, as
// signXMLWithPEM does.
Result<xmldsig::X509Ptr> ParseCertificateBlock(const PemBlock &block)
{
  return xmldsig::ParseCertificateDer(block.Bytes);
}

// Marshals twice: the first text is what gets signed, the second carries the signature. Nothing
// else in the request may change between the two, or the signature would no longer match the
// document. The signature is stored only on success, so a failed call leaves the request as it
// was.
Result<std::string> SignXAdES(ksef2api::AuthTokenRequest &request,
                              const std::vector<xmldsig::Option> &options)
{
  std::string xml = request.Marshal();
  auto signature = xmldsig::Sign(xml, options);
  if (!signature)
    return Wrapped(signature, "create XAdES signature");
  request.Signature = signature->Marshal();
  return request.Marshal();
}

Result<std::string> SignXAdESWithCertificate(ksef2api::AuthTokenRequest &request,
                                             xmldsig::Certificate cert)
{
  xmldsig::XAdESConfig config; // no claimed role
  return SignXAdES(request,
                   {xmldsig::WithCertificate(std::move(cert)), xmldsig::WithXAdES(config)});
}

// Deleter for the OpenSSL objects below, with one overload per type so that Owned can pick the
// matching free function. The two stack overloads free the elements along with the stack, so
// whatever has been pushed must not be freed separately.
struct Pkcs12Part
{
  void operator()(STACK_OF(PKCS12_SAFEBAG) * s) const
  {
    sk_PKCS12_SAFEBAG_pop_free(s, PKCS12_SAFEBAG_free);
  }
  void operator()(STACK_OF(PKCS7) * s) const { sk_PKCS7_pop_free(s, PKCS7_free); }
  void operator()(PKCS12 *p) const { PKCS12_free(p); }
  void operator()(PKCS8_PRIV_KEY_INFO *p) const { PKCS8_PRIV_KEY_INFO_free(p); }
};
template <class T> using Owned = std::unique_ptr<T, Pkcs12Part>;

// Builds the structure from the inside out: a certificate bag in an encrypted safe, a key bag that
// is itself encrypted in a plain safe, then a MAC over both. The same password serves both
// encryptions and the MAC.
Result<std::vector<uint8_t>> EncodePkcs12(EVP_PKEY *key, X509 *cert, const std::string &password)
{
  constexpr int Rounds = 2048, SaltLen = 16;
  xmldsig::LoadProviders();
  const char *pass = password.c_str();
  int passLen = static_cast<int>(password.size());
  auto fail = [] { return Fail(xmldsig::OpenSslError("cannot build the PKCS#12 structure")); };

  // The SHA-1 digest of the certificate is used only as an identifier. The same value goes on both
  // bags as local key id, which lets a reader pair the key with its certificate.
  unsigned char keyId[EVP_MAX_MD_SIZE];
  unsigned int keyIdLen = 0;
  if (!X509_digest(cert, EVP_sha1(), keyId, &keyIdLen))
    return fail();

  // PKCS12_add_cert wants the address of a stack pointer and would create a stack if it were null.
  // Here the stack already exists, so the raw copy stays equal to certBags and ownership does not
  // move. The returned bag belongs to the stack.
  Owned<STACK_OF(PKCS12_SAFEBAG)> certBags(sk_PKCS12_SAFEBAG_new_null());
  STACK_OF(PKCS12_SAFEBAG) *certBagsRaw = certBags.get();
  PKCS12_SAFEBAG *certBag = certBags ? PKCS12_add_cert(&certBagsRaw, cert) : nullptr;
  if (!certBag || !PKCS12_add_localkeyid(certBag, keyId, static_cast<int>(keyIdLen)))
    return fail();

  Owned<PKCS8_PRIV_KEY_INFO> p8(EVP_PKEY2PKCS8(key));
  if (!p8)
    return fail();
  Owned<STACK_OF(PKCS12_SAFEBAG)> keyBags(sk_PKCS12_SAFEBAG_new_null());
  // A null salt makes OpenSSL generate a random one of SaltLen bytes. Naming a cipher NID instead
  // of an old PBE algorithm selects PBES2.
  PKCS12_SAFEBAG *keyBag = PKCS12_SAFEBAG_create_pkcs8_encrypt_ex(
      NID_aes_256_cbc, pass, passLen, nullptr, SaltLen, Rounds, p8.get(), nullptr, nullptr);
  if (!keyBags || !keyBag)
    return fail();
  // A successful push hands the bag to keyBags; after a failed one it still belongs to this
  // function and has to be freed by hand.
  if (!sk_PKCS12_SAFEBAG_push(keyBags.get(), keyBag)) {
    PKCS12_SAFEBAG_free(keyBag);
    return fail();
  }
  // From here on an early return frees the key bag through keyBags.
  if (!PKCS12_add_localkeyid(keyBag, keyId, static_cast<int>(keyIdLen)))
    return fail();

  Owned<STACK_OF(PKCS7)> safes(sk_PKCS7_new_null());
  if (!safes)
    return fail();
  // Packing encodes the bags into the new PKCS7, so certBags keeps its own objects and still frees
  // them.
  PKCS7 *certSafe = PKCS12_pack_p7encdata_ex(NID_aes_256_cbc, pass, passLen, nullptr, SaltLen,
                                             Rounds, certBags.get(), nullptr, nullptr);
  // Either step may have failed; PKCS7_free accepts null, so one cleanup covers both.
  if (!certSafe || !sk_PKCS7_push(safes.get(), certSafe)) {
    PKCS7_free(certSafe);
    return fail();
  }
  // No encryption at this level, because the key bag inside is already encrypted.
  PKCS7 *keySafe = PKCS12_pack_p7data(keyBags.get());
  if (!keySafe || !sk_PKCS7_push(safes.get(), keySafe)) {
    PKCS7_free(keySafe);
    return fail();
  }
  Owned<PKCS12> p12(PKCS12_add_safes(safes.get(), 0));
  // The MAC has to come last, since it is computed over the packed safes.
  if (!p12 || !PKCS12_set_mac(p12.get(), pass, passLen, nullptr, SaltLen, Rounds, EVP_sha256()))
    return fail();

  // A null pointer tells i2d_PKCS12 to allocate the buffer itself, which is why it is copied and
  // then released with OPENSSL_free.
  unsigned char *der = nullptr;
  int len = i2d_PKCS12(p12.get(), &der);
  if (len <= 0)
    return fail();
  std::vector<uint8_t> out(der, der + len);
  OPENSSL_free(der);
  return out;
}

} // namespace

// Tests the key type even though X509KeyStoreFromFile has done so, because the fields are public
// and can be filled in other ways.
Result<std::pair<xmldsig::PKey, std::vector<uint8_t>>> FileX509KeyStore::GetKeyPair() const
{
  if (xmldsig::KindOf(PrivateKey.get()) != xmldsig::KeyKind::Rsa)
    return Fail(
        fmt::format("klucz nie jest typu RSA (typ: {})", xmldsig::KeyTypeName(PrivateKey.get())));
  return std::pair{PrivateKey, Certificate};
}

Result<FileX509KeyStore> X509KeyStoreFromFile(const std::string &path, const std::string &pin)
{
  auto data = xmldsig::ReadFileBytes(path);
  if (!data)
    return Wrapped(data, "loading certificate");
  auto contents = xmldsig::DecodePkcs12(*data, pin);
  if (!contents)
    return std::unexpected(contents.error());
  // Additional certificates are refused, so a file that also carries its issuing chain fails here.
  if (!contents->Key || !contents->Ca.empty())
    return Fail("pkcs12: expected exactly one private key and one certificate");
  if (xmldsig::KindOf(contents->Key.get()) != xmldsig::KeyKind::Rsa)
    return Fail(fmt::format("klucz nie jest typu RSA (typ: {})",
                            xmldsig::KeyTypeName(contents->Key.get())));
  return FileX509KeyStore{contents->Key, xmldsig::CertificateDer(contents->Cert.get())};
}

// The password has two uses: it decrypts the key block if that is encrypted, and it protects the
// PKCS#12 that is returned. For an unencrypted key only the second applies.
Result<std::vector<uint8_t>> convertPEMtoPKCS12(std::span<const uint8_t> certPem,
                                                std::span<const uint8_t> keyPem,
                                                const std::string &password)
{
  auto certBlock = FirstPemBlock(certPem);
  if (!certBlock)
    return Fail("failed to decode certificate PEM");
  auto cert = ParseCertificateBlock(*certBlock);
  if (!cert)
    return Wrapped(cert, "failed to parse certificate");

  auto keyBlock = FirstPemBlock(keyPem);
  if (!keyBlock)
    return Fail("failed to decode private key PEM");
  // Placeholder error, as a Result must hold something; each branch below either replaces it or
  // returns.
  Result<xmldsig::PKey> key = Fail("");
  const std::string &type = keyBlock->Type;
  if (type == "PRIVATE KEY") {
    key = ParsePkcs8Key(keyBlock->Bytes);
    if (!key)
      return Wrapped(key, "failed to parse PKCS8 key");
  } else if (type == "EC PRIVATE KEY" || type == "RSA PRIVATE KEY") {
    // Both traditional formats share one route. For example, an encrypted "RSA PRIVATE KEY" block
    // goes through DecryptPemBlock and then ParsePkcs1Key, while an unencrypted "EC PRIVATE KEY"
    // goes straight to ParseSec1Key.
    bool ec = type == "EC PRIVATE KEY";
    std::vector<uint8_t> der = keyBlock->Bytes;
    if (keyBlock->Encrypted()) {
      auto plain = DecryptPemBlock(*keyBlock, password);
      if (!plain)
        return Wrapped(plain, ec ? "failed to decrypt EC private key"
                                 : "failed to decrypt RSA private key");
      der = std::move(*plain);
      key = ec ? ParseSec1Key(der) : ParsePkcs1Key(der);
      if (!key)
        return Wrapped(key, ec ? "failed to parse decrypted EC key"
                               : "failed to parse decrypted RSA key");
    } else {
      key = ec ? ParseSec1Key(der) : ParsePkcs1Key(der);
      if (!key)
        return Wrapped(key, ec ? "failed to parse EC key" : "failed to parse RSA key");
    }
  } else if (type == "ENCRYPTED PRIVATE KEY") {
    key = ParseEncryptedPkcs8Key(keyBlock->Bytes, password);
    if (!key)
      return Wrapped(key, "failed to parse encrypted PKCS8 key");
  } else {
    return Fail("unsupported key type: " + type);
  }

  auto p12 = EncodePkcs12(key->get(), cert->get(), password);
  if (!p12)
    return Wrapped(p12, "failed to encode PKCS12");
  return p12;
}

Result<std::string> signXMLWithXAdESFromP12(ksef2api::AuthTokenRequest &request,
                                            const std::string &p12Path, const std::string &pin)
{
  auto cert = xmldsig::LoadCertificate(p12Path, pin);
  if (!cert)
    return Wrapped(cert, "loading certificate from P12");
  return SignXAdESWithCertificate(request, std::move(*cert));
}

Result<std::string> signXMLWithXAdESFromPEM(ksef2api::AuthTokenRequest &request,
                                            const std::string &certPath, const std::string &keyPath,
                                            const std::string &pin)
{
  auto certPem = xmldsig::ReadFileBytes(certPath);
  if (!certPem)
    return Wrapped(certPem, "loading certificate PEM");
  auto keyPem = xmldsig::ReadFileBytes(keyPath);
  if (!keyPem)
    return Wrapped(keyPem, "loading private key PEM");
  // The pin that protects the temporary structure must be the one given to LoadCertificateFromData
  // below.
  auto p12 = convertPEMtoPKCS12(*certPem, *keyPem, pin);
  // Wiped before the result is tested, so the key text is cleared on failure too.
  OPENSSL_cleanse(keyPem->data(), keyPem->size());
  if (!p12)
    return Wrapped(p12, "converting PEM to PKCS12");
  auto cert = xmldsig::LoadCertificateFromData(*p12, pin);
  OPENSSL_cleanse(p12->data(), p12->size());
  // The PKCS#12 is made here, in memory: the user gave PEM files.
  if (!cert)
    return Wrapped(cert, "loading certificate from PEM");
  return SignXAdESWithCertificate(request, std::move(*cert));
}

// The certificate wrapper is created with an empty key, and the signing is left to signer, so the
// private key itself never has to be supplied.
Result<std::string>
signXMLWithXAdESFromSignerUsingCertBytes(ksef2api::AuthTokenRequest &request,
                                         std::shared_ptr<xmldsig::Signer> signer,
                                         std::span<const uint8_t> certDer)
{
  auto x509 = xmldsig::ParseCertificateDer(certDer);
  if (!x509)
    return Wrapped(x509, "parsing certificate");
  auto cert = xmldsig::NewCertificateFromX509(*x509, {});
  if (!cert)
    return Wrapped(cert, "creating xmldsig certificate wrapper");
  xmldsig::XAdESConfig config;
  return SignXAdES(request, {xmldsig::WithCertificate(std::move(*cert)),
                             xmldsig::WithSigner(std::move(signer)), xmldsig::WithXAdES(config)});
}

// Accepts RSA keys only, because the key store enforces that. The request is const: the signature
// appears in the returned text and not in request.Signature.
Result<std::string> signXML(const ksef2api::AuthTokenRequest &request, const std::string &p12Path,
                            const std::string &pin)
{
  auto store = X509KeyStoreFromFile(p12Path, pin);
  if (!store)
    return std::unexpected(store.error());
  auto pair = store->GetKeyPair();
  if (!pair)
    return std::unexpected(pair.error());
  auto cert = xmldsig::ParseCertificateDer(pair->second);
  if (!cert)
    return std::unexpected(cert.error());
  return xmldsig::SignEnveloped(request.Marshal(), pair->first.get(), cert->get());
}

// Unlike signXML this takes RSA and ECDSA keys. The certificate is read and parsed before the key
// file is opened.
Result<std::string> signXMLWithPEM(const ksef2api::AuthTokenRequest &request,
                                   const std::string &certPath, const std::string &keyPath,
                                   const std::string &pin, std::ostream &out)
{
  auto certPem = xmldsig::ReadFileBytes(certPath);
  if (!certPem)
    return Wrapped(certPem, "loading certificate");
  auto certBlock = FirstPemBlock(*certPem);
  if (!certBlock || (certBlock->Type != "CERTIFICATE" && certBlock->Type != "X509 CERTIFICATE"))
    return Fail(fmt::format("no valid CERTIFICATE block found in {}", certPath));
  auto cert = ParseCertificateBlock(*certBlock);
  if (!cert)
    return Wrapped(cert, "parsing certificate");

  auto keyPem = xmldsig::ReadFileBytes(keyPath);
  if (!keyPem)
    return Wrapped(keyPem, "loading private key");
  auto block = FirstPemBlock(*keyPem);
  // The file text is wiped as soon as the block has been extracted; the block's own bytes are
  // still needed and are wiped further down.
  OPENSSL_cleanse(keyPem->data(), keyPem->size());
  if (!block)
    return Fail(fmt::format("no private key block found in {}", keyPath));

  Result<xmldsig::PKey> key = Fail("");
  // Must be tested before the next branch, which has the same label and treats the bytes as
  // unencrypted.
  if (block->Type == "RSA PRIVATE KEY" && block->Encrypted()) {
    if (pin.empty())
      return Fail("pin wymagany do odszyfrowania klucza");
    auto plain = DecryptPemBlock(*block, pin);
    if (!plain)
      return Wrapped(plain, "odszyfrowanie PKCS#1");
    key = ParsePkcs1Key(*plain);
    OPENSSL_cleanse(plain->data(), plain->size());
    if (!key)
      return Wrapped(key, "parsowanie odszyfrowanego PKCS#1");
  } else if (block->Type == "RSA PRIVATE KEY") {
    key = ParsePkcs1Key(block->Bytes);
    if (!key)
      return Wrapped(key, "parsing PKCS#1 private key");
  } else if (block->Type == "ENCRYPTED PRIVATE KEY") {
    if (pin.empty())
      return Fail("pin wymagany do odszyfrowania klucza");
    key = ParseEncryptedPkcs8Key(block->Bytes, pin);
    if (!key)
      return Wrapped(key, "odszyfrowanie PKCS#8 PBES2");
  } else if (block->Type == "PRIVATE KEY") {
    key = ParsePkcs8Key(block->Bytes);
    if (!key)
      return Wrapped(key, "parsing PKCS#8 private key");
  } else {
    return Fail("unsupported private key type: " + block->Type);
  }
  OPENSSL_cleanse(block->Bytes.data(), block->Bytes.size());

  // A successful Result may still contain a null key, so that is tested before the key is used.
  if (!*key)
    return Fail("nie udało się wczytać klucza prywatnego (czy format jest obsługiwany?)");
  xmldsig::KeyKind kind = xmldsig::KindOf(key->get());
  if (kind != xmldsig::KeyKind::Rsa && kind != xmldsig::KeyKind::Ecdsa)
    return Fail(fmt::format("nieobsługiwany typ klucza: {} (obsługiwane: RSA, ECDSA)",
                            xmldsig::KeyTypeName(key->get())));
  // Written before signing, so the line appears even if SignEnveloped then fails.
  out << "Wczytano klucz prywatny typu: " << xmldsig::KeyTypeName(key->get()) << "\n";

  auto signedXml = xmldsig::SignEnveloped(request.Marshal(), key->get(), cert->get());
  if (!signedXml)
    return Wrapped(signedXml, "sign xml");
  return signedXml;
}

} // namespace govlink
