// The access and refresh tokens of KsefService between runs: two encrypted
// files in the tokens folder, the access check with its refresh, the logout.
#include "internal/ksef2api/encfile.h"
#include "internal/ksef2api/envservice.h"
#include "internal/ksef2api/invoiceservice.h"
#include "internal/ksef2api/localstore.h"
#include "internal/ksef2api/servicetext.h"

#include <system_error>

namespace ksef2api {

namespace fs = std::filesystem;

fs::path KsefService::TokenFile(const std::string &name) const
{
  return fs::path(pathToTokens) / name;
}

// Writes the access token first and stops at the first failure, so an error about the refresh
// token means the access token file has already been replaced.
Status KsefService::storeTokens()
{
  const std::string &nip = identifier.Value;
  if (auto r = StoreEncrypted(TokenFile(AccessTokenFileName(nip)), accessToken); !r)
    return Fail(r.error().Wrap("storing access token failed"));
  if (auto r = StoreEncrypted(TokenFile(RefreshTokenFileName(nip)), refreshToken); !r)
    return Fail(r.error().Wrap("storing refresh token failed"));
  return {};
}

// A file that cannot be loaded is reported but is not an error: the token becomes empty, and
// callers test for that.
void KsefService::loadTokens()
{
  const std::string &nip = identifier.Value;
  auto access = LoadEncrypted<TokenInfo>(TokenFile(AccessTokenFileName(nip)));
  if (access) {
    setAccessToken(access.Record.Token, access.Record.ValidUntil);
  } else {
    clearAccessToken();
    Println(fmt::format("Loading access token failed: {}", *access.Err));
  }
  auto refresh = LoadEncrypted<TokenInfo>(TokenFile(RefreshTokenFileName(nip)));
  if (refresh) {
    refreshToken = refresh.Record;
  } else {
    // An end time of now also makes TokenExpired true for this placeholder.
    refreshToken = TokenInfo{"", now()};
    Println(fmt::format("Loading refresh token failed: {}", *refresh.Err));
  }
}

// Changes to the access token go through here so that an existing InvService gets the same token;
// assigning the member directly would leave it with the old one.
void KsefService::setAccessToken(const std::string &token, const Time &validUntil)
{
  accessToken = TokenInfo{token, validUntil};
  if (InvService)
    InvService->SetAccessToken(token);
}

void KsefService::clearAccessToken()
{
  setAccessToken("", Time{});
}

Status KsefService::PrintAccessTokens()
{
  if (settings.PrintSessionToken) {
    Println("Access token: " + MaskToken(accessToken.Token));
    Println("Refresh token: " + MaskToken(refreshToken.Token));
  }
  Println("Access token valid until: " + FormatLocalTime(accessToken.ValidUntil));
  Println("Refresh token valid until: " + FormatLocalTime(refreshToken.ValidUntil));
  return {};
}

// Reloads both tokens from their files, and refreshes the access token only if it has expired.
// While it is still valid, a missing or expired refresh token does not matter. Success means
// accessToken can be used for calls.
Status KsefService::CheckAccess()
{
  loadTokens();
  if (accessToken.Token.empty())
    return Fail("there is no access token, please login first");
  const Time t = now();
  if (TokenExpired(accessToken, t)) {
    if (refreshToken.Token.empty())
      return Fail("access token expired and there is no refresh token, please login again");
    if (TokenExpired(refreshToken, t))
      return Fail("refresh token expired, please login again");
    Println("Access token expired, refreshing.");
    // This call is authorised with the refresh token, not with the expired access token.
    auto r = client->PostAuthTokenRefreshWithResponse(
        Context::Background(), {CreateAuthorizationEditor(refreshToken.Token)});
    if (!r)
      return Fail(r.error().Wrap("refreshing session failed with error"));
    // The body is Base64-encoded because it may hold arbitrary bytes.
    if (!r->JSON200)
      return Fail(Errorf("refreshing session failed with status {}: {}", r->StatusCode(),
                         QuoteJson(Base64Encode(r->Body))));
    setAccessToken(r->JSON200->AccessToken.Token, r->JSON200->AccessToken.ValidUntil);
    Println("Access token refreshed.");
    // The refresh token is unchanged but is written again along with the new access token. If
    // storing fails, the new token is already set in memory although an error is returned.
    if (auto s = storeTokens(); !s)
      return Fail(s.error().Wrap("store token failed with error"));
  }
  return PrintAccessTokens();
}

// Ends the session at the service first and deletes the token files only once that has succeeded,
// so a refused call leaves the tokens in place for another try.
Status KsefService::RevokeAccess()
{
  loadTokens();
  if (accessToken.Token.empty())
    return Fail("there is no access token");
  (void)CheckAccess();
  // CheckAccess has just renamed nothing but may have replaced an expired accessToken, which is
  // why the header is built only now. Its result is ignored: the service's answer to this call
  // decides.
  auto r = client->DeleteAuthSessionsCurrentWithResponse(
      Context::Background(), {CreateAuthorizationEditor(accessToken.Token)});
  if (!r)
    return Fail(r.error());
  if (r->StatusCode() >= 400)
    return Fail(
        Errorf("request failed with code: {} and response {}", r->StatusCode(), ExceptionText(*r)));
  std::error_code ec;
  const std::string &nip = identifier.Value;
  fs::path refresh = TokenFile(RefreshTokenFileName(nip));
  // symlink_status looks at the link itself, so a dangling link is removed too. A file that
  // vanishes before remove() sets no error and counts as removed. The refresh token goes first: if
  // that fails, the access token file is still there, and a repeated call gets past the
  // empty-token check above.
  if (fs::exists(fs::symlink_status(refresh, ec)) && !fs::remove(refresh, ec) && ec)
    return Fail(Errorf("removing refresh token file failed with error: remove {}: {}",
                       refresh.string(), ec.message()));
  fs::path access = TokenFile(AccessTokenFileName(nip));
  if (fs::exists(fs::symlink_status(access, ec)) && !fs::remove(access, ec) && ec)
    return Fail(Errorf("removing access token file failed with error: remove {}: {}",
                       access.string(), ec.message()));
  return {};
}

} // namespace ksef2api
