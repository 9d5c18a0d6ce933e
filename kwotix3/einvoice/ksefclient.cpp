/*
 * Drives the govlink program through Runner and turns its answers into login state, messages and
 * results for the KSeF console. A typical task builds an argument list, calls RunClientCommand and
 * reads the outcome from Parser(), which holds the latest answer, so it must be read or copied
 * before another command runs. The tasks share FLoggedIn, FKsefNIP and the token's expiry:
 * CheckLogin resets the first two and GrantAccess sets all three. Window work goes through Hooks,
 * which may be unset. A keyring failure recorded by TaskInit makes later logins and certificate
 * imports refuse.
 */
#include "einvoice/ksefclient.h"

#include "core/datetimeconv.h"
#include "core/dbmaincurrent.h"
#include "core/dbsettingsmanager.h"
#include "core/exception.h"
#include "core/pathtool.h"
#include "core/settingsmanager.h"
#include "core/vatcheck.h"
#include "documents/dokksefbase.h"
#include "einvoice/ksefdownloadtask.h"
#include "einvoice/ksefqrcode.h"
#include "einvoice/ksefutils.h"
#include "shell/applog.h"
#include "shell/messagedlg.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QThread>

const QString TKsefClient::KCaption = QStringLiteral("Konsola KSeF");

namespace {

const QString KAuthTitle = QStringLiteral("Uwierzytelnianie");
// The name of the variable that carries a certificate's password to govlink.
const QString KPinEnv = QStringLiteral("KWOTIX3_KSEF_PIN");

TVariableList *DbMain()
{
  // The seller's number and the environment as stored now.
  return CurrentDbMain();
}

TVariableList *RegMain()
{
  TSettingsManager *m = SettingsManager();
  return m ? &m->RegMain() : nullptr;
}

QString Text(TVariableList *l, const QString &key)
{
  return l && l->Exists(key) ? l->GetString(key) : QString();
}

int Integer(TVariableList *l, const QString &key, int fallback)
{
  // A value that cannot be read as a number counts as missing, so a damaged setting gives the
  // fallback instead of ending the caller.
  try {
    return l && l->Exists(key) ? l->GetInteger(key) : fallback;
  } catch (const std::exception &) {
    return fallback;
  }
}

bool Flag(TVariableList *l, const QString &key)
{
  try {
    return l && l->Exists(key) && l->GetBoolean(key);
  } catch (const std::exception &) {
    return false;
  }
}

void Box(const QString &msg, TMsgDlgType type, const QString &caption = TKsefClient::KCaption)
{
  MessageDlgs().bsMessageDlg(msg, type, {TMsgDlgBtn::mbOK}, caption);
}

// With govlink's reason when it gave one.
QString LoginFailedText(const TKsefResponse &r)
{
  const QString t = QStringLiteral("Uwierzytelnianie nieudane");
  return r.Error.trimmed().isEmpty() ? t : t + QStringLiteral(". Błąd:\n") + r.Error.trimmed();
}

void Call(const std::function<void()> &f)
{
  if (f)
    f();
}

bool Matches(const QString &text, const char *pattern)
{
  // match() looks anywhere in the text, so the patterns passed in have to carry their own "^" and
  // "$".
  const QRegularExpression rx(QString::fromLatin1(pattern));
  return rx.match(text).hasMatch();
}

} // namespace

// ---- checks of values from outside.

QString TKsefClient::NipForKsef(const QString &SprzedNIP)
{
  // Keeps the digits and drops the rest, so "PL 123-456-78-90" and "1234567890" come out the same
  // once the prefix is gone; 9 or 11 digits give an empty string. isDigit also accepts digits of
  // other scripts, hence the limit to ASCII. The check digit is not tested.
  QString digits;
  for (const QChar c : StripVatCountryPrefix(SprzedNIP))
    if (c.isDigit() && c.unicode() < 128)
      digits += c;
  return digits.size() == 10 ? digits : QString();
}

bool TKsefClient::IsThumbprint(const QString &Text)
{
  return Matches(Text, "^[0-9A-Fa-f]{40}$");
}

bool TKsefClient::IsReferenceNumber(const QString &Text)
{
  return Matches(Text, "^[0-9]{8}-[A-Z]{2}-[0-9A-F]{10}-[0-9A-F]{10}-[0-9A-F]{2}$");
}

