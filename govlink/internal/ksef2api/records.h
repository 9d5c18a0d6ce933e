/*
 * Gives the messages exchanged with the service plain structs, each with a template method Fields
 * that lists its JSON keys, so one listing serves any visitor that walks the record. Fields
 * reports the record name first, then passes each member with its key through Req or Opt, in
 * alphabetical key order. Members are handed over as lvalues, so a visitor can read them or fill
 * them. Records nested in others must be declared before the record that holds them. A member
 * added without its line in Fields still compiles but never reaches a visitor.
 */
#pragma once

// The JSON records of the KSeF 2.0 API that this client sends and reads,
// with their keys in the order they are written. Field names are the keys
// with a capital first letter.
//
// Kinds: text std::string, 32/64-bit integers, bool, amounts double, points
// in time Time (offset kept), days Date, byte sequences Bytes (Base64 in
// JSON). Optional fields are std::optional and are left out when absent.
// Required lists and byte sequences are std::optional too: absent means
// JSON null, which is how the service writes an unset one.
//
// Reading and writing: records_json.h (Marshal, Unmarshal, EncodeValue).

#include "internal/ksef2api/jsonenc.h"
#include "internal/ksef2api/records_json.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace ksef2api {

// Enumerations travel as their text. The values the system sends are
// named; every other value is passed through unchanged.
using SessionType = std::string;
// The aliases are all the same std::string, so the compiler does not notice a value of one kind
// assigned to another. Compare a field with a constant; two of these constants compared with each
// other would compare pointers, not text.
inline constexpr const char *SessionTypeOnline = "Online";
using CommonSessionStatus = std::string;
using AuthenticationMethod = std::string;
using AuthenticationMethodCategory = std::string;
using AuthenticationContextIdentifierType = std::string;
inline constexpr const char *AuthenticationContextIdentifierTypeNip = "Nip";
using PublicKeyCertificateUsage = std::string;
// PublicKeyCertificate::Usage is a list of such texts, so one certificate can carry this usage and
// the token usage below together.
inline constexpr const char *PublicKeyCertificateUsageSymmetricKeyEncryption =
    "SymmetricKeyEncryption";
inline constexpr const char *PublicKeyCertificateUsageKsefTokenEncryption = "KsefTokenEncryption";

using InvoiceQuerySubjectType = std::string;
// InvoiceQueryFilters::SubjectType takes a single value, so covering several of these four roles
// needs several queries.
inline constexpr const char *InvoiceQuerySubjectTypeSubject1 = "Subject1";
inline constexpr const char *InvoiceQuerySubjectTypeSubject2 = "Subject2";
inline constexpr const char *InvoiceQuerySubjectTypeSubject3 = "Subject3";
inline constexpr const char *InvoiceQuerySubjectTypeSubjectAuthorized = "SubjectAuthorized";
using SortOrder = std::string;
inline constexpr const char *SortOrderAsc = "Asc";
inline constexpr const char *SortOrderDesc = "Desc";
using InvoiceQueryDateType = std::string;
inline constexpr const char *InvoiceQueryDateTypeInvoicing = "Invoicing";
using KsefCertificateType = std::string;
// The enrollment, filter, list and retrieval records share these texts, so a type read from a list
// can go into a filter unchanged.
inline constexpr const char *KsefCertificateTypeAuthentication = "Authentication";
inline constexpr const char *KsefCertificateTypeOffline = "Offline";
using CertificateListItemStatus = std::string;
// Serves both as filter in QueryCertificatesRequest and as state in CertificateListItem. A status
// outside these four still arrives as its text, so a chain of comparisons needs a final branch for
// it.
inline constexpr const char *CertificateListItemStatusActive = "Active";
inline constexpr const char *CertificateListItemStatusBlocked = "Blocked";
inline constexpr const char *CertificateListItemStatusExpired = "Expired";
inline constexpr const char *CertificateListItemStatusRevoked = "Revoked";
using InvoiceType = std::string;
using InvoicingMode = std::string;
using BuyerIdentifierType = std::string;
using ThirdSubjectIdentifierType = std::string;
using CertificateSubjectIdentifierType = std::string;
using CurrencyCode = std::string;
using AmountType = std::string;
using InvoiceQueryFormType = std::string;

// A token with the end of its validity.
struct TokenInfo
{
  std::string Token;
  // With the offset kept, 12:00+02:00 and 10:00Z are the same instant in different writing;
  // compare instants, not clock readings.
  Time ValidUntil;

  template <class V> void Fields(V &v)
  {
    // The record name is a string literal, so renaming the struct leaves it as it is.
    v.Name("TokenInfo");
    v.Req("token", Token);
    v.Req("validUntil", ValidUntil);
  }
};

// Status of an operation or session.
struct StatusInfo
{
  // The braces start the number at zero. Without them a default-made record would hold an
  // indeterminate value, while the strings start empty by themselves.
  std::int32_t Code{};
  std::string Description;
  std::optional<std::vector<std::string>> Details;

  template <class V> void Fields(V &v)
  {
    v.Name("StatusInfo");
    v.Req("code", Code);
    v.Req("description", Description);
    v.Opt("details", Details);
  }
};

// One entry of ExceptionInfo::ExceptionDetailList. Since every field may be missing, an entry can
// carry neither code nor description, and text built from it needs a fallback.
struct ExceptionDetails
{
  std::optional<std::vector<std::string>> Details;
  std::optional<std::int32_t> ExceptionCode;
  std::optional<std::string> ExceptionDescription;

