/*
 * Sends HTTP requests through libcurl and turns each reply into an HttpResponse, or into an error
 * that names the method and URL. NewHttpsDoer hands out a CurlDoer; its Do checks the context, the
 * run deadline and the header fields, sets up a new curl handle and runs the transfer. Meanwhile
 * curl calls OnHeader, OnBody and OnProgress, which share one Transfer on the stack of Do. The run
 * deadline is a single process-wide value that Do reads while preparing a transfer, so
 * SetRunDeadline has to be called before the request it should bound.
 */
#include "internal/ksef2api/client_curl.h"

#include <curl/curl.h>

#include <algorithm>
#include <mutex>

namespace ksef2api {

namespace {

// State of one Do call. curl hands its address back to the callbacks as their user pointer, so it
// must stay in place until the transfer returns.
struct Transfer
{
  HttpResponse Reply;
  std::string Reason;
  const Context *Ctx = nullptr;
  std::size_t MaxBody = 0; // 0: no limit
  bool TooLarge = false;
};

size_t OnBody(char *p, size_t size, size_t n, void *ud)
{
  auto *t = static_cast<Transfer *>(ud);
  // Checked before appending, so Body never grows past the limit, while a body of exactly MaxBody
  // bytes still passes. Taking fewer bytes than offered makes curl report a plain write error, so
  // TooLarge keeps the real cause for Do.
  if (t->MaxBody && t->Reply.Body.size() + size * n > t->MaxBody) {
    t->TooLarge = true;
    return 0; // ends the transfer
  }
  t->Reply.Body.append(p, size * n);
  return size * n;
}

std::string Trim(std::string_view s)
{
  std::size_t a = s.find_first_not_of(" \t\r\n");
  if (a == std::string_view::npos)
    return {};
  std::size_t b = s.find_last_not_of(" \t\r\n");
  return std::string(s.substr(a, b - a + 1));
}

size_t OnHeader(char *p, size_t size, size_t n, void *ud)
{
  auto *t = static_cast<Transfer *>(ud);
  std::string_view line(p, size * n);
  if (line.starts_with("HTTP/")) {
    // A new status line: an interim (100) or redirect reply came before.
    t->Reply.Header = Header();
    t->Reason.clear();
    // The reason is what follows the second space: "HTTP/1.1 404 Not Found" gives "Not Found".
    // HTTP/2 carries none, so Reason stays empty and Do falls back to StatusText.
    auto sp = line.find(' ');
    if (sp != std::string_view::npos) {
      auto sp2 = line.find(' ', sp + 1);
      if (sp2 != std::string_view::npos)
        t->Reason = Trim(line.substr(sp2 + 1));
    }
    return size * n;
  }
  auto colon = line.find(':');
  if (colon != std::string_view::npos)
    t->Reply.Header.Add(Trim(line.substr(0, colon)), Trim(line.substr(colon + 1)));
  return size * n;
}

// curl calls this regularly, also while no data moves, so a cancelled or expired context ends a
// stalled transfer too; a nonzero result makes curl return CURLE_ABORTED_BY_CALLBACK.
int OnProgress(void *ud, curl_off_t, curl_off_t, curl_off_t, curl_off_t)
{
  auto *t = static_cast<Transfer *>(ud);
  return t->Ctx && t->Ctx->Err() ? 1 : 0;
}

// "Post", "Get", "Delete": how the failed call is named in messages.
std::string OpName(std::string_view method)
{
  std::string s(method);
  for (std::size_t i = 1; i < s.size(); ++i)
    s[i] = static_cast<char>(std::tolower(static_cast<unsigned char>(s[i])));
  return s;
}

// A CR or LF in a value would start another header line, and a zero byte would cut the text short
// where Do passes it to curl as a C string. Names are held to printable ASCII without space or
// colon.
bool ValidHeader(std::string_view name, std::string_view value)
{
  if (name.empty())
    return false;
  for (unsigned char c : name)
    if (c <= ' ' || c >= 0x7f || c == ':')
      return false;
  for (unsigned char c : value)
    if (c == '\r' || c == '\n' || c == 0)
      return false;
  return true;
}

std::optional<std::chrono::steady_clock::time_point> GRunDeadline;

class CurlDoer : public HttpRequestDoer
{
public:
  explicit CurlDoer(HttpSettings s) : S(std::move(s))
  {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
  }

