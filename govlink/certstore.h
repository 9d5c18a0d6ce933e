#pragma once

// The certificate store of one environment, in place of the system's: a
// folder "certstore/<ENV>" in the data folder (0700) holding each
// certificate as "<THUMBPRINT>.pem" and the private key of a certificate
// that has one as "<THUMBPRINT>.key", PKCS#8 encrypted under the local data
// key, so the login signs with it without a PIN.

#include "internal/ksef2api/errors.h"
#include "signstrategy.h"
#include "xmldsig/certificates.h"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace govlink {

using ksef2api::Status;
struct RunState;

// A thumbprint as users give it: blanks at the ends trimmed, every space
// removed, upper case; it must be an even number of hexadecimal digits.
Result<std::string> NormaliseThumbprint(const std::string &given);
// SHA-1 of the DER as 40 upper-case hexadecimal digits.
std::string GetCertificateThumbprint(std::span<const uint8_t> der);
// One certificate of the store as "listwincerts" shows it.
struct StoreListingEntry
{
  std::string Name, CertificateSerialNumber, CommonName, Issuer, Thumbprint;
  std::string ValidFrom, ValidTo; // RFC 3339, UTC
};

class FileCertificateStore : public CertificateStore
{
public:
  FileCertificateStore(std::filesystem::path folder, std::string storeName);

  Result<StoreCertificate> findCertificateByThumbprint(const std::string &thumbprint) override;
  Result<std::shared_ptr<StoreSigner>>
  GetSignerFromCertificateContext(const StoreCertificate &cert) override;

  Result<std::vector<StoreListingEntry>> ListCertificatesInSystemStore() const;
  // Adds the certificates of PKCS#12 data (the key of the leaf with it),
  // replacing copies already there.
  Status ImportPFXToSystemStore(std::span<const uint8_t> data, const std::string &password);
  // Removes the certificate and its private key.
  Status UninstallCertFromSystemStore(const std::string &thumbprint);

  const std::filesystem::path &Folder() const { return FFolder; }

private:
  Result<StoreCertificate> Find(const std::string &normalised) const;
  Status Prepare() const;

  std::filesystem::path FFolder;
  std::string FStoreName;
};

// The store of the run's environment.
std::shared_ptr<FileCertificateStore> OpenCertStore(const RunState &state);

} // namespace govlink
