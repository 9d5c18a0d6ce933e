/*
 * Turns a message held in Qt strings into the bytes of a MIME e-mail. Build first has
 * CheckAddresses look at the sender, To and Cc, and throws its text if there is any; only then
 * does it join headers, text part and optional attachment into one byte array. That order matters,
 * because Mailbox narrows addresses to Latin-1 and relies on their having passed as ASCII. The
 * helpers return finished pieces and share no changing state; the part boundary is drawn at random
 * for each Build.
 */
#include "printing/mailmessage.h"

#include "core/exception.h"
#include "core/helpers.h"

#include <QRandomGenerator>
#include <QStringList>

namespace {

const QByteArray CrLf = QByteArrayLiteral("\r\n");

// Decides between plain and encoded output throughout. CR and LF fail the test, so text holding
// them gets encoded and cannot start a header line of its own. An empty string passes.
bool PlainPrintable(const QString &s)
{
  for (QChar c : s)
    if (c.unicode() < 0x20 || c.unicode() > 0x7e)
      return false;
  return true;
}

// The caller must have tested s with PlainPrintable, since each character is narrowed to one byte
// here.
QByteArray QuotedAscii(const QString &s)
{
  QByteArray q = "\"";
  for (QChar c : s) {
    if (c == u'"' || c == u'\\')
      q += '\\';
    q += char(c.unicode());
  }
  return q + '"';
}

// A display name: as it is when it is a plain phrase, quoted when it holds
// delimiters, in encoded words otherwise.
QByteArray DisplayName(const QString &name)
{
  if (!PlainPrintable(name))
    return EncodeHeaderWords(name);
  // Unquoted, these have a meaning of their own in an address header: the comma in "Kowalski, Jan"
  // would end one mailbox and begin another.
  static const QString delimiters = QStringLiteral("()<>[]:;@\\,.\"");
  for (QChar c : name)
    if (delimiters.contains(c))
      return QuotedAscii(name);
  return name.toLatin1();
}

QByteArray Mailbox(const TMailAddress &a)
{
  const QByteArray addr = a.Address.trimmed().toLatin1();
  // A name is one line whatever was typed.
  const QString name = CollapseSpaces(a.Name);
  if (name.isEmpty())
    return addr;
  return DisplayName(name) + " <" + addr + '>';
}

// One mailbox per line; the space after the line break marks a folded header, not a new one.
QByteArray MailboxList(const QList<TMailAddress> &list)
{
  QList<QByteArray> parts;
  for (const TMailAddress &a : list)
    parts << Mailbox(a);
  return parts.join(",\r\n ");
}

// 76 characters carry 57 bytes, so 100 bytes become 136 characters in lines of 76 and 60. Every
// line gets its CR LF, the short last one too; empty data gives no line at all.
QByteArray Base64Lines(const QByteArray &data)
{
  const QByteArray b = data.toBase64();
  QByteArray out;
  out.reserve(b.size() + b.size() / 76 * 2 + 2);
  for (qsizetype i = 0; i < b.size(); i += 76)
    out += b.mid(i, 76) + CrLf;
  return out;
}

// Text lines with CR LF ends, whatever ends they had.
QByteArray CrLfLines(const QString &text)
{
  QString t = text;
  // Pairs go first; otherwise the CR of a CR LF would become a second LF and double the line.
  t.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  t.replace(u'\r', u'\n');
  QByteArray out = t.toUtf8();
  out.replace('\n', CrLf);
  if (!out.endsWith(CrLf))
    out += CrLf;
  return out;
}

// Content-Type's name parameter and the Content-Disposition of a file name:
// plain ASCII quoted, else an encoded word for the name and RFC 2231
// continuations of the UTF-8 bytes for the file name.
QByteArray NameParameter(const QString &name)
{
  return PlainPrintable(name) ? QuotedAscii(name) : '"' + EncodeHeaderWords(name) + '"';
}

QByteArray Disposition(const QString &name)
{
  if (PlainPrintable(name))
    return "attachment; filename=" + QuotedAscii(name);
  // The quote, brackets and asterisk are escaped as well, as RFC 2231 does not allow them bare in
  // an extended value.
  const QByteArray pct = name.toUtf8().toPercentEncoding("", "'()*");
  QByteArray out = "attachment";
  int n = 0;
  for (qsizetype i = 0; i < pct.size(); ++n) {
    // With a "%" at offset 58 of a 60-character piece, the loop steps back to 58 and the whole
    // escape opens the next piece. A character of several bytes may still be split between pieces.
    qsizetype len = qMin<qsizetype>(60, pct.size() - i);
    // Never cut a %XX escape.
    while (len > 0 && i + len < pct.size() &&
           (pct[i + len - 1] == '%' || (len > 1 && pct[i + len - 2] == '%')))
      --len;
    out += ";\r\n filename*" + QByteArray::number(n) + "*=" + (n == 0 ? "UTF-8''" : "") +
           pct.mid(i, len);
    i += len;
  }
  return out;
}

} // namespace

bool IsSendableAddress(const QString &Address)
{
  const QString a = Address.trimmed();
  if (a.count(u'@') != 1 || a.startsWith(u'@') || a.endsWith(u'@'))
    return false;
  for (QChar c : a)
    if (c.unicode() <= 0x20 || c.unicode() == 0x7f || c == u'<' || c == u'>' || c == u',' ||
        c == u'"' || c == u'(' || c == u')' || c == u';' || c == u'\\')
      return false;
  // Header and SMTP command take it as it is: ASCII only.
  return PlainPrintable(a);
}

