/*
 * Opens an online session at the service, encrypts and sends invoices in it, and closes it again.
 * OpenOnlineSession puts the cipher in aes and the reference number, validity, key and IV in
 * sessData; SendInvoice draws on both, so a session has to be opened or continued first.
 * CloseOnlineSession resets sessData once the service has accepted the close. The requests are
 * authorized with accessToken, which therefore has to be set before them. Failures come back as
 * Status or Result values, and refusals with certain exception codes also carry a tag that callers
 * can act on.
 */
#include "internal/ksef2api/invoiceservice.h"

#include "internal/ksef2api/servicetext.h"

#include <openssl/evp.h>

namespace ksef2api {

namespace fs = std::filesystem;

Bytes Sha256(const Bytes &data)
{
  Bytes out(32);
  unsigned int n = 0;
  EVP_Digest(data.data(), data.size(), out.data(), &n, EVP_sha256(), nullptr);
  out.resize(n);
  return out;
}

// Restoring the last session copies only its data. The cipher stays null until OpenOnlineSession
// rebuilds it, so a SendInvoice before that is refused. With pathToTokens "env/tokens" the UPO
// folder is "env/upo_files"; a trailing separator would make parent_path return "env/tokens"
// instead.
InvoiceService::InvoiceService(std::shared_ptr<ClientWithResponses> c,
                               const std::string &pathToTokens,
                               const std::optional<SessionData> &lastSessionData)
    : client(std::move(c)), pathToUPOfiles(fs::path(pathToTokens).parent_path() / "upo_files")
{
  if (lastSessionData)
    sessData = *lastSessionData;
}

Status InvoiceService::OpenOnlineSession(const fs::path &pathToKey, bool continueSession)
{
  // An expired session skips this whole block: it is replaced without a close request.
  if (!sessData.ReferenceNumber.empty() && Time::Now().Before(sessData.ValidUntil)) {
    Println(fmt::format("There is already an open session with reference number {} valid until {}",
                        sessData.ReferenceNumber, FormatLocalTime(sessData.ValidUntil)));
    if (continueSession) {
      Println("Continuing with the existing session.");
      // A missing stored key or IV is passed as empty bytes. When NewAes reports an error, control
      // falls through to closing the session and opening a new one.
      auto cipher = NewAes(sessData.SymmetricKey.value_or(Bytes{}), sessData.Iv.value_or(Bytes{}));
      if (cipher) {
        aes = std::move(*cipher);
        return {};
      }
      Println(fmt::format("initializing AES cipher from stored session data failed: {}",
                          cipher.error()));
    }
    Println("Closing the existing session and opening a new one.");
    // A failed close is only printed, since a new session can be opened regardless of the old one.
    if (auto r = CloseOnlineSession(); !r) {
      Println(fmt::format("Closing existing session failed: {}.", r.error()));
      Println("Continuing to open a new session.");
    }
  }
  Println("Opening new online session");
  auto cipher = AesWithRandomKey(32);
  if (!cipher)
    return Fail(cipher.error());
  aes = std::move(*cipher);
  auto wrapped = RsaEncryptWithKeyId(aes->Key(), pathToKey);
  if (!wrapped)
    return Fail(wrapped.error());

  OpenOnlineSessionRequest body;
  // The AES key goes out only in its RSA-wrapped form, while the IV is sent as it is.
  body.Encryption.EncryptedSymmetricKey = wrapped->Encrypted;
  body.Encryption.InitializationVector = aes->Iv();
  // Says which key wrapped the session key, so a withdrawn one is refused
  // by name (21470) rather than failing to unwrap.
  body.Encryption.PublicKeyId = wrapped->PublicKeyId;
  body.FormCode = FormCode{"1-0E", "FA (3)", "FA"};
  auto r = client->PostSessionsOnlineWithResponse(Context::Background(), body,
                                                  {CreateAuthorizationEditor(accessToken)});
  if (!r)
    return Fail(r.error());
  if (r->StatusCode() >= 400) {
    Error e = Errorf("opening online session failed with status code {} and response {}",
                     r->StatusCode(), ExceptionText(*r));
    return Fail(HasExceptionCode(*r, {21470}) ? e.WithCode(KeyWithdrawn) : e);
  }
  // Reached with a status below 400 that brought no parsed 201 record; without this test the reads
  // below would dereference an empty JSON201.
  if (!r->JSON201)
    return Fail(Errorf("opening online session failed: status {} without the session record",
                       r->StatusCode()));
  sessData.ReferenceNumber = r->JSON201->ReferenceNumber;
  sessData.ValidUntil = r->JSON201->ValidUntil;
  // Key and IV are kept with the reference number so that a later call with continueSession can
  // rebuild the same cipher from the session data.
  sessData.SymmetricKey = aes->Key();
  sessData.Iv = aes->Iv();
  Println(fmt::format("Online session opened, reference number: {}, valid until: {}",
                      sessData.ReferenceNumber, FormatLocalTime(sessData.ValidUntil)));
  return {};
}

Status InvoiceService::CloseOnlineSession()
{
  if (sessData.ReferenceNumber.empty())
    return Fail("closing online session failed: there is no open online session");
  auto r = client->PostSessionsOnlineReferenceNumberCloseWithResponse(
      Context::Background(), sessData.ReferenceNumber, {CreateAuthorizationEditor(accessToken)});
  if (!r)
    return Fail(r.error().Wrap("closing online session failed"));
  if (r->StatusCode() >= 400)
    return Fail(Errorf("closing online session failed with status code {} and response {}",
                       r->StatusCode(), ExceptionText(*r)));
  // The failures above return before this, so the reference number survives and the close can be
  // tried again.
  sessData = SessionData{};
  Println("Online session closed successfully.");
  return {};
}

Result<SendInvoiceRequest> prepareSendInvoiceRequest(const Bytes &content, const AesCipher *aes)
{
  if (!aes)
    return Fail("no session cipher");
  auto encrypted = aes->Encrypt(content);
  if (!encrypted)
    return Fail(encrypted.error());
  SendInvoiceRequest req;
  // One hash and size describe the plain bytes, the other pair the encrypted ones. The two sizes
  // may differ, so neither can stand in for the other.
  req.InvoiceHash = Sha256(content);
  req.InvoiceSize = static_cast<std::int64_t>(content.size());
  req.EncryptedInvoiceHash = Sha256(*encrypted);
  req.EncryptedInvoiceSize = static_cast<std::int64_t>(encrypted->size());
  // The move comes last because it empties the buffer that the hash and size above are taken from.
  req.EncryptedInvoiceContent = std::move(*encrypted);
  return req;
}

Result<SendInvoiceResult> InvoiceService::SendInvoice(const Bytes &content)
{
  // Cleared before anything can fail, so after a failed send GetLastInvoiceReferenceNumber returns
  // an empty text and not the previous invoice's number.
  lastInvoiceReferenceNumber.clear();
  auto req = prepareSendInvoiceRequest(content, aes.get());
  if (!req)
    return Fail("preparing Send invoice request failed");
  auto json = Marshal(*req);
  if (!json)
    return Fail(json.error());
  auto r = client->PostSessionsOnlineReferenceNumberInvoicesWithBodyWithResponse(
      Context::Background(), sessData.ReferenceNumber, "application/json", *json,
      {CreateAuthorizationEditor(accessToken)});
  if (!r)
    return Fail(r.error().Wrap("invoice sending failed"));
  if (r->StatusCode() >= 400) {
    Error e = Errorf("invoice sending failed with status code {} and response {}", r->StatusCode(),
                     ExceptionText(*r));
    // No such session (21173), one at its invoice limit (21155) or one that
    // no longer takes invoices (21180): the invoice was not taken.
    return Fail(HasExceptionCode(*r, {21173, 21155, 21180}) ? e.WithCode(SessionGone) : e);
  }
  if (!r->JSON202)
    return Fail(Errorf("invoice sending failed: status {} without the accepted-invoice record",
                       r->StatusCode()));
  lastInvoiceReferenceNumber = r->JSON202->ReferenceNumber;
  return SendInvoiceResult{lastInvoiceReferenceNumber, sessData.ReferenceNumber};
}

} // namespace ksef2api