bool TKsefClient::IsKsefNumber(const QString &Text)
{
  // The service's own pattern of a KSeF number.
  return Matches(Text, "^([1-9](\\d[1-9]|[1-9]\\d)\\d{7})-(20[2-9][0-9]|2[1-9]\\d{2}|[3-9]\\d{3})"
                       "(0[1-9]|1[0-2])(0[1-9]|[12]\\d|3[01])-([0-9A-F]{6})-?([0-9A-F]{6})-"
                       "([0-9A-F]{2})$");
}

QDate TKsefClient::VerifyPeriodStart(const QDate &Today)
{
  // Counting back from the first of the month keeps the day at 1: 31 March 2025 gives 1 February
  // 2025, and a day in January gives 1 December of the year before.
  const QDate first(Today.year(), Today.month(), 1);
  return first.addMonths(-1);
}

// ---- running.

void TKsefClient::FlushLog(const QStringList &Lines)
{
  if (Hooks.AppendLog)
    Hooks.AppendLog(Lines);
  else
    for (const QString &l : Lines)
      LogInfo(QStringLiteral("KsefClient"), l);
}

void TKsefClient::WithLog(const std::function<void(QStringList &Log)> &Run)
{
  QStringList log;
  // Flushing in a destructor hands over the lines collected so far even when Run throws. The
  // object is declared after the log, so it is destroyed while the log still exists.
  struct TFlush
  {
    TKsefClient &C;
    QStringList &Lines;
    ~TFlush() { C.FlushLog(Lines); }
  } flush{*this, log};
  Run(log);
}

void TKsefClient::RunClientCommand(const QStringList &Args, uint32_t TimeoutMs,
                                   const QList<TKsefSecret> &Secrets)
{
  // Returns nothing: callers learn the outcome from Parser() afterwards.
  WithLog([&](QStringList &log) { Runner.RunClientCommand(Args, log, TimeoutMs, Secrets); });
}

void TKsefClient::Show(bool StopTimer)
{
  Call(Hooks.ShowConsole);
  if (StopTimer)
    Call(Hooks.StopStatusTimer);
  Page(1);
}

void TKsefClient::Close()
{
  Call(Hooks.Repaint);
  Call(Hooks.CloseConsole);
}

void TKsefClient::Page(int P)
{
  if (Hooks.ShowPage)
    Hooks.ShowPage(P);
}

void TKsefClient::Pause(int Ms)
{
  // The hook stands in for the wait; without it the calling thread blocks for the whole time.
  if (Hooks.Sleep)
    Hooks.Sleep(Ms);
  else
    QThread::msleep(Ms);
}

void TKsefClient::Refuse(const QString &Command, const QString &Error)
{
  TKsefResponse &r = Parser().Response;
  // The whole answer is replaced, so no field of an earlier command survives beside the new error.
  // Callers then handle a refused value like an error reported by govlink.
  r = TKsefResponse{};
  r.Command = Command;
  r.Status = QStringLiteral("error");
  r.Error = Error;
}

void TKsefClient::GrantAccess(const QString &Nip)
{
  FLoggedIn = true;
  FKsefNIP = Nip;
  // The expiry is taken from the current answer, so this has to be called right after a successful
  // login command, before another one runs.
  FRefreshTokenValidUntil = Parser().Response.RefreshTokenValidUntil;
}

// ---- login.

void TKsefClient::CheckLogin()
{
  // Old state goes first. The early returns below then leave an empty status and no login, and
  // LoginChecked, which goes by that status, stops there instead of acting on an earlier "ok".
  Parser().Response.Status.clear();
  Parser().Response.Success = false;
  FLoggedIn = false;
  FKsefNIP.clear();
  const QString setting = Text(DbMain(), QStringLiteral("SprzedNIP"));
  const QString stripped = StripVatCountryPrefix(setting);
  if (stripped.isEmpty()) {
    // With no login this field carries a text instead of a number, and StatusLines shows it as it
    // stands. LoginChecked reads the field only when FLoggedIn is set.
    FKsefNIP = QStringLiteral("Brak NIP w Ustawieniach");
    Box(QStringLiteral("Brak NIP w Ustawieniach. Przejdź do ustawień (Plik -> Ustawienia) i wpisz "
                       "NIP Sprzedawcy."),
        TMsgDlgType::mtWarning);
    return;
  }
  const QString nip = NipForKsef(setting);
  if (nip.isEmpty()) {
    FKsefNIP = QStringLiteral("Brak NIP w Ustawieniach");
    Box(QStringLiteral("Nieprawidłowy NIP Sprzedawcy w Ustawieniach: %1. NIP musi składać się z "
                       "10 cyfr. Przejdź do ustawień (Plik -> Ustawienia) i popraw NIP "
                       "Sprzedawcy.")
            .arg(setting),
        TMsgDlgType::mtWarning);
    return;
  }
  // Sent without a signed file or certificate, so it asks whether access still holds: "ok" grants
  // it at once, while "waiting" makes LoginChecked go on with the authentication request.
  RunClientCommand({QStringLiteral("login"), QStringLiteral("-i"), nip});
  if (Parser().Response.Status == QLatin1String("ok"))
    GrantAccess(nip);
}

