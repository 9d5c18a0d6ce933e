// The KSeF console window and the signed-file login window, offscreen.
#include "core/datetimeconv.h"
#include "core/ui/fixedfont.h"
#include "einvoice/ui/frmksefclient.h"
#include "einvoice/ui/frmksefpzlogin.h"
#include "kwotix3/einvoice/ksefclientfixture.h"
#include "shell/ui/shellopen.h"
#include "support/localzone.h"
#include "support/nonregularfiles.h"
#include "support/privatekeyring.h"
#include "support/screenshot.h"
#include "support/scriptedmessages.h"
#include "support/xmlsecsign.h"

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QTextBlock>
#include <QTimer>
#include <QTreeWidget>

using namespace ksefclienttest;

namespace {

// Each test gets its own console window built over the fixture's client K, with what the window
// sends out caught where a test can read it: log lines in Log and addresses to open in Opened. The
// window is a child of Main, so F must go before the base fixture is torn down.
class KsefConsole : public KsefClientTest
{
protected:
  QWidget Main;
  std::unique_ptr<TfrmKsefClient> F;
  QList<QUrl> Opened;
  void SetUp() override
  {
    KsefClientTest::SetUp();
    Main.resize(1200, 900);
    F = std::make_unique<TfrmKsefClient>(K, &Main);
    // This hook fills both places the tests look at. Log serves the checks on commands and the
    // failure messages, while mmoLog must get the lines too, or a test reading the log page would
    // find it empty.
    F->Client().Hooks.AppendLog = [this](const QStringList &l) {
      Log << l;
      for (const QString &s : l)
        F->mmoLog->appendPlainText(s);
    };
    // The hook is shared by the whole process and this lambda captures the fixture. It records the
    // address and reports success.
    ShellOpenHook() = [this](const QUrl &u) {
      Opened << u;
      return true;
    };
  }
  void TearDown() override
  {
    // Cleared first, because the lambda holds a pointer to this fixture and would outlive it. The
    // window goes next, while the client it was given still stands.
    ShellOpenHook() = nullptr;
    F.reset();
    KsefClientTest::TearDown();
  }
  // Shown without its status timer's own run.
  void ShowConsole()
  {
    F->show();
    // Stopped before control returns to the event loop, so a timeout has no chance to fire. The
    // refreshes a test sees are then the ones it asked for itself.
    F->Timer1->stop();
  }
};

TEST_F(KsefConsole, AfterALoginTheRefreshFillsStatusSessionsAndInvoices)
{
  KW_IN_PRIVATE_KEYRING();
  StartKsef();
  PemLogin();
  // This one sent invoice is what the checks below count: one session in the tree, one invoice
  // under it and "wysłano faktur: 1" in the status.
  K.RunClientCommand({"send", Q(kwtest::DataDir() / "govlink" / "fa3" / "minimal.xml")});
  ASSERT_EQ(K.Parser().Response.Status, "ok");
  ShowConsole();
  F->btnStatusRefreshClick();
  EXPECT_EQ(F->CurrentPage(), 0);
  const QStringList status = F->txtStatus->toPlainText().split('\n');
  EXPECT_TRUE(status.contains("Zalogowany"));
  EXPECT_TRUE(status.contains("NIP uwierzytelniony:  1234567890"));
  // The lines after this heading are found by their offset from it. indexOf() gives -1 when the
  // heading is missing, so the assertion has to stop the test before last + 1 is used as an index.
  const qsizetype last = status.indexOf("Ostatnia sesja:");
  ASSERT_GE(last, 0) << status.join("\n").toStdString();
  EXPECT_TRUE(status.at(last + 1).startsWith(" - data utworzenia: 20"));
  EXPECT_TRUE(status.at(last + 3).startsWith(" - numer referencyjny: "));
  EXPECT_EQ(status.at(last + 4), " - wysłano faktur: 1");

  ASSERT_EQ(F->trvSessions->topLevelItemCount(), 1);
  QTreeWidgetItem *s = F->trvSessions->topLevelItem(0);
  EXPECT_TRUE(s->text(0).startsWith("Sesja 1. " + QDate::currentDate().toString("yyyy-MM-dd")))
      << s->text(0).toStdString();
  ASSERT_EQ(s->childCount(), 1);
  EXPECT_TRUE(s->child(0)->text(0).startsWith("Faktura 1. FV/1/2026. " +
                                              QDate::currentDate().toString("yyyy-MM-dd") + ". "))
      << s->child(0)->text(0).toStdString();
  // Copies of one QIcon share a cache key, so different keys show that a session and an invoice
  // don't carry the same icon.
  EXPECT_NE(s->icon(0).cacheKey(), s->child(0)->icon(0).cacheKey());
  const QStringList runs = Commands();
  // contains() on a list compares whole entries, so each of these must be a command entry by
  // itself and not a part of a longer one.
  EXPECT_TRUE(runs.contains("getsessions"));
  EXPECT_TRUE(runs.contains("getcertlist"));
  kwtest::SaveScreenshot(F.get(), "ksef-console-status");
  F->ShowPage(2);
  kwtest::SaveScreenshot(F.get(), "ksef-console-sessions");
  F->ShowPage(1);
  kwtest::SaveScreenshot(F.get(), "ksef-console-log");
}

// "Zaloguj" with the signed-file window: the user signs the moved request
// outside and loads it with the step 2 button.
TEST_F(KsefConsole, ZalogujThroughTheSignedFileWindow)
{
  KW_IN_PRIVATE_KEYRING();
  StartKsef();
  K.RunClientCommand({"makecert"});
  Reg().SetInteger("KsefAuthType", 0);
  const fs::path signedFile = Home.home() / "podpisany.xml";
  TfrmKsefPZLogin &w = F->PZLogin();
  QString shownFile, timer;
  // Stands in for the file dialog and for the user's signing. The labels are copied here because
  // the window is still open and counting at this moment; by the time btnLoginClick() returns the
  // login is over.
  w.ChooseFile = [&](const QString &dir, const QString &name) {
    shownFile = w.lblXMLFile->text();
    timer = w.lblTimer->text();
    kwtest::SignWithXmlsec1((dir + "/" + name).toStdString(), KeyPem(), CertPem(), signedFile);
    return Q(signedFile);
  };
  // Armed before the login starts, because btnLoginClick() returns only when the login has ended.
  // The click then runs from an event loop inside that call, and leads to ChooseFile above.
  QTimer::singleShot(0, &w, [&] {
    kwtest::SaveScreenshot(&w, "ksef-pzlogin-during-login");
    w.btnImportSignedXML2->click();
  });
  ShowConsole();
  F->btnLoginClick();
  EXPECT_EQ(shownFile, "AuthRequest.xml");
  // Ten minutes from the challenge, less the time the login took on a loaded machine.
  const QStringList mmss = timer.split(u':');
  ASSERT_EQ(mmss.size(), 2) << timer.toStdString();
  // A label of "09:42" gives 9 * 60 + 42 = 582 seconds, which is within the 540 to 600 allowed
  // below.
  const int left = mmss[0].toInt() * 60 + mmss[1].toInt();
  EXPECT_TRUE(left <= 600 && left >= 540) << timer.toStdString();
  EXPECT_TRUE(K.LoggedIn()) << Log.join("\n").toStdString();
  EXPECT_EQ(BoxTexts(), QStringList{"Uwierzytelnianie zakończone. Przyznano dostęp do konta (NIP: "
                                    "1234567890)."});
  EXPECT_EQ(F->CurrentPage(), 0);
  EXPECT_TRUE(F->txtStatus->toPlainText().contains("\nZalogowany\n"));
  // The two files end differently: the signed one, which the user made, is left in place, while
  // the request is gone from the download folder.
  EXPECT_TRUE(fs::exists(signedFile));
  EXPECT_FALSE(fs::exists(Downloads() / "AuthRequest.xml"));
  kwtest::SaveScreenshot(F.get(), "ksef-console-after-login");
}

TEST_F(KsefConsole, CertificatesWithTheirIconsAndDetails)
{
  Fake();
  FakeResult("login", "ok",
             R"({"Environment": "test", "AccessTokenValidUntil": "2026-12-15T10:15:00Z",
                 "RefreshTokenValidUntil": "2026-12-22T10:00:00Z"})");
  // The session list fails on purpose. The refresh must still go on to the certificates, and must
  // not ask for the invoices of sessions it never got.
  FakeResult("getsessions", "error", R"({"Environment": "test"})", "refused");
  const std::string cert = R"({"CertificateSerialNumber": "%S", "CommonName": "Jan Kowalski",
    "Name": "%N", "Status": "%T", "Type": "Authentication", "RequestDate": "2026-01-02T08:00:00Z",
    "ValidFrom": "2026-01-02T08:00:00Z", "ValidTo": "2028-01-02T08:00:00Z",
    "SubjectIdentifier": {"Type": "Nip", "Value": "1234567890"}})";
  // Fills a copy of the template, so the template can be used again. Each find() takes the first
  // match from the start, which works because each mark occurs once and the values passed in
  // contain none of them.
  auto one = [&](const std::string &serial, const std::string &name, const std::string &st) {
    std::string c = cert;
    c.replace(c.find("%S"), 2, serial);
    c.replace(c.find("%N"), 2, name);
    c.replace(c.find("%T"), 2, st);
    return c;
  };
  FakeResult("getcertlist", "ok",
             R"({"Environment": "test", "Certificates": [)" + one("01AB", "Główny", "Active") +
                 ", " + one("02CD", "Stary", "Revoked") + "]}");
  ShowConsole();
  F->btnStatusRefreshClick();
  EXPECT_EQ(F->trvSessions->topLevelItemCount(), 0);
  const std::vector<std::string> calls = FakeCallLines();
  EXPECT_EQ(std::count_if(calls.begin(), calls.end(),
                          [](const std::string &l) { return l.starts_with("[sessioninvoices]"); }),
            0)
      << "a failed session list asks for no invoices";
  ASSERT_EQ(F->lsvCerts->topLevelItemCount(), 2);
  QTreeWidgetItem *a = F->lsvCerts->topLevelItem(0), *b = F->lsvCerts->topLevelItem(1);
  EXPECT_EQ(a->text(0), "Główny");
  EXPECT_EQ(a->text(1), "01AB");
  EXPECT_EQ(a->text(4), "2028-01-02");
  EXPECT_EQ(a->icon(0).cacheKey(), F->ActiveCertIcon.cacheKey());
  EXPECT_EQ(b->icon(0).cacheKey(), F->OtherCertIcon.cacheKey());
  // Without this check the two above would also pass if both kinds of certificate shared a single
  // icon.
  EXPECT_NE(F->ActiveCertIcon.cacheKey(), F->OtherCertIcon.cacheKey());

  F->ShowPage(3);
  EXPECT_EQ(F->txtCertInfo->toPlainText(), "(nie wybrano)");
  F->lsvCerts->setCurrentItem(b);
  const QString info = F->txtCertInfo->toPlainText();
  EXPECT_TRUE(info.startsWith("Środowisko KSeF: Testowe\n\nDane certyfikatu:\n - numer seryjny: "
                              "02CD\n - nazwa: Stary\n"))
      << info.toStdString();
  EXPECT_TRUE(info.contains("\n - status: Unieważniony\n"));
  EXPECT_TRUE(info.contains("\n - identyfikator: 1234567890\n"));
  // Never used: no date rather than the first day of the count.
  EXPECT_TRUE(info.contains("\n - ostatnio użyty: \n")) << info.toStdString();
  // The template gives no date of last use. A zero day count written out as a date would fall on
  // 30 December 1899, hence the year looked for.
  EXPECT_FALSE(info.contains("1899")) << info.toStdString();
  // The revoked certificate is still the selected one here, so this covers the buttons for that
  // state only.
  for (QPushButton *btn : F->CertButtons)
    EXPECT_FALSE(btn->isEnabled()) << btn->text().toStdString();
  kwtest::SaveScreenshot(F.get(), "ksef-console-certificates");
}

