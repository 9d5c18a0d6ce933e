// The read-only queries of the invoice service: sessions, their invoices,
// one invoice's status and receipt, invoice download and metadata.
#include "internal/ksef2api/invoiceservice.h"

#include "internal/ksef2api/servicetext.h"

#include "common/atomicfile.h"

#include <algorithm>

namespace ksef2api {

namespace fs = std::filesystem;

namespace {

// The failure forms built on one prefix: transport, a refusal with the
// service's account, a refusal that carries none with its status only.
template <class R> Result<R> Checked(Result<R> r, std::string_view prefix)
{
  if (!r)
    return Fail(r.error().Wrap(fmt::format("{} failed", prefix)));
  const int code = r->StatusCode();
  // Everything below 400 passes, redirects included, so each caller still has to test JSON200 or
  // XML200 before using the answer.
  if (code < 400)
    return r;
  const std::string said = ExceptionText(*r);
  // "null" stands for a refusal without an account. A 400 shows it even so ("status code 400 and
  // response null"), while a 502 without one ends after "status code 502".
  if (code == 400 || said != "null")
    return Fail(Errorf("{} failed with status code {} and response {}", prefix, code, said));
  return Fail(Errorf("{} failed with status code {}", prefix, code));
}

// An absent value and an empty one look the same in the output.
std::string OrDashes(const std::optional<std::string> &v)
{
  return v && !v->empty() ? *v : "--";
}

// Serves the printed output only, so a record that cannot be marshalled shows as "null" and does
// not fail the query.
std::string Compact(const auto &record)
{
  auto text = Marshal(record);
  return text ? *text : "null";
}

// The Base64 text of a 32-byte hash has 44 characters, one of them "=", and comes out with 43.
std::string StripPadding(std::string s)
{
  while (!s.empty() && s.back() == '=')
    s.pop_back();
  return s;
}

// Shared by the invoice lists and GetInvoiceStatus, so an invoice reads the same in both.
void PrintInvoice(const SessionInvoiceStatusResponse &inv)
{
  Print(fmt::format("\tInvoice Number: {}\n\tInvoicing Date: {}\n", OrDashes(inv.InvoiceNumber),
                    FormatLocalTime(inv.InvoicingDate)));
  Print(fmt::format("\tStatus Code: {}\n\tStatus Description: {}\n", inv.Status.Code,
                    inv.Status.Description));
  Print(fmt::format("\tKsef Number: {}\n\tReference Number: {}\n", OrDashes(inv.KsefNumber),
                    inv.ReferenceNumber));
}

} // namespace

// Replaces byte for byte, so the length stays and UTF-8 letters are untouched: "a/b:c" becomes
// "a_b_c". Different names can meet in one result ("a/b" and "a_b"), and dots pass unchanged,
// which leaves ".." to PathInside.
std::string sanitizeFilename(std::string_view name)
{
  std::string out(name);
  for (char &c : out)
    if (std::string_view("\\/:*?\"<>|").find(c) != std::string_view::npos)
      c = '_';
  return out;
}

Result<fs::path> PathInside(const fs::path &folder, const std::string &name)
{
  // The name must be a single plain component. ".." is refused wherever it stands, so "a..b.xml"
  // is turned down as well; a NUL would cut the path short at the system call.
  if (name.empty() || name == "." || name.find("..") != std::string::npos ||
      name.find('/') != std::string::npos || name.find('\0') != std::string::npos)
    return Fail(Errorf("refusing the file name \"{}\": it would leave the folder {}", name,
                       folder.string()));
  fs::path full = (folder / name).lexically_normal();
  // A second guard on the joined path: its parent must be the folder itself. The comparison works
  // on the text alone, so the folder need not exist yet and symbolic links are not followed.
  if (full.parent_path() != folder.lexically_normal())
    return Fail(Errorf("refusing the file name \"{}\": it would leave the folder {}", name,
                       folder.string()));
  return full;
}

InvoiceResultInfo prepInvoiceResultInfo(const std::string &sessionReference,
                                        const SessionInvoiceStatusResponse &record)
{
  InvoiceResultInfo info;
  // An invoice without a hash gives two empty strings, not an error.
  std::string standard = Base64Encode(record.InvoiceHash.value_or(Bytes{}));
  std::string url = standard;
  // Moves to the URL alphabet of Base64: "ab+/cQ==" becomes "ab-_cQ==" here and "ab-_cQ" once the
  // padding is gone.
  std::replace(url.begin(), url.end(), '+', '-');
  std::replace(url.begin(), url.end(), '/', '_');
  // The link's form has no padding; the standard form keeps it, so that it
  // compares equal with the service's own "invoiceHash".
  info.InvoiceHashURLB64 = StripPadding(url);
  info.InvoiceHashB64 = standard;
  info.SessionReferenceNumber = sessionReference;
  info.Status = record;
  return info;
}

// Gives the seconds Poland is ahead of UTC at the instant t, computed by rule and so without a
// time zone database. The year is taken in UTC; it differs from the Polish one only around New
// Year, when both years give winter time.
std::int32_t PolishOffset(const Time &t)
{
  // Summer time from 01:00 UTC of the last Sunday of March to 01:00 UTC of
  // the last Sunday of October.
  const int year = t.UTC().Local().Year;
  // Starts at 01:00 UTC on the first of the next month and steps back to the Sunday before. For
  // March 2025 that is Tuesday 1 April, weekday 2, and two days back is 30 March.
  auto lastSunday = [year](int month) {
    Time next = Time::FromCivil(year, month + 1, 1, 1);
    // Rounds down for times before 1970 too: second -1 belongs to day -1, where plain division
    // would give day 0.
    std::int64_t days = next.Unix >= 0 ? next.Unix / 86400 : (next.Unix - 86399) / 86400;
    // Day 0 was a Thursday, hence the 4; the added 7 keeps the result in 0..6 for negative days.
    int weekday = static_cast<int>(((days + 4) % 7 + 7) % 7); // 0: Sunday
    // When the first of the next month is itself a Sunday, a step of 0 would land outside the
    // month. 1 April 2018 was one, so seven days back gives 25 March.
    return next.AddSeconds(-std::int64_t(weekday == 0 ? 7 : weekday) * 86400);
  };
  // The start counts as summer and the end does not: at 01:00 UTC on 26 October 2025 the offset is
  // already 3600.
  const bool summer = !t.Before(lastSunday(3)) && t.Before(lastSunday(10));
  return summer ? 7200 : 3600;
}

// Compares calendar readings, not a number of days, because three months differ in length. Each
// end of the range gets its own offset, as the clocks may change between them.
bool WithinThreeMonths(const Time &from, const Time &to)
{
  // The wall-clock reading in an offset, as if it were UTC.
  auto wall = [](const Time &t, std::int32_t offset) {
    Time::Civil c = t.In(offset).Local();
    return Time::FromCivil(c.Year, c.Month, c.Day, c.Hour, c.Minute, c.Second, t.Nanos);
  };
  auto plusThreeMonths = [](const Time &t) {
    Time::Civil c = t.Local();
    int month = c.Month + 3, year = c.Year;
    // 30 November 2024 gives month 14, which becomes February 2025; its last day is 28, so the
    // result is 28 February 2025.
    if (month > 12) {
      month -= 12;
      ++year;
    }
    // The 31st of May plus three months is the 31st of August, of
    // November the last day of February.
    int lastDay = Time::FromCivil(year, month + 1, 1).AddSeconds(-86400).Local().Day;
    // The time of day is kept down to the nanoseconds, so the limit falls at the same clock
    // reading as the start. For a start in September, month is 12 and the line above asks
    // FromCivil for month 13, which it has to read as January of the next year.
    return Time::FromCivil(year, month, std::min(c.Day, lastDay), c.Hour, c.Minute, c.Second,
                           t.Nanos);
  };
  auto fits = [&](std::int32_t fromOffset, std::int32_t toOffset) {
    // An end exactly three months after the start still fits.
    return !wall(to, toOffset).After(plusThreeMonths(wall(from, fromOffset)));
  };
  // One fitting reading is enough. From 28 February 2025 23:30 UTC to 31 May 20:00 UTC is too long
  // in UTC, where the limit is 28 May 23:30. In Polish time the range starts on 1 March at 00:30
  // and ends on 31 May at 22:00, before the limit of 1 June 00:30.
  return fits(0, 0) || fits(PolishOffset(from), PolishOffset(to));
}

// GetInvoiceStatus fails on a code outside this list, so a code new to the service must be added
// here before such a status gets through. The order of the entries does not matter.
bool KnownInvoiceStatusCode(std::int32_t code)
{
  static constexpr std::int32_t known[] = {100, 150, 200, 405, 410, 415,
                                           430, 435, 440, 450, 500, 550};
  return std::find(std::begin(known), std::end(known), code) != std::end(known);
}

Result<SessionsInfo> InvoiceService::GetSessions()
{
  // One request and no further pages: the count printed below is that of this page, not of all
  // sessions.
  GetSessionsParams params;
  params.PageSize = 10;
  params.SessionType = SessionTypeOnline;
  auto r = Checked(client->GetSessionsWithResponse(Context::Background(), params,
                                                   {CreateAuthorizationEditor(accessToken)}),
                   "getting sessions");
  if (!r)
    return Fail(r.error());
  if (!r->JSON200)
    return Fail("getting sessions failed: the answer holds no session list");
  SessionsInfo info;
  // An answer without the list counts as no sessions; only a missing JSON200 is an error.
  info.Sessions = r->JSON200->Sessions.value_or(std::vector<SessionsQueryResponseItem>{});
  Print(fmt::format("Number of sessions: {}\n", info.Sessions.size()));
  for (std::size_t i = 0; i < info.Sessions.size(); ++i) {
    const SessionsQueryResponseItem &s = info.Sessions[i];
    Print(fmt::format("Session: {}.\n\tReference Number: {}\n\tValid Until: {}\n", i,
                      s.ReferenceNumber, s.ValidUntil ? FormatLocalTime(*s.ValidUntil) : "--"));
    Print(fmt::format("\tTotal Invoice Count: {}\n\tDate Created: {}\n", s.TotalInvoiceCount,
                      FormatLocalTime(s.DateCreated)));
    Print(fmt::format("\tStatus: {}\n", Compact(s.Status)));
  }
  return info;
}

Result<SessionStatusInfo> InvoiceService::GetSessionStatus(const std::string &ref)
{
  auto r = Checked(client->GetSessionsReferenceNumberWithResponse(
                       Context::Background(), ref, {CreateAuthorizationEditor(accessToken)}),
                   "getting session status");
  if (!r)
    return Fail(r.error());
  if (!r->JSON200)
    return Fail("getting session status failed: the answer holds no session status");
  Print(fmt::format("Session Reference Number: {}\n", ref));
  // Prints the whole answer as JSON, where GetSessions prints only the status part of each entry.
  Print(fmt::format("\tStatus: {}\n", Compact(*r->JSON200)));
  return SessionStatusInfo{ref, *r->JSON200};
}

namespace {

// The common end of both invoice lists. The answer comes in already fetched, and the template
// covers their different answer types; prefix goes into the errors, heading into the printed
// count. The records keep the service's order, each tied to the session ref.
template <class R>
Result<SessionInvoicesInfo> InvoiceList(Result<R> answer, const std::string &ref,
                                        std::string_view prefix, std::string_view heading)
{
  auto r = Checked(std::move(answer), prefix);
  if (!r)
    return Fail(r.error());
  if (!r->JSON200)
    return Fail(Errorf("{} failed: the answer holds no invoice list", prefix));
  // A missing list is treated as an empty one and prints a count of 0.
  const auto invoices = r->JSON200->Invoices.value_or(std::vector<SessionInvoiceStatusResponse>{});
  Print(fmt::format("{}: {}\n", heading, invoices.size()));
  SessionInvoicesInfo info{ref, {}};
  for (std::size_t i = 0; i < invoices.size(); ++i) {
    Print(fmt::format("Invoice: {}\n", i));
    PrintInvoice(invoices[i]);
    info.Invoices.push_back(prepInvoiceResultInfo(ref, invoices[i]));
  }
  return info;
}

} // namespace

Result<SessionInvoicesInfo> InvoiceService::GetSessionInvoices(const std::string &ref)
{
  // A single page of 10 is requested, so a larger session is shown only in part.
  GetSessionsReferenceNumberInvoicesParams params;
  params.PageSize = 10;
  return InvoiceList(
      client->GetSessionsReferenceNumberInvoicesWithResponse(
          Context::Background(), ref, params, {CreateAuthorizationEditor(accessToken)}),
      ref, "getting session invoices", "Number of invoices in session");
}

Result<SessionInvoicesInfo> InvoiceService::GetSessionInvoicesFailed(const std::string &ref)
{
  // Same page limit as in GetSessionInvoices; only the request and the two texts differ.
  GetSessionsReferenceNumberInvoicesFailedParams params;
  params.PageSize = 10;
  return InvoiceList(
      client->GetSessionsReferenceNumberInvoicesFailedWithResponse(
          Context::Background(), ref, params, {CreateAuthorizationEditor(accessToken)}),
      ref, "getting session failed invoices", "Number of failed invoices in session");
}

Result<InvoiceResultInfo> InvoiceService::GetInvoiceStatus(const std::string &ref,
                                                           const std::string &invoiceRef)
{
  auto r =
      Checked(client->GetSessionsReferenceNumberInvoicesInvoiceReferenceNumberWithResponse(
                  Context::Background(), ref, invoiceRef, {CreateAuthorizationEditor(accessToken)}),
              "getting invoice status");
  if (!r)
    return Fail(r.error());
  if (!r->JSON200)
    return Fail("getting invoice status failed: the answer holds no invoice status");
  const SessionInvoiceStatusResponse &inv = *r->JSON200;
  Print(fmt::format("Session reference Number: {}\n", ref));
  Print("Invoice:\n");
  // Printed before the code is checked, so that an unknown status is still shown although the call
  // then fails.
  PrintInvoice(inv);
  // The caller stores what the status means; a code the service does not
  // document means nothing it could store.
  if (!KnownInvoiceStatusCode(inv.Status.Code))
    return Fail(Errorf("getting invoice status failed: unknown status code {} ({})",
                       inv.Status.Code, inv.Status.Description));
  return prepInvoiceResultInfo(ref, inv);
}

Result<InvoiceUPOInfo> InvoiceService::GetInvoiceUPO(const std::string &ref,
                                                     const std::string &invoiceRef)
{
  // The references become a file name: made safe, and never a way out of
  // the folder.
  auto path = PathInside(
      pathToUPOfiles, sanitizeFilename("UPO_Session_" + ref + "_Invoice_" + invoiceRef + ".xml"));
  // Settled before the request, so a refused name costs no call. References "A/1" and "B" give
  // "UPO_Session_A_1_Invoice_B.xml"; a ".." in either survives the cleaning and is refused here.
  if (!path)
    return Fail(path.error().Wrap("getting invoice UPO failed"));
  auto r =
      Checked(client->GetSessionsReferenceNumberInvoicesInvoiceReferenceNumberUpoWithResponse(
                  Context::Background(), ref, invoiceRef, {CreateAuthorizationEditor(accessToken)}),
              "getting invoice UPO");
  if (!r)
    return Fail(r.error());
  if (!r->XML200)
    return Fail(Errorf("getting invoice UPO failed: the answer (status {}, content type \"{}\") "
                       "holds no UPO document",
                       r->StatusCode(), r->HTTPResponse.Header.Get("Content-Type")));
  // The folder is made only once a document has arrived, so a failed query leaves no empty folder
  // behind.
  std::error_code ec;
  fs::create_directories(pathToUPOfiles, ec);
  if (ec)
    return Fail(
        Errorf("writing UPO file failed: mkdir {}: {}", pathToUPOfiles.string(), ec.message()));
  // The write comes before the success lines and the result, so the path handed back names a file
  // that is in place.
  if (auto w = kwfile::WriteAtomically(*path, *r->XML200, 0644); !w)
    return Fail(Errorf("writing UPO file failed: {}", w.error().Text()));
  Print(fmt::format("UPO file written to {}\n", path->string()));
  Print(fmt::format("Session reference Number: {} and invoice reference number {}\n", ref,
                    invoiceRef));
  Print(fmt::format("\tUPO: \n{}\n", *r->XML200));
  return InvoiceUPOInfo{ref, invoiceRef, path->string(), *r->XML200};
}

// Returns the document in memory together with its description and writes no file; storing it is
// up to the caller.
Result<std::pair<InvoiceInfo, std::string>> InvoiceService::GetInvoice(const std::string &number)
{
  auto r = Checked(client->GetInvoicesKsefKsefNumberWithResponse(
                       Context::Background(), number, {CreateAuthorizationEditor(accessToken)}),
                   "getting invoice");
  if (!r)
    return Fail(r.error());
  // Only a document that parses is an invoice; an error page, a JSON
  // record or an empty answer is not stored as one.
  if (!r->XML200)
    return Fail(Errorf("getting invoice failed: the answer (status {}, content type \"{}\", {} "
                       "bytes) holds no XML document",
                       r->StatusCode(), r->HTTPResponse.Header.Get("Content-Type"),
                       r->Body.size()));
  std::string body = *r->XML200;
  // An invoice of exactly the limit is still accepted. The size is that of the body in bytes, not
  // in characters.
  if (body.size() > kMaxInvoiceWithAttachmentBytes)
    return Fail(Errorf("getting invoice failed: the answer has {} bytes, more than the {} bytes "
                       "of the largest invoice the service takes",
                       body.size(), kMaxInvoiceWithAttachmentBytes));
  // The size must be taken here and printed before body is moved into the pair below, as a
  // moved-from string no longer has a reliable length.
  InvoiceInfo info{number, r->HTTPResponse.Header.Get("Content-Type"),
                   static_cast<std::int64_t>(body.size())};
  Print(fmt::format("Downloaded invoice: KSeF number {}, size {} bytes\n", number, body.size()));
  return std::make_pair(info, std::move(body));
}

Result<InvoicesMetadataInfo> InvoiceService::GetInvoicesMetadata(const InvoicesMetadataRequest &req)
{
  InvoiceQueryFilters filters;
  filters.SubjectType = req.SubjectType.value_or(InvoiceQuerySubjectTypeSubject1);
  // Both ends are brought to UTC first, and a missing end means now. A start in the future without
  // an end is therefore refused by the check below.
  const Time to = req.To ? req.To->UTC() : Time::Now().UTC();
  // Without a start: 30 calendar days before the end (UTC has no DST).
  const Time from = req.From ? req.From->UTC() : to.AddSeconds(-30 * 86400);
  // Equal ends pass, which asks for a single instant.
  if (from.After(to))
    return Fail("getting invoices metadata failed: from date must be earlier than or equal to to "
                "date");
  // The range is matched against the invoicing date, so From and To select by that date and no
  // other.
  filters.DateRange.DateType = InvoiceQueryDateTypeInvoicing;
  filters.DateRange.From = from;
  filters.DateRange.To = to;
  auto body = Marshal(filters);
  if (!body)
    return Fail(body.error().Wrap("marshaling invoice metadata filters failed"));

  // Order and paging travel in params, apart from the filters, which form the JSON body.
  PostInvoicesQueryMetadataParams params;
  params.SortOrder = req.SortOrder;
  params.PageOffset = req.PageOffset;
  params.PageSize = req.PageSize;
  auto r = Checked(client->PostInvoicesQueryMetadataWithBodyWithResponse(
                       Context::Background(), params, "application/json", *body,
                       {CreateAuthorizationEditor(accessToken)}),
                   "getting invoices metadata");
  if (!r)
    return Fail(r.error());
  if (!r->JSON200)
    return Fail("getting invoices metadata failed: empty response");
  // HasMore and IsTruncated are handed on as received. This method fetches one page, so a caller
  // that wants the rest has to ask again with another PageOffset.
  InvoicesMetadataInfo info{r->JSON200->HasMore, r->JSON200->IsTruncated,
                            r->JSON200->Invoices.value_or(std::vector<InvoiceMetadata>{})};
  Print(fmt::format("Number of queried invoices: {}, has more: {}, is truncated: {}\n",
                    info.Invoices.size(), info.HasMore, info.IsTruncated));
  return info;
}

} // namespace ksef2api
