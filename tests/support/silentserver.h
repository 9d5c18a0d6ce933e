#pragma once

#include <QApplication>
#include <QDialog>
#include <QPushButton>
#include <QString>
#include <QTimer>

#include <chrono>
#include <functional>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace kwtest {

// A server on the loopback that takes connections and never answers.
class SilentServer
{
public:
  SilentServer()
  {
    FSocket = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(FSocket, reinterpret_cast<sockaddr *>(&a), sizeof a);
    listen(FSocket, 16);
    socklen_t len = sizeof a;
    getsockname(FSocket, reinterpret_cast<sockaddr *>(&a), &len);
    FPort = ntohs(a.sin_port);
  }
  ~SilentServer() { close(FSocket); }
  SilentServer(const SilentServer &) = delete;
  SilentServer &operator=(const SilentServer &) = delete;
  QString Url() const { return QStringLiteral("https://127.0.0.1:%1").arg(FPort); }

private:
  int FSocket = -1, FPort = 0;
};

// The wait box a download to such a server shows, while it is shown.
inline QDialog *VisibleWaitBox()
{
  for (QWidget *w : QApplication::topLevelWidgets())
    if (w->objectName() == QLatin1String("WaitBox") && w->isVisible())
      return qobject_cast<QDialog *>(w);
  return nullptr;
}

// Presses "Przerwij" of the wait box as soon as it shows, once OnShown had a
// look at the box.
class WaitBoxLeaver
{
public:
  explicit WaitBoxLeaver(std::function<void(QDialog *)> OnShown = {})
  {
    FPoll.setInterval(20);
    QObject::connect(&FPoll, &QTimer::timeout, [this, OnShown] {
      QDialog *box = VisibleWaitBox();
      if (!box)
        return;
      FPoll.stop();
      Seen = true;
      if (OnShown)
        OnShown(box);
      if (auto *b = box->findChild<QPushButton *>(QStringLiteral("btnPrzerwij"))) {
        Pressed = std::chrono::steady_clock::now();
        b->click();
      }
    });
    FPoll.start();
  }
  bool Seen = false;
  std::chrono::steady_clock::time_point Pressed;

private:
  QTimer FPoll;
};

} // namespace kwtest
