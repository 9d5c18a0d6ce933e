#pragma once

#include <QDialog>

class QCheckBox;
class TRegSettings;

// The database manager's options: three registry settings of RegMain.
class TfrmDBMSettings : public QDialog
{
public:
  explicit TfrmDBMSettings(TRegSettings &RegMain, QWidget *parent = nullptr);

  QCheckBox *chkAutoCreate, *chkNotifyLostConnection, *chkSequentialReading;

  // Reads the three values into the boxes (run when shown).
  void ReadSettings();
  void done(int r) override;

protected:
  void showEvent(QShowEvent *event) override;

private:
  TRegSettings &FRegMain;
};
