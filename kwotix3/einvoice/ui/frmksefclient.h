#pragma once

#include <QIcon>
#include <QWidget>

#include <functional>

class QComboBox;
class QPlainTextEdit;
class QPushButton;
class QStackedWidget;
class QTimer;
class QToolButton;
class QTreeWidget;
class TDbConnection;
class TfrmKsefPZLogin;
class TKsefClient;

// "Konsola KSeF": the account status, the log of every govlink run with a
// free command line, the last sessions with their invoices and the account's
// certificates. Made once; closing only hides it.
class TfrmKsefClient : public QWidget
{
  Q_OBJECT
public:
  TfrmKsefClient(TKsefClient &Client, QWidget *MainWindow);
  ~TfrmKsefClient() override;

  TKsefClient &Client() { return FClient; }
  TfrmKsefPZLogin &PZLogin() { return *FPZLogin; }
  // The certificate choice of the certificate window; unset, the user is told
  // that it is not available.
  std::function<bool(QString &Thumbprint)> ChooseCertificate;
  // The invoice browser of either side ("Subject1" sales, "Subject2" purchases).
  std::function<void(const QString &SubjectType)> ShowInvoices;
  // The program's database: its waiting documents are verified and the
  // invoice metadata is stored there.
  std::function<TDbConnection *()> VerifyConnection;
  // The service's public information page.
  static QString KsefWebsiteUrl();
  static constexpr int KLogLinesKept = 300;

  void ShowStatus();
  void RefreshStatus();
  void ShowPage(int Page);
  int CurrentPage() const;

  // Handlers of the controls, callable by tests.
  void btnStatusRefreshClick();
  void btnLoginClick();
  void btnVerifyWaitingClick();
  void AplikacjaPodatnika1Click();
  void btnKsefWebsiteClick();
  void RunTypedCommand();
  void lsvCertsClick();
  // Download one side's invoice metadata, then show the browser.
  void btnKseFInvoicesSellerClick();
  void btnKseFInvoicesBuyerClick();

  QStackedWidget *ntbKsefClient = nullptr;
  QPlainTextEdit *txtStatus = nullptr, *mmoLog = nullptr, *txtCertInfo = nullptr;
  QComboBox *cmbCommand = nullptr, *cmbKsefAuthType = nullptr;
  QTreeWidget *trvSessions = nullptr, *lsvCerts = nullptr;
  QPushButton *btnStatusRefresh = nullptr, *btnVerifyWaiting = nullptr, *btnClose = nullptr;
  QToolButton *btnLogin = nullptr, *btnKsefWebsite = nullptr, *btnRun = nullptr;
  QList<QPushButton *> CertButtons;
  QTimer *Timer1 = nullptr;
  QIcon SessionIcon, InvoiceIcon, ActiveCertIcon, OtherCertIcon;

protected:
  void showEvent(QShowEvent *e) override;
  void keyPressEvent(QKeyEvent *e) override;

private:
  QWidget *MakeStatusPage();
  QWidget *MakeLogPage();
  QWidget *MakeSessionsPage();
  QWidget *MakeCertsPage();
  void DownloadInvoices(const QString &SubjectType);
  void FillSessions();
  void FillCertificates();
  void AppendLog(const QStringList &Lines);
  void ShowError(const std::exception &e);
  // Runs a handler on the log page with the hourglass, back to the status
  // page afterwards, also after an error (which is shown).
  void Busy(int EndPage, const std::function<void()> &Work);

  TKsefClient &FClient;
  QWidget *FMainWindow;
  TfrmKsefPZLogin *FPZLogin = nullptr;
  QList<QToolButton *> FPageButtons;
};
