/*
 * Hands one ready-made mail message to libcurl and turns the outcome into the program's own
 * exceptions. SmtpSendMessage checks the host, sets up a curl handle and blocks in
 * curl_easy_perform while three callbacks run on a shared TUpload: one feeds the message bytes,
 * one reports progress and can stop the transfer, one follows the SMTP dialogue. What the dialogue
 * callback leaves in TUpload decides afterwards how a failure is worded and whether it counts as a
 * connection or a sending error.
 */
#include "printing/smtpclient.h"

#include "platform/httpclient.h"

#include <QStringList>

#include <curl/curl.h>

#include <memory>

namespace {

// State of one send, handed to the callbacks through their user pointer. Data and Progress point
// at the caller's arguments, which stay alive because the send blocks.
struct TUpload
{
  const QByteArray *Data;
  qsizetype At = 0;
  const TSmtpProgress *Progress;
  QString Status;
  bool Stopped = false;
  // The envelope has gone out: what fails now fails the message.
  bool Sending = false;
  // The server's answers, newest last (never the client's lines: they hold
  // the login).
  QStringList Replies;
};

// Curl calls this repeatedly until it returns 0, which marks the end of the message. At moves
// forward by what was copied: 100000 bytes through a 65536-byte buffer go out as 65536, then
// 34464, then 0.
size_t ReadMessage(char *buffer, size_t size, size_t n, void *user)
{
  auto *u = static_cast<TUpload *>(user);
  const qsizetype left = u->Data->size() - u->At;
  const qsizetype len = qMin<qsizetype>(left, qsizetype(size * n));
  memcpy(buffer, u->Data->constData() + u->At, size_t(len));
  u->At += len;
  return size_t(len);
}

int OnProgress(void *user, curl_off_t, curl_off_t, curl_off_t ultotal, curl_off_t ulnow)
{
  auto *u = static_cast<TUpload *>(user);
  // An empty Progress is skipped, as calling an empty std::function would throw. A nonzero return
  // makes curl abort, and Stopped records that the caller asked for it.
  if (*u->Progress && !(*u->Progress)(u->Status, qint64(ulnow), qint64(ultotal))) {
    u->Stopped = true;
    return 1;
  }
  return 0;
}

// Only the stage is taken from what the client sends; answers are kept for
// the error message.
int OnDebug(CURL *, curl_infotype type, char *data, size_t size, void *user)
{
  auto *u = static_cast<TUpload *>(user);
  // The data curl passes here is not null-terminated, so its length has to come from size.
  const QByteArray line = QByteArray(data, qsizetype(size)).trimmed();
  if (type == CURLINFO_HEADER_IN) {
    u->Replies << QString::fromUtf8(line);
    // Keeps the last eight answers, enough to find a refusal even when a few more lines follow it.
    if (u->Replies.size() > 8)
      u->Replies.removeFirst();
  } else if (type == CURLINFO_HEADER_OUT) {
    if (line.startsWith("AUTH"))
      u->Status = QStringLiteral("Logowanie do serwera poczty");
    else if (line.startsWith("STARTTLS"))
      u->Status = QStringLiteral("Nawiązywanie szyfrowanego połączenia");
    else if (line.startsWith("MAIL FROM")) {
      // From here on the server is past connection and login, so SmtpSendMessage reports the
      // general errors as ESmtpSendError.
      u->Status = QStringLiteral("Trwa wysyłanie");
      u->Sending = true;
    } else if (line.startsWith("QUIT"))
      u->Status = QStringLiteral("Zamykanie połączenia");
  }
  return 0;
}

struct TCurlCleanup
{
  void operator()(CURL *c) const { curl_easy_cleanup(c); }
};
struct TListCleanup
{
  void operator()(curl_slist *l) const { curl_slist_free_all(l); }
};

// Tells the curl errors that can mean the server was not reached or not accepted. The code alone
// is not enough, since some of these can also come up later; the caller combines it with Sending.
bool ConnectStage(CURLcode rc)
{
  switch (rc) {
  case CURLE_UNSUPPORTED_PROTOCOL:
  case CURLE_URL_MALFORMAT:
  case CURLE_COULDNT_RESOLVE_HOST:
  case CURLE_COULDNT_CONNECT:
  case CURLE_SSL_CONNECT_ERROR:
  case CURLE_PEER_FAILED_VERIFICATION:
  case CURLE_SSL_CACERT_BADFILE:
  case CURLE_USE_SSL_FAILED:
  case CURLE_LOGIN_DENIED:
  case CURLE_AUTH_ERROR:
  case CURLE_WEIRD_SERVER_REPLY:
    return true;
  default:
    return false;
  }
}

} // namespace

