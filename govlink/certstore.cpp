/*
 * Keeps certificates and private keys as files in one folder. A certificate lies in a PEM file and
 * its key in an encrypted file beside it, both named by the upper-case hex SHA-1 of the
 * certificate's DER; that name is what links them. Callers look a certificate up by thumbprint and
 * pass the result back to get a signer, because the Context set by the lookup names the key file.
 * Import fills the folder from a PKCS#12 bundle, and removal deletes the pair.
 */
#include "certstore.h"

#include "app.h"
#include "common/atomicfile.h"
#include "internal/ksef2api/encfile.h"
#include "keyload.h"
#include "xmldsig/nametext.h"

#include <fmt/format.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/sha.h>
#include <openssl/x509.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <map>
#include <optional>
#include <sys/stat.h>

namespace govlink {

namespace fs = std::filesystem;
using ksef2api::Errorf;
using ksef2api::Fail;

namespace {

constexpr const char *kCertExt = ".pem";
constexpr const char *kKeyExt = ".key";

// Wraps DER as PEM with Base64 lines of at most 64 characters: 100 bytes give 136 characters, cut
// into lines of 64, 64 and 8.
std::string Pem(const char *type, std::span<const uint8_t> der)
{
  std::string b64 = ksef2api::Base64Encode(der);
  std::string out = fmt::format("-----BEGIN {}-----\n", type);
  for (std::size_t i = 0; i < b64.size(); i += 64)
    out += b64.substr(i, 64) + "\n";
  return out + fmt::format("-----END {}-----\n", type);
}

// ASN1_TIME_to_tm takes a null pointer as the current time, so null is ruled out first; a missing
// or malformed time gives "". The fields are in UTC, and tm_year 125 with tm_mon 0 prints as
// 2025-01.
std::string TimeText(const ASN1_TIME *t)
{
  std::tm tm{};
  if (!t || ASN1_TIME_to_tm(t, &tm) != 1)
    return "";
  return fmt::format("{:04}-{:02}-{:02}T{:02}:{:02}:{:02}Z", tm.tm_year + 1900, tm.tm_mon + 1,
                     tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec);
}

std::string CommonName(const xmldsig::DistinguishedName &name)
{
  for (const auto &set : name)
    for (const auto &a : set)
      if (a.Oid == "2.5.4.3")
        return a.Value;
  return "";
}

// Signs with a key held in memory. The public key is kept apart, so Public still works after Close
// has dropped the private one, while Sign then fails.
class FileStoreSigner : public StoreSigner
{
public:
  FileStoreSigner(xmldsig::PKey key, xmldsig::PKey pub) : FKey(std::move(key)), FPub(std::move(pub))
  {
  }
  EVP_PKEY *Public() const override { return FPub.get(); }
  // The input must be hashed already: the hash argument is ignored here and the digest is signed
  // as it comes.
  Result<std::vector<uint8_t>> Sign(std::span<const uint8_t> digest, xmldsig::Hash) override
  {
    if (!FKey)
      return Fail("invalid key handle");
    if (digest.empty())
      return Fail("empty digest");
    return xmldsig::SignDigest(FKey.get(), digest);
  }
  void Close() override { FKey.reset(); }

private:
  xmldsig::PKey FKey, FPub;
};

} // namespace

// Drops white space and raises the case, so "ab 12" becomes "AB12" and matches the file names.
// Allowing only hex digits also keeps dots and slashes out of the paths built from it. The length
// is not held to 40 digits.
Result<std::string> NormaliseThumbprint(const std::string &given)
{
  std::string t;
  for (char c : given)
    if (!std::isspace(static_cast<unsigned char>(c)))
      t.push_back(static_cast<char>(std::toupper(static_cast<unsigned char>(c))));
  if (t.empty())
    return Fail("thumbprint cannot be empty");
  for (char c : t)
    if (!std::isxdigit(static_cast<unsigned char>(c)))
      return Fail(ksef2api::Error(
                      fmt::format("invalid byte: U+{:04X} '{}'", static_cast<unsigned char>(c), c))
                      .Wrap("invalid thumbprint format (must be hex)"));
  if (t.size() % 2)
    return Fail(
        ksef2api::Error("odd length hex string").Wrap("invalid thumbprint format (must be hex)"));
  return t;
}

// The 20 hash bytes give 40 digits, in upper case to agree with NormaliseThumbprint, since the two
// meet as file names.
std::string GetCertificateThumbprint(std::span<const uint8_t> der)
{
  unsigned char md[SHA_DIGEST_LENGTH];
  SHA1(der.data(), der.size(), md);
  std::string out;
  for (unsigned char b : md)
    out += fmt::format("{:02X}", b);
  return out;
}

FileCertificateStore::FileCertificateStore(fs::path folder, std::string storeName)
    : FFolder(std::move(folder)), FStoreName(std::move(storeName))
{
}

// Called only by the import, so a lookup or a listing does not create the folder. A folder that
// exists already is no error.
Status FileCertificateStore::Prepare() const
{
  std::error_code ec;
  fs::create_directories(FFolder, ec);
  if (ec)
    return Fail(Errorf("mkdir {}: {}", FFolder.string(), ec.message()));
  // The store and the folder above it are the user's alone.
  ::chmod(FFolder.parent_path().c_str(), 0700);
  ::chmod(FFolder.c_str(), 0700);
  return {};
}

Result<StoreCertificate> FileCertificateStore::Find(const std::string &normalised) const
{
  fs::path file = FFolder / (normalised + kCertExt);
  std::error_code ec;
  if (!fs::is_regular_file(file, ec))
    return Fail(Errorf("certificate with thumbprint {} not found", normalised));
  auto pem = xmldsig::ReadFileBytes(file.string());
  if (!pem)
    return Fail(pem.error());
  auto block = FirstPemBlock(*pem);
  if (!block || block->Type != "CERTIFICATE")
    return Fail(Errorf("the store's file {} holds no certificate", file.string()));
  StoreCertificate c;
  c.Der = block->Bytes;
  // GetSignerFromCertificateContext casts this back to std::string without a check, so the type
  // must stay the same in both places.
  c.Context = std::make_shared<std::string>(normalised);
  return c;
}

Result<StoreCertificate>
FileCertificateStore::findCertificateByThumbprint(const std::string &thumbprint)
{
  auto norm = NormaliseThumbprint(thumbprint);
  if (!norm)
    return Fail(norm.error().Wrap("failed to find certificate"));
  auto found = Find(*norm);
  if (!found)
    return Fail(found.error().Wrap("failed to find certificate"));
  auto cert = xmldsig::ParseCertificateDer(found->Der);
  if (!cert)
    return Fail(cert.error()
                    .Wrap("failed to parse certificate")
                    .Wrap("failed to get certificate from context"));
  PrintLine(fmt::format("Found certificate subject: {}, thumbprint: {}",
                        xmldsig::NameText(X509_get_subject_name(cert->get())),
                        GetCertificateThumbprint(found->Der)));
  return found;
}

Result<std::shared_ptr<StoreSigner>>
FileCertificateStore::GetSignerFromCertificateContext(const StoreCertificate &cert)
{
  if (!cert.Context)
    return Fail("invalid cert context");
  const std::string &thumb = *std::static_pointer_cast<std::string>(cert.Context);
  fs::path keyFile = FFolder / (thumb + kKeyExt);
  std::error_code ec;
  // This is normal for the extra certificates of a bundle, which the import stores without a key.
  if (!fs::exists(keyFile, ec))
    return Fail(Errorf("the certificate {} has no private key in store {}", thumb, FStoreName));
  auto pem = ksef2api::LoadEncryptedText(keyFile);
  if (!pem)
    return Fail(pem.error().Wrap("reading the private key"));
  auto block =
      FirstPemBlock(std::span(reinterpret_cast<const uint8_t *>(pem->data()), pem->size()));
  if (!block)
    return Fail("reading the private key: no PEM block");
  auto key = ParsePkcs8Key(block->Bytes);
  if (!key)
    return Fail(key.error().Wrap("reading the private key"));
  auto x509 = xmldsig::ParseCertificateDer(cert.Der);
  if (!x509)
    return Fail(x509.error());
  xmldsig::PKey pub = xmldsig::AdoptKey(X509_get_pubkey(x509->get()));
  // Only 1 means a match; 0 and the negative results are refused alike. Otherwise a key file under
  // the wrong name would give signatures that fail against the certificate.
  if (EVP_PKEY_eq(pub.get(), key->get()) != 1)
    return Fail(
        Errorf("the private key in store {} does not belong to certificate {}", FStoreName, thumb));
  return std::shared_ptr<StoreSigner>(std::make_shared<FileStoreSigner>(*key, pub));
}

Result<std::vector<StoreListingEntry>> FileCertificateStore::ListCertificatesInSystemStore() const
{
  std::vector<StoreListingEntry> out;
  std::error_code ec;
  if (!fs::exists(FFolder, ec))
    return out; // an empty store
  std::vector<fs::path> files;
  // If the folder cannot be opened, the iterator starts at its end, the loop does nothing and ec
  // is tested after it.
  for (const auto &e : fs::directory_iterator(FFolder, ec))
    if (e.path().extension() == kCertExt)
      files.push_back(e.path());
  if (ec)
    return Fail(Errorf("open store: {}: {}", FFolder.string(), ec.message()));
  // Directory order is unspecified; sorting by path keeps the listing stable from run to run.
  std::sort(files.begin(), files.end());
  for (const fs::path &file : files) {
    // The stem of "AB12.pem" is AB12, the form that Find expects. A file that cannot be used is
    // skipped without failing the list.
    auto found = Find(file.stem().string());
    if (!found)
      continue;
    auto cert = xmldsig::ParseCertificateDer(found->Der);
    if (!cert)
      continue; // as the system store: a certificate that does not parse is skipped
    X509 *x = cert->get();
    auto subject = xmldsig::ParseName(X509_get_subject_name(x));
    StoreListingEntry e;
    e.CommonName = e.Name = CommonName(subject);
    e.CertificateSerialNumber = xmldsig::SerialDecimal(x); // "<nil>" without one
    e.Issuer = xmldsig::NameText(X509_get_issuer_name(x));
    e.Thumbprint = GetCertificateThumbprint(found->Der);
    e.ValidFrom = TimeText(X509_get0_notBefore(x));
    e.ValidTo = TimeText(X509_get0_notAfter(x));
    out.push_back(std::move(e));
  }
  return out;
}

// Stores the certificates of a bundle, with the key if its certificate is there too. For a main
// certificate L and extra ones L and R, certs becomes L, R, and the files are put in place as
// L.pem, L.key, R.pem.
Status FileCertificateStore::ImportPFXToSystemStore(std::span<const uint8_t> data,
                                                    const std::string &password)
{
  if (data.empty())
    return Fail("empty pfx data");
  auto p12 = xmldsig::DecodePkcs12(data, password);
  if (!p12)
    return Fail(p12.error().Wrap("PFXImportCertStore failed"));
  if (auto r = Prepare(); !r)
    return Fail(r.error().Wrap("CertOpenStore (target) failed"));

  // Every certificate once: a bundle may repeat one many times.
  std::vector<std::pair<std::string, std::vector<uint8_t>>> certs;
  auto add = [&certs](X509 *c) {
    std::vector<uint8_t> der = xmldsig::CertificateDer(c);
    std::string thumb = GetCertificateThumbprint(der);
    for (const auto &have : certs)
      if (have.first == thumb)
        return;
    certs.emplace_back(std::move(thumb), std::move(der));
  };
  // Goes first, because certs.front() names the key file and the key is committed at index 0: both
  // must mean the key's own certificate.
  if (p12->Cert)
    add(p12->Cert.get());
  for (const auto &c : p12->Ca)
    add(c.get());
  auto certFile = [this](const std::string &thumb) { return FFolder / (thumb + kCertExt); };

  // The key is made ready first (a credential store that cannot be reached
  // ends the process before anything is written) and put in place only once
  // its certificate is: a failed import leaves the key that stood before, and
  // no certificate without its key.
  std::optional<kwfile::AtomicWriter> key;
  // A key that comes without its certificate is not stored, as no thumbprint could name its file.
  if (p12->Key && p12->Cert) {
    if (X509_check_private_key(p12->Cert.get(), p12->Key.get()) != 1)
      return Fail("PFXImportCertStore failed: the private key does not belong to the certificate");
    PKCS8_PRIV_KEY_INFO *p8 = EVP_PKEY2PKCS8(p12->Key.get());
    if (!p8)
      return Fail("PFXImportCertStore failed: cannot encode the private key");
    // Starting from null makes i2d allocate the buffer, which must then be released with
    // OPENSSL_free; it holds the plain key, so it is wiped first.
    unsigned char *p8der = nullptr;
    int len = i2d_PKCS8_PRIV_KEY_INFO(p8, &p8der);
    PKCS8_PRIV_KEY_INFO_free(p8);
    if (len <= 0)
      return Fail("PFXImportCertStore failed: cannot encode the private key");
    std::string pem = Pem("PRIVATE KEY", std::span(p8der, static_cast<std::size_t>(len)));
    OPENSSL_cleanse(p8der, static_cast<std::size_t>(len));
    OPENSSL_free(p8der);
    auto text = ksef2api::Crypt(pem);
    // Wiped before the result is tested, so the plain text goes on failure too.
    OPENSSL_cleanse(pem.data(), pem.size());
    if (!text)
      return Fail(text.error().Wrap("encrypt error").Wrap("storing the private key"));
    key.emplace(FFolder / (certs.front().first + kKeyExt), 0600);
    auto written = key->Open();
    if (written)
      written = key->Write(*text);
    if (!written)
      return Fail(ksef2api::Error("write error: " + written.error().Text())
                      .Wrap("storing the private key"));
  }
  for (std::size_t i = 0; i < certs.size(); ++i) {
    const fs::path file = certFile(certs[i].first);
    std::error_code ec;
    // Must be asked before the write, since afterwards the file is there either way.
    // symlink_status looks at the entry itself, so a link whose target is missing counts as
    // existing.
    const bool existed = fs::exists(fs::symlink_status(file, ec));
    if (auto w = kwfile::WriteAtomically(file, Pem("CERTIFICATE", certs[i].second), 0600); !w)
      return Fail(
          ksef2api::Error(w.error().Text()).Wrap("CertAddCertificateContextToStore failed"));
    if (i == 0 && key) {
      if (auto w = key->Commit(); !w) {
        // The certificate is the same bytes as any copy before it; a new one
        // goes again, so none is listed without its key.
        if (!existed)
          fs::remove(file, ec);
        return Fail(
            ksef2api::Error("write error: " + w.error().Text()).Wrap("storing the private key"));
      }
    }
  }
  return {};
}

// Removes a certificate and, if there is one, its key. When the certificate cannot be removed
// after the key has gone, a second call finds no key and goes straight on to the certificate.
Status FileCertificateStore::UninstallCertFromSystemStore(const std::string &thumbprint)
{
  auto norm = NormaliseThumbprint(thumbprint);
  if (!norm)
    return Fail(norm.error());
  fs::path cert = FFolder / (*norm + kCertExt), key = FFolder / (*norm + kKeyExt);
  std::error_code ec;
  if (!fs::is_regular_file(cert, ec))
    return Fail(Errorf("certificate with thumbprint {} not found in store {}", *norm, FStoreName));
  // The key first: a certificate left behind is harmless, a key is not.
  if (fs::exists(key, ec) && !fs::remove(key, ec))
    return Fail(
        Errorf("CertDeleteCertificateFromStore failed: remove {}: {}", key.string(), ec.message()));
  if (!fs::remove(cert, ec))
    return Fail(Errorf("CertDeleteCertificateFromStore failed: remove {}: {}", cert.string(),
                       ec.message()));
  return {};
}

// Gives each environment its own folder: "test" uses certstore/TEST under the data folder. The
// store name appears only in error messages and does not choose the folder. Nothing is created on
// disk here.
std::shared_ptr<FileCertificateStore> OpenCertStore(const RunState &state)
{
  std::string env = state.Env;
  for (char &c : env)
    c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return std::make_shared<FileCertificateStore>(state.AppConfigPath / "certstore" / env,
                                                state.CertStoreName);
}

} // namespace govlink
