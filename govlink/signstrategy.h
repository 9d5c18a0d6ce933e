#pragma once

// The login's key source: a PKCS#12 file, a PEM pair or a certificate of the
// local certificate store, chosen by a fixed precedence.

#include "internal/ksef2api/authtokenrequest.h"
#include "internal/ksef2api/errors.h"
#include "xmldsig/signature.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace govlink {

using ksef2api::Result;

class SigningStrategy
{
public:
  virtual ~SigningStrategy() = default;
  virtual std::string Name() const = 0;
  // The complete signed document.
  virtual Result<std::string> Sign(ksef2api::AuthTokenRequest &request) = 0;
};

// A certificate found in the certificate store. Context is whatever the
// store needs to reach the key; it is released with the last copy.
struct StoreCertificate
{
  std::vector<uint8_t> Der;
  std::shared_ptr<void> Context;
};

// A signer over a store key that never leaves the store.
class StoreSigner : public xmldsig::Signer
{
public:
  virtual void Close() = 0;
};

// What the store strategy needs of the certificate store of the environment.
class CertificateStore
{
public:
  virtual ~CertificateStore() = default;
  // Finds by thumbprint as the user gave it (the store normalises it) and
  // reports the certificate found.
  virtual Result<StoreCertificate> findCertificateByThumbprint(const std::string &thumbprint) = 0;
  virtual Result<std::shared_ptr<StoreSigner>>
  GetSignerFromCertificateContext(const StoreCertificate &cert) = 0;
};

class PKCS12SigningStrategy : public SigningStrategy
{
public:
  std::string Path;
  std::string Pin;
  bool UseXAdES = true;

  std::string Name() const override { return "PKCS12"; }
  Result<std::string> Sign(ksef2api::AuthTokenRequest &request) override;
};

class PEMSigningStrategy : public SigningStrategy
{
public:
  std::string CertPath;
  std::string KeyPath;
  std::string Pin;
  bool UseXAdES = true;

  std::string Name() const override { return "PEM"; }
  Result<std::string> Sign(ksef2api::AuthTokenRequest &request) override;
};

class WindowsCertSigningStrategy : public SigningStrategy
{
public:
  std::string Thumbprint;
  bool UseXAdES = true;
  std::shared_ptr<CertificateStore> Store;

  std::string Name() const override { return "WindowsCertStore"; }
  Result<std::string> Sign(ksef2api::AuthTokenRequest &request) override;
};

inline constexpr const char *NoSigningStrategy = "no automatic signing strategy available";

// First rule that applies: a thumbprint (the store), a PKCS#12 path, a PEM
// certificate with its key; otherwise the error NoSigningStrategy, which
// means only that no key material was named. Empty counts as absent.
Result<std::unique_ptr<SigningStrategy>>
resolveSigningStrategy(const std::string &pkcs12Path, const std::string &pemCertPath,
                       const std::string &pemKeyPath, const std::string &thumbprint,
                       const std::string &pin, bool useXAdES,
                       std::shared_ptr<CertificateStore> store = nullptr);

} // namespace govlink
