// The runner of govlink: fake programs for the process handling, the real
// govlink against the KSeF stand-in for the contract.
#include "core/exception.h"
#include "einvoice/ksefclientrunner.h"
#include "einvoice/ksefutils.h"
#include "support/privatekeyring.h"
#include "support/standin.h"
#include "support/testenv.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <functional>
#include <sys/stat.h>

namespace {

namespace fs = std::filesystem;

// Writes a /bin/sh script and sets mode 0755, since the runner has to be able to start it as a
// program. Missing parent folders are created first. A test may call this again for the same path
// to replace the script between runs.
void MakeProgram(const fs::path &path, const std::string &script)
{
  fs::create_directories(path.parent_path());
  kwtest::WriteFile(path, "#!/bin/sh\n" + script);
  ::chmod(path.c_str(), 0755);
}

// Each test gets its own HOME and a PATH that starts with a folder of its own.
class Runner : public kwtest::HomeTest
{
protected:
  kwtest::TempDir Bin;
  TKsefClientRunner R;
  QStringList Log;
  // Read when the fixture is constructed, so before SetUp changes PATH; TearDown depends on this
  // value being the untouched one.
  QByteArray SavedPath = qgetenv("PATH");

  void SetUp() override
  {
    // HOME differs from test to test, so the paths are refreshed before the runner is used.
    KsefClientPathTool().RefreshPaths();
    // The test's folder goes first, so a fake there wins over an installed govlink. The old PATH
    // stays behind it because the scripts need ordinary tools such as mkdir, sleep, head and tr.
    qputenv("PATH", QByteArray(Bin.path().c_str()) + ":" + SavedPath);
  }
  // The environment belongs to the whole process, and one test sets PATH to a folder that does not
  // exist, so it is put back for the tests that follow.
  void TearDown() override { qputenv("PATH", SavedPath); }

