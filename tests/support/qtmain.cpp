#include <QApplication>
#include <QThreadPool>
#include <gtest/gtest.h>

#include <cstdlib>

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
  // detached: left to the application's destructor, the last of them may
  // still be ending when the process exits, and take it down after every
  // test passed. They are stopped here, while the application is whole.
  QThreadPool::globalInstance()->waitForDone();
  return result;
}
