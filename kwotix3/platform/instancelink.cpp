/*
 * Passes one message per connection from a second start of the program to the running one. The
 * sender's Send frames the text and repeats SendOnce until an answer, a final error or the
 * deadline. At the other end TListener, on its own thread, reads the frame, posts the item to the
 * owner's event loop and answers; Take and Deliver then run on the owner's thread, so the queue
 * needs no lock. The names in TMacroConversation are touched by both threads and are guarded by
 * its mutex.
 */
#include "platform/instancelink.h"

#include <QDeadlineTimer>
#include <QLocalServer>
#include <QLocalSocket>
#include <QMutex>
#include <QThread>
#include <QTimer>
#include <QVariant>
#include <QtEndian>

namespace {

// Length (4 bytes, big-endian) of what follows: the kind byte and the UTF-8
// text. The answer is one byte.
constexpr char KHandOver = 'H';
constexpr char KMacro = 'M';
constexpr char KAck = '\1';
constexpr char KRefused = '\2';
// Limits the length field, kind byte included; ReadFrom aborts a connection that announces 0 or
// more than this.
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
  // A U+0000 inside a field or a line would give more than four parts, so such a text is turned
  // down before m is touched.
  if (f.size() != 4)
    return false;
  m.Service = f[0];
  m.Topic = f[1];
  m.CallerFolder = f[2];
  m.Lines = f[3].split(u'\n');
  // The LF after the last line leaves one empty piece: "a", LF, "b", LF splits into "a", "b" and
  // "". Just that piece goes, so a macro whose own last line is empty keeps it.
  if (!m.Lines.isEmpty() && m.Lines.back().isEmpty())
    m.Lines.removeLast();
  return true;
}

// One exchange: connect, send, read the one-byte answer. Retry is true when
// the instance could not be reached or dropped the connection unanswered
// (it may be starting, or serving as many connections as it takes).
bool SendOnce(const QString &ServerName, const QByteArray &frame, const QDeadlineTimer &deadline,
              QString &Error, bool &Retry)
{
  Retry = false;
  QLocalSocket s;
  s.connectToServer(ServerName);
  // With 5000 ms left this waits 1000, with 300 left 300, and with none left still 1; Send makes
  // the further attempts.
  if (!s.waitForConnected(qMax(1, int(qMin<qint64>(deadline.remainingTime(), 1000))))) {
    Error = s.errorString();
    Retry = true;
    return false;
  }
  s.write(frame);
  while (s.bytesToWrite() > 0)
    if (!s.waitForBytesWritten(qMax(1, int(deadline.remainingTime())))) {
      Error = s.errorString();
      // A peer that closed is worth another try; a connection still open here is a final failure.
      Retry = s.state() != QLocalSocket::ConnectedState;
      return false;
    }
  while (s.bytesAvailable() < 1)
    if (deadline.hasExpired() || !s.waitForReadyRead(qMax(1, int(deadline.remainingTime())))) {
      // The peer may answer and close at once, so the wait can fail with the answer already in the
      // buffer.
      if (s.bytesAvailable() > 0)
        break;
      const bool open = s.state() == QLocalSocket::ConnectedState;
      Error = open ? QStringLiteral("brak odpowiedzi") : s.errorString();
      Retry = !open;
      return false;
    }
  char ack = 0;
  s.read(&ack, 1);
  s.disconnectFromServer();
  // A refusal is an answer too: Retry stays false, so Send gives up at once instead of asking
  // until the deadline.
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

bool Send(const QString &ServerName, char kind, const QString &Text, int TimeoutMs, QString &Error)
{
  const QDeadlineTimer deadline(TimeoutMs);
  // The length counts bytes, not characters: 'H' with "ab" gives a body of 3, a head of 00 00 00
  // 03 and a frame of 7 bytes.
  const QByteArray body = kind + Text.toUtf8();
  uchar head[4];
  qToBigEndian<quint32>(quint32(body.size()), head);
  const QByteArray frame = QByteArray(reinterpret_cast<const char *>(head), 4) + body;
  for (;;) {
    bool retry = false;
    if (SendOnce(ServerName, frame, deadline, Error, retry))
      return true;
    if (!retry || deadline.hasExpired())
      return false;
    QThread::msleep(50);
  }
}

} // namespace