void SmtpSendMessage(const TSmtpSettings &Settings, const QString &MailFrom,
                     const QStringList &Recipients, const QByteArray &Message,
                     const TSmtpProgress &Progress)
{
  const QString host = Settings.Host.trimmed();
  if (host.isEmpty())
    throw ESmtpConnectError(
        QStringLiteral("Nie podano serwera poczty wychodzącej (SMTP) w ustawieniach programu."));
  if (host.contains(u'/') || host.contains(u'@') || host.contains(u' '))
    throw ESmtpConnectError(QStringLiteral("Niepoprawna nazwa serwera poczty: ") + host);
  // Port 465 means TLS from the first byte even when UseTLS is off. Any other port without UseTLS
  // starts in plain text and may switch over by STARTTLS.
  const bool implicit = Settings.UseTLS || Settings.Port == 465;
  const QString hostPart = host.contains(u':') ? u'[' + host + u']' : host;
  const QByteArray url = (QString(implicit ? "smtps://" : "smtp://") + hostPart + u':' +
                          QString::number(Settings.Port))
                             .toUtf8();
  // SMTP envelope addresses stand in angle brackets; the recipients below get the same form.
  const QByteArray from = '<' + MailFrom.trimmed().toUtf8() + '>';
  const QByteArray user = Settings.User.toUtf8();
  const QByteArray pass = Settings.Password.toUtf8();
  const QByteArray ca = Settings.CaFile.toLocal8Bit();

  std::unique_ptr<CURL, TCurlCleanup> c(curl_easy_init());
  if (!c)
    throw ESmtpConnectError(QStringLiteral("Nie można uruchomić klienta poczty."));
  std::unique_ptr<curl_slist, TListCleanup> rcpt;
  for (const QString &r : Recipients) {
    const QByteArray a = '<' + r.trimmed().toUtf8() + '>';
    // curl_slist_append returns the head of the list, so ownership is released to the call and
    // taken back from its result. Curl does not copy this list, so rcpt must hold it until the
    // transfer is over.
    rcpt.reset(curl_slist_append(rcpt.release(), a.constData()));
  }
  TUpload up{&Message, 0, &Progress, QStringLiteral("Łączenie z serwerem %1").arg(host)};
  char detail[CURL_ERROR_SIZE] = {};
  CURL *h = c.get();
  curl_easy_setopt(h, CURLOPT_URL, url.constData());
  // Limits the handle to mail, whatever the URL says.
  curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "smtp,smtps");
  // Keeps curl from using signals for its timeouts, which would disturb a program with several
  // threads.
  curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
  // Zero would make curl fall back to its own default timeout, hence the lower bound of 1. The
  // response timeout below is in whole seconds: 10000 ms gives 10, while 500 ms would divide to 0
  // and becomes 1.
  curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS, long(qMax(1, Settings.ReadTimeoutMs)));
  curl_easy_setopt(h, CURLOPT_SERVER_RESPONSE_TIMEOUT,
                   long(qMax(1, Settings.ReadTimeoutMs / 1000)));
  curl_easy_setopt(h, CURLOPT_SSL_VERIFYPEER, 1L);
  // The value 2 requires the certificate to carry the host's name; VERIFYPEER alone checks only
  // the chain of trust.
  curl_easy_setopt(h, CURLOPT_SSL_VERIFYHOST, 2L);
  if (!ca.isEmpty())
    curl_easy_setopt(h, CURLOPT_CAINFO, ca.constData());
  if (!implicit)
    // A login never goes out unencrypted.
    curl_easy_setopt(h, CURLOPT_USE_SSL, long(user.isEmpty() ? CURLUSESSL_TRY : CURLUSESSL_ALL));
  if (!user.isEmpty()) {
    curl_easy_setopt(h, CURLOPT_USERNAME, user.constData());
    curl_easy_setopt(h, CURLOPT_PASSWORD, pass.constData());
  }
  curl_easy_setopt(h, CURLOPT_MAIL_FROM, from.constData());
  curl_easy_setopt(h, CURLOPT_MAIL_RCPT, rcpt.get());
  curl_easy_setopt(h, CURLOPT_UPLOAD, 1L);
  // Tells curl the message length in advance, which also gives OnProgress its total.
  curl_easy_setopt(h, CURLOPT_INFILESIZE_LARGE, curl_off_t(Message.size()));
  curl_easy_setopt(h, CURLOPT_READFUNCTION, ReadMessage);
  curl_easy_setopt(h, CURLOPT_READDATA, &up);
  // Curl leaves out the progress callback unless NOPROGRESS is switched off.
  curl_easy_setopt(h, CURLOPT_NOPROGRESS, 0L);
  curl_easy_setopt(h, CURLOPT_XFERINFOFUNCTION, OnProgress);
  curl_easy_setopt(h, CURLOPT_XFERINFODATA, &up);
  // The exchange is followed for the server's answers only; nothing of it
  // is printed or logged.
  curl_easy_setopt(h, CURLOPT_VERBOSE, 1L);
  // Takes the place of curl's default output to stderr. It is called only because VERBOSE is on,
  // and without it Status, Sending and Replies would never change.
  curl_easy_setopt(h, CURLOPT_DEBUGFUNCTION, OnDebug);
  curl_easy_setopt(h, CURLOPT_DEBUGDATA, &up);
  curl_easy_setopt(h, CURLOPT_ERRORBUFFER, detail);

  const CURLcode rc = curl_easy_perform(h);
  if (rc == CURLE_OK)
    return;
  // Tested before the other errors, so that a stop by the user is not reported as a fault of the
  // server.
  if (up.Stopped || rc == CURLE_ABORTED_BY_CALLBACK)
    throw Exception(QStringLiteral("Wysyłanie wiadomości zostało przerwane."));
  // The server's own refusal; a farewell may follow it.
  QString reply;
  // Looks from the newest answer back for a 4xx or 5xx code. With "550 No such user" followed by
  // "221 Bye", the 221 is passed over and the 550 is reported.
  for (qsizetype i = up.Replies.size() - 1; i >= 0 && reply.isEmpty(); --i)
    if (up.Replies[i].startsWith(u'4') || up.Replies[i].startsWith(u'5'))
      reply = up.Replies[i];
  qWarning("SMTP %s: %s%s%s", qPrintable(host), *detail ? detail : curl_easy_strerror(rc),
           reply.isEmpty() ? "" : "; ", qPrintable(reply));
  // What the user reads is Polish: the server's own reply when it gave one,
  // else the reason in words.
  const QString why = reply.isEmpty() ? QStringLiteral(": ") + CurlReasonText(rc) + u'.'
                                      : QStringLiteral(". Odpowiedź serwera: ") + reply;
  // These three cases name their cause, so they come ahead of the general split below and do not
  // depend on Sending.
  if (rc == CURLE_USE_SSL_FAILED)
    throw ESmtpConnectError(
        QStringLiteral("Serwer poczty %1 nie umożliwia szyfrowanego połączenia (STARTTLS), a "
                       "logowanie go wymaga. Hasło nie zostało wysłane.")
            .arg(host));
  if (rc == CURLE_LOGIN_DENIED)
    throw ESmtpConnectError(QStringLiteral("Serwer poczty odrzucił nazwę użytkownika lub hasło") +
                            (reply.isEmpty() ? QStringLiteral(".") : QStringLiteral(": ") + reply));
  if (rc == CURLE_PEER_FAILED_VERIFICATION || rc == CURLE_SSL_CACERT_BADFILE)
    throw ESmtpConnectError(
        QStringLiteral("Nie można zweryfikować certyfikatu serwera poczty %1").arg(host) + why);
  // A lost connection before MAIL FROM is a connection error; the same curl code after it falls
  // through to ESmtpSendError.
  if (!up.Sending && ConnectStage(rc))
    throw ESmtpConnectError(
        QStringLiteral("Nie można połączyć się z serwerem poczty %1").arg(host) + why);
  throw ESmtpSendError(QStringLiteral("Błąd w czasie wysyłania wiadomości. Treść błędu:\r\n") +
                       (reply.isEmpty() ? CurlReasonText(rc) : reply));
}