bool TKsefClient::MoveAuthRequest(QString &Target)
{
  // Needs the answer of the login command still in the parser, since the request's path comes from
  // there.
  const QString source = Parser().Response.AuthRequestFile;
  QDir().mkpath(PathTool().Downloads());
  Target = PathTool().Downloads() + QFileInfo(source).fileName();
  // QFile's rename and copy both fail when the target exists, so a request of the same name left
  // in the folder calls for a new name.
  if (QFileInfo::exists(Target))
    Target = PathTool().MakeNextFileName(Target);
  // Remembered for LoginSignedFile, which passes it to the window that asks for the signed file.
  FLastAuthRequestFile = Target;
  bool moved = QFile::rename(source, Target);
  if (!moved && QFile::copy(source, Target)) {
    // Another file system: a copy, then the original goes.
    QFile::remove(source);
    moved = true;
  }
  if (!moved)
    Box(QStringLiteral("Nie udało się przenieść pliku żądania uwierzytelnienia z \"%1\" do \"%2\". "
                       "Logowanie przerwane.")
            .arg(source, Target),
        TMsgDlgType::mtError, KAuthTitle);
  return moved;
}

void TKsefClient::LoginSignedFile(const QString &Nip, bool)
{
  QString signedFile;
  // The hook gets the moved request and the challenge time and gives back the signed file's path.
  // With no hook, or when it returns false, the login ends without a message and FLoggedIn stays
  // false.
  if (!Hooks.SignedFileLogin ||
      !Hooks.SignedFileLogin(FLastAuthRequestFile, Parser().Response.ChallengeTime, signedFile))
    return;
  RunClientCommand(
      {QStringLiteral("login"), QStringLiteral("-i"), Nip, QStringLiteral("-s"), signedFile});
  if (Parser().Response.Status == QLatin1String("ok")) {
    GrantAccess(Nip);
    Box(QStringLiteral("Uwierzytelnianie zakończone. Przyznano dostęp do konta (NIP: %1).")
            .arg(Nip),
        TMsgDlgType::mtInformation, KAuthTitle);
  } else {
    Box(LoginFailedText(Parser().Response), TMsgDlgType::mtInformation, KAuthTitle);
  }
  // The file the user signed is the user's; only the program's own copy of
  // the request goes (at the end of the login).
}

void TKsefClient::LoginCertificate(const QString &Nip, bool AutoLogin)
{
  QString tp;
  // The remembered certificate is used only in an automatic login with the setting on; an
  // interactive one asks the user.
  if (AutoLogin && Flag(RegMain(), QStringLiteral("KsefAutoCertAuth")))
    tp = Text(RegMain(), QStringLiteral("KsefLastCertTP"));
  if (!tp.isEmpty() && !IsThumbprint(tp))
    tp.clear(); // a damaged setting: the user chooses again
  if (tp.isEmpty()) {
    QString chosen;
    if (!Hooks.ChooseCertificate || !Hooks.ChooseCertificate(chosen))
      return;
    if (!IsThumbprint(chosen)) {
      Box(QStringLiteral("Nieprawidłowy odcisk certyfikatu: %1").arg(chosen), TMsgDlgType::mtError,
          KAuthTitle);
      return;
    }
    tp = chosen;
  }
  // One letter case for both the command and the remembered setting, whichever source the
  // thumbprint came from.
  tp = tp.toUpper();
  // In an interactive login the console is closed while govlink runs; the guard below opens it
  // again.
  if (!AutoLogin)
    Call(Hooks.CloseConsole);
  Call(Hooks.ProcessMessages);
  // Works on leaving the method, also by an exception, so the console returns after the result's
  // message has been answered.
  struct TReshow
  {
    TKsefClient &C;
    bool Interactive;
    ~TReshow()
    {
      if (Interactive)
        Call(C.Hooks.ShowConsole);
      Call(C.Hooks.ProcessMessages);
    }
  } reshow{*this, !AutoLogin};
  RunClientCommand({QStringLiteral("login"), QStringLiteral("-i"), Nip, QStringLiteral("-w"), tp});
  if (Parser().Response.Status == QLatin1String("ok")) {
    // Remembered only after a login that worked, for the next automatic one. Without a settings
    // manager this step is left out and the login still counts.
    if (TVariableList *reg = RegMain()) {
      reg->SetString(QStringLiteral("KsefLastCertTP"), tp);
      reg->Save();
    }
    GrantAccess(Nip);
    if (!AutoLogin)
      Box(QStringLiteral("Uwierzytelnianie zakończone. Przyznano dostęp do konta (NIP: %1).")
              .arg(Nip),
          TMsgDlgType::mtInformation, KAuthTitle);
  } else {
    Box(LoginFailedText(Parser().Response), TMsgDlgType::mtInformation, KAuthTitle);
  }
}