  template <class V> void Fields(V &v)
  {
    v.Name("ExceptionDetails");
    v.Opt("details", Details);
    v.Opt("exceptionCode", ExceptionCode);
    v.Opt("exceptionDescription", ExceptionDescription);
  }
};

// Reaching a detail code passes three optionals: ExceptionResponse::Exception, ExceptionDetailList
// and the entry's ExceptionCode. Test each in turn, and remember that the list may be present yet
// empty.
struct ExceptionInfo
{
  std::optional<std::vector<ExceptionDetails>> ExceptionDetailList;
  std::optional<std::string> ReferenceNumber;
  std::optional<std::string> ServiceCode;
  std::optional<std::string> ServiceCtx;
  std::optional<std::string> ServiceName;
  std::optional<Time> Timestamp;

  template <class V> void Fields(V &v)
  {
    v.Name("ExceptionInfo");
    v.Opt("exceptionDetailList", ExceptionDetailList);
    v.Opt("referenceNumber", ReferenceNumber);
    v.Opt("serviceCode", ServiceCode);
    v.Opt("serviceCtx", ServiceCtx);
    v.Opt("serviceName", ServiceName);
    v.Opt("timestamp", Timestamp);
  }
};

// 400 reply as "application/json".
struct ExceptionResponse
{
  std::optional<ExceptionInfo> Exception;

  template <class V> void Fields(V &v)
  {
    v.Name("ExceptionResponse");
    v.Opt("exception", Exception);
  }
};

// Has the same three keys as StatusInfo but is a type of its own, used as an entry of
// BadRequestProblemDetails::Errors. A field added to one does not appear in the other.
struct ApiError
{
  std::int32_t Code{};
  std::string Description;
  std::optional<std::vector<std::string>> Details;

  template <class V> void Fields(V &v)
  {
    v.Name("ApiError");
    v.Req("code", Code);
    v.Req("description", Description);
    v.Opt("details", Details);
  }
};

// 400 reply as "application/problem+json".
struct BadRequestProblemDetails
{
  std::string Detail;
  // A null in the JSON and an empty list are different states: "errors": null leaves the optional
  // empty, "errors": [] gives a vector of size 0. Test it before looping, as dereferencing an
  // empty optional is undefined behaviour.
  std::optional<std::vector<ApiError>> Errors;
  std::string Instance;
  // A bare number here, while a member of the same name is a StatusInfo object in the session and
  // authentication records and text in the certificate records.
  std::int32_t Status{};
  Time Timestamp;
  std::string Title;
  std::string TraceId;

  template <class V> void Fields(V &v)
  {
    v.Name("BadRequestProblemDetails");
    v.Req("detail", Detail);
    v.Req("errors", Errors);
    v.Req("instance", Instance);
    v.Req("status", Status);
    v.Req("timestamp", Timestamp);
    v.Req("title", Title);
    v.Req("traceId", TraceId);
  }
};

// 401 reply.
struct UnauthorizedProblemDetails
{
  std::string Detail;
  // Instance and TraceId are optional for 401 and 403 but plain strings in the problem records for
  // 400, 410 and 429, so a helper shared by them has to accept both forms.
  std::optional<std::string> Instance;
  std::int32_t Status{};
  Time Timestamp;
  std::string Title;
  std::optional<std::string> TraceId;

  template <class V> void Fields(V &v)
  {
    v.Name("UnauthorizedProblemDetails");
    v.Req("detail", Detail);
    v.Opt("instance", Instance);
    v.Req("status", Status);
    v.Req("timestamp", Timestamp);
    v.Req("title", Title);
    v.Opt("traceId", TraceId);
  }
};

// 403 reply.
struct ForbiddenProblemDetails
{
  std::string Detail;
  std::optional<std::string> Instance;
  std::string ReasonCode;
  // The values stay nlohmann::json because their shape is not fixed here; check the type before
  // converting, since get throws on a mismatch. std::map sorts the keys, so their order in the
  // reply is lost.
  std::optional<std::map<std::string, nlohmann::json>> Security;
  std::int32_t Status{};
  Time Timestamp;
  std::string Title;
  std::optional<std::string> TraceId;

  template <class V> void Fields(V &v)
  {
    v.Name("ForbiddenProblemDetails");
    v.Req("detail", Detail);
    v.Opt("instance", Instance);
    v.Req("reasonCode", ReasonCode);
    v.Opt("security", Security);
    v.Req("status", Status);
    v.Req("timestamp", Timestamp);
    v.Req("title", Title);
    v.Opt("traceId", TraceId);
  }
};

// 410 reply.
struct GoneProblemDetails
{
  // The fields match those of TooManyRequestsProblemDetails, but the types are separate and a
  // change to one does not carry over.
  std::string Detail;
  std::string Instance;
  std::int32_t Status{};
  Time Timestamp;
  std::string Title;
  std::string TraceId;

  template <class V> void Fields(V &v)
  {
    v.Name("GoneProblemDetails");
    v.Req("detail", Detail);
    v.Req("instance", Instance);
    v.Req("status", Status);
    v.Req("timestamp", Timestamp);
    v.Req("title", Title);
    v.Req("traceId", TraceId);
  }
};