struct TMacroConversation
{
  // Service and Topic change together under Lock, so the listener cannot see the service of one
  // conversation with the topic of another.
  QMutex Lock;
  QString Service, Topic;
};

// Serves the socket on the server's own thread: takes each message,
// passes it to the owning thread's queue and answers at once.
class TInstanceServer::TListener : public QObject
{
public:
  TListener(TInstanceServer *Owner, int IdleMs, int MaxConnections)
      : FOwner(Owner), FConversation(Owner->FConversation), FIdleMs(IdleMs),
        FMaxConnections(MaxConnections)
  {
  }

  bool Start(const QString &ServerName, QString &Error)
  {
    // Created here and not in the constructor: Start runs on the listener's thread, and the server
    // and its sockets must belong to the thread whose event loop serves them.
    FServer = new QLocalServer(this);
    FServer->setSocketOptions(QLocalServer::UserAccessOption);
    QLocalServer::removeServer(ServerName);
    if (!FServer->listen(ServerName)) {
      Error = FServer->errorString();
      return false;
    }
    connect(FServer, &QLocalServer::newConnection, this, &TListener::TakeConnections);
    return true;
  }

private:
  void TakeConnections()
  {
    while (QLocalSocket *s = FServer->nextPendingConnection()) {
      if (FActive >= FMaxConnections) {
        s->abort();
        // The disconnected signal is not connected yet, so this socket has to be deleted by hand.
        // Its sender sees a closed connection and tries again.
        s->deleteLater();
        continue;
      }
      ++FActive;
      // Counted down when the socket object is gone, not at the disconnect, so a second
      // deleteLater cannot count it twice.
      connect(s, &QObject::destroyed, this, [this] { --FActive; });
      connect(s, &QLocalSocket::disconnected, s, &QObject::deleteLater);
      // A connection that says nothing in time is dropped, so idle ones
      // cannot use up the process's files.
      auto *idle = new QTimer(s);
      // Started once and not restarted by arriving data, so it also ends a connection that stops
      // in the middle of a message. As a child of the socket it goes with it.
      idle->setSingleShot(true);
      connect(idle, &QTimer::timeout, s, [s] {
        s->abort();
        s->deleteLater();
      });
      idle->start(FIdleMs);
      connect(s, &QLocalSocket::readyRead, this, [this, s] { ReadFrom(s); });
      // Bytes may have come in before readyRead was connected, and no signal would tell of them.
      ReadFrom(s);
    }
  }

  void Answer(QLocalSocket *s, char answer)
  {
    s->write(&answer, 1);
    s->flush();
  }

  void ReadFrom(QLocalSocket *s)
  {
    // Called again for each readyRead until the whole frame is there. The "done" property limits a
    // connection to one message.
    if (s->property("done").toBool() || s->bytesAvailable() < 4)
      return;
    uchar head[4];
    // Peeked, not read, so the head is still there on the next call: a length of 3 needs 7 bytes
    // in the buffer.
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
    TItem item;
    if (kind == KMacro) {
      QString service, topic;
      {
        QMutexLocker lock(&FConversation->Lock);
        service = FConversation->Service;
        topic = FConversation->Topic;
      }
      if (!ReadMacro(text, item.Macro) || service.isEmpty() ||
          item.Macro.Service.compare(service, Qt::CaseInsensitive) != 0 ||
          item.Macro.Topic.compare(topic, Qt::CaseInsensitive) != 0) {
        Answer(s, KRefused);
        return;
      }
      item.IsMacro = true;
    } else if (kind == KHandOver) {
      item.Text = text;
    } else {
      s->abort();
      return;
    }
    // Queued before the answer, so a sender that has its answer knows the
    // message waits in the owner's queue.
    TInstanceServer *owner = FOwner;
    QMetaObject::invokeMethod(
        owner, [owner, item = std::move(item)]() mutable { owner->Take(std::move(item)); },
        Qt::QueuedConnection);
    Answer(s, KAck);
  }

