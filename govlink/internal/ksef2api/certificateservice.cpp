/*
 * Queries, enrols and downloads KSeF certificates, and keeps the keys and PEM files in one folder.
 * Each service call passes its response through Answer, which turns a failed call, an error status
 * or a missing record into one worded error. Enrolment is a chain: fetch the subject data, build a
 * key and a signing request from it, save the encrypted key, send the request, then rename the key
 * file after the reference number. Retrieval parses each returned certificate and writes it as
 * PEM. The calls use the stored access token, so it has to be set first.
 */
#include "internal/ksef2api/certificateservice.h"

#include "common/atomicfile.h"
#include "common/readfile.h"
#include "internal/ksef2api/envservice.h"
#include "internal/ksef2api/servicetext.h"
#include "xmldsig/certificates.h"
#include "xmldsig/nametext.h"

#include <fmt/format.h>
#include <openssl/bio.h>
#include <openssl/bn.h>
#include <openssl/ec.h>
#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/rand.h>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <filesystem>

namespace ksef2api {

namespace fs = std::filesystem;

namespace {

// Reports the oldest queued OpenSSL error and drops the rest, so that a later failure does not
// show a stale cause.
std::string SslError()
{
  unsigned long e = ERR_get_error();
  if (e == 0)
    return "unknown OpenSSL error";
  char buf[256];
  ERR_error_string_n(e, buf, sizeof buf);
  ERR_clear_error();
  return buf;
}

// How a refused or broken answer of an operation is worded.
template <class R, class T>
Result<T> Answer(Result<R> &&r, std::string_view prefix, std::optional<T> R::*field)
{
  if (!r)
    return Fail(Errorf("{} failed: {}", prefix, r.error().Message()));
  int code = r->StatusCode();
  if (code >= 400) {
    // The text "null" is taken to mean that the answer held no exception details, and is then left
    // out of the message.
    const std::string said = ExceptionText(*r);
    if (said != "null")
      return Fail(Errorf("{} failed with status code {} and response {}", prefix, code, said));
    return Fail(Errorf("{} failed with status code {}", prefix, code));
  }
  // A status below 400 is not enough: without the expected record there is nothing to return, so
  // this is an error as well.
  if (!((*r).*field))
    return Fail(Errorf("{} failed: empty response", prefix));
  return *((*r).*field);
}

// RFC 3339 in the machine's local time, whole seconds.
std::string LocalRfc3339(const Time &t)
{
  // The offset is taken from the local time at that very instant, so a summer and a winter date
  // can each show their own offset.
  std::time_t secs = static_cast<std::time_t>(t.Unix);
  std::tm tm{};
  localtime_r(&secs, &tm);
  auto text = FormatRFC3339(Time::FromUnix(t.Unix, 0, static_cast<std::int32_t>(tm.tm_gmtoff)));
  return text ? *text : std::string("0001-01-01T00:00:00Z");
}

// Both separators count on every platform: "x/y" gives "y", and a trailing separator as in "x/"
// gives an empty string, which callers have to expect.
std::string LastPathPart(const std::string &s)
{
  std::size_t at = s.find_last_of("/\\");
  return at == std::string::npos ? s : s.substr(at + 1);
}

// Decides the ASN.1 type of a name attribute in generateCSR. An "&" or an "_" is outside the set
// and makes the whole value a UTF8String; an empty string passes.
bool IsPrintableString(const std::string &s)
{
  for (unsigned char c : s)
    if (!(std::isalnum(c) || std::strchr(" '()+,-./:=?", c)))
      return false;
  return true;
}

// Lets a unique_ptr release the certificate through OpenSSL, so early returns and skipped loop
// rounds do not leak it.
struct X509Free
{
  void operator()(X509 *x) const { X509_free(x); }
};
using X509Owned = std::unique_ptr<X509, X509Free>;

Result<X509Owned> ParseDer(std::span<const std::uint8_t> der)
{
  // d2i_X509 advances the pointer it is given, hence the local copy.
  const unsigned char *p = der.data();
  X509 *x = d2i_X509(nullptr, &p, static_cast<long>(der.size()));
  if (!x)
    return Fail(SslError());
  return X509Owned(x);
}

} // namespace

// The null check matters, because ASN1_TIME_to_tm would fill in the current time for a null
// pointer. The tm fields count years from 1900 and months from 0, so March 2025 arrives as 125 and
// 2 and leaves as 2025 and 3. A missing or malformed time gives a default Time.
Time CertTime(const ASN1_TIME *t)
{
  std::tm tm{};
  if (!t || ASN1_TIME_to_tm(t, &tm) != 1)
    return Time{};
  return Time::FromCivil(tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min,
                         tm.tm_sec);
}

// Belongs after the login, because it hands over the access token as it stands at this call.
// Calling it again replaces the service object, including the enrolment data that one had
// remembered.
void KsefService::InitCertificateService()
{
  CertService = std::make_unique<CertificateService>(client, pathToCerts);
  CertService->SetAccessToken(accessToken.Token);
}

// Sets no access token; SetAccessToken has to follow before a request is made.
CertificateService::CertificateService(std::shared_ptr<ClientWithResponses> c, std::string certs)
    : client(std::move(c)), pathToCerts(std::move(certs))
{
}

Result<CertificateLimitsInfo> CertificateService::GetCertificatesLimits()
{
  auto rec = Answer(client->GetCertificatesLimitsWithResponse(
                        Context::Background(), {CreateAuthorizationEditor(accessToken)}),
                    "getting certificate limits", &GetCertificatesLimitsResponse::JSON200);
  if (!rec)
    return Fail(rec.error());
  CertificateLimitsInfo info;
  // The service sends limit and remaining only, so the used count is derived: a limit of 6 with 4
  // remaining gives 2 used.
  info.CanRequest = rec->CanRequest;
  info.Certificate = rec->Certificate;
  info.CertificateLimitUsed = rec->Certificate.Limit - rec->Certificate.Remaining;
  info.Enrollment = rec->Enrollment;
  info.EnrollmentLimitUsed = rec->Enrollment.Limit - rec->Enrollment.Remaining;
  Print("Certificate Limits:\n");
  Print(fmt::format("  Can request new certificate: {}\n", info.CanRequest));
  Print(fmt::format("  Certificate limit: {}/{} used (remaining: {})\n", info.CertificateLimitUsed,
                    info.Certificate.Limit, info.Certificate.Remaining));
  Print(fmt::format("  Enrollment limit: {}/{} used (remaining: {})\n", info.EnrollmentLimitUsed,
                    info.Enrollment.Limit, info.Enrollment.Remaining));
  return info;
}

// Flattens the optional fields to empty strings, which generateCSR then treats as absent. The
// result is returned and also remembered in certEnrData.
Result<CertificateEnrollmentData> CertificateService::GetCertEnrollmentData()
{
  auto rec = Answer(client->GetCertificatesEnrollmentsDataWithResponse(
                        Context::Background(), {CreateAuthorizationEditor(accessToken)}),
                    "getting certificate enrollment data",
                    &GetCertificatesEnrollmentsDataResponse::JSON200);
  if (!rec)
    return Fail(rec.error());
  CertificateEnrollmentData d;
  d.CommonName = rec->CommonName;
  d.CountryName = rec->CountryName;
  d.GivenName = rec->GivenName.value_or("");
  d.OrganizationIdentifier = rec->OrganizationIdentifier.value_or("");
  d.OrganizationName = rec->OrganizationName.value_or("");
  d.SerialNumber = rec->SerialNumber.value_or("");
  d.Surname = rec->Surname.value_or("");
  d.UniqueIdentifier = rec->UniqueIdentifier.value_or("");
  certEnrData = d;
  Print("Certificate Enrollment Data:\n");
  Print(fmt::format("  Common Name: {}\n", d.CommonName));
  Print(fmt::format("  Country: {}\n", d.CountryName));
  // Prints a label only when there is a value, so absent fields leave no blank lines.
  auto opt = [](const char *label, const std::string &v) {
    if (!v.empty())
      Print(fmt::format("  {}: {}\n", label, v));
  };
  opt("Given Name", d.GivenName);
  opt("Surname", d.Surname);
  opt("Organization", d.OrganizationName);
  opt("Organization ID", d.OrganizationIdentifier);
  opt("Serial Number", d.SerialNumber);
  opt("Unique ID", d.UniqueIdentifier);
  return d;
}

// Builds a new P-256 key and a PKCS#10 request signed with it. The subject comes entirely from the
// enrolment data; the request is returned as the Base64 of its DER form.
Result<GeneratedCsr> generateCSR(const CertificateEnrollmentData &d)
{
  // Shared because the same key travels on in GeneratedCsr and then in the enrolment result; the
  // last holder frees it.
  std::shared_ptr<EVP_PKEY> key(EVP_EC_gen("P-256"), EVP_PKEY_free);
  if (!key)
    return Fail(Errorf("failed to generate private key: {}", SslError()));
  std::unique_ptr<X509_NAME, void (*)(X509_NAME *)> name(X509_NAME_new(), X509_NAME_free);
  // Appends one attribute as its own name component (position -1, set 0), so the order of the
  // calls is the order in the subject. An empty value is skipped unless "always" is set.
  auto add = [&](const char *oid, const std::string &value, bool always) -> Status {
    if (value.empty() && !always)
      return {};
    // The second argument 1 makes OpenSSL accept numeric OIDs only, so no short or long names are
    // looked up.
    std::unique_ptr<ASN1_OBJECT, void (*)(ASN1_OBJECT *)> obj(OBJ_txt2obj(oid, 1),
                                                              ASN1_OBJECT_free);
    int type = IsPrintableString(value) ? V_ASN1_PRINTABLESTRING : V_ASN1_UTF8STRING;
    if (!obj || !X509_NAME_add_entry_by_OBJ(name.get(), obj.get(), type,
                                            reinterpret_cast<const unsigned char *>(value.data()),
                                            static_cast<int>(value.size()), -1, 0))
      return Fail(Errorf("failed to create CSR: {}", SslError()));
    return {};
  };
  const std::pair<const char *, const std::string *> attrs[] = {
      {"2.5.4.10", &d.OrganizationName}, {"2.5.4.3", &d.CommonName},
      {"2.5.4.5", &d.SerialNumber},      {"2.5.4.42", &d.GivenName},
      {"2.5.4.4", &d.Surname},           {"2.5.4.97", &d.OrganizationIdentifier},
      {"2.5.4.45", &d.UniqueIdentifier}};
  // The country goes in first and is passed on even when empty, unlike the attributes of the
  // table.
  if (auto r = add("2.5.4.6", d.CountryName, true); !r)
    return Fail(r.error());
  for (const auto &[oid, value] : attrs)
    if (auto r = add(oid, *value, false); !r)
      return Fail(r.error());

  std::unique_ptr<X509_REQ, void (*)(X509_REQ *)> req(X509_REQ_new(), X509_REQ_free);
  // Version 0 is how PKCS#10 encodes its version 1. The subject and public key must be in place
  // before signing, because the signature covers them. X509_REQ_sign returns the signature size,
  // so success is a positive number, not just 1.
  if (!req || !X509_REQ_set_version(req.get(), 0) ||
      !X509_REQ_set_subject_name(req.get(), name.get()) ||
      !X509_REQ_set_pubkey(req.get(), key.get()) ||
      X509_REQ_sign(req.get(), key.get(), EVP_sha256()) <= 0)
    return Fail(Errorf("failed to create CSR: {}", SslError()));
  // Given a null pointer, i2d_X509_REQ allocates the buffer itself; it has to be released with
  // OPENSSL_free, and only after the Base64 text has been made from it.
  unsigned char *der = nullptr;
  int len = i2d_X509_REQ(req.get(), &der);
  if (len <= 0)
    return Fail(Errorf("failed to create CSR: {}", SslError()));
  std::string b64 = Base64Encode(std::span<const std::uint8_t>(der, static_cast<std::size_t>(len)));
  OPENSSL_free(der);
  return GeneratedCsr{key, b64};
}

Result<std::string> writeEncryptedPrivateKey(EVP_PKEY *key, const std::string &password,
                                             const std::string &path)
{
  if (password.empty())
    return Fail("an empty password would leave the key unprotected");
  std::unique_ptr<BIO, void (*)(BIO *)> bio(BIO_new(BIO_s_mem()), BIO_free_all);
  // PBES2 with PBKDF2-HMAC-SHA256 and AES-256-CBC, what OpenSSL 3 does for
  // a PKCS#8 key with a cipher named.
  if (!bio || !PEM_write_bio_PKCS8PrivateKey(bio.get(), key, EVP_aes_256_cbc(), password.data(),
                                             static_cast<int>(password.size()), nullptr, nullptr))
    return Fail(Errorf("failed to encrypt private key: {}", SslError()));
  char *data = nullptr;
  // The pointer leads into the BIO's own buffer, so the BIO has to live until the file is written.
  // Mode 0600 keeps the key file readable by its owner only.
  long n = BIO_get_mem_data(bio.get(), &data);
  if (auto w =
          kwfile::WriteAtomically(path, std::string_view(data, static_cast<std::size_t>(n)), 0600);
      !w)
    return Fail(Errorf("failed to write private key file: {}", w.error().Text()));
  return path;
}

// Orders a new certificate and returns the reference number, the key and the path of the key file.
// What happens to the key file on an error depends on whether the service may have accepted the
// request: it is deleted only after a status of 400 or more.
Result<CertificateEnrollmentResult> CertificateService::SendCertEnrollmentRequest(
    const std::string &certName, const std::string &certType, const std::string &password,
    const std::optional<Time> &validFrom)
{
  // Checked first, so a missing password costs neither a request nor a new key.
  if (password.empty())
    return Fail("a password is required to protect the new private key");
  auto data = GetCertEnrollmentData();
  if (!data)
    return Fail(data.error().Wrap("failed to get enrollment data"));
  auto csr = generateCSR(*data);
  if (!csr)
    return Fail(csr.error().Wrap("failed to generate CSR"));
  // The request body takes raw bytes, while generateCSR returns Base64 text.
  auto der = Base64Decode(csr->CsrBase64);
  if (!der)
    return Fail(der.error().Wrap("failed to decode CSR"));

  // The key is saved before the service hears of it, so an accepted
  // enrolment never finds its key lost.
  std::uint8_t rnd[4] = {};
  RAND_bytes(rnd, sizeof rnd);
  std::int64_t now = static_cast<std::int64_t>(std::time(nullptr));
  // No reference number exists yet, so time and random bytes make up the name: time 1700000000 and
  // bytes 0a 1b 2c 3d give "private_key_pending_1700000000_0a1b2c3d.key". The random part keeps
  // apart two runs within the same second.
  fs::path pending =
      fs::path(pathToCerts) / fmt::format("private_key_pending_{}_{:02x}{:02x}{:02x}{:02x}.key",
                                          now, rnd[0], rnd[1], rnd[2], rnd[3]);
  if (auto w = writeEncryptedPrivateKey(csr->Key.get(), password, pending.string()); !w)
    return Fail(w.error().Wrap("failed to save private key"));

  EnrollCertificateRequest body;
  body.CertificateName = certName;
  body.CertificateType = certType;
  body.Csr = std::move(*der);
  body.ValidFrom = validFrom;
  auto sent = client->PostCertificatesEnrollmentsWithResponse(
      Context::Background(), body, {CreateAuthorizationEditor(accessToken)});
  if (!sent) {
    // The service may have taken it; the key stays.
    return Fail(Errorf("sending certificate enrollment request failed: {} (the private key is "
                       "kept in {})",
                       sent.error().Message(), pending.string()));
  }
  // Read before the response is moved into Answer, because the branch below still needs the
  // status.
  const int code = sent->StatusCode();
  auto rec = Answer(std::move(sent), "certificate enrollment request",
                    &PostCertificatesEnrollmentsResponse::JSON202);
  if (!rec) {
    // An answer below 400 took the request even when its record is unreadable.
    if (code < 400)
      return Fail(
          Errorf("{} (the private key is kept in {})", rec.error().Message(), pending.string()));
    std::error_code ec;
    // The error_code form does not throw, so a failed deletion cannot hide the service's refusal.
    fs::remove(pending, ec); // refused: the key belongs to nothing
    return Fail(rec.error());
  }

  // Only the last path part of the reference number is used, so separators in it cannot lead out
  // of the folder. The time is the one from the pending name.
  fs::path final = fs::path(pathToCerts) /
                   fmt::format("private_key_{}_{}.key", LastPathPart(rec->ReferenceNumber), now);
  std::string keyPath = final.string();
  // By now the service has accepted the request and the key is on disk, so a failed rename is only
  // a warning, and the returned path names the file that really exists.
  if (::rename(pending.c_str(), final.c_str()) != 0) {
    Println(fmt::format("WARNING: cannot rename {} to {}: {}; the key stays there",
                        pending.string(), final.string(), std::strerror(errno)));
    keyPath = pending.string();
  }
  Print("Certificate Enrollment Request:\n");
  Print(fmt::format("  Certificate Name: {}\n", certName));
  Print(fmt::format("  Certificate Type: {}\n", certType));
  Print(fmt::format("  Reference Number: {}\n", rec->ReferenceNumber));
  Print(fmt::format("  Timestamp: {}\n", LocalRfc3339(rec->Timestamp)));
  Print(fmt::format("  Private key saved to: {}\n", keyPath));
  return CertificateEnrollmentResult{rec->ReferenceNumber, rec->Timestamp, csr->Key, keyPath};
}

// Name and serial come from the service and are cut to their last path part: name "a/b" with
// serial "01F" gives "b_01F.pem". What is left empty or as a dot name gets a fixed word instead.
// Two certificates with the same resulting name and serial share one path, so the later one
// replaces the earlier.
Result<std::string> saveCertificatePEM(const X509 *cert, const std::string &serialNumber,
                                       const std::string &certName, const std::string &folder)
{
  std::string name = LastPathPart(certName);
  if (name.empty() || name == "." || name == "..")
    name = "cert";
  std::string serial = LastPathPart(serialNumber);
  if (serial.empty() || serial == "." || serial == "..")
    serial = "serial";
  std::unique_ptr<BIO, void (*)(BIO *)> bio(BIO_new(BIO_s_mem()), BIO_free_all);
  if (!bio || !PEM_write_bio_X509(bio.get(), const_cast<X509 *>(cert)))
    return Fail(Errorf("failed to write certificate file: {}", SslError()));
  char *data = nullptr;
  // As with the key, the data belongs to the BIO and is valid only while it lives. The mode 0644
  // is wider than the key's, since a certificate holds no secret.
  long n = BIO_get_mem_data(bio.get(), &data);
  fs::path path = fs::path(folder) / fmt::format("{}_{}.pem", name, serial);
  if (auto w =
          kwfile::WriteAtomically(path, std::string_view(data, static_cast<std::size_t>(n)), 0644);
      !w)
    return Fail(Errorf("failed to write certificate file: {}", w.error().Text()));
  return path.string();
}

// One bad entry does not fail the call: it is printed, skipped and left out of Certificates. A
// caller who needs all of them has to compare the three counts. With 3 requested, 2 returned and 1
// saved, the summary reports 1 failed save and also warns of the missing one.
Result<RetrieveCertificatesResult>
CertificateService::RetrieveCertificates(const std::vector<std::string> &serials)
{
  if (serials.empty())
    return Fail("no serial numbers provided");
  Print(fmt::format("Retrieving {} certificate(s)...\n\n", serials.size()));
  RetrieveCertificatesRequest body;
  body.CertificateSerialNumbers = serials;
  auto rec = Answer(client->PostCertificatesRetrieveWithResponse(
                        Context::Background(), body, {CreateAuthorizationEditor(accessToken)}),
                    "retrieving certificates", &PostCertificatesRetrieveResponse::JSON200);
  if (!rec)
    return Fail(rec.error());
  // An absent list is treated as an empty one, so the result then holds a retrieved count of 0
  // rather than an error.
  const auto entries = rec->Certificates.value_or(std::vector<RetrieveCertificatesListItem>{});
  RetrieveCertificatesResult result;
  result.RequestedCount = static_cast<std::int64_t>(serials.size());
  result.RetrievedCount = static_cast<std::int64_t>(entries.size());
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const auto &e = entries[i];
    Print(fmt::format("[{}/{}] Processing certificate: {}\n", i + 1, entries.size(),
                      e.CertificateSerialNumber));
    // An entry without certificate bytes becomes an empty buffer, which does not parse, so it is
    // skipped like a damaged one.
    auto cert = ParseDer(e.Certificate.value_or(Bytes{}));
    if (!cert) {
      Print(fmt::format("  \u274c Failed to parse certificate: {}\n\n", cert.error().Message()));
      continue;
    }
    auto path =
        saveCertificatePEM(cert->get(), e.CertificateSerialNumber, e.CertificateName, pathToCerts);
    if (!path) {
      Print(fmt::format("  \u274c Failed to save certificate: {}\n\n", path.error().Message()));
      continue;
    }
    RetrievedCertificateItem item;
    item.CertificateName = e.CertificateName;
    item.CertificateSerialNumber = e.CertificateSerialNumber;
    item.CertificateType = e.CertificateType;
    item.CertificatePath = *path;
    item.Subject = xmldsig::RFC2253NameText(X509_get_subject_name(cert->get()));
    item.Issuer = xmldsig::RFC2253NameText(X509_get_issuer_name(cert->get()));
    item.ValidFrom = CertTime(X509_get0_notBefore(cert->get()));
    item.ValidTo = CertTime(X509_get0_notAfter(cert->get()));
    // Counted only after both parsing and saving have worked, so it equals the number of items in
    // Certificates.
    ++result.SuccessfullySaved;
    Print("  \u2713 Certificate retrieved successfully\n");
    Print(fmt::format("    Name: {}\n", item.CertificateName));
    Print(fmt::format("    Serial Number: {}\n", item.CertificateSerialNumber));
    Print(fmt::format("    Type: {}\n", item.CertificateType));
    Print(fmt::format("    Subject: {}\n", item.Subject));
    Print(fmt::format("    Issuer: {}\n", item.Issuer));
    Print(fmt::format("    Valid From: {}\n", LocalRfc3339(item.ValidFrom)));
    Print(fmt::format("    Valid To: {}\n", LocalRfc3339(item.ValidTo)));
    Print(fmt::format("    Saved to: {}\n\n", item.CertificatePath));
    // The move comes last because the lines above still print from the item.
    result.Certificates.push_back(std::move(item));
  }
  Print("Retrieval Summary:\n");
  Print(fmt::format("  Total requested: {}\n", result.RequestedCount));
  Print(fmt::format("  Total retrieved: {}\n", result.RetrievedCount));
  Print(fmt::format("  \u2713 Successfully saved: {}\n", result.SuccessfullySaved));
  if (result.SuccessfullySaved < result.RetrievedCount)
    Print(fmt::format("  \u274c Failed to save: {}\n",
                      result.RetrievedCount - result.SuccessfullySaved));
  if (result.RetrievedCount < result.RequestedCount)
    Print("  \u26a0 Warning: Not all requested certificates were returned by API\n");
  return result;
}