// A login method of another version (2, the token) is shown as its number
// and stays stored until the user picks one of the list; a setting that is
// no number at all shows the default and is not written over either.
TEST_F(KsefConsole, ALoginMethodTheListLacksIsShownAndKeptUntilOneIsPicked)
{
  QComboBox *c = F->cmbKsefAuthType;
  // Stored before the window is shown, since showing it is what loads the setting into the list.
  // The later hide() and ShowConsole() pairs rely on the same thing.
  Reg().SetInteger("KsefAuthType", 2);
  ShowConsole();
  EXPECT_EQ(c->currentText(), "2 (wartość spoza listy)");
  QCoreApplication::processEvents(); // lays the window out
  kwtest::SaveScreenshot(F.get(), "ksef-console-kept-login-method");
  c->setCurrentIndex(2); // the kept entry chosen again
  // Qt emits activated() only for a choice made by the user, not for setCurrentIndex(), so the
  // test has to emit it itself for the window to store the choice.
  emit c->activated(2);
  EXPECT_EQ(Reg().GetInteger("KsefAuthType"), 2);
  c->setCurrentIndex(1);
  emit c->activated(1);
  EXPECT_EQ(Reg().GetInteger("KsefAuthType"), 1);
  F->hide();
  ShowConsole();
  EXPECT_EQ(c->count(), 2) << "the kept entry is gone";
  EXPECT_EQ(c->currentText(), "Certyfikat KSeF");

  F->hide();
  Reg().SetString("KsefAuthType", "token");
  ShowConsole();
  EXPECT_EQ(c->currentIndex(), 0);
  EXPECT_EQ(Reg().GetString("KsefAuthType"), "token");
}

