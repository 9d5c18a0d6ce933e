#include "internal/ksef2api/client.h"

#include "support/standin.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <chrono>
#include <functional>

namespace {

using namespace ksef2api;
using nlohmann::json;

// A recorder stand-in over TLS with its test CA, and a typed client over
// its address ending in "/v2" (no closing slash: the client adds it).
class Recorder : public ::testing::Test
{
protected:
  kwtest::StandIn Server{"recorder.py", {.Tls = true}};

  std::shared_ptr<ClientWithResponses> MakeClient(HttpSettings settings = {})
  {
    // Set after the caller's settings are taken over, so a test can change limits without having
    // to think of the CA.
    settings.CaFile = Server.CaFile();
    auto c =
        NewClientWithResponses(Server.BaseUrl() + "/v2", {WithHTTPClient(NewHttpsDoer(settings))});
    EXPECT_TRUE(c);
    return *c;
  }

  void SetReply(json reply)
  {
    HttpRequest r;
    r.Method = "POST";
    r.URL = *Url::Parse(Server.BaseUrl() + "/_control/reply");
    r.Body = reply.dump();
    // The control request uses an HTTP client of its own, so the limits and editors of the client
    // under test cannot affect it.
    auto rsp = NewHttpsDoer({.CaFile = Server.CaFile()})->Do(r);
    ASSERT_TRUE(rsp) << rsp.error().Message();
    ASSERT_EQ(rsp->StatusCode, 200);
  }

  // Gives the journal as parsed JSON, one object per request in the order of arrival, which the
  // comparison by index further down relies on.
  std::vector<json> Requests()
  {
    std::vector<json> out;
    for (const auto &line : Server.Journal())
      out.push_back(json::parse(line));
    return out;
  }

