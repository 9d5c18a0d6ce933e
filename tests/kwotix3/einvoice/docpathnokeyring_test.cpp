// The KSeF menu of the wired main window where no Secret Service runs:
// govlink cannot keep its data key, which the program says at start.

#include "docpathfixture.h"

#include "einvoice/ui/frmksefcertlogin.h"
#include "einvoice/ui/frmksefclient.h"
#include "shell/applog.h"

#include <QPlainTextEdit>
#include <QToolButton>

namespace docpath {
namespace {

class DocPathNoKeyringTest : public DocPathTest
{
protected:
  void SetUp() override
  {
    if (!std::getenv("KW_WITHOUT_SECRET_SERVICE"))
      return; // the body reruns itself without one
    // Whatever govlink would reach is the stand-in.
    Govlink.emplace(Home.data() / "Tervane" / "govlink");
    DocPathTest::SetUp();
    if (HasFatalFailure())
      return;
    // KSeF switched on, and govlink prepared as the start prepares it.
    Db().SetBoolean("KsefEnable", true);
    Db().SetString("KsefEnvironment", "TEST");
    Wiring->Ksef().Hooks.Sleep = [](int) {};
    Wiring->Ksef().TaskInit(QStringLiteral("TEST"));
  }
  void TearDown() override
  {
    if (!std::getenv("KW_WITHOUT_SECRET_SERVICE"))
      return;
    DocPathTest::TearDown();
    Govlink.reset();
  }
  // How often the console's log shows a command run.
  int Runs(const QString &Command)
  {
    return int(Wiring->Console().mmoLog->toPlainText().count("> govlink " + Command));
  }
  std::optional<TGovlinkOnStandIn> Govlink;
};

// "KSeF -> Konsola KSeF" opens; logging in, by either method, and importing
// a certificate are refused with what the start said, before govlink is
// asked for a challenge or a file is chosen.
TEST_F(DocPathNoKeyringTest, ConsoleOpensAndRefusesLoginAndImportWithTheReasonGivenAtStart)
{
  KW_WITHOUT_SECRET_SERVICE();
  ASSERT_EQ(Boxes.Shown.size(), 1u);
  const QString told = Boxes.Shown[0].Msg;
  // In Polish; govlink's own English line is in the log only.
  EXPECT_FALSE(told.contains("FATAL")) << told.toStdString();
  EXPECT_FALSE(told.contains("secret service")) << told.toStdString();
  EXPECT_TRUE(told.endsWith("Uruchom i odblokuj pęk kluczy, a następnie uruchom program "
                            "ponownie."))
      << told.toStdString();
  EXPECT_EQ(Wiring->Ksef().KeyringRefusal(), told);
  auto logged = [] {
    return AppLog().Lines().filter("govlink init: FATAL: secret service: ").size();
  };
  EXPECT_EQ(logged(), 1) << AppLog().Lines().join("\n").toStdString();

  // The start settles the environment again (its timer): govlink's "init"
  // runs again and fails the same way, and the box is not shown twice.
  Boxes.Shown.clear();
  const int inits = Runs("init");
  W->ChooseKsefEnvironment();
  EXPECT_EQ(Runs("init"), inits + 1) << Wiring->Console().mmoLog->toPlainText().toStdString();
  EXPECT_TRUE(Boxes.Shown.empty()) << Boxes.Shown[0].Msg.toStdString();
  EXPECT_EQ(Wiring->Ksef().KeyringRefusal(), told);
  EXPECT_EQ(logged(), 2);

  Boxes.Shown.clear();
  Trigger("actKsefConsole");
  TfrmKsefClient &console = Wiring->Console();
  ASSERT_TRUE(console.isVisible());
  console.Timer1->stop();
  console.RefreshStatus(); // what the timer shows
  EXPECT_TRUE(console.txtStatus->toPlainText().contains("Niezalogowany"));
  kwtest::SaveScreenshot(&console, "ksef_console_no_keyring");
  // A window a login would open (the signed file's, the certificate
  // window) is noted and closed.
  QStringList opened;
  QTimer modal;
  QObject::connect(&modal, &QTimer::timeout, [&opened] {
    if (QWidget *m = QApplication::activeModalWidget(); m && m->isVisible()) {
      opened << m->metaObject()->className();
      m->close();
    }
  });
  modal.start(20);

  for (int method : {0, 1}) {
    SCOPED_TRACE(method);
    console.cmbKsefAuthType->setCurrentIndex(method);
    Boxes.Shown.clear();
    const int logins = Runs("login");
    console.btnLogin->click();
    ASSERT_EQ(Boxes.Shown.size(), 1u);
    EXPECT_EQ(Boxes.Shown[0].Msg, told);
    EXPECT_EQ(Boxes.Shown[0].DlgType, TMsgDlgType::mtError);
    EXPECT_EQ(Runs("login"), logins) << console.mmoLog->toPlainText().toStdString();
    EXPECT_TRUE(opened.isEmpty()) << opened.join("|").toStdString();
    EXPECT_FALSE(Wiring->Ksef().LoggedIn());
    EXPECT_TRUE(console.isVisible());
  }

  // Sending from the saved dialog asks for a login first: refused the same way.
  Boxes.Shown.clear();
  EXPECT_FALSE(Wiring->Ksef().TaskEnsureLogin());
  ASSERT_EQ(Boxes.Shown.size(), 1u);
  EXPECT_EQ(Boxes.Shown[0].Msg, told);
  EXPECT_TRUE(opened.isEmpty()) << opened.join("|").toStdString();

  // The certificate window's import.
  TfrmKsefCertLogin certs(Wiring->Ksef(), W.get(),
                          QString::fromStdString((Home.home() / "cert.dat").string()));
  QStringList asked;
  certs.ChooseFile = [&asked](const QString &title, const QString &) {
    asked << title;
    return QString();
  };
  Boxes.Shown.clear();
  certs.btnCertImport->click();
  EXPECT_TRUE(asked.isEmpty()) << asked.join("|").toStdString();
  ASSERT_EQ(Boxes.Shown.size(), 1u);
  EXPECT_EQ(Boxes.Shown[0].Msg, told);
  EXPECT_EQ(Runs("installcert"), 0);
}

} // namespace
} // namespace docpath
