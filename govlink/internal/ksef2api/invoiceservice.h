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
#include <string_view>
#include <utility>
#include <vector>

namespace ksef2api {

struct SendInvoiceResult
{
  std::string InvoiceReferenceNumber;
  std::string SessionReferenceNumber;
};

// Results of the queries; written into the result file with these keys.
struct SessionsInfo
{
  std::vector<SessionsQueryResponseItem> Sessions;
};

struct SessionStatusInfo
{
  std::string SessionReferenceNumber;
  SessionStatusResponse Status;
};

struct InvoiceResultInfo
{
  std::string SessionReferenceNumber;
  std::string InvoiceLink; // always empty: the service gives none
  std::string InvoiceHashURLB64;
  std::string InvoiceHashB64;
  std::optional<SessionInvoiceStatusResponse> Status;

  template <class V> void Fields(V &v)
  {
    v.Name("InvoiceResultInfo");
    v.Req("SessionReferenceNumber", SessionReferenceNumber);
    v.Req("InvoiceLink", InvoiceLink);
    v.Req("InvoiceHashURLB64", InvoiceHashURLB64);
    v.Req("InvoiceHashB64", InvoiceHashB64);
    v.Req("Status", Status);
  }
};

struct SessionInvoicesInfo
{
  std::string SessionReferenceNumber;
  std::vector<InvoiceResultInfo> Invoices;
};

struct InvoiceUPOInfo
{
  std::string SessionReferenceNumber;
  std::string InvoiceReferenceNumber;
  std::string UPOFilePath;
  std::string UPOContent;
};

struct InvoiceInfo
{
  std::string KsefNumber;
  std::string ContentType;
  std::int64_t SizeBytes = 0;
};

struct InvoicesMetadataRequest
{
  std::optional<std::string> SubjectType;
  std::optional<Time> From;
  std::optional<Time> To;
  std::optional<std::string> SortOrder;
  std::optional<std::int32_t> PageOffset;
  std::optional<std::int32_t> PageSize;
};

struct InvoicesMetadataInfo
{
  bool HasMore = false;
  bool IsTruncated = false;
  std::vector<InvoiceMetadata> Invoices;
};

// The largest invoice the service takes: 1 000 000 bytes, 3 000 000 with
// attachments.
inline constexpr std::size_t kMaxInvoiceBytes = 1000000;
inline constexpr std::size_t kMaxInvoiceWithAttachmentBytes = 3000000;

// A text made safe as a file name: \ / : * ? " < > | become "_".
std::string sanitizeFilename(std::string_view name);

// folder/name when that stays inside folder (no "..", no separator left in
// name); otherwise an error naming what was refused.
Result<std::filesystem::path> PathInside(const std::filesystem::path &folder,
                                         const std::string &name);

// The invoice hash in the two text forms, trailing "=" removed: URL-safe
// ("-", "_") and standard ("+", "/") Base64.
InvoiceResultInfo prepInvoiceResultInfo(const std::string &sessionReference,
                                        const SessionInvoiceStatusResponse &record);

// The metadata query's limits: a page of 10 to 250 records, and a date
// range of at most three calendar months, in UTC or in Polish time.
inline constexpr std::int32_t kMinMetadataPageSize = 10;
inline constexpr std::int32_t kMaxMetadataPageSize = 250;
bool WithinThreeMonths(const Time &from, const Time &to);
// Seconds east of UTC of Polish time at t (CET, CEST in summer).
std::int32_t PolishOffset(const Time &t);

// Whether the service documents this invoice status code.
bool KnownInvoiceStatusCode(std::int32_t code);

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
  // A refused opening that says the key is unknown or withdrawn carries this tag.
  static constexpr const char *KeyWithdrawn = "public-key-withdrawn";
  Status CloseOnlineSession();
  // A refusal of the send that says the session is gone carries this tag.
  static constexpr const char *SessionGone = "session-gone";
  Result<SendInvoiceResult> SendInvoice(const Bytes &content);

  // Queries (invoicequeries.cpp); each prints what it found.
  Result<SessionsInfo> GetSessions();
  Result<SessionStatusInfo> GetSessionStatus(const std::string &sessionReference);
  Result<SessionInvoicesInfo> GetSessionInvoices(const std::string &sessionReference);
  Result<SessionInvoicesInfo> GetSessionInvoicesFailed(const std::string &sessionReference);
  Result<InvoiceResultInfo> GetInvoiceStatus(const std::string &sessionReference,
                                             const std::string &invoiceReference);
  // Also writes the receipt to "UPO_Session_<s>_Invoice_<i>.xml" in the UPO folder.
  Result<InvoiceUPOInfo> GetInvoiceUPO(const std::string &sessionReference,
                                       const std::string &invoiceReference);
  // The invoice's record and its bytes.
  Result<std::pair<InvoiceInfo, std::string>> GetInvoice(const std::string &ksefNumber);
  Result<InvoicesMetadataInfo> GetInvoicesMetadata(const InvoicesMetadataRequest &request);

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
