// Commands that reach the running main window: switches handed over by real
// second starts of the program, and shell macros sent over the same socket.
#include "platform/instancelink.h"
#include "platform/singleinstance.h"
#include "shell/applog.h"
#include "shell/cmdswitch.h"
#include "shell/ui/frmmain.h"
#include "shelltest.h"
#include "support/scriptedmessages.h"
#include "support/testenv.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QMessageBox>
#include <QProcess>
#include <QTimer>

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <sys/stat.h>
#include <thread>

namespace {

// The mutex and the socket name are both derived from this name. The real program run by
// SecondStart has to look for the same one, or it would not find this process.
const QString KName = QStringLiteral("TervaneKwotix3Running");

// Lets the test process play the running program: Start takes the instance name, shows the window
// and listens on the socket, then SecondStart and SendMacro act as its clients. What a command
// causes is read from three records: Factory.Made for the files opened, Printed for the print
// dialogs confirmed and Messages for the boxes the window would have shown.
class ShellCommandsTest : public kwtest::HomeTest
{
protected:
  ShellCommandsTest()
  {
    // The runtime folder belongs to this test and is closed to other users, as XDG_RUNTIME_DIR has
    // to be. Setting it in the environment passes it on to the processes SecondStart runs, so both
    // sides look in the same place.
    chmod(Runtime.path().c_str(), 0700);
    FOldRuntime = qgetenv("XDG_RUNTIME_DIR");
    qputenv("XDG_RUNTIME_DIR", QByteArray(Runtime.path().c_str()));
    SetFrmDokFactory(&Factory);
    Boxes.DefaultResult = mrCancel; // KSeF off
  }
  ~ShellCommandsTest() override
  {
    // The server goes first, so that no command can reach a window being destroyed. The window
    // goes before the factory it uses is withdrawn.
    Server.reset();
    W.reset();
    SetFrmDokFactory(nullptr);
    qputenv("XDG_RUNTIME_DIR", FOldRuntime);
  }

  // The window as the program runs it: holding the name, serving the socket.
  void Start(bool brokenDataFolder = false)
  {
    // A plain file where the data folder belongs keeps the database from being opened.
    if (brokenDataFolder)
      kwtest::WriteFile(Home.data() / "Tervane" / "Kwotix 3", "not a folder");
    Lock = CreateSingleInstanceMutex(KName);
    ASSERT_TRUE(Lock->Owned());
    W = std::make_unique<TfrmMain>();
    // A real message box would block the test until someone clicked it, so the hook has to be in
    // place before the start-up runs.
    W->MessageBoxHook = [this](const QString &text, QMessageBox::Icon) { Messages << text; };
    // Both print dialogs answer OK at once. The name is taken from the active window, so the
    // document being printed has to be the active one.
    for (const char *w : {"TfrmPrintSelect", "TfrmPrintSelect2"})
      W->RegisterWindow(w, [this](int) {
        Printed << W->ActiveFrmDok()->Dok()->FileName();
        return int(mrOk);
      });
    W->CheckWebsite = [] {};
    kwtest::ShowAndWaitForStartup(*W);
    Server = std::make_unique<TInstanceServer>();
    // Serving is set up after the start-up and before Listen, so the first client finds a window
    // ready to take its command.
    W->ServeInstanceLink(*Server);
    ASSERT_TRUE(Server->Listen(SingleInstanceServerName(KName)));
    // Drops what the start-up itself reported or made, so the tests see just the effects of their
    // commands.
    Messages.clear();
    Factory.Made.clear();
  }

  // A real second start from the work folder; ends once it handed over.
  void SecondStart(const QStringList &args)
  {
    QProcess p;
    p.setProgram(QString::fromStdString(kwtest::ProgramPath("kwotix3").string()));
    p.setArguments(args);
    p.setWorkingDirectory(Folder);
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start();
    ASSERT_TRUE(p.waitForStarted(10000));
    // This thread must keep handling events while the child runs, because the window that takes
    // the command lives here; a blocking wait would starve it. A child still running after 20
    // seconds fails the check below.
    QDeadlineTimer d(20000);
    while (p.state() != QProcess::NotRunning && !d.hasExpired())
      QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    ASSERT_EQ(p.state(), QProcess::NotRunning);
    EXPECT_EQ(p.exitCode(), 0) << p.readAll().toStdString();
    QCoreApplication::processEvents();
  }

