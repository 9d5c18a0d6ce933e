#pragma once

#include <QDateTime>
#include <QDialog>

#include <functional>

class QLabel;
class QPushButton;
class QTimer;

// The window through which the user signs the authentication request
// outside the program and hands the signed file back: a ten-minute
// countdown from the challenge and the choice of the signed file.
class TfrmKsefPZLogin : public QDialog
{
  Q_OBJECT
public:
  explicit TfrmKsefPZLogin(QWidget *MainWindow = nullptr);

  QString XmlFile = QStringLiteral("Kwotix3AuthRequest.xml");
  QString SignedFile;
  // Local time as days since 1899-12-30; 0: none, or run out.
  double ChallengeTime = 0;

  // The clock (tests move it) and the file choice (tests answer it; empty
  // when cancelled), given the folder and the proposed name.
  std::function<QDateTime()> Now = [] { return QDateTime::currentDateTime(); };
  std::function<QString(const QString &Dir, const QString &Name)> ChooseFile;

  // The page of the public e-signature service for signing a document; its
  // host is the registry setting "KsefSignServiceUrl" (https only).
  static QString SignServiceUrl();

  void Timer1Timer();
  void btnImportSignedXML1Click();
  void btnMObywatel1Click();

  QLabel *lblXMLFile = nullptr, *lblTimer = nullptr;
  QPushButton *btnMObywatel1 = nullptr, *btnMObywatel2 = nullptr;
  QPushButton *btnImportSignedXML1 = nullptr, *btnImportSignedXML2 = nullptr;
  QPushButton *bsSkinButton1 = nullptr, *bsSkinButton2 = nullptr;
  QTimer *Timer1 = nullptr;

protected:
  void showEvent(QShowEvent *e) override;

private:
  QString ChooseFileDialog(const QString &Dir, const QString &Name);
  QWidget *FMainWindow;
};