// Fetches one page only. HasMore tells the caller to ask again with another offset.
Result<CertificateListResult>
CertificateService::GetCertList(const std::optional<CertificateListFilters> &filters)
{
  PostCertificatesQueryParams params;
  params.PageSize = 10;
  params.PageOffset = 0;
  QueryCertificatesRequest body;
  if (filters) {
    // Zero or a negative number means "not given" and keeps the default, here a page of 10 and
    // below an offset of 0.
    if (filters->PageSize > 0)
      params.PageSize = filters->PageSize;
    if (filters->PageOffset > 0)
      params.PageOffset = filters->PageOffset;
    body.Name = filters->Name;
    body.CertificateSerialNumber = filters->CertificateSerialNumber;
    body.Status = filters->Status;
    body.Type = filters->Type;
    body.ExpiresAfter = filters->ExpiresAfter;
  }
  auto rec =
      Answer(client->PostCertificatesQueryWithResponse(Context::Background(), params, body,
                                                       {CreateAuthorizationEditor(accessToken)}),
             "querying certificates", &PostCertificatesQueryResponse::JSON200);
  if (!rec)
    return Fail(rec.error());
  CertificateListResult result;
  result.Certificates = rec->Certificates.value_or(std::vector<CertificateListItem>{});
  result.HasMore = rec->HasMore;
  // Counts the entries of this page, not all that match the filters: a full default page gives 10
  // even when HasMore is true.
  result.TotalShown = static_cast<std::int64_t>(result.Certificates.size());
  Print("Certificate List:\n");
  Print(fmt::format("  Total certificates: {}\n", result.TotalShown));
  Print(fmt::format("  Has more: {}\n\n", result.HasMore));
  for (std::size_t i = 0; i < result.Certificates.size(); ++i) {
    const auto &c = result.Certificates[i];
    Print(fmt::format("Certificate #{}:\n", i + 1));
    Print(fmt::format("  Name: {}\n", c.Name));
    Print(fmt::format("  Serial Number: {}\n", c.CertificateSerialNumber));
    Print(fmt::format("  Type: {}\n", c.Type));
    Print(fmt::format("  Status: {}\n", c.Status));
    Print(fmt::format("  Common Name: {}\n", c.CommonName));
    Print(fmt::format("  Valid From: {}\n", LocalRfc3339(c.ValidFrom)));
    Print(fmt::format("  Valid To: {}\n", LocalRfc3339(c.ValidTo)));
    Print(fmt::format("  Request Date: {}\n", LocalRfc3339(c.RequestDate)));
    // Optional in the record, so a certificate without it gets no such line.
    if (c.LastUseDate)
      Print(fmt::format("  Last Use: {}\n", LocalRfc3339(*c.LastUseDate)));
    Print(fmt::format("  Subject Identifier: {} = {}\n\n", c.SubjectIdentifier.Type,
                      c.SubjectIdentifier.Value));
  }
  return result;
}