void TKsefClient::CheckKeyring() const
{
  // The throwing form of the keyring test, for the import, which reports failures by exception;
  // logins use RefusedWithoutKeyring, which shows a message instead.
  if (!FKeyringRefusal.isEmpty())
    throw Exception(FKeyringRefusal);
}

bool TKsefClient::RefusedWithoutKeyring(bool AutoLogin)
{
  if (FKeyringRefusal.isEmpty())
    return false;
  // An automatic login is refused without a word; the text was already shown when TaskInit
  // recorded it.
  if (!AutoLogin)
    Box(FKeyringRefusal, TMsgDlgType::mtError);
  return true;
}

void TKsefClient::DoLogin(bool AutoLogin)
{
  // govlink could not keep what a login gives: no challenge is asked for.
  if (RefusedWithoutKeyring(AutoLogin)) {
    // CheckLogin, which would reset this flag, is not reached on this path.
    FLoggedIn = false;
    return;
  }
  CheckLogin();
  LoginChecked(AutoLogin);
}

void TKsefClient::LoginChecked(bool AutoLogin)
{
  // Relies on CheckLogin having just run: both the login state and the status below are what it
  // left.
  const QString nip =
      FLoggedIn ? FKsefNIP : NipForKsef(Text(DbMain(), QStringLiteral("SprzedNIP")));
  const QString status = Parser().Response.Status;
  if (status == QLatin1String("ok")) {
    if (!AutoLogin)
      Box(QStringLiteral("Uwierzytelnianie niewymagane. Program posiada dostęp do konta (NIP: %1).")
              .arg(nip),
          TMsgDlgType::mtInformation, KAuthTitle);
    return;
  }
  // Only "waiting" goes on to the authentication request. After another status, or without a
  // usable number, the method ends silently with the login still missing.
  if (status != QLatin1String("waiting") || nip.isEmpty())
    return;
  QString moved;
  if (!MoveAuthRequest(moved))
    return;
  // Created only once the move succeeded, it deletes the moved request on leaving, whether the
  // login worked, failed, was cancelled or threw.
  struct TRemoveRequest
  {
    QString Path;
    ~TRemoveRequest()
    {
      if (QFileInfo::exists(Path))
        QFile::remove(Path);
    }
  } removeRequest{moved};
  // A missing or unreadable setting counts as 0, the login with a signed file. A number not listed
  // here does nothing.
  switch (Integer(RegMain(), QStringLiteral("KsefAuthType"), 0)) {
  case 0:
    LoginSignedFile(nip, AutoLogin);
    break;
  case 1:
    LoginCertificate(nip, AutoLogin);
    break;
  case 2:
    Box(QStringLiteral("Uwierzytelnianie tokenem KSeF nieobsługiwane."), TMsgDlgType::mtInformation,
        QString());
    break;
  default:
    break;
  }
}

void TKsefClient::CloseSession()
{
  RunClientCommand({QStringLiteral("closesession")});
}

void TKsefClient::Logout()
{
  RunClientCommand({QStringLiteral("logout")});
  // The login is forgotten only when govlink confirms the logout; after a failure the state stays
  // as it was.
  if (Parser().Response.Status == QLatin1String("ok")) {
    FLoggedIn = false;
    FKsefNIP.clear();
  }
}

void TKsefClient::TaskLogin(bool AutoLogin)
{
  // An automatic login opens and closes no console, yet the status timer is stopped in both cases.
  if (!AutoLogin)
    Call(Hooks.ShowConsole);
  Call(Hooks.StopStatusTimer);
  Call(Hooks.Repaint);
  DoLogin(AutoLogin);
  Pause(100);
  Call(Hooks.Repaint);
  if (!AutoLogin)
    Call(Hooks.CloseConsole);
}

