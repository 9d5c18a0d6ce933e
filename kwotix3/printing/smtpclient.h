#pragma once

#include "core/exception.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <functional>

// How the program reaches its mail server. TLS is always used for a login
// and certificates are always verified.
struct TSmtpSettings
{
  QString Host;
  int Port = 587;
  // TLS from the first byte (also on port 465); otherwise STARTTLS, which
  // a login requires and a plain session takes when the server offers it.
  bool UseTLS = false;
  QString User; // empty: no login
  QString Password;
  // A CA file trusted besides the system's (tests).
  QString CaFile;
  int ReadTimeoutMs = 10000;
};

// The connection or the login failed; the message is the client's own.
class ESmtpConnectError : public Exception
{
public:
  using Exception::Exception;
};
// The server refused the message (or a recipient) or the transfer broke.
class ESmtpSendError : public Exception
{
public:
  using Exception::Exception;
};

// Progress of one send: the stage in words and the bytes of the message
// sent so far; false stops the transfer.
using TSmtpProgress = std::function<bool(const QString &Status, qint64 Done, qint64 Total)>;

// Sends a built message over SMTP (libcurl) to the envelope's recipients,
// blocking; raises ESmtpConnectError or ESmtpSendError, or Exception when
// Progress stopped it. The password goes only to the server, over TLS.
void SmtpSendMessage(const TSmtpSettings &Settings, const QString &MailFrom,
                     const QStringList &Recipients, const QByteArray &Message,
                     const TSmtpProgress &Progress = {});
