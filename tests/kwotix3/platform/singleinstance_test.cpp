#include "platform/instancelink.h"
#include "platform/singleinstance.h"

#include "support/testenv.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QFile>
#include <QLocalSocket>

#include <atomic>
#include <csignal>
#include <functional>
#include <memory>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

// Each test gets its own runtime folder.
class SingleInstanceTest : public ::testing::Test
{
protected:
  void SetUp() override
  {
    FOld = qgetenv("XDG_RUNTIME_DIR");
    chmod(FDir.path().c_str(), 0700);
    qputenv("XDG_RUNTIME_DIR", QByteArray(FDir.path().c_str()));
  }
  void TearDown() override { qputenv("XDG_RUNTIME_DIR", FOld); }
  kwtest::TempDir FDir;
  QByteArray FOld;
};

TEST_F(SingleInstanceTest, SecondCreateReportsThatTheNameExists)
{
  auto first = CreateSingleInstanceMutex("TervaneKwotix3Running");
  EXPECT_TRUE(first->Owned());
  EXPECT_FALSE(first->AlreadyExists());
  EXPECT_TRUE(first->ErrorText().isEmpty());

  auto second = CreateSingleInstanceMutex("TervaneKwotix3Running");
  EXPECT_TRUE(second->AlreadyExists());
  EXPECT_FALSE(second->Owned());

  auto other = CreateSingleInstanceMutex("SomethingElse");
  EXPECT_FALSE(other->AlreadyExists());

  first.reset(); // released
  auto third = CreateSingleInstanceMutex("TervaneKwotix3Running");
  EXPECT_FALSE(third->AlreadyExists());
  EXPECT_TRUE(third->Owned());
}

TEST_F(SingleInstanceTest, LockOfAKilledProcessIsFreeAgain)
{
  const QString lock = SingleInstanceLockPath("TervaneKwotix3Running");
  EXPECT_TRUE(lock.startsWith(QString::fromStdString(FDir.path().string()) + "/"));
  // Another process holds the lock the way the program does (flock), then dies.
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // One process: the shell locks descriptor 9, then becomes sleep with it.
    execl("/bin/sh", "sh", "-c", "exec 9>>\"$0\" && flock -n 9 && exec sleep 60",
          lock.toLocal8Bit().constData(), static_cast<char *>(nullptr));
    _exit(127);
  }
  bool held = false;
  for (int i = 0; i < 100 && !held; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    held = CreateSingleInstanceMutex("TervaneKwotix3Running")->AlreadyExists();
  }
  EXPECT_TRUE(held);
  kill(child, SIGKILL);
  int status = 0;
  waitpid(child, &status, 0);
  // The lock file stays behind; only the lock went with the process.
  EXPECT_TRUE(QFile::exists(lock));
  bool free = false;
  for (int i = 0; i < 100 && !free; ++i) {
    auto m = CreateSingleInstanceMutex("TervaneKwotix3Running");
    free = m->Owned();
    if (!free)
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  EXPECT_TRUE(free);
}

TEST_F(SingleInstanceTest, NamesStayInsideTheUsersFolder)
{
  const QString base = QString::fromStdString(FDir.path().string()) + "/";
  EXPECT_EQ(SingleInstanceLockPath("../x/y"), base + ".._x_y.lock");
  EXPECT_EQ(SingleInstanceLockPath(".."), base + "_...lock");
  EXPECT_EQ(SingleInstanceServerName("TervaneKwotix3Running"), base + "TervaneKwotix3Running.sock");
}

TEST_F(SingleInstanceTest, RefusesAFolderOthersCanEnter)
{
  kwtest::TempDir tmp;
  qputenv("XDG_RUNTIME_DIR", "");
  qputenv("TMPDIR", QByteArray(tmp.path().c_str()));
  // The fallback folder under TMPDIR, made beforehand with open permissions.
  const std::string fallback = tmp.path().string() + "/kwotix3-" + std::to_string(getuid());
  mkdir(fallback.c_str(), 0777);
  chmod(fallback.c_str(), 0777);
  auto m = CreateSingleInstanceMutex("TervaneKwotix3Running");
  qunsetenv("TMPDIR");
  EXPECT_FALSE(m->Owned());
  EXPECT_FALSE(m->ErrorText().isEmpty());
}

// The instance socket: taking messages whatever the owning thread does,
// handing them on one at a time, and what it does with idle connections.
class InstanceLinkTest : public SingleInstanceTest
{
protected:
  static QString Name() { return SingleInstanceServerName("TervaneKwotix3Running"); }
  static void ServeUntil(const std::function<bool()> &done, int ms = 20000)
  {
    QDeadlineTimer d(ms);
    while (!done() && !d.hasExpired())
      QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  }
};

