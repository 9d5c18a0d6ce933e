#include "shell/ui/programprinter.h"

#include <QCoreApplication>
#include <QPrinter>

static QPrinter *&Instance()
{
  static QPrinter *printer = nullptr;
  return printer;
}

QPrinter &ProgramPrinter()
{
  QPrinter *&p = Instance();
  if (!p) {
    p = new QPrinter(QPrinter::HighResolution);
    // The print engine must go before the application object does.
    qAddPostRoutine([] { delete std::exchange(Instance(), nullptr); });
  }
  return *p;
}
