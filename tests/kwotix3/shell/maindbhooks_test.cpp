/*
 * Exercises the hooks around the main database: packing server dumps into archives and unpacking
 * them for a restore, logging the user in when the database opens, and turning progress events
 * into what the progress window shows. The fixture starts the program on a fresh SQLite database
 * and builds the hooks over its module, but they react to openings only after Attach. The backup
 * tests call the hooks directly, passing a path by reference that the hook replaces with the file
 * to use next. BeforeRestore and AfterRestore form a pair, the second removing what the first
 * extracted. Dialogs are replaced by lambdas that the tests assign.
 */
#include "core/exception.h"
#include "core/ui/frmdbbackup.h"
#include "core/user.h"
#include "shell/ksefenvironment.h"
#include "shell/maindbhooks.h"
#include "shelltest.h"
#include "support/scriptedmessages.h"
#include "support/testenv.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QListWidget>
#include <QPushButton>

#include <zip.h>

#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

namespace {

class MainDbHooksTest : public kwtest::HomeTest
{
protected:
  // The current user is shared by the whole process, so a login must not reach the next test.
  ~MainDbHooksTest() override { CurrentUser().Logout(); }
  kwtest::ScriptedMessages Boxes;
  // The order of the members matters: Hooks is built from S and Ksef and so has to follow them,
  // and Folder has to follow Dir.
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
  // A file that cannot be opened reads as empty, so comparing with a non-empty content also proves
  // that the file exists.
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
  // The path goes in as the dump's and comes back as the archive's; the dump itself is removed
  // once packed.
  Hooks.BackupMade("MySQL", file);
  EXPECT_EQ(file, QDir(Folder).filePath("2026-01-05_srv-db.zip"));
  EXPECT_FALSE(QFileInfo::exists(QDir(Folder).filePath("2026-01-05_srv-db.sql")));

  // The same dump name again, while its archive already exists: a number goes before the
  // extension, giving "2026-01-05_srv-db(0).zip", and the first archive is kept.
  QString second = Write("2026-01-05_srv-db.sql", dump + "-- 2\n");
  Hooks.BackupMade("MySQL", second);
  EXPECT_EQ(second, QDir(Folder).filePath("2026-01-05_srv-db(0).zip"));
  // The listing is sorted by name, and "(" comes before ".", so the numbered archive stands first.
  EXPECT_EQ(QDir(Folder).entryList(QDir::Files),
            QStringList({"2026-01-05_srv-db(0).zip", "2026-01-05_srv-db.zip"}));

  // Restoring one extracts the dump beside it and removes it afterwards.
  Hooks.SelectDbBackup = [&](const QString &driver, const QString &folder) {
    EXPECT_EQ(driver, "MySQL");
    EXPECT_EQ(folder, Folder);
    return second;
  };
  // In goes the backups folder, out comes the extracted dump that the restore is to read.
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
    // Only the beginning is compared, as the text after it describes the reading error itself.
    EXPECT_TRUE(e.Message().startsWith("Wystąpił błąd podczas dekompresowania pliku " + notZip +
                                       ". Treść błędu:\r\n"))
        << e.Message().toStdString();
  }
  // A failed extraction must not leave a partial dump that could be taken for a good one.
  EXPECT_FALSE(QFileInfo::exists(QDir(Folder).filePath("broken.sql")));
  // The archive's one dump, whatever the name it is extracted under.
  const QString src = Write("other.sql", "x");
  const QString zip = QDir(Folder).filePath("other.zip");
  TMainDbHooks::CompressFileToZip(src, zip);
  TMainDbHooks::ExtractFileFromZip(zip, QDir(Folder).filePath("renamed.sql"));
  EXPECT_EQ(Read(QDir(Folder).filePath("renamed.sql")), "x");
  EXPECT_THROW(TMainDbHooks::CompressFileToZip(QDir(Folder).filePath("nothing.sql"), zip),
               Exception);
  // The failed attempt left the earlier archive as it was.
  TMainDbHooks::ExtractFileFromZip(zip, QDir(Folder).filePath("other.sql"));
  EXPECT_EQ(Read(QDir(Folder).filePath("other.sql")), "x");
}

// An archive with the entries given, as another program may have made it.
void WriteZip(const QString &zip, const std::vector<std::pair<std::string, std::string>> &entries)
{
  int err = 0;
  zip_t *za = zip_open(QFile::encodeName(zip).constData(), ZIP_CREATE | ZIP_TRUNCATE, &err);
  // An ASSERT leaves only this helper and not the calling test, which goes on with whatever file
  // there is.
  ASSERT_NE(za, nullptr);
  for (const auto &[name, body] : entries) {
    // With the last argument 0 libzip neither copies nor frees the bytes. They have to stay valid
    // until zip_close, which they do because the loop refers to the caller's strings.
    zip_source_t *src = zip_source_buffer(za, body.data(), body.size(), 0);
    ASSERT_GE(zip_file_add(za, name.c_str(), src, ZIP_FL_ENC_UTF_8), 0);
  }
  // The archive is written here; until then the entries are only registered.
  ASSERT_EQ(zip_close(za), 0);
}