// The "status" object of a 429 "application/json" reply.
struct TooManyRequestsResponseStatus
{
  // Wider than StatusInfo::Code, which has 32 bits; a value above 2147483647 would not survive
  // being copied there.
  std::int64_t Code{};
  std::string Description;
  std::optional<std::vector<std::string>> Details;

  template <class V> void Fields(V &v)
  {
    v.Name("TooManyRequestsResponseStatus");
    v.Req("code", Code);
    v.Req("description", Description);
    // Goes to Req, while StatusInfo and ApiError pass their Details to Opt. An empty optional
    // therefore becomes "details": null in this record and is left out in those two.
    v.Req("details", Details);
  }
};

// 429 reply as "application/json".
struct TooManyRequestsResponse
{
  // The two 429 shapes disagree on this member: here the number is Status.Code, in
  // TooManyRequestsProblemDetails it is Status itself. The content type has to be known before a
  // record is chosen to read into.
  TooManyRequestsResponseStatus Status;

  template <class V> void Fields(V &v)
  {
    v.Name("TooManyRequestsResponse");
    v.Req("status", Status);
  }
};

// 429 reply as "application/problem+json".
struct TooManyRequestsProblemDetails
{
  std::string Detail;
  std::string Instance;
  std::int32_t Status{};
  Time Timestamp;
  std::string Title;
  std::string TraceId;

  template <class V> void Fields(V &v)
  {
    v.Name("TooManyRequestsProblemDetails");
    v.Req("detail", Detail);
    v.Req("instance", Instance);
    v.Req("status", Status);
    v.Req("timestamp", Timestamp);
    v.Req("title", Title);
    v.Req("traceId", TraceId);
  }
};

struct AuthenticationChallengeResponse
{
  std::string Challenge;
  std::string ClientIp;
  Time Timestamp;
  // A signed 32-bit count of milliseconds would overflow after about 24.8 days, hence the 64-bit
  // type.
  std::int64_t TimestampMs{};

  template <class V> void Fields(V &v)
  {
    v.Name("AuthenticationChallengeResponse");
    v.Req("challenge", Challenge);
    v.Req("clientIp", ClientIp);
    v.Req("timestamp", Timestamp);
    v.Req("timestampMs", TimestampMs);
  }
};

// 202 reply to the signed authentication request.
struct AuthenticationInitResponse
{
  // The access and refresh tokens come later, in AuthenticationTokensResponse. All of them are
  // TokenInfo, so the compiler does not catch one passed in place of another.
  TokenInfo AuthenticationToken;
  std::string ReferenceNumber;

  template <class V> void Fields(V &v)
  {
    v.Name("AuthenticationInitResponse");
    v.Req("authenticationToken", AuthenticationToken);
    v.Req("referenceNumber", ReferenceNumber);
  }
};

// Code is text here, unlike the numeric Code of the status and error records, so it cannot share
// their comparisons.
struct AuthenticationMethodInfo
{
  AuthenticationMethodCategory Category;
  std::string Code;
  std::string DisplayName;

  template <class V> void Fields(V &v)
  {
    v.Name("AuthenticationMethodInfo");
    v.Req("category", Category);
    v.Req("code", Code);
    v.Req("displayName", DisplayName);
  }
};

struct AuthenticationOperationStatusResponse
{
  // The ksef2api:: prefix is needed because the member has the same name as its type; without it
  // the name would change its meaning inside the class, which C++ does not allow. The same goes
  // for the other members written this way.
  ksef2api::AuthenticationMethod AuthenticationMethod;
  ksef2api::AuthenticationMethodInfo AuthenticationMethodInfo;
  // Three answers are possible: true, false and not stated. An optional holding false still tests
  // as true in a condition, so look at its content, for example with value_or(false).
  std::optional<bool> IsTokenRedeemed;
  std::optional<Time> LastTokenRefreshDate;
  std::optional<Time> RefreshTokenValidUntil;
  Time StartDate;
  StatusInfo Status;

  template <class V> void Fields(V &v)
  {
    v.Name("AuthenticationOperationStatusResponse");
    v.Req("authenticationMethod", AuthenticationMethod);
    v.Req("authenticationMethodInfo", AuthenticationMethodInfo);
    v.Opt("isTokenRedeemed", IsTokenRedeemed);
    v.Opt("lastTokenRefreshDate", LastTokenRefreshDate);
    v.Opt("refreshTokenValidUntil", RefreshTokenValidUntil);
    v.Req("startDate", StartDate);
    v.Req("status", Status);
  }
};

// Each token brings its own ValidUntil, so both times have to be kept; the end of one says nothing
// about the other.
struct AuthenticationTokensResponse
{
  TokenInfo AccessToken;
  TokenInfo RefreshToken;

  template <class V> void Fields(V &v)
  {
    v.Name("AuthenticationTokensResponse");
    v.Req("accessToken", AccessToken);
    v.Req("refreshToken", RefreshToken);
  }
};

// Brings an access token only. A caller that replaced its whole stored pair with this reply would
// lose the refresh token from AuthenticationTokensResponse.
struct AuthenticationTokenRefreshResponse
{
  TokenInfo AccessToken;

  template <class V> void Fields(V &v)
  {
    v.Name("AuthenticationTokenRefreshResponse");
    v.Req("accessToken", AccessToken);
  }
};

// Type says how Value is to be read, so set the two together. Value is text, which keeps leading
// zeros that an integer would drop.
struct AuthenticationContextIdentifier
{
  AuthenticationContextIdentifierType Type;
  std::string Value;