bool TKsefClient::TaskEnsureLogin()
{
  // Access that still holds returns here, before a window opens or the keyring matters. DoLogin
  // tests the keyring first instead.
  CheckLogin();
  if (FLoggedIn)
    return true;
  if (RefusedWithoutKeyring(false))
    return false;
  // The interactive login of "Zaloguj", its windows shown over the caller's.
  Call(Hooks.ShowConsole);
  Call(Hooks.StopStatusTimer);
  Call(Hooks.Repaint);
  // Continues from the answer CheckLogin left above, so no other govlink command may come between
  // the two calls.
  LoginChecked(false);
  Call(Hooks.Repaint);
  Call(Hooks.CloseConsole);
  return FLoggedIn;
}

void TKsefClient::TaskLogout()
{
  Page(1);
  if (Hooks.SetBusy)
    Hooks.SetBusy(true);
  // Brings back the first page, the status and the normal cursor state even when a command below
  // throws. An exception must not leave a destructor, hence the catch around the status hook.
  struct TRestore
  {
    TKsefClient &C;
    ~TRestore()
    {
      C.Page(0);
      try {
        Call(C.Hooks.ShowStatus);
      } catch (const std::exception &e) {
        // An environment not chosen yet must not end the program at its close.
        LogInfo(QStringLiteral("KsefClient"), QString::fromUtf8(e.what()));
      }
      if (C.Hooks.SetBusy)
        C.Hooks.SetBusy(false);
    }
  } restore{*this};
  // The session is closed first, while the login it belongs to is still there.
  CloseSession();
  Logout();
}

// ---- tasks.

void TKsefClient::TaskInit(const QString &Env)
{
  const QString env = Env.isEmpty() ? Text(DbMain(), QStringLiteral("KsefEnvironment")) : Env;
  // Only a known environment goes on the command line.
  KsefEnvironmentName(env.toUpper());
  RunClientCommand({QStringLiteral("init"), QStringLiteral("-e"), env.toLower()});
  const TKsefResponse &r = Parser().Response;
  // Cleared after each run, so a later success, or a failure of another kind, lifts the refusal of
  // logins and imports.
  FKeyringRefusal.clear();
  if (r.Success && r.Status == QLatin1String("ok")) {
    // Forgetting the last message lets the same failure be shown again if it returns after a
    // success.
    FInitFailureShown.clear();
    return;
  }
  // govlink's own English reason goes to the log; the user reads Polish.
  LogInfo(QStringLiteral("KsefClient"),
          QStringLiteral("govlink init: ") + (r.Error.isEmpty() ? r.Status : r.Error));
  // Nothing of KSeF works without it: said at once, with what to do.
  const bool keyring = !Runner.ErrorOutput().trimmed().isEmpty();
  // Text on govlink's error output is what marks a keyring failure; with none, the user is pointed
  // to the connection.
  const QString reason =
      keyring ? QStringLiteral("Program govlink nie ma dostępu do pęku kluczy systemu (usługa "
                               "Secret Service, np. GNOME Keyring lub KWallet), w którym "
                               "przechowuje swój klucz danych. Uruchom i odblokuj pęk kluczy, a "
                               "następnie uruchom program ponownie.")
              : QStringLiteral("Sprawdź połączenie z internetem, a następnie uruchom program "
                               "ponownie.");
  const QString told =
      QStringLiteral("Nie udało się przygotować programu govlink do pracy z KSeF; bez tego nie "
                     "zadziała logowanie, import certyfikatów ani wysyłka faktur. Szczegóły "
                     "błędu są w dzienniku konsoli KSeF.\n\n%1")
          .arg(reason);
  if (keyring)
    FKeyringRefusal = told;
  // The environment is part of the key: a repeated failure stays quiet in the same environment but
  // is told again after a change to another one.
  const QString shown = env.toLower() + QLatin1Char('\n') + told;
  if (shown == FInitFailureShown)
    return;
  FInitFailureShown = shown;
  Box(told, TMsgDlgType::mtError);
}

