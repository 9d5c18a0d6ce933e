/*
 * Builds, sends and decodes the HTTP calls of the ksef2api service. A request function turns its
 * arguments into a RequestSpec and Build makes the HttpRequest from it; a Client method hands that
 * result to Send, which runs the editors and passes the request to Doer. ClientWithResponses adds
 * the last step, giving the raw reply to the matching Parse function, where ParseAs picks the
 * typed field by status code and content type. Errors travel as Result values, so a failure at one
 * stage skips the later ones. Clients should come from NewClient, which completes Server and Doer
 * before the first call.
 */
#include "internal/ksef2api/operations.h"

#include "common/firstxmlerror.h"
#include "internal/ksef2api/client_curl.h"

#include <libxml/parser.h>
#include <libxml/xmlerror.h>

#include <cctype>
#include <climits>
#include <type_traits>

namespace ksef2api {

// ---- building ------------------------------------------------------------------

namespace {

// Describes one request for the length of a single Build call. It owns only Path: the query, body
// and token are pointers or views into the caller's frame, so a spec must not outlive the function
// that fills it. The request functions fill it by position, so reordering the fields or inserting
// one in the middle would shift their values.
struct RequestSpec
{
  const char *Method;
  std::string Path; // begins with "/", path values already escaped
  // Null leaves the query of the resolved URL untouched. The request functions pass null when the
  // caller gave no params at all.
  const QueryBuilder *Query = nullptr;
  // No value means no Content-Type header is set, which is how the GET requests leave it. An empty
  // but present value would still set the header.
  std::optional<std::string_view> ContentType;
  std::optional<std::string_view> Body;
  // Two levels of absence: a null pointer means the operation takes no token or got no params, and
  // a pointer to an empty optional means the caller has no token to continue from. The header is
  // sent in neither case.
  const std::optional<std::string> *ContinuationToken = nullptr;
};

// Checks the path, resolves it against the server address, then adds query, body and headers. The
// empty-value check works on the finished path: an empty reference number makes "/auth/" out of
// "/auth/" + value, caught by its last character, and "/sessions//invoices" out of the invoices
// path, caught by the double slash. New operations must therefore not use a path that legitimately
// ends in "/".
Result<HttpRequest> Build(std::string_view server, const RequestSpec &s)
{
  // No operation's path has an empty segment or ends in "/": either one
  // means an empty path value, and such a request would name another
  // resource (or none).
  if (s.Path.find("//") != std::string::npos || s.Path.ends_with("/"))
    return Fail(Errorf("{} {}: a path value is empty; the request was not sent", s.Method,
                       QuoteJson(s.Path)));
  // NewClient does not parse the server address, so a malformed one first shows up here, as the
  // error of the first request.
  auto base = Url::Parse(server);
  if (!base)
    return std::unexpected(base.error());
  // "./path" keeps the server's own path ("/v2/") in front of the operation's.
  auto ref = Url::Parse("." + s.Path);
  if (!ref)
    return std::unexpected(ref.error());
  HttpRequest r;
  r.Method = s.Method;
  // Relative resolution replaces everything after the last "/" of the base path, so server must
  // end in "/". With a base path "/v2/", "./sessions" becomes "/v2/sessions"; with "/v2" it would
  // become "/sessions". NewClient adds the missing slash, but a direct caller of the request
  // functions has to supply it.
  r.URL = base->ResolveReference(*ref);
  if (s.Query) {
    // Join is given the query the URL already has, and its result replaces that query as a whole.
    // Parameters that cannot be joined end the build here, so the request functions need no error
    // check of their own after Add.
    auto q = s.Query->Join(r.URL.RawQuery);
    if (!q)
      return std::unexpected(q.error());
    r.URL.RawQuery = *q;
  }
  // The text is copied into the request, so the caller's buffer need only live until Build
  // returns. WithJson relies on this, since its serialised text is a local variable.
  if (s.Body)
    r.Body = std::string(*s.Body);
  if (s.ContentType)
    r.Header.Set("Content-Type", std::string(*s.ContentType));
  // The first test is for the pointer, the second for the optional it points to. A token that is
  // present but empty is still sent as an empty header.
  if (s.ContinuationToken && *s.ContinuationToken)
    r.Header.Set("x-continuation-token", **s.ContinuationToken);
  return r;
}

// For operations that need nothing beyond method and path. The remaining RequestSpec fields keep
// their defaults, so a POST made this way has no Content-Type set and no body assigned.
Result<HttpRequest> Simple(std::string_view server, const char *method, std::string path)
{
  return Build(server, RequestSpec{method, std::move(path)});
}

// Joins the typed and the raw form of an operation: the record is serialised and then passed to
// the raw function, so path and method are written down in one place only. It fits raw functions
// that take exactly server, content type and body; one with path values or params needs its own
// code, as NewPostCertificatesQueryRequest has.
template <class T>
Result<HttpRequest> WithJson(const T &record,
                             Result<HttpRequest> (*raw)(std::string_view, std::string_view,
                                                        std::string_view),
                             std::string_view server)
{
  // A record that cannot be serialised, for example because it holds a time outside the writable
  // years, stops here and no request is made.
  auto body = Marshal(record);
  if (!body)
    return std::unexpected(body.error());
  return raw(server, "application/json", *body);
}

// Applied to each path value on its own, before it is joined with the fixed parts. Escaping the
// joined path instead would treat the separating slashes as data. An empty value is not refused
// here but by Build's check of the whole path.
std::string Seg(std::string_view v)
{
  return EscapePathSegment(v);
}

} // namespace

Result<HttpRequest> NewPostAuthChallengeRequest(std::string_view server)
{
  return Simple(server, "POST", "/auth/challenge");
}

// The body is taken as finished text with the content type the caller names, and is passed on
// unchanged. Only the optional query parameter is added here.
Result<HttpRequest>
NewPostAuthXadesSignatureRequestWithBody(std::string_view server,
                                         const std::optional<PostAuthXadesSignatureParams> &params,
                                         std::string_view contentType, std::string_view body)
{
  QueryBuilder q;
  if (params)
    q.Add("verifyCertificateChain", params->VerifyCertificateChain);
  // The builder exists in either case, but its address is passed only when params were given, so
  // Build leaves the query alone otherwise. It is a local variable, which is enough because Build
  // has read it before this function returns.
  return Build(server, RequestSpec{"POST", "/auth/xades-signature", params ? &q : nullptr,
                                   contentType, body});
}

// An empty referenceNumber gives the path "/auth/", which Build refuses, so the call cannot turn
// into a request for the parent path.
Result<HttpRequest> NewGetAuthReferenceNumberRequest(std::string_view server,
                                                     std::string_view referenceNumber)
{
  return Simple(server, "GET", "/auth/" + Seg(referenceNumber));
}

Result<HttpRequest> NewPostAuthTokenRedeemRequest(std::string_view server)
{
  return Simple(server, "POST", "/auth/token/redeem");
}

Result<HttpRequest> NewPostAuthTokenRefreshRequest(std::string_view server)
{
  return Simple(server, "POST", "/auth/token/refresh");
}

Result<HttpRequest> NewDeleteAuthSessionsCurrentRequest(std::string_view server)
{
  return Simple(server, "DELETE", "/auth/sessions/current");
}

Result<HttpRequest> NewGetSecurityPublicKeyCertificatesRequest(std::string_view server)
{
  return Simple(server, "GET", "/security/public-key-certificates");
}

// Same operation as the WithBody form below, with the record serialised to JSON first. Both end in
// the same Build call, so a change to the path belongs in the raw form.
Result<HttpRequest> NewPostSessionsOnlineRequest(std::string_view server,
                                                 const OpenOnlineSessionRequest &body)
{
  return WithJson(body, NewPostSessionsOnlineRequestWithBody, server);
}

Result<HttpRequest> NewPostSessionsOnlineRequestWithBody(std::string_view server,
                                                         std::string_view contentType,
                                                         std::string_view body)
{
  return Build(server, RequestSpec{"POST", "/sessions/online", nullptr, contentType, body});
}

Result<HttpRequest>
NewPostSessionsOnlineReferenceNumberCloseRequest(std::string_view server,
                                                 std::string_view referenceNumber)
{
  return Simple(server, "POST", "/sessions/online/" + Seg(referenceNumber) + "/close");
}

// The reference number sits in the middle of the path, so an empty one yields
// "/sessions/online//invoices" and is refused through the double slash rather than the trailing
// one.
Result<HttpRequest> NewPostSessionsOnlineReferenceNumberInvoicesRequestWithBody(
    std::string_view server, std::string_view referenceNumber, std::string_view contentType,
    std::string_view body)
{
  return Build(server, RequestSpec{"POST", "/sessions/online/" + Seg(referenceNumber) + "/invoices",
                                   nullptr, contentType, body});
}

// Every filter goes into the query string except the continuation token, which travels as a
// header. Fetching the next page therefore means repeating the call with the same filters and
// XContinuationToken set from the previous reply.
Result<HttpRequest> NewGetSessionsRequest(std::string_view server,
                                          const std::optional<GetSessionsParams> &params)
{
  QueryBuilder q;
  if (params) {
    q.Add("pageSize", params->PageSize);
    q.Add("sessionType", params->SessionType);
    q.Add("referenceNumber", params->ReferenceNumber);
    q.Add("dateCreatedFrom", params->DateCreatedFrom);
    q.Add("dateCreatedTo", params->DateCreatedTo);
    q.Add("dateClosedFrom", params->DateClosedFrom);
    q.Add("dateClosedTo", params->DateClosedTo);
    q.Add("dateModifiedFrom", params->DateModifiedFrom);
    q.Add("dateModifiedTo", params->DateModifiedTo);
    q.Add("statuses", params->Statuses);
  }
  // The two empty braces stand for ContentType and Body, which a GET leaves without a value. The
  // last field points into the caller's params, which outlive the Build call.
  return Build(server, RequestSpec{"GET",
                                   "/sessions",
                                   params ? &q : nullptr,
                                   {},
                                   {},
                                   params ? &params->XContinuationToken : nullptr});
}

Result<HttpRequest> NewGetSessionsReferenceNumberRequest(std::string_view server,
                                                         std::string_view referenceNumber)
{
  return Simple(server, "GET", "/sessions/" + Seg(referenceNumber));
}

// Pages through one session's invoices: the page size is a query parameter, while the continuation
// token is sent as a header. With no params both are left out.
Result<HttpRequest> NewGetSessionsReferenceNumberInvoicesRequest(
    std::string_view server, std::string_view referenceNumber,
    const std::optional<GetSessionsReferenceNumberInvoicesParams> &params)
{
  QueryBuilder q;
  if (params)
    q.Add("pageSize", params->PageSize);
  return Build(server, RequestSpec{"GET",
                                   "/sessions/" + Seg(referenceNumber) + "/invoices",
                                   params ? &q : nullptr,
                                   {},
                                   {},
                                   params ? &params->XContinuationToken : nullptr});
}

// Differs from the request for all invoices of a session only in the "/failed" end of the path and
// in its own params type.
Result<HttpRequest> NewGetSessionsReferenceNumberInvoicesFailedRequest(
    std::string_view server, std::string_view referenceNumber,
    const std::optional<GetSessionsReferenceNumberInvoicesFailedParams> &params)
{
  QueryBuilder q;
  if (params)
    q.Add("pageSize", params->PageSize);
  return Build(server, RequestSpec{"GET",
                                   "/sessions/" + Seg(referenceNumber) + "/invoices/failed",
                                   params ? &q : nullptr,
                                   {},
                                   {},
                                   params ? &params->XContinuationToken : nullptr});
}

// The two values are escaped separately and the fixed "/invoices/" is put between them, so neither
// can run into the other. If the first is empty the path holds "//", and if the second is empty it
// ends in "/"; Build refuses both.
Result<HttpRequest> NewGetSessionsReferenceNumberInvoicesInvoiceReferenceNumberRequest(
    std::string_view server, std::string_view referenceNumber,
    std::string_view invoiceReferenceNumber)
{
  return Simple(server, "GET",
                "/sessions/" + Seg(referenceNumber) + "/invoices/" + Seg(invoiceReferenceNumber));
}

Result<HttpRequest> NewGetSessionsReferenceNumberInvoicesInvoiceReferenceNumberUpoRequest(
    std::string_view server, std::string_view referenceNumber,
    std::string_view invoiceReferenceNumber)
{
  return Simple(server, "GET",
                "/sessions/" + Seg(referenceNumber) + "/invoices/" + Seg(invoiceReferenceNumber) +
                    "/upo");
}

Result<HttpRequest> NewGetInvoicesKsefKsefNumberRequest(std::string_view server,
                                                        std::string_view ksefNumber)
{
  return Simple(server, "GET", "/invoices/ksef/" + Seg(ksefNumber));
}

// Sort order and paging go into the query string, while the search itself is the body, which the
// caller has already serialised. Unlike the session lists, paging here uses an offset and no
// continuation header.
Result<HttpRequest> NewPostInvoicesQueryMetadataRequestWithBody(
    std::string_view server, const std::optional<PostInvoicesQueryMetadataParams> &params,
    std::string_view contentType, std::string_view body)
{
  QueryBuilder q;
  if (params) {
    q.Add("sortOrder", params->SortOrder);
    q.Add("pageOffset", params->PageOffset);
    q.Add("pageSize", params->PageSize);
  }
  return Build(server, RequestSpec{"POST", "/invoices/query/metadata", params ? &q : nullptr,
                                   contentType, body});
}

Result<HttpRequest> NewGetCertificatesLimitsRequest(std::string_view server)
{
  return Simple(server, "GET", "/certificates/limits");
}

Result<HttpRequest> NewGetCertificatesEnrollmentsDataRequest(std::string_view server)
{
  return Simple(server, "GET", "/certificates/enrollments/data");
}

Result<HttpRequest> NewPostCertificatesEnrollmentsRequest(std::string_view server,
                                                          const EnrollCertificateRequest &body)
{
  return WithJson(body, NewPostCertificatesEnrollmentsRequestWithBody, server);
}

Result<HttpRequest> NewPostCertificatesEnrollmentsRequestWithBody(std::string_view server,
                                                                  std::string_view contentType,
                                                                  std::string_view body)
{
  return Build(server,
               RequestSpec{"POST", "/certificates/enrollments", nullptr, contentType, body});
}

// WithJson cannot be used here, because the raw function also takes params and so does not match
// its function pointer type. The same two steps are written out instead.
Result<HttpRequest>
NewPostCertificatesQueryRequest(std::string_view server,
                                const std::optional<PostCertificatesQueryParams> &params,
                                const QueryCertificatesRequest &body)
{
  auto text = Marshal(body);
  if (!text)
    return std::unexpected(text.error());
  // The view of the local text stays valid for this call, and Build copies it into the request
  // before the text is destroyed.
  return NewPostCertificatesQueryRequestWithBody(server, params, "application/json", *text);
}

Result<HttpRequest>
NewPostCertificatesQueryRequestWithBody(std::string_view server,
                                        const std::optional<PostCertificatesQueryParams> &params,
                                        std::string_view contentType, std::string_view body)
{
  QueryBuilder q;
  if (params) {
    q.Add("pageSize", params->PageSize);
    q.Add("pageOffset", params->PageOffset);
  }
  return Build(
      server, RequestSpec{"POST", "/certificates/query", params ? &q : nullptr, contentType, body});
}

Result<HttpRequest> NewPostCertificatesRetrieveRequest(std::string_view server,
                                                       const RetrieveCertificatesRequest &body)
{
  return WithJson(body, NewPostCertificatesRetrieveRequestWithBody, server);
}

Result<HttpRequest> NewPostCertificatesRetrieveRequestWithBody(std::string_view server,
                                                               std::string_view contentType,
                                                               std::string_view body)
{
  return Build(server, RequestSpec{"POST", "/certificates/retrieve", nullptr, contentType, body});
}

// ---- decoding --------------------------------------------------------------------

Status CheckXmlDocument(std::string_view body)
{
  // Only UTF-8 is read; a document that declares another encoding fails.
  if (body.starts_with("<?xml")) {
    // Limits the search to the declaration itself, so the word "encoding" further down in the
    // document is not mistaken for it. If "?>" is absent, the whole body is searched and the
    // parser is left to reject the document.
    std::string_view decl = body.substr(0, body.find("?>"));
    auto at = decl.find("encoding");
    if (at != std::string_view::npos) {
      // Skips the 8 letters of "encoding", then blanks, tabs and the equals sign. In
      // encoding="ISO-8859-2" this stops at the opening quote, the text up to the matching quote
      // is taken, and its lower-case form "iso-8859-2" differs from "utf-8", so the document
      // fails. If no quote follows, the check is skipped and the parser judges the declaration.
      std::size_t i = at + 8;
      while (i < decl.size() && (decl[i] == ' ' || decl[i] == '=' || decl[i] == '\t'))
        ++i;
      if (i < decl.size() && (decl[i] == '"' || decl[i] == '\'')) {
        char quote = decl[i];
        // The closing quote must be of the same kind as the opening one. If there is none, the
        // name is taken as empty, which is not "utf-8" either, so the document is refused.
        std::size_t end = decl.find(quote, i + 1);
        std::string enc(decl.substr(i + 1, end == std::string_view::npos ? 0 : end - i - 1));
        std::string lower = enc;
        for (auto &c : lower)
          c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        // Only the lower-case copy is compared, so "UTF-8" and "utf-8" both pass, while the
        // message quotes the name as the document spelled it.
        if (lower != "utf-8")
          return Fail(
              Errorf("xml: encoding {} declared but Decoder.CharsetReader is nil", QuoteJson(enc)));
      }
    }
  }
  // The parser takes the length as an int. A larger size would be changed by the cast below, so it
  // is refused before the parser is created.
  if (body.size() > static_cast<std::size_t>(INT_MAX))
    return Fail("XML document too large");
  xmlParserCtxtPtr ctxt = xmlNewParserCtxt();
  if (!ctxt)
    return Fail("cannot start the XML parser");
  // Set up before parsing and asked afterwards for the code, line and text of the first error.
  // With a damaged document later errors are often mere consequences of the first one.
  kwxml::FirstXmlError first;
  // In libxml2 an encoding passed by the caller overrides the one the document declares, which is
  // why a differing declaration has to be found above. The flags forbid network access and keep
  // libxml2 from reporting errors and warnings through its default output.
  xmlDocPtr doc =
      xmlCtxtReadMemory(ctxt, body.data(), static_cast<int>(body.size()), "reply.xml", "UTF-8",
                        XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING);
  // Starts as success. It is returned unchanged for a well-formed document and for one whose first
  // error is extra content after the root element.
  Status result;
  // The tree serves only as proof that the text parsed, and callers keep the original text. It has
  // to be freed here because freeing the parser context does not free the document.
  if (doc) {
    xmlFreeDoc(doc);
  } else if (!first.Seen()) {
    result = Fail("XML syntax error on line 0: malformed document");
  } else if (first.Code() != XML_ERR_DOCUMENT_END) {
    // Text after the root element's end is not read, as the service's own
    // decoders stop there.
    result = Fail(Errorf("XML syntax error on line {}: {}", first.Line(), first.Text()));
  }
  xmlFreeParserCtxt(ctxt);
  return result;
}

// Makes a short JSON text out of a refusal that did not fit its record type. The body
// {"status":403,"title":"Forbidden","detail":null} gives {"title":"Forbidden","status":403}: the
// order comes from the list below, and a value that is neither string nor number is left out.
// Nothing is returned when the body is no JSON object or has none of the wanted members.
std::optional<std::string> ProblemText(std::string_view body)
{
  auto j = ParseJson(body);
  if (!j || !j->is_object())
    return std::nullopt;
  JsonWriter w;
  w.BeginObject();
  bool any = false;
  for (const char *key : {"title", "status", "detail"}) {
    auto it = j->find(key);
    if (it != j->end() && (it->is_string() || it->is_number())) {
      w.Key(key);
      w.Any(*it);
      any = true;
    }
  }
  // The "exception" object is used only when none of the three plain members was found, and it is
  // copied whole, nested values included.
  if (auto it = j->find("exception"); !any && it != j->end() && it->is_object()) {
    w.Key("exception");
    w.Any(*it);
    any = true;
  }
  w.EndObject();
  auto text = w.Finish();
  // With nothing collected the writer holds just "{}", which would tell the reader nothing.
  // Returning no value lets ParseAs report its decoding error alone.
  if (!any || !text)
    return std::nullopt;
  return *text;
}

namespace {

// The kind of body an operation's success reply carries. It selects at compile time which success
// row ParseAs contains; with None there is none, and the reply is known only by its status code
// and Body.
enum class Success { None, Json, Xml };

// Decodes into a separate value first, so the field stays empty when decoding fails. The record
// type is deduced from the field, which lets the rows of ParseAs name only their field.
template <class T> Status DecodeInto(std::optional<T> &field, const std::string &body)
{
  auto v = Unmarshal<T>(body);
  if (!v)
    return std::unexpected(v.error());
  field = std::move(*v);
  return {};
}

// True for response types that have a member for a 410 reply. ParseAs uses it to compile that row
// only where the field exists, so adding the member to a response type is enough to switch the row
// on.
template <class R>
concept DeclaresGone = requires(R r)
{
  r.ApplicationproblemJSON410;
};

// The decoding table: the first row that matches and that the operation
// declares sets its field; no match leaves only Body and HTTPResponse.
template <class R, Success K, int Code = 0, auto Member = nullptr>
Result<R> ParseAs(HttpResponse rsp)
{
  R r;
  // The body has to be taken out before the reply is moved into HTTPResponse. It is cleared
  // explicitly because a moved-from string has no guaranteed content; afterwards the text is found
  // in r.Body only and HTTPResponse.Body is empty.
  r.Body = std::move(rsp.Body);
  rsp.Body.clear();
  r.HTTPResponse = std::move(rsp);
  const std::string ct = r.HTTPResponse.Header.Get("Content-Type");
  const int code = r.HTTPResponse.StatusCode;
  // A substring test, so "application/json; charset=utf-8" and "application/problem+json" both
  // count as JSON. The 400 and 429 rows below compare the whole header value instead, because
  // there the exact type decides which of two fields is filled.
  const bool holdsJson = ct.find("json") != std::string::npos;
  // The rows sit in a lambda so that the first match can return its status at once, while a
  // failure from any row still reaches the common handling below. The order matters: the error
  // rows with an exact type are tried before the success row.
  Status s = [&]() -> Status {
    if (ct == "application/json" && code == 400)
      return DecodeInto(r.JSON400, r.Body);
    if (ct == "application/json" && code == 429)
      return DecodeInto(r.JSON429, r.Body);
    if (ct == "application/problem+json" && code == 400)
      return DecodeInto(r.ApplicationproblemJSON400, r.Body);
    if (ct == "application/problem+json" && code == 429)
      return DecodeInto(r.ApplicationproblemJSON429, r.Body);
    // The branch must be discarded at compile time: for operations without a success record Member
    // is a null pointer, and r.*Member would not compile.
    if constexpr (K == Success::Json) {
      if (holdsJson && code == Code)
        return DecodeInto(r.*Member, r.Body);
    }
    // The 401 and 403 fields come from the AuthProblems base, so response types that do not derive
    // from it have no such rows. For them a 401 leaves just Body and HTTPResponse filled.
    if constexpr (std::is_base_of_v<AuthProblems, R>) {
      if (holdsJson && code == 401)
        return DecodeInto(r.ApplicationproblemJSON401, r.Body);
      if (holdsJson && code == 403)
        return DecodeInto(r.ApplicationproblemJSON403, r.Body);
    }
    if constexpr (DeclaresGone<R>) {
      if (holdsJson && code == 410)
        return DecodeInto(r.ApplicationproblemJSON410, r.Body);
    }
    if constexpr (K == Success::Xml) {
      // This row tests for 200 itself and does not look at Code. Both XML operations use 200; one
      // with another success code would need a change here as well as in its Parse function.
      if (ct.find("xml") != std::string::npos && code == 200) {
        auto ok = CheckXmlDocument(r.Body);
        if (!ok)
          return ok;
        // The XML is only checked for being well-formed and then copied byte for byte, so the
        // field and r.Body hold the same text and the document can be stored exactly as received.
        r.*Member = r.Body;
      }
    }
    return {};
  }();
  if (!s) {
    // A refusal that does not decode still says what the service said.
    if (code >= 400)
      if (auto said = ProblemText(r.Body))
        return Fail(s.error().Wrap(fmt::format("reply {}: {}", r.HTTPResponse.Status, *said)));
    // Reached for replies below 400, and for refusals in which ProblemText found nothing to quote.
    // The decoding error is then returned as it is.
    return std::unexpected(s.error());
  }
  // A returned value does not mean the service accepted the call. A decoded 400, or a 500 that no
  // row matches, arrives here too, so callers must look at the typed fields or at
  // HTTPResponse.StatusCode.
  return r;
}

} // namespace

// The template arguments are the operation's whole decoding rule: success as JSON, on status 200,
// into JSON200. The functions below follow the same pattern, and code and member must be changed
// together.
Result<PostAuthChallengeResponse> ParsePostAuthChallengeResponse(HttpResponse rsp)
{
  return ParseAs<PostAuthChallengeResponse, Success::Json, 200,
                 &PostAuthChallengeResponse::JSON200>(std::move(rsp));
}
// Success is status 202 here. A 200 reply would match no row and leave JSON202 empty, although the
// call itself would return without error.
Result<PostAuthXadesSignatureResponse> ParsePostAuthXadesSignatureResponse(HttpResponse rsp)
{
  return ParseAs<PostAuthXadesSignatureResponse, Success::Json, 202,
                 &PostAuthXadesSignatureResponse::JSON202>(std::move(rsp));
}
Result<GetAuthReferenceNumberResponse> ParseGetAuthReferenceNumberResponse(HttpResponse rsp)
{
  return ParseAs<GetAuthReferenceNumberResponse, Success::Json, 200,
                 &GetAuthReferenceNumberResponse::JSON200>(std::move(rsp));
}
Result<PostAuthTokenRedeemResponse> ParsePostAuthTokenRedeemResponse(HttpResponse rsp)
{
  return ParseAs<PostAuthTokenRedeemResponse, Success::Json, 200,
                 &PostAuthTokenRedeemResponse::JSON200>(std::move(rsp));
}
Result<PostAuthTokenRefreshResponse> ParsePostAuthTokenRefreshResponse(HttpResponse rsp)
{
  return ParseAs<PostAuthTokenRefreshResponse, Success::Json, 200,
                 &PostAuthTokenRefreshResponse::JSON200>(std::move(rsp));
}
// No success record exists, so a successful call shows only in HTTPResponse.StatusCode. Refusals
// are still decoded into the problem fields the type declares.
Result<DeleteAuthSessionsCurrentResponse> ParseDeleteAuthSessionsCurrentResponse(HttpResponse rsp)
{
  return ParseAs<DeleteAuthSessionsCurrentResponse, Success::None>(std::move(rsp));
}
Result<GetSecurityPublicKeyCertificatesResponse>
ParseGetSecurityPublicKeyCertificatesResponse(HttpResponse rsp)
{
  return ParseAs<GetSecurityPublicKeyCertificatesResponse, Success::Json, 200,
                 &GetSecurityPublicKeyCertificatesResponse::JSON200>(std::move(rsp));
}
// Opening a session succeeds with 201. Any other success status leaves JSON201 empty, which the
// caller has to treat as no session opened.
Result<PostSessionsOnlineResponse> ParsePostSessionsOnlineResponse(HttpResponse rsp)
{
  return ParseAs<PostSessionsOnlineResponse, Success::Json, 201,
                 &PostSessionsOnlineResponse::JSON201>(std::move(rsp));
}
// Like ending the current authorisation session, closing has no success record, and the caller
// judges the result by the status code.
Result<PostSessionsOnlineReferenceNumberCloseResponse>
ParsePostSessionsOnlineReferenceNumberCloseResponse(HttpResponse rsp)
{
  return ParseAs<PostSessionsOnlineReferenceNumberCloseResponse, Success::None>(std::move(rsp));
}
Result<PostSessionsOnlineReferenceNumberInvoicesResponse>
ParsePostSessionsOnlineReferenceNumberInvoicesResponse(HttpResponse rsp)
{
  return ParseAs<PostSessionsOnlineReferenceNumberInvoicesResponse, Success::Json, 202,
                 &PostSessionsOnlineReferenceNumberInvoicesResponse::JSON202>(std::move(rsp));
}
Result<GetSessionsResponse> ParseGetSessionsResponse(HttpResponse rsp)
{
  return ParseAs<GetSessionsResponse, Success::Json, 200, &GetSessionsResponse::JSON200>(
      std::move(rsp));
}
Result<GetSessionsReferenceNumberResponse> ParseGetSessionsReferenceNumberResponse(HttpResponse rsp)
{
  return ParseAs<GetSessionsReferenceNumberResponse, Success::Json, 200,
                 &GetSessionsReferenceNumberResponse::JSON200>(std::move(rsp));
}
Result<GetSessionsReferenceNumberInvoicesResponse>
ParseGetSessionsReferenceNumberInvoicesResponse(HttpResponse rsp)
{
  return ParseAs<GetSessionsReferenceNumberInvoicesResponse, Success::Json, 200,
                 &GetSessionsReferenceNumberInvoicesResponse::JSON200>(std::move(rsp));
}
Result<GetSessionsReferenceNumberInvoicesFailedResponse>
ParseGetSessionsReferenceNumberInvoicesFailedResponse(HttpResponse rsp)
{
  return ParseAs<GetSessionsReferenceNumberInvoicesFailedResponse, Success::Json, 200,
                 &GetSessionsReferenceNumberInvoicesFailedResponse::JSON200>(std::move(rsp));
}
Result<GetSessionsReferenceNumberInvoicesInvoiceReferenceNumberResponse>
ParseGetSessionsReferenceNumberInvoicesInvoiceReferenceNumberResponse(HttpResponse rsp)
{
  return ParseAs<GetSessionsReferenceNumberInvoicesInvoiceReferenceNumberResponse, Success::Json,
                 200, &GetSessionsReferenceNumberInvoicesInvoiceReferenceNumberResponse::JSON200>(
      std::move(rsp));
}
// A success reply is XML, kept as text in XML200 once it has parsed. Refusals to the same request
// are still decoded from JSON.
Result<GetSessionsReferenceNumberInvoicesInvoiceReferenceNumberUpoResponse>
ParseGetSessionsReferenceNumberInvoicesInvoiceReferenceNumberUpoResponse(HttpResponse rsp)
{
  return ParseAs<GetSessionsReferenceNumberInvoicesInvoiceReferenceNumberUpoResponse, Success::Xml,
                 200, &GetSessionsReferenceNumberInvoicesInvoiceReferenceNumberUpoResponse::XML200>(
      std::move(rsp));
}
// The invoice is delivered as the unaltered text of the reply. If it is not well-formed, the whole
// call fails and no partly filled response is returned.
Result<GetInvoicesKsefKsefNumberResponse> ParseGetInvoicesKsefKsefNumberResponse(HttpResponse rsp)
{
  return ParseAs<GetInvoicesKsefKsefNumberResponse, Success::Xml, 200,
                 &GetInvoicesKsefKsefNumberResponse::XML200>(std::move(rsp));
}
Result<PostInvoicesQueryMetadataResponse> ParsePostInvoicesQueryMetadataResponse(HttpResponse rsp)
{
  return ParseAs<PostInvoicesQueryMetadataResponse, Success::Json, 200,
                 &PostInvoicesQueryMetadataResponse::JSON200>(std::move(rsp));
}
Result<GetCertificatesLimitsResponse> ParseGetCertificatesLimitsResponse(HttpResponse rsp)
{
  return ParseAs<GetCertificatesLimitsResponse, Success::Json, 200,
                 &GetCertificatesLimitsResponse::JSON200>(std::move(rsp));
}
Result<GetCertificatesEnrollmentsDataResponse>
ParseGetCertificatesEnrollmentsDataResponse(HttpResponse rsp)
{
  return ParseAs<GetCertificatesEnrollmentsDataResponse, Success::Json, 200,
                 &GetCertificatesEnrollmentsDataResponse::JSON200>(std::move(rsp));
}
// Enrolment answers with 202, so the record is in JSON202, unlike the other certificate operations
// here, which use 200.
Result<PostCertificatesEnrollmentsResponse>
ParsePostCertificatesEnrollmentsResponse(HttpResponse rsp)
{
  return ParseAs<PostCertificatesEnrollmentsResponse, Success::Json, 202,
                 &PostCertificatesEnrollmentsResponse::JSON202>(std::move(rsp));
}
Result<PostCertificatesQueryResponse> ParsePostCertificatesQueryResponse(HttpResponse rsp)
{
  return ParseAs<PostCertificatesQueryResponse, Success::Json, 200,
                 &PostCertificatesQueryResponse::JSON200>(std::move(rsp));
}
Result<PostCertificatesRetrieveResponse> ParsePostCertificatesRetrieveResponse(HttpResponse rsp)
{
  return ParseAs<PostCertificatesRetrieveResponse, Success::Json, 200,
                 &PostCertificatesRetrieveResponse::JSON200>(std::move(rsp));
}

// ---- raw client ----------------------------------------------------------------------

Result<HttpResponse> Client::Send(const Context &ctx, Result<HttpRequest> request,
                                  const Editors &editors)
{
  // Send takes the builder's Result rather than a request, so the methods below can pass a builder
  // call straight in. A build error ends here, before any editor has run.
  if (!request)
    return std::unexpected(request.error());
  // Set before the editors run, so they see a request that already carries its context, the same
  // one they get as an argument.
  request->Ctx = ctx;
  // The client's own editors run first, then those of this call, each list in its order. An editor
  // given with the call therefore sees the changes of the client-wide ones and can replace a
  // header they set. The cast gives both pointers the same type, as the braced list requires.
  for (const Editors *list : {static_cast<const Editors *>(&RequestEditors), &editors})
    for (const auto &edit : *list) {
      // An empty function object is skipped, since calling one would throw std::bad_function_call.
      if (!edit)
        continue;
      // The first editor that fails cancels the call and nothing is sent. The authorization editor
      // uses this to stop a request with an empty token.
      auto s = edit(ctx, *request);
      if (!s)
        return std::unexpected(s.error());
    }
  // NewClient has made sure that Doer is set. The reply is handed back undecoded, so reading its
  // status is left to the caller or to the typed client.
  return Doer->Do(*request);
}

// The methods from here on pair one request function with Send and add no logic of their own. The
// request is built from the current Server on each call, and build errors, editor errors and
// transport errors come back through the same Result.
Result<HttpResponse> Client::DeleteAuthSessionsCurrent(const Context &ctx, const Editors &editors)
{
  return Send(ctx, NewDeleteAuthSessionsCurrentRequest(Server), editors);
}
Result<HttpResponse> Client::GetAuthReferenceNumber(const Context &ctx,
                                                    std::string_view referenceNumber,
                                                    const Editors &editors)
{
  return Send(ctx, NewGetAuthReferenceNumberRequest(Server, referenceNumber), editors);
}
Result<HttpResponse> Client::GetCertificatesEnrollmentsData(const Context &ctx,
                                                            const Editors &editors)
{
  return Send(ctx, NewGetCertificatesEnrollmentsDataRequest(Server), editors);
}
Result<HttpResponse> Client::GetCertificatesLimits(const Context &ctx, const Editors &editors)
{
  return Send(ctx, NewGetCertificatesLimitsRequest(Server), editors);
}
Result<HttpResponse> Client::GetInvoicesKsefKsefNumber(const Context &ctx,
                                                       std::string_view ksefNumber,
                                                       const Editors &editors)
{
  return Send(ctx, NewGetInvoicesKsefKsefNumberRequest(Server, ksefNumber), editors);
}
Result<HttpResponse> Client::GetSecurityPublicKeyCertificates(const Context &ctx,
                                                              const Editors &editors)
{
  return Send(ctx, NewGetSecurityPublicKeyCertificatesRequest(Server), editors);
}
// Fetches a single page. Following the continuation token to further pages is the caller's loop,
// as nothing here repeats the request.
Result<HttpResponse> Client::GetSessions(const Context &ctx,
                                         const std::optional<GetSessionsParams> &params,
                                         const Editors &editors)
{
  return Send(ctx, NewGetSessionsRequest(Server, params), editors);
}
Result<HttpResponse> Client::GetSessionsReferenceNumber(const Context &ctx,
                                                        std::string_view referenceNumber,
                                                        const Editors &editors)
{
  return Send(ctx, NewGetSessionsReferenceNumberRequest(Server, referenceNumber), editors);
}
Result<HttpResponse> Client::GetSessionsReferenceNumberInvoices(
    const Context &ctx, std::string_view referenceNumber,
    const std::optional<GetSessionsReferenceNumberInvoicesParams> &params, const Editors &editors)
{
  return Send(ctx, NewGetSessionsReferenceNumberInvoicesRequest(Server, referenceNumber, params),
              editors);
}
Result<HttpResponse> Client::GetSessionsReferenceNumberInvoicesFailed(
    const Context &ctx, std::string_view referenceNumber,
    const std::optional<GetSessionsReferenceNumberInvoicesFailedParams> &params,
    const Editors &editors)
{
  return Send(ctx,
              NewGetSessionsReferenceNumberInvoicesFailedRequest(Server, referenceNumber, params),
              editors);
}
Result<HttpResponse> Client::GetSessionsReferenceNumberInvoicesInvoiceReferenceNumber(
    const Context &ctx, std::string_view referenceNumber, std::string_view invoiceReferenceNumber,
    const Editors &editors)
{
  return Send(ctx,
              NewGetSessionsReferenceNumberInvoicesInvoiceReferenceNumberRequest(
                  Server, referenceNumber, invoiceReferenceNumber),
              editors);
}
Result<HttpResponse> Client::GetSessionsReferenceNumberInvoicesInvoiceReferenceNumberUpo(
    const Context &ctx, std::string_view referenceNumber, std::string_view invoiceReferenceNumber,
    const Editors &editors)
{
  return Send(ctx,
              NewGetSessionsReferenceNumberInvoicesInvoiceReferenceNumberUpoRequest(
                  Server, referenceNumber, invoiceReferenceNumber),
              editors);
}
Result<HttpResponse> Client::PostAuthChallenge(const Context &ctx, const Editors &editors)
{
  return Send(ctx, NewPostAuthChallengeRequest(Server), editors);
}
// Takes neither token nor body, so the credential has to be added by an editor, either one
// registered on the client or one passed with this call. The same holds for the refresh below, and
// which token the editor carries is the caller's choice.
Result<HttpResponse> Client::PostAuthTokenRedeem(const Context &ctx, const Editors &editors)
{
  return Send(ctx, NewPostAuthTokenRedeemRequest(Server), editors);
}
Result<HttpResponse> Client::PostAuthTokenRefresh(const Context &ctx, const Editors &editors)
{
  return Send(ctx, NewPostAuthTokenRefreshRequest(Server), editors);
}
// The document in body is sent exactly as given, which matters for signed content: any rewriting
// after signing would break the signature.
Result<HttpResponse> Client::PostAuthXadesSignatureWithBody(
    const Context &ctx, const std::optional<PostAuthXadesSignatureParams> &params,
    std::string_view contentType, std::string_view body, const Editors &editors)
{
  return Send(ctx, NewPostAuthXadesSignatureRequestWithBody(Server, params, contentType, body),
              editors);
}
// The record is serialised inside the request function. If that fails, Send receives the error in
// place of a request and returns it without sending.
Result<HttpResponse> Client::PostCertificatesEnrollments(const Context &ctx,
                                                         const EnrollCertificateRequest &body,
                                                         const Editors &editors)
{
  return Send(ctx, NewPostCertificatesEnrollmentsRequest(Server, body), editors);
}
Result<HttpResponse>
Client::PostCertificatesQuery(const Context &ctx,
                              const std::optional<PostCertificatesQueryParams> &params,
                              const QueryCertificatesRequest &body, const Editors &editors)
{
  return Send(ctx, NewPostCertificatesQueryRequest(Server, params, body), editors);
}
Result<HttpResponse> Client::PostCertificatesRetrieve(const Context &ctx,
                                                      const RetrieveCertificatesRequest &body,
                                                      const Editors &editors)
{
  return Send(ctx, NewPostCertificatesRetrieveRequest(Server, body), editors);
}
Result<HttpResponse> Client::PostInvoicesQueryMetadataWithBody(
    const Context &ctx, const std::optional<PostInvoicesQueryMetadataParams> &params,
    std::string_view contentType, std::string_view body, const Editors &editors)
{
  return Send(ctx, NewPostInvoicesQueryMetadataRequestWithBody(Server, params, contentType, body),
              editors);
}
Result<HttpResponse> Client::PostSessionsOnline(const Context &ctx,
                                                const OpenOnlineSessionRequest &body,
                                                const Editors &editors)
{
  return Send(ctx, NewPostSessionsOnlineRequest(Server, body), editors);
}
Result<HttpResponse>
Client::PostSessionsOnlineReferenceNumberClose(const Context &ctx, std::string_view referenceNumber,
                                               const Editors &editors)
{
  return Send(ctx, NewPostSessionsOnlineReferenceNumberCloseRequest(Server, referenceNumber),
              editors);
}
// Sends text the caller has already serialised. There is no record form of this operation here, so
// the content type has to match the body the caller built.
Result<HttpResponse> Client::PostSessionsOnlineReferenceNumberInvoicesWithBody(
    const Context &ctx, std::string_view referenceNumber, std::string_view contentType,
    std::string_view body, const Editors &editors)
{
  return Send(ctx,
              NewPostSessionsOnlineReferenceNumberInvoicesRequestWithBody(Server, referenceNumber,
                                                                          contentType, body),
              editors);
}

// Options run first and the defaults are filled in afterwards. An option may thus set a Server
// without the final slash, and one that sets Doer keeps the default from being created at all.
Result<std::shared_ptr<Client>> NewClient(std::string server,
                                          const std::vector<ClientOption> &options)
{
  auto c = std::make_shared<Client>();
  c->Server = std::move(server);
  // Options are applied in the order given: of two that set Doer the last one wins, while editors
  // add up. An empty option is skipped, and the first that fails means no client is returned.
  for (const auto &option : options) {
    if (!option)
      continue;
    auto s = option(*c);
    if (!s)
      return std::unexpected(s.error());
  }
  // Build resolves "./path" against this address, which drops whatever follows the last slash.
  // Without this step a server path "/v2" would lose its "v2", and "./sessions" would go to
  // "/sessions".
  if (!c->Server.ends_with("/"))
    c->Server += "/";
  if (!c->Doer)
    c->Doer = NewHttpsDoer();
  return c;
}

// The client shares ownership of doer with the option and the caller, so one option used for
// several clients makes them share one doer. A null pointer has the same effect as leaving the
// option out, because NewClient then puts in the default.
ClientOption WithHTTPClient(std::shared_ptr<HttpRequestDoer> doer)
{
  return [doer = std::move(doer)](Client &c) -> Status {
    c.Doer = doer;
    return {};
  };
}

// Adds to the client's editors and replaces none, so using it twice gives two editors that run in
// that order, both ahead of the editors passed with a call. The editor is copied out of the
// option, which can therefore be applied again.
ClientOption WithRequestEditorFn(RequestEditorFn editor)
{
  return [editor = std::move(editor)](Client &c) -> Status {
    c.RequestEditors.push_back(editor);
    return {};
  };
}

// The token is copied when the editor is made and does not change afterwards. After a token
// refresh a new editor is needed, since the old one keeps sending the old token.
RequestEditorFn CreateAuthorizationEditor(std::string token)
{
  return [token = std::move(token)](const Context &, HttpRequest &r) -> Status {
    // Tested when a request is sent, not when the editor is created, so making an editor with an
    // empty token succeeds and every call that uses it fails. The Polish message says that the
    // authorization token must not be empty.
    if (token.empty())
      return Fail("token autoryzacji nie może być pusty");
    r.Header.Set("Authorization", "Bearer " + token);
    return {};
  };
}

// ---- typed client ------------------------------------------------------------------

namespace {

// Turns a raw result into a typed one: an error passes through unchanged, and a reply is moved
// into parse, which takes over its body without a copy. R is deduced from the Parse function, so
// pairing a method with another operation's Parse function fails to compile against the declared
// return type.
template <class R> Result<R> Typed(Result<HttpResponse> rsp, Result<R> (*parse)(HttpResponse))
{
  if (!rsp)
    return std::unexpected(rsp.error());
  return parse(std::move(*rsp));
}

} // namespace

// Each method from here on runs the raw call of the same name and gives the reply to that
// operation's Parse function. An error means that building, editing, sending or decoding failed; a
// refusal that could be decoded is returned as a value with its problem field set.
Result<DeleteAuthSessionsCurrentResponse>
ClientWithResponses::DeleteAuthSessionsCurrentWithResponse(const Context &ctx,
                                                           const Editors &editors)
{
  return Typed(Raw->DeleteAuthSessionsCurrent(ctx, editors),
               ParseDeleteAuthSessionsCurrentResponse);
}
Result<GetAuthReferenceNumberResponse> ClientWithResponses::GetAuthReferenceNumberWithResponse(
    const Context &ctx, std::string_view referenceNumber, const Editors &editors)
{
  return Typed(Raw->GetAuthReferenceNumber(ctx, referenceNumber, editors),
               ParseGetAuthReferenceNumberResponse);
}
Result<GetCertificatesEnrollmentsDataResponse>
ClientWithResponses::GetCertificatesEnrollmentsDataWithResponse(const Context &ctx,
                                                                const Editors &editors)
{
  return Typed(Raw->GetCertificatesEnrollmentsData(ctx, editors),
               ParseGetCertificatesEnrollmentsDataResponse);
}
Result<GetCertificatesLimitsResponse>
ClientWithResponses::GetCertificatesLimitsWithResponse(const Context &ctx, const Editors &editors)
{
  return Typed(Raw->GetCertificatesLimits(ctx, editors), ParseGetCertificatesLimitsResponse);
}
// The invoice text is in XML200 on success. If that field is empty although the Result holds a
// value, the service refused the call or sent another content type, and the status code tells
// which.
Result<GetInvoicesKsefKsefNumberResponse>
ClientWithResponses::GetInvoicesKsefKsefNumberWithResponse(const Context &ctx,
                                                           std::string_view ksefNumber,
                                                           const Editors &editors)
{
  return Typed(Raw->GetInvoicesKsefKsefNumber(ctx, ksefNumber, editors),
               ParseGetInvoicesKsefKsefNumberResponse);
}
Result<GetSecurityPublicKeyCertificatesResponse>
ClientWithResponses::GetSecurityPublicKeyCertificatesWithResponse(const Context &ctx,
                                                                  const Editors &editors)
{
  return Typed(Raw->GetSecurityPublicKeyCertificates(ctx, editors),
               ParseGetSecurityPublicKeyCertificatesResponse);
}
// Params pass unchanged to the raw call, continuation token included, so one call gives one
// decoded page.
Result<GetSessionsResponse> ClientWithResponses::GetSessionsWithResponse(
    const Context &ctx, const std::optional<GetSessionsParams> &params, const Editors &editors)
{
  return Typed(Raw->GetSessions(ctx, params, editors), ParseGetSessionsResponse);
}
Result<GetSessionsReferenceNumberResponse>
ClientWithResponses::GetSessionsReferenceNumberWithResponse(const Context &ctx,
                                                            std::string_view referenceNumber,
                                                            const Editors &editors)
{
  return Typed(Raw->GetSessionsReferenceNumber(ctx, referenceNumber, editors),
               ParseGetSessionsReferenceNumberResponse);
}
Result<GetSessionsReferenceNumberInvoicesResponse>
ClientWithResponses::GetSessionsReferenceNumberInvoicesWithResponse(
    const Context &ctx, std::string_view referenceNumber,
    const std::optional<GetSessionsReferenceNumberInvoicesParams> &params, const Editors &editors)
{
  return Typed(Raw->GetSessionsReferenceNumberInvoices(ctx, referenceNumber, params, editors),
               ParseGetSessionsReferenceNumberInvoicesResponse);
}
Result<GetSessionsReferenceNumberInvoicesFailedResponse>
ClientWithResponses::GetSessionsReferenceNumberInvoicesFailedWithResponse(
    const Context &ctx, std::string_view referenceNumber,
    const std::optional<GetSessionsReferenceNumberInvoicesFailedParams> &params,
    const Editors &editors)
{
  return Typed(Raw->GetSessionsReferenceNumberInvoicesFailed(ctx, referenceNumber, params, editors),
               ParseGetSessionsReferenceNumberInvoicesFailedResponse);
}
Result<GetSessionsReferenceNumberInvoicesInvoiceReferenceNumberResponse>
ClientWithResponses::GetSessionsReferenceNumberInvoicesInvoiceReferenceNumberWithResponse(
    const Context &ctx, std::string_view referenceNumber, std::string_view invoiceReferenceNumber,
    const Editors &editors)
{
  return Typed(Raw->GetSessionsReferenceNumberInvoicesInvoiceReferenceNumber(
                   ctx, referenceNumber, invoiceReferenceNumber, editors),
               ParseGetSessionsReferenceNumberInvoicesInvoiceReferenceNumberResponse);
}
Result<GetSessionsReferenceNumberInvoicesInvoiceReferenceNumberUpoResponse>
ClientWithResponses::GetSessionsReferenceNumberInvoicesInvoiceReferenceNumberUpoWithResponse(
    const Context &ctx, std::string_view referenceNumber, std::string_view invoiceReferenceNumber,
    const Editors &editors)
{
  return Typed(Raw->GetSessionsReferenceNumberInvoicesInvoiceReferenceNumberUpo(
                   ctx, referenceNumber, invoiceReferenceNumber, editors),
               ParseGetSessionsReferenceNumberInvoicesInvoiceReferenceNumberUpoResponse);
}
Result<PostAuthChallengeResponse>
ClientWithResponses::PostAuthChallengeWithResponse(const Context &ctx, const Editors &editors)
{
  return Typed(Raw->PostAuthChallenge(ctx, editors), ParsePostAuthChallengeResponse);
}
Result<PostAuthTokenRedeemResponse>
ClientWithResponses::PostAuthTokenRedeemWithResponse(const Context &ctx, const Editors &editors)
{
  return Typed(Raw->PostAuthTokenRedeem(ctx, editors), ParsePostAuthTokenRedeemResponse);
}
Result<PostAuthTokenRefreshResponse>
ClientWithResponses::PostAuthTokenRefreshWithResponse(const Context &ctx, const Editors &editors)
{
  return Typed(Raw->PostAuthTokenRefresh(ctx, editors), ParsePostAuthTokenRefreshResponse);
}
// Success is reported in JSON202. The body goes through the raw call untouched, so its signature
// stays intact.
Result<PostAuthXadesSignatureResponse>
ClientWithResponses::PostAuthXadesSignatureWithBodyWithResponse(
    const Context &ctx, const std::optional<PostAuthXadesSignatureParams> &params,
    std::string_view contentType, std::string_view body, const Editors &editors)
{
  return Typed(Raw->PostAuthXadesSignatureWithBody(ctx, params, contentType, body, editors),
               ParsePostAuthXadesSignatureResponse);
}
Result<PostCertificatesEnrollmentsResponse>
ClientWithResponses::PostCertificatesEnrollmentsWithResponse(const Context &ctx,
                                                             const EnrollCertificateRequest &body,
                                                             const Editors &editors)
{
  return Typed(Raw->PostCertificatesEnrollments(ctx, body, editors),
               ParsePostCertificatesEnrollmentsResponse);
}
Result<PostCertificatesQueryResponse> ClientWithResponses::PostCertificatesQueryWithResponse(
    const Context &ctx, const std::optional<PostCertificatesQueryParams> &params,
    const QueryCertificatesRequest &body, const Editors &editors)
{
  return Typed(Raw->PostCertificatesQuery(ctx, params, body, editors),
               ParsePostCertificatesQueryResponse);
}
Result<PostCertificatesRetrieveResponse> ClientWithResponses::PostCertificatesRetrieveWithResponse(
    const Context &ctx, const RetrieveCertificatesRequest &body, const Editors &editors)
{
  return Typed(Raw->PostCertificatesRetrieve(ctx, body, editors),
               ParsePostCertificatesRetrieveResponse);
}
Result<PostInvoicesQueryMetadataResponse>
ClientWithResponses::PostInvoicesQueryMetadataWithBodyWithResponse(
    const Context &ctx, const std::optional<PostInvoicesQueryMetadataParams> &params,
    std::string_view contentType, std::string_view body, const Editors &editors)
{
  return Typed(Raw->PostInvoicesQueryMetadataWithBody(ctx, params, contentType, body, editors),
               ParsePostInvoicesQueryMetadataResponse);
}
Result<PostSessionsOnlineResponse> ClientWithResponses::PostSessionsOnlineWithResponse(
    const Context &ctx, const OpenOnlineSessionRequest &body, const Editors &editors)
{
  return Typed(Raw->PostSessionsOnline(ctx, body, editors), ParsePostSessionsOnlineResponse);
}
// The Result holds a value whenever the exchange itself worked, even if the service did not close
// the session. HTTPResponse.StatusCode has to be checked before the session is treated as closed.
Result<PostSessionsOnlineReferenceNumberCloseResponse>
ClientWithResponses::PostSessionsOnlineReferenceNumberCloseWithResponse(
    const Context &ctx, std::string_view referenceNumber, const Editors &editors)
{
  return Typed(Raw->PostSessionsOnlineReferenceNumberClose(ctx, referenceNumber, editors),
               ParsePostSessionsOnlineReferenceNumberCloseResponse);
}
// An accepted invoice fills JSON202. The reference number must be that of the open session; an
// empty one is refused before anything is sent.
Result<PostSessionsOnlineReferenceNumberInvoicesResponse>
ClientWithResponses::PostSessionsOnlineReferenceNumberInvoicesWithBodyWithResponse(
    const Context &ctx, std::string_view referenceNumber, std::string_view contentType,
    std::string_view body, const Editors &editors)
{
  return Typed(Raw->PostSessionsOnlineReferenceNumberInvoicesWithBody(ctx, referenceNumber,
                                                                      contentType, body, editors),
               ParsePostSessionsOnlineReferenceNumberInvoicesResponse);
}

// Accepts the same options as NewClient and returns its error unchanged, so a failing option
// leaves no half-built typed client behind.
Result<std::shared_ptr<ClientWithResponses>>
NewClientWithResponses(std::string server, const std::vector<ClientOption> &options)
{
  auto c = NewClient(std::move(server), options);
  if (!c)
    return std::unexpected(c.error());
  // The typed client wraps the shared pointer to the raw one, so both work on the same Server,
  // Doer and editors.
  return std::make_shared<ClientWithResponses>(*c);
}

} // namespace ksef2api