// The backup the user picks may carry another name than the dump inside:
// renamed by hand, numbered when imported into the backups folder or
// exported into a folder holding its name.
TEST_F(MainDbHooksTest, ARestoreTakesTheArchivesOneDumpWhateverTheArchiveIsCalled)
{
  kwtest::TempDir elsewhere;
  const QString other = QString::fromStdString(elsewhere.path().string()) + "/";
  const QByteArray dump = "INSERT INTO `towar` VALUES (1,'a');\n";
  QString made = Write("2026-01-05_srv-db.sql", dump);
  Hooks.BackupMade("MySQL", made);
  ASSERT_EQ(made, QDir(Folder).filePath("2026-01-05_srv-db.zip"));
  // A dump kept beside the archives for another purpose.
  const QString kept = Write("2026-01-05_srv-db(0).sql", "-- mine\n");
  // Placed elsewhere under its own name, so that importing it back meets the original in the
  // backups folder, and exporting the original meets this copy.
  ASSERT_TRUE(QFile::copy(made, other + "2026-01-05_srv-db.zip"));

  TfrmDbBackup w;
  w.DriverBaseId = "MySQL";
  w.SetFolder(Folder + "/");
  QStringList messages;
  // Messages are collected instead of shown, which would block the test, and are printed if an
  // import or export fails.
  w.ShowMessage = [&](const QString &t, QMessageBox::Icon) { messages << t; };
  w.ChooseFile = [&](const QString &, const QString &) { return other + "2026-01-05_srv-db.zip"; };
  w.btnImport->click();
  const QString imported = QDir(Folder).filePath("2026-01-05_srv-db(0).zip");
  ASSERT_TRUE(QFileInfo::exists(imported)) << messages.join('\n').toStdString();
  // The export takes the selected row, so the original archive is picked by its name up to the tab
  // that ends it.
  for (int i = 0; i < w.lbxBackups->count(); ++i)
    if (w.lbxBackups->item(i)->text().startsWith("2026-01-05_srv-db.zip\t"))
      w.lbxBackups->setCurrentRow(i);
  w.ChooseFolder = [&](const QString &) { return other; };
  w.btnExport->click();
  const QString exported = other + "2026-01-05_srv-db(0).zip";
  ASSERT_TRUE(QFileInfo::exists(exported)) << messages.join('\n').toStdString();
  const QString renamed = QDir(Folder).filePath("kopia przed zmianą cen.zip");
  ASSERT_TRUE(QFile::copy(made, renamed));

  // All three hold the dump under its first name, "2026-01-05_srv-db.sql", which matches none of
  // the archives' own names.
  for (const QString &archive : {renamed, imported, exported}) {
    SCOPED_TRACE(archive.toStdString());
    Hooks.SelectDbBackup = [&](const QString &, const QString &) { return archive; };
    // Set anew for each archive, as BeforeRestore overwrites it with the path of the dump.
    QString restore = Folder;
    Hooks.BeforeRestore("MySQL", restore);
    EXPECT_EQ(QFileInfo(restore).absolutePath(), QFileInfo(archive).absolutePath());
    // For the imported archive the plain choice would be "2026-01-05_srv-db(0).sql", just the file
    // kept above. Another name has to be found, or the restore would overwrite that file and
    // AfterRestore delete it.
    EXPECT_NE(restore, kept);
    EXPECT_EQ(Read(restore), dump);
    Hooks.AfterRestore("MySQL", restore);
    EXPECT_FALSE(QFileInfo::exists(restore));
    EXPECT_TRUE(QFileInfo::exists(archive));
  }
  EXPECT_EQ(Read(kept), "-- mine\n");

  // An archive holding no dump, or several, is refused in Polish.
  const struct
  {
    const char *Zip;
    std::vector<std::pair<std::string, std::string>> Entries;
    QString Why;
  } refused[] = {
      {"bez.zip", {{"notatki.txt", "x"}}, "Archiwum nie zawiera pliku SQL z kopią bazy danych."},
      {"dwa.zip",
       {{"a.sql", "1"}, {"b.SQL", "2"}},
       "Archiwum zawiera więcej niż jeden plik SQL (a.sql, b.SQL), a kopia bazy danych może być "
       "tylko jedna."},
  };
  // In "dwa.zip" both "a.sql" and "b.SQL" count as dumps, so the extension is matched regardless
  // of case.
  for (const auto &r : refused) {
    SCOPED_TRACE(r.Zip);
    const QString zip = QDir(Folder).filePath(r.Zip);
    WriteZip(zip, r.Entries);
    Hooks.SelectDbBackup = [&](const QString &, const QString &) { return zip; };
    QString restore = Folder;
    try {
      Hooks.BeforeRestore("MySQL", restore);
      ADD_FAILURE() << "no error";
    } catch (const Exception &e) {
      EXPECT_EQ(e.Message(), "Wystąpił błąd podczas dekompresowania pliku " + zip +
                                 ". Treść błędu:\r\n" + r.Why);
    }
    // The refusal comes before anything is extracted: for "dwa.zip" there must be no "dwa.sql".
    EXPECT_FALSE(
        QFileInfo::exists(QDir(Folder).filePath(QFileInfo(zip).completeBaseName() + ".sql")));
  }
}

