#include "shell/ui/frmmain.h"

#include <QMdiArea>

TfrmMain::TfrmMain(QWidget *parent) : QMainWindow(parent)
{
  setWindowTitle(QStringLiteral("Kwotix 3"));
  FMdiArea = new QMdiArea(this);
  setCentralWidget(FMdiArea);
  resize(1024, 700);
}
