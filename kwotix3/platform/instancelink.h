#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

#include <deque>
#include <functional>
#include <memory>

class QThread;
class QTimer;
struct TMacroConversation;

// A shell macro for the running instance's macro conversation: the service
// and topic it is meant for, the folder the sender works in (relative file
// names count from there) and the macro's lines.
struct TInstanceMacro
{
  QString Service;
  QString Topic;
  QString CallerFolder;
  QStringList Lines;
};

// The hand-over between two starts of the program over a per-user local
// socket. A message is either the parameter text of a second start (its
// pieces each ended by U+0000; an empty one only asks to be brought to the
// front) or a macro for the conversation set by SetMacroConversation (names
// compared without regard to case).
//
// The socket is served on a thread of its own, so a message is taken and
// answered at once whatever the window's thread is doing; a macro for
// another conversation is refused. Taken messages are queued and handed to
// OnMessage and OnMacro on the thread that owns this object, one at a time
// and in order: never while a handler is still running (a handler that
// opens a box must not get the next message inside it), nor while
// HoldWhile says so. A connection that sends nothing for IdleTimeoutMs is
// dropped, and at most MaxConnections are served at once.
class TInstanceServer : public QObject
{
public:
  explicit TInstanceServer(QObject *parent = nullptr);
  ~TInstanceServer() override;

  // Set before Listen.
  int IdleTimeoutMs = 5000;
  int MaxConnections = 16;
  // How often held messages are tried again.
  int RetryIntervalMs = 100;

  // Listens on the socket. Call only while holding the single-instance
  // lock: a socket file left by a crashed instance is removed first.
  bool Listen(const QString &ServerName);
  QString ErrorText() const { return FError; }

  void SetMacroConversation(const QString &Service, const QString &Topic);

  // Receive the queued messages; until a handler is set its messages wait.
  std::function<void(const QString &Text)> OnMessage;
  std::function<void(const TInstanceMacro &Macro)> OnMacro;
  // While it returns true nothing is handed on (a modal window is open).
  std::function<bool()> HoldWhile;

  // Messages taken and not yet handed on.
  int Pending() const { return int(FQueue.size()); }

private:
  struct TItem
  {
    bool IsMacro = false;
    QString Text;
    TInstanceMacro Macro;
  };
  void Take(TItem item);
  void Deliver();
  class TListener;
  friend class TListener;
  QThread *FThread = nullptr;
  TListener *FListener = nullptr;
  QTimer *FRetry = nullptr;
  std::deque<TItem> FQueue;
  bool FDelivering = false;
  QString FError;
  std::shared_ptr<TMacroConversation> FConversation;
};

// Sends a message to the running instance and waits for its answer. The
// connection is tried again for up to TimeoutMs, since the running instance
// may still be starting (or serving as many connections as it takes). False with Error set when it
// could not be reached.
bool SendToRunningInstance(const QString &ServerName, const QString &Text, int TimeoutMs,
                           QString &Error);
// Sends a macro the same way; false with Error set also when the running
// instance serves no conversation of that service and topic.
bool SendMacroToRunningInstance(const QString &ServerName, const TInstanceMacro &Macro,
                                int TimeoutMs, QString &Error);
