/*
 * Turns the service's list of certificates into PEM files: a public key and its certificate for
 * symmetric key encryption, and another such pair for token encryption. SavePublicKeys parses the
 * whole list first, picks the certificate that ends last for each of the two usages, and lets
 * SaveOne write the files. StoredKeyCertificateExpired later finds the certificate through the
 * same CertificatePathFor that SaveOne used, so the naming rule must stay common to both.
 */
#include "internal/ksef2api/publickeyfiles.h"

#include "common/atomicfile.h"

#include <openssl/asn1.h>
#include <openssl/bio.h>
#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/x509.h>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace ksef2api {

namespace {

struct X509Free
{
  void operator()(X509 *x) const { X509_free(x); }
};
using X509Ptr = std::unique_ptr<X509, X509Free>;

struct BioFree
{
  void operator()(BIO *b) const { BIO_free(b); }
};

std::string OpenSslText()
{
  // Reads the oldest queued error and drops the rest, so a later failure does not report a stale
  // one. Extra bytes after a readable certificate queue no error, hence the fixed text for code 0.
  unsigned long code = ERR_get_error();
  ERR_clear_error();
  if (code == 0)
    return "invalid certificate data";
  char buf[256];
  ERR_error_string_n(code, buf, sizeof buf);
  return buf;
}

// Later not-after than the current choice? (strictly, so a tie keeps the first)
bool EndsLater(const X509 *candidate, const X509 *current)
{
  if (!current)
    return true;
  // ASN1_TIME_compare returns -2 on failure, which counts as not later and keeps the current
  // choice.
  return ASN1_TIME_compare(X509_get0_notAfter(candidate), X509_get0_notAfter(current)) > 0;
}

Status WriteFile(const std::string &path, const std::string &data)
{
  // Written beside, then renamed, so a reader never sees half a key.
  if (auto r = kwfile::WriteAtomically(path, data, 0644); !r)
    return Fail(r.error().Text());
  return {};
}

Status MakeParent(const std::string &path)
{
  std::filesystem::path parent = std::filesystem::path(path).parent_path();
  if (parent.empty())
    return {};
  std::error_code ec;
  // A directory that already exists yields false without an error, so ec is tested and not the
  // return value.
  std::filesystem::create_directories(parent, ec);
  if (ec)
    return Fail(Errorf("mkdir {}: {}", parent.string(), ec.message()));
  return {};
}

template <class Fn> Result<std::string> ToPem(Fn write)
{
  std::unique_ptr<BIO, BioFree> bio(BIO_new(BIO_s_mem()));
  if (!bio || write(bio.get()) != 1)
    return Fail("PEM encoding failed");
  char *p = nullptr;
  long n = BIO_get_mem_data(bio.get(), &p);
  // p points into the BIO's own buffer, so the text is copied before bio frees it.
  return std::string(p, static_cast<size_t>(n));
}

struct KeyFileTexts
{
  const char *Mkdir, *Marshal, *PemKey, *WriteKey, *PemCert, *WriteCert;
};

const KeyFileTexts kSymTexts{"creating directory for symmetric key file failed",
                             "marshalling public key failed",
                             "encoding public key to PEM failed",
                             "writing symmetric public key PEM failed",
                             "encoding certificate to PEM failed",
                             "writing symmetric certificate CRT failed"};
const KeyFileTexts kTokTexts{
    "creating directory for token key file failed", "marshalling token public key failed",
    "encoding token public key to PEM failed",      "writing token public key PEM failed",
    "encoding token certificate to PEM failed",     "writing token certificate CRT failed"};

Status SaveOne(X509 *cert, const std::string &path, const KeyFileTexts &t)
{
  // A usage without a certificate, or an empty path, is skipped and counts as success.
  if (!cert || path.empty())
    return {};
  if (auto r = MakeParent(path); !r)
    return Fail(r.error().Wrap(t.Mkdir));
  // Borrowed from cert, so it must not be freed here.
  EVP_PKEY *key = X509_get0_pubkey(cert);
  if (!key)
    return Fail(Error("unsupported public key").Wrap(t.Marshal));
  auto keyPem = ToPem([key](BIO *b) { return PEM_write_bio_PUBKEY(b, key); });
  if (!keyPem)
    return Fail(keyPem.error().Wrap(t.PemKey));
  if (auto r = WriteFile(path, *keyPem); !r)
    return Fail(r.error().Wrap(t.WriteKey));
  auto certPem = ToPem([cert](BIO *b) { return PEM_write_bio_X509(b, cert); });
  if (!certPem)
    return Fail(certPem.error().Wrap(t.PemCert));
  if (auto r = WriteFile(CertificatePathFor(path), *certPem); !r)
    return Fail(r.error().Wrap(t.WriteCert));
  return {};
}

} // namespace

std::string CertificatePathFor(const std::string &keyPath)
{
  size_t sep = keyPath.find_last_of("/\\");
  size_t dot = keyPath.rfind('.');
  // The dot must lie within the file name: "keys.d/sym.pem" gives "keys.d/sym.crt", but in
  // "keys.d/sym" the dot at 4 precedes the separator at 6, so ".crt" is appended.
  if (dot != std::string::npos && (sep == std::string::npos || dot > sep))
    return keyPath.substr(0, dot) + ".crt";
  return keyPath + ".crt";
}

// False also covers a missing or unreadable certificate, so it does not prove that a valid one is
// stored.
bool StoredKeyCertificateExpired(const std::string &keyPath)
{
  std::unique_ptr<BIO, BioFree> bio(BIO_new_file(CertificatePathFor(keyPath).c_str(), "rb"));
  if (!bio) {
    ERR_clear_error();
    return false;
  }
  X509Ptr cert(PEM_read_bio_X509(bio.get(), nullptr, nullptr, nullptr));
  if (!cert) {
    ERR_clear_error();
    return false;
  }
  return X509_cmp_current_time(X509_get0_notAfter(cert.get())) < 0;
}

Status SavePublicKeys(const std::vector<PublicKeyCertificate> &entries, const std::string &symPath,
                      const std::string &tokPath)
{
  if (entries.empty())
    return Fail("no public key certificates returned by API");
  // Owns the certificates until both saves are done; sym and tok merely point at them. Moving an
  // X509Ptr leaves its X509 in place, so they stay valid as the vector grows.
  std::vector<X509Ptr> parsed;
  X509 *sym = nullptr;
  X509 *tok = nullptr;
  for (const PublicKeyCertificate &e : entries) {
    static const Bytes none;
    const Bytes &der = e.Certificate ? *e.Certificate : none;
    const unsigned char *p = der.data();
    X509Ptr cert(der.empty() ? nullptr : d2i_X509(nullptr, &p, static_cast<long>(der.size())));
    // d2i_X509 moves p past what it read, so a p short of the end means extra bytes. One bad entry
    // ends the call before a file is written.
    if (!cert || p != der.data() + der.size())
      return Fail(Error(OpenSslText()).Wrap("parsing certificate failed"));
    static const std::vector<PublicKeyCertificateUsage> noUsage;
    for (const std::string &usage : e.Usage ? *e.Usage : noUsage) {
      if (usage == "SymmetricKeyEncryption" && EndsLater(cert.get(), sym))
        sym = cert.get();
      else if (usage == "KsefTokenEncryption" && EndsLater(cert.get(), tok))
        tok = cert.get();
    }
    parsed.push_back(std::move(cert));
  }
  if (auto r = SaveOne(sym, symPath, kSymTexts); !r)
    return r;
  // If this second save fails, the symmetric key files written before it remain.
  return SaveOne(tok, tokPath, kTokTexts);
}

} // namespace ksef2api
