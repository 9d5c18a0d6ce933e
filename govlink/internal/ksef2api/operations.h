/*
 * Splits the client into two layers. In the raw layer, path values, parameters and a body go
 * through a builder into an HttpRequest, the editors then work on it, and the Doer sends it and
 * yields an undecoded HttpResponse. The typed layer holds a raw client behind ClientInterface and
 * turns that reply into a record with optional fields for the declared statuses. A caller
 * therefore checks two things in turn: the Result, for a failed exchange, and then the status code
 * and typed fields, for what the service answered. Builders and decoders are free functions and
 * can be used without a client.
 */
#pragma once

// The typed REST client of the KSeF 2.0 API: for each of its 23 operations
// a request builder, a method of the raw client, a typed method and a reply
// decoder, all made by the same rules. Every HTTP reply comes back as a
// response record, whatever its status; only a failure to build or send the
// request, to read the reply or to decode a declared reply is an error.

#include "internal/ksef2api/client_http.h"
#include "internal/ksef2api/records.h"

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ksef2api {

using Editors = std::vector<RequestEditorFn>;

// ---- parameter records (fields in the order they are sent) -------------------

struct PostAuthXadesSignatureParams
{
  // The optional keeps "not given" apart from an explicit false. An optional that holds false
  // still counts as true in a condition, so test has_value() and the value separately.
  std::optional<bool> VerifyCertificateChain;
};

// Moving a member here changes the order in which the values are sent, and also what a positional
// initialiser means.
struct GetSessionsParams
{
  std::optional<std::int32_t> PageSize;
  // The type is written with its namespace because the member has the same name; unqualified, the
  // name would change its meaning inside the class. Not being optional, it has a place in every
  // record that is passed.
  ksef2api::SessionType SessionType; // required
  std::optional<std::string> ReferenceNumber;
  // The two ends of a date range are optional on their own, so a range can stay open on one side:
  // DateCreatedFrom alone sets a lower end and no upper one. The closing and modification ranges
  // below work alike.
  std::optional<Time> DateCreatedFrom;
  std::optional<Time> DateCreatedTo;
  std::optional<Time> DateClosedFrom;
  std::optional<Time> DateClosedTo;
  std::optional<Time> DateModifiedFrom;
  std::optional<Time> DateModifiedTo;
  // An absent list and a present but empty one are different values here, so leave the field unset
  // when no status filter is meant.
  std::optional<std::vector<CommonSessionStatus>> Statuses;
  // As a header it is no part of the query string, so it has to be handled apart from the ten
  // fields above.
  std::optional<std::string> XContinuationToken; // header "x-continuation-token"
};

struct GetSessionsReferenceNumberInvoicesParams
{
  std::optional<std::int32_t> PageSize;
  std::optional<std::string> XContinuationToken; // header "x-continuation-token"
};

// Has the same fields as the record above but is a type of its own, so the compiler refuses the
// parameters of one listing in a call to the other. A field added to one has to be added to the
// other by hand.
struct GetSessionsReferenceNumberInvoicesFailedParams
{
  std::optional<std::int32_t> PageSize;
  std::optional<std::string> XContinuationToken; // header "x-continuation-token"
};

// Pages by offset and size, where the session listings above use a size and a continuation token;
// a paging loop written for one kind does not fit the other.
struct PostInvoicesQueryMetadataParams
{
  std::optional<ksef2api::SortOrder> SortOrder;
  std::optional<std::int32_t> PageOffset;
  std::optional<std::int32_t> PageSize;
};

// PageSize stands before PageOffset here, the other way round than in
// PostInvoicesQueryMetadataParams. Both are optional 32-bit integers, so a positional initialiser
// in the wrong order still compiles: {10, 0} means size 10 at offset 0, while {0, 10} means size 0
// at offset 10.
struct PostCertificatesQueryParams
{
  std::optional<std::int32_t> PageSize;
  std::optional<std::int32_t> PageOffset;
};

// ---- response records ------------------------------------------------------------

// What every operation declares: the body, the reply and the four error
// records of 400 and 429. At most one typed field of a record is set.
struct ResponseBase
{
  // Filled for undeclared statuses too, so when no typed field is set the answer can still be read
  // here, for instance by handing it to ProblemText.
  std::string Body;          // the whole reply body
  // Once a record has been decoded, do not read HTTPResponse.Body: its content has been moved
  // away.
  HttpResponse HTTPResponse; // status and headers; its Body moved to Body above
  // A 400 has two declared forms, so code that handles it must look at this field and the next
  // one. The same holds for the 429 pair below.
  std::optional<ExceptionResponse> JSON400;
  std::optional<BadRequestProblemDetails> ApplicationproblemJSON400;
  std::optional<TooManyRequestsResponse> JSON429;
  std::optional<TooManyRequestsProblemDetails> ApplicationproblemJSON429;

  // The reply's status code, 0 when there is none.
  int StatusCode() const { return HTTPResponse.StatusCode; }
  // The reference points into this record and must not outlive it; one kept from a temporary
  // record is left dangling.
  const std::string &Status() const { return HTTPResponse.Status; }
};

// Declared by the operations that need authorization.
struct AuthProblems
{
  // This struct does not derive from ResponseBase, so a record that takes both bases still has a
  // single Body and HTTPResponse, and their names stay unambiguous.
  std::optional<UnauthorizedProblemDetails> ApplicationproblemJSON401;
  // 401 and 403 are declared in the problem form alone, so there is no second field to check as
  // there is for 400 and 429.
  std::optional<ForbiddenProblemDetails> ApplicationproblemJSON403;
};

// Without the AuthProblems base, a 401 or 403 has no typed field here and shows itself through the
// status code and Body.
struct PostAuthChallengeResponse : ResponseBase
{
  std::optional<AuthenticationChallengeResponse> JSON200;
};
// Success is a 202, which in HTTP means accepted and not yet finished. The outcome is a separate
// question, answered by the status record of GetAuthReferenceNumber.
struct PostAuthXadesSignatureResponse : ResponseBase
{
  std::optional<AuthenticationInitResponse> JSON202;
};
struct GetAuthReferenceNumberResponse : ResponseBase, AuthProblems
{
  std::optional<AuthenticationOperationStatusResponse> JSON200;
  // This is the one record with a typed 410; in the other operations such a reply leaves the typed
  // fields unset.
  std::optional<GoneProblemDetails> ApplicationproblemJSON410;
};
struct PostAuthTokenRedeemResponse : ResponseBase, AuthProblems
{
  std::optional<AuthenticationTokensResponse> JSON200;
};
struct PostAuthTokenRefreshResponse : ResponseBase, AuthProblems
{
  std::optional<AuthenticationTokenRefreshResponse> JSON200;
};
// No success record is declared, so success has to be read from StatusCode(). A record with no
// typed field set is therefore no sign of failure here.
struct DeleteAuthSessionsCurrentResponse : ResponseBase, AuthProblems
{
};
struct GetSecurityPublicKeyCertificatesResponse : ResponseBase
{
  // The optional can be set and still hold an empty list. SavePublicKeys answers an empty list
  // with an error, so the two cases need separate handling.
  std::optional<std::vector<PublicKeyCertificate>> JSON200;
};
struct PostSessionsOnlineResponse : ResponseBase, AuthProblems
{
  // Opening a session is the one operation whose success record belongs to 201; a check for 200
  // would miss it.
  std::optional<OpenOnlineSessionResponse> JSON201;
};
// As with DeleteAuthSessionsCurrentResponse, there is no success record and the status code alone
// tells whether the close was accepted.
struct PostSessionsOnlineReferenceNumberCloseResponse : ResponseBase, AuthProblems
{
};
struct PostSessionsOnlineReferenceNumberInvoicesResponse : ResponseBase, AuthProblems
{
  // A 202 says that the invoice was taken in, not that it was processed. Its later state comes
  // from the operation that takes both the session's and the invoice's reference number.
  std::optional<SendInvoiceResponse> JSON202;
};
struct GetSessionsResponse : ResponseBase, AuthProblems
{
  std::optional<SessionsQueryResponse> JSON200;
};
struct GetSessionsReferenceNumberResponse : ResponseBase, AuthProblems
{
  std::optional<SessionStatusResponse> JSON200;
};
struct GetSessionsReferenceNumberInvoicesResponse : ResponseBase, AuthProblems
{
  std::optional<SessionInvoicesResponse> JSON200;
};
struct GetSessionsReferenceNumberInvoicesFailedResponse : ResponseBase, AuthProblems
{
  // Shares its payload type with the full invoice listing, so one routine can walk the results of
  // both, though the surrounding records remain distinct types.
  std::optional<SessionInvoicesResponse> JSON200;
};
struct GetSessionsReferenceNumberInvoicesInvoiceReferenceNumberResponse : ResponseBase, AuthProblems
{
  std::optional<SessionInvoiceStatusResponse> JSON200;
};
struct GetSessionsReferenceNumberInvoicesInvoiceReferenceNumberUpoResponse : ResponseBase,
                                                                             AuthProblems
{
  // Held as text and not as a decoded record, so a caller that needs values from the document has
  // to parse the XML itself.
  std::optional<std::string> XML200; // the UPO document, whole
};
struct GetInvoicesKsefKsefNumberResponse : ResponseBase, AuthProblems
{
  // The success reply is XML, while the declared errors of the same operation are the records in
  // the two bases. Code that reads this reply has to be ready for both kinds.
  std::optional<std::string> XML200; // the invoice document, whole
};
struct PostInvoicesQueryMetadataResponse : ResponseBase, AuthProblems
{
  std::optional<QueryInvoicesMetadataResponse> JSON200;
};
struct GetCertificatesLimitsResponse : ResponseBase, AuthProblems
{
  std::optional<CertificateLimitsResponse> JSON200;
};
struct GetCertificatesEnrollmentsDataResponse : ResponseBase, AuthProblems
{
  std::optional<CertificateEnrollmentDataResponse> JSON200;
};
struct PostCertificatesEnrollmentsResponse : ResponseBase, AuthProblems
{
  // Again a 202: the enrollment request was accepted, which does not yet mean that a certificate
  // exists.
  std::optional<EnrollCertificateResponse> JSON202;
};
struct PostCertificatesQueryResponse : ResponseBase, AuthProblems
{
  std::optional<QueryCertificatesResponse> JSON200;
};
struct PostCertificatesRetrieveResponse : ResponseBase, AuthProblems
{
  std::optional<RetrieveCertificatesResponse> JSON200;
};

// ---- request builders --------------------------------------------------------------
// server: the service address; path values in path order; then the
// parameter record (std::nullopt: none, so no query at all), then the body.

Result<HttpRequest> NewPostAuthChallengeRequest(std::string_view server);
// A builder gets neither a Context nor editors, so what it returns has not been sent and carries
// no authorization yet. contentType and body are both string_view, so swapping them still
// compiles.
Result<HttpRequest>
NewPostAuthXadesSignatureRequestWithBody(std::string_view server,
                                         const std::optional<PostAuthXadesSignatureParams> &params,
                                         std::string_view contentType, std::string_view body);
// This reference number belongs to an authentication operation, while in the session builders
// below it names a session. Both are plain text, so the caller alone keeps them apart.
Result<HttpRequest> NewGetAuthReferenceNumberRequest(std::string_view server,
                                                     std::string_view referenceNumber);
Result<HttpRequest> NewPostAuthTokenRedeemRequest(std::string_view server);
Result<HttpRequest> NewPostAuthTokenRefreshRequest(std::string_view server);
Result<HttpRequest> NewDeleteAuthSessionsCurrentRequest(std::string_view server);
Result<HttpRequest> NewGetSecurityPublicKeyCertificatesRequest(std::string_view server);
// The record form leaves the caller no choice of content type. The WithBody form below takes bytes
// that are already encoded, together with their type.
Result<HttpRequest> NewPostSessionsOnlineRequest(std::string_view server,
                                                 const OpenOnlineSessionRequest &body);
Result<HttpRequest> NewPostSessionsOnlineRequestWithBody(std::string_view server,
                                                         std::string_view contentType,
                                                         std::string_view body);
Result<HttpRequest>
NewPostSessionsOnlineReferenceNumberCloseRequest(std::string_view server,
                                                 std::string_view referenceNumber);
// This operation is declared in the WithBody form alone, so the caller must encode the invoice
// payload before building the request.
Result<HttpRequest> NewPostSessionsOnlineReferenceNumberInvoicesRequestWithBody(
    std::string_view server, std::string_view referenceNumber, std::string_view contentType,
    std::string_view body);
// With std::nullopt there is no query at all, so even the required SessionType is not sent. Pass a
// record whenever the filter matters.
Result<HttpRequest> NewGetSessionsRequest(std::string_view server,
                                          const std::optional<GetSessionsParams> &params);
Result<HttpRequest> NewGetSessionsReferenceNumberRequest(std::string_view server,
                                                         std::string_view referenceNumber);
// The inputs end up in three places of the request: the reference number in the path, PageSize in
// the query and the continuation token in a header.
Result<HttpRequest> NewGetSessionsReferenceNumberInvoicesRequest(
    std::string_view server, std::string_view referenceNumber,
    const std::optional<GetSessionsReferenceNumberInvoicesParams> &params);
Result<HttpRequest> NewGetSessionsReferenceNumberInvoicesFailedRequest(
    std::string_view server, std::string_view referenceNumber,
    const std::optional<GetSessionsReferenceNumberInvoicesFailedParams> &params);
// The session's reference comes first and the invoice's second. Both are string_view, so swapped
// arguments compile and address a different path.
Result<HttpRequest> NewGetSessionsReferenceNumberInvoicesInvoiceReferenceNumberRequest(
    std::string_view server, std::string_view referenceNumber,
    std::string_view invoiceReferenceNumber);
Result<HttpRequest> NewGetSessionsReferenceNumberInvoicesInvoiceReferenceNumberUpoRequest(
    std::string_view server, std::string_view referenceNumber,
    std::string_view invoiceReferenceNumber);
// The KSeF number alone addresses the invoice; unlike the builders above, this one needs no
// session reference.
Result<HttpRequest> NewGetInvoicesKsefKsefNumberRequest(std::string_view server,
                                                        std::string_view ksefNumber);
// Paging and sorting sit in params, apart from the body, so the next page can be asked for with
// the same body bytes and a changed PageOffset.
Result<HttpRequest> NewPostInvoicesQueryMetadataRequestWithBody(
    std::string_view server, const std::optional<PostInvoicesQueryMetadataParams> &params,
    std::string_view contentType, std::string_view body);
Result<HttpRequest> NewGetCertificatesLimitsRequest(std::string_view server);
Result<HttpRequest> NewGetCertificatesEnrollmentsDataRequest(std::string_view server);
Result<HttpRequest> NewPostCertificatesEnrollmentsRequest(std::string_view server,
                                                          const EnrollCertificateRequest &body);
Result<HttpRequest> NewPostCertificatesEnrollmentsRequestWithBody(std::string_view server,
                                                                  std::string_view contentType,
                                                                  std::string_view body);
Result<HttpRequest>
NewPostCertificatesQueryRequest(std::string_view server,
                                const std::optional<PostCertificatesQueryParams> &params,
                                const QueryCertificatesRequest &body);
// params comes before the content type and body, as in the record form above. Leaving it out as
// std::nullopt sends neither page size nor offset and leaves paging to the service.
Result<HttpRequest>
NewPostCertificatesQueryRequestWithBody(std::string_view server,
                                        const std::optional<PostCertificatesQueryParams> &params,
                                        std::string_view contentType, std::string_view body);
Result<HttpRequest> NewPostCertificatesRetrieveRequest(std::string_view server,
                                                       const RetrieveCertificatesRequest &body);
Result<HttpRequest> NewPostCertificatesRetrieveRequestWithBody(std::string_view server,
                                                               std::string_view contentType,
                                                               std::string_view body);

// ---- reply decoders ----------------------------------------------------------------

Result<PostAuthChallengeResponse> ParsePostAuthChallengeResponse(HttpResponse rsp);
// Takes the response by value because its body is moved into the record. A caller that has no more
// use for the response should pass it with std::move and so avoid copying the body.
Result<PostAuthXadesSignatureResponse> ParsePostAuthXadesSignatureResponse(HttpResponse rsp);
// When a declared reply cannot be decoded, the Result holds an error in place of the record, so
// the caller has neither status code nor Body to look at. Use the raw operation where the bytes
// are needed in that case too.
Result<GetAuthReferenceNumberResponse> ParseGetAuthReferenceNumberResponse(HttpResponse rsp);
Result<PostAuthTokenRedeemResponse> ParsePostAuthTokenRedeemResponse(HttpResponse rsp);
Result<PostAuthTokenRefreshResponse> ParsePostAuthTokenRefreshResponse(HttpResponse rsp);
// There is no success record to fill here, but the declared error replies still have to be
// decoded, so this can fail as well.
Result<DeleteAuthSessionsCurrentResponse> ParseDeleteAuthSessionsCurrentResponse(HttpResponse rsp);
Result<GetSecurityPublicKeyCertificatesResponse>
ParseGetSecurityPublicKeyCertificatesResponse(HttpResponse rsp);
Result<PostSessionsOnlineResponse> ParsePostSessionsOnlineResponse(HttpResponse rsp);
Result<PostSessionsOnlineReferenceNumberCloseResponse>
ParsePostSessionsOnlineReferenceNumberCloseResponse(HttpResponse rsp);
Result<PostSessionsOnlineReferenceNumberInvoicesResponse>
ParsePostSessionsOnlineReferenceNumberInvoicesResponse(HttpResponse rsp);
Result<GetSessionsResponse> ParseGetSessionsResponse(HttpResponse rsp);
Result<GetSessionsReferenceNumberResponse>
ParseGetSessionsReferenceNumberResponse(HttpResponse rsp);
Result<GetSessionsReferenceNumberInvoicesResponse>
ParseGetSessionsReferenceNumberInvoicesResponse(HttpResponse rsp);
Result<GetSessionsReferenceNumberInvoicesFailedResponse>
ParseGetSessionsReferenceNumberInvoicesFailedResponse(HttpResponse rsp);
Result<GetSessionsReferenceNumberInvoicesInvoiceReferenceNumberResponse>
ParseGetSessionsReferenceNumberInvoicesInvoiceReferenceNumberResponse(HttpResponse rsp);
Result<GetSessionsReferenceNumberInvoicesInvoiceReferenceNumberUpoResponse>
ParseGetSessionsReferenceNumberInvoicesInvoiceReferenceNumberUpoResponse(HttpResponse rsp);
Result<GetInvoicesKsefKsefNumberResponse> ParseGetInvoicesKsefKsefNumberResponse(HttpResponse rsp);
Result<PostInvoicesQueryMetadataResponse> ParsePostInvoicesQueryMetadataResponse(HttpResponse rsp);
Result<GetCertificatesLimitsResponse> ParseGetCertificatesLimitsResponse(HttpResponse rsp);
Result<GetCertificatesEnrollmentsDataResponse>
ParseGetCertificatesEnrollmentsDataResponse(HttpResponse rsp);
Result<PostCertificatesEnrollmentsResponse>
ParsePostCertificatesEnrollmentsResponse(HttpResponse rsp);
Result<PostCertificatesQueryResponse> ParsePostCertificatesQueryResponse(HttpResponse rsp);
Result<PostCertificatesRetrieveResponse> ParsePostCertificatesRetrieveResponse(HttpResponse rsp);

// A well-formed XML document up to the end of its root element, in UTF-8.
Status CheckXmlDocument(std::string_view body);

// The service's own account in a reply body of any status, as compact JSON:
// the title, status and detail of a problem record, else its exception
// record; nothing when the body holds neither.
std::optional<std::string> ProblemText(std::string_view body);

// ---- raw client ----------------------------------------------------------------------

class ClientInterface
{
public:
  // Lets an implementation be destroyed through a pointer to this interface.
  virtual ~ClientInterface() = default;
  // Default arguments of a virtual method follow the static type of the caller's pointer, not the
  // object. Client repeats the same {} in its overrides so that a call through either type means
  // the same; change a default in both places.
  virtual Result<HttpResponse> DeleteAuthSessionsCurrent(const Context &ctx,
                                                         const Editors &editors = {}) = 0;
  virtual Result<HttpResponse> GetAuthReferenceNumber(const Context &ctx,
                                                      std::string_view referenceNumber,
                                                      const Editors &editors = {}) = 0;
  virtual Result<HttpResponse> GetCertificatesEnrollmentsData(const Context &ctx,
                                                              const Editors &editors = {}) = 0;
  virtual Result<HttpResponse> GetCertificatesLimits(const Context &ctx,
                                                     const Editors &editors = {}) = 0;
  virtual Result<HttpResponse> GetInvoicesKsefKsefNumber(const Context &ctx,
                                                         std::string_view ksefNumber,
                                                         const Editors &editors = {}) = 0;
  virtual Result<HttpResponse> GetSecurityPublicKeyCertificates(const Context &ctx,
                                                                const Editors &editors = {}) = 0;
  // params has no default value, so a caller who wants no query must say so by writing
  // std::nullopt.
  virtual Result<HttpResponse> GetSessions(const Context &ctx,
                                           const std::optional<GetSessionsParams> &params,
                                           const Editors &editors = {}) = 0;
  virtual Result<HttpResponse> GetSessionsReferenceNumber(const Context &ctx,
                                                          std::string_view referenceNumber,
                                                          const Editors &editors = {}) = 0;
  virtual Result<HttpResponse> GetSessionsReferenceNumberInvoices(
      const Context &ctx, std::string_view referenceNumber,
      const std::optional<GetSessionsReferenceNumberInvoicesParams> &params,
      const Editors &editors = {}) = 0;
  virtual Result<HttpResponse> GetSessionsReferenceNumberInvoicesFailed(
      const Context &ctx, std::string_view referenceNumber,
      const std::optional<GetSessionsReferenceNumberInvoicesFailedParams> &params,
      const Editors &editors = {}) = 0;
  virtual Result<HttpResponse> GetSessionsReferenceNumberInvoicesInvoiceReferenceNumber(
      const Context &ctx, std::string_view referenceNumber, std::string_view invoiceReferenceNumber,
      const Editors &editors = {}) = 0;
  virtual Result<HttpResponse> GetSessionsReferenceNumberInvoicesInvoiceReferenceNumberUpo(
      const Context &ctx, std::string_view referenceNumber, std::string_view invoiceReferenceNumber,
      const Editors &editors = {}) = 0;
  virtual Result<HttpResponse> PostAuthChallenge(const Context &ctx,
                                                 const Editors &editors = {}) = 0;
  virtual Result<HttpResponse> PostAuthTokenRedeem(const Context &ctx,
                                                   const Editors &editors = {}) = 0;
  virtual Result<HttpResponse> PostAuthTokenRefresh(const Context &ctx,
                                                    const Editors &editors = {}) = 0;
  // contentType and body are views that own nothing; the caller's buffers must stay alive until
  // the call returns.
  virtual Result<HttpResponse> PostAuthXadesSignatureWithBody(
      const Context &ctx, const std::optional<PostAuthXadesSignatureParams> &params,
      std::string_view contentType, std::string_view body, const Editors &editors = {}) = 0;
  // The interface offers the record form alone for this operation. Bytes encoded elsewhere need
  // NewPostCertificatesEnrollmentsRequestWithBody, and a request built that way does not pass
  // through the client's editors by itself.
  virtual Result<HttpResponse> PostCertificatesEnrollments(const Context &ctx,
                                                           const EnrollCertificateRequest &body,
                                                           const Editors &editors = {}) = 0;
  virtual Result<HttpResponse>
  PostCertificatesQuery(const Context &ctx,
                        const std::optional<PostCertificatesQueryParams> &params,
                        const QueryCertificatesRequest &body, const Editors &editors = {}) = 0;
  virtual Result<HttpResponse> PostCertificatesRetrieve(const Context &ctx,
                                                        const RetrieveCertificatesRequest &body,
                                                        const Editors &editors = {}) = 0;
  virtual Result<HttpResponse> PostInvoicesQueryMetadataWithBody(
      const Context &ctx, const std::optional<PostInvoicesQueryMetadataParams> &params,
      std::string_view contentType, std::string_view body, const Editors &editors = {}) = 0;
  virtual Result<HttpResponse> PostSessionsOnline(const Context &ctx,
                                                  const OpenOnlineSessionRequest &body,
                                                  const Editors &editors = {}) = 0;
  // There is no body to send; the path value alone names the session to be closed, so a wrong
  // reference number closes a different one or fails.
  virtual Result<HttpResponse>
  PostSessionsOnlineReferenceNumberClose(const Context &ctx, std::string_view referenceNumber,
                                         const Editors &editors = {}) = 0;
  // An error can also arise while the reply is being read, when the service may already have taken
  // the invoice. Repeating the call blindly after an error can therefore submit it twice.
  virtual Result<HttpResponse> PostSessionsOnlineReferenceNumberInvoicesWithBody(
      const Context &ctx, std::string_view referenceNumber, std::string_view contentType,
      std::string_view body, const Editors &editors = {}) = 0;
};

// Declared ahead because ClientOption needs the name for its Client reference before the class
// itself appears.
class Client;
using ClientOption = std::function<Status(Client &)>;

// The fields are public because options are plain functions over a Client reference and set up the
// client through them. The class holds no lock, so settle the fields before sharing a client
// between threads.
class Client : public ClientInterface
{
public:
  // Code that assigns a new address directly has to keep the trailing slash itself.
  std::string Server;                    // always ends with "/"
  // Held by shared ownership, so several clients can use one doer, which lives until the last
  // owner lets go of it.
  std::shared_ptr<HttpRequestDoer> Doer; // every request goes through it
  // Because a call's own editors run later, they see what these have set and can replace it: with
  // A here and B passed to the call, the order is A, then B.
  Editors RequestEditors;                // applied before each call's own editors

  Result<HttpResponse> DeleteAuthSessionsCurrent(const Context &ctx,
                                                 const Editors &editors = {}) override;
  // The override keyword makes the compiler reject a signature that has drifted from
  // ClientInterface, so a new parameter has to be added in both classes together.
  Result<HttpResponse> GetAuthReferenceNumber(const Context &ctx, std::string_view referenceNumber,
                                              const Editors &editors = {}) override;
  Result<HttpResponse> GetCertificatesEnrollmentsData(const Context &ctx,
                                                      const Editors &editors = {}) override;
  Result<HttpResponse> GetCertificatesLimits(const Context &ctx,
                                             const Editors &editors = {}) override;
  Result<HttpResponse> GetInvoicesKsefKsefNumber(const Context &ctx, std::string_view ksefNumber,
                                                 const Editors &editors = {}) override;
  Result<HttpResponse> GetSecurityPublicKeyCertificates(const Context &ctx,
                                                        const Editors &editors = {}) override;
  Result<HttpResponse> GetSessions(const Context &ctx,
                                   const std::optional<GetSessionsParams> &params,
                                   const Editors &editors = {}) override;
  Result<HttpResponse> GetSessionsReferenceNumber(const Context &ctx,
                                                  std::string_view referenceNumber,
                                                  const Editors &editors = {}) override;
  Result<HttpResponse> GetSessionsReferenceNumberInvoices(
      const Context &ctx, std::string_view referenceNumber,
      const std::optional<GetSessionsReferenceNumberInvoicesParams> &params,
      const Editors &editors = {}) override;
  Result<HttpResponse> GetSessionsReferenceNumberInvoicesFailed(
      const Context &ctx, std::string_view referenceNumber,
      const std::optional<GetSessionsReferenceNumberInvoicesFailedParams> &params,
      const Editors &editors = {}) override;
  Result<HttpResponse> GetSessionsReferenceNumberInvoicesInvoiceReferenceNumber(
      const Context &ctx, std::string_view referenceNumber, std::string_view invoiceReferenceNumber,
      const Editors &editors = {}) override;
  Result<HttpResponse> GetSessionsReferenceNumberInvoicesInvoiceReferenceNumberUpo(
      const Context &ctx, std::string_view referenceNumber, std::string_view invoiceReferenceNumber,
      const Editors &editors = {}) override;
  Result<HttpResponse> PostAuthChallenge(const Context &ctx, const Editors &editors = {}) override;
  Result<HttpResponse> PostAuthTokenRedeem(const Context &ctx,
                                           const Editors &editors = {}) override;
  Result<HttpResponse> PostAuthTokenRefresh(const Context &ctx,
                                            const Editors &editors = {}) override;
  Result<HttpResponse> PostAuthXadesSignatureWithBody(
      const Context &ctx, const std::optional<PostAuthXadesSignatureParams> &params,
      std::string_view contentType, std::string_view body, const Editors &editors = {}) override;
  Result<HttpResponse> PostCertificatesEnrollments(const Context &ctx,
                                                   const EnrollCertificateRequest &body,
                                                   const Editors &editors = {}) override;
  Result<HttpResponse>
  PostCertificatesQuery(const Context &ctx,
                        const std::optional<PostCertificatesQueryParams> &params,
                        const QueryCertificatesRequest &body, const Editors &editors = {}) override;
  Result<HttpResponse> PostCertificatesRetrieve(const Context &ctx,
                                                const RetrieveCertificatesRequest &body,
                                                const Editors &editors = {}) override;
  Result<HttpResponse> PostInvoicesQueryMetadataWithBody(
      const Context &ctx, const std::optional<PostInvoicesQueryMetadataParams> &params,
      std::string_view contentType, std::string_view body, const Editors &editors = {}) override;
  Result<HttpResponse> PostSessionsOnline(const Context &ctx, const OpenOnlineSessionRequest &body,
                                          const Editors &editors = {}) override;
  Result<HttpResponse> PostSessionsOnlineReferenceNumberClose(const Context &ctx,
                                                              std::string_view referenceNumber,
                                                              const Editors &editors = {}) override;
  Result<HttpResponse> PostSessionsOnlineReferenceNumberInvoicesWithBody(
      const Context &ctx, std::string_view referenceNumber, std::string_view contentType,
      std::string_view body, const Editors &editors = {}) override;

private:
  // Takes the builder's Result and not a bare request, so a raw method can hand on a failed build
  // without opening it, and that failure can be reported from one place.
  Result<HttpResponse> Send(const Context &ctx, Result<HttpRequest> request,
                            const Editors &editors);
};

// A client over the server address ("/" appended when missing). Options
// run in order; the first failing one ends construction. Without a doer
// from an option, NewHttpsDoer() with its default settings is used.
Result<std::shared_ptr<Client>> NewClient(std::string server,
                                          const std::vector<ClientOption> &options = {});
// This is how a caller supplies its own transport, such as a stub in a test. The option holds a
// share of the doer, so the caller may drop its own pointer.
ClientOption WithHTTPClient(std::shared_ptr<HttpRequestDoer> doer);
// Use this for the editor from CreateAuthorizationEditor when the client's calls are to carry a
// token. That editor received its token by value, so a refreshed token needs a new editor;
// changing the caller's string has no effect.
ClientOption WithRequestEditorFn(RequestEditorFn editor);

// The service layer's bearer-token editor: sets "Authorization" to
// "Bearer <token>"; an empty token fails the call before it is sent.
RequestEditorFn CreateAuthorizationEditor(std::string token);

// ---- typed client ------------------------------------------------------------------

class ClientWithResponses
{
public:
  // Accepts any implementation of ClientInterface, so a test double can take the place of Client.
  // It is explicit so that a raw pointer does not turn into a typed client unnoticed.
  explicit ClientWithResponses(std::shared_ptr<ClientInterface> raw) : Raw(std::move(raw)) {}

  // The raw client is a member and not a base class, so its methods are reached as
  // Raw->GetSessions(...). Shared ownership keeps it alive at least as long as this object.
  std::shared_ptr<ClientInterface> Raw; // the raw operations stay callable

  // A Result with a value says that a reply came, not that the session has ended: a 401 also
  // arrives as a value. Check StatusCode() first.
  Result<DeleteAuthSessionsCurrentResponse>
  DeleteAuthSessionsCurrentWithResponse(const Context &ctx, const Editors &editors = {});
  // Reports the state at the time of the call. A caller that waits for the authentication to
  // finish has to ask again itself, and should be ready for the 410 that this operation declares.
  Result<GetAuthReferenceNumberResponse>
  GetAuthReferenceNumberWithResponse(const Context &ctx, std::string_view referenceNumber,
                                     const Editors &editors = {});
  Result<GetCertificatesEnrollmentsDataResponse>
  GetCertificatesEnrollmentsDataWithResponse(const Context &ctx, const Editors &editors = {});
  Result<GetCertificatesLimitsResponse>
  GetCertificatesLimitsWithResponse(const Context &ctx, const Editors &editors = {});
  Result<GetInvoicesKsefKsefNumberResponse>
  GetInvoicesKsefKsefNumberWithResponse(const Context &ctx, std::string_view ksefNumber,
                                        const Editors &editors = {});
  Result<GetSecurityPublicKeyCertificatesResponse>
  GetSecurityPublicKeyCertificatesWithResponse(const Context &ctx, const Editors &editors = {});
  // One call fetches one page. To go on, repeat it with the same filters and with
  // XContinuationToken filled in.
  Result<GetSessionsResponse>
  GetSessionsWithResponse(const Context &ctx, const std::optional<GetSessionsParams> &params,
                          const Editors &editors = {});
  Result<GetSessionsReferenceNumberResponse>
  GetSessionsReferenceNumberWithResponse(const Context &ctx, std::string_view referenceNumber,
                                         const Editors &editors = {});
  Result<GetSessionsReferenceNumberInvoicesResponse> GetSessionsReferenceNumberInvoicesWithResponse(
      const Context &ctx, std::string_view referenceNumber,
      const std::optional<GetSessionsReferenceNumberInvoicesParams> &params,
      const Editors &editors = {});
  Result<GetSessionsReferenceNumberInvoicesFailedResponse>
  GetSessionsReferenceNumberInvoicesFailedWithResponse(
      const Context &ctx, std::string_view referenceNumber,
      const std::optional<GetSessionsReferenceNumberInvoicesFailedParams> &params,
      const Editors &editors = {});
  Result<GetSessionsReferenceNumberInvoicesInvoiceReferenceNumberResponse>
  GetSessionsReferenceNumberInvoicesInvoiceReferenceNumberWithResponse(
      const Context &ctx, std::string_view referenceNumber, std::string_view invoiceReferenceNumber,
      const Editors &editors = {});
  Result<GetSessionsReferenceNumberInvoicesInvoiceReferenceNumberUpoResponse>
  GetSessionsReferenceNumberInvoicesInvoiceReferenceNumberUpoWithResponse(
      const Context &ctx, std::string_view referenceNumber, std::string_view invoiceReferenceNumber,
      const Editors &editors = {});
  Result<PostAuthChallengeResponse> PostAuthChallengeWithResponse(const Context &ctx,
                                                                  const Editors &editors = {});
  // The signature has no place for a token, so the credential must come from an editor. Where it
  // differs from the one the client normally uses, pass it in this call's own editors; the refresh
  // below is alike.
  Result<PostAuthTokenRedeemResponse> PostAuthTokenRedeemWithResponse(const Context &ctx,
                                                                      const Editors &editors = {});
  Result<PostAuthTokenRefreshResponse>
  PostAuthTokenRefreshWithResponse(const Context &ctx, const Editors &editors = {});
  // The two suffixes mean different things: WithBody marks the form that takes encoded bytes, and
  // WithResponse marks the decoded reply.
  Result<PostAuthXadesSignatureResponse> PostAuthXadesSignatureWithBodyWithResponse(
      const Context &ctx, const std::optional<PostAuthXadesSignatureParams> &params,
      std::string_view contentType, std::string_view body, const Editors &editors = {});
  Result<PostCertificatesEnrollmentsResponse>
  PostCertificatesEnrollmentsWithResponse(const Context &ctx, const EnrollCertificateRequest &body,
                                          const Editors &editors = {});
  Result<PostCertificatesQueryResponse> PostCertificatesQueryWithResponse(
      const Context &ctx, const std::optional<PostCertificatesQueryParams> &params,
      const QueryCertificatesRequest &body, const Editors &editors = {});
  Result<PostCertificatesRetrieveResponse>
  PostCertificatesRetrieveWithResponse(const Context &ctx, const RetrieveCertificatesRequest &body,
                                       const Editors &editors = {});
  Result<PostInvoicesQueryMetadataResponse> PostInvoicesQueryMetadataWithBodyWithResponse(
      const Context &ctx, const std::optional<PostInvoicesQueryMetadataParams> &params,
      std::string_view contentType, std::string_view body, const Editors &editors = {});
  Result<PostSessionsOnlineResponse>
  PostSessionsOnlineWithResponse(const Context &ctx, const OpenOnlineSessionRequest &body,
                                 const Editors &editors = {});
  Result<PostSessionsOnlineReferenceNumberCloseResponse>
  PostSessionsOnlineReferenceNumberCloseWithResponse(const Context &ctx,
                                                     std::string_view referenceNumber,
                                                     const Editors &editors = {});
  // Decoding adds one more way to fail after the service has answered, so an error here does not
  // prove that the invoice was refused.
  Result<PostSessionsOnlineReferenceNumberInvoicesResponse>
  PostSessionsOnlineReferenceNumberInvoicesWithBodyWithResponse(const Context &ctx,
                                                                std::string_view referenceNumber,
                                                                std::string_view contentType,
                                                                std::string_view body,
                                                                const Editors &editors = {});
};

// Takes the same arguments as NewClient, so the options act on the Client underneath. Afterwards
// that client is seen through Raw as a ClientInterface, which does not show Server, Doer or
// RequestEditors, so set those through options.
Result<std::shared_ptr<ClientWithResponses>>
NewClientWithResponses(std::string server, const std::vector<ClientOption> &options = {});

} // namespace ksef2api
