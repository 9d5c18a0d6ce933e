/*
 * Carries out the login, logout and close-session commands against the service held in RunState,
 * and records the outcome in its OutputJson. Each command begins with CheckAccess, but a refusal
 * means something different in each: login goes on to authenticate, logout finishes with nothing
 * to do, and closing a session fails. OutputJson.Status is set to "ok" or "waiting" only on paths
 * that return success; failures are returned to the caller.
 */
#include "sessioncommands.h"

#include "app.h"
#include "certstore.h"
#include "datafolder.h"
#include "internal/ksef2api/envservice.h"
#include "internal/ksef2api/invoiceservice.h"
#include "internal/ksef2api/servicetext.h"
#include "keysource.h"
#include "signstrategy.h"

#include "common/atomicfile.h"
#include "common/readfile.h"

#include <fmt/format.h>

namespace govlink {

namespace fs = std::filesystem;
using ksef2api::Fail;

namespace {

// Reads both tokens from the service, so it is called only after CheckAccess has succeeded or new
// tokens have been redeemed.
void SetTokenValidity(RunState &state)
{
  state.OutputJson.SetString("AccessTokenValidUntil",
                             ksef2api::FormatLocalTime(state.k->GetAccessToken().ValidUntil));
  state.OutputJson.SetString("RefreshTokenValidUntil",
                             ksef2api::FormatLocalTime(state.k->GetRefreshToken().ValidUntil));
}

// The signed request: the user's file (-s), or the challenge signed here.
// An empty result with status "waiting" means the request was stored for
// signing by hand.
ksef2api::Result<std::string> SignedRequest(RunState &state)
{
  // A file given by the user is returned at once: no new challenge is requested, since the file
  // already holds a signed request.
  const LoginOptions &o = state.Options->Login;
  ksef2api::KsefService &k = *state.k;
  if (!o.SignedRequestFile.empty()) {
    PrintLine("Using signed request file: " + o.SignedRequestFile);
    auto text = kwfile::ReadRegularFile(o.SignedRequestFile, kwfile::KSignedRequestBound);
    if (!text)
      return Fail(ksef2api::Error(text.error()).Wrap("reading signed request file failed"));
    // An empty file would otherwise end in a "successful" login with the
    // old tokens.
    if (text->empty())
      return Fail(ksef2api::Errorf("the signed request file {} is empty", o.SignedRequestFile));
    return *text;
  }

  auto ch = k.GetAuthChallenge();
  if (!ch)
    return Fail(ch.error());
  PrintLine("Authorization challenge received: " + ch->Challenge);
  // The challenge is recorded before signing is tried, so it also appears in the result when the
  // request is left for signing by hand.
  state.OutputJson.SetString("Challenge", ch->Challenge);
  state.OutputJson.SetString("ChallengeTime", ksef2api::FormatLocalTime(ch->Timestamp));

  auto request = k.PrepareAuthRequest(state.Identifier);
  if (!request)
    return Fail(request.error());
  PrintLine("Authorization request prepared.");

  auto strategy = LoginSigningStrategy(state, OpenCertStore(state));
  if (!strategy) {
    // Only the lack of signing material leads to signing by hand; other errors, such as a failed
    // setup of the chosen method, end the login.
    if (strategy.error().Message() != NoSigningStrategy)
      return Fail(strategy.error());
    fs::path file = state.AppConfigPath / "AuthRequest.xml";
    // Mode 0600 keeps the request readable by its owner only. The status becomes "waiting" only
    // after the file is written, so a failed write never tells the user to sign it.
    if (auto w = kwfile::WriteAtomically(file, request->MarshalIndent(), 0600); !w)
      return Fail(ksef2api::Error(w.error().Text()).Wrap("writing the request file failed"));
    state.OutputJson.SetString("AuthRequestFile", file.string());
    state.OutputJson.Status = "waiting";
    PrintLine("PKCS12CertPath or PemCert/PemKey not provided, cannot sign request automatically. "
              "Request XML stored to file: " +
              file.string());
    PrintLine("Please sign the XML manually and provide the signed XML file with -s parameter");
    return std::string();
  }
  auto signedXml = (*strategy)->Sign(*request);
  if (!signedXml)
    return Fail(signedXml.error());
  // The result of storing the signed copy below is ignored: login continues with the text in
  // memory even if the copy cannot be written.
  PrintLine("Using signing strategy: " + (*strategy)->Name());
  (void)kwfile::WriteAtomically(state.AppConfigPath / "AuthRequest.signed.xml", *signedXml, 0600);
  return signedXml;
}

} // namespace

ksef2api::Status loginCommand(RunState &state)
{
  ksef2api::KsefService &k = *state.k;
  PrintLine("Trying to login into KSeF.");
  PrintLine("Checking access token.");
  auto access = k.CheckAccess();
  // Valid access ends the command here, so a signed file passed with -s is not even read in that
  // case.
  if (access) {
    state.OutputJson.Status = "ok";
    SetTokenValidity(state);
    PrintLine("Access still granted.");
    return {};
  }
  // The token loader's notes end without a line end.
  PrintLine("");
  PrintLine(access.error().Message());

  auto signedRequest = SignedRequest(state);
  if (!signedRequest)
    return Fail(signedRequest.error());
  // Waiting comes back as a successful but empty result, so the status must be tested here;
  // otherwise the empty text would be sent as a signed request.
  if (state.OutputJson.Status == "waiting")
    return {};

  PrintLine("Sending signed request.");
  if (auto r = k.AuthenticateWithXades(*signedRequest); !r)
    return r;
  PrintLine("Signed request sent successfully.");
  // Off unless configured; even then the token passes through MaskToken before it is printed.
  if (state.Config.GetBool(cfgkey::PrintSessionToken, false))
    PrintLine(fmt::format("Authentication token: {} reference number: {}",
                          ksef2api::MaskToken(k.GetAuthenticationToken().Token),
                          k.GetReferenceNumber()));
  else
    PrintLine("Reference number: " + k.GetReferenceNumber());
  // The order matters: the service handles the sent request on its own time, and tokens can be
  // redeemed only once authentication has completed.
  if (auto r = k.WaitForAuthResult(); !r)
    return r;
  PrintLine("Authorization completed successfully.");
  if (auto r = k.RedeemAccessTokens(); !r)
    return r;
  if (auto r = k.PrintAccessTokens(); !r)
    return r;

  // Set last, so a failure in waiting, redeeming or printing does not leave "ok" in the result.
  state.OutputJson.Status = "ok";
  SetTokenValidity(state);
  PrintLine("Login completed successfully");
  return {};
}

ksef2api::Status logoutCommand(RunState &state)
{
  ksef2api::KsefService &k = *state.k;
  // Missing access is not a failure here: the status is "ok" and the command succeeds, with the
  // reason only printed.
  if (auto access = k.CheckAccess(); !access) {
    PrintLine("");
    PrintLine("Access check failed: " + access.error().Message());
    // Nothing reached the service: say so rather than claim a closed session.
    PrintLine("Nothing was revoked: there is no valid access to end.");
    state.OutputJson.Status = "ok";
    return {};
  }
  PrintLine("Access is valid");
  if (auto r = k.RevokeAccess(); !r)
    return Fail(r.error().Wrap("Closing current session failed with error"));
  PrintLine("Session closed successfully.");
  state.OutputJson.Status = "ok";
  return {};
}

ksef2api::Status closeSessionCommand(RunState &state)
{
  ksef2api::KsefService &k = *state.k;
  // In contrast to logout, a failed check is returned as an error, because closing the session
  // needs a valid access token.
  if (auto r = k.CheckAccess(); !r)
    return r;
  // The invoice service is set up first, because the next line reads the session data through it.
  k.InitInvoiceService();
  // The reference number tells whether a session is stored; an empty one counts as success without
  // a request.
  if (k.GetInvoiceService()->GetSessionData().ReferenceNumber.empty()) {
    // Nothing to name in the request: say so and ask the service nothing.
    PrintLine("There is no open online session: nothing was closed.");
    state.OutputJson.Status = "ok";
    return {};
  }
  if (auto r = k.CloseOnlineSession(); !r)
    return r;
  PrintLine("Online session closed successfully.");
  state.OutputJson.Status = "ok";
  return {};
}

} // namespace govlink