// Works from the file alone, without the service, so CertificateType stays unset and the name is
// the file name without its extension: "x/my.pem" gives "my".
Result<RetrievedCertificateItem> LoadCertificateFromFile(const std::string &certPath)
{
  if (certPath.empty())
    return Fail("certificate path is empty");
  auto read = kwfile::ReadRegularFile(certPath, kwfile::KCertificateBound);
  if (!read)
    return Fail(Errorf("reading certificate file failed: {}", read.error()));
  const std::string &data = *read;
  // The first CERTIFICATE block; without any PEM block the file is DER.
  Bytes der(data.begin(), data.end());
  {
    std::unique_ptr<BIO, void (*)(BIO *)> bio(
        BIO_new_mem_buf(data.data(), static_cast<int>(data.size())), BIO_free_all);
    char *name = nullptr, *header = nullptr;
    unsigned char *body = nullptr;
    long len = 0;
    // Each successful read allocates three buffers, so they are freed in every round, before the
    // break. Blocks of another kind, such as a key placed ahead of the certificate, are passed
    // over.
    while (PEM_read_bio(bio.get(), &name, &header, &body, &len) == 1) {
      bool isCert = std::strcmp(name, "CERTIFICATE") == 0;
      if (isCert)
        der.assign(body, body + len);
      OPENSSL_free(name);
      OPENSSL_free(header);
      OPENSSL_free(body);
      if (isCert)
        break;
    }
    // Running out of blocks leaves an error in OpenSSL's queue, as happens with each DER file.
    // Without clearing it, a failure in ParseDer would be reported with that older cause.
    ERR_clear_error();
  }
  auto cert = ParseDer(der);
  if (!cert)
    return Fail(cert.error().Wrap("parsing certificate failed"));
  RetrievedCertificateItem item;
  item.CertificateName = fs::path(certPath).stem().string();
  // Taken from the certificate and written in decimal, whereas RetrieveCertificates passes on the
  // serial text as the service sent it.
  item.CertificateSerialNumber = xmldsig::SerialDecimal(cert->get());
  item.CertificatePath = certPath;
  item.Subject = xmldsig::RFC2253NameText(X509_get_subject_name(cert->get()));
  item.Issuer = xmldsig::RFC2253NameText(X509_get_issuer_name(cert->get()));
  item.ValidFrom = CertTime(X509_get0_notBefore(cert->get()));
  item.ValidTo = CertTime(X509_get0_notAfter(cert->get()));
  return item;
}

} // namespace ksef2api
