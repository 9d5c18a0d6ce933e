// The login of KsefService: challenge, request, signed submission, the wait
// for the service's verdict and the exchange for access and refresh tokens.
#include "internal/ksef2api/client_curl.h"
#include "internal/ksef2api/envservice.h"
#include "internal/ksef2api/servicetext.h"

#include <chrono>
#include <thread>

namespace ksef2api {

// First step of the login: the challenge stored here is what PrepareAuthRequest later copies into
// the request. A status below 400 without a parsed body is also an error, so the fields are set
// only from a real answer.
Result<AuthenticationChallengeResponse> KsefService::GetAuthChallenge()
{
  auto r = client->PostAuthChallengeWithResponse(Context::Background());
  if (!r)
    return Fail(r.error());
  if (r->StatusCode() >= 400)
    return Fail(Errorf("AuthChallenge failed with StatusCode: {} and response {}", r->StatusCode(),
                       ExceptionText(*r)));
  if (!r->JSON200)
    return Fail(Errorf("AuthChallenge: unexpected empty response (status {})", r->StatusCode()));
  challenge = r->JSON200->Challenge;
  challengeTime = r->JSON200->Timestamp;
  // The expiry is derived, not sent by the service: a challenge stamped 12:00:00 is shown as valid
  // until 12:10:00.
  Println(fmt::format("Received challenge: {}, valid until: {}", challenge,
                      FormatLocalTime(challengeTime.AddSeconds(600))));
  return *r->JSON200;
}

// Needs the challenge of an earlier GetAuthChallenge. The returned request has an empty Signature,
// so it still has to be signed before AuthenticateWithXades can submit it.
Result<AuthTokenRequest> KsefService::PrepareAuthRequest(const std::string &nip)
{
  // The token and session files of the rest of the run follow this NIP.
  identifier = {AuthenticationContextIdentifierTypeNip, nip};
  AuthTokenRequest request;
  request.Challenge = challenge;
  request.ContextIdentifier.Nip = nip;
  return request;
}

Status KsefService::AuthenticateWithXades(std::string_view signedRequest)
{
  if (signedRequest.empty())
    return Fail("signedRequest is empty");
  auto r = client->PostAuthXadesSignatureWithBodyWithResponse(
      Context::Background(), PostAuthXadesSignatureParams{false}, "application/xml", signedRequest);
  // The call itself failed, so there is no HTTP status to show and 0 stands in its place.
  if (!r)
    return Fail(Errorf("error during authentication: {}, status code: {}, ", r.error(), 0));
  if (r->StatusCode() != 202 || !r->JSON202)
    return Fail(Errorf("authentication failed with status code: {} and response {}",
                       r->StatusCode(), ExceptionText(*r)));
  // Both values carry the login on: the wait polls by the reference number, and the token
  // authorizes the polling and the later redeeming.
  authenticationToken = r->JSON202->AuthenticationToken;
  referenceNumber = r->JSON202->ReferenceNumber;
  Println(fmt::format("Authentication request accepted, reference number: {}, valid until: {}",
                      referenceNumber, FormatLocalTime(authenticationToken.ValidUntil)));
  return {};
}

// Two codes decide each round: the HTTP status, then the operation's own code inside the body. An
// HTTP status below 400 other than 200 counts as not ready yet and is polled again.
Status KsefService::WaitForAuthResult()
{
  using clock = std::chrono::steady_clock;
  const auto interval = settings.AuthPollInterval;
  const auto limit = WithinRun(settings.AuthPollLimit);
  // With an interval of 2 s, a limit of 5 s and instant answers, requests go out at 0, 2 and 4 s;
  // at 4 s the next would fall at 6 s, past the deadline, so the wait ends without another sleep.
  const auto deadline = clock::now() + limit;
  RequestEditorFn bearer = CreateAuthorizationEditor(authenticationToken.Token);
  for (;;) {
    auto r = client->GetAuthReferenceNumberWithResponse(Context::Background(), referenceNumber,
                                                        {bearer});
    if (!r)
      return Fail(r.error().Wrap("authorization failed"));
    const int code = r->StatusCode();
    if (code >= 400)
      return Fail(
          Errorf("authorization failed with status: {} and response: {}", code, ExceptionText(*r)));
    // Kept only for the timeout message, which quotes the latest answer.
    std::string last = fmt::format("HTTP status {}", code);
    if (code == 200) {
      if (!r->JSON200)
        return Fail(Errorf("authorization failed: status 200 without the operation status"));
      const StatusInfo &st = r->JSON200->Status;
      if (st.Code == 200) {
        Println("Authorization completed with response: " + st.Description);
        return {};
      }
      // Only code 100 keeps the loop going; any other code but 200 is final, and the whole record
      // goes into the error.
      if (st.Code != 100) {
        auto record = Marshal(*r->JSON200);
        return Fail(Errorf("authorization failed with status: {} and response: {}", st.Code,
                           record ? *record : std::string("null")));
      }
      Print("Authorization in progress, waiting...\r");
      last = fmt::format("{} {}", st.Code, st.Description);
    }
    // Every round pauses, and the whole wait is bounded, so a run never
    // outlives the caller's patience.
    if (clock::now() + interval > deadline)
      return Fail(Errorf("authorization not completed within {} seconds (last answer: {})",
                         std::chrono::duration<double>(limit).count(), last));
    std::this_thread::sleep_for(interval);
  }
}

// Authorized by the authentication token, not by an access token, so it belongs after
// WaitForAuthResult has succeeded.
Status KsefService::RedeemAccessTokens()
{
  auto r = client->PostAuthTokenRedeemWithResponse(
      Context::Background(), {CreateAuthorizationEditor(authenticationToken.Token)});
  if (!r)
    return Fail(r.error().Wrap("retrieving session tokens failed"));
  if (r->StatusCode() >= 400)
    return Fail(Errorf("retrieving session tokens failed with status code {} and response {}",
                       r->StatusCode(), ExceptionText(*r)));
  if (!r->JSON200)
    return Fail(Errorf("retrieving session tokens: unexpected empty response (status {})",
                       r->StatusCode()));
  refreshToken = r->JSON200->RefreshToken;
  setAccessToken(r->JSON200->AccessToken.Token, r->JSON200->AccessToken.ValidUntil);
  Println("Access and refresh tokens received");
  // Takes no arguments and therefore has to follow the two assignments above. When storing fails,
  // the new tokens are already set in this object although the call reports an error.
  if (auto s = storeTokens(); !s)
    return Fail(s.error().Wrap("storing session tokens failed"));
  return {};
}

} // namespace ksef2api