  // Headers are journalled as pairs of name and value. Names are compared without regard to case,
  // as HTTP asks, and the first match wins. No value means that the header was not sent, which is
  // not the same as sent empty.
  static std::optional<std::string> HeaderOf(const json &entry, const std::string &name)
  {
    for (const auto &h : entry["headers"]) {
      std::string k = h[0];
      if (strcasecmp(k.c_str(), name.c_str()) == 0)
        return h[1].get<std::string>();
    }
    return std::nullopt;
  }
};

const Context Bg = Context::Background();

TEST_F(Recorder, EveryOperationOnTheWire)
{
  auto c = MakeClient();
  const Editors auth = {CreateAuthorizationEditor("tok-1")};
  OpenOnlineSessionRequest open;
  // Byte fields travel as Base64: {1, 2} must appear as "AQI=" and {3} as "Aw==" in the body
  // below.
  open.Encryption.EncryptedSymmetricKey = Bytes{1, 2};
  open.Encryption.InitializationVector = Bytes{3};
  open.FormCode = {"1-0E", "FA (3)", "FA"};
  // The last member stays empty, and its key must then be missing from the JSON body rather than
  // written as null.
  EnrollCertificateRequest enroll{"c1", KsefCertificateTypeOffline, Bytes{9}, {}};
  GetSessionsParams everything;
  everything.PageSize = 5;
  everything.SessionType = "Batch";
  // The space and the ampersand would break the query if sent raw; they must arrive as "a+b%26c".
  everything.ReferenceNumber = "a b&c";
  // The fraction is given in nanoseconds, and 500000000 must be written as ".5" without trailing
  // zeros.
  everything.DateCreatedFrom = Time::FromCivil(2025, 1, 2, 3, 4, 5, 500000000);
  // The last argument is the zone offset in seconds: 3600 gives "+01:00". Its plus sign must go
  // out as %2B, because a bare plus in a query is read as a space.
  everything.DateModifiedTo = Time::FromCivil(2025, 1, 2, 3, 4, 5, 0, 3600);
  // A list becomes one "statuses" parameter per element, not a single joined value.
  everything.Statuses = std::vector<std::string>{"Succeeded", "Failed"};
  // This one travels as a header and must not turn up in the query.
  everything.XContinuationToken = "next/page";

  struct Case
  {
    const char *Name;
    // Hides the different result types of the calls, so that one table can hold them. The lambdas
    // capture locals of this test by reference and must run before it ends.
    std::function<bool()> Call; // true when the call returned a record
    const char *Method;
    const char *Target;
    const char *ContentType; // nullptr: none sent
    const char *Body;
    bool Authorized;
  };
  // Records the error text without stopping; the false it returns then makes the loop below stop
  // and name the case.
  auto ok = [](const auto &r) {
    if (!r)
      ADD_FAILURE() << r.error().Message();
    return r.has_value();
  };
  Case cases[] = {
      {"PostAuthChallenge", [&] { return ok(c->PostAuthChallengeWithResponse(Bg)); }, "POST",
       "/v2/auth/challenge", nullptr, "", false},
      {"PostAuthXadesSignature",
       [&] {
         // The parameter is false but set, so it is written out. A record that leaves it unset
         // adds no query, as the test of addresses at the end shows.
         return ok(c->PostAuthXadesSignatureWithBodyWithResponse(
             Bg, PostAuthXadesSignatureParams{false}, "application/xml", "<AuthTokenRequest/>"));
       },
       "POST", "/v2/auth/xades-signature?verifyCertificateChain=false", "application/xml",
       "<AuthTokenRequest/>", false},
      {"GetAuthReferenceNumber",
       [&] { return ok(c->GetAuthReferenceNumberWithResponse(Bg, "a/b c?d", auth)); }, "GET",
       "/v2/auth/a%2Fb%20c%3Fd", nullptr, "", true},
      {"PostAuthTokenRedeem", [&] { return ok(c->PostAuthTokenRedeemWithResponse(Bg, auth)); },
       "POST", "/v2/auth/token/redeem", nullptr, "", true},
      {"PostAuthTokenRefresh", [&] { return ok(c->PostAuthTokenRefreshWithResponse(Bg, auth)); },
       "POST", "/v2/auth/token/refresh", nullptr, "", true},
      {"DeleteAuthSessionsCurrent",
       [&] { return ok(c->DeleteAuthSessionsCurrentWithResponse(Bg, auth)); }, "DELETE",
       "/v2/auth/sessions/current", nullptr, "", true},
      {"GetSecurityPublicKeyCertificates",
       [&] { return ok(c->GetSecurityPublicKeyCertificatesWithResponse(Bg)); }, "GET",
       "/v2/security/public-key-certificates", nullptr, "", false},
      {"PostSessionsOnline", [&] { return ok(c->PostSessionsOnlineWithResponse(Bg, open, auth)); },
       "POST", "/v2/sessions/online", "application/json",
       R"j({"encryption":{"encryptedSymmetricKey":"AQI=","initializationVector":"Aw=="},"formCode":{"schemaVersion":"1-0E","systemCode":"FA (3)","value":"FA"}})j",
       true},
      {"PostSessionsOnlineReferenceNumberClose",
       [&] { return ok(c->PostSessionsOnlineReferenceNumberCloseWithResponse(Bg, "S-1", auth)); },
       "POST", "/v2/sessions/online/S-1/close", nullptr, "", true},
      {"PostSessionsOnlineReferenceNumberInvoices",
       [&] {
         return ok(c->PostSessionsOnlineReferenceNumberInvoicesWithBodyWithResponse(
             Bg, "S-1", "application/json", R"({"invoiceSize":1})", auth));
       },
       "POST", "/v2/sessions/online/S-1/invoices", "application/json", R"({"invoiceSize":1})",
       true},
      {"GetSessions as the service layer calls it",
       [&] {
         // Page size is left out of the query when unset, but the session type is required and
         // goes out even when empty: a later row expects "?sessionType=".
         GetSessionsParams p;
         p.PageSize = 10;
         p.SessionType = SessionTypeOnline;
         return ok(c->GetSessionsWithResponse(Bg, p, auth));
       },
       "GET", "/v2/sessions?pageSize=10&sessionType=Online", nullptr, "", true},
      {"GetSessions with every parameter",
       [&] { return ok(c->GetSessionsWithResponse(Bg, everything, auth)); }, "GET",
       "/v2/sessions?pageSize=5&sessionType=Batch&referenceNumber=a+b%26c&dateCreatedFrom=2025-01-"
       "02T03%3A04%3A05.5Z&dateModifiedTo=2025-01-02T03%3A04%3A05%2B01%3A00&statuses=Succeeded&"
       "statuses=Failed",
       nullptr, "", true},
      {"GetSessions without a parameter record",
       [&] { return ok(c->GetSessionsWithResponse(Bg, std::nullopt, auth)); }, "GET",
       "/v2/sessions", nullptr, "", true},
      {"GetSessions with an empty required session type",
       [&] { return ok(c->GetSessionsWithResponse(Bg, GetSessionsParams{}, auth)); }, "GET",
       "/v2/sessions?sessionType=", nullptr, "", true},
      {"GetSessionsReferenceNumber",
       [&] { return ok(c->GetSessionsReferenceNumberWithResponse(Bg, "..", auth)); }, "GET",
       "/v2/sessions/%2E%2E", nullptr, "", true},
      {"GetSessionsReferenceNumberInvoices",
       [&] {
         // The empty second member must leave no trace: the query holds just the page size, and
         // the loop below checks that no continuation header was sent.
         return ok(c->GetSessionsReferenceNumberInvoicesWithResponse(
             Bg, "S-1", GetSessionsReferenceNumberInvoicesParams{10, {}}, auth));
       },
       "GET", "/v2/sessions/S-1/invoices?pageSize=10", nullptr, "", true},
      {"GetSessionsReferenceNumberInvoicesFailed",
       [&] {
         return ok(c->GetSessionsReferenceNumberInvoicesFailedWithResponse(
             Bg, "S-1", GetSessionsReferenceNumberInvoicesFailedParams{10, {}}, auth));
       },
       "GET", "/v2/sessions/S-1/invoices/failed?pageSize=10", nullptr, "", true},
      {"GetSessionsReferenceNumberInvoicesInvoiceReferenceNumber",
       [&] {
         return ok(c->GetSessionsReferenceNumberInvoicesInvoiceReferenceNumberWithResponse(
             Bg, "S-1", "I-2", auth));
       },
       "GET", "/v2/sessions/S-1/invoices/I-2", nullptr, "", true},
      {"GetSessionsReferenceNumberInvoicesInvoiceReferenceNumberUpo",
       [&] {
         return ok(c->GetSessionsReferenceNumberInvoicesInvoiceReferenceNumberUpoWithResponse(
             Bg, "S-1", "I-2", auth));
       },
       "GET", "/v2/sessions/S-1/invoices/I-2/upo", nullptr, "", true},
      {"GetInvoicesKsefKsefNumber",
       [&] {
         return ok(c->GetInvoicesKsefKsefNumberWithResponse(
             Bg, "5265877635-20250826-0100001AF629-AF", auth));
       },
       "GET", "/v2/invoices/ksef/5265877635-20250826-0100001AF629-AF", nullptr, "", true},
      {"PostInvoicesQueryMetadata",
       [&] {
         return ok(c->PostInvoicesQueryMetadataWithBodyWithResponse(
             Bg, PostInvoicesQueryMetadataParams{SortOrderAsc, 2, 100}, "application/json", "{}",
             auth));
       },
       "POST", "/v2/invoices/query/metadata?sortOrder=Asc&pageOffset=2&pageSize=100",
       "application/json", "{}", true},
      {"GetCertificatesLimits", [&] { return ok(c->GetCertificatesLimitsWithResponse(Bg, auth)); },
       "GET", "/v2/certificates/limits", nullptr, "", true},
      {"GetCertificatesEnrollmentsData",
       [&] { return ok(c->GetCertificatesEnrollmentsDataWithResponse(Bg, auth)); }, "GET",
       "/v2/certificates/enrollments/data", nullptr, "", true},
      {"PostCertificatesEnrollments",
       [&] { return ok(c->PostCertificatesEnrollmentsWithResponse(Bg, enroll, auth)); }, "POST",
       "/v2/certificates/enrollments", "application/json",
       R"({"certificateName":"c1","certificateType":"Offline","csr":"CQ=="})", true},
      {"PostCertificatesQuery",
       [&] {
         // An offset of 0 is set and therefore sent, unlike an unset one. An empty query record
         // still produces a body, "{}", with its content type.
         return ok(c->PostCertificatesQueryWithResponse(Bg, PostCertificatesQueryParams{10, 0},
                                                        QueryCertificatesRequest{}, auth));
       },
       "POST", "/v2/certificates/query?pageSize=10&pageOffset=0", "application/json", "{}", true},
      {"PostCertificatesRetrieve",
       [&] {
         return ok(c->PostCertificatesRetrieveWithResponse(
             Bg, RetrieveCertificatesRequest{std::vector<std::string>{"01AB"}}, auth));
       },
       "POST", "/v2/certificates/retrieve", "application/json",
       R"({"certificateSerialNumbers":["01AB"]})", true},
  };
  // Stops at the first failure, since a call that sent nothing would shift the journal against the
  // table.
  for (const auto &tc : cases)
    ASSERT_TRUE(tc.Call()) << tc.Name;

  auto seen = Requests();
  // Equal counts mean that no call was sent twice or followed by an extra request, which makes the
  // comparison by index valid.
  ASSERT_EQ(seen.size(), std::size(cases));
  for (std::size_t i = 0; i < seen.size(); ++i) {
    const auto &tc = cases[i];
    const auto &e = seen[i];
    SCOPED_TRACE(tc.Name);
    EXPECT_EQ(e["method"], tc.Method);
    EXPECT_EQ(e["target"], tc.Target);
    // An entry without a "body" key reads as "<binary>", so it shows up as a plain mismatch
    // instead of an exception.
    EXPECT_EQ(e.value("body", std::string("<binary>")), tc.Body);
    auto ct = HeaderOf(e, "Content-Type");
    // A null pointer demands that the header be absent, not merely empty.
    if (tc.ContentType)
      EXPECT_EQ(ct.value_or("<none>"), tc.ContentType);
    else
      EXPECT_FALSE(ct) << *ct;
    auto authz = HeaderOf(e, "Authorization");
    if (tc.Authorized)
      EXPECT_EQ(authz.value_or("<none>"), "Bearer tok-1");
    else
      EXPECT_FALSE(authz);
    // The token is sent as it is: "next/page" keeps its slash, since header values are not escaped
    // like a query.
    if (std::string(tc.Name) == "GetSessions with every parameter")
      EXPECT_EQ(HeaderOf(e, "x-continuation-token").value_or("<none>"), "next/page");
    else
      EXPECT_FALSE(HeaderOf(e, "x-continuation-token"));
  }
}

TEST_F(Recorder, EmptyTokenSendsNothing)
{
  auto c = MakeClient();
  // The editor that should add the token fails, and its message comes back unchanged as the error
  // of the call.
  auto r = c->GetSessionsReferenceNumberWithResponse(Bg, "S-1", {CreateAuthorizationEditor("")});
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().Message(), "token autoryzacji nie może być pusty");
  // Client editors run first, and a failing one stops the call as well.
  auto raw = NewClient(Server.BaseUrl() + "/v2/",
                       {WithHTTPClient(NewHttpsDoer({.CaFile = Server.CaFile()})),
                        WithRequestEditorFn([](const Context &, HttpRequest &) -> Status {
                          return Fail("editor refused");
                        })});
  ASSERT_TRUE(raw);
  // The call's own editor would fail too, with the message about the empty token. Getting "editor
  // refused" shows that the client's editor ran first and ended the call.
  auto r2 = (*raw)->PostAuthChallenge(Bg, {CreateAuthorizationEditor("")});
  ASSERT_FALSE(r2);
  EXPECT_EQ(r2.error().Message(), "editor refused");
  // A token that would add header lines of its own is refused unsent.
  auto r3 = c->PostAuthTokenRefreshWithResponse(Bg, {CreateAuthorizationEditor("t\r\nX-Evil: 1")});
  ASSERT_FALSE(r3);
  EXPECT_NE(r3.error().Message().find("invalid header field"), std::string::npos);
  // Covers the three refusals above together: none of them reached the server.
  EXPECT_TRUE(Requests().empty());
}

