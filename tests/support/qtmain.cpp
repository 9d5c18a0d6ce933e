#include <QApplication>
#include <QThreadPool>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

namespace {

// Threads of Qt's thread pools still known to the system.
int PoolThreads()
{
  int n = 0;
  std::error_code ec;
  for (const auto &t : std::filesystem::directory_iterator("/proc/self/task", ec)) {
    std::ifstream comm(t.path() / "comm");
    std::string name;
    if (std::getline(comm, name) && name == "Thread (pooled)")
      ++n;
  }
  return n;
}

} // namespace

// kwotix3 tests run with a QApplication on the offscreen platform, so
// dialogs can be created and grabbed without a display.
int main(int argc, char **argv)
{
  if (!std::getenv("QT_QPA_PLATFORM"))
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
  ::testing::InitGoogleTest(&argc, argv);
  QApplication app(argc, argv);
  QApplication::setOrganizationName(QStringLiteral("Tervane"));
  QApplication::setApplicationName(QStringLiteral("Kwotix 3"));
  const int result = RUN_ALL_TESTS();
  // Painting hands work to Qt's global thread pool, whose threads are
  // detached: waitForDone() returns once each has said it is done, and one
  // still ending when the process exits can take it down after every test
  // passed. They are stopped while the application is whole, and the system
  // is given the time to end them.
  QThreadPool::globalInstance()->waitForDone();
  for (int i = 0; i < 2000 && PoolThreads() > 0; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  return result;
}
