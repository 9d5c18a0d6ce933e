// The online session as KsefService keeps it between runs: the encrypted
// session file of the NIP in the tokens folder.
#include "internal/ksef2api/certificateservice.h"
#include "internal/ksef2api/encfile.h"
#include "internal/ksef2api/envservice.h"
#include "internal/ksef2api/invoiceservice.h"
#include "internal/ksef2api/servicetext.h"

namespace ksef2api {

KsefService::KsefService() = default;
KsefService::~KsefService() = default;

void KsefService::InitInvoiceService()
{
  Println("Loading existing session data...");
  auto loaded = LoadEncrypted<SessionData>(TokenFile(SessionDataFileName(identifier.Value)));
  if (!loaded)
    Println(fmt::format("Loading existing session data failed: {}", *loaded.Err));
  InvService = std::make_unique<InvoiceService>(client, pathToTokens, loaded.Record);
  InvService->SetAccessToken(accessToken.Token);
}

Status KsefService::storeSessionData()
{
  if (!InvService)
    return {};
  if (auto r = StoreEncrypted(TokenFile(SessionDataFileName(identifier.Value)),
                              InvService->GetSessionData());
      !r)
    return Fail(r.error().Wrap("storing session data failed"));
  return {};
}

Status KsefService::OpenOnlineSession()
{
  InitInvoiceService();
  auto r = InvService->OpenOnlineSession(pathToPublicKey_sym, true);
  if (!r && r.error().Is(InvoiceService::KeyWithdrawn)) {
    // The service has withdrawn the stored key out of turn; its list names
    // the successor. Fetched once and tried once, so a list that still
    // offers the withdrawn key cannot loop.
    Println("The public key was refused as unknown or withdrawn, downloading public keys...");
    if (auto d = DownloadPublicKeys(); !d)
      return Fail(
          Error(fmt::format("{}; downloading public keys again failed: {}", r.error(), d.error())));
    r = InvService->OpenOnlineSession(pathToPublicKey_sym, true);
  }
  if (r)
    (void)storeSessionData();
  return r;
}

Status KsefService::CloseOnlineSession()
{
  InitInvoiceService();
  auto r = InvService->CloseOnlineSession();
  if (r)
    (void)storeSessionData();
  return r;
}

void KsefService::DropOnlineSession()
{
  if (!InvService)
    InitInvoiceService();
  InvService->DropSession();
  if (auto r = storeSessionData(); !r)
    Println(r.error().Message());
}

} // namespace ksef2api