TEST_F(KsefConsole, TheLogKeepsTheNewest299LinesWhenShown)
{
  // The lines are numbered 0 to 449. Keeping the newest 299 leaves 449 - 299 + 1 = 151 as the
  // first. They are added before the window is shown, because the trimming is expected at that
  // point.
  for (int i = 0; i < 450; ++i)
    F->mmoLog->appendPlainText(QString("linia %1").arg(i));
  ShowConsole();
  QTextDocument *doc = F->mmoLog->document();
  EXPECT_EQ(doc->blockCount(), 299);
  EXPECT_EQ(doc->firstBlock().text(), "linia 151");
  EXPECT_EQ(doc->lastBlock().text(), "linia 449");
  // Whatever fonts the machine has, the one shown has letters of one width,
  // also where the system's fixed font is a proportional one.
  const QFontInfo shown(F->mmoLog->font());
  EXPECT_TRUE(shown.fixedPitch()) << shown.family().toStdString();
  const QFontInfo fallback(FixedPitchFont(10, QFont("DejaVu Sans")));
  EXPECT_TRUE(fallback.fixedPitch()) << fallback.family().toStdString();
}

TEST_F(KsefConsole, ATypedCommandIsSplitLikeAShellButNoShellRunsIt)
{
  Fake();
  ShowConsole();
  F->ShowPage(1);
  F->cmbCommand->setEditText("loadcert -f \"/tmp/a b.pem\"");
  F->RunTypedCommand();
  // A shell would end the command at the semicolon and expand $HOME. Here the semicolon stays part
  // of the first argument and $HOME is passed on as typed, as the brackets around each recorded
  // argument show.
  F->cmbCommand->setEditText("getsessions; touch $HOME/x");
  F->RunTypedCommand();
  EXPECT_EQ(FakeCallLines(), (std::vector<std::string>{"[loadcert][-f][/tmp/a b.pem] env=",
                                                       "[getsessions;][touch][$HOME/x] env="}));
  // The history puts the newest command first, and the edit field is emptied after a run.
  EXPECT_EQ(F->cmbCommand->itemText(0), "getsessions; touch $HOME/x");
  EXPECT_EQ(F->cmbCommand->itemText(1), "loadcert -f \"/tmp/a b.pem\"");
  EXPECT_EQ(F->cmbCommand->currentText(), "");
  // The log quotes an argument with a space again, so the path still reads as one argument.
  EXPECT_TRUE(F->mmoLog->toPlainText().contains("> govlink loadcert -f '/tmp/a b.pem'"));
}