bool TKsefClient::TaskSend(TDokKSeFBase &ADok, const QString &InvFile)
{
  Show(true);
  // Asks govlink anew instead of relying on FLoggedIn, which may date from an earlier login that
  // has since run out.
  CheckLogin();
  Call(Hooks.Repaint);
  if (!FLoggedIn) {
    Box(QStringLiteral("Niezalogowany. Kliknij \"Zaloguj\", wykonaj logowanie, a następnie ponów "
                       "wysyłkę."),
        TMsgDlgType::mtInformation);
    // The console stays open on its first page, so the user can log in from there; Close is called
    // only after a sending attempt.
    Page(0);
    return false;
  }
  RunClientCommand({QStringLiteral("send"), InvFile});
  Pause(500);
  const TKsefResponse &r = Parser().Response;
  const bool sent = r.Status == QLatin1String("ok");
  if (sent) {
    // Both numbers go into the document because TaskInvStatus later needs the pair to ask for the
    // KSeF number.
    ADok.SetInvoiceRefNum(r.InvoiceReferenceNumber);
    ADok.SetSessionRefNum(r.SessionReferenceNumber);
    Box(QStringLiteral("Dokument został wysłany. Oczekiwanie na numer KSeF."),
        TMsgDlgType::mtInformation);
  } else {
    // Also a run that left no result: the user learns that nothing was sent.
    Box(QStringLiteral("Wysyłka dokumentu zakończona niepowodzeniem. Błąd:\n") + r.Error,
        TMsgDlgType::mtError);
  }
  Close();
  return sent;
}

TKsefInvoiceState TKsefClient::TaskInvStatus(const QString &SessRefNum, const QString &InvRefNum)
{
  Show(false);
  CheckLogin();
  Call(Hooks.Repaint);
  TKsefInvoiceState state;
  if (!FLoggedIn) {
    Box(QStringLiteral("Niezalogowany. Kliknij \"Zaloguj\", wykonaj logowanie, a następnie ponów "
                       "sprawdzenie."),
        TMsgDlgType::mtInformation);
    Page(0);
    state.Error = Parser().Response.Error;
    return state;
  }
  // Checked before they become arguments. A malformed number gets an "error" answer from Refuse,
  // and the code below reads it like one from govlink, with no command run and no wait.
  if (!IsReferenceNumber(SessRefNum) || !IsReferenceNumber(InvRefNum)) {
    Refuse(QStringLiteral("invoicestatus"),
           QStringLiteral("Nieprawidłowy numer referencyjny sesji lub faktury: \"%1\", \"%2\".")
               .arg(SessRefNum, InvRefNum));
  } else {
    RunClientCommand({QStringLiteral("invoicestatus"), QStringLiteral("-s"), SessRefNum,
                      QStringLiteral("-i"), InvRefNum});
    Pause(500);
  }
  Close();
  const TKsefResponse &r = Parser().Response;
  state.Ok = r.Status == QLatin1String("ok");
  // Tells a verdict from silence: "ok" and "error" are both answers, while another status, such as
  // an empty one after a run without a result, is not.
  state.Answered = state.Ok || r.Status == QLatin1String("error");
  state.Error = r.Error;
  state.HasInvoice = state.Answered && !Parser().Invoices.isEmpty();
  if (state.HasInvoice) {
    const TKsefInvoiceInfo &i = Parser().Invoices.first();
    // An error answer gives its status only.
    if (state.Ok) {
      state.KsefNumber = i.ksefNumber;
      state.InvoiceHashURLB64 = i.invoiceHashURLB64;
      state.InvoicingDate = i.invoicingDate;
    }
    state.StatusCode = i.statusCode;
    state.StatusDescription = i.statusDescription;
    state.StatusDetails = i.statusDetails;
  }
  return state;
}

bool TKsefClient::TaskVerify(const QString &InvFile)
{
  Show(true);
  RunClientCommand({QStringLiteral("verify"), InvFile});
  const TKsefResponse &r = Parser().Response;
  bool ok = false;
  // Three outcomes, but only "ok" returns true: a file that breaks the schema and a check that
  // could not be made both return false and differ in the message alone. No login is needed.
  if (r.Status == QLatin1String("ok")) {
    ok = true;
    Box(QStringLiteral("Plik faktury jest zgodny ze schematem KSeF Fa(3)."),
        TMsgDlgType::mtInformation);
  } else if (r.Status == QLatin1String("error")) {
    Box(QStringLiteral("Plik faktury nie jest zgodny ze schematem KSeF Fa(3)."),
        TMsgDlgType::mtInformation);
  } else {
    // No verdict at all (no result file): the reader's error, not a verdict.
    Box(QStringLiteral("Nie udało się sprawdzić pliku faktury. Błąd:\n") + r.Error,
        TMsgDlgType::mtError);
  }
  Close();
  return ok;
}

void TKsefClient::TaskMakeQRCode(const QString &QRCodeText, const QString &QRCodeFile)
{
  // The leading "::" picks the free function; without it the name would mean this method, whose
  // parameters differ.
  WithLog([&](QStringList &log) { ::TaskMakeQRCode(Runner, QRCodeText, QRCodeFile, log); });
}

