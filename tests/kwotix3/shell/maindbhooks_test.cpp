#include "core/exception.h"
#include "core/user.h"
#include "shell/ksefenvironment.h"
#include "shell/maindbhooks.h"
#include "shelltest.h"
#include "support/scriptedmessages.h"
#include "support/testenv.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

namespace {

class MainDbHooksTest : public kwtest::HomeTest
{
protected:
  ~MainDbHooksTest() override { CurrentUser().Logout(); }
  kwtest::ScriptedMessages Boxes;
  std::unique_ptr<TAppStartup> S = kwtest::StartWithDatabase();
  TKsefEnvironment Ksef;
  TMainDbHooks Hooks{S->Module(), S->AppData(), S->Settings(), Ksef};
  kwtest::TempDir Dir;
  QString Folder = QString::fromStdString(Dir.path().string());

  QString Write(const QString &name, const QByteArray &content)
  {
    const QString path = QDir(Folder).filePath(name);
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(content);
    return path;
  }
  static QByteArray Read(const QString &path)
  {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
  }
  // Reopens the main database with the hooks in place.
  void Reopen()
  {
    TAnyDacModule &m = S->Module();
    m.CloseDatabase(m.MainADConnection);
    m.OpenDatabase(m.MainADConnection);
  }
};

TEST_F(MainDbHooksTest, AServerDumpBecomesANumberedArchiveHoldingItUnderTheSameName)
{
  const QByteArray dump = "INSERT INTO `towar` VALUES (1,'a');\n";
  QString file = Write("2026-01-05_srv-db.sql", dump);
  Hooks.BackupMade("MySQL", file);
  EXPECT_EQ(file, QDir(Folder).filePath("2026-01-05_srv-db.zip"));
  EXPECT_FALSE(QFileInfo::exists(QDir(Folder).filePath("2026-01-05_srv-db.sql")));

  QString second = Write("2026-01-05_srv-db.sql", dump + "-- 2\n");
  Hooks.BackupMade("MySQL", second);
  EXPECT_EQ(second, QDir(Folder).filePath("2026-01-05_srv-db(0).zip"));
  EXPECT_EQ(QDir(Folder).entryList(QDir::Files),
            QStringList({"2026-01-05_srv-db(0).zip", "2026-01-05_srv-db.zip"}));

  // Restoring one extracts the dump beside it and removes it afterwards.
  Hooks.SelectDbBackup = [&](const QString &driver, const QString &folder) {
    EXPECT_EQ(driver, "MySQL");
    EXPECT_EQ(folder, Folder);
    return second;
  };
  QString restore = Folder;
  Hooks.BeforeRestore("MySQL", restore);
  EXPECT_EQ(restore, QDir(Folder).filePath("2026-01-05_srv-db(0).sql"));
  EXPECT_EQ(Read(restore), dump + "-- 2\n");
  Hooks.AfterRestore("MySQL", restore);
  EXPECT_FALSE(QFileInfo::exists(restore));
  EXPECT_TRUE(QFileInfo::exists(second));

  // A SQLite backup is a copy of the file and stays as it is.
  QString copy = Write("2026-01-05_kwotix3.sqlite", "SQLite format 3");
  const QString before = copy;
  Hooks.BackupMade("SQLite", copy);
  EXPECT_EQ(copy, before);
  EXPECT_TRUE(QFileInfo::exists(copy));
}

TEST_F(MainDbHooksTest, ArchivesThatDoNotReadAreReportedWithTheirName)
{
  const QString notZip = Write("broken.zip", "not an archive");
  try {
    TMainDbHooks::ExtractFileFromZip(notZip, QDir(Folder).filePath("broken.sql"));
    ADD_FAILURE() << "no error";
  } catch (const Exception &e) {
    EXPECT_TRUE(e.Message().startsWith("Wystąpił błąd podczas dekompresowania pliku " + notZip +
                                       ". Treść błędu:\r\n"))
        << e.Message().toStdString();
  }
  EXPECT_FALSE(QFileInfo::exists(QDir(Folder).filePath("broken.sql")));
  // An archive without the entry asked for.
  const QString src = Write("other.sql", "x");
  const QString zip = QDir(Folder).filePath("other.zip");
  TMainDbHooks::CompressFileToZip(src, zip);
  EXPECT_THROW(TMainDbHooks::ExtractFileFromZip(zip, QDir(Folder).filePath("missing.sql")),
               Exception);
  EXPECT_THROW(TMainDbHooks::CompressFileToZip(QDir(Folder).filePath("nothing.sql"), zip),
               Exception);
  // The failed attempt left the earlier archive as it was.
  TMainDbHooks::ExtractFileFromZip(zip, QDir(Folder).filePath("other.sql"));
  EXPECT_EQ(Read(QDir(Folder).filePath("other.sql")), "x");
}

TEST_F(MainDbHooksTest, OpeningLogsUserOneInAndAsksForHisPasswordWhenHeHasOne)
{
  Hooks.Attach();
  int asked = 0;
  QString answer;
  bool give = true;
  Hooks.AskPassword = [&](QString &p) {
    ++asked;
    p = answer;
    return give;
  };
  Reopen();
  EXPECT_TRUE(CurrentUser().IsLogged());
  EXPECT_EQ(CurrentUser().UserId(), 1);
  EXPECT_EQ(asked, 0);
  EXPECT_TRUE(S->AppData().adtVat.Active()) << "static datasets open";
  TDbConnection &c = S->Module().MainADConnection;
  c.ExecSQL("update `user` set pass=:p where user_id=1", {{"p", TUser::HashPassword("tajne")}});

  answer = "złe";
  Reopen();
  EXPECT_EQ(asked, 1);
  EXPECT_FALSE(CurrentUser().IsLogged());
  EXPECT_FALSE(S->AppData().adtVat.Active());

  give = false;
  Reopen();
  EXPECT_EQ(asked, 2);
  EXPECT_FALSE(CurrentUser().IsLogged());

  give = true;
  answer = "tajne";
  Reopen();
  EXPECT_EQ(asked, 3);
  EXPECT_TRUE(CurrentUser().IsLogged());
  // Closing logs out and ends the database's first run.
  S->Module().CloseDatabase(c);
  EXPECT_FALSE(CurrentUser().IsLogged());
}

TEST_F(MainDbHooksTest, ProgressWindowFollowsTheManagersPhases)
{
  QList<TDbProgressView> seen;
  Hooks.ShowProgress = [&](const TDbProgressView &v) { seen << v; };
  Hooks.DbProgress(nullptr, pkDataMove, ppPreparing, "");
  Hooks.DbProgress(nullptr, pkDataMove, ppStageBegin, "towar");
  Hooks.DbProgress(nullptr, pkDataMove, ppStageEnd, "towar");
  Hooks.DbProgress(nullptr, pkScriptImport, ppUnpreparing, "");
  ASSERT_EQ(seen.size(), 4);
  EXPECT_EQ(seen[0].Caption, "Replikacja bazy danych");
  EXPECT_EQ(seen[0].Label, "Trwa przygotowanie replikacji.");
  EXPECT_TRUE(seen[0].Visible);
  EXPECT_EQ(seen[1].Label, "Replikacja tabeli: towar");
  EXPECT_EQ(seen[2].Label, "Replikacja tabeli zakończona: towar");
  EXPECT_EQ(seen[2].Position, seen[2].Maximum);
  EXPECT_EQ(seen[3].Label, "Import danych zakończony.");
  EXPECT_FALSE(seen[3].Visible);
}

TEST_F(MainDbHooksTest, ReopeningShowsTheIndexRebuildButChecksTheFileOnlyOncePerRun)
{
  Boxes.DefaultResult = mrCancel; // KSeF off
  Hooks.Attach();
  QStringList seen;
  Hooks.ShowProgress = [&](const TDbProgressView &v) {
    const QString s = v.Visible ? v.Caption + ": " + v.Label : QString("(hidden)");
    if (seen.isEmpty() || seen.last() != s)
      seen << s;
  };
  Reopen();
  EXPECT_EQ(seen, QStringList({"Otwieranie bazy danych: Trwa odbudowa indeksów bazy danych.",
                               "(hidden)"}));
  Hooks.Detach();
}

} // namespace
