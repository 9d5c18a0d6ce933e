/*
 * Keeps one process-wide printer pointer, null until set and never deleted here.
 */
#include "printing/vrprinter.h"

static TvrPrinter *&CurrentPrinter()
{
  static TvrPrinter *printer = nullptr;
  return printer;
}

TvrPrinter *vrPrinter()
{
  return CurrentPrinter();
}

void vrSetPrinter(TvrPrinter *Printer)
{
  CurrentPrinter() = Printer;
}
