/*
 * Maps each command name to its handler and implements two of the handlers, init and publickeys.
 * FindHandler looks a name up in a static map of functions, most of them declared in the headers
 * included here. init prepares an environment in three steps: the local data key, the service's
 * public keys, then the XSD schema. Each step first checks what is already stored, so init can be
 * repeated and does only what is still needed. Its second step reuses publicKeysCommand, messages
 * included.
 */
#include "app.h"
#include "certcommands.h"
#include "certstorecommands.h"
#include "download.h"
#include "filecommands.h"
#include "internal/ksef2api/envservice.h"
#include "internal/ksef2api/localkey.h"
#include "internal/ksef2api/publickeyfiles.h"
#include "internal/ksef2api/schemafa3.h"
#include "invoicecommands.h"
#include "makecert.h"
#include "sessioncommands.h"

#include "common/atomicfile.h"

#include <filesystem>
#include <map>

namespace govlink {

namespace fs = std::filesystem;

namespace {

// Step 1 of "init": the local data key in the credential store.
ksef2api::Status EnsureLocalDataKey()
{
  // An existing key has to be kept, since data encrypted under it could not be read with a new
  // one.
  if (ksef2api::CheckIsEncKeyInitialized()) {
    PrintLine("Encryption key is already stored in keystore");
    return {};
  }
  if (auto r = ksef2api::InitEncryption(); !r)
    return ksef2api::Fail(r.error().Wrap("Cannot initalize encryption key"));
  PrintLine("Encryption key generated and stored");
  return {};
}

} // namespace

ksef2api::Status publicKeysCommand(RunState &state)
{
  if (auto r = state.k->DownloadPublicKeys(); !r)
    return ksef2api::Fail(r.error().Wrap("Cannot download public keys"));
  PrintLine("Public keys downloaded successfully to:");
  PrintLine(" - key for KSeF token encryption - " + state.pathToPublicKey_tok.string());
  PrintLine(" - key for symmetric key  encryption - " + state.pathToPublicKey_sym.string());
  state.OutputJson.Status = "ok";
  return {};
}

ksef2api::Status initCommand(RunState &state)
{
  if (auto r = EnsureLocalDataKey(); !r)
    return r;

  std::error_code ec;
  // One missing file is enough to download both keys, and a failure here ends init because at
  // least one key is not there. When both are present but one has expired, the branch below treats
  // a failed download as a warning only.
  if (!fs::exists(state.pathToPublicKey_sym, ec) || !fs::exists(state.pathToPublicKey_tok, ec)) {
    PrintLine("Public keys not found, downloading...");
    if (auto r = publicKeysCommand(state); !r)
      return r;
  } else if (ksef2api::StoredKeyCertificateExpired(state.pathToPublicKey_sym.string()) ||
             ksef2api::StoredKeyCertificateExpired(state.pathToPublicKey_tok.string())) {
    // The service has published the successor by then; nothing else would
    // fetch it. The stored keys stay when it cannot be had.
    PrintLine("Public keys expired, downloading...");
    if (auto r = publicKeysCommand(state); !r)
      PrintLine("WARNING: " + r.error().Message());
  } else {
    PrintLine("Public keys already exist.");
  }

  // Only the presence of the file is tested; an XSD already there is neither compared nor
  // replaced.
  if (!fs::exists(state.pathToXSD, ec)) {
    if (auto r = state.k->DownloadXSD(state.pathToXSD.string()); r) {
      PrintLine("XSD file downloaded successfully to: " + state.pathToXSD.string());
    } else {
      // The download is kept only when it equals the shipped copy, so the
      // shipped copy is as good when the publisher cannot be reached.
      PrintLine("WARNING: " + r.error().Message());
      // r from the condition above is still in scope, so if this write fails too, the error names
      // both causes: first the download's, then the write's.
      if (auto w = kwfile::WriteAtomically(state.pathToXSD, ksef2api::ShippedFa3Schema(), 0644); !w)
        return ksef2api::Fail(r.error().Message() +
                              "; writing the shipped XSD failed: " + w.error().Text());
      PrintLine("XSD file written from the copy shipped with the program to: " +
                state.pathToXSD.string());
    }
  }
  state.OutputJson.Status = "ok";
  return {};
}

namespace {

// The dispatch table: one handler per command of the command line.
const std::map<std::string, CommandHandler> &Handlers()
{
  // The keys must match the names in kCommands of commandline.cpp, case included. The map is built
  // on the first call and then shared, so the returned reference stays valid.
  static const std::map<std::string, CommandHandler> table = {
      {"makecert", makeCertCommand},
      {"init", initCommand},
      {"login", loginCommand},
      {"logout", logoutCommand},
      {"publickeys", publicKeysCommand},
      {"verify", verifyCommand},
      {"send", sendCommand},
      {"closesession", closeSessionCommand},
      {"getsessions", GetSessionsCommand},
      {"sessionstatus", GetSessionStatusCommand},
      {"sessioninvoices", getSessionInvoicesCommand},
      {"invoicestatus", getInvoiceStatusCommand},
      {"invoiceUPO", getInvoiceUpoCommand},
      {"getinvoice", getInvoiceCommand},
      {"invoicesmetadata", getInvoicesMetadataCommand},
      {"certlimits", getCertificatesLimitsCommand},
      {"certenrollmentdata", getCertEnrollmentDataCommand},
      {"certenrollmentrequest", sendCertEnrollmentRequestCommand},
      {"getcertlist", getCertListCommand},
      {"getcerts", retrieveCertificatesCommand},
      {"loadcert", loadCertificateFromFileCommand},
      {"installcert", installCertificateCommand},
      {"uninstallcert", uninstallCertificateCommand},
      {"downloadfile", downloadFileCommand},
      {"listwincerts", listWindowsCertificatesCommand},
      {"makepdf", makePdfCommand},
      {"makeinvoicepdf", makeInvoicePdfCommand},
      {"makeqrcode", makeQRCodeCommand},
  };
  return table;
}

} // namespace

// Gives null for a name not in the map, so the caller has to test the result before calling it.
CommandHandler FindHandler(const std::string &command)
{
  auto it = Handlers().find(command);
  return it == Handlers().end() ? nullptr : it->second;
}

} // namespace govlink