// Which typed field a response record holds.
template <class R> std::string FieldSet(const R &r)
{
  // Names are collected rather than returned at the first hit, so a record that wrongly fills two
  // fields gives "JSON400,ApplicationproblemJSON400" and fails the comparison.
  std::vector<std::string> set;
  if (r.JSON400)
    set.push_back("JSON400");
  if (r.ApplicationproblemJSON400)
    set.push_back("ApplicationproblemJSON400");
  if (r.JSON429)
    set.push_back("JSON429");
  if (r.ApplicationproblemJSON429)
    set.push_back("ApplicationproblemJSON429");
  // Not all record types have the fields from here on, so their presence is tested at compile time
  // before they are read. A type with the 401 field must have the 403 field as well, or this block
  // does not compile.
  if constexpr (requires { r.ApplicationproblemJSON401; }) {
    if (r.ApplicationproblemJSON401)
      set.push_back("ApplicationproblemJSON401");
    if (r.ApplicationproblemJSON403)
      set.push_back("ApplicationproblemJSON403");
  }
  if constexpr (requires { r.ApplicationproblemJSON410; })
    if (r.ApplicationproblemJSON410)
      set.push_back("ApplicationproblemJSON410");
  if constexpr (requires { r.JSON200; })
    if (r.JSON200)
      set.push_back("JSON200");
  if constexpr (requires { r.JSON201; })
    if (r.JSON201)
      set.push_back("JSON201");
  if constexpr (requires { r.JSON202; })
    if (r.JSON202)
      set.push_back("JSON202");
  if constexpr (requires { r.XML200; })
    if (r.XML200)
      set.push_back("XML200");
  // Joins the names with commas. "-" stands for a record in which no typed field was filled.
  std::string out;
  for (const auto &s : set)
    out += (out.empty() ? "" : ",") + s;
  return out.empty() ? "-" : out;
}

