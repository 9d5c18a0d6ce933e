#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>

class QLocalServer;
class QLocalSocket;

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
// front) or a macro for the conversation named by MacroService and
// MacroTopic (names compared without regard to case). The running instance
// answers once it has taken the message; a macro for another conversation
// is refused.
class TInstanceServer : public QObject
{
public:
  explicit TInstanceServer(QObject *parent = nullptr);
  ~TInstanceServer() override;

  // Listens on the socket. Call only while holding the single-instance
  // lock: a socket file left by a crashed instance is removed first.
  bool Listen(const QString &ServerName);
  QString ErrorText() const { return FError; }

  // Receives each message once it has been answered.
  std::function<void(const QString &Text)> OnMessage;
  // The macro conversation this instance serves, and its handler.
  QString MacroService, MacroTopic;
  std::function<void(const TInstanceMacro &Macro)> OnMacro;

private:
  void TakeConnection();
  void ReadFrom(QLocalSocket *s);
  QLocalServer *FServer = nullptr;
  QString FError;
};

// Sends a message to the running instance and waits for its answer. The
// connection is tried again for up to TimeoutMs, since the running instance
// may still be starting. False with Error set when it could not be reached.
bool SendToRunningInstance(const QString &ServerName, const QString &Text, int TimeoutMs,
                           QString &Error);
// Sends a macro the same way; false with Error set also when the running
// instance serves no conversation of that service and topic.
bool SendMacroToRunningInstance(const QString &ServerName, const TInstanceMacro &Macro,
                                int TimeoutMs, QString &Error);
