#pragma once

#include "shell/versioninfo.h"

#include <QDialog>

class QLabel;

// The about box: the program's version, the libraries it uses, the maker's
// page and the KSeF environment of the open database. A click anywhere
// closes it.
class TfrmAboutBox : public QDialog
{
  Q_OBJECT
public:
  explicit TfrmAboutBox(QWidget *parent = nullptr);

  TEPInfoExe InfoExe;
  int VersionMajor = 0, VersionMinor = 0, VersionBuild = 0;
  QString VersionString;
  int ShortVersionInfo = 0;

  QLabel *lblVersion = nullptr;
  QLabel *lblKsefEnv = nullptr;
  QLabel *lblOK = nullptr;
  QLabel *lblWebsite = nullptr;

  // Shows it modally, centred over the main window when that is visible.
  int ShowModalOver(QWidget *mainWindow);
  // Refills the KSeF line from the open database's settings.
  void UpdateKsefLine();

protected:
  void paintEvent(QPaintEvent *event) override;
  void mousePressEvent(QMouseEvent *event) override;
  bool eventFilter(QObject *watched, QEvent *event) override;
  void showEvent(QShowEvent *event) override;
};