TEST_F(KsefConsole, TaxpayerApplicationAndWithoutSessionsTheStatusSaysSo)
{
  Fake();
  FakeResult("login", "error", R"({"Environment": "test"})", "no tokens");
  F->AplikacjaPodatnika1Click();
  ASSERT_EQ(Opened.size(), 1);
  EXPECT_EQ(Opened[0].toString(), KsefAppBaseUrl("TEST"));
  ShowConsole();
  F->btnStatusRefreshClick();
  const QStringList status = F->txtStatus->toPlainText().split('\n');
  // The whole text is compared, blank lines included, so a line added to the status or moved
  // within it fails here.
  EXPECT_EQ(status,
            (QStringList{"Środowisko KSeF: Testowe", "",
                         "Początek wysyłki faktur do KSeF: nie określono daty", "", "Niezalogowany",
                         "", "NIP uwierzytelniony:  <brak>", "", "Ostatnia sesja:", "<brak>"}));
  EXPECT_EQ(F->CurrentPage(), 0);
}

// ---- the signed-file window.

class PZLogin : public kwtest::HomeTest
{
protected:
  QDateTime T0 = QDateTime(QDate(2026, 12, 15), QTime(9, 0, 0));
  QDateTime At;
  TfrmKsefPZLogin W;
  void SetUp() override
  {
    At = T0;
    W.Now = [this] { return At; };
    W.XmlFile = "/tmp/Pobrane/AuthRequest(0).xml";
  }
};

