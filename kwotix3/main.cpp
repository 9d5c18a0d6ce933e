#include <QApplication>

#include "shell/ui/frmmain.h"

int main(int argc, char **argv)
{
  QApplication app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("Kwotix 3"));
  QApplication::setOrganizationName(QStringLiteral("Tervane"));
  TfrmMain w;
  w.show();
  return QApplication::exec();
}
