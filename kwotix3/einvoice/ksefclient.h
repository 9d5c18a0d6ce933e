#pragma once

#include "docwindows/ksefdoctasks.h"
#include "einvoice/ksefclientrunner.h"

#include <QDate>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

class TDbConnection;
class TDbQuery;
class TDokKSeFBase;
struct TInvoicesMetadataInfo;

// What the console window does for the tasks; each may stay unset (tests,
// the program before the window exists).
struct TKsefConsoleHooks
{
  std::function<void()> ShowConsole, CloseConsole, StopStatusTimer, Repaint, ProcessMessages,
      ShowStatus;
  // 0 status, 1 log, 2 sessions, 3 certificates.
  std::function<void(int Page)> ShowPage;
  std::function<void(bool Busy)> SetBusy;
  // Lines of one run for the console's log.
  std::function<void(const QStringList &Lines)> AppendLog;
  // The signed-file window: true with the chosen file when closed with OK.
  std::function<bool(const QString &XmlFile, double ChallengeTime, QString &SignedFile)>
      SignedFileLogin;
  // The certificate choice: true with the chosen thumbprint.
  std::function<bool(QString &Thumbprint)> ChooseCertificate;
  // The short pauses after a run (tests make them instant).
  std::function<void(int Ms)> Sleep;
};

// One session of the last refresh with the invoices listed for it.
struct TKsefSessionNode
{
  TKsefSessionInfo Session;
  QList<TKsefInvoiceInfo> Invoices;
};

// The KSeF console without its window: the login state and the tasks the
// program runs through govlink. Values reach govlink as separate arguments,
// and the NIP, thumbprints, reference and KSeF numbers are checked first.
class TKsefClient : public IKsefDocTasks
{
public:
  static const QString KCaption; // "Konsola KSeF"

  TKsefClientRunner Runner;
  TKsefClientParser &Parser() { return Runner.Parser; }
  TKsefConsoleHooks Hooks;
  // Now, for the verification period and its log file name.
  std::function<QDateTime()> Now = [] { return QDateTime::currentDateTime(); };

  bool LoggedIn() const { return FLoggedIn; }
  const QString &KsefNIP() const { return FKsefNIP; }
  double RefreshTokenValidUntil() const { return FRefreshTokenValidUntil; }
  const QString &LastAuthRequestFile() const { return FLastAuthRequestFile; }
  // What TaskInit told when govlink could not keep its data key (no
  // keyring): logging in and importing a certificate are refused with it
  // until an init succeeds. Empty otherwise.
  const QString &KeyringRefusal() const { return FKeyringRefusal; }
  // Raises KeyringRefusal when there is one.
  void CheckKeyring() const;

  // Runs one command, its output going to the log; a runner failure passes on
  // after the lines so far reached the log.
  void RunClientCommand(const QStringList &Args,
                        uint32_t TimeoutMs = TKsefClientRunner::DefaultTimeoutMs,
                        const QList<TKsefSecret> &Secrets = {});

  // ---- login.
  void CheckLogin();
  void DoLogin(bool AutoLogin);
  void CloseSession();
  void Logout();
  void TaskLogin(bool AutoLogin);
  void TaskLogout();

  // ---- tasks. Env empty: the database setting "KsefEnvironment".
  void TaskInit(const QString &Env = {});
  bool TaskSend(TDokKSeFBase &ADok, const QString &InvFile) override;
  bool TaskEnsureLogin() override;
  TKsefInvoiceState TaskInvStatus(const QString &SessRefNum, const QString &InvRefNum) override;
  bool TaskVerify(const QString &InvFile) override;
  QString LastStatus() const override { return Runner.Parser.Response.Status; }
  QString LastError() const override { return Runner.Parser.Response.Error; }
  void TaskMakeQRCode(const QString &QRCodeText, const QString &QRCodeFile);
  void TaskGetInvoice(const QString &KsefNum);
  void TaskMakeInvoicePDF(const QString &InvoiceFile);
  void TaskDownloadFile(const QString &Url, const QString &OutputPath);
  void TaskListWinCerts();
  void TaskLoadCert(const QString &CertFile);
  void TaskImportCert(const QString &CertFile, const QString &KeyFile, const QString &Passwd,
                      bool UserProtected);
  void TaskRemoveCert(const QString &CertThumbprint);
  // Downloads the metadata of one side's invoices since a day before the
  // newest stored one, page by page into ksef_invoices; raises on failure,
  // keeping the pages stored so far.
  void TaskGetInvoicesMetadata(TDbQuery *Query, const QString &SubjectType);
  // The same after a login check, failures told in a box.
  void RefreshInvoicesMetadata(TDbConnection *Connection, const QString &SubjectType);
  int MetadataPageLimit = 10000;

  // ---- the console's pages.
  // The status page's lines (the window shows them as they are).
  QStringList StatusLines() const;
  // The last sessions, each with its invoices; empty when not logged in or
  // the session list could not be read (then no invoice list is asked for).
  QList<TKsefSessionNode> RefreshSessions();
  // The account's certificates (Parser().Certificates); false when none
  // could be read.
  bool RefreshCertificates();
  // Asks for the KSeF numbers of the documents sent but still waiting for
  // one, stores them row by row and tells the user. Raises what ended the
  // walk (after the closing box and the log file).
  void VerifyWaiting(TDbConnection &Connection);

  // The NIP of the settings as govlink takes it: without a country prefix,
  // digits only; empty when it is not ten digits.
  static QString NipForKsef(const QString &SprzedNIP);
  static bool IsThumbprint(const QString &Text);
  static bool IsReferenceNumber(const QString &Text);
  static bool IsKsefNumber(const QString &Text);
  // The period of the verification: from the first day of the month before.
  static QDate VerifyPeriodStart(const QDate &Today);

private:
  // One page in one transaction; invoices already stored are skipped.
  void StoreInvoicesMetadata(TDbQuery &Query, const TInvoicesMetadataInfo &Page);
  void FlushLog(const QStringList &Lines);
  void WithLog(const std::function<void(QStringList &Log)> &Run);
  void Show(bool StopTimer);
  void Close();
  void Page(int P);
  void Pause(int Ms);
  void GrantAccess(const QString &Nip);
  // A result as if the command had run and failed, without running it.
  void Refuse(const QString &Command, const QString &Error);
  bool MoveAuthRequest(QString &Target);
  // DoLogin after the access check: the login its result asks for.
  void LoginChecked(bool AutoLogin);
  void LoginSignedFile(const QString &Nip, bool AutoLogin);
  void LoginCertificate(const QString &Nip, bool AutoLogin);

  // A login refused for want of a keyring: told unless automatic.
  bool RefusedWithoutKeyring(bool AutoLogin);

  bool FLoggedIn = false;
  QString FKeyringRefusal;
  // The environment and failure TaskInit last showed; the same again (the
  // start settles the environment more than once) is only logged.
  QString FInitFailureShown;
  QString FKsefNIP;
  double FRefreshTokenValidUntil = 0;
  QString FLastAuthRequestFile;
};