// A challenge in either pass of the repeated autumn hour counts down its ten
// minutes from when it came.
TEST_F(PZLogin, CountsDownInTheRepeatedAutumnHour)
{
  // Set before toLocalTime() below, which converts by the zone in force at that moment.
  const kwtest::TLocalZone zone("Europe/Warsaw");
  // Warsaw goes back from 03:00 to 02:00 at 01:00 UTC that day, so both moments read 02:30 on the
  // clock, first in summer time and then in winter time. Taking one pass for the other would put
  // the countdown an hour out.
  for (const char *utc : {"2026-10-25T00:30:00Z", "2026-10-25T01:30:00Z"}) {
    SCOPED_TRACE(utc);
    const QDateTime challenge = QDateTime::fromString(utc, Qt::ISODate).toLocalTime();
    ASSERT_EQ(challenge.time(), QTime(2, 30));
    W.ChallengeTime = kwdt::FromQDateTime(challenge);
    // addSecs() counts real seconds, so 600 - 180 = 420 seconds are left in either pass, shown as
    // 07:00.
    At = challenge.addSecs(180);
    W.Timer1Timer();
    EXPECT_EQ(W.lblTimer->text(), "07:00");
  }
}

TEST_F(PZLogin, CountsDownFromTheChallengeAndStillTakesAFileAfterTheTime)
{
  W.ChallengeTime = kwdt::FromQDateTime(T0);
  At = T0.addSecs(180);
  W.show();
  EXPECT_EQ(W.lblTimer->text(), "07:00");
  EXPECT_EQ(W.lblXMLFile->text(), "AuthRequest(0).xml");
  EXPECT_TRUE(W.btnMObywatel2->isEnabled());
  EXPECT_TRUE(W.btnImportSignedXML2->isEnabled());
  kwtest::SaveScreenshot(&W, "ksef-pzlogin");
  // Now 180.5 seconds have passed and 419.5 are left. The label drops the fraction and shows
  // 06:59.
  At = At.addMSecs(500);
  W.Timer1Timer();
  EXPECT_EQ(W.lblTimer->text(), "06:59");
  // Expiry takes two ticks. The first one past ten minutes shows 00:00 and sets ChallengeTime to
  // 0; the next finds that 0, shows dashes and turns the step 2 buttons off. The step 1 buttons
  // stay on, so a file can still be loaded.
  At = T0.addSecs(601);
  W.Timer1Timer();
  EXPECT_EQ(W.lblTimer->text(), "00:00");
  EXPECT_EQ(W.ChallengeTime, 0);
  W.Timer1Timer();
  EXPECT_EQ(W.lblTimer->text(), "--:--");
  EXPECT_FALSE(W.btnMObywatel2->isEnabled());
  EXPECT_FALSE(W.btnImportSignedXML2->isEnabled());
  EXPECT_TRUE(W.btnMObywatel1->isEnabled());
  EXPECT_TRUE(W.btnImportSignedXML1->isEnabled());

  // A cancelled file choice keeps the window open; a chosen file closes it with OK.
  QString dir, name;
  W.ChooseFile = [&](const QString &d, const QString &n) {
    dir = d;
    name = n;
    // An empty path is how ChooseFile reports a cancelled choice; SignedFile must then stay empty.
    return QString();
  };
  W.btnImportSignedXML1->click();
  EXPECT_TRUE(W.isVisible());
  EXPECT_EQ(W.SignedFile, "");
  EXPECT_EQ(dir, "/tmp/Pobrane");
  EXPECT_EQ(name, "AuthRequest(0).xml");
  W.ChooseFile = [](const QString &, const QString &) { return QString("/tmp/podpisany.xml"); };
  W.btnImportSignedXML1->click();
  EXPECT_FALSE(W.isVisible());
  EXPECT_EQ(W.result(), QDialog::Accepted);
  EXPECT_EQ(W.SignedFile, "/tmp/podpisany.xml");
}