// Puts the result of a call into one string with three forms: "error" when there is no record,
// "400 -" for a record whose reply matched no typed field, and "400 JSON400" when the body was
// read into one.
template <class R> std::string Outcome(const Result<R> &r)
{
  if (!r)
    return "error";
  return std::to_string(r->StatusCode()) + " " + FieldSet(*r);
}

TEST_F(Recorder, FaultRepliesComeBackAsRecordsOrErrors)
{
  auto c = MakeClient();
  const Editors auth = {CreateAuthorizationEditor("t")};
  // The body says status 0 whatever the reply's own status is, so the number in the outcome can
  // come from nowhere but the HTTP reply. The same text serves the 401, 410 and 429 rows.
  const std::string problem =
      R"({"detail":"d","instance":"/i","status":0,"timestamp":"2025-10-01T10:00:00Z","title":"t","traceId":"x"})";
  const std::string upo =
      R"(<?xml version="1.0" encoding="utf-8"?><Potwierdzenie a="1"><x/></Potwierdzenie>)";

  // The operations are picked for the replies they declare. This one has no 401 field, so a 401
  // problem gives "401 -", while the session call below reads the same reply into its typed field.
  auto challenge = [&] { return Outcome(c->PostAuthChallengeWithResponse(Bg)); };
  auto session = [&] { return Outcome(c->GetSessionsReferenceNumberWithResponse(Bg, "S", auth)); };
  // Declares 410, which the session call does not; the two rows with status 410 differ in nothing
  // but the operation.
  auto authStatus = [&] { return Outcome(c->GetAuthReferenceNumberWithResponse(Bg, "A", auth)); };
  // Its success is 202. A 200 with JSON therefore fills nothing and gives "200 -", even though the
  // body is not looked at as an error.
  auto xades = [&] {
    return Outcome(
        c->PostAuthXadesSignatureWithBodyWithResponse(Bg, std::nullopt, "application/xml", "<a/>"));
  };
  // Success here is a 204 without a body, so "204 -" is the good outcome and not a sign of a lost
  // field.
  auto close = [&] {
    return Outcome(c->PostSessionsOnlineReferenceNumberCloseWithResponse(Bg, "S", auth));
  };
  // The document must be well formed up to the end of its root: a stray "junk" after it passes, a
  // tag left open does not. A declared encoding of ISO-8859-2 is refused, and a JSON reply is left
  // unread.
  auto download = [&] { return Outcome(c->GetInvoicesKsefKsefNumberWithResponse(Bg, "K", auth)); };

  struct Case
  {
    const char *Name;
    json Reply;
    std::function<std::string()> Call;
    const char *Expected;
  };
  // Both times name the same instant: 10:00:00.1 at +02:00 is 08:00:00.1 UTC, or 1759305600100 ms.
  // That number needs more than 32 bits, so the field's width is tested along with its value.
  const std::string challengeBody =
      R"({"challenge":"c","clientIp":"127.0.0.1","timestamp":"2025-10-01T10:00:00.1+02:00","timestampMs":1759305600100})";
  // The rows rest on one distinction. If status and content type match no declared reply, the call
  // still gives a record, with no typed field: an HTML page with status 200 is "200 -". If they
  // match but the body cannot be read, the call is an error, as with an empty JSON body. A charset
  // after the type is accepted for the 200 JSON and the 403 problem, but not for the 400 service
  // exception.
  Case cases[] = {
      {"success record",
       {{"status", 200}, {"contentType", "application/json"}, {"body", challengeBody}},
       challenge,
       "200 JSON200"},
      {"success with a charset",
       {{"status", 200},
        {"contentType", "application/json; charset=utf-8"},
        {"body", challengeBody}},
       challenge,
       "200 JSON200"},
      {"service exception",
       {{"status", 400},
        {"contentType", "application/json"},
        {"body", R"({"exception":{"serviceCode":"1"}})"}},
       challenge,
       "400 JSON400"},
      {"400 with a charset matches no row",
       {{"status", 400}, {"contentType", "application/json; charset=utf-8"}, {"body", "{}"}},
       challenge,
       "400 -"},
      {"400 problem",
       {{"status", 400},
        {"contentType", "application/problem+json"},
        {"body",
         R"({"detail":"d","errors":[{"code":1,"description":"x"}],"instance":"/i","status":400,)"
         R"("timestamp":"2025-10-01T10:00:00Z","title":"t","traceId":"x"})"}},
       challenge,
       "400 ApplicationproblemJSON400"},
      {"400 problem without its required fields",
       {{"status", 400},
        {"contentType", "application/problem+json"},
        {"body", R"({"errors":[{"code":1,"description":"x"}],"status":400})"}},
       challenge,
       "error"},
      {"429 json",
       {{"status", 429},
        {"contentType", "application/json"},
        {"body", R"({"status":{"code":429,"description":"d","details":["x"]}})"}},
       session,
       "429 JSON429"},
      {"429 problem",
       {{"status", 429}, {"contentType", "application/problem+json"}, {"body", problem}},
       session,
       "429 ApplicationproblemJSON429"},
      {"401 where declared",
       {{"status", 401}, {"contentType", "application/problem+json"}, {"body", problem}},
       session,
       "401 ApplicationproblemJSON401"},
      {"403 where declared",
       {{"status", 403},
        {"contentType", "application/problem+json; charset=utf-8"},
        {"body", R"({"detail":"d","reasonCode":"ip-not-allowed","security":{"clientIp":"1.2.3.4"},)"
                 R"("status":403,"timestamp":"2025-10-01T10:00:00Z","title":"Forbidden"})"}},
       session,
       "403 ApplicationproblemJSON403"},
      {"401 where not declared",
       {{"status", 401}, {"contentType", "application/problem+json"}, {"body", problem}},
       challenge,
       "401 -"},
      {"410 where declared",
       {{"status", 410}, {"contentType", "application/problem+json"}, {"body", problem}},
       authStatus,
       "410 ApplicationproblemJSON410"},
      {"410 where not declared",
       {{"status", 410}, {"contentType", "application/problem+json"}, {"body", problem}},
       session,
       "410 -"},
      {"200 where 202 is declared",
       {{"status", 200},
        {"contentType", "application/json"},
        {"body", R"({"referenceNumber":"R"})"}},
       xades,
       "200 -"},
      {"202 as declared",
       {{"status", 202},
        {"contentType", "application/json"},
        {"body",
         R"({"authenticationToken":{"token":"a","validUntil":"2025-10-01T10:00:00Z"},"referenceNumber":"R"})"}},
       xades,
       "202 JSON202"},
      {"204 to a close", {{"status", 204}, {"contentType", nullptr}, {"body", ""}}, close, "204 -"},
      {"500 HTML page",
       {{"status", 500}, {"contentType", "text/html"}, {"body", "<html><body>Oops</body></html>"}},
       session,
       "500 -"},
      {"HTML page with status 200",
       {{"status", 200}, {"contentType", "text/html"}, {"body", "<html>"}},
       challenge,
       "200 -"},
      {"malformed JSON",
       {{"status", 200}, {"contentType", "application/json"}, {"body", R"({"challenge":)"}},
       challenge,
       "error"},
      {"empty JSON body",
       {{"status", 200}, {"contentType", "application/json"}, {"body", ""}},
       challenge,
       "error"},
      {"malformed 400 exception",
       {{"status", 400}, {"contentType", "application/json"}, {"body", "<html>"}},
       challenge,
       "error"},
      {"wrong kind",
       {{"status", 200}, {"contentType", "application/json"}, {"body", R"({"timestampMs":"1"})"}},
       challenge,
       "error"},
      {"invoice document",
       {{"status", 200}, {"contentType", "application/xml"}, {"body", upo}},
       download,
       "200 XML200"},
      {"invoice with text after its root",
       {{"status", 200}, {"contentType", "text/xml"}, {"body", "<Faktura/>\n<!-- end -->junk"}},
       download,
       "200 XML200"},
      {"malformed invoice document",
       {{"status", 200}, {"contentType", "application/xml"}, {"body", "<Faktura><P_1></Faktura>"}},
       download,
       "error"},
      {"invoice in another encoding",
       {{"status", 200},
        {"contentType", "application/xml"},
        {"body", R"(<?xml version="1.0" encoding="ISO-8859-2"?><a/>)"}},
       download,
       "error"},
      {"invoice answered as JSON",
       {{"status", 200}, {"contentType", "application/json"}, {"body", "{}"}},
       download,
       "200 -"},
      {"truncated body",
       {{"status", 200},
        {"contentType", "application/json"},
        {"body", R"({"challenge":"c"})"},
        {"mode", "truncate"}},
       challenge,
       "error"},
      {"connection closed without a reply", {{"mode", "close"}}, challenge, "error"},
  };
  for (const auto &tc : cases) {
    // The reply has to be replaced before each call, or the row would be judged on the answer of
    // the row before.
    SetReply(tc.Reply);
    // EXPECT keeps the loop going, so one wrong row does not hide the others.
    EXPECT_EQ(tc.Call(), tc.Expected) << tc.Name;
  }

  // The record keeps the body and the reply; the XML text is the body whole.
  SetReply({{"status", 200}, {"contentType", "application/xml"}, {"body", upo}});
  auto d = c->GetInvoicesKsefKsefNumberWithResponse(Bg, "K", auth);
  ASSERT_TRUE(d);
  EXPECT_EQ(*d->XML200, upo);
  EXPECT_EQ(d->Body, upo);
  EXPECT_EQ(d->Status(), "200 OK");
  EXPECT_EQ(d->HTTPResponse.Header.Get("content-type"), "application/xml");

  SetReply({{"status", 200}, {"contentType", "application/json"}, {"body", challengeBody}});
  auto ch = c->PostAuthChallengeWithResponse(Bg);
  ASSERT_TRUE(ch && ch->JSON200);
  // Compared as a number, since the service sends it as one; the "wrong kind" row above shows that
  // the same field given as a string is an error.
  EXPECT_EQ(ch->JSON200->TimestampMs, 1759305600100);
  // Writing the time back gives the original text, so the offset and the fraction are kept and not
  // converted to UTC.
  EXPECT_EQ(*FormatRFC3339(ch->JSON200->Timestamp), "2025-10-01T10:00:00.1+02:00");

  SetReply({{"status", 200},
            {"contentType", "application/json"},
            {"body",
             R"([{"certificate":"AAAA","usage":["KsefTokenEncryption"]},{"certificate":"%%%"}])"}});
  // The first entry decodes, but "%%%" in the second is not Base64. One bad entry fails the whole
  // list instead of being skipped.
  EXPECT_FALSE(c->GetSecurityPublicKeyCertificatesWithResponse(Bg));
}