  template <class V> void Fields(V &v)
  {
    v.Name("AuthenticationContextIdentifier");
    v.Req("type", Type);
    v.Req("value", Value);
  }
};

// Input to SavePublicKeys, which goes by the not-after inside the certificate and not by ValidTo
// here.
struct PublicKeyCertificate
{
  std::optional<Bytes> Certificate;
  std::optional<Bytes> CertificateId;
  std::optional<Bytes> PublicKeyId;
  // SavePublicKeys chooses separately for each usage, so an entry that lists two usages can be
  // picked for both.
  std::optional<std::vector<PublicKeyCertificateUsage>> Usage;
  Time ValidFrom;
  Time ValidTo;

  template <class V> void Fields(V &v)
  {
    v.Name("PublicKeyCertificate");
    v.Req("certificate", Certificate);
    v.Req("certificateId", CertificateId);
    v.Req("publicKeyId", PublicKeyId);
    v.Req("usage", Usage);
    v.Req("validFrom", ValidFrom);
    v.Req("validTo", ValidTo);
  }
};

struct EncryptionInfo
{
  // Holds raw bytes, as Base64 is applied in the JSON. Encoding beforehand would do it twice: the
  // bytes "abc" would travel as "WVdKag==" instead of "YWJj".
  std::optional<Bytes> EncryptedSymmetricKey;
  std::optional<Bytes> InitializationVector;
  // Left out of the request when empty, whereas PublicKeyCertificate writes null for the same key.
  // Both members have the same type, so an id read there can be copied here without encoding it
  // again.
  std::optional<Bytes> PublicKeyId;

  template <class V> void Fields(V &v)
  {
    v.Name("EncryptionInfo");
    v.Req("encryptedSymmetricKey", EncryptedSymmetricKey);
    v.Req("initializationVector", InitializationVector);
    v.Opt("publicKeyId", PublicKeyId);
  }
};

// Sent in OpenOnlineSessionRequest and read in InvoiceMetadata, so a change to its keys affects
// both directions. InvoiceQueryFilters::FormType is a single text and not this record.
struct FormCode
{
  std::string SchemaVersion;
  std::string SystemCode;
  std::string Value;

  template <class V> void Fields(V &v)
  {
    v.Name("FormCode");
    v.Req("schemaVersion", SchemaVersion);
    v.Req("systemCode", SystemCode);
    v.Req("value", Value);
  }
};

// The encryption data is given here for the session; SendInvoiceRequest has no field for a key or
// initialization vector. Whoever encrypts the invoices must therefore still hold the symmetric key
// that was sent with this request.
struct OpenOnlineSessionRequest
{
  EncryptionInfo Encryption;
  ksef2api::FormCode FormCode;

  template <class V> void Fields(V &v)
  {
    v.Name("OpenOnlineSessionRequest");
    v.Req("encryption", Encryption);
    v.Req("formCode", FormCode);
  }
};

// SendInvoiceRequest has no field for the session, so the caller has to keep ReferenceNumber to
// tie invoices to it, and ValidUntil to know when it ends.
struct OpenOnlineSessionResponse
{
  std::string ReferenceNumber;
  Time ValidUntil;

  template <class V> void Fields(V &v)
  {
    v.Name("OpenOnlineSessionResponse");
    v.Req("referenceNumber", ReferenceNumber);
    v.Req("validUntil", ValidUntil);
  }
};

// The counts are plain integers that start at zero. SessionStatusResponse holds its counts as
// optionals, so only there can a missing count be told from zero; its total is called
// InvoiceCount, not TotalInvoiceCount.
struct SessionsQueryResponseItem
{
  Time DateCreated;
  Time DateUpdated;
  std::int32_t FailedInvoiceCount{};
  std::string ReferenceNumber;
  StatusInfo Status;
  std::int32_t SuccessfulInvoiceCount{};
  std::int32_t TotalInvoiceCount{};
  std::optional<Time> ValidUntil;

  template <class V> void Fields(V &v)
  {
    v.Name("SessionsQueryResponseItem");
    v.Req("dateCreated", DateCreated);
    v.Req("dateUpdated", DateUpdated);
    v.Req("failedInvoiceCount", FailedInvoiceCount);
    v.Req("referenceNumber", ReferenceNumber);
    v.Req("status", Status);
    v.Req("successfulInvoiceCount", SuccessfulInvoiceCount);
    v.Req("totalInvoiceCount", TotalInvoiceCount);
    v.Opt("validUntil", ValidUntil);
  }
};

// Paging goes by ContinuationToken here, while the invoice metadata and certificate lists report
// HasMore, so one paging loop does not fit both.
struct SessionsQueryResponse
{
  std::optional<std::string> ContinuationToken;
  std::optional<std::vector<SessionsQueryResponseItem>> Sessions;

  template <class V> void Fields(V &v)
  {
    v.Name("SessionsQueryResponse");
    v.Opt("continuationToken", ContinuationToken);
    v.Req("sessions", Sessions);
  }
};

// Carries a link, not the document. Each page has its own expiry, so the earliest
// DownloadUrlExpirationDate limits the time for fetching the whole set.
struct UpoPageResponse
{
  std::string DownloadUrl;
  Time DownloadUrlExpirationDate;
  std::string ReferenceNumber;

