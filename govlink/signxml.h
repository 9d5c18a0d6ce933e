#pragma once

// Signing the authentication request: XAdES from a PKCS#12 file, a PEM pair
// or an outside signer, and the plain XML-DSig form from a PKCS#12 file or
// a PEM pair. Every routine returns the whole signed document (UTF-8, no XML
// declaration); nothing is written to disk.

#include "internal/ksef2api/authtokenrequest.h"
#include "internal/ksef2api/errors.h"
#include "xmldsig/certificates.h"
#include "xmldsig/signature.h"

#include <cstdint>
#include <iosfwd>
#include <memory>
#include <span>
#include <string>
#include <utility>
#include <vector>

namespace govlink {

using ksef2api::Result;

// The key store of the plain signer over a PKCS#12 file.
struct FileX509KeyStore
{
  xmldsig::PKey PrivateKey;
  std::vector<uint8_t> Certificate; // DER

  // The key (which must be RSA) with the certificate's bytes.
  Result<std::pair<xmldsig::PKey, std::vector<uint8_t>>> GetKeyPair() const;
};

// Reads a PKCS#12 file holding exactly one key and one certificate.
Result<FileX509KeyStore> X509KeyStoreFromFile(const std::string &path, const std::string &pin);

// A PKCS#12 file with the key and the certificate, protected by password
// (PBES2/PBKDF2-HMAC-SHA-256/AES-256-CBC, HMAC-SHA-256 MAC, 2048 rounds).
Result<std::vector<uint8_t>> convertPEMtoPKCS12(std::span<const uint8_t> certPem,
                                                std::span<const uint8_t> keyPem,
                                                const std::string &password);

// XAdES routines; each stores the signature in request.Signature.
Result<std::string> signXMLWithXAdESFromP12(ksef2api::AuthTokenRequest &request,
                                            const std::string &p12Path, const std::string &pin);
Result<std::string> signXMLWithXAdESFromPEM(ksef2api::AuthTokenRequest &request,
                                            const std::string &certPath, const std::string &keyPath,
                                            const std::string &pin);
Result<std::string>
signXMLWithXAdESFromSignerUsingCertBytes(ksef2api::AuthTokenRequest &request,
                                         std::shared_ptr<xmldsig::Signer> signer,
                                         std::span<const uint8_t> certDer);

// Plain XML-DSig routines (Canonical XML 1.1).
Result<std::string> signXML(const ksef2api::AuthTokenRequest &request, const std::string &p12Path,
                            const std::string &pin);
// Prints the loaded key's type to out.
Result<std::string> signXMLWithPEM(const ksef2api::AuthTokenRequest &request,
                                   const std::string &certPath, const std::string &keyPath,
                                   const std::string &pin, std::ostream &out);

} // namespace govlink
