#include <QApplication>

#include "einvoice/ksefutils.h"
#include "shell/shelllinks.h"
#include "shell/ui/frmmain.h"

int main(int argc, char **argv)
{
  QApplication app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("Kwotix 3"));
  QApplication::setOrganizationName(QStringLiteral("Tervane"));
  // The shell shows names that the e-invoicing layer above it defines.
  KsefEnvironmentNameHook() = [](const QString &env) { return KsefEnvironmentName(env); };
  TfrmMain w;
  w.show();
  return QApplication::exec();
}