TEST_F(Recorder, EmptyPathValuesSendNothing)
{
  auto c = MakeClient();
  const Editors auth = {CreateAuthorizationEditor("t")};
  // An empty value would leave an empty path segment and so address something else, which is why
  // the calls must fail before sending. The conversion to bool lets calls with different result
  // types share one array.
  const std::function<bool()> calls[] = {
      [&] { return bool(c->GetAuthReferenceNumberWithResponse(Bg, "", auth)); },
      [&] { return bool(c->PostSessionsOnlineReferenceNumberCloseWithResponse(Bg, "", auth)); },
      [&] {
        return bool(c->PostSessionsOnlineReferenceNumberInvoicesWithBodyWithResponse(
            Bg, "", "application/json", "{}", auth));
      },
      [&] {
        // Here the first path value is filled and the second is empty, so the check has to cover
        // both.
        return bool(c->GetSessionsReferenceNumberInvoicesInvoiceReferenceNumberWithResponse(
            Bg, "S", "", auth));
      },
      [&] { return bool(c->GetInvoicesKsefKsefNumberWithResponse(Bg, "", auth)); },
  };
  for (const auto &call : calls)
    EXPECT_FALSE(call());
  EXPECT_TRUE(Requests().empty());
  // The same calls with values do go out.
  EXPECT_TRUE(c->GetAuthReferenceNumberWithResponse(Bg, "A", auth));
  // Counts exactly one, which also shows that the empty journal above was due to the refusals and
  // not to a server that records nothing.
  EXPECT_EQ(Requests().size(), 1u);
}

