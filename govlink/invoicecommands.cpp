/*
 * Runs the commands that check, send, list and download invoices. verifyCommand works locally: it
 * reads a file and validates it through checkInvoiceXML, which takes its compiled schema from a
 * cache kept for the life of the process. sendCommand does the same checks in sendToKsef before it
 * opens a session and sends. The query commands first get the invoice service from QueryService,
 * then copy the answer into state.OutputJson. Failures travel up as a Status or Result, and
 * OutputJson.Status becomes "ok" only once the work before it has succeeded.
 */
#include "invoicecommands.h"

#include "app.h"
#include "datafolder.h"
#include "datestring.h"
#include "internal/ksef2api/envservice.h"
#include "internal/ksef2api/invoiceservice.h"
#include "internal/ksef2api/schemafa3.h"
#include "internal/ksef2api/servicetext.h"

#include "common/atomicfile.h"
#include "common/readfile.h"

#include <fmt/format.h>

#include <cerrno>
#include <charconv>
#include <cstring>
#include <sys/stat.h>

namespace govlink {

namespace fs = std::filesystem;
using ksef2api::Errorf;
using ksef2api::Fail;

namespace {

// The schema file compiled, again only when the file has changed, so that
// checking many invoices in one process reads and compiles it once.
ksef2api::Result<std::shared_ptr<const ksef2api::CompiledXmlSchema>>
SchemaOf(const std::string &schemaFile)
{
  // The three values form one cache entry: the path, the stat taken for it and the schema compiled
  // from it. They are replaced together, and only after a successful compile, so a broken schema
  // file never becomes the entry.
  static std::string cachedPath;
  static struct stat cachedStat = {};
  static std::shared_ptr<const ksef2api::CompiledXmlSchema> cached;
  struct stat st = {};
  const bool found = ::stat(schemaFile.c_str(), &st) == 0;
  // Only a missing file leads to the shipped schema. With another stat failure, such as a folder
  // that may not be searched, the code goes on to the read below, so that the user gets an error
  // and not a check against a different schema.
  if (!found && errno == ENOENT) {
    // Only "init" writes the data folder's copy, and it keeps none but one
    // equal to the shipped schema: a workstation that never ran it checks
    // against that.
    static std::shared_ptr<const ksef2api::CompiledXmlSchema> shipped;
    // Compiled on the first call that needs it and kept; the notice below is still printed on each
    // call that falls back.
    if (!shipped) {
      auto schema = ksef2api::CompileFa3Schema(ksef2api::ShippedFa3Schema());
      if (!schema)
        return Fail(schema.error());
      shipped = *schema;
    }
    PrintLine("XSD file " + schemaFile +
              " not found (\"init\" writes it): checking against the FA(3) schema shipped with "
              "the program");
    return shipped;
  }
  // Size alone would miss an edit that keeps the length, so the modification time is compared to
  // the nanosecond. Device and inode catch a file renamed over the old one, even if its size and
  // time are equal.
  if (cached && found && schemaFile == cachedPath && st.st_ino == cachedStat.st_ino &&
      st.st_dev == cachedStat.st_dev && st.st_size == cachedStat.st_size &&
      st.st_mtim.tv_sec == cachedStat.st_mtim.tv_sec &&
      st.st_mtim.tv_nsec == cachedStat.st_mtim.tv_nsec)
    return cached;
  auto text = kwfile::ReadRegularFile(schemaFile, kwfile::KSchemaBound, true);
  if (!text)
    return Fail(ksef2api::Error(text.error()).Wrap("error reading XSD file"));
  auto schema = ksef2api::CompileFa3Schema(*text);
  if (!schema)
    return Fail(schema.error());
  cachedPath = schemaFile;
  // This stat was taken before the file was read. If the file changes in between, the entry holds
  // the older stat, the next call sees a difference and compiles again; a stat taken after the
  // read could tie old text to the new file.
  cachedStat = st;
  cached = *schema;
  return cached;
}

} // namespace

ksef2api::Status checkInvoiceXML(const std::string &schemaFile, std::string_view data)
{
  // The local result shares ownership of the schema, so it stays alive through the validation
  // whatever happens to the cache entry.
  auto schema = SchemaOf(schemaFile);
  if (!schema)
    return Fail(schema.error());
  return ksef2api::ValidateWithSchema(**schema, data, [](const std::string &message) {
    ksef2api::Print("Xml validation error: " + message);
  });
}

namespace {

enum class PathKind { Missing, Regular, Folder, Other };

// Uses stat and not lstat, so a link is judged by what it points to: a link to an invoice file
// counts as Regular. A path that cannot be examined is an error carrying the system's reason.
ksef2api::Result<PathKind> KindOf(const std::string &path)
{
  struct stat st = {};
  if (::stat(path.c_str(), &st) != 0)
    return Fail(Errorf("stat {}: {}", path, std::strerror(errno)));
  if (S_ISREG(st.st_mode))
    return PathKind::Regular;
  if (S_ISDIR(st.st_mode))
    return PathKind::Folder;
  return PathKind::Other;
}

// A plain text search, made before the XML is parsed, that serves only to choose the size limit.
// The first pattern finds an element without a prefix, "<Zalacznik>", the second one with any
// prefix, "<tns:Zalacznik>".
bool HasAttachment(std::string_view xml)
{
  return xml.find("<Zalacznik") != std::string_view::npos ||
         xml.find(":Zalacznik") != std::string_view::npos;
}

// Goes from the cheap local checks to the costly remote ones: read, size, schema, session, send.
// An invoice that fails a local check therefore opens no session.
ksef2api::Status sendToKsef(RunState &state, const std::string &path)
{
  ksef2api::KsefService &k = *state.k;
  PrintLine("Loading invoice.");
  auto content = kwfile::ReadRegularFile(path, kwfile::KInvoiceBound);
  if (!content)
    return Fail(ksef2api::Error(content.error()));
  // Refused here rather than by the service, before a session is opened.
  if (content->empty())
    return Fail("the invoice file is empty");
  const std::size_t limit =
      HasAttachment(*content) ? kMaxInvoiceWithAttachmentBytes : kMaxInvoiceBytes;
  // A file of exactly the limit passes; one byte more is refused.
  if (content->size() > limit)
    return Fail(Errorf("the invoice has {} bytes, more than the {} bytes the service accepts",
                       content->size(), limit));
  PrintLine("Checking XML structure...");
  if (auto r = checkInvoiceXML(state.pathToXSD.string(), *content); !r)
    return r;

  // Made once and used for both tries, so a second attempt sends exactly the bytes that were
  // validated.
  const ksef2api::Bytes bytes(content->begin(), content->end());
  PrintLine("Opening online session...");
  if (auto r = k.OpenOnlineSession(); !r)
    return r;
  PrintLine("Sending invoice...");
  auto sent = k.GetInvoiceService()->SendInvoice(bytes);
  // Only SessionGone leads to another try. Other errors fall through to the check below, and so
  // does a second SessionGone, which keeps this from looping.
  if (!sent && sent.error().Is(ksef2api::InvoiceService::SessionGone)) {
    // The stored session was ended by the service before its time: forget
    // it and try once in a new one.
    PrintLine("The service no longer accepts invoices in the stored session: " +
              sent.error().Message());
    k.DropOnlineSession();
    PrintLine("Opening online session...");
    if (auto r = k.OpenOnlineSession(); !r)
      return r;
    PrintLine("Sending invoice...");
    // The service is asked for again after the new session is open; the pointer from the first try
    // is not reused.
    sent = k.GetInvoiceService()->SendInvoice(bytes);
  }
  if (!sent)
    return Fail(sent.error());
  // Both references come from the answer to the successful try, so after a retry they name the new
  // session. The status set here also serves sendCommand, which sets none itself.
  state.OutputJson.SetString("InvoiceReferenceNumber", sent->InvoiceReferenceNumber);
  state.OutputJson.SetString("SessionReferenceNumber", sent->SessionReferenceNumber);
  state.OutputJson.Status = "ok";
  return {};
}

// The invoice service with the current access token; its queries follow.
ksef2api::Result<ksef2api::InvoiceService *> QueryService(RunState &state)
{
  // Access is checked before the service is set up, so a failed check ends the command before any
  // query is made.
  if (auto r = state.k->CheckAccess(); !r)
    return Fail(r.error());
  state.k->InitInvoiceService();
  // The pointer is borrowed from state.k; callers use it within the command and do not free it.
  return state.k->GetInvoiceService();
}

// A whole decimal number of 32 bits, at least min.
std::optional<std::int32_t> Whole(const std::string &text, std::int32_t min)
{
  std::int32_t v = 0;
  // from_chars skips no white space and takes no plus sign, so " 5" and "+5" fail. It stops at the
  // first character that is not a digit, hence the comparison of end with the end of the text.
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
  // With min 0, "12" gives 12; "12a" fails because end stops at the "a"; "2147483648" fails with
  // an out of range error; "-1" parses but is below min.
  if (text.empty() || ec != std::errc() || end != text.data() + text.size() || v < min)
    return std::nullopt;
  return v;
}

} // namespace

// Needs neither access nor a session, since it touches only the options, the schema path and the
// output.
ksef2api::Status verifyCommand(RunState &state)
{
  // Set first so that each early return below leaves "error" in the output; only the last step
  // changes it.
  state.OutputJson.Status = "error";
  const std::string &file = state.Options->Verify.File;
  if (file.empty())
    return Fail("There is no file name to verify");
  auto kind = KindOf(file);
  if (!kind)
    return Fail(kind.error().Wrap("Error read file info", ", "));
  // Anything but a regular file fails openly (a folder once ended with an
  // empty error and exit code 0).
  if (*kind != PathKind::Regular)
    return Fail(Errorf("Error verifying file: \"{}\", {}", file,
                       *kind == PathKind::Folder ? "is a folder, not an invoice file"
                                                 : "not a regular file"));
  PrintLine("Loading invoice.");
  auto content = kwfile::ReadRegularFile(file, kwfile::KInvoiceBound);
  if (!content)
    return Fail(Errorf("Error reading file: \"{}\", {}", file, content.error()));
  PrintLine("Checking XML structure...");
  if (auto r = checkInvoiceXML(state.pathToXSD.string(), *content); !r)
    return Fail(Errorf("Error verifying file: \"{}\", {}", file, r.error()));
  const std::string details = fmt::format("Invoice XML file \"{}\" is valid.", file);
  PrintLine(details);
  state.OutputJson.SetString("Details", details);
  state.OutputJson.Status = "ok";
  return {};
}

// Access is checked before the path is looked at, so without access the user hears of that first,
// even when the file name is missing too.
ksef2api::Status sendCommand(RunState &state)
{
  if (auto r = state.k->CheckAccess(); !r)
    return r;
  const std::string &path = state.Options->Send.Path;
  if (path.empty())
    return Fail("There is no file name to send");
  auto kind = KindOf(path);
  if (!kind)
    return Fail(kind.error().Wrap("Error read file info", ", "));
  // One invoice file per call: only a regular file, or a link to one, gets past this switch.
  switch (*kind) {
  case PathKind::Folder:
    // Nothing would be sent and the caller would read success: refuse.
    return Fail(Errorf("error sending file: \"{}\", is a folder: give one invoice file", path));
  case PathKind::Regular:
    break;
  default:
    return Fail("Unknown file type.");
  }
  if (auto r = sendToKsef(state, path); !r)
    return Fail(Errorf("error sending file: \"{}\", {}", path, r.error()));
  const ksef2api::InvoiceService *inv = state.k->GetInvoiceService();
  // An absent service gives an empty reference instead of a null dereference; the invoice has
  // already been sent here, so this is no reason to fail.
  const std::string ref = inv ? inv->GetLastInvoiceReferenceNumber() : std::string();
  PrintLine("Invoice sent. Reference number: " + ref);
  // Added beside the InvoiceReferenceNumber that sendToKsef has already written under its own key.
  state.OutputJson.SetString("InvoiceRefNumber", ref);
  return {};
}

ksef2api::Status GetSessionsCommand(RunState &state)
{
  auto inv = QueryService(state);
  if (!inv)
    return Fail(inv.error());
  auto r = (*inv)->GetSessions();
  if (!r)
    return Fail(r.error());
  state.OutputJson.SetRecord("Sessions", r->Sessions);
  state.OutputJson.Status = "ok";
  return {};
}

ksef2api::Status GetSessionStatusCommand(RunState &state)
{
  auto inv = QueryService(state);
  if (!inv)
    return Fail(inv.error());
  // The reference number is passed on as typed; no check of its form is made here.
  auto r = (*inv)->GetSessionStatus(state.Options->SessionStatus.RefNumber);
  if (!r)
    return Fail(r.error());
  state.OutputJson.SetString("SessionReferenceNumber", r->SessionReferenceNumber);
  state.OutputJson.SetRecord("SessionStatus", r->Status);
  state.OutputJson.Status = "ok";
  return {};
}

ksef2api::Status getSessionInvoicesCommand(RunState &state)
{
  auto inv = QueryService(state);
  if (!inv)
    return Fail(inv.error());
  const SessionInvoicesOptions &o = state.Options->SessionInvoices;
  // Both calls yield the same result type, so the output below has the same keys whether all
  // invoices or just the failed ones were asked for.
  auto r = o.Failed ? (*inv)->GetSessionInvoicesFailed(o.RefNumber)
                    : (*inv)->GetSessionInvoices(o.RefNumber);
  if (!r)
    return Fail(r.error());
  state.OutputJson.SetString("SessionReferenceNumber", r->SessionReferenceNumber);
  state.OutputJson.SetRecord("SessionInvoices", r->Invoices);
  state.OutputJson.Status = "ok";
  return {};
}

ksef2api::Status getInvoiceStatusCommand(RunState &state)
{
  auto inv = QueryService(state);
  if (!inv)
    return Fail(inv.error());
  const InvoiceRefOptions &o = state.Options->InvoiceStatus;
  // An invoice is looked up by two references, that of its session and its own, in this order.
  auto r = (*inv)->GetInvoiceStatus(o.SesRefNumber, o.InvRefNumber);
  if (!r)
    return Fail(r.error());
  state.OutputJson.SetString("SessionReferenceNumber", r->SessionReferenceNumber);
  state.OutputJson.SetRecord("Status", r->Status);
  state.OutputJson.SetString("InvoiceHashURLB64", r->InvoiceHashURLB64);
  state.OutputJson.SetString("InvoiceHashB64", r->InvoiceHashB64);
  state.OutputJson.SetString("InvoiceLink", r->InvoiceLink);
  state.OutputJson.Status = "ok";
  return {};
}

ksef2api::Status getInvoiceUpoCommand(RunState &state)
{
  auto inv = QueryService(state);
  if (!inv)
    return Fail(inv.error());
  const InvoiceRefOptions &o = state.Options->InvoiceUpo;
  auto r = (*inv)->GetInvoiceUPO(o.SesRefNumber, o.InvRefNumber);
  if (!r)
    return Fail(r.error());
  state.OutputJson.SetString("SessionReferenceNumber", r->SessionReferenceNumber);
  state.OutputJson.SetString("InvoiceReferenceNumber", r->InvoiceReferenceNumber);
  // The output carries the path of the UPO file, not its content.
  state.OutputJson.SetString("InvoiceUPOFile", r->UPOFilePath);
  state.OutputJson.Status = "ok";
  return {};
}

// Downloads first and prepares the target afterwards, so a failed download creates no folder and
// leaves an existing file untouched.
ksef2api::Status getInvoiceCommand(RunState &state)
{
  auto inv = QueryService(state);
  if (!inv)
    return Fail(inv.error());
  const GetInvoiceOptions &o = state.Options->GetInvoice;
  auto r = (*inv)->GetInvoice(o.KsefNumber);
  if (!r)
    return Fail(r.error());
  fs::path target;
  if (!o.Output.empty()) {
    // The user's own path, used as given.
    target = o.Output;
    if (auto d = ensureDirForFile(target); !d)
      return Fail(ksef2api::Error(d.error()));
  } else {
    const fs::path folder = state.AppConfigPath / "invoices";
    if (auto d = ensureDir(folder); !d)
      return Fail(ksef2api::Error(d.error()));
    // The number becomes a file name, so it is sanitized first and the joined path is then checked
    // to lie within the folder. Both steps apply only to this default target, not to a path the
    // user chose.
    auto inside = ksef2api::PathInside(folder, ksef2api::sanitizeFilename(o.KsefNumber) + ".xml");
    if (!inside)
      return Fail(inside.error());
    target = *inside;
  }
  // The user's own file keeps its mode, a link to it is followed.
  auto w = o.Output.empty()
               ? kwfile::WriteAtomically(target, r->second, 0644)
               : kwfile::WriteAtomically(target, r->second, kwfile::KeepReplacedMode{0666});
  if (!w)
    return Fail(Errorf("writing invoice file failed: {}", w.error().Text()));
  PrintLine("Invoice XML saved to " + target.string());
  // r->first describes the invoice and r->second is the content written above. Nothing is put in
  // the output until the file has been written.
  state.OutputJson.SetString("KsefNumber", r->first.KsefNumber);
  state.OutputJson.SetString("ContentType", r->first.ContentType);
  state.OutputJson.SetInt("SizeBytes", r->first.SizeBytes);
  state.OutputJson.SetString("InvoiceFile", target.string());
  state.OutputJson.Status = "ok";
  return {};
}

// Checks all dates and numbers before QueryService, so a mistyped option is reported without any
// call to the service.
ksef2api::Status getInvoicesMetadataCommand(RunState &state)
{
  const InvoicesMetadataOptions &o = state.Options->InvoicesMetadata;
  ksef2api::InvoicesMetadataRequest req;
  // An empty option leaves req.From unset, which the range checks below treat as an open start;
  // req.To works the same way.
  if (!o.From.empty()) {
    auto t = parseQueryDate(o.From, false);
    if (!t)
      return Fail(t.error().Wrap("invalid from date"));
    req.From = *t;
  }
  if (!o.To.empty()) {
    auto t = parseQueryDate(o.To, true);
    if (!t)
      return Fail(t.error().Wrap("invalid to date"));
    req.To = *t;
  }
  // Only a start after the end is refused; two equal times pass. With one end missing there is
  // nothing to compare.
  if (req.From && req.To && req.From->After(*req.To))
    return Fail("invalid date range: from must be earlier than or equal to to");
  // An empty text is not a number, so it is refused too; a default has to be in the options
  // already.
  req.PageOffset = Whole(o.PageOffset, 0);
  if (!req.PageOffset)
    return Fail("invalid page offset: " + o.PageOffset);
  req.PageSize = Whole(o.PageSize, 1);
  // The test for a value comes first because the two comparisons dereference it.
  if (!req.PageSize || *req.PageSize < ksef2api::kMinMetadataPageSize ||
      *req.PageSize > ksef2api::kMaxMetadataPageSize)
    return Fail(Errorf("invalid page size: {} (the service takes {} to {} invoices a page)",
                       o.PageSize, ksef2api::kMinMetadataPageSize, ksef2api::kMaxMetadataPageSize));
  // Without an end the range ends now; without a start it is 30 days.
  if (req.From && !ksef2api::WithinThreeMonths(*req.From, req.To.value_or(ksef2api::Time::Now())))
    return Fail("invalid date range: the service takes at most three months from the start");
  req.SubjectType = o.SubjectType;
  req.SortOrder = o.SortOrder;

  auto inv = QueryService(state);
  if (!inv)
    return Fail(inv.error());
  // Fetches a single page. HasMore and IsTruncated are handed to the caller, who must ask for
  // further pages with another run.
  auto r = (*inv)->GetInvoicesMetadata(req);
  if (!r)
    return Fail(r.error());
  state.OutputJson.SetBool("HasMore", r->HasMore);
  state.OutputJson.SetBool("IsTruncated", r->IsTruncated);
  state.OutputJson.SetRecord("Invoices", r->Invoices);
  state.OutputJson.Status = "ok";
  return {};
}

} // namespace govlink
