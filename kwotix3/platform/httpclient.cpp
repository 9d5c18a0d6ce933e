/*
 * Performs one blocking HTTP request with libcurl and turns the outcome into a THttpReply.
 * HttpPerform passes a TTransfer on its stack to the callbacks, which fill the body and status
 * text and can stop the transfer. Afterwards the reply is either answered, with the server's
 * status, or carries curl's error and a Polish reason. A status such as 404 still counts as
 * answered, because curl is not told to fail on it.
 */
#include "platform/httpclient.h"

#include <curl/curl.h>

namespace {

// Points at HttpPerform's own reply and request, so it is valid only during that call. TooLong
// tells the size limit apart from other write errors, since curl reports both with the same code.
struct TTransfer
{
  THttpReply *Reply;
  size_t MaxReply;
  const std::function<bool()> *Cancelled;
  bool TooLong = false;
};

int Progress(void *ud, curl_off_t, curl_off_t, curl_off_t, curl_off_t)
{
  auto *t = static_cast<TTransfer *>(ud);
  if (*t->Cancelled && (*t->Cancelled)()) {
    t->Reply->Aborted = true;
    // Anything but 0 makes curl end with CURLE_ABORTED_BY_CALLBACK.
    return 1;
  }
  return 0;
}

size_t Collect(char *p, size_t s, size_t n, void *ud)
{
  auto *t = static_cast<TTransfer *>(ud);
  // The limit itself is allowed: with MaxReply 1000 and 900 bytes held, a block of 100 is kept and
  // one of 101 is refused whole.
  if (size_t(t->Reply->Body.size()) + s * n > t->MaxReply) {
    t->TooLong = true;
    return 0; // ends the transfer: no service answers with that much
  }
  t->Reply->Body.append(p, qsizetype(s * n));
  return s * n;
}

// Keeps the reason phrase of each status line ("HTTP/1.1 404 Not Found").
size_t Header(char *p, size_t s, size_t n, void *ud)
{
  auto *t = static_cast<TTransfer *>(ud);
  const QByteArray line = QByteArray(p, qsizetype(s * n)).trimmed();
  // A redirect or interim answer has its own status line; the last one seen wins. In "HTTP/1.1 404
  // Not Found" the second space is at 12, so the text starts at 13. HTTP/2 sends no phrase, which
  // leaves the text empty.
  if (line.startsWith("HTTP/")) {
    const QList<QByteArray> parts = line.split(' ');
    t->Reply->StatusText =
        parts.size() > 2
            ? QString::fromLatin1(line.mid(line.indexOf(' ', line.indexOf(' ') + 1) + 1))
            : QString();
  }
  return s * n;
}

} // namespace