  // Sends a macro from another thread while this one serves the window.
  bool SendMacro(const QStringList &lines, QString topic = TfrmMain::KDdeTopic,
                 QString *error = nullptr)
  {
    const TInstanceMacro m{TfrmMain::DdeServiceName(), topic, Folder, lines};
    // Both flags are written by the client thread and read here, hence atomic. err is a plain
    // string and is read after join, when the client can no longer write to it.
    std::atomic<bool> done = false, ok = false;
    QString err;
    std::thread client([&] {
      ok = SendMacroToRunningInstance(SingleInstanceServerName(KName), m, 10000, err);
      done = true;
    });
    // The 15 seconds exceed the client's own limit of 10, so the client should give up first and
    // join should not have to wait long.
    QDeadlineTimer d(15000);
    while (!done && !d.hasExpired())
      QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    client.join();
    QCoreApplication::processEvents();
    if (error)
      *error = err;
    return ok;
  }

  // Puts a file into the work folder and returns its full path. The content does not matter, as
  // the test factory uses the name alone; the file just has to exist.
  QString Write(const QString &name)
  {
    const QString path = Folder + "/" + name;
    kwtest::WriteFile(path.toStdString(), "x");
    return path;
  }

  kwtest::TempDir Runtime, Work;
  // Initialised from Work, so it must stay declared after it.
  QString Folder = QString::fromStdString(Work.path().string());
  QByteArray FOldRuntime;
  kwtest::ScriptedMessages Boxes;
  kwtest::TFileFactory Factory;
  std::unique_ptr<TSingleInstanceMutex> Lock;
  std::unique_ptr<TfrmMain> W;
  std::unique_ptr<TInstanceServer> Server;
  QStringList Messages, Printed;
};

TEST_F(ShellCommandsTest, SwitchesOfASecondStartOpenAndPrintRelativeToItsFolder)
{
  Start();
  const QString a = Write("a.kw3"), b = Write("faktura-2026 b.kw3");
  Boxes.Push(mrYes); // print although not made out
  // Two names are relative to the second start's folder, one of them with a space, and the full
  // paths are expected back. Files are made in the order of the switches, b before a. -PrintTo:x/y
  // makes nothing and raises no message.
  SecondStart({"-Print:" + QFileInfo(b).fileName(), "-Open:a.kw3", "-PrintTo:x/y"});
  EXPECT_EQ(Factory.Made, QStringList({b, a}));
  EXPECT_EQ(Printed, QStringList({b}));
  EXPECT_TRUE(Messages.isEmpty()) << Messages.join("\n").toStdString();

  // What is missing is named, for printing as for opening.
  SecondStart({"-Print:gone.kw3", "-Open:" + Folder + "/nothere.kw3"});
  EXPECT_EQ(Printed.size(), 1);
  EXPECT_EQ(
      Messages,
      QStringList({"Nie można wydrukować pliku \"" + Folder + "/gone.kw3\": plik nie istnieje.",
                   "Nie można otworzyć pliku \"" + Folder + "/nothere.kw3\": plik nie istnieje."}));
}

TEST_F(ShellCommandsTest, MacrosOpenAndPrintQuotedNamesAndAreLogged)
{
  Start();
  const QString a = Write("a b.kw3"), c = Write("c.kw3");
  Boxes.Push(mrYes);
  // One scripted answer is enough: two lines name c.kw3, yet it is made and printed once. [New]
  // and the line that is no macro add nothing to Made.
  ASSERT_TRUE(SendMacro({"[Open \"a b.kw3\"]", "[New]", "[PrintTo \"c.kw3\" \"lp0\"]",
                         "not a macro", "[print, \"" + c + "\"]"}));
  EXPECT_EQ(Factory.Made, QStringList({a, c}));
  EXPECT_EQ(Printed, QStringList({c}));
  EXPECT_TRUE(Messages.isEmpty()) << Messages.join("\n").toStdString();
  // Every line goes to the log as it came.
  for (const QString &line : {QString("[Open \"a b.kw3\"]"), QString("[New]"),
                              QString("not a macro"), "[print, \"" + c + "\"]"})
    EXPECT_TRUE(AppLog().Lines().contains(line)) << line.toStdString();

  ASSERT_TRUE(SendMacro({"[Open \"missing.kw3\"]"}));
  EXPECT_EQ(Messages, QStringList({"Nie można otworzyć pliku \"" + Folder +
                                   "/missing.kw3\": plik nie istnieje."}));

  // Another conversation is refused and runs nothing.
  QString error;
  EXPECT_FALSE(SendMacro({"[Open \"c.kw3\"]"}, "OtherTopic", &error));
  EXPECT_FALSE(error.isEmpty());
  // Still the two files of the first macro; neither the missing file nor the refused macro added
  // one.
  EXPECT_EQ(Factory.Made.size(), 2);
}

TEST_F(ShellCommandsTest, WithoutADatabaseFilesWaitTheUserIsToldAndTheyOpenOnceItConnects)
{
  Start(true);
  ASSERT_FALSE(W->Startup().Module().MainADConnection.Connected());
  const QString a = Write("a.kw3"), b = Write("b.kw3");
  SecondStart({"a.kw3"});
  ASSERT_TRUE(SendMacro({"[Print \"b.kw3\"]"}));
  EXPECT_TRUE(Factory.Made.isEmpty());
  EXPECT_EQ(Messages,
            QStringList({"Program nie jest połączony z bazą danych. Plik \"" + a +
                             "\" zostanie otwarty po połączeniu z bazą danych.",
                         "Program nie jest połączony z bazą danych. Plik \"" + b +
                             "\" zostanie otwarty i wydrukowany po połączeniu z bazą danych."}));

  // The user mends the data folder and connects through the manager.
  std::filesystem::remove(Home.data() / "Tervane" / "Kwotix 3");
  std::filesystem::create_directories(Home.data() / "Tervane" / "Kwotix 3");
  // Answers are used in the order pushed: connecting asks about KSeF first, the waiting print asks
  // afterwards.
  Boxes.Push(mrCancel); // KSeF off for the new database
  Boxes.Push(mrYes);    // print although not made out
  ASSERT_TRUE(W->Startup().OpenDatabase());
  // The waiting files need not be open yet when OpenDatabase returns, so events are run until both
  // have been made.
  QDeadlineTimer d(5000);
  while (Factory.Made.size() < 2 && !d.hasExpired())
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  EXPECT_EQ(Factory.Made, QStringList({a, b}));
  EXPECT_EQ(Printed, QStringList({b}));
  EXPECT_TRUE(W->FilesToTryOpen.isEmpty());
}

TEST_F(ShellCommandsTest, StartsThatComeWhileABoxIsOpenWaitForItAndAreToldInTurn)
{
  Start();
  QStringList whileOpen;
  QMessageBox box(QMessageBox::Information, "Kwotix 3", "Trwa praca.");
  // The timer fires inside the event loop of box.exec, so the 30 starts arrive while the box is
  // open. Each send has to succeed although the window may not report on it yet.
  QTimer::singleShot(0, &box, [&] {
    for (int i = 0; i < 30; ++i) {
      QString error;
      EXPECT_TRUE(SendToRunningInstance(
          SingleInstanceServerName(KName),
          MakeHandOverText({QStringLiteral("gone%1.kw3").arg(i)}, Folder), 5000, error))
          << error.toStdString();
    }
    // Events run for 300 ms with the box still open, which gives a message that comes too early
    // the chance to show before the copy is taken.
    QDeadlineTimer d(300);
    while (!d.hasExpired())
      QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    whileOpen = Messages;
    box.accept();
  });
  box.exec();
  QDeadlineTimer d(5000);
  while (Messages.size() < 30 && !d.hasExpired())
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  EXPECT_TRUE(whileOpen.isEmpty()) << whileOpen.join("\n").toStdString();
  // Stops on a wrong count, because the indexes below rely on it. gone0 at 0 and gone29 at 29 show
  // that the order of sending was kept.
  ASSERT_EQ(Messages.size(), 30);
  EXPECT_EQ(Messages[0],
            "Nie można otworzyć pliku \"" + Folder + "/gone0.kw3\": plik nie istnieje.");
  EXPECT_EQ(Messages[29],
            "Nie można otworzyć pliku \"" + Folder + "/gone29.kw3\": plik nie istnieje.");
}

} // namespace