TEST_F(MainDbHooksTest, OpeningLogsUserOneInAndAsksForHisPasswordWhenHeHasOne)
{
  // The fixture's own opening ran without the hooks, so a login happens only from the next Reopen
  // on.
  Hooks.Attach();
  int asked = 0;
  QString answer;
  bool give = true;
  // Returning false stands for a cancelled dialog. The lambda refers to the variables, so each
  // step below changes only what it needs.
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
  // The stored value is a hash, so the password has to go through the same function to match. It
  // takes effect at the next opening.
  c.ExecSQL("update `user` set pass=:p where user_id=1", {{"p", TUser::HashPassword("tajne")}});

  answer = "złe";
  Reopen();
  // One question per opening: a wrong password is not asked for again, and the datasets opened
  // after a login stay closed.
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
  // The replication's rows fill the bar; a progress without counts keeps it busy.
  TDataMoveProgress moved{25, 61};
  Hooks.DbProgress(&moved, pkDataMove, ppProgress, "towar");
  moved.RecNo = 50;
  Hooks.DbProgress(&moved, pkDataMove, ppProgress, "towar");
  // The sender here is the module and not a TDataMoveProgress, so there are no counts to read and
  // the maximum becomes 0.
  Hooks.DbProgress(&S->Module(), pkScriptImport, ppProgress, "skrypt");
  Hooks.DbProgress(nullptr, pkDataMove, ppStageEnd, "towar");
  Hooks.DbProgress(nullptr, pkScriptImport, ppUnpreparing, "");
  // One view for each call, so the indexes below follow the order of the calls above.
  ASSERT_EQ(seen.size(), 7);
  EXPECT_EQ(seen[0].Caption, "Replikacja bazy danych");
  EXPECT_EQ(seen[0].Label, "Trwa przygotowanie replikacji.");
  EXPECT_TRUE(seen[0].Visible);
  EXPECT_EQ(seen[1].Label, "Replikacja tabeli: towar");
  EXPECT_EQ(seen[2].Maximum, 61);
  EXPECT_EQ(seen[2].Position, 25);
  EXPECT_EQ(seen[3].Maximum, 61);
  EXPECT_EQ(seen[3].Position, 50);
  EXPECT_EQ(seen[3].Label, "Replikacja tabeli: towar");
  EXPECT_EQ(seen[4].Maximum, 0);
  EXPECT_EQ(seen[5].Label, "Replikacja tabeli zakończona: towar");
  // The end of a stage leaves the bar full, whatever was counted before.
  EXPECT_EQ(seen[5].Position, seen[5].Maximum);
  EXPECT_EQ(seen[6].Label, "Import danych zakończony.");
  EXPECT_FALSE(seen[6].Visible);
}

TEST_F(MainDbHooksTest, ReopeningShowsTheIndexRebuildButChecksTheFileOnlyOncePerRun)
{
  Boxes.DefaultResult = mrCancel; // KSeF off
  Hooks.Attach();
  QStringList seen;
  Hooks.ShowProgress = [&](const TDbProgressView &v) {
    const QString s = v.Visible ? v.Caption + ": " + v.Label : QString("(hidden)");
    // Repeated views are folded into one, so the result does not depend on how many progress
    // events arrive.
    if (seen.isEmpty() || seen.last() != s)
      seen << s;
  };
  Reopen();
  // The fixture has opened this database once already, so a check of the file would appear here as
  // a further entry.
  EXPECT_EQ(seen, QStringList(
                      {"Otwieranie bazy danych: Trwa odbudowa indeksów bazy danych.", "(hidden)"}));
  // ShowProgress refers to the local list, while the hooks and the module outlive the test body.
  // Without Detach, closing the database later could write to a list that is gone.
  Hooks.Detach();
}

} // namespace