  template <class V> void Fields(V &v)
  {
    v.Name("UpoPageResponse");
    v.Req("downloadUrl", DownloadUrl);
    v.Req("downloadUrlExpirationDate", DownloadUrlExpirationDate);
    v.Req("referenceNumber", ReferenceNumber);
  }
};

struct UpoResponse
{
  // Can be empty although the record itself is present, so a set SessionStatusResponse::Upo does
  // not prove that there is a page to fetch.
  std::optional<std::vector<UpoPageResponse>> Pages;

  template <class V> void Fields(V &v)
  {
    v.Name("UpoResponse");
    v.Req("pages", Pages);
  }
};

struct SessionStatusResponse
{
  Time DateCreated;
  Time DateUpdated;
  // Replacing a missing value with 0 would report "no failures" where the reply said nothing about
  // them; keep the two cases apart.
  std::optional<std::int32_t> FailedInvoiceCount;
  std::optional<std::int32_t> InvoiceCount;
  StatusInfo Status;
  std::optional<std::int32_t> SuccessfulInvoiceCount;
  std::optional<UpoResponse> Upo;
  std::optional<Time> ValidUntil;

  template <class V> void Fields(V &v)
  {
    v.Name("SessionStatusResponse");
    v.Req("dateCreated", DateCreated);
    v.Req("dateUpdated", DateUpdated);
    v.Opt("failedInvoiceCount", FailedInvoiceCount);
    v.Opt("invoiceCount", InvoiceCount);
    v.Req("status", Status);
    v.Opt("successfulInvoiceCount", SuccessfulInvoiceCount);
    v.Opt("upo", Upo);
    v.Opt("validUntil", ValidUntil);
  }
};

// Describes one invoice in two forms: content, hash and size after encryption, and hash and size
// before it. Encrypting the invoice again means renewing the encrypted content, hash and size
// together, while the plain pair stays as it is.
struct SendInvoiceRequest
{
  std::optional<Bytes> EncryptedInvoiceContent;
  std::optional<Bytes> EncryptedInvoiceHash;
  std::int64_t EncryptedInvoiceSize{};
  // When unset, this key is left out, whereas the other three byte fields are written as null. An
  // optional holding empty Bytes counts as set.
  std::optional<Bytes> HashOfCorrectedInvoice;
  std::optional<Bytes> InvoiceHash;
  std::int64_t InvoiceSize{};
  std::optional<bool> OfflineMode;

  template <class V> void Fields(V &v)
  {
    v.Name("SendInvoiceRequest");
    v.Req("encryptedInvoiceContent", EncryptedInvoiceContent);
    v.Req("encryptedInvoiceHash", EncryptedInvoiceHash);
    v.Req("encryptedInvoiceSize", EncryptedInvoiceSize);
    v.Opt("hashOfCorrectedInvoice", HashOfCorrectedInvoice);
    v.Req("invoiceHash", InvoiceHash);
    v.Req("invoiceSize", InvoiceSize);
    v.Opt("offlineMode", OfflineMode);
  }
};

// Tells nothing about the outcome. ReferenceNumber is what links the sent invoice to its later
// SessionInvoiceStatusResponse.
struct SendInvoiceResponse
{
  std::string ReferenceNumber;

  template <class V> void Fields(V &v)
  {
    v.Name("SendInvoiceResponse");
    v.Req("referenceNumber", ReferenceNumber);
  }
};

// Repeats the fields of StatusInfo without deriving from it, so a function that takes a StatusInfo
// does not accept this type.
struct InvoiceStatusInfo
{
  std::int32_t Code{};
  std::string Description;
  std::optional<std::vector<std::string>> Details;
  // Absence has two levels: the whole map can be missing, and a key can be there with a null
  // value. Use find to look up a key, since operator[] would insert a missing one.
  std::optional<std::map<std::string, std::optional<std::string>>> Extensions;

  template <class V> void Fields(V &v)
  {
    v.Name("InvoiceStatusInfo");
    v.Req("code", Code);
    v.Req("description", Description);
    v.Opt("details", Details);
    v.Opt("extensions", Extensions);
  }
};

struct SessionInvoiceStatusResponse
{
  std::optional<Time> AcquisitionDate;
  std::optional<std::string> InvoiceFileName;
  std::optional<Bytes> InvoiceHash;
  std::optional<std::string> InvoiceNumber;
  Time InvoicingDate;
  std::optional<ksef2api::InvoicingMode> InvoicingMode;
  // May be absent even when InvoiceNumber is set, so test it before use. InvoiceMetadata holds the
  // same field as a plain string.
  std::optional<std::string> KsefNumber;
  std::int32_t OrdinalNumber{};
  std::optional<Time> PermanentStorageDate;
  std::string ReferenceNumber;
  InvoiceStatusInfo Status;
  std::optional<std::string> UpoDownloadUrl;
  std::optional<Time> UpoDownloadUrlExpirationDate;

  template <class V> void Fields(V &v)
  {
    v.Name("SessionInvoiceStatusResponse");
    v.Opt("acquisitionDate", AcquisitionDate);
    v.Opt("invoiceFileName", InvoiceFileName);
    v.Req("invoiceHash", InvoiceHash);
    v.Opt("invoiceNumber", InvoiceNumber);
    v.Req("invoicingDate", InvoicingDate);
    v.Opt("invoicingMode", InvoicingMode);
    v.Opt("ksefNumber", KsefNumber);
    v.Req("ordinalNumber", OrdinalNumber);
    v.Opt("permanentStorageDate", PermanentStorageDate);
    v.Req("referenceNumber", ReferenceNumber);
    v.Req("status", Status);
    v.Opt("upoDownloadUrl", UpoDownloadUrl);
    v.Opt("upoDownloadUrlExpirationDate", UpoDownloadUrlExpirationDate);
  }
};