// A FIFO picked as the signed file (its writer behind it, so a reader that
// takes it ends) is refused naming it: govlink would wait on it to its end.
TEST_F(PZLogin, AFifoPickedAsTheSignedFileIsRefused)
{
  // This fixture has no message boxes of its own to script, so they are set up here, before the
  // click that brings one up.
  kwtest::ScriptedMessages boxes;
  kwtest::TempDir dir;
  const kwtest::FedFifo fifo(dir.path() / "podpisany.xml", "<podpisany/>");
  const QString path = QString::fromStdString(fifo.Path.string());
  W.ChallengeTime = kwdt::FromQDateTime(T0);
  W.show();
  W.ChooseFile = [&](const QString &, const QString &) { return path; };
  W.btnImportSignedXML1->click();
  ASSERT_EQ(boxes.Shown.size(), 1u);
  EXPECT_EQ(boxes.Shown[0].Msg, "Nie można odczytać pliku " + path +
                                    ": pod tą nazwą jest potok (FIFO), a nie zwykły plik.");
  // A refusal ends like a cancelled choice: the window stays open with no file taken, so another
  // one can be picked.
  EXPECT_TRUE(W.isVisible());
  EXPECT_EQ(W.SignedFile, "");
}

TEST_F(PZLogin, WithoutAChallengeTheStepButtonsAreOffAndCancelCloses)
{
  // Zero means there is no challenge, the same state the countdown reaches after its time is up.
  W.ChallengeTime = 0;
  W.show();
  EXPECT_EQ(W.lblTimer->text(), "--:--");
  EXPECT_FALSE(W.btnMObywatel2->isEnabled());
  EXPECT_FALSE(W.btnImportSignedXML2->isEnabled());
  W.bsSkinButton1->click();
  EXPECT_EQ(W.result(), QDialog::Rejected);
  EXPECT_FALSE(W.isVisible());
}

TEST_F(PZLogin, TheSigningPageTakesItsHostFromTheSettings)
{
  QList<QUrl> opened;
  ShellOpenHook() = [&](const QUrl &u) {
    opened << u;
    return true;
  };
  EXPECT_EQ(TfrmKsefPZLogin::SignServiceUrl(),
            "https://www.gov.pl/web/gov/podpisz-dokument-elektronicznie/");
  TSettingsManager m("Software\\Tervane\\kwotix3");
  // The manager is a local object handed over by pointer, so it has to be withdrawn before the
  // test returns. The same goes for the hook above, which refers to the local list.
  SetSettingsManager(&m);
  m.RegMain().SetString("KsefSignServiceUrl", "https://podpis.example");
  EXPECT_EQ(TfrmKsefPZLogin::SignServiceUrl(),
            "https://podpis.example/podpisz-dokument-elektronicznie/");
  // A setting that is not https is dropped as a whole and the default address is used, rather than
  // the host being kept with another scheme.
  m.RegMain().SetString("KsefSignServiceUrl", "http://podpis.example");
  EXPECT_EQ(TfrmKsefPZLogin::SignServiceUrl(),
            "https://www.gov.pl/web/gov/podpisz-dokument-elektronicznie/")
      << "only https";
  // The http setting is still stored at this point, so the click shows that the button follows the
  // same fallback as SignServiceUrl().
  W.btnMObywatel1->click();
  ASSERT_EQ(opened.size(), 1);
  EXPECT_EQ(opened[0].toString(), "https://www.gov.pl/web/gov/podpisz-dokument-elektronicznie/");
  SetSettingsManager(nullptr);
  ShellOpenHook() = nullptr;
}

} // namespace
