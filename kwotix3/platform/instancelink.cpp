#include "platform/instancelink.h"

#include <QDeadlineTimer>
#include <QLocalServer>
#include <QLocalSocket>
#include <QThread>
#include <QVariant>
#include <QtEndian>

namespace {

// Length (4 bytes, big-endian) of what follows: the kind byte and the UTF-8
// text. The answer is one byte.
constexpr char KHandOver = 'H';
constexpr char KMacro = 'M';
constexpr char KAck = '\1';
constexpr char KRefused = '\2';
constexpr quint32 KMaxMessage = 1u << 20;

// A macro's fields, each ended by U+0000, then its lines ended by LF.
QString MacroText(const TInstanceMacro &m)
{
  QString t = m.Service + QChar(0) + m.Topic + QChar(0) + m.CallerFolder + QChar(0);
  for (const QString &l : m.Lines)
    t += l + u'\n';
  return t;
}

bool ReadMacro(const QString &text, TInstanceMacro &m)
{
  const QStringList f = text.split(QChar(0));
  if (f.size() != 4)
    return false;
  m.Service = f[0];
  m.Topic = f[1];
  m.CallerFolder = f[2];
  m.Lines = f[3].split(u'\n');
  if (!m.Lines.isEmpty() && m.Lines.back().isEmpty())
    m.Lines.removeLast();
  return true;
}

bool Send(const QString &ServerName, char kind, const QString &Text, int TimeoutMs, QString &Error)
{
  const QDeadlineTimer deadline(TimeoutMs);
  QLocalSocket s;
  for (;;) {
    s.connectToServer(ServerName);
    if (s.waitForConnected(qMax(1, int(qMin<qint64>(deadline.remainingTime(), 1000)))))
      break;
    Error = s.errorString();
    s.abort();
    if (deadline.hasExpired())
      return false;
    QThread::msleep(100);
  }
  const QByteArray body = kind + Text.toUtf8();
  uchar head[4];
  qToBigEndian<quint32>(quint32(body.size()), head);
  s.write(reinterpret_cast<const char *>(head), 4);
  s.write(body);
  while (s.bytesToWrite() > 0)
    if (!s.waitForBytesWritten(qMax(1, int(deadline.remainingTime())))) {
      Error = s.errorString();
      return false;
    }
  while (s.bytesAvailable() < 1)
    if (deadline.hasExpired() || !s.waitForReadyRead(qMax(1, int(deadline.remainingTime())))) {
      Error = s.state() == QLocalSocket::ConnectedState ? QStringLiteral("brak odpowiedzi")
                                                        : s.errorString();
      return false;
    }
  char ack = 0;
  s.read(&ack, 1);
  s.disconnectFromServer();
  if (ack == KRefused) {
    Error = QStringLiteral("program nie obsługuje tej rozmowy");
    return false;
  }
  if (ack != KAck) {
    Error = QStringLiteral("nieoczekiwana odpowiedź");
    return false;
  }
  return true;
}

} // namespace

TInstanceServer::TInstanceServer(QObject *parent) : QObject(parent)
{
}

TInstanceServer::~TInstanceServer() = default;

bool TInstanceServer::Listen(const QString &ServerName)
{
  delete FServer;
  FServer = new QLocalServer(this);
  FServer->setSocketOptions(QLocalServer::UserAccessOption);
  QLocalServer::removeServer(ServerName);
  if (!FServer->listen(ServerName)) {
    FError = FServer->errorString();
    return false;
  }
  connect(FServer, &QLocalServer::newConnection, this, &TInstanceServer::TakeConnection);
  return true;
}

void TInstanceServer::TakeConnection()
{
  while (QLocalSocket *s = FServer->nextPendingConnection()) {
    connect(s, &QLocalSocket::disconnected, s, &QObject::deleteLater);
    connect(s, &QLocalSocket::readyRead, this, [this, s] { ReadFrom(s); });
    ReadFrom(s);
  }
}

void TInstanceServer::ReadFrom(QLocalSocket *s)
{
  if (s->property("done").toBool() || s->bytesAvailable() < 4)
    return;
  uchar head[4];
  s->peek(reinterpret_cast<char *>(head), 4);
  const quint32 len = qFromBigEndian<quint32>(head);
  if (len < 1 || len > KMaxMessage) {
    s->abort();
    return;
  }
  if (s->bytesAvailable() < qint64(4 + len))
    return;
  s->read(4);
  char kind = 0;
  s->read(&kind, 1);
  const QString text = QString::fromUtf8(s->read(len - 1));
  s->setProperty("done", true);
  TInstanceMacro macro;
  bool isMacro = false;
  if (kind == KMacro) {
    isMacro = ReadMacro(text, macro) && OnMacro &&
              macro.Service.compare(MacroService, Qt::CaseInsensitive) == 0 &&
              macro.Topic.compare(MacroTopic, Qt::CaseInsensitive) == 0;
    if (!isMacro) {
      s->write(&KRefused, 1);
      s->flush();
      return;
    }
  } else if (kind != KHandOver) {
    s->abort();
    return;
  }
  // The answer goes first, so a sender never waits on what the message
  // sets off here (a question box, a document that takes long to open).
  s->write(&KAck, 1);
  s->flush();
  if (isMacro)
    OnMacro(macro);
  else if (OnMessage)
    OnMessage(text);
}

bool SendToRunningInstance(const QString &ServerName, const QString &Text, int TimeoutMs,
                           QString &Error)
{
  return Send(ServerName, KHandOver, Text, TimeoutMs, Error);
}

bool SendMacroToRunningInstance(const QString &ServerName, const TInstanceMacro &Macro,
                                int TimeoutMs, QString &Error)
{
  return Send(ServerName, KMacro, MacroText(Macro), TimeoutMs, Error);
}
