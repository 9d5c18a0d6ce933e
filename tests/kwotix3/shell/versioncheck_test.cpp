// The main window's version check against the stand-in endpoint over TLS:
// the offer once per build, the page or the update, and the retry only when
// the endpoint could not be reached.
#include "core/dbsettingsmanager.h"
#include "core/ui/frminstallmariadb.h"
#include "core/variablelist.h"
#include "einvoice/ksefclientrunner.h"
#include "einvoice/ksefdownloadtask.h"
#include "einvoice/ksefutils.h"
#include "shell/applog.h"
#include "shell/ui/frmaboutbox.h"
#include "shell/ui/frmmain.h"
#include "shell/ui/shellopen.h"
#include "shell/versioncheck.h"
#include "shell/webcommdata.h"
#include "support/scriptedmessages.h"
#include "support/standin.h"
#include "support/testenv.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QEvent>
#include <QProcess>
#include <QPushButton>
#include <QTimer>
#include <QUrlQuery>

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

namespace {

namespace fs = std::filesystem;

// Counts the Close events sent to the object it is installed on. The filter returns false, so the
// event still reaches the window and the close goes on as usual.
class CloseCounter : public QObject
{
public:
  int Count = 0;
  bool eventFilter(QObject *, QEvent *e) override
  {
    // The comparison adds 1 for a Close event and 0 for the rest.
    Count += e->type() == QEvent::Close;
    return false;
  }
};

class VersionCheckTest : public kwtest::HomeTest
{
protected:
  kwtest::StandIn Host{"versioncheck.py", {.Tls = true}};
  kwtest::ScriptedMessages Boxes;
  TMemorySettings Answers;
  QList<QUrl> Opened;
  std::unique_ptr<TfrmMain> W;
  // Copied while the fixture is constructed, before SetUp changes the settings, so that TearDown
  // can restore them.
  TVersionCheckSettings Saved = VersionCheckSettings();
  TKsefClientRunner Runner;
  QStringList KsefLog;
  QByteArray SavedPath = qgetenv("PATH");

  void SetUp() override
  {
    // This hook and the next capture the fixture, which is gone after the test. TearDown has to
    // clear both.
    MessageDlgs().AnswerList = [this] { return &Answers; };
    // Records the address instead of opening it, and reports success to the caller.
    ShellOpenHook() = [this](const QUrl &u) {
      Opened << u;
      return true;
    };
    VersionCheckSettings().Url = QString::fromStdString(Host.BaseUrl() + "/api/wersja");
    VersionCheckSettings().CaFile = QString::fromStdString(Host.CaFile());
    // Short enough for a test to wait for a real retry, and different from the 1 ms that Fire
    // uses, so the interval shows who started the timer last.
    VersionCheckSettings().RetryIntervalMs = 60;
    // The parsed answer and the MariaDB address live outside the window, and a field missing from
    // an answer keeps its earlier value. Without this reset one test's build number would leak
    // into the next.
    WebCommData() = TWebCommData();
    TfrmInstallMariaDb::DeliveredInstallUrl().clear();
    W = std::make_unique<TfrmMain>();
    W->CheckWebsite = [this] { W->RunVersionCheck(); };
    // The download goes through the fixture's own runner, and its output is gathered in KsefLog,
    // which the update tests print when they fail.
    W->UpdaterDownload = [this](const QString &url, const QString &path,
                                TDownloadProgressEvent progress) {
      Runner.OnProgress = std::move(progress);
      TaskDownloadFile(Runner, url, path, KsefLog);
    };
  }
  void TearDown() override
  {
    // The window goes first, while the hooks it may call and the runner its callbacks refer to
    // still exist.
    W.reset();
    VersionCheckSettings() = Saved;
    ShellOpenHook() = nullptr;
    MessageDlgs().AnswerList = nullptr;
    qputenv("PATH", SavedPath);
  }

