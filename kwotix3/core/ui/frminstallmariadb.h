#pragma once

#include <QDialog>

#include <functional>

class QCheckBox;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QSpinBox;

// The MariaDB server installation window. The installation itself is
// switched off in this version: "Rozpocznij" only says so.
class TfrmInstallMariaDb : public QDialog
{
public:
  explicit TfrmInstallMariaDb(QWidget *parent = nullptr);
  ~TfrmInstallMariaDb() override;

  // The installer address the version check delivered (empty: none).
  static QString &DeliveredInstallUrl();
  static const QString KDefaultInstallUrl, KHomePageUrl, KDownloadPageUrl;

  // Opens an address in the browser (tests record it).
  std::function<void(const QString &Url)> OpenUrl;

  QLineEdit *edtUrl, *edtServiceName, *edtPassword, *edtPassword2;
  QSpinBox *edtPort;
  QCheckBox *chkDownloadOnly;
  QProgressBar *pbProgress;
  QPushButton *btnStart, *btnHelp, *btnHomePage, *btnDownloadPage, *btnClose;

protected:
  void showEvent(QShowEvent *event) override;

private:
  void Open(const QString &Url);
};