// A page with a ContinuationToken is not the whole session; gather the further pages before
// concluding that an invoice is missing.
struct SessionInvoicesResponse
{
  std::optional<std::string> ContinuationToken;
  std::optional<std::vector<SessionInvoiceStatusResponse>> Invoices;

  template <class V> void Fields(V &v)
  {
    v.Name("SessionInvoicesResponse");
    v.Opt("continuationToken", ContinuationToken);
    v.Req("invoices", Invoices);
  }
};

// Each bound can be left out, giving an open range: From 100 without To writes just "from" and
// "type". A bound of 0 still counts as set.
struct InvoiceQueryAmount
{
  std::optional<double> From;
  std::optional<double> To;
  AmountType Type;

  template <class V> void Fields(V &v)
  {
    v.Name("InvoiceQueryAmount");
    v.Opt("from", From);
    v.Opt("to", To);
    v.Req("type", Type);
  }
};

struct InvoiceQueryBuyerIdentifier
{
  BuyerIdentifierType Type;
  std::optional<std::string> Value;

  template <class V> void Fields(V &v)
  {
    v.Name("InvoiceQueryBuyerIdentifier");
    v.Req("type", Type);
    v.Opt("value", Value);
  }
};

// Unlike in the amount range, From is a plain Time and cannot be left out, so set it for every
// query; To may stay open.
struct InvoiceQueryDateRange
{
  InvoiceQueryDateType DateType;
  Time From;
  std::optional<bool> RestrictToPermanentStorageHwmDate;
  std::optional<Time> To;

  template <class V> void Fields(V &v)
  {
    v.Name("InvoiceQueryDateRange");
    v.Req("dateType", DateType);
    v.Req("from", From);
    v.Opt("restrictToPermanentStorageHwmDate", RestrictToPermanentStorageHwmDate);
    v.Opt("to", To);
  }
};

// DateRange and SubjectType are the only required parts. An optional that holds an empty list is
// not the same as an unset one: the filter then counts as present, with no entries. Use reset to
// drop a filter.
struct InvoiceQueryFilters
{
  std::optional<InvoiceQueryAmount> Amount;
  std::optional<InvoiceQueryBuyerIdentifier> BuyerIdentifier;
  std::optional<std::vector<CurrencyCode>> CurrencyCodes;
  InvoiceQueryDateRange DateRange;
  std::optional<InvoiceQueryFormType> FormType;
  std::optional<bool> HasAttachment;
  std::optional<std::string> InvoiceNumber;
  std::optional<std::vector<InvoiceType>> InvoiceTypes;
  std::optional<ksef2api::InvoicingMode> InvoicingMode;
  std::optional<bool> IsSelfInvoicing;
  std::optional<std::string> KsefNumber;
  std::optional<std::string> SellerNip;
  InvoiceQuerySubjectType SubjectType;

  template <class V> void Fields(V &v)
  {
    v.Name("InvoiceQueryFilters");
    v.Opt("amount", Amount);
    v.Opt("buyerIdentifier", BuyerIdentifier);
    v.Opt("currencyCodes", CurrencyCodes);
    v.Req("dateRange", DateRange);
    v.Opt("formType", FormType);
    v.Opt("hasAttachment", HasAttachment);
    v.Opt("invoiceNumber", InvoiceNumber);
    v.Opt("invoiceTypes", InvoiceTypes);
    v.Opt("invoicingMode", InvoicingMode);
    v.Opt("isSelfInvoicing", IsSelfInvoicing);
    v.Opt("ksefNumber", KsefNumber);
    v.Opt("sellerNip", SellerNip);
    v.Req("subjectType", SubjectType);
  }
};

struct InvoiceMetadataAuthorizedSubject
{
  std::optional<std::string> Name;
  std::string Nip;
  std::int32_t Role{};

  template <class V> void Fields(V &v)
  {
    v.Name("InvoiceMetadataAuthorizedSubject");
    v.Opt("name", Name);
    v.Req("nip", Nip);
    v.Req("role", Role);
  }
};

// Laid out like InvoiceQueryBuyerIdentifier but a distinct type, so searching for the buyer of a
// known invoice means copying Type and Value one by one.
struct InvoiceMetadataBuyerIdentifier
{
  BuyerIdentifierType Type;
  std::optional<std::string> Value;

  template <class V> void Fields(V &v)
  {
    v.Name("InvoiceMetadataBuyerIdentifier");
    v.Req("type", Type);
    v.Opt("value", Value);
  }
};

struct InvoiceMetadataBuyer
{
  InvoiceMetadataBuyerIdentifier Identifier;
  std::optional<std::string> Name;

  template <class V> void Fields(V &v)
  {
    v.Name("InvoiceMetadataBuyer");
    v.Req("identifier", Identifier);
    v.Opt("name", Name);
  }
};

// Nip is a plain string here, while buyers and third subjects have a typed identifier whose Value
// may be missing. Code that handles all parties has to treat the seller apart.
struct InvoiceMetadataSeller
{
  std::optional<std::string> Name;
  std::string Nip;