TEST_F(Recorder, RepliesAreCappedInSize)
{
  auto c = MakeClient({.MaxReplyBytes = 1000});
  // One byte above the limit of 1000. The error must speak of the size, so the limit is applied
  // before the blank body gets to the JSON reader.
  SetReply(
      {{"status", 200}, {"contentType", "application/json"}, {"body", std::string(1001, ' ')}});
  auto r = c->PostAuthChallengeWithResponse(Bg);
  ASSERT_FALSE(r);
  EXPECT_NE(r.error().Message().find("the reply is larger than the 1000 bytes accepted"),
            std::string::npos)
      << r.error().Message();
  // Exactly 1000 bytes are still accepted. Plain text with status 500 matches no typed reply, so
  // nothing tries to parse the body and a record comes back.
  SetReply({{"status", 500}, {"contentType", "text/plain"}, {"body", std::string(1000, 'x')}});
  auto fits = c->PostAuthChallengeWithResponse(Bg);
  ASSERT_TRUE(fits) << fits.error().Message();
  EXPECT_EQ(fits->Body.size(), 1000u);
}

TEST_F(Recorder, SilentServiceIsCutOffByTheTimeout)
{
  auto c = MakeClient({.ConnectTimeout = std::chrono::milliseconds(2000),
                       .Timeout = std::chrono::milliseconds(700)});
  SetReply({{"status", 200}, {"mode", "hang"}, {"seconds", 5}});
  // The steady clock does not jump when the system time is changed, so the measured span can be
  // relied on.
  auto start = std::chrono::steady_clock::now();
  auto r = c->PostAuthChallengeWithResponse(Bg);
  auto took = std::chrono::steady_clock::now() - start;
  ASSERT_FALSE(r);
  // The error names the method and the address. The match ends at the colon because the port
  // differs from run to run.
  EXPECT_NE(r.error().Message().find("Post \"https://127.0.0.1:"), std::string::npos)
      << r.error().Message();
  EXPECT_LT(took, std::chrono::seconds(4));

  // A deadline in the call context shortens the limit the same way.
  auto patient = MakeClient({.Timeout = std::chrono::milliseconds(0)});
  Context ctx;
  // The deadline is a point in time and not a duration, so it has to be computed just before the
  // call. The hanging reply set above is still in force for this client.
  ctx.Deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(500);
  start = std::chrono::steady_clock::now();
  EXPECT_FALSE(patient->PostAuthChallengeWithResponse(ctx));
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(4));
}

