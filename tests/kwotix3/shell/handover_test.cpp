// The single-instance hand-over between real starts of the program.
#include "platform/instancelink.h"
#include "platform/singleinstance.h"
#include "shell/cmdswitch.h"
#include "support/testenv.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QProcess>

#include <gtest/gtest.h>

#include <memory>
#include <sys/stat.h>

namespace {

// The launched program claims this same name. The tests hold or probe it, so with another text
// here a started program would not meet the lock or server made in this process.
const QString KName = QStringLiteral("TervaneKwotix3Running");

class HandOverTest : public kwtest::HomeTest
{
protected:
  // Gives the test a runtime folder of its own. Launch copies the environment to its children, so
  // this process and the programs it starts look for each other in the same place.
  HandOverTest()
  {
    // The XDG convention wants a runtime folder that its owner alone can enter.
    chmod(Runtime.path().c_str(), 0700);
    FOldRuntime = qgetenv("XDG_RUNTIME_DIR");
    qputenv("XDG_RUNTIME_DIR", QByteArray(Runtime.path().c_str()));
  }
  ~HandOverTest() override
  {
    // Runs before the members are destroyed, so no started program still uses Runtime or Work when
    // those folders go.
    for (auto &p : Procs)
      if (p->state() != QProcess::NotRunning) {
        p->kill();
        p->waitForFinished(5000);
      }
    qputenv("XDG_RUNTIME_DIR", FOldRuntime);
  }

  // The reference stays good when later launches grow Procs, because the vector holds pointers and
  // the QProcess itself never moves.
  QProcess &Launch(const QStringList &args)
  {
    auto p = std::make_unique<QProcess>();
    p->setProgram(QString::fromStdString(kwtest::ProgramPath("kwotix3").string()));
    p->setArguments(args);
    // Relative parameters are resolved against this folder: "a.kw3" has to arrive as Folder +
    // "/a.kw3".
    p->setWorkingDirectory(Folder);
    p->setProcessChannelMode(QProcess::MergedChannels);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "offscreen");
    p->setProcessEnvironment(env);
    p->start();
    EXPECT_TRUE(p->waitForStarted(10000));
    Procs.push_back(std::move(p));
    return *Procs.back();
  }
  // Serves this process's events while waiting for the other to end.
  static bool WaitForEnd(QProcess &p, int ms)
  {
    QDeadlineTimer d(ms);
    // A blocking wait would not do here: the server lives in this thread, and OnMessage runs only
    // when its events are processed.
    while (p.state() != QProcess::NotRunning && !d.hasExpired())
      QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return p.state() == QProcess::NotRunning;
  }
  // Sends an empty text, the same message a start without parameters hands over, so the probe asks
  // for no file to be opened.
  static bool Reachable(int ms)
  {
    QString error;
    return SendToRunningInstance(SingleInstanceServerName(KName), QString(), ms, error);
  }

  // Work must stay above Folder, which is initialised from its path.
  kwtest::TempDir Runtime, Work;
  QString Folder = QString::fromStdString(Work.path().string());
  std::vector<std::unique_ptr<QProcess>> Procs;
  QByteArray FOldRuntime;
};

TEST_F(HandOverTest, ASecondStartHandsEveryParameterOverAsAnAbsolutePathAndEnds)
{
  // This test stands as the running instance.
  auto lock = CreateSingleInstanceMutex(KName);
  ASSERT_TRUE(lock->Owned());
  TInstanceServer server;
  QStringList got;
  server.OnMessage = [&got](const QString &t) { got << t; };
  ASSERT_TRUE(server.Listen(SingleInstanceServerName(KName))) << server.ErrorText().toStdString();

  QProcess &second = Launch({"a.kw3", "-Print:sub/b.kw3", "/abs/c.kw3"});
  ASSERT_TRUE(WaitForEnd(second, 20000));
  EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(second.exitCode(), 0) << second.readAll().toStdString();
  ASSERT_EQ(got.size(), 1);
  // A switch keeps its prefix and only the path behind it is made absolute; a path that is
  // absolute already passes unchanged.
  EXPECT_EQ(SplitHandOverText(got[0]),
            QStringList({Folder + "/a.kw3", "-Print:" + Folder + "/sub/b.kw3", "/abs/c.kw3"}));

  // Without parameters it only asks the running one to come to the front.
  QProcess &third = Launch({});
  ASSERT_TRUE(WaitForEnd(third, 20000));
  EXPECT_EQ(third.exitCode(), 0);
  ASSERT_EQ(got.size(), 2);
  EXPECT_TRUE(got[1].isEmpty());
}