  template <class V> void Fields(V &v)
  {
    v.Name("InvoiceMetadataSeller");
    v.Opt("name", Name);
    v.Req("nip", Nip);
  }
};

struct InvoiceMetadataThirdSubjectIdentifier
{
  ThirdSubjectIdentifierType Type;
  std::optional<std::string> Value;

  template <class V> void Fields(V &v)
  {
    v.Name("InvoiceMetadataThirdSubjectIdentifier");
    v.Req("type", Type);
    v.Opt("value", Value);
  }
};

struct InvoiceMetadataThirdSubject
{
  InvoiceMetadataThirdSubjectIdentifier Identifier;
  std::optional<std::string> Name;
  std::int32_t Role{};

  template <class V> void Fields(V &v)
  {
    v.Name("InvoiceMetadataThirdSubject");
    v.Req("identifier", Identifier);
    v.Opt("name", Name);
    v.Req("role", Role);
  }
};

struct InvoiceMetadata
{
  Time AcquisitionDate;
  std::optional<InvoiceMetadataAuthorizedSubject> AuthorizedSubject;
  InvoiceMetadataBuyer Buyer;
  std::string Currency;
  ksef2api::FormCode FormCode;
  // Amounts are binary floating point, in which 0.1 + 0.2 gives 0.30000000000000004. Compare
  // NetAmount + VatAmount with GrossAmount within a tolerance, as an exact test can fail through
  // rounding alone.
  double GrossAmount{};
  bool HasAttachment{};
  std::optional<Bytes> HashOfCorrectedInvoice;
  std::optional<Bytes> InvoiceHash;
  std::string InvoiceNumber;
  ksef2api::InvoiceType InvoiceType;
  Time InvoicingDate;
  ksef2api::InvoicingMode InvoicingMode;
  bool IsSelfInvoicing{};
  // A calendar day without time or offset, unlike the other dates of this record. Comparing it
  // with them means settling on a time zone first: 23:30 UTC on 31 January is already 1 February
  // at +01:00.
  Date IssueDate;
  std::string KsefNumber;
  double NetAmount{};
  Time PermanentStorageDate;
  InvoiceMetadataSeller Seller;
  std::optional<std::vector<InvoiceMetadataThirdSubject>> ThirdSubjects;
  double VatAmount{};

  template <class V> void Fields(V &v)
  {
    v.Name("InvoiceMetadata");
    v.Req("acquisitionDate", AcquisitionDate);
    v.Opt("authorizedSubject", AuthorizedSubject);
    v.Req("buyer", Buyer);
    v.Req("currency", Currency);
    v.Req("formCode", FormCode);
    v.Req("grossAmount", GrossAmount);
    v.Req("hasAttachment", HasAttachment);
    v.Opt("hashOfCorrectedInvoice", HashOfCorrectedInvoice);
    v.Req("invoiceHash", InvoiceHash);
    v.Req("invoiceNumber", InvoiceNumber);
    v.Req("invoiceType", InvoiceType);
    v.Req("invoicingDate", InvoicingDate);
    v.Req("invoicingMode", InvoicingMode);
    v.Req("isSelfInvoicing", IsSelfInvoicing);
    v.Req("issueDate", IssueDate);
    v.Req("ksefNumber", KsefNumber);
    v.Req("netAmount", NetAmount);
    v.Req("permanentStorageDate", PermanentStorageDate);
    v.Req("seller", Seller);
    v.Opt("thirdSubjects", ThirdSubjects);
    v.Req("vatAmount", VatAmount);
  }
};

// HasMore and IsTruncated are independent, so check both before taking the list as complete. There
// is no continuation token, so the caller keeps track of its own position.
struct QueryInvoicesMetadataResponse
{
  bool HasMore{};
  std::optional<std::vector<InvoiceMetadata>> Invoices;
  bool IsTruncated{};
  std::optional<Time> PermanentStorageHwmDate;

  template <class V> void Fields(V &v)
  {
    v.Name("QueryInvoicesMetadataResponse");
    v.Req("hasMore", HasMore);
    v.Req("invoices", Invoices);
    v.Req("isTruncated", IsTruncated);
    v.Opt("permanentStorageHwmDate", PermanentStorageHwmDate);
  }
};

struct CertificateLimit
{
  std::int32_t Limit{};
  std::int32_t Remaining{};

  template <class V> void Fields(V &v)
  {
    v.Name("CertificateLimit");
    v.Req("limit", Limit);
    v.Req("remaining", Remaining);
  }
};

// CanRequest starts as false, so a record that was never filled refuses rather than allows. It is
// read as its own key and not worked out from the Remaining numbers.
struct CertificateLimitsResponse
{
  bool CanRequest = false;
  CertificateLimit Certificate;
  CertificateLimit Enrollment;

  template <class V> void Fields(V &v)
  {
    v.Name("CertificateLimitsResponse");
    v.Req("canRequest", CanRequest);
    v.Req("certificate", Certificate);
    v.Req("enrollment", Enrollment);
  }
};

// Only CommonName and CountryName are required. A name built from this record should skip the six
// optional parts when absent and not add them as empty text.
struct CertificateEnrollmentDataResponse
{
  std::string CommonName;
  std::string CountryName;
  std::optional<std::string> GivenName;
  std::optional<std::string> OrganizationIdentifier;
  std::optional<std::string> OrganizationName;
  std::optional<std::string> SerialNumber;
  std::optional<std::string> Surname;
  std::optional<std::string> UniqueIdentifier;

