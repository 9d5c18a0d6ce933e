#pragma once

#include "internal/ksef2api/authtokenrequest.h"
#include "internal/ksef2api/client.h"
#include "internal/ksef2api/errors.h"
#include "internal/ksef2api/records.h"

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace ksef2api {

// Addresses of the outside services; settings so tests can point them at
// stand-ins. TLS is always verified; CaFile adds a trusted CA for tests.
struct ServiceSettings
{
  std::string TestUrl = "https://api-test.ksef.mf.gov.pl/v2/";
  std::string DemoUrl = "https://api-demo.ksef.mf.gov.pl/v2/";
  std::string ProdUrl = "https://api.ksef.mf.gov.pl/v2/";
  std::string TestQrUrl = "https://qr-test.ksef.mf.gov.pl";
  std::string DemoQrUrl = "https://qr-demo.ksef.mf.gov.pl";
  std::string ProdQrUrl = "https://qr.ksef.mf.gov.pl";
  // The publisher's address of the FA(3) schema.
  std::string XsdUrl = "https://crd.gov.pl/wzor/2025/06/25/13775/schemat.xsd";
  std::string CaFile;
  // The wait for the service to verify a login: a pause between two
  // questions and a bound on the whole wait.
  std::chrono::milliseconds AuthPollInterval{3000};
  std::chrono::milliseconds AuthPollLimit{120000};
  // Token lines are printed (masked) only when this is set.
  bool PrintSessionToken = false;
};

// The service address of an environment: "demo" and "prod" have their own,
// every other name talks to the test environment.
std::string EnvironmentUrl(const std::string &env, const ServiceSettings &settings);
std::string QRCodeBaseUrl(const std::string &env, const ServiceSettings &settings);

class InvoiceService;
class CertificateService;

// The one object through which the commands reach the KSeF service; one per
// run. Operations of other areas (login, sessions, certificates) are added
// as methods here and defined in their own files.
class KsefService
{
public:
  ~KsefService();

  Status DownloadPublicKeys();
  Status DownloadXSD(const std::string &path);
  std::string GetEnvironmentUrl() const { return envUrl; }
  AuthenticationContextIdentifier GetIdentifier() const { return identifier; }
  std::string GetQRCodeBaseUrl() const { return QRCodeBaseUrl(env, settings); }

  // Login (authservice.cpp): challenge, request, signed submission, the
  // wait for the verdict and the exchange for access and refresh tokens.
  Result<AuthenticationChallengeResponse> GetAuthChallenge();
  Result<AuthTokenRequest> PrepareAuthRequest(const std::string &identifier);
  Status AuthenticateWithXades(std::string_view signedRequest);
  Status WaitForAuthResult();
  Status RedeemAccessTokens();
  TokenInfo GetAuthenticationToken() const { return authenticationToken; }
  TokenInfo GetAccessToken() const { return accessToken; }
  TokenInfo GetRefreshToken() const { return refreshToken; }
  std::string GetReferenceNumber() const { return referenceNumber; }

  // Stored tokens (tokenstore.cpp).
  Status CheckAccess();
  Status RevokeAccess();
  Status PrintAccessTokens();

  // Online sessions (sessionservice.cpp).
  Status OpenOnlineSession();
  Status CloseOnlineSession();
  // Forgets the stored session (the service has ended it) and stores that.
  void DropOnlineSession();
  void InitInvoiceService();
  InvoiceService *GetInvoiceService() { return InvService.get(); }

  // Certificates (certificateservice.cpp): the service over the current
  // access token and the environment's certificates folder.
  void InitCertificateService();
  CertificateService *GetCertificateService() { return CertService.get(); }

  // The clock that decides whether a token has expired (tests set their own).
  void SetClock(std::function<Time()> clock) { now = std::move(clock); }

private:
  friend Result<std::unique_ptr<KsefService>> NewKsef(const std::string &, const std::string &,
                                                      const std::string &, const std::string &,
                                                      const std::string &, const ServiceSettings &);
  KsefService();

  std::string pathToPublicKey_sym;
  std::string pathToPublicKey_tok;
  std::string pathToCerts;
  std::string pathToTokens;
  std::string pathToAppConfig;
  std::string env;
  std::string envUrl;
  ServiceSettings settings;
  std::shared_ptr<HttpRequestDoer> doer; // TLS-verifying, shared by every call
  std::shared_ptr<ClientWithResponses> client;
  AuthenticationContextIdentifier identifier;

  TokenInfo accessToken;
  TokenInfo refreshToken;
  TokenInfo authenticationToken;
  std::string referenceNumber;
  std::string challenge;
  Time challengeTime;
  std::unique_ptr<InvoiceService> InvService;
  std::unique_ptr<CertificateService> CertService;
  std::function<Time()> now = [] { return Time::Now(); };

  std::filesystem::path TokenFile(const std::string &name) const;
  Status storeTokens();
  void loadTokens();
  void setAccessToken(const std::string &token, const Time &validUntil);
  void clearAccessToken();
  Status storeSessionData();
};

// Writes an answer's body to path (folder made when missing), replacing the file
// atomically; an answer outside 200..299 is an error with its status line.
Status saveResponseToFile(const HttpResponse *resp, const std::string &path);

// Makes the service of one run; creates the tokens and certificates folders
// of the environment in the data folder.
Result<std::unique_ptr<KsefService>> NewKsef(const std::string &env, const std::string &identifier,
                                             const std::string &pathToPublicKey_sym,
                                             const std::string &pathToPublicKey_tok,
                                             const std::string &appConfigPath,
                                             const ServiceSettings &settings = {});

} // namespace ksef2api
