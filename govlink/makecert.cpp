/*
 * Makes a 2048-bit RSA key and a certificate signed with that same key, and saves both as PEM
 * files. makeCertCommand picks the paths under the configuration folder and calls
 * generateSelfSignedCert, which has BuildCertificate fill in and sign the certificate in memory.
 * The files are written only after that, the key first. OpenSSL objects sit in owning pointers, so
 * early returns release them.
 */
#include "makecert.h"

#include "app.h"

#include "xmldsig/certificates.h"

#include "common/atomicfile.h"

#include <openssl/bio.h>
#include <openssl/bn.h>
#include <openssl/pem.h>
#include <openssl/rsa.h>
#include <openssl/x509v3.h>

#include <fmt/format.h>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <filesystem>
#include <iostream>
#include <sys/stat.h>
#include <unistd.h>

namespace govlink {

using ksef2api::Fail;
using ksef2api::Status;

// Adds a calendar year in UTC, not 365 days: 10 March 2023 becomes 10 March 2024, which is 366
// days later.
std::chrono::system_clock::time_point AddOneYear(std::chrono::system_clock::time_point t)
{
  std::time_t secs = std::chrono::system_clock::to_time_t(t);
  // The part below a second, lost in time_t, is kept aside and added back at the end.
  auto fraction = t - std::chrono::system_clock::from_time_t(secs);
  std::tm tm{};
  gmtime_r(&secs, &tm);
  tm.tm_year += 1; // timegm carries 29 February over into 1 March
  return std::chrono::system_clock::from_time_t(timegm(&tm)) + fraction;
}

namespace {

struct BioFree
{
  void operator()(BIO *b) const { BIO_free(b); }
};

// The value is read up to its terminating zero and taken as UTF-8, so names with Polish letters
// work. Each call appends a separate entry, so the order of calls is the order within the name.
Status AddEntry(X509_NAME *name, const char *field, const std::string &value)
{
  if (!X509_NAME_add_entry_by_txt(name, field, MBSTRING_UTF8,
                                  reinterpret_cast<const unsigned char *>(value.c_str()), -1, -1,
                                  0))
    return Fail(xmldsig::OpenSslError("cannot add a name attribute"));
  return {};
}

Status AddExtension(X509 *cert, X509V3_CTX *ctx, int nid, const char *value)
{
  X509_EXTENSION *ext = X509V3_EXT_conf_nid(nullptr, ctx, nid, value);
  // X509_add_ext stores a copy, so ext is freed on both paths; freeing a null one does nothing.
  if (!ext || !X509_add_ext(cert, ext, -1)) {
    X509_EXTENSION_free(ext);
    return Fail(xmldsig::OpenSslError("cannot add an extension"));
  }
  X509_EXTENSION_free(ext);
  return {};
}

Status BuildCertificate(X509 *cert, EVP_PKEY *key, std::chrono::system_clock::time_point now,
                        const TestIdentity &id)
{
  // Versions count from zero, so 2 means X.509 v3, the version that allows the extensions added
  // below. The serial number is 1 in each certificate made here.
  if (!X509_set_version(cert, 2) || !ASN1_INTEGER_set(X509_get_serialNumber(cert), 1))
    return Fail(xmldsig::OpenSslError("cannot set the serial number"));
  // Points into the certificate, so the entries added below change its subject directly.
  X509_NAME *name = X509_get_subject_name(cert);
  // Here "serialNumber" is an attribute of the name, unrelated to the certificate's serial number
  // set above, and "SN" is OpenSSL's short name for surname. A Nip of 1234567890 gives
  // "TINPL-1234567890".
  for (auto [field, value] : {std::pair<const char *, std::string>{"C", "PL"},
                              {"serialNumber", "TINPL-" + id.Nip},
                              {"CN", id.Initials},
                              {"GN", id.GivenName},
                              {"SN", id.Surname}})
    if (auto st = AddEntry(name, field, value); !st)
      return st;
  // Copies the name, so it must come after the loop; set earlier, the issuer would lack entries
  // and differ from the subject.
  if (!X509_set_issuer_name(cert, name))
    return Fail(xmldsig::OpenSslError("cannot set the issuer"));
  std::time_t from = std::chrono::system_clock::to_time_t(now);
  std::time_t to = std::chrono::system_clock::to_time_t(AddOneYear(now));
  if (!ASN1_TIME_set(X509_getm_notBefore(cert), from) ||
      !ASN1_TIME_set(X509_getm_notAfter(cert), to))
    return Fail(xmldsig::OpenSslError("cannot set the validity"));
  if (!X509_set_pubkey(cert, key))
    return Fail(xmldsig::OpenSslError("cannot set the public key"));

  X509V3_CTX ctx;
  X509V3_set_ctx_nodb(&ctx);
  // The certificate is passed as both issuer and subject, as it signs itself.
  X509V3_set_ctx(&ctx, cert, cert, nullptr, nullptr, 0);
  for (auto [nid, value] :
       {std::pair{NID_key_usage, "critical,digitalSignature,keyEncipherment,keyCertSign"},
        std::pair{NID_ext_key_usage, "serverAuth,clientAuth"},
        std::pair{NID_basic_constraints, "critical,CA:TRUE"},
        std::pair{NID_subject_alt_name, "DNS:localhost,IP:127.0.0.1"}})
    if (auto st = AddExtension(cert, &ctx, nid, value); !st)
      return st;
  // Must stay last, since the signature covers the name, dates, key and extensions set above. The
  // return value is the signature's length, so zero or less means failure.
  if (X509_sign(cert, key, EVP_sha256()) <= 0)
    return Fail(xmldsig::OpenSslError("cannot sign the certificate"));
  return {};
}

std::string BioText(BIO *bio)
{
  char *data = nullptr;
  // Gives a pointer into the BIO's own buffer, which dies with the BIO, so the text is copied out
  // by length.
  long len = BIO_get_mem_data(bio, &data);
  return std::string(data, static_cast<size_t>(len));
}

// Written beside and renamed over the old file, so a failed run keeps the
// earlier pair whole and a link planted in the file's place is replaced, not
// followed.
Status WriteFileMode(const std::string &path, const std::string &content, mode_t mode)
{
  if (auto r = kwfile::WriteAtomically(path, content, mode); !r) {
    const kwfile::WriteError &e = r.error();
    // A failure to create the file is worded as an open error on the target path; other failures
    // keep the writer's own text.
    if (e.Op == "create")
      return Fail(fmt::format("open {}: {}", path, e.Reason()));
    return Fail(e.Text());
  }
  return {};
}

} // namespace

Status generateSelfSignedCert(const std::string &certPath, const std::string &keyPath,
                              std::ostream &out, std::chrono::system_clock::time_point now,
                              const TestIdentity &identity)
{
  // Comes before the first use of OpenSSL here, the key generation on the next line.
  xmldsig::LoadProviders();
  xmldsig::PKey key = xmldsig::AdoptKey(EVP_RSA_gen(2048));
  if (!key)
    return Fail(ksef2api::Error(xmldsig::OpenSslError("RSA key generation failed"))
                    .Wrap("błąd generowania klucza prywatnego"));

  xmldsig::X509Ptr cert = xmldsig::AdoptX509(X509_new());
  if (!cert)
    return Fail(ksef2api::Error("out of memory").Wrap("błąd tworzenia certyfikatu"));
  if (auto st = BuildCertificate(cert.get(), key.get(), now, identity); !st)
    return Fail(st.error().Wrap("błąd tworzenia certyfikatu"));

  std::unique_ptr<BIO, BioFree> keyPem(BIO_new(BIO_s_mem()));
  // The traditional form of an RSA key is PKCS#1, the structure ParsePkcs1Key reads. No cipher is
  // given, so the key is stored unencrypted and mode 0600 limits it to its owner.
  if (!keyPem || !PEM_write_bio_PrivateKey_traditional(keyPem.get(), key.get(), nullptr, nullptr, 0,
                                                       nullptr, nullptr))
    return Fail(ksef2api::Error(xmldsig::OpenSslError("cannot encode the key"))
                    .Wrap("błąd kodowania klucza PEM"));
  std::string keyText = BioText(keyPem.get());
  auto keyWritten = WriteFileMode(keyPath, keyText, 0600);
  // Wiped before the write result is looked at, so the key text is cleared from this string on
  // failure too.
  OPENSSL_cleanse(keyText.data(), keyText.size());
  if (!keyWritten)
    return Fail(keyWritten.error().Wrap("nie można utworzyć pliku klucza"));

  std::unique_ptr<BIO, BioFree> certPem(BIO_new(BIO_s_mem()));
  if (!certPem || !PEM_write_bio_X509(certPem.get(), cert.get()))
    return Fail(ksef2api::Error(xmldsig::OpenSslError("cannot encode the certificate"))
                    .Wrap("błąd kodowania certyfikatu PEM"));
  // The certificate holds only public data, so others may read it.
  if (auto st = WriteFileMode(certPath, BioText(certPem.get()), 0644); !st)
    return Fail(st.error().Wrap("nie można utworzyć pliku certyfikatu"));

  out << fmt::format("Pomyślnie wygenerowano certyfikat ({}) i klucz ({}).", certPath, keyPath)
      << "\n";
  return {};
}

ksef2api::Status makeCertCommand(RunState &state)
{
  std::filesystem::path folder = state.AppConfigPath / "certs";
  std::string certPath = (folder / "cert.pem").string();
  std::string keyPath = (folder / "key.pem").string();
  PrintLine(fmt::format("Generating self-signed certificate and key in files: {}, {}", certPath,
                        keyPath));
  std::error_code ec;
  // The error code overload does not throw. A folder that could not be made shows up as a failed
  // write of the key file.
  std::filesystem::create_directories(folder, ec);
  std::cout.flush();
  auto made = generateSelfSignedCert(certPath, keyPath, std::cout);
  std::cout.flush();
  if (!made)
    return Fail(fmt::format("Wystąpił błąd: {}\n", made.error().Message()));
  state.OutputJson.Status = "ok";
  return {};
}

} // namespace govlink