  // The same folder the fake scripts reach through $XDG_DATA_HOME. The tests with the real govlink
  // put config.env here, and output.json is expected here in both kinds of test.
  fs::path DataFolder() const { return Home.data() / "Tervane" / "govlink"; }
  // A fake govlink in the test's folder on PATH.
  void Fake(const std::string &script) { MakeProgram(Bin.path() / "govlink", script); }
  // Returns shell text and runs nothing itself: the caller appends it to a fake's script, and the
  // result file appears when the script gets that far. The JSON stands in single quotes for the
  // shell, so the command name must not contain one. The output goes to the file, so nothing is
  // added to the log.
  static std::string WriteResult(const std::string &command)
  {
    return "d=\"$XDG_DATA_HOME/Tervane/govlink\"; mkdir -p \"$d\"; printf '%s' "
           "'{\"status\": \"ok\", \"error\": \"\", \"command\": \"" +
           command +
           "\", \"Data\": {\"Environment\": \"test\", \"FilePath\": \"/tmp/f\", "
           "\"Sessions\": [], \"TotalBytes\": 100}}' > \"$d/output.json\"\n";
  }
};

TEST_F(Runner, OutputReachesTheLogAndTheResultIsRead)
{
  // The last text printed has no newline, so it reaches the log only if the runner also passes on
  // an unfinished line when the output ends.
  Fake("echo \"line one\"\necho 'to stderr' >&2\nprintf 'no end'\n" + WriteResult("getsessions"));
  R.RunClientCommand({"getsessions"}, Log);
  // Fatal on purpose, because the next check indexes the first entry.
  ASSERT_FALSE(Log.isEmpty());
  EXPECT_EQ(Log[0], "> govlink getsessions");
  const QString all = Log.join("\n");
  EXPECT_TRUE(all.contains("line one")) << all.toStdString();
  EXPECT_TRUE(all.contains("to stderr")) << "standard error is merged";
  EXPECT_TRUE(all.contains("no end"));
  EXPECT_TRUE(R.Parser.Response.Success) << R.Parser.Response.Error.toStdString();
  EXPECT_EQ(R.Parser.Response.Command, "getsessions");
  EXPECT_FALSE(R.TimedOut());
}

TEST_F(Runner, ArgumentsArePassedAsTheyAreAndSecretsOnlyByEnvironment)
{
  // The fake writes what it received into these two files, so it can be checked without passing
  // through the log, where the secret must not appear.
  const fs::path args = Home.home() / "args", pin = Home.home() / "pin";
  // The brackets show where each argument begins and ends: an argument split at its blank would
  // give [/tmp/a][b;...] instead of one pair. The read succeeds only if standard input delivers a
  // line; at end of input it fails and the echo is skipped.
  Fake("for a in \"$@\"; do printf '[%s]' \"$a\"; done > '" + args.string() +
       "'\nprintf '%s' \"$KW_TEST_PIN\" > '" + pin.string() + "'\nread x && echo stdin-had-data\n" +
       WriteResult("installcert"));
  // The path holds a blank, a semicolon and a command substitution. If a shell stood between the
  // runner and govlink, it would split the argument or run the touch.
  const QStringList argv = {"installcert", "-c", "/tmp/a b;$(touch x)", "--pin-env",
                            "KW_TEST_PIN", "-p", "visible-by-mistake"};
  // The variable is handed over for the child beside the arguments; the arguments carry only its
  // name, which may appear in the log.
  R.RunClientCommand(argv, Log, 60000, {{"KW_TEST_PIN", "s3cret pin"}});
  EXPECT_EQ(kwtest::ReadFile(args), "[installcert][-c][/tmp/a b;$(touch x)][--pin-env]"
                                    "[KW_TEST_PIN][-p][visible-by-mistake]");
  EXPECT_EQ(kwtest::ReadFile(pin), "s3cret pin");
  const QString all = Log.join("\n");
  EXPECT_FALSE(all.contains("s3cret")) << all.toStdString();
  EXPECT_FALSE(all.contains("visible-by-mistake")) << "a -p value is masked in the log";
  EXPECT_FALSE(all.contains("stdin-had-data")) << "no standard input";
  // Quotes are added only for the log, around the argument that needs them. The mask is eight
  // asterisks whatever the length of the value, so it does not give the length away.
  EXPECT_EQ(Log[0], "> govlink installcert -c '/tmp/a b;$(touch x)' --pin-env KW_TEST_PIN -p "
                    "********");
  // In the joined form the option name stays readable and only the part after the equals sign is
  // masked.
  EXPECT_EQ(TKsefClientRunner::LogCommandLine({"login", "--pin=1234", "-i", "1"}),
            "govlink login --pin=******** -i 1");
  EXPECT_EQ(TKsefClientRunner::LogCommandLine({"login", "-p", "1234", "-i", "1"}),
            "govlink login -p ******** -i 1");
  // Whether -p is masked depends on the command: for login it is followed by a secret, for
  // downloadfile by a path.
  EXPECT_EQ(TKsefClientRunner::LogCommandLine({"downloadfile", "-u", "u", "-p", "/tmp/p.txt"}),
            "govlink downloadfile -u u -p /tmp/p.txt")
      << "the progress file is no secret";
}

TEST_F(Runner, ATimedOutChildAndWhatItStartedAreEnded)
{
  const fs::path pidFile = Home.home() / "grandchild.pid";
  // A child that starts a helper, then hangs; a late result would be written
  // after the time-out if anything survived it.
  Fake("(sleep 2; " + WriteResult("late") + ") &\necho $! > '" + pidFile.string() +
       "'\necho started\nexec sleep 30\n");
  // The limit is 400 ms while the fake sleeps for 30 seconds. The bound of 5000 ms lies well
  // between them: it allows for a slow machine, yet fails if the runner waits for the child to
  // finish.
  QElapsedTimer t;
  t.start();
  R.RunClientCommand({"getsessions"}, Log, 400);
  EXPECT_LT(t.elapsed(), 5000);
  EXPECT_TRUE(R.TimedOut());
  EXPECT_FALSE(R.Parser.Response.Success);
  EXPECT_TRUE(R.Parser.Response.Error.contains("Przekroczono limit czasu"))
      << R.Parser.Response.Error.toStdString();
  // The fake stored $!, the process id of its background subshell, so this is the grandchild and
  // not the process the runner started.
  const pid_t helper = std::stoi(kwtest::ReadFile(pidFile));
  // The helper was killed with its group; it may linger a moment as a zombie
  // of init, so wait briefly for it to vanish.
  bool gone = false;
  // Up to 50 tries with 20 ms between them, about one second in all. Signal 0 delivers nothing and
  // only asks whether the process exists. In /proc the state letter follows the name in
  // parentheses, so ") Z" marks a zombie, which counts as ended.
  for (int i = 0; i < 50 && !gone; ++i) {
    gone = ::kill(helper, 0) != 0 ||
           kwtest::ReadFile("/proc/" + std::to_string(helper) + "/stat").find(") Z") !=
               std::string::npos;
    if (!gone)
      ::usleep(20000);
  }
  EXPECT_TRUE(gone) << "the helper of a timed-out run still runs";
  EXPECT_FALSE(fs::exists(DataFolder() / "output.json"));
}

TEST_F(Runner, ASecondRunDuringARunIsRefused)
{
  const fs::path progress = Home.home() / "progress.txt";
  // The file is complete before the run starts and the fake never touches it, so every report must
  // be 50 of 100.
  kwtest::WriteFile(progress, "50\n100\n");
  // The pause keeps the run alive long enough for the progress file to be polled more than once;
  // the result is written only afterwards.
  Fake("sleep 0.4\n" + WriteResult("downloadfile"));
  R.ProgressFileName = QString::fromStdString(progress.string());
  int calls = 0;
  QString refusal;
  // The handler is called while the outer RunClientCommand is still at work, so the call inside it
  // really is a second run on the same object. Only the first report tries it.
  R.OnProgress = [&](int64_t done, int64_t total) {
    ++calls;
    EXPECT_EQ(done, 50);
    EXPECT_EQ(total, 100);
    if (calls == 1) {
      QStringList other;
      try {
        R.RunClientCommand({"getsessions"}, other);
      } catch (const Exception &e) {
        refusal = e.Message();
      }
      // The refused run has its own log, and it stays empty: the refusal comes before even the
      // command line is logged.
      EXPECT_TRUE(other.isEmpty());
    }
    // Thrown at every report. The later check for at least two calls therefore proves that polling
    // goes on after a handler has failed.
    throw std::runtime_error("a failing handler does not end the run");
  };
  R.RunClientCommand({"downloadfile"}, Log, TKsefClientRunner::DownloadTimeoutMs);
  EXPECT_GE(calls, 2);
  EXPECT_TRUE(refusal.contains(QString::fromUtf8("jest już wykonywane"))) << refusal.toStdString();
  EXPECT_TRUE(R.Parser.Response.Success);
  // The refused getsessions must not have reset or replaced the parser's response, which belongs
  // to the run in progress.
  EXPECT_EQ(R.Parser.Response.Command, "downloadfile") << "the download's result is its own";
  EXPECT_FALSE(R.Running());
}

TEST_F(Runner, AResultOfAnEarlierRunNeverCountsForThisOne)
{
  fs::create_directories(DataFolder());
  // The old result is a success for the same command, send, so comparing the command name alone
  // would not tell it from a fresh one.
  kwtest::WriteFile(DataFolder() / "output.json",
                    R"({"status": "ok", "error": "", "command": "send", "Data": {}})");
  Fake("echo 'Error: usage'\nexit 1\n");
  R.RunClientCommand({"send", "-f"}, Log);
  EXPECT_FALSE(R.Parser.Response.Success);
  // An empty status shows that nothing was taken from the old file, whose status is ok; the error
  // text comes from what the fake printed.
  EXPECT_EQ(R.Parser.Response.Status, "");
  EXPECT_EQ(R.Parser.Response.Error, "Error: usage");
}

// A run without a result is told by govlink's last words: its error output,
// else its last line; the missing file only when it said nothing.
TEST_F(Runner, ARunWithoutAResultSaysWhatGovlinkSaid)
{
  // The rows in turn: error output wins over normal output; a blank last line is skipped; a line
  // with only a dot is skipped too, even though that script exits with 0; a child ended by a
  // signal is reported as crashed; a silent one leaves only the message about the missing file.
  struct Case
  {
    std::string Script, Error;
  } cases[] = {
      {"echo 'Starting'\necho 'FATAL: secret service: no bus' >&2\nexit 1\n",
       "FATAL: secret service: no bus"},
      {"echo 'Starting'\necho 'Organization identifier (NIP) is required.'\necho\nexit 1\n",
       "Organization identifier (NIP) is required."},
      {"echo 'Starting'\necho .\n", "Starting"},
      {"kill -SEGV $$\n", "program govlink zakończył się awaryjnie."},
      {"exit 1\n", "Plik JSON nie istnieje: "},
  };
  for (const Case &c : cases) {
    Fake(c.Script);
    Log.clear();
    R.RunClientCommand({"installcert"}, Log);
    EXPECT_FALSE(R.Parser.Response.Success);
    // Compared by its beginning, because the message about the missing file goes on after the
    // fixed text.
    EXPECT_TRUE(R.Parser.Response.Error.startsWith(QString::fromStdString(c.Error)))
        << c.Script << R.Parser.Response.Error.toStdString();
  }
  // Both outputs reach the log.
  Fake(cases[0].Script);
  Log.clear();
  R.RunClientCommand({"installcert"}, Log);
  EXPECT_TRUE(Log.join("\n").contains("Starting")) << Log.join("|").toStdString();
  EXPECT_TRUE(Log.join("\n").contains("FATAL: secret service: no bus"));
  // The log holds both outputs together, while ErrorOutput keeps standard error apart, without the
  // "Starting" line. Trimming removes the newline that echo adds.
  EXPECT_EQ(R.ErrorOutput().trimmed(), "FATAL: secret service: no bus");
}

TEST_F(Runner, MultiByteCharactersCutBetweenChunksStayWhole)
{
  // 4095 letters, then "ż" (two bytes) across the 4096-byte boundary.
  Fake("head -c 4095 /dev/zero | tr '\\0' a\nprintf '\\305\\274 koniec\\n'\n" +
       WriteResult("getsessions"));
  R.RunClientCommand({"getsessions"}, Log);
  // The first entry is the command line and is left out. The rest is joined without a separator,
  // so the check does not depend on how the long line was divided into entries.
  const QString all = Log.mid(1).join("");
  EXPECT_TRUE(all.contains(QString::fromUtf8("aż koniec"))) << all.right(20).toStdString();
  // U+FFFD is what a decoder puts in place of broken bytes. The letter is the bytes C5 BC: C5 is
  // byte 4096 and BC is byte 4097, so decoding each 4096-byte chunk on its own would damage it.
  EXPECT_FALSE(all.contains(QChar(0xFFFD)));
}

TEST_F(Runner, ProgramIsFoundBesideTheProgramThenOnPathNeverInTheCurrentFolder)
{
  // The application folder starts without a govlink, while the PATH folder and the current folder
  // each have one. The path returned therefore tells which place was searched.
  kwtest::TempDir app, path1, cwd;
  MakeProgram(path1.path() / "govlink", "exit 0\n");
  MakeProgram(cwd.path() / "govlink", "exit 0\n");
  const QString a = QString::fromStdString(app.path().string());
  const QString p1 = QString::fromStdString(path1.path().string());
  const QString saved = QDir::currentPath();
  QDir::setCurrent(QString::fromStdString(cwd.path().string()));
  // The dot, the empty entry and the relative name are passed over although the current folder
  // holds a govlink; the absolute folder at the end supplies the result.
  EXPECT_EQ(TKsefClientRunner::FindGovlink(a, ".::govlink-rel:" + p1), p1 + "/govlink");
  EXPECT_EQ(TKsefClientRunner::FindGovlink(a, ".:"), "") << "the current folder is not searched";
  MakeProgram(app.path() / "govlink", "exit 0\n");
  // Now both places have one, and the application folder wins over PATH.
  EXPECT_EQ(TKsefClientRunner::FindGovlink(a, p1), a + "/govlink");
  // The current folder is shared by the whole process, and this one is temporary, so the old one
  // is restored before the test goes on.
  QDir::setCurrent(saved);

  // With no govlink to be found the program cannot be started, and that is reported by an
  // exception, not through the parser's response.
  qputenv("PATH", "/nonexistent");
  try {
    R.RunClientCommand({"init", "-e", "test"}, Log);
    // Without this line a run that throws nothing would pass unnoticed.
    ADD_FAILURE() << "no exception";
  } catch (const Exception &e) {
    EXPECT_TRUE(e.Message().startsWith(
        QString::fromUtf8("Błąd uruchamiania polecenia: govlink init -e test")))
        << e.what();
  }
  // The running mark must be cleared on the way out through the exception too, otherwise the next
  // run on this object would be refused.
  EXPECT_FALSE(R.Running());
}

TEST_F(Runner, ProgressFile)
{
  const fs::path p = Home.home() / "progress.txt";
  // Blanks and a carriage return around a number are ignored. A file with a single line counts as
  // 0 of 0, so a half-written file is not reported. A bad first number becomes 0 while the total
  // is kept. 5000000000 does not fit in 32 bits, and -1 is passed on unchanged.
  struct Case
  {
    const char *Content;
    int64_t Done, Total;
  } cases[] = {{"1024\n4096\n", 1024, 4096},
               {" 7 \r\n9\r\n", 7, 9},
               {"12\n", 0, 0},
               {"x\n10\n", 0, 10},
               {"5000000000\n-1\n", 5000000000, -1}};
  for (const Case &c : cases) {
    kwtest::WriteFile(p, c.Content);
    const TKsefProgress r = TKsefClientRunner::ReadProgressFile(QString::fromStdString(p.string()));
    EXPECT_EQ(r.Done, c.Done) << c.Content;
    EXPECT_EQ(r.Total, c.Total) << c.Content;
  }
  // A missing file reads as 0 of 0 and is no error, which matters because polling may begin before
  // govlink has written anything.
  const TKsefProgress none =
      TKsefClientRunner::ReadProgressFile(QString::fromStdString((Home.home() / "no").string()));
  EXPECT_EQ(none.Done, 0);
  EXPECT_EQ(none.Total, 0);
}

// The real govlink, run by the desktop's runner, against the KSeF stand-in.
TEST_F(Runner, RealGovlinkInitThenPublicKeys)
{
  KW_IN_PRIVATE_KEYRING();
  kwtest::StandIn ksef{"ksef.py", {.Tls = true}};
  fs::create_directories(Bin.path());
  // The real program is linked under the name the runner looks for, in the first folder on PATH,
  // so it is found the same way as a fake.
  fs::create_symlink(kwtest::ProgramPath("govlink"), Bin.path() / "govlink");
  fs::create_directories(DataFolder());
  kwtest::WriteFile(DataFolder() / "config.env",
                    "ENV=demo\nIDENTIFIER=1234567890\nKSEFURLTEST=" + ksef.BaseUrl() +
                        "/v2/\nXSDURL=" + ksef.BaseUrl() +
                        "/wzor/2025/06/25/13775/schemat.xsd\nCAFILE=" + ksef.CaFile() + "\n");

  R.RunClientCommand({"init", "-e", "test"}, Log);
  EXPECT_EQ(Log[0], "> govlink init -e test");
  ASSERT_TRUE(R.Parser.Response.Success) << R.Parser.Response.Error.toStdString() << "\n"
                                         << Log.join("\n").toStdString();
  EXPECT_EQ(R.Parser.Response.Command, "init");
  EXPECT_EQ(R.Parser.Response.Status, "ok");
  EXPECT_TRUE(Log.join("\n").contains("Public keys downloaded successfully"));
  // The desktop reads the same bytes the writer's golden file holds.
  EXPECT_EQ(kwtest::ReadFile(DataFolder() / "output.json"),
            kwtest::ReadFile(kwtest::DataDir() / "govlink" / "output-init.json"));

  Log.clear();
  R.RunClientCommand({"publickeys"}, Log);
  ASSERT_TRUE(R.Parser.Response.Success) << R.Parser.Response.Error.toStdString();
  EXPECT_EQ(R.Parser.Response.Command, "publickeys");
  EXPECT_EQ(kwtest::ReadFile(DataFolder() / "output.json"),
            kwtest::ReadFile(kwtest::DataDir() / "govlink" / "output-publickeys.json"));

  // A failing service: the handled error reaches the reader as govlink wrote it.
  kwtest::WriteFile(ksef.StateDir() / "scenario.json", R"({"publicKeysStatus": 400})");
  Log.clear();
  R.RunClientCommand({"publickeys"}, Log);
  EXPECT_FALSE(R.Parser.Response.Success);
  // The status is "error" and not empty: govlink did write a result here, unlike the runs that end
  // without one.
  EXPECT_EQ(R.Parser.Response.Status, "error");
  EXPECT_TRUE(R.Parser.Response.Error.startsWith("Cannot download public keys: "))
      << R.Parser.Response.Error.toStdString();
}

// govlink is always given less time than the runner waits, with room left
// to write and read its result.
TEST(RunnerLimits, GovlinkGetsLessThanTheWaitWithRoomToFinish)
{
  // The time held back in these rows is half the wait at 1000 and 2000 ms, a sixth at 6000 and
  // 12000 ms, and 5000 ms at 60000 ms. For example, a wait of 12000 leaves govlink 10000.
  const struct
  {
    uint32_t Wait, Govlink;
  } cases[] = {{1000, 500},    {2000, 1000},   {6000, 5000},
               {12000, 10000}, {60000, 55000}, {TKsefClientRunner::DownloadTimeoutMs, 595000}};
  for (const auto &c : cases)
    EXPECT_EQ(TKsefClientRunner::GovlinkTimeLimitMs(c.Wait), c.Govlink) << c.Wait;
}

// Every command the desktop sends ends by govlink's own limit, against a
// service that keeps it waiting, with govlink's own error and no kill. The
// runner's wait is far longer than the limit handed to govlink, so which of
// the two ends the run is fixed here, not by how fast the machine starts
// processes.
TEST_F(Runner, RealGovlinkEndsEachCommandBeforeTheRunnerGivesUp)
{
  KW_IN_PRIVATE_KEYRING();
  kwtest::StandIn ksef{"ksef.py", {.Tls = true}};
  kwtest::StandIn host("filehost.py");
  fs::create_symlink(kwtest::ProgramPath("govlink"), Bin.path() / "govlink");
  fs::create_directories(DataFolder());
  kwtest::WriteFile(DataFolder() / "config.env",
                    "ENV=test\nIDENTIFIER=1234567890\nKSEFURLTEST=" + ksef.BaseUrl() +
                        "/v2/\nXSDURL=" + ksef.BaseUrl() +
                        "/wzor/2025/06/25/13775/schemat.xsd\nCAFILE=" + ksef.CaFile() +
                        "\nAUTHPOLLINTERVAL=0.02\n");
  // Replaces the whole scenario, so passing "{}" also removes a delay set by an earlier case.
  auto scenario = [&](const std::string &json) {
    kwtest::WriteFile(ksef.StateDir() / "scenario.json", json);
  };
  const QString cert = QString::fromStdString((DataFolder() / "certs" / "cert.pem").string());
  const QString key = QString::fromStdString((DataFolder() / "certs" / "key.pem").string());
  const QStringList login = {"login", "-i", "1234567890", "-e", cert, "-k", key};
  // Long enough for any machine: the runner ends no run here by its wait.
  const uint32_t wait = 300000;
  // Sets govlink's own limit for one run and puts it back to 0 afterwards. The preparing runs
  // leave the second argument out, so the short limit applies only to the command under test.
  auto run = [&](const QStringList &args, uint32_t govlinkLimit = 0) {
    Log.clear();
    R.GovlinkLimitMs = govlinkLimit;
    R.RunClientCommand(args, Log, wait);
    R.GovlinkLimitMs = 0;
    return R.Parser.Response.Success;
  };
  // The order matters: logout first logs in with the certificate and key that the login case had
  // made by makecert. The delays of 40 seconds are far above the limit of 1000 ms and far below
  // the wait of 300000 ms, and a million unfinished polls cannot be used up within that limit.
  const struct
  {
    const char *Name;
    std::function<void()> Before; // the state the command meets
    QStringList Args;
    const char *Error;
  } cases[] = {
      {"init, public keys never come",
       [&] {
         scenario(R"({"replies": {"GET /v2/security/public-key-certificates":)"
                  R"( {"delaySeconds": 40}}})");
       },
       {"init", "-e", "test"},
       "the time given to this run has run out"},
      {"login, the verdict never comes",
       [&] {
         scenario("{}");
         ASSERT_TRUE(run({"init", "-e", "test"})) << Log.join("\n").toStdString();
         ASSERT_TRUE(run({"makecert"})) << Log.join("\n").toStdString();
         scenario(R"({"authPollsInProgress": 1000000})");
       },
       login, "authorization not completed within"},
      {"logout, the service does not answer",
       [&] {
         scenario("{}");
         ASSERT_TRUE(run(login)) << Log.join("\n").toStdString();
         scenario(R"({"replies": {"DELETE /v2/auth/sessions/current": {"delaySeconds": 40}}})");
       },
       {"logout"},
       "the time given to this run has run out"},
      {"download, the server stalls",
       [] {},
       {"downloadfile", "-u", QString::fromStdString(host.BaseUrl() + "/stall/100000"), "-o",
        QString::fromStdString((Home.home() / "update.bin").string())},
       "the time given to this run has run out"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.Name);
    // A failed ASSERT inside the lambda leaves only the lambda. This wrapper ends the test as
    // well, so the command is not run from a state that was never reached.
    ASSERT_NO_FATAL_FAILURE(c.Before());
    EXPECT_FALSE(run(c.Args, 1000));
    EXPECT_FALSE(R.TimedOut()) << "govlink ended by itself\n" << Log.join("\n").toStdString();
    EXPECT_EQ(R.Parser.Response.Status, "error");
    // The wait itself, or the request that was going on when it ended.
    const QString &error = R.Parser.Response.Error;
    EXPECT_TRUE(error.contains(c.Error) || error.contains("the time given to this run has run out"))
        << error.toStdString();
  }
  // The stalled download must leave nothing under the target name that could be taken for a
  // complete file.
  EXPECT_FALSE(fs::exists(Home.home() / "update.bin"));
  // A command that needs no service is done within the limit it is given.
  EXPECT_TRUE(run(
      {"makeqrcode", "-t", "x", "-o", QString::fromStdString((Home.home() / "qr.png").string())}))
      << Log.join("\n").toStdString();
}

// A real download: the progress file is polled while govlink writes it and
// the result names the file it saved.
TEST_F(Runner, RealGovlinkDownloadWithProgress)
{
  kwtest::StandIn host("filehost.py");
  fs::create_symlink(kwtest::ProgramPath("govlink"), Bin.path() / "govlink");
  fs::create_directories(DataFolder());
  kwtest::WriteFile(DataFolder() / "config.env", "ENV=test\nIDENTIFIER=1234567890\n");
  // The folder "update" is not created here, so the download succeeds only if govlink creates it.
  const fs::path out = Home.home() / "update" / "setup.bin";
  const fs::path progress = Home.home() / "progress.txt";
  // The same path goes to govlink after -p below: govlink writes the file and the runner polls it,
  // so both have to name one file.
  R.ProgressFileName = QString::fromStdString(progress.string());
  QList<QPair<int64_t, int64_t>> reports;
  R.OnProgress = [&](int64_t done, int64_t total) { reports.append({done, total}); };
  R.RunClientCommand({"downloadfile", "-u", QString::fromStdString(host.BaseUrl() + "/file/300000"),
                      "-o", QString::fromStdString(out.string()), "-p",
                      QString::fromStdString(progress.string())},
                     Log, TKsefClientRunner::DownloadTimeoutMs);
  ASSERT_TRUE(R.Parser.Response.Success) << R.Parser.Response.Error.toStdString() << "\n"
                                         << Log.join("\n").toStdString();
  EXPECT_EQ(R.Parser.Response.Command, "downloadfile");
  EXPECT_EQ(R.Parser.Response.DownloadResponse.FilePath, QString::fromStdString(out.string()));
  EXPECT_EQ(R.Parser.Response.DownloadResponse.SizeBytes, 300000);
  EXPECT_EQ(fs::file_size(out), 300000u);
  // With no reports the loop below would check nothing and still pass.
  ASSERT_FALSE(reports.isEmpty());
  for (const auto &[done, total] : reports) {
    // A poll before the first write gives 0 of 0. After that the total must be the full size and
    // the count must not exceed it: 1000 of 300000 passes, 10 of 0 does not.
    EXPECT_TRUE(total == 0 || total == 300000) << total;
    EXPECT_LE(done, total == 0 ? 0 : total);
  }
  // The progress file is still there after the run and holds the final count, even if the last
  // poll came before it was written.
  EXPECT_EQ(TKsefClientRunner::ReadProgressFile(R.ProgressFileName).Done, 300000);
}

} // namespace