TEST_F(HandOverTest, AStartWhileTheRunningInstanceIsBusyIsAnsweredAtOnceAndHandledLater)
{
  auto lock = CreateSingleInstanceMutex(KName);
  ASSERT_TRUE(lock->Owned());
  TInstanceServer server;
  QStringList got;
  server.OnMessage = [&got](const QString &t) { got << t; };
  ASSERT_TRUE(server.Listen(SingleInstanceServerName(KName)));
  // This thread stays busy (as with an upgrade or a long wait) the whole
  // time the second start runs: it serves no event of its own.
  QProcess &second = Launch({"a.kw3"});
  // Unlike WaitForEnd, this waits on the process alone and leaves the server's events pending.
  ASSERT_TRUE(second.waitForFinished(20000));
  EXPECT_EQ(second.exitCode(), 0) << second.readAll().toStdString();
  // The second start has already ended with 0 although OnMessage has not run, so its success does
  // not depend on the message being handled.
  EXPECT_TRUE(got.isEmpty());
  QCoreApplication::processEvents();
  ASSERT_EQ(got.size(), 1);
  EXPECT_EQ(SplitHandOverText(got[0]), QStringList{Folder + "/a.kw3"});
}

TEST_F(HandOverTest, AProgramThatCrashedLeavesNothingInTheWayOfTheNextStart)
{
  QProcess &first = Launch({});
  ASSERT_TRUE(Reachable(20000)) << "the first start listens";
  first.kill(); // no clean-up: the socket file stays behind
  first.waitForFinished(5000);
  // The leftover file alone must not pass for a running instance: it exists, yet the next probe
  // finds nobody behind it.
  EXPECT_TRUE(QFile::exists(SingleInstanceServerName(KName)));
  EXPECT_FALSE(Reachable(200));

  QProcess &next = Launch({});
  ASSERT_TRUE(Reachable(20000)) << "the next start took over the name";
  EXPECT_EQ(next.state(), QProcess::Running);
  // The lock made here is a temporary and is gone after this statement, so it does not stand in
  // the way of the third start.
  EXPECT_TRUE(CreateSingleInstanceMutex(KName)->AlreadyExists());
  // And a start after it hands over to it.
  QProcess &third = Launch({"x.kw3"});
  ASSERT_TRUE(WaitForEnd(third, 20000));
  EXPECT_EQ(third.exitCode(), 0) << third.readAll().toStdString();
  EXPECT_EQ(next.state(), QProcess::Running);
}

TEST_F(HandOverTest, ARunningInstanceThatDoesNotAnswerIsReported)
{
  // The name is held, but nobody listens.
  auto lock = CreateSingleInstanceMutex(KName);
  ASSERT_TRUE(lock->Owned());
  QProcess &second = Launch({"x.kw3"});
  QByteArray out;
  QDeadlineTimer d(30000);
  // Output is gathered over many reads, since the phrase may arrive in pieces. The program need
  // not end after reporting; the fixture's destructor kills it if it is still running.
  while (!out.contains("nie można się z nim połączyć") && !d.hasExpired() &&
         second.state() == QProcess::Running) {
    second.waitForReadyRead(100);
    out += second.readAll();
  }
  const QString text = QString::fromLocal8Bit(out);
  EXPECT_TRUE(text.contains("Program Kwotix 3 jest już uruchomiony")) << text.toStdString();
  EXPECT_TRUE(text.contains("x.kw3")) << text.toStdString();
}

} // namespace
