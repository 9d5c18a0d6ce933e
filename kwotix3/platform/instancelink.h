#pragma once

#include <QObject>
#include <QString>

#include <functional>

class QLocalServer;
class QLocalSocket;

// The hand-over between two starts of the program over a per-user local
// socket. A message is the parameter text of a second start (its pieces
// each ended by U+0000); an empty one only asks to be brought to the front.
// The running instance answers once it has taken the message.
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