THttpReply HttpPerform(const THttpRequest &request)
{
  THttpReply r;
  CURL *c = curl_easy_init();
  if (!c) {
    r.Error = QStringLiteral("curl_easy_init failed");
    r.Reason = CurlReasonText(CURLE_FAILED_INIT);
    return r;
  }
  TTransfer t{&r, request.MaxReply, &request.Cancelled};
  char detail[CURL_ERROR_SIZE] = {};
  const QByteArray url = request.Url.toUtf8();
  const QByteArray ca = request.CaFile.toLocal8Bit();
  curl_slist *headers = nullptr;
  for (const QByteArray &h : request.Headers)
    headers = curl_slist_append(headers, h.constData());
  curl_easy_setopt(c, CURLOPT_URL, url.constData());
  // Other schemes, such as file, fail with CURLE_UNSUPPORTED_PROTOCOL.
  curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
  // Keeps curl from using signals for timeouts, which matters when requests run in several
  // threads.
  curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
  // At least 1, because curl takes 0 as no time limit. This limit covers the whole transfer,
  // connecting included.
  curl_easy_setopt(c, CURLOPT_TIMEOUT_MS, long(qMax(1, request.TimeoutMs)));
  curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT_MS, long(qMax(1, request.TimeoutMs)));
  curl_easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 2L);
  if (!ca.isEmpty())
    curl_easy_setopt(c, CURLOPT_CAINFO, ca.constData());
  curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, Collect);
  curl_easy_setopt(c, CURLOPT_WRITEDATA, &t);
  curl_easy_setopt(c, CURLOPT_HEADERFUNCTION, Header);
  curl_easy_setopt(c, CURLOPT_HEADERDATA, &t);
  curl_easy_setopt(c, CURLOPT_ERRORBUFFER, detail);
  if (request.Cancelled) {
    curl_easy_setopt(c, CURLOPT_XFERINFOFUNCTION, Progress);
    curl_easy_setopt(c, CURLOPT_XFERINFODATA, &t);
    // Curl calls the progress function only when this is switched off.
    curl_easy_setopt(c, CURLOPT_NOPROGRESS, 0L);
  }
  if (headers)
    curl_easy_setopt(c, CURLOPT_HTTPHEADER, headers);
  if (request.Post) {
    // Curl does not copy the body, so the request must stay unchanged until the transfer ends.
    curl_easy_setopt(c, CURLOPT_POSTFIELDS, request.PostBody.constData());
    curl_easy_setopt(c, CURLOPT_POSTFIELDSIZE, long(request.PostBody.size()));
  }
  const CURLcode rc = curl_easy_perform(c);
  // Must come before the cleanup, which frees the handle. The header list is freed only after the
  // transfer that uses it.
  curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &r.Status);
  curl_slist_free_all(headers);
  curl_easy_cleanup(c);
  if (rc != CURLE_OK) {
    r.Error = QString::fromUtf8(*detail ? detail : curl_easy_strerror(rc));
    r.Reason = CurlReasonText(rc, t.TooLong);
    // A status may have arrived before the transfer broke; zero keeps it from passing for an
    // answer. Body and StatusText keep what was received.
    r.Status = 0;
    return r;
  }
  r.Answered = true;
  return r;
}

QString THttpReply::ErrorText() const
{
  if (Answered)
    return QString();
  // Gives the reason with curl's own text in brackets, or that text alone when there is no reason.
  return Reason.isEmpty() ? Error : Reason + QStringLiteral(" (") + Error + u')';
}

QString CurlReasonText(int Code, bool TooLong)
{
  switch (CURLcode(Code)) {
  case CURLE_OPERATION_TIMEDOUT:
    return QStringLiteral("przekroczono czas oczekiwania na odpowiedź serwera");
  case CURLE_COULDNT_CONNECT:
    return QStringLiteral("nie można połączyć się z serwerem");
  case CURLE_COULDNT_RESOLVE_HOST:
  case CURLE_COULDNT_RESOLVE_PROXY:
    return QStringLiteral("nie można odnaleźć serwera (błędna nazwa lub brak sieci)");
  case CURLE_PEER_FAILED_VERIFICATION:
  case CURLE_SSL_CACERT_BADFILE:
  case CURLE_SSL_CERTPROBLEM:
  case CURLE_SSL_ISSUER_ERROR:
    return QStringLiteral("certyfikat serwera nie został potwierdzony");
  case CURLE_SSL_CONNECT_ERROR:
    return QStringLiteral("nie można nawiązać bezpiecznego połączenia z serwerem");
  case CURLE_WRITE_ERROR:
    // The only code for which TooLong matters: Collect refusing a block also ends as a write
    // error.
    return TooLong ? QStringLiteral("odpowiedź serwera jest zbyt długa")
                   : QStringLiteral("błąd odbioru odpowiedzi serwera");
  case CURLE_ABORTED_BY_CALLBACK:
    return QStringLiteral("przerwano na życzenie użytkownika");
  case CURLE_GOT_NOTHING:
  case CURLE_RECV_ERROR:
  case CURLE_SEND_ERROR:
  case CURLE_PARTIAL_FILE:
    return QStringLiteral("serwer przerwał połączenie");
  case CURLE_UNSUPPORTED_PROTOCOL:
  case CURLE_URL_MALFORMAT:
    return QStringLiteral("nieprawidłowy adres serwera");
  case CURLE_WEIRD_SERVER_REPLY:
  case CURLE_REMOTE_ACCESS_DENIED:
    return QStringLiteral("serwer odmówił obsługi lub odpowiedział niezgodnie z protokołem");
  case CURLE_LOGIN_DENIED:
  case CURLE_AUTH_ERROR:
    return QStringLiteral("serwer odrzucił nazwę użytkownika lub hasło");
  default:
    return QStringLiteral("błąd połączenia z serwerem");
  }
}