TEST_F(InstanceLinkTest, MessagesReachTheHandlerOneAtATimeWhileItRunsAnEventLoop)
{
  TInstanceServer server;
  ASSERT_TRUE(server.Listen(Name())) << server.ErrorText().toStdString();
  constexpr int KThreads = 4, KEach = 750;
  std::atomic<int> sent = 0, failed = 0;
  int depth = 0, deepest = 0;
  std::vector<QString> got;
  server.OnMessage = [&](const QString &text) {
    deepest = std::max(deepest, ++depth);
    got.push_back(text);
    // The first one stands for a box left open until every other start has
    // had its answer; the rest for boxes closed at once.
    if (got.size() == 1)
      ServeUntil([&] { return sent + failed == KThreads * KEach; });
    else
      QCoreApplication::processEvents();
    --depth;
  };
  std::vector<std::thread> senders;
  for (int t = 0; t < KThreads; ++t)
    senders.emplace_back([&, t] {
      for (int i = 0; i < KEach; ++i) {
        QString error;
        if (SendToRunningInstance(Name(), QStringLiteral("%1:%2").arg(t).arg(i), 10000, error))
          ++sent;
        else
          ++failed;
      }
    });
  ServeUntil([&] { return int(got.size()) == KThreads * KEach; }, 60000);
  for (auto &s : senders)
    s.join();
  EXPECT_EQ(failed, 0);
  EXPECT_EQ(deepest, 1);
  ASSERT_EQ(int(got.size()), KThreads * KEach);
  // Each sender's messages in the order it sent them.
  std::vector<int> next(KThreads, 0);
  for (const QString &g : got) {
    const int t = g.section(':', 0, 0).toInt(), i = g.section(':', 1).toInt();
    EXPECT_EQ(i, next[t]++) << g.toStdString();
  }
}

TEST_F(InstanceLinkTest, HeldMessagesWaitAndNothingIsLostBeforeAHandlerIsSet)
{
  TInstanceServer server;
  server.RetryIntervalMs = 5;
  ASSERT_TRUE(server.Listen(Name()));
  QString error;
  // Taken at once although nobody handles messages yet.
  ASSERT_TRUE(SendToRunningInstance(Name(), "a", 2000, error)) << error.toStdString();
  ASSERT_TRUE(SendToRunningInstance(Name(), "b", 2000, error)) << error.toStdString();
  QCoreApplication::processEvents();
  EXPECT_EQ(server.Pending(), 2);
  QStringList got;
  bool hold = true;
  server.HoldWhile = [&] { return hold; };
  server.OnMessage = [&](const QString &t) { got << t; };
  ServeUntil([] { return false; }, 50);
  EXPECT_TRUE(got.isEmpty());
  hold = false;
  ServeUntil([&] { return got.size() == 2; }, 5000);
  EXPECT_EQ(got, QStringList({"a", "b"}));
  // A macro for a conversation the server does not hold is refused.
  EXPECT_FALSE(
      SendMacroToRunningInstance(Name(), {"kwotix3", "x", "/", {"[Open(\"a\")]"}}, 2000, error));
  EXPECT_EQ(error, "program nie obsługuje tej rozmowy");
}

TEST_F(InstanceLinkTest, ConnectionsThatSayNothingAreDroppedAndOnlySoManyAreServed)
{
  TInstanceServer server;
  server.IdleTimeoutMs = 150;
  server.MaxConnections = 3;
  QStringList got;
  server.OnMessage = [&](const QString &t) { got << t; };
  ASSERT_TRUE(server.Listen(Name()));
  std::vector<std::unique_ptr<QLocalSocket>> idle;
  for (int i = 0; i < 3; ++i) {
    idle.push_back(std::make_unique<QLocalSocket>());
    idle.back()->connectToServer(Name());
    ASSERT_TRUE(idle.back()->waitForConnected(2000));
  }
  // One more than the cap is closed at once.
  QLocalSocket extra;
  extra.connectToServer(Name());
  extra.waitForConnected(2000);
  EXPECT_TRUE(extra.state() == QLocalSocket::UnconnectedState || extra.waitForDisconnected(100));
  for (auto &s : idle)
    EXPECT_TRUE(s->state() == QLocalSocket::UnconnectedState || s->waitForDisconnected(2000));
  // The room is free again: a start is served.
  QString error;
  EXPECT_TRUE(SendToRunningInstance(Name(), "x", 2000, error)) << error.toStdString();
  ServeUntil([&] { return !got.isEmpty(); }, 2000);
  EXPECT_EQ(got, QStringList{"x"});
}

TEST_F(InstanceLinkTest, ASenderWaitsForRoomWhileTheServerIsFull)
{
  TInstanceServer server;
  server.IdleTimeoutMs = 200;
  server.MaxConnections = 1;
  ASSERT_TRUE(server.Listen(Name()));
  QLocalSocket hog;
  hog.connectToServer(Name());
  ASSERT_TRUE(hog.waitForConnected(2000));
  QString error;
  // Refused while the one place is taken, tried again until it is dropped.
  EXPECT_TRUE(SendToRunningInstance(Name(), "x", 3000, error)) << error.toStdString();
  EXPECT_TRUE(hog.state() == QLocalSocket::UnconnectedState || hog.waitForDisconnected(100));
}

} // namespace
