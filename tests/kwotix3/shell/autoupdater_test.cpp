// The updater against the real govlink download and the version-check
// stand-in over TLS (its test CA trusted through govlink's CAFILE).
#include "core/pathtool.h"
#include "einvoice/ksefclientrunner.h"
#include "einvoice/ksefdownloadtask.h"
#include "einvoice/ksefutils.h"
#include "shell/autoupdater.h"
#include "support/standin.h"
#include "support/testenv.h"

#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QThread>

#include <gtest/gtest.h>

#include <filesystem>

namespace {

namespace fs = std::filesystem;

// A host with one installer that, when run, records its folder in a marker.
class UpdateHost : public kwtest::HomeTest
{
protected:
  kwtest::StandIn Host{"versioncheck.py", {.Tls = true}};
  kwtest::TempDir Out;
  // Must stay declared after Out, because members are initialised in declaration order and this
  // path is built from that folder.
  fs::path Marker = Out.path() / "installer-ran";
  std::string Installer;
  TKsefClientRunner Runner;
  QStringList Log;
  // Read while the fixture is constructed, before SetUp changes PATH, so that TearDown can put the
  // old value back for later tests in the same process.
  QByteArray SavedPath = qgetenv("PATH");

  void SetUp() override
  {
    PathTool().SetVendorName("Tervane");
    PathTool().SetAppName("Kwotix 3");
    PathTool().RefreshPaths();
    KsefClientPathTool().RefreshPaths();
    // The folder of the built govlink goes in front, so it is found before an installed one. The
    // old PATH stays behind it for the shell and its tools.
    qputenv("PATH",
            QByteArray(kwtest::ProgramPath("govlink").parent_path().c_str()) + ":" + SavedPath);
    const fs::path govlinkData = Home.data() / "Tervane" / "govlink";
    fs::create_directories(govlinkData);
    kwtest::WriteFile(govlinkData / "config.env",
                      "ENV=test\nIDENTIFIER=1234567890\nCAFILE=" + Host.CaFile() + "\n");
    // The script writes its folder to a temporary name and then renames it. A rename within one
    // folder is atomic, so a test that sees the marker can read it at once without catching it
    // half written.
    Installer = "#!/bin/sh\npwd > '" + Marker.string() + ".tmp'\nmv '" + Marker.string() +
                ".tmp' '" + Marker.string() + "'\n";
    kwtest::WriteFile(Host.StateDir() / "files" / "setup.run", Installer);
  }
  void TearDown() override { qputenv("PATH", SavedPath); }

  QString FileUrl(const std::string &name = "setup.run") const
  {
    return QString::fromStdString(Host.BaseUrl() + "/files/" + name);
  }
  // Hashes the same text that SetUp put on the server. toHex gives lower-case digits, so a test
  // that passes them in upper case shows that case does not matter.
  QString InstallerSha256() const
  {
    return QString::fromLatin1(
        QCryptographicHash::hash(QByteArray::fromStdString(Installer), QCryptographicHash::Sha256)
            .toHex());
  }
  QString UpdateFolder() const { return PathTool().LocalAppData() + "update/"; }