  int Build() const { return W->AboutBox()->VersionBuild; }
  // Stays in force for later checks until it is replaced.
  void Answer(const std::string &json) { kwtest::WriteFile(Host.StateDir() / "answer.txt", json); }
  // Builds an answer with minor fixed at 1, so build 121 gives the text "3.1.121" whatever the
  // major. The extra part is pasted inside the version object after the changelog, so it must
  // begin with a comma.
  std::string Version(int major, int build, const std::string &extra = "")
  {
    return "{\"kwotix3\": {\"version\": {\"major\": " + std::to_string(major) +
           ", \"minor\": 1, \"build\": " + std::to_string(build) + ", \"text\": \"3.1." +
           std::to_string(build) + "\", \"changelog\": \"Nowości\"" + extra + "}}}";
  }
  // Lets the window's timer run the check now and waits for it.
  void Fire()
  {
    const size_t before = Host.Journal().size();
    W->WebsiteTimer()->start(1);
    QDeadlineTimer d(10000);
    while (Host.Journal().size() == before && !d.hasExpired())
      QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    QCoreApplication::processEvents();
  }
  // Searches the whole log, so a line left by an earlier step matches too.
  bool Logged(const QString &part) const
  {
    for (const QString &l : AppLog().Lines())
      if (l.contains(part))
        return true;
    return false;
  }
  void UseRealGovlink()
  {
    KsefClientPathTool().RefreshPaths();
    // Put in front of the old PATH, so this govlink is found before another one installed on the
    // machine.
    qputenv("PATH",
            QByteArray(kwtest::ProgramPath("govlink").parent_path().c_str()) + ":" + SavedPath);
    const fs::path data = Home.data() / "Tervane" / "govlink";
    fs::create_directories(data);
    kwtest::WriteFile(data / "config.env",
                      "ENV=test\nIDENTIFIER=1234567890\nCAFILE=" + Host.CaFile() + "\n");
  }
};

TEST_F(VersionCheckTest, ANewerBuildIsOfferedUntilTheUserDeclinesThatBuildForGood)
{
  Answer(Version(3, Build() + 1, ", \"url\": \"https://kwotix.example/nowa\""));
  Fire();
  const std::vector<std::string> journal = Host.Journal();
  ASSERT_EQ(journal.size(), 1u);
  // The journal keeps each query value as a list, hence the brackets.
  EXPECT_NE(journal[0].find("\"sw\": [\"kw3\"]"), std::string::npos) << journal[0];
  EXPECT_NE(journal[0].find("\"run\": ["), std::string::npos) << journal[0];
  ASSERT_EQ(Boxes.Shown.size(), 1u);
  EXPECT_TRUE(Boxes.Shown[0].Msg.startsWith(
      QStringLiteral("Ukazała się nowa wersja programu (3.1.%1). Czy chcesz").arg(Build() + 1)))
      << Boxes.Shown[0].Msg.toStdString();
  EXPECT_TRUE(Boxes.Shown[0].ShowAgainFlag);
  EXPECT_FALSE(W->WebsiteTimer()->isActive()) << "an answer is not tried again";
  EXPECT_TRUE(Logged("Kwotix3VerText3.1."));

  // Yes opens the page about it; No with the box cleared silences this build.
  Boxes.Push(mrYes);
  Fire();
  ASSERT_EQ(Opened.size(), 1);
  EXPECT_EQ(Opened[0].toString(), "https://kwotix.example/nowa");
  // The second argument is the state of the box. Of the two checks that follow, the first shows
  // the offer and takes this No, and the second shows nothing, so the total stops at 3.
  Boxes.Push(mrNo, false);
  Fire();
  Fire();
  EXPECT_EQ(Boxes.Shown.size(), 3u) << "the declined build is not offered again";
  Answer(Version(3, Build() + 2));
  Fire();
  EXPECT_EQ(Boxes.Shown.size(), 4u) << "the next build is";
  EXPECT_FALSE(W->DoTerminate);
}

// The order of answers matters: the current build comes first, so the unusable 9.5 after it falls
// back to a number that is not newer. A higher major with a higher build is not offered either,
// and text that is not JSON still counts as an answer, so no retry is set.
TEST_F(VersionCheckTest, NothingIsOfferedForTheSameOrOlderBuildOrAnotherMajorVersion)
{
  // An unusable build leaves the one before, which is not newer.
  for (const std::string &a : {Version(3, Build()),
                               std::string("{\"kwotix3\": {\"version\": {\"major\": 3, "
                                           "\"build\": 9.5}}}"),
                               Version(3, Build() - 1), Version(4, Build() + 5),
                               Version(2, Build() + 5), std::string("to nie jest JSON")}) {
    Answer(a);
    Fire();
    EXPECT_TRUE(Boxes.Shown.empty()) << a;
    EXPECT_FALSE(W->WebsiteTimer()->isActive()) << a;
  }
  EXPECT_TRUE(Logged("to nie jest liczba całkowita")) << "the unusable build is logged";
}

TEST_F(VersionCheckTest, OnlyAnUnreachableOrFailingEndpointIsTriedAgain)
{
  kwtest::WriteFile(Host.StateDir() / "status.txt", "503");
  Fire();
  EXPECT_TRUE(W->WebsiteTimer()->isActive());
  // Fire started the timer with 1 ms, so 60 proves that the failed check set it again.
  EXPECT_EQ(W->WebsiteTimer()->interval(), 60);
  EXPECT_TRUE(Logged("Nie można pobrać danych z serwera: " + VersionCheckSettings().Url));

  // The retry comes by itself and, once answered, stops.
  fs::remove(Host.StateDir() / "status.txt");
  Answer(Version(3, Build()));
  // Fire is not used here, because the point is that the timer already running makes the request.
  QDeadlineTimer d(10000);
  while (W->WebsiteTimer()->isActive() && !d.hasExpired())
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  EXPECT_FALSE(W->WebsiteTimer()->isActive());
  // At least two, as further retries may have met the 503 before the status file was removed.
  EXPECT_GE(Host.Journal().size(), 2u);

  // 201 to 299 is logged and left.
  kwtest::WriteFile(Host.StateDir() / "status.txt", "204");
  Fire();
  EXPECT_FALSE(W->WebsiteTimer()->isActive());

  // Nothing listening at all; and a check that raises is tried again too.
  Host.Stop();
  W->RunVersionCheck();
  EXPECT_TRUE(W->WebsiteTimer()->isActive());
  W->WebsiteTimer()->stop();
  // The exception must be caught on the timer's path, logged with its text, and followed by the
  // same 60 ms retry.
  W->CheckWebsite = [] { throw std::runtime_error("zepsute"); };
  W->WebsiteTimer()->start(1);
  QDeadlineTimer d2(5000);
  while (!Logged("zepsute") && !d2.hasExpired())
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  EXPECT_TRUE(Logged("zepsute"));
  EXPECT_TRUE(W->WebsiteTimer()->isActive());
  EXPECT_EQ(W->WebsiteTimer()->interval(), 60);
}

TEST_F(VersionCheckTest, TheEndpointSettingTakesOnlyHttpsAddresses)
{
  const QString real = VersionCheckSettings().Url;
  // A recognisable fallback: the http setting must leave this address in force, while the https
  // one replaces it.
  VersionCheckSettings().Url = "https://127.0.0.1:1/nic";
  TRegSettings &reg = SettingsManager()->RegMain();
  reg.SetString("VersionCheckUrl", QString(real).replace("https:", "http:"));
  EXPECT_EQ(VersionCheckAddress(), "https://127.0.0.1:1/nic");
  reg.SetString("VersionCheckUrl", real);
  EXPECT_EQ(VersionCheckAddress(), real);
  Answer(Version(3, Build()));
  // The diagnostic panel's button asks at once.
  QPushButton *load = W->HiddenPanelButton("Load web data");
  ASSERT_NE(load, nullptr);
  load->click();
  EXPECT_EQ(Host.Journal().size(), 1u);
}

// Pages, installer and MariaDB addresses from the answer count only as https.
TEST_F(VersionCheckTest, AddressesOfTheAnswerThatAreNotHttpsAreNotUsed)
{
  Answer("{\"kwotix3\": {\"version\": {\"major\": 3, \"build\": " + std::to_string(Build() + 1) +
         ", \"text\": \"3.1.9\", \"url\": \"javascript:alert(1)\", \"fileurl\": "
         "\"http://kwotix.example/setup\"}}, \"mariadb\": {\"install_url\": "
         "\"http://m.example/i\"}}");
  Boxes.Push(mrYes);
  Fire();
  ASSERT_EQ(Boxes.Shown.size(), 1u);
  EXPECT_FALSE(Boxes.Shown[0].Msg.contains("http://")) << "offered as a page, not an installer";
  ASSERT_EQ(Opened.size(), 1);
  EXPECT_EQ(Opened[0].toString(), VersionCheckSettings().DownloadPage);
  EXPECT_TRUE(TfrmInstallMariaDb::DeliveredInstallUrl().isEmpty());

  Answer("{\"mariadb\": {\"install_url\": \"https://m.example/i.msi\"}}");
  Fire();
  EXPECT_EQ(TfrmInstallMariaDb::DeliveredInstallUrl(), "https://m.example/i.msi");
}

TEST_F(VersionCheckTest, YesDownloadsTheCheckedInstallerAndEndsTheProgram)
{
  UseRealGovlink();
  kwtest::TempDir out;
  // The installer script creates this file, so its existence tells whether the script has run.
  const fs::path marker = out.path() / "ran";
  const std::string installer = "#!/bin/sh\ntouch '" + marker.string() + "'\n";
  kwtest::WriteFile(Host.StateDir() / "files" / "setup.run", installer);
  const std::string sha =
      QCryptographicHash::hash(QByteArray::fromStdString(installer), QCryptographicHash::Sha256)
          .toHex()
          .toStdString();
  // Plays the running program whose end the installer must wait for. Its 30 seconds are only an
  // upper limit, as the test kills it earlier, and the start is awaited because there is no
  // process id before it.
  QProcess program;
  program.start("/bin/sleep", {"30"});
  ASSERT_TRUE(program.waitForStarted());
  W->UpdaterWaitForPid = program.processId();

  Answer(Version(3, Build() + 1,
                 ", \"fileurl\": \"" + Host.BaseUrl() + "/files/setup.run\", \"sha256\": \"" + sha +
                     "\""));
  Boxes.Push(mrYes);
  CloseCounter closes;
  W->installEventFilter(&closes);
  Fire();
  ASSERT_EQ(Boxes.Shown.size(), 1u);
  EXPECT_TRUE(Boxes.Shown[0].Msg.contains("Adres url pliku instalacyjnego to: " +
                                          QString::fromStdString(Host.BaseUrl())))
      << Boxes.Shown[0].Msg.toStdString();
  EXPECT_TRUE(W->DoTerminate) << KsefLog.join("\n").toStdString();
  EXPECT_EQ(closes.Count, 1) << "the window closed for the update";
  // The installer is already downloaded and accepted, but the process it waits for is still alive.
  EXPECT_FALSE(fs::exists(marker));
  program.kill();
  // Reaps the killed child, so that its process id really disappears instead of staying as a
  // zombie.
  program.waitForFinished();
  QDeadlineTimer d2(10000);
  while (!fs::exists(marker) && !d2.hasExpired())
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  EXPECT_TRUE(fs::exists(marker));
}

// The first box is the offer and the second the notice about the missing checksum. The folder is
// then opened in place of starting the file, and the program goes on running.
TEST_F(VersionCheckTest, WithoutAChecksumTheInstallerIsKeptAndShownButNotStarted)
{
  UseRealGovlink();
  kwtest::WriteFile(Host.StateDir() / "files" / "setup.run", "#!/bin/sh\nexit 0\n");
  Answer(Version(3, Build() + 1, ", \"fileurl\": \"" + Host.BaseUrl() + "/files/setup.run\""));
  Boxes.Push(mrYes);
  Boxes.Push(mrOk);
  Fire();
  ASSERT_EQ(Boxes.Shown.size(), 2u) << KsefLog.join("\n").toStdString();
  EXPECT_TRUE(Boxes.Shown[1].Msg.contains("nie podał sumy kontrolnej SHA-256"))
      << Boxes.Shown[1].Msg.toStdString();
  EXPECT_FALSE(W->DoTerminate);
  ASSERT_EQ(Opened.size(), 1);
  EXPECT_TRUE(Opened[0].isLocalFile());
  EXPECT_TRUE(Opened[0].toLocalFile().endsWith("/update")) << Opened[0].toString().toStdString();
  // The name comes from the version text with dots turned into underscores: "3.1.121" gives
  // kwotix_setup_3_1_121.
  EXPECT_TRUE(fs::exists(fs::path(Opened[0].toLocalFile().toStdString()) /
                         ("kwotix_setup_3_1_" + std::to_string(Build() + 1))));

  // A failed download is reported in the update's error box.
  Answer(Version(3, Build() + 2, ", \"fileurl\": \"" + Host.BaseUrl() + "/files/brak.run\""));
  Boxes.Push(mrYes);
  Fire();
  ASSERT_EQ(Boxes.Shown.size(), 4u);
  EXPECT_TRUE(Boxes.Shown[3].Msg.startsWith("Błąd aktualizacji. Blad pobierania: "))
      << Boxes.Shown[3].Msg.toStdString();
  EXPECT_EQ(Boxes.Shown[3].Caption, W->windowTitle());
}

} // namespace
