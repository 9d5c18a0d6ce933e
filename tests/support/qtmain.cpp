#include <QApplication>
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
  return RUN_ALL_TESTS();
}