  // The download callback captures the fixture and runs the real download task, handing the
  // updater's progress callback to the runner. The updater must not outlive the fixture, nor the
  // list that reports points to.
  TAutoUpdater Updater(QList<QPair<int64_t, int64_t>> *reports = nullptr)
  {
    TAutoUpdater u;
    u.DownloadFile = [this](const QString &url, const QString &path,
                            TDownloadProgressEvent progress) {
      Runner.OnProgress = std::move(progress);
      TaskDownloadFile(Runner, url, path, Log);
    };
    if (reports)
      u.OnProgress = [reports](int64_t d, int64_t t) { reports->append({d, t}); };
    return u;
  }
  // Returns as soon as the marker appears, or after the full time if it does not. A test that
  // expects no start therefore always waits the whole period. The last look catches a marker made
  // just as the time ran out.
  bool MarkerWithin(int ms) const
  {
    QDeadlineTimer d(ms);
    while (!fs::exists(Marker) && !d.hasExpired())
      QThread::msleep(20);
    return fs::exists(Marker);
  }
};

TEST_F(UpdateHost, ACheckedInstallerStartsOnlyAfterTheProgramHasEnded)
{
  QProcess program; // stands for the running program the installer waits for
  program.start("/bin/sleep", {"30"});
  ASSERT_TRUE(program.waitForStarted());

  QList<QPair<int64_t, int64_t>> reports;
  TAutoUpdater u = Updater(&reports);
  u.WaitForPid = program.processId();
  // Blanks around the version and an upper-case checksum are accepted. The dots become underscores
  // in the file name, so " 3.2.15 " gives kwotix_setup_3_2_15.
  ASSERT_TRUE(u.DownloadAndInstall(" 3.2.15 ", FileUrl(), InstallerSha256().toUpper()))
      << u.LastError.toStdString() << "\n"
      << Log.join("\n").toStdString();
  EXPECT_TRUE(u.LastError.isEmpty());
  EXPECT_FALSE(u.DownloadedOnly);
  EXPECT_EQ(u.InstallerLocalPath, UpdateFolder() + "kwotix_setup_3_2_15");
  EXPECT_EQ(kwtest::ReadFile(u.InstallerLocalPath.toStdString()), Installer);
  EXPECT_TRUE(QFileInfo(u.InstallerLocalPath).isExecutable());
  ASSERT_FALSE(reports.isEmpty());
  EXPECT_EQ(reports.last(), (QPair<int64_t, int64_t>(0, 0))) << "the end signal";
  EXPECT_TRUE(Log.join("\n").contains("downloadfile -u")) << Log.join("\n").toStdString();

  EXPECT_FALSE(MarkerWithin(400)) << "started while the program still runs";
  program.kill();
  program.waitForFinished();
  ASSERT_TRUE(MarkerWithin(10000)) << "never started after the program ended";
  // Run in the update folder, with nothing of a shell line around it.
  EXPECT_EQ(QString::fromStdString(kwtest::ReadFile(Marker)).trimmed() + "/", UpdateFolder());
}

// A progress file left by an earlier download is not this one's progress:
// the window would start at the earlier total. None is left behind either.
TEST_F(UpdateHost, ADownloadsProgressStartsFromNothingAndLeavesNoFile)
{
  const QString progress = PathTool().LocalAppData() + "progress.txt";
  QDir().mkpath(PathTool().LocalAppData());
  kwtest::WriteFile(progress.toStdString(), "900\n1000\n");
  QList<QPair<int64_t, int64_t>> reports;
  Runner.OnProgress = [&reports](int64_t d, int64_t t) { reports.append({d, t}); };
  const QString target = QString::fromStdString((Out.path() / "setup.run").string());
  // The second pass finds the old progress file that the first one writes again at its end, so the
  // same runner is also checked when it is reused.
  for (int run = 0; run < 2; ++run) {
    SCOPED_TRACE(run);
    TaskDownloadFile(Runner, FileUrl(), target, Log);
    EXPECT_EQ(kwtest::ReadFile(target.toStdString()), Installer);
    EXPECT_FALSE(reports.contains(QPair<int64_t, int64_t>(900, 1000)));
    // A total above the installer's size could not belong to this download.
    for (const auto &[done, total] : reports)
      EXPECT_LE(total, int64_t(Installer.size())) << done << "/" << total;
    EXPECT_FALSE(QFileInfo::exists(progress));
    kwtest::WriteFile(progress.toStdString(), "900\n1000\n"); // as a crashed run leaves it
    reports.clear();
  }
}

TEST_F(UpdateHost, AnInstallerThatFailsItsChecksIsNeverStarted)
{
  // An empty ErrorStart means that LastError must stay empty. That is the case without a checksum:
  // the call returns false, but the file is kept and DownloadedOnly is set, so the caller can tell
  // it from a failure.
  struct Case
  {
    const char *What;
    QString Url, Sha;
    const char *ErrorStart;
    bool FileKept, DownloadedOnly;
  };
  const QString wrong(64, u'0');
  const Case cases[] = {
      {"wrong checksum", FileUrl(), wrong, "Suma kontrolna SHA-256 pobranego pliku", false, false},
      {"no checksum", FileUrl(), QString(), "", true, true},
      {"missing file", FileUrl("nothing.run"), InstallerSha256(),
       "Blad pobierania: Błąd pobierania. ", false, false},
      {"plain http", QString(FileUrl()).replace("https:", "http:"), InstallerSha256(),
       "Adres pliku instalacyjnego nie jest adresem https", false, false},
  };
  for (const Case &c : cases) {
    // The cases share one version and so one file name. A file kept by an earlier case would
    // otherwise be counted against the next.
    QFile::remove(UpdateFolder() + "kwotix_setup_3_2_16");
    TAutoUpdater u = Updater();
    EXPECT_FALSE(u.DownloadAndInstall("3.2.16", c.Url, c.Sha)) << c.What;
    EXPECT_TRUE(*c.ErrorStart ? u.LastError.startsWith(QString::fromUtf8(c.ErrorStart))
                              : u.LastError.isEmpty())
        << c.What << ": " << u.LastError.toStdString();
    EXPECT_EQ(u.DownloadedOnly, c.DownloadedOnly) << c.What;
    EXPECT_EQ(QFileInfo::exists(UpdateFolder() + "kwotix_setup_3_2_16"), c.FileKept) << c.What;
    // Hidden files are listed too, so a partial download left under another name is also noticed.
    const QStringList left = QDir(UpdateFolder()).entryList(QDir::Files | QDir::Hidden);
    EXPECT_LE(left.size(), c.FileKept ? 1 : 0) << c.What << ": " << left.join(" ").toStdString();
  }
  EXPECT_FALSE(MarkerWithin(300));
  // The plain-http address was never handed to the download.
  EXPECT_FALSE(Log.join("\n").contains("http://")) << Log.join("\n").toStdString();
  // Four cases make three requests: the wrong checksum, the absent checksum and the file that does
  // not exist each reach the server, while the plain http address is refused before that.
  EXPECT_EQ(Host.Journal().size(), 3u);
}

TEST_F(UpdateHost, AVersionTextThatCannotBeAFileNameIsRefusedBeforeDownloading)
{
  TAutoUpdater u = Updater();
  EXPECT_FALSE(u.DownloadAndInstall("3.2\" & rm -rf ~ & \"", FileUrl(), InstallerSha256()));
  EXPECT_TRUE(u.LastError.startsWith("Nieprawidłowy numer wersji")) << u.LastError.toStdString();
  // An empty journal shows that the version is checked before the first request is sent.
  EXPECT_TRUE(Host.Journal().empty());
}

} // namespace