void TKsefClient::TaskGetInvoice(const QString &KsefNum)
{
  // Only a number of the service's form names a file, inside "invoices".
  if (!IsKsefNumber(KsefNum)) {
    Refuse(QStringLiteral("getinvoice"), QStringLiteral("Nieprawidłowy numer KSeF: ") + KsefNum);
    return;
  }
  // The file is named after the KSeF number, so an invoice fetched once is found again under the
  // same path.
  const QString cache =
      PathTool().MakeFileName(PathTool().LocalAppData() + QStringLiteral("invoices"), KsefNum,
                              QStringLiteral(".xml"), false);
  if (QFileInfo::exists(cache)) {
    // A cached file is answered as if govlink had just fetched it, without a login check. The
    // caller finds the path in the same field either way, though the type is empty and the size 0.
    TKsefResponse &r = Parser().Response;
    r.Success = true;
    r.Command = QStringLiteral("getinvoice");
    r.Status = QStringLiteral("ok");
    r.Error.clear();
    r.DownloadResponse.FilePath = cache;
    r.DownloadResponse.ContentType.clear();
    r.DownloadResponse.SizeBytes = 0;
    return;
  }
  CheckLogin();
  if (!FLoggedIn) {
    Box(QStringLiteral("Kliknij \"Zaloguj\", wykonaj logowanie, a następnie ponów sprawdzenie."),
        TMsgDlgType::mtInformation);
    Page(0);
    return;
  }
  // The output goes straight to the cache path, so the next call for this number takes the branch
  // above.
  RunClientCommand(
      {QStringLiteral("getinvoice"), QStringLiteral("-k"), KsefNum, QStringLiteral("-o"), cache});
}

void TKsefClient::TaskMakeInvoicePDF(const QString &InvoiceFile)
{
  RunClientCommand(
      {QStringLiteral("makeinvoicepdf"), InvoiceFile, QStringLiteral("-o"), QString()});
}

void TKsefClient::TaskDownloadFile(const QString &Url, const QString &OutputPath)
{
  WithLog([&](QStringList &log) { ::TaskDownloadFile(Runner, Url, OutputPath, log); });
}

void TKsefClient::TaskListWinCerts()
{
  RunClientCommand({QStringLiteral("listwincerts")});
}

void TKsefClient::TaskLoadCert(const QString &CertFile)
{
  RunClientCommand({QStringLiteral("loadcert"), QStringLiteral("-f"), CertFile});
}

void TKsefClient::TaskImportCert(const QString &CertFile, const QString &KeyFile,
                                 const QString &Passwd, bool UserProtected)
{
  // Unlike the tasks that leave an error in the answer for the caller, this one throws for a
  // missing keyring, an empty path and a failed import.
  CheckKeyring();
  if (CertFile.isEmpty())
    throw Exception(QStringLiteral("Nie podano ścieżki certyfikatu."));
  QStringList args{QStringLiteral("installcert")};
  // With a separate key file the certificate goes under "-e" and the key under "-k"; alone it goes
  // under "-c".
  if (!KeyFile.isEmpty())
    args << QStringLiteral("-e") << CertFile << QStringLiteral("-k") << KeyFile;
  else
    args << QStringLiteral("-c") << CertFile;
  QList<TKsefSecret> secrets;
  // The password travels in the child's environment, never on its command line.
  if (!Passwd.isEmpty()) {
    // The argument names the variable only; the value goes to the runner apart, as a secret.
    args << QStringLiteral("--pin-env") << KPinEnv;
    secrets.append({KPinEnv, Passwd});
  }
  if (UserProtected)
    args << QStringLiteral("-u");
  RunClientCommand(args, TKsefClientRunner::DefaultTimeoutMs, secrets);
  if (!Parser().Response.Success)
    throw Exception(QStringLiteral("Import certyfikatu nie udany. Błąd: ") +
                    Parser().Response.Error);
}

void TKsefClient::TaskRemoveCert(const QString &CertThumbprint)
{
  if (!IsThumbprint(CertThumbprint)) {
    // Nothing is run for a malformed thumbprint; the caller finds the reason in the answer, as
    // after a failed command.
    Refuse(QStringLiteral("uninstallcert"),
           QStringLiteral("Nieprawidłowy odcisk certyfikatu: ") + CertThumbprint);
    return;
  }
  RunClientCommand({QStringLiteral("uninstallcert"), QStringLiteral("-t"), CertThumbprint});
}

// ---- the console's pages.

