#pragma once

// The certificate service: the subject's KSeF certificate limits and
// enrolment data, enrolment (a new P-256 key and a PKCS#10 request; the
// key saved encrypted under a password before the request is sent), the
// list of the subject's certificates, their download, and the report of a
// certificate file.

#include "internal/ksef2api/errors.h"
#include "internal/ksef2api/jsonenc.h"
#include "internal/ksef2api/operations.h"

#include <openssl/evp.h>
#include <openssl/x509.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace ksef2api {

struct CertificateLimitsInfo
{
  bool CanRequest = false;
  CertificateLimit Certificate;
  std::int32_t CertificateLimitUsed = 0;
  CertificateLimit Enrollment;
  std::int32_t EnrollmentLimitUsed = 0;
};

struct CertificateEnrollmentData
{
  std::string CommonName, CountryName, GivenName, OrganizationIdentifier, OrganizationName,
      SerialNumber, Surname, UniqueIdentifier;
};

struct CertificateEnrollmentResult
{
  std::string ReferenceNumber;
  Time Timestamp;
  std::shared_ptr<EVP_PKEY> PrivateKey;
  std::string PrivateKeyPath;
};

struct CertificateListFilters
{
  std::optional<std::string> Name, CertificateSerialNumber, Status, Type;
  std::optional<Time> ExpiresAfter;
  std::int32_t PageSize = 0, PageOffset = 0;
};

struct CertificateListResult
{
  std::vector<CertificateListItem> Certificates;
  bool HasMore = false;
  std::int64_t TotalShown = 0;
};

struct RetrievedCertificateItem
{
  std::string CertificateName, CertificateSerialNumber, CertificateType, CertificatePath, Subject,
      Issuer;
  Time ValidFrom, ValidTo;
};

struct RetrieveCertificatesResult
{
  std::vector<RetrievedCertificateItem> Certificates;
  std::int64_t RequestedCount = 0, RetrievedCount = 0, SuccessfullySaved = 0;
};

class CertificateService
{
public:
  CertificateService(std::shared_ptr<ClientWithResponses> client, std::string pathToCerts);

  void SetAccessToken(std::string token) { accessToken = std::move(token); }

  Result<CertificateEnrollmentData> GetCertEnrollmentData();
  Result<CertificateListResult> GetCertList(const std::optional<CertificateListFilters> &filters);
  Result<CertificateLimitsInfo> GetCertificatesLimits();
  Result<RetrieveCertificatesResult> RetrieveCertificates(const std::vector<std::string> &serials);
  // The key is written (encrypted under password, which must not be empty)
  // before the request is sent, and renamed after the reference number once
  // the service has accepted it.
  Result<CertificateEnrollmentResult>
  SendCertEnrollmentRequest(const std::string &certName, const std::string &certType,
                            const std::string &password, const std::optional<Time> &validFrom);

private:
  std::shared_ptr<ClientWithResponses> client;
  std::string pathToCerts;
  std::string accessToken;
  CertificateEnrollmentData certEnrData;
};

struct GeneratedCsr
{
  std::shared_ptr<EVP_PKEY> Key;
  std::string CsrBase64; // DER, standard Base64
};
// A new P-256 key and a request with the subject of the enrolment data.
Result<GeneratedCsr> generateCSR(const CertificateEnrollmentData &data);

// "<name>_<serial>.pem" in the folder (both reduced to their last path part).
Result<std::string> saveCertificatePEM(const X509 *cert, const std::string &serialNumber,
                                       const std::string &certName, const std::string &folder);
// The key as a PBES2 PKCS#8 "ENCRYPTED PRIVATE KEY" (PBKDF2-HMAC-SHA256,
// AES-256-CBC), mode 0600.
Result<std::string> writeEncryptedPrivateKey(EVP_PKEY *key, const std::string &password,
                                             const std::string &path);

// Reads a certificate file (the first "CERTIFICATE" PEM block, else DER).
Result<RetrievedCertificateItem> LoadCertificateFromFile(const std::string &certPath);

// A point in time as an X.509 time gives it (UTC).
Time CertTime(const ASN1_TIME *t);

} // namespace ksef2api