  Result<HttpResponse> Do(const HttpRequest &req) override
  {
    const std::string url = req.URL.String();
    auto fail = [&](std::string_view why) {
      return Fail(Errorf("{} {}: {}", OpName(req.Method), QuoteJson(url), why));
    };
    if (auto e = req.Ctx.Err())
      return fail(e->Message());
    if (GRunDeadline && std::chrono::steady_clock::now() >= *GRunDeadline)
      return fail("the time given to this run has run out");
    if (req.URL.Scheme != "https" && req.URL.Scheme != "http")
      return fail(Errorf("unsupported protocol scheme {}", QuoteJson(req.URL.Scheme)).Message());

    std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> c(curl_easy_init(), curl_easy_cleanup);
    if (!c)
      return fail("cannot start an HTTP transfer");
    curl_slist *list = nullptr;
    // Refers to the head pointer instead of copying it, because the first append changes it from
    // null. The list is thus freed on every return, also when a later header field is refused.
    struct ListGuard
    {
      curl_slist *&L;
      ~ListGuard() { curl_slist_free_all(L); }
    } guard{list};
    for (const auto &[k, v] : req.Header.Fields()) {
      if (!ValidHeader(k, v))
        return fail(Errorf("invalid header field {}", QuoteJson(k)).Message());
      list = curl_slist_append(list, (k + ": " + v).c_str());
    }
    // No header of curl's own beyond the request line's needs.
    if (!req.Header.Has("Content-Type"))
      list = curl_slist_append(list, "Content-Type:");
    // The empty field stops curl from announcing "Expect: 100-continue" and waiting for an interim
    // reply before it sends a larger body.
    list = curl_slist_append(list, "Expect:");

    Transfer t;
    t.Ctx = &req.Ctx;
    t.MaxBody = S.MaxReplyBytes;
    char errbuf[CURL_ERROR_SIZE] = {0};
    CURL *h = c.get();
    curl_easy_setopt(h, CURLOPT_URL, url.c_str());
    curl_easy_setopt(h, CURLOPT_ERRORBUFFER, errbuf);
    curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
    // Redirects are followed, never from https down to plain http.
    curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(h, CURLOPT_MAXREDIRS, 10L);
    curl_easy_setopt(h, CURLOPT_REDIR_PROTOCOLS_STR,
                     req.URL.Scheme == "https" ? "https" : "http,https");
    curl_easy_setopt(h, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(h, CURLOPT_SSL_VERIFYHOST, 2L);
    if (!S.CaFile.empty())
      curl_easy_setopt(h, CURLOPT_CAINFO, S.CaFile.c_str());
    std::string host = req.URL.Host();
    if (host == "127.0.0.1" || host == "localhost" || host == "::1")
      curl_easy_setopt(h, CURLOPT_NOPROXY, "*");

    long total = static_cast<long>(S.Timeout.count());
    bool runBound = false; // the run's end, not the request's own limit, cuts it
    // Lowers total to the time left and tells whether it did. With a 30000 ms limit and 12000 ms
    // left, total becomes 12000; with 45000 left it stays. The floor of 1 ms matters because curl
    // reads 0 as "no limit", and for the same reason a total of 0 gives way to any deadline.
    auto shorten = [&total](std::chrono::steady_clock::time_point deadline) {
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                      deadline - std::chrono::steady_clock::now())
                      .count();
      left = std::max<long long>(left, 1);
      if (total > 0 && left >= total)
        return false;
      total = static_cast<long>(left);
      return true;
    };
    if (req.Ctx.Deadline)
      shorten(*req.Ctx.Deadline);
    if (GRunDeadline)
      runBound = shorten(*GRunDeadline);
    curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(S.ConnectTimeout.count()));
    curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, total);