QStringList TKsefClient::StatusLines() const
{
  QStringList l;
  // Adds an empty line after the entry; the session lines further down are appended directly and
  // so stand close together.
  auto entry = [&l](const QString &s) { l << s << QString(); };
  // A missing list, a missing key and an unreadable date all give 0, which is shown below as no
  // date set.
  const double start = [] {
    TVariableList *db = DbMain();
    try {
      return db && db->Exists(QStringLiteral("KsefProdStartDate"))
                 ? db->GetDateTime(QStringLiteral("KsefProdStartDate"))
                 : 0.0;
    } catch (const std::exception &) {
      return 0.0;
    }
  }();
  // A database that never chose one (KSeF off) shows the setting as it stands.
  const QString env = Text(DbMain(), QStringLiteral("KsefEnvironment"));
  QString envName = env.isEmpty() ? QStringLiteral("nie wybrano") : env;
  // An environment the name function rejects keeps the raw text set above, so the page can still
  // be shown.
  try {
    if (!env.isEmpty())
      envName = KsefEnvironmentName(env);
  } catch (const std::exception &) {
  }
  entry(QStringLiteral("Środowisko KSeF: ") + envName);
  entry(QStringLiteral("Początek wysyłki faktur do KSeF: ") +
        (start == 0 ? QStringLiteral("nie określono daty") : kwdt::DateText(start)));
  entry(FLoggedIn ? QStringLiteral("Zalogowany") : QStringLiteral("Niezalogowany"));
  entry(QStringLiteral("NIP uwierzytelniony:  ") +
        (FKsefNIP.isEmpty() ? QStringLiteral("<brak>") : FKsefNIP));
  if (FLoggedIn)
    entry(QStringLiteral("Uwierzytelniony do: ") + kwdt::DateTimeText(FRefreshTokenValidUntil));
  l << QStringLiteral("Ostatnia sesja:");
  // Reads what the parser already holds and runs no command, so the page shows the state of the
  // last answer. Only the first session is listed.
  const QList<TKsefSessionInfo> &sessions = Runner.Parser.Sessions;
  if (sessions.isEmpty()) {
    l << QStringLiteral("<brak>");
    return l;
  }
  const TKsefSessionInfo &s = sessions.first();
  l << QStringLiteral(" - data utworzenia: ") + kwdt::DateTimeText(s.created)
    << QStringLiteral(" - ważna do: ") + kwdt::DateTimeText(s.validUntil)
    << QStringLiteral(" - numer referencyjny: ") + s.referenceNumber
    << QStringLiteral(" - wysłano faktur: ") + QString::number(s.totalInvoiceCount)
    << QStringLiteral(" - błędnych faktur: ") + QString::number(s.failedInvoiceCount)
    << QStringLiteral(" - status/kod: ") + QString::number(s.statusCode)
    << QStringLiteral(" - status/opis: ") + s.statusDescription
    << QStringLiteral(" - status/szczegóły: ") + s.statusDetails;
  return l;
}

QList<TKsefSessionNode> TKsefClient::RefreshSessions()
{
  QList<TKsefSessionNode> nodes;
  // A login is tried only when none is known, and as an automatic one, so it opens no console. An
  // existing login is not checked again here.
  if (!FLoggedIn)
    DoLogin(true);
  if (!FLoggedIn)
    return nodes;
  RunClientCommand({QStringLiteral("getsessions")});
  if (!Parser().Response.Success)
    return nodes;
  // Taken as a copy, because the commands in the loop below write their answers into the same
  // parser.
  const QList<TKsefSessionInfo> sessions = Parser().Sessions;
  for (const TKsefSessionInfo &s : sessions)
    nodes.append({s, {}});
  for (TKsefSessionNode &n : nodes) {
    // A session with a malformed number, or one whose invoices cannot be fetched, stays in the
    // result with an empty invoice list; the others are still asked for.
    if (!IsReferenceNumber(n.Session.referenceNumber))
      continue;
    RunClientCommand(
        {QStringLiteral("sessioninvoices"), QStringLiteral("-r"), n.Session.referenceNumber});
    if (Parser().Response.Success)
      n.Invoices = Parser().Invoices;
  }
  return nodes;
}

bool TKsefClient::RefreshCertificates()
{
  // Emptied first, so that after a failed login the caller does not find the certificates of an
  // earlier call. On success the new list is read from the parser.
  Parser().Certificates.clear();
  if (!FLoggedIn)
    DoLogin(true);
  if (!FLoggedIn)
    return false;
  RunClientCommand({QStringLiteral("getcertlist")});
  return Parser().Response.Success;
}
