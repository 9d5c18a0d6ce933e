/*
 * Runs the main window through whole program starts and ends and checks what each leaves behind in
 * boxes, documents, settings and backups. The fixture replaces the window's dialogs, website check
 * and KSeF calls with recorders, shows the window and returns once its start-up has ended.
 * Scripted answers therefore have to be pushed before Start, since the questions come while it
 * runs. Closing the window and calling Start again in the same home folder gives a later start on
 * the stored settings and database. The last suite closes the window in the middle of a question
 * and then reopens the database to see what was kept.
 */
#include "core/datetimeconv.h"
#include "core/dbsettingsmanager.h"
#include "core/settings.h"
#include "core/user.h"
#include "documents/dokument.h"
#include "shell/appstartup.h"
#include "shell/ui/customfrmdok.h"
#include "shell/ui/frmaboutbox.h"
#include "shell/ui/frmmain.h"
#include "shelltest.h"
#include "support/screenshot.h"
#include "support/scriptedmessages.h"
#include "support/testenv.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTimer>

#include <gtest/gtest.h>

#include <memory>

namespace {

// Owns one window at a time together with the records its hooks fill. The records belong to the
// fixture and outlive the window, so a test that starts twice has to clear what it does not want
// to count again.
class StartupTest : public kwtest::HomeTest
{
protected:
  StartupTest() { SetFrmDokFactory(&Factory); }
  ~StartupTest() override
  {
    // The window goes before the factory it uses is withdrawn. The logged-in user is not part of
    // the window, so it is logged out here to keep it from reaching the next test.
    W.reset();
    SetFrmDokFactory(nullptr);
    CurrentUser().Logout();
  }

  TfrmMain &Start(const QStringList &commandLine = {})
  {
    // The start-up runs when the window is first shown, so the command line and the hooks must be
    // set between construction and ShowAndWaitForStartup.
    W = std::make_unique<TfrmMain>();
    W->CommandLine = commandLine;
    W->MessageBoxHook = [this](const QString &text, QMessageBox::Icon) { Messages << text; };
    // Records the tag and answers Cancel, so the new-document dialog is counted without a document
    // being made.
    W->RegisterWindow("TfrmNewDok", [this](int tag) {
      NewDokTags << tag;
      return int(mrCancel);
    });
    W->Ksef.TaskInit = [this](const QString &env) { Inits << env; };
    W->CheckWebsite = [this] { ++Checks; };
    W->KsefLogout = [this] { ++Logouts; };
    if (Day.isValid())
      W->Today = [this] { return Day; };
    kwtest::ShowAndWaitForStartup(*W);
    return *W;
  }
  void Stop()
  {
    // Closing first runs the work of a program end, such as the KSeF logout and the backup check;
    // destroying the window comes after.
    W->close();
    W.reset();
  }
  // Lets the version-check timer fire at once.
  void FireTimer()
  {
    // Checks the real interval of 5000 ms, then restarts the timer with 1 ms so the test need not
    // wait for it. The check must run exactly once and leave the timer stopped.
    QTimer *t = W->WebsiteTimer();
    ASSERT_TRUE(t->isActive());
    EXPECT_EQ(t->interval(), 5000);
    const int before = Checks;
    t->start(1);
    QDeadlineTimer d(5000);
    while (Checks == before && !d.hasExpired())
      QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    EXPECT_EQ(Checks, before + 1);
    EXPECT_FALSE(t->isActive());
  }
  // Belongs to the current window's start-up, so the reference must not be kept across Stop or
  // W.reset.
  TDBSettings &Db() { return *W->Startup().Settings().DbMain(); }
  QString DataFolder() const
  {
    return QString::fromStdString((Home.data() / "Tervane" / "Kwotix 3").string());
  }

