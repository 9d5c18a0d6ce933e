#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>

// One mailbox: a display name (may be empty) and an address.
struct TMailAddress
{
  QString Name;
  QString Address;
};

// An e-mail with a plain-text part and at most one attached file, as the
// program sends documents. Build gives the exact bytes that are kept and
// sent.
struct TMailMessage
{
  TMailAddress From;
  QList<TMailAddress> To;
  QList<TMailAddress> Cc;
  QString Subject;
  QString Body; // lines separated by LF, CR LF or CR
  bool DispositionNotification = false;
  QString Mailer = QStringLiteral("Kwotix2");
  // The attachment: its bytes, the name it is shown under and its type
  // ("application/pdf", "text/html"); none when the name is empty.
  QByteArray AttachmentData;
  QString AttachmentName;
  QString AttachmentType;

  // Empty when every address may be sent to, else a Polish message naming
  // the first that may not: one "@", something on both sides, no blank,
  // no control character, no "<", ">", "," or quote.
  QString CheckAddresses() const;
  // The whole message with CR LF line ends: headers (names and subject in
  // RFC 2047 words where needed), a multipart/mixed body with the text as
  // UTF-8 8bit and the attachment in Base64. Raises when an address is
  // refused by CheckAddresses.
  QByteArray Build(const QDateTime &Date, const QByteArray &MessageId) const;
};

// A new Message-ID "<random@domain>" (the domain of the sender's address).
QByteArray NewMessageId(const QString &FromAddress);
// Whether an address may go into a header and an SMTP command as it is.
bool IsSendableAddress(const QString &Address);
// A header value in RFC 2047 "B" words of UTF-8 when it is not plain
// printable ASCII, each word short enough for a folded line.
QByteArray EncodeHeaderWords(const QString &Text);
// The date as RFC 5322 writes it: "Tue, 15 Dec 2026 21:05:00 +0100".
QByteArray MailDate(const QDateTime &Date);
