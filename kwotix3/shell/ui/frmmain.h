#pragma once

#include <QMainWindow>

class QMdiArea;

// The multiple-document main window.
class TfrmMain : public QMainWindow
{
  Q_OBJECT
public:
  explicit TfrmMain(QWidget *parent = nullptr);

  QMdiArea *MdiArea() const { return FMdiArea; }

private:
  QMdiArea *FMdiArea = nullptr;
};