    if (req.Method == "GET") {
      curl_easy_setopt(h, CURLOPT_HTTPGET, 1L);
    } else if (req.Method == "HEAD") {
      curl_easy_setopt(h, CURLOPT_NOBODY, 1L);
    } else {
      if (req.Method != "POST")
        curl_easy_setopt(h, CURLOPT_CUSTOMREQUEST, req.Method.c_str());
      // A POST without a body still gets an empty buffer of length 0; with no POSTFIELDS set, curl
      // would take the body from its read callback, which is standard input by default.
      if (req.Body || req.Method == "POST") {
        // The body stays owned by the request for the whole transfer.
        const char *data = req.Body ? req.Body->data() : "";
        const auto size = static_cast<curl_off_t>(req.Body ? req.Body->size() : 0);
        curl_easy_setopt(h, CURLOPT_POST, 1L);
        curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, size);
        curl_easy_setopt(h, CURLOPT_POSTFIELDS, data);
      }
    }
    // This covers only replies that state their length up front; for a chunked reply the count
    // kept in OnBody sets the limit.
    if (S.MaxReplyBytes) // refused at once when the length is announced
      curl_easy_setopt(h, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(S.MaxReplyBytes));
    curl_easy_setopt(h, CURLOPT_HTTPHEADER, list);
    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, OnBody);
    curl_easy_setopt(h, CURLOPT_WRITEDATA, &t);
    curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, OnHeader);
    curl_easy_setopt(h, CURLOPT_HEADERDATA, &t);
    curl_easy_setopt(h, CURLOPT_XFERINFOFUNCTION, OnProgress);
    curl_easy_setopt(h, CURLOPT_XFERINFODATA, &t);
    curl_easy_setopt(h, CURLOPT_NOPROGRESS, 0L);

    CURLcode rc = curl_easy_perform(h);
    if (t.TooLarge || rc == CURLE_FILESIZE_EXCEEDED)
      return fail(
          Errorf("the reply is larger than the {} bytes accepted", S.MaxReplyBytes).Message());
    if (rc != CURLE_OK) {
      if (rc == CURLE_ABORTED_BY_CALLBACK)
        if (auto e = req.Ctx.Err())
          return fail(e->Message());
      std::string why = errbuf[0] ? std::string(errbuf) : curl_easy_strerror(rc);
      if (rc == CURLE_OPERATION_TIMEDOUT && runBound)
        why = "the time given to this run has run out: " + why;
      return fail(why);
    }
    long code = 0;
    curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &code);
    t.Reply.StatusCode = static_cast<int>(code);
    // A code with neither a sent reason nor a listed one gives the bare number, without a trailing
    // space.
    std::string reason = t.Reason.empty() ? StatusText(t.Reply.StatusCode) : t.Reason;
    t.Reply.Status = std::to_string(code) + (reason.empty() ? "" : " " + reason);
    return std::move(t.Reply);
  }

private:
  HttpSettings S;
};

} // namespace

std::string StatusText(int code)
{
  switch (code) {
  case 200:
    return "OK";
  case 201:
    return "Created";
  case 202:
    return "Accepted";
  case 204:
    return "No Content";
  case 206:
    return "Partial Content";
  case 301:
    return "Moved Permanently";
  case 302:
    return "Found";
  case 304:
    return "Not Modified";
  case 400:
    return "Bad Request";
  case 401:
    return "Unauthorized";
  case 403:
    return "Forbidden";
  case 404:
    return "Not Found";
  case 405:
    return "Method Not Allowed";
  case 408:
    return "Request Timeout";
  case 410:
    return "Gone";
  case 429:
    return "Too Many Requests";
  case 500:
    return "Internal Server Error";
  case 502:
    return "Bad Gateway";
  case 503:
    return "Service Unavailable";
  case 504:
    return "Gateway Timeout";
  default:
    return "";
  }
}

// Passing nothing removes the bound. A transfer already under way keeps the time limit it was
// started with.
void SetRunDeadline(std::optional<std::chrono::steady_clock::time_point> deadline)
{
  GRunDeadline = deadline;
}

std::optional<std::chrono::steady_clock::time_point> RunDeadline()
{
  return GRunDeadline;
}

// Stays at 1 ms even after the end has passed, so a caller using it as a timeout never hands on 0
// or a negative value.
std::optional<std::chrono::milliseconds> RunTimeLeft()
{
  if (!GRunDeadline)
    return std::nullopt;
  auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
      *GRunDeadline - std::chrono::steady_clock::now());
  return std::max(left, std::chrono::milliseconds(1));
}

std::chrono::milliseconds WithinRun(std::chrono::milliseconds limit)
{
  auto left = RunTimeLeft();
  return left && *left < limit ? *left : limit;
}

std::shared_ptr<HttpRequestDoer> NewHttpsDoer(HttpSettings settings)
{
  return std::make_shared<CurlDoer>(std::move(settings));
}

} // namespace ksef2api