  TInstanceServer *FOwner;
  std::shared_ptr<TMacroConversation> FConversation;
  QLocalServer *FServer = nullptr;
  int FIdleMs, FMaxConnections;
  int FActive = 0;
};

TInstanceServer::TInstanceServer(QObject *parent)
    : QObject(parent), FConversation(std::make_shared<TMacroConversation>())
{
  FRetry = new QTimer(this);
  FRetry->setSingleShot(true);
  connect(FRetry, &QTimer::timeout, this, &TInstanceServer::Deliver);
}

TInstanceServer::~TInstanceServer()
{
  // The listener's server, sockets and timers have to be deleted on the thread they live on, and
  // before the thread stops. Blocking here cannot deadlock, since the listener posts to the owner
  // without waiting for it.
  if (FThread) {
    TListener *listener = FListener;
    QMetaObject::invokeMethod(
        listener, [listener] { delete listener; }, Qt::BlockingQueuedConnection);
    FThread->quit();
    FThread->wait();
    delete FThread;
  }
}

void TInstanceServer::SetMacroConversation(const QString &Service, const QString &Topic)
{
  QMutexLocker lock(&FConversation->Lock);
  FConversation->Service = Service;
  FConversation->Topic = Topic;
}

bool TInstanceServer::Listen(const QString &ServerName)
{
  if (FThread) {
    FError = QStringLiteral("gniazdo jest już nasłuchiwane");
    return false;
  }
  FThread = new QThread;
  FThread->setObjectName(QStringLiteral("InstanceLink"));
  // Has no parent, as moveToThread refuses an object with one. The limits are copied here, so
  // later changes do not reach a running listener; values below 1 count as 1.
  FListener = new TListener(this, qMax(1, IdleTimeoutMs), qMax(1, MaxConnections));
  FListener->moveToThread(FThread);
  FThread->start();
  bool ok = false;
  QString error;
  TListener *listener = FListener;
  // Blocks until Start is through, which is why the lambda may refer to locals.
  QMetaObject::invokeMethod(
      listener, [&] { ok = listener->Start(ServerName, error); }, Qt::BlockingQueuedConnection);
  if (!ok) {
    // Everything is taken down again, so Listen can be called once more after a failure.
    FError = error;
    QMetaObject::invokeMethod(
        listener, [listener] { delete listener; }, Qt::BlockingQueuedConnection);
    FListener = nullptr;
    FThread->quit();
    FThread->wait();
    delete FThread;
    FThread = nullptr;
  }
  return ok;
}

void TInstanceServer::Take(TItem item)
{
  FQueue.push_back(std::move(item));
  Deliver();
}

void TInstanceServer::Deliver()
{
  // A handler that runs an event loop (a message box) gets nothing more
  // until it returns: the queue goes on from here afterwards.
  if (FDelivering)
    return;
  FDelivering = true;
  while (!FQueue.empty()) {
    // The front item decides for the whole queue: a macro waiting for OnMacro also holds back the
    // texts behind it, which keeps the order.
    const TItem &front = FQueue.front();
    const bool handled = front.IsMacro ? bool(OnMacro) : bool(OnMessage);
    if (!handled || (HoldWhile && HoldWhile())) {
      FRetry->start(qMax(1, RetryIntervalMs));
      break;
    }
    // Moved out before the call, because the handler may run an event loop in which Take appends
    // to the queue; Pending no longer counts it.
    TItem item = std::move(FQueue.front());
    FQueue.pop_front();
    if (item.IsMacro)
      OnMacro(item.Macro);
    else
      OnMessage(item.Text);
  }
  FDelivering = false;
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
