#pragma once

// The invoice service: the online session in which invoices are sent (its
// key and IV wrapped for the service), the sending itself, and the
// read-only queries of sessions and invoices.

#include "internal/ksef2api/cryptocipher.h"
#include "internal/ksef2api/errors.h"
#include "internal/ksef2api/localstore.h"
#include "internal/ksef2api/operations.h"

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

namespace ksef2api {

struct SendInvoiceResult
{
  std::string InvoiceReferenceNumber;
  std::string SessionReferenceNumber;
};

class InvoiceService
{
public:
  // pathToTokens: the tokens folder of the environment; UPO files go to
  // "upo_files" beside it.
  InvoiceService(std::shared_ptr<ClientWithResponses> client, const std::string &pathToTokens,
                 const std::optional<SessionData> &lastSessionData);

  void SetAccessToken(std::string token) { accessToken = std::move(token); }

  // Continues the stored session while it is valid (continueSession), else
  // closes it at the service and opens a new one with a fresh key and IV.
  Status OpenOnlineSession(const std::filesystem::path &pathToKey, bool continueSession);
  Status CloseOnlineSession();
  Result<SendInvoiceResult> SendInvoice(const Bytes &content);

  SessionData GetSessionData() const { return sessData; }
  std::string GetLastInvoiceReferenceNumber() const { return lastInvoiceReferenceNumber; }
  // Forgets the session without asking the service (it has ended it).
  void DropSession() { sessData = SessionData{}; }

private:
  std::shared_ptr<ClientWithResponses> client;
  std::filesystem::path pathToUPOfiles;
  SessionData sessData;
  std::string lastInvoiceReferenceNumber;
  std::unique_ptr<AesCipher> aes;
  std::string accessToken;
};

// The request of one invoice: hashes and sizes of the plain and the
// encrypted bytes and the encrypted bytes themselves.
Result<SendInvoiceRequest> prepareSendInvoiceRequest(const Bytes &content, const AesCipher *aes);

// SHA-256 of the bytes.
Bytes Sha256(const Bytes &data);

} // namespace ksef2api
