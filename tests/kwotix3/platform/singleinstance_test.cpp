#include "platform/singleinstance.h"

#include "support/testenv.h"

#include <gtest/gtest.h>

#include <QFile>

#include <csignal>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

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

} // namespace