TEST_F(Recorder, TlsPeerIsAlwaysVerified)
{
  // Without the stand-in's CA the system trust store does not know it.
  auto c = NewClientWithResponses(Server.BaseUrl() + "/v2/");
  ASSERT_TRUE(c);
  auto r = (*c)->PostAuthChallengeWithResponse(Bg);
  ASSERT_FALSE(r);
  // The handshake fails before any request is written, so the server has nothing to record.
  EXPECT_TRUE(Requests().empty());
}

TEST_F(Recorder, RedirectFromHttpsToPlainHttpIsNotFollowed)
{
  // A second server without TLS serves as the target of the redirect. Its own journal tells
  // whether the client went there.
  kwtest::StandIn plain{"recorder.py"};
  auto c = MakeClient();
  SetReply({{"status", 302},
            {"contentType", nullptr},
            {"headers", {{"Location", plain.BaseUrl() + "/v2/auth/challenge"}}}});
  auto r = c->PostAuthChallengeWithResponse(Bg);
  EXPECT_FALSE(r);
  // The one entry is the original call; the control request that set the reply is not journalled.
  EXPECT_EQ(Requests().size(), 1u);
  EXPECT_TRUE(plain.Journal().empty()) << "nothing may go on without TLS";
}

TEST(Client, AddressesAndPaths)
{
  struct Case
  {
    const char *Server;
    const char *Url;
  } cases[] = {
      {"https://ksef.example/api/v2/", "https://ksef.example/api/v2/auth/challenge"},
      {"https://ksef.example/api/v2", "https://ksef.example/api/v2/auth/challenge"},
      {"https://ksef.example", "https://ksef.example/auth/challenge"},
      {"", "/auth/challenge"},
  };
  // A missing closing slash is added and an existing one is left alone, so the first two rows give
  // the same address. An empty address is accepted and becomes "/", which makes the result a path
  // without a host.
  for (const auto &tc : cases) {
    auto c = NewClient(tc.Server);
    ASSERT_TRUE(c) << tc.Server;
    EXPECT_TRUE((*c)->Server.ends_with("/"));
    auto r = NewPostAuthChallengeRequest((*c)->Server);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->URL.String(), tc.Url);
  }
  EXPECT_EQ((*NewClient(""))->Server, "/");
  auto noVerify = NewPostAuthXadesSignatureRequestWithBody(
      "https://x/v2/", PostAuthXadesSignatureParams{}, "application/xml", "<a/>");
  ASSERT_TRUE(noVerify);
  // The parameter record is there but its value is unset, so no question mark is added; compare
  // the explicit false in the test of the operations.
  EXPECT_EQ(noVerify->URL.String(), "https://x/v2/auth/xades-signature");

  // A server address that does not parse fails every builder.
  auto bad = NewGetSessionsRequest("https://ksef.example:80x/v2/", GetSessionsParams{});
  // "80x" is no port number. The next address has a space in its scheme and "%zz", which is not a
  // percent escape.
  EXPECT_FALSE(bad);
  EXPECT_FALSE(NewPostAuthChallengeRequest("ht tp://x/%zz"));

  // An option's failure ends construction.
  int ran = 0;
  // Both options count their runs, so a count of 1 shows that they run in the given order and that
  // the second is not tried after the first has failed.
  auto failing = NewClient("https://x/", {[&](Client &) -> Status {
                                            ++ran;
                                            return Fail("no such option");
                                          },
                                          [&](Client &) -> Status {
                                            ++ran;
                                            return {};
                                          }});
  ASSERT_FALSE(failing);
  EXPECT_EQ(failing.error().Message(), "no such option");
  EXPECT_EQ(ran, 1);

  // Body records that cannot be written fail the builder.
  EnrollCertificateRequest enroll;
  // RFC 3339 has room for four digits of the year and no sign, so neither the year 10000 here nor
  // the year -5 below can be written. The first would go into a JSON body, the second into a
  // query.
  enroll.ValidFrom = Time::FromCivil(10000, 1, 1);
  EXPECT_FALSE(NewPostCertificatesEnrollmentsRequest("https://x/", enroll));
  GetSessionsParams far;
  far.DateClosedTo = Time::FromCivil(-5, 1, 1);
  EXPECT_FALSE(NewGetSessionsRequest("https://x/", far));

  // A path segment keeps "$&+:=@" as they are but escapes the slash, which would start a new
  // segment, and "?" and "#", which would end the path.
  EXPECT_EQ(EscapePathSegment("Az09-._~$&+:=@ /?#%!'()*,;"),
            "Az09-._~$&+:=@%20%2F%3F%23%25%21%27%28%29%2A%2C%3B");
  // A segment of one or two dots means "here" or "one level up" and could be resolved away, so its
  // dots are escaped. Three dots have no such meaning and stay.
  EXPECT_EQ(EscapePathSegment("."), "%2E");
  EXPECT_EQ(EscapePathSegment("..."), "...");
  // In a query a space becomes "+", so a real plus must become %2B. Escaping works on the UTF-8
  // bytes: "ż" is two bytes and gives %C5%BC.
  EXPECT_EQ(QueryEscape("a b+c/ż~"), "a+b%2Bc%2F%C5%BC~");
}

} // namespace