QByteArray EncodeHeaderWords(const QString &Text)
{
  if (PlainPrintable(Text))
    return Text.toLatin1();
  const QByteArray utf8 = Text.toUtf8();
  QList<QByteArray> words;
  for (qsizetype i = 0; i < utf8.size();) {
    // 45 bytes give 60 Base64 characters, 72 with the 12 around them, within RFC 2047's limit of
    // 75.
    qsizetype len = qMin<qsizetype>(45, utf8.size() - i);
    // A word ends on a whole character.
    while (i + len < utf8.size() && (uchar(utf8[i + len]) & 0xc0) == 0x80)
      --len;
    words << "=?UTF-8?B?" + utf8.mid(i, len).toBase64() + "?=";
    i += len;
  }
  return words.join("\r\n ");
}

QByteArray MailDate(const QDateTime &Date)
{
  static const char *const days[] = {"Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun"};
  static const char *const months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                       "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  const QDate d = Date.date();
  const QTime t = Date.time();
  // Minutes, with the sign split off so that division and remainder stay positive: -210 prints as
  // "-0330". Date must be valid, since its day and month index the tables.
  const int offset = Date.offsetFromUtc() / 60;
  const int a = offset < 0 ? -offset : offset;
  return QString::asprintf("%s, %d %s %04d %02d:%02d:%02d %c%02d%02d", days[d.dayOfWeek() - 1],
                           d.day(), months[d.month() - 1], d.year(), t.hour(), t.minute(),
                           t.second(), offset < 0 ? '-' : '+', a / 60, a % 60)
      .toLatin1();
}

QByteArray NewMessageId(const QString &FromAddress)
{
  const QString a = FromAddress.trimmed();
  const qsizetype at = a.lastIndexOf(u'@');
  QString domain = at >= 0 ? a.mid(at + 1) : QString();
  // The domain is tested by the address rules behind a dummy local part; one that fails gives way
  // to localhost.
  if (domain.isEmpty() || !IsSendableAddress(QStringLiteral("x@") + domain))
    domain = QStringLiteral("localhost");
  quint64 r[2];
  QRandomGenerator::system()->fillRange(r);
  return "<" + QByteArray::number(r[0], 16) + '.' + QByteArray::number(r[1], 16) + '@' +
         domain.toLatin1() + '>';
}

QString TMailMessage::CheckAddresses() const
{
  // Line breaks become spaces so that the message stays on one line.
  auto bad = [](const QString &a) {
    QString shown = a;
    shown.replace(u'\r', u' ').replace(u'\n', u' ');
    return QStringLiteral("Niepoprawny adres e-mail: \"%1\".").arg(shown.trimmed());
  };
  if (!IsSendableAddress(From.Address))
    return bad(From.Address) + QStringLiteral(" Popraw adres nadawcy w ustawieniach poczty.");
  if (To.isEmpty())
    return QStringLiteral("Nie podano adresu email odbiorcy.");
  for (const QList<TMailAddress> *list : {&To, &Cc})
    for (const TMailAddress &a : *list)
      if (!IsSendableAddress(a.Address))
        return bad(a.Address);
  return {};
}

QByteArray TMailMessage::Build(const QDateTime &Date, const QByteArray &MessageId) const
{
  if (const QString e = CheckAddresses(); !e.isEmpty())
    throw Exception(e);
  quint64 r[2];
  QRandomGenerator::system()->fillRange(r);
  // "_" is not in the Base64 alphabet, so the boundary cannot occur in a Base64 part; in 8bit text
  // the random digits make a match improbable.
  const QByteArray boundary = "=_kw_" + QByteArray::number(r[0], 16) + QByteArray::number(r[1], 16);

  QByteArray m;
  m += "From: " + Mailbox(From) + CrLf;
  m += "To: " + MailboxList(To) + CrLf;
  if (!Cc.isEmpty())
    m += "Cc: " + MailboxList(Cc) + CrLf;
  m += "Subject: " + EncodeHeaderWords(CollapseSpaces(Subject)) + CrLf;
  m += "Date: " + MailDate(Date) + CrLf;
  m += "Message-ID: " + MessageId + CrLf;
  m += "MIME-Version: 1.0" + CrLf;
  if (!Mailer.isEmpty())
    m += "X-Mailer: " + EncodeHeaderWords(Mailer) + CrLf;
  if (DispositionNotification)
    m += "Disposition-Notification-To: " + Mailbox(From) + CrLf;
  m += "Content-Type: multipart/mixed; boundary=\"" + boundary + '"' + CrLf;
  m += CrLf;
  m += "This is a multi-part message in MIME format." + CrLf;

  // 8bit allows lines of up to 998 bytes; a longer one sends the text in
  // Base64 instead of breaking it.
  const QByteArray text = CrLfLines(Body);
  bool longLine = false;
  // Splitting at LF leaves the CR on each line, hence 999 for 998 bytes of text.
  for (const QByteArray &line : text.split('\n'))
    longLine = longLine || line.size() > 999;
  m += "--" + boundary + CrLf;
  m += "Content-Type: text/plain; charset=\"utf-8\"" + CrLf;
  m += QByteArray("Content-Transfer-Encoding: ") + (longLine ? "base64" : "8bit") + CrLf;
  m += CrLf;
  // Both forms end in CR LF, which puts the next boundary at the start of a line.
  m += longLine ? Base64Lines(text) : text;

  if (!AttachmentName.isEmpty()) {
    m += "--" + boundary + CrLf;
    m += "Content-Type: " + AttachmentType.toLatin1() + "; name=" + NameParameter(AttachmentName) +
         CrLf;
    m += "Content-Transfer-Encoding: base64" + CrLf;
    m += "Content-Disposition: " + Disposition(AttachmentName) + CrLf;
    m += CrLf;
    m += Base64Lines(AttachmentData);
  }
  m += "--" + boundary + "--" + CrLf;
  return m;
}