  template <class V> void Fields(V &v)
  {
    v.Name("CertificateEnrollmentDataResponse");
    v.Req("commonName", CommonName);
    v.Req("countryName", CountryName);
    v.Opt("givenName", GivenName);
    v.Opt("organizationIdentifier", OrganizationIdentifier);
    v.Opt("organizationName", OrganizationName);
    v.Opt("serialNumber", SerialNumber);
    v.Opt("surname", Surname);
    v.Opt("uniqueIdentifier", UniqueIdentifier);
  }
};

struct EnrollCertificateRequest
{
  std::string CertificateName;
  KsefCertificateType CertificateType;
  // Set it before sending although the type lets it be empty: an empty optional goes out as "csr":
  // null, not as a missing key.
  std::optional<Bytes> Csr;
  std::optional<Time> ValidFrom;

  template <class V> void Fields(V &v)
  {
    v.Name("EnrollCertificateRequest");
    v.Req("certificateName", CertificateName);
    v.Req("certificateType", CertificateType);
    v.Req("csr", Csr);
    v.Opt("validFrom", ValidFrom);
  }
};

// Holds no certificate and no serial number, so ReferenceNumber has to be kept to follow up the
// enrollment.
struct EnrollCertificateResponse
{
  std::string ReferenceNumber;
  Time Timestamp;

  template <class V> void Fields(V &v)
  {
    v.Name("EnrollCertificateResponse");
    v.Req("referenceNumber", ReferenceNumber);
    v.Req("timestamp", Timestamp);
  }
};

// Every field optional; none present is an empty object.
struct QueryCertificatesRequest
{
  std::optional<std::string> CertificateSerialNumber;
  std::optional<Time> ExpiresAfter;
  std::optional<std::string> Name;
  // An optional holding an empty string counts as set and makes a filter on an empty status. Leave
  // it without a value to get every status.
  std::optional<CertificateListItemStatus> Status;
  std::optional<KsefCertificateType> Type;

  template <class V> void Fields(V &v)
  {
    v.Name("QueryCertificatesRequest");
    v.Opt("certificateSerialNumber", CertificateSerialNumber);
    v.Opt("expiresAfter", ExpiresAfter);
    v.Opt("name", Name);
    v.Opt("status", Status);
    v.Opt("type", Type);
  }
};

struct CertificateSubjectIdentifier
{
  CertificateSubjectIdentifierType Type;
  std::string Value;

  template <class V> void Fields(V &v)
  {
    v.Name("CertificateSubjectIdentifier");
    v.Req("type", Type);
    v.Req("value", Value);
  }
};

// Describes a certificate without its bytes; CertificateSerialNumber is the value to put into
// RetrieveCertificatesRequest to fetch them.
struct CertificateListItem
{
  std::string CertificateSerialNumber;
  std::string CommonName;
  std::optional<Time> LastUseDate;
  std::string Name;
  Time RequestDate;
  CertificateListItemStatus Status;
  CertificateSubjectIdentifier SubjectIdentifier;
  KsefCertificateType Type;
  Time ValidFrom;
  Time ValidTo;

  template <class V> void Fields(V &v)
  {
    v.Name("CertificateListItem");
    v.Req("certificateSerialNumber", CertificateSerialNumber);
    v.Req("commonName", CommonName);
    v.Opt("lastUseDate", LastUseDate);
    v.Req("name", Name);
    v.Req("requestDate", RequestDate);
    v.Req("status", Status);
    v.Req("subjectIdentifier", SubjectIdentifier);
    v.Req("type", Type);
    v.Req("validFrom", ValidFrom);
    v.Req("validTo", ValidTo);
  }
};

struct QueryCertificatesResponse
{
  std::optional<std::vector<CertificateListItem>> Certificates;
  bool HasMore{};

  template <class V> void Fields(V &v)
  {
    v.Name("QueryCertificatesResponse");
    v.Req("certificates", Certificates);
    v.Req("hasMore", HasMore);
  }
};

struct RetrieveCertificatesRequest
{
  // Give the optional a vector before adding serial numbers, for example with emplace; a
  // default-made request would carry null.
  std::optional<std::vector<std::string>> CertificateSerialNumbers;

  template <class V> void Fields(V &v)
  {
    v.Name("RetrieveCertificatesRequest");
    v.Req("certificateSerialNumbers", CertificateSerialNumbers);
  }
};

struct RetrieveCertificatesListItem
{
  // Can be null even when the entry is there, so test it before decoding. Match entries to the
  // request by CertificateSerialNumber and not by position.
  std::optional<Bytes> Certificate;
  std::string CertificateName;
  std::string CertificateSerialNumber;
  KsefCertificateType CertificateType;

  template <class V> void Fields(V &v)
  {
    v.Name("RetrieveCertificatesListItem");
    v.Req("certificate", Certificate);
    v.Req("certificateName", CertificateName);
    v.Req("certificateSerialNumber", CertificateSerialNumber);
    v.Req("certificateType", CertificateType);
  }
};

// Has no field for serial numbers that were not found, so compare the entries with the numbers
// asked for.
struct RetrieveCertificatesResponse
{
  std::optional<std::vector<RetrieveCertificatesListItem>> Certificates;

  template <class V> void Fields(V &v)
  {
    v.Name("RetrieveCertificatesResponse");
    v.Req("certificates", Certificates);
  }
};

} // namespace ksef2api
