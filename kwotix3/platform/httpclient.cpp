#include "platform/httpclient.h"

#include <curl/curl.h>

namespace {

struct TTransfer
{
  THttpReply *Reply;
  size_t MaxReply;
};

size_t Collect(char *p, size_t s, size_t n, void *ud)
{
  auto *t = static_cast<TTransfer *>(ud);
  if (size_t(t->Reply->Body.size()) + s * n > t->MaxReply)
    return 0; // ends the transfer: no service answers with that much
  t->Reply->Body.append(p, qsizetype(s * n));
  return s * n;
}

// Keeps the reason phrase of each status line ("HTTP/1.1 404 Not Found").
size_t Header(char *p, size_t s, size_t n, void *ud)
{
  auto *t = static_cast<TTransfer *>(ud);
  const QByteArray line = QByteArray(p, qsizetype(s * n)).trimmed();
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
    return r;
  }
  TTransfer t{&r, request.MaxReply};
  const QByteArray url = request.Url.toUtf8();
  const QByteArray ca = request.CaFile.toLocal8Bit();
  curl_slist *headers = nullptr;
  for (const QByteArray &h : request.Headers)
    headers = curl_slist_append(headers, h.constData());
  curl_easy_setopt(c, CURLOPT_URL, url.constData());
  curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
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
  if (headers)
    curl_easy_setopt(c, CURLOPT_HTTPHEADER, headers);
  if (request.Post) {
    curl_easy_setopt(c, CURLOPT_POSTFIELDS, request.PostBody.constData());
    curl_easy_setopt(c, CURLOPT_POSTFIELDSIZE, long(request.PostBody.size()));
  }
  const CURLcode rc = curl_easy_perform(c);
  curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &r.Status);
  curl_slist_free_all(headers);
  curl_easy_cleanup(c);
  if (rc != CURLE_OK) {
    r.Error = QString::fromUtf8(curl_easy_strerror(rc));
    r.Status = 0;
    return r;
  }
  r.Answered = true;
  return r;
}