  kwtest::ScriptedMessages Boxes;
  kwtest::TFileFactory Factory;
  std::unique_ptr<TfrmMain> W;
  QStringList Messages, Inits;
  QList<int> NewDokTags;
  int Checks = 0, Logouts = 0;
  QDate Day; // today for the program (invalid: the real one)
  kwtest::TempDir Dir;
  // Initialised from Dir, so it must stay declared after it.
  QString Folder = QString::fromStdString(Dir.path().string());
};

TEST_F(StartupTest, FirstStartAsksForTheEnvironmentLogsInAndOpensTheNewDocumentDialog)
{
  // No to the environment question chooses pre-production: the database then holds "DEMO" and the
  // KSeF task is started with "demo".
  Boxes.Push(mrNo); // pre-production
  Start();
  ASSERT_TRUE(W->Startup().Module().MainADConnection.Connected());
  EXPECT_TRUE(Messages.isEmpty()) << Messages.join("\n").toStdString();
  ASSERT_FALSE(Boxes.Shown.empty());
  EXPECT_EQ(Boxes.Shown[0].Caption, "Wybór środowiska KSeF");
  EXPECT_EQ(Db().GetString("KsefEnvironment"), "DEMO");
  EXPECT_EQ(Inits, QStringList({"demo"}));
  EXPECT_TRUE(CurrentUser().IsLogged());
  EXPECT_EQ(NewDokTags, QList<int>({-1}));
  EXPECT_TRUE(Db().GetBoolean("NewDbFirstRun"));
  EXPECT_FALSE(W->AboutBox()->isVisible()) << "the splash window closed";
  auto &reg = W->Startup().Settings().RegMain();
  EXPECT_TRUE(reg.Exists("ImportedKW2DbfBase"));
  EXPECT_TRUE(reg.Exists("ImportedKW2AnyDacBase"));
  kwtest::SaveScreenshot(W.get(), "startup-first-start");
  // Five seconds later the environment is checked again, then the version.
  FireTimer();
  Stop();
  EXPECT_TRUE(QFileInfo::exists(DataFolder() + "/applog.txt"));
  // This test never sets KsefLogoutAtEnd, and closing logs nothing out; the backup test sets it
  // and expects one logout for each close.
  EXPECT_EQ(Logouts, 0);
}

TEST_F(StartupTest, LaterStartOpensTheCommandLineFilesInsteadOfAnEmptyDocument)
{
  Boxes.DefaultResult = mrCancel; // KSeF off
  Start();
  // Saved before Stop so that the following starts find it. It makes a start without files open a
  // new document, which the third start here shows; the second has files and makes none.
  Db().SetBoolean("ItfAutoCreateNewDok", true);
  Db().Save();
  Stop();
  NewDokTags.clear();
  const QString a = Folder + "/a.kw3", b = Folder + "/b.kw3";
  kwtest::WriteFile(a.toStdString(), "x");
  kwtest::WriteFile(b.toStdString(), "x");

  // Relative names on the command line are resolved against the current folder, so it is changed
  // for this start and put back at once.
  const QString cwd = QDir::currentPath();
  QDir::setCurrent(Folder);
  // Covers a bare relative name, a switch with a full path, a missing file and an unknown switch.
  // The missing file gives the one message; -flag is passed over in silence.
  Start({"a.kw3", "-Open:" + b, "missing.kw3", "-flag"});
  QDir::setCurrent(cwd);
  EXPECT_TRUE(NewDokTags.isEmpty()) << "not the first start";
  // Taken last first, so the first file given is opened last and active.
  EXPECT_EQ(Factory.Made, QStringList({b, a}));
  ASSERT_NE(W->ActiveFrmDok(), nullptr);
  EXPECT_EQ(W->ActiveFrmDok()->Dok()->FileName(), a);
  ASSERT_EQ(Messages.size(), 1) << Messages.join("\n").toStdString();
  EXPECT_EQ(Messages[0],
            "Nie można otworzyć pliku \"" + Folder + "/missing.kw3\": plik nie istnieje.");
  Stop();

  Factory.Made.clear();
  Start();
  EXPECT_EQ(Factory.Made, QStringList({"new"}));
}

TEST_F(StartupTest, HandOverOpensEveryFileAndToldWhatCannotBeOpened)
{
  Boxes.DefaultResult = mrCancel;
  Start();
  Factory.Made.clear();
  Messages.clear();
  const QString a = Folder + "/a.kw3";
  kwtest::WriteFile(a.toStdString(), "x");
  // The text is a list of items, each ended by a zero character. The bare name is opened, the
  // missing file is reported in the words for printing, and -New:x has no effect.
  W->HandOverReceived(a + QChar(0) + "-Print:" + Folder + "/gone.kw3" + QChar(0) + "-New:x" +
                      QChar(0));
  EXPECT_EQ(Factory.Made, QStringList({a}));
  ASSERT_EQ(Messages.size(), 1);
  EXPECT_EQ(Messages[0],
            "Nie można wydrukować pliku \"" + Folder + "/gone.kw3\": plik nie istnieje.");

  // Opening it again asks; No keeps the window, Yes reloads it.
  Boxes.Push(mrNo);
  EXPECT_FALSE(W->OpenDocFile(a));
  EXPECT_EQ(Factory.Made.size(), 1);
  W->ActiveFrmDok()->Dok()->SetModified(true);
  Boxes.Push(mrYes);
  EXPECT_TRUE(W->OpenDocFile(a));
  QCoreApplication::processEvents();
  // The file was made a second time, yet one window remains: the reloaded document took the place
  // of the old one, even though that was marked as modified.
  EXPECT_EQ(Factory.Made, QStringList({a, a}));
  EXPECT_EQ(W->DocumentWindows().size(), 1);
}

TEST_F(StartupTest, DatabaseThatCannotBeOpenedLeavesTheProgramRunningWithItsTimer)
{
  // A plain file in place of the data folder makes opening the database fail.
  kwtest::WriteFile(Home.data() / "Tervane" / "Kwotix 3", "not a folder");
  const QString a = Folder + "/a.kw3";
  kwtest::WriteFile(a.toStdString(), "x");
  Start({a});
  EXPECT_FALSE(W->Startup().Module().MainADConnection.Connected());
  ASSERT_GE(Messages.size(), 1);
  EXPECT_TRUE(Messages[0].startsWith("Nie udało się otworzyć bazy danych."))
      << Messages[0].toStdString();
  EXPECT_TRUE(Factory.Made.isEmpty()) << "the command line waits for a database";
  ASSERT_EQ(Messages.size(), 2);
  EXPECT_EQ(Messages[1], "Program nie jest połączony z bazą danych. Pliki zostaną otwarte po "
                         "połączeniu z bazą danych:\r\n" +
                             a);
  EXPECT_TRUE(NewDokTags.isEmpty());
  EXPECT_FALSE(W->AboutBox()->isVisible());
  FireTimer();
  // A file handed over now waits for the database too, once.
  W->HandOverReceived("-Print:" + a + QChar(0));
  EXPECT_TRUE(Factory.Made.isEmpty());
  // The file was already waiting to be opened from the command line. Asking to print it leaves a
  // single entry, now with the print flag true, rather than a second one.
  EXPECT_EQ(W->FilesToTryOpen, (QList<QPair<QString, bool>>{{a, true}}));
}

TEST_F(StartupTest, ClosingOffersABackupWhenTheLastIsOlderThanTheInterval)
{
  Boxes.DefaultResult = mrCancel;
  struct Case
  {
    int Interval;
    int DaysAgo;
    bool Asked;
  };
  // The backup is offered when its age exceeds the interval: with 3 days, 4 days ago asks and
  // exactly 3 does not. An interval of 0 turns the offer off, even after 400 days.
  for (const Case c : {Case{3, 4, true}, Case{3, 3, false}, Case{0, 400, false}}) {
    Start();
    W->Startup().Settings().RegMain().SetBoolean("KsefLogoutAtEnd", true);
    ProgramSettings()->DbfRestrInterval = c.Interval;
    ProgramSettings()->DoNotAskForDbfRestructure = false;
    Db().SetDateTime("LastDbBackupDate", kwdt::FromQDate(QDate::currentDate().addDays(-c.DaysAgo)));
    Db().Save();
    int backups = 0;
    W->MakeDbBackup = [&] { ++backups; };
    // The start-up may have shown boxes of its own, so the list is emptied to hold just those of
    // the close.
    Boxes.Shown.clear();
    // Pushed just where the question is expected; an answer left unused would go to some box of
    // the next pass.
    if (c.Asked)
      Boxes.Push(mrYes);
    Logouts = 0;
    W->close();
    EXPECT_EQ(Logouts, 1);
    const bool asked = !Boxes.Shown.empty() &&
                       Boxes.Shown.back().Msg.startsWith("Zalecane jest aby co pewien czas");
    EXPECT_EQ(asked, c.Asked) << c.Interval << " " << c.DaysAgo;
    EXPECT_EQ(backups, c.Asked ? 1 : 0);
    W.reset();
  }
}

TEST_F(StartupTest, TheDefaultBackupCopiesTheDatabaseWithoutAsking)
{
  Boxes.DefaultResult = mrCancel;
  Start();
  ProgramSettings()->DbfRestrInterval = 3;
  // With this set the backup is made without a question. MakeDbBackup is not replaced here, so the
  // window's own backup runs and has to leave one copy.
  ProgramSettings()->DoNotAskForDbfRestructure = true;
  Db().SetDateTime("LastDbBackupDate", kwdt::FromQDate(QDate::currentDate().addDays(-10)));
  Db().Save();
  Boxes.Shown.clear();
  W->close();
  // The streamed text is evaluated only when the check fails, that is when Shown has a first
  // element.
  EXPECT_TRUE(Boxes.Shown.empty()) << Boxes.Shown.front().Msg.toStdString();
  const QStringList copies =
      QDir(DataFolder() + "/data/kopie_zap").entryList({"*.sqlite"}, QDir::Files);
  EXPECT_EQ(copies.size(), 1) << copies.join(",").toStdString();
  W.reset();
  // The date of that backup is stored: the next end asks nothing.
  Start();
  EXPECT_GE(Db().GetDateTime("LastDbBackupDate"), kwdt::Today());
}

// The window closed while a KSeF question is open (the session ending, the
// program quit from outside the box): the database closes with it, the
// answer that comes afterwards changes nothing, and the start-up goes no
// further. Each question of the environment, the start date and the move to
// production in turn.
struct KsefCloseCase
{
  const char *Question; // the first words of the box during which the window closes
  const char *Before;   // the environment of the database at the start ("": a new one)
  QDate Today;
  std::vector<int> Answers; // up to that box, which is answered after the close
  const char *Env;          // the environment stored afterwards
  QDate Start;              // the production start stored (invalid: none)
  int Backups;              // backups made
  // Lets the test framework name a case by its question instead of dumping its bytes.
  friend void PrintTo(const KsefCloseCase &c, std::ostream *os) { *os << c.Question; }
};

class KsefQuestionCloseTest : public StartupTest, public testing::WithParamInterface<KsefCloseCase>
{
};

TEST_P(KsefQuestionCloseTest, ClosingTheWindowDuringTheQuestionEndsTheStartupAndKeepsTheDatabase)
{
  const KsefCloseCase &c = GetParam();
  // For a case with an environment, the database is made beforehand and released at the end of
  // this block, before the window opens it. With "" nothing is prepared, so the start meets a new
  // database.
  if (*c.Before) {
    const auto s = kwtest::StartWithDatabase();
    s->Settings().DbMain()->SetString("KsefEnvironment", c.Before);
    s->Settings().DbMain()->Save();
  }
  Day = c.Today;
  for (int a : c.Answers)
    Boxes.Push(a);
  Boxes.DefaultResult = mrNo;
  size_t closedAt = 0;
  // Closes the window from inside the box, once, at the first one whose text starts as the case
  // says. That box is already in Shown by then, so closedAt is also the index of the first box
  // after it.
  Boxes.WhileShown = [&](const TMessageDlgRequest &r) {
    if (closedAt == 0 && r.Msg.startsWith(QString::fromUtf8(c.Question))) {
      closedAt = Boxes.Shown.size();
      W->close();
    }
  };
  Start();
  ASSERT_GT(closedAt, 0u) << "the question was asked";
  EXPECT_FALSE(W->isVisible());
  EXPECT_FALSE(W->Startup().Module().MainADConnection.Connected());
  // Nothing after the question: no other KSeF question, no error, no
  // console task, no new document.
  for (size_t i = closedAt; i < Boxes.Shown.size(); ++i) {
    const TMessageDlgRequest &b = Boxes.Shown[i];
    EXPECT_FALSE(b.Caption == TKsefEnvironment::KTitleEnv ||
                 b.Caption == TKsefEnvironment::KTitleDate ||
                 b.Caption == TKsefEnvironment::KTitleSwitch || b.DlgType == TMsgDlgType::mtError ||
                 b.Msg.startsWith("Wystąpił błąd"))
        << b.Msg.toStdString();
  }
  EXPECT_TRUE(Inits.isEmpty());
  EXPECT_TRUE(NewDokTags.isEmpty());
  EXPECT_FALSE(W->WebsiteTimer()->isActive());
  // The function refers to the local closedAt, while Boxes outlives this test body, so it is
  // removed before anything else can call it.
  Boxes.WhileShown = nullptr;
  W.reset();

  // A fresh start-up reads the settings back from disk, which proves they were stored; it also
  // fails on any message while opening.
  const auto s = kwtest::StartWithDatabase();
  TDBSettings &db = *s->Settings().DbMain();
  EXPECT_EQ(db.GetString("KsefEnvironment"), c.Env);
  EXPECT_TRUE(db.GetBoolean("KsefEnable"));
  const double start = db.GetDateTime("KsefProdStartDate");
  // A stored value of 0 means no date and becomes the invalid QDate that {} stands for in the
  // cases.
  EXPECT_EQ(start == 0 ? QDate() : kwdt::ToQDate(start), c.Start);
  const QDir backups(DataFolder() + "/data/kopie_zap");
  EXPECT_EQ(backups.entryList(QDir::Files).size(), c.Backups);
}

// One case for each box at which the start-up can be cut short. At the date question the
// environment is already answered, so PROD stays, with 10 March 2026 giving a start on 1 April.
// Agreeing to the move to production still leaves DEMO if the window closes. In the last case the
// close comes one box later, after that agreement: one backup exists, but the environment is still
// DEMO.
INSTANTIATE_TEST_SUITE_P(
    EachQuestion, KsefQuestionCloseTest,
    testing::Values(
        KsefCloseCase{"Nie wybrano środowiska KSeF", "", {2026, 12, 16}, {mrYes}, "", {}, 0},
        KsefCloseCase{
            "Nie określono daty", "", {2026, 3, 10}, {mrYes, mrYes}, "PROD", {2026, 4, 1}, 0},
        KsefCloseCase{
            "Aktualnie program jest ustawiony", "DEMO", {2026, 12, 16}, {mrYes}, "DEMO", {}, 0},
        KsefCloseCase{"Przed wyczyszczeniem bazy danych",
                      "DEMO",
                      {2026, 12, 16},
                      {mrYes, mrOk},
                      "DEMO",
                      {},
                      1}));

} // namespace
