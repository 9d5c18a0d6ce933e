/*
 * Drives the database manager window and the dialogs behind its actions, and compares what they
 * show with what the module, the definitions file and the settings hold. The module, its main
 * connection and the data folder are shared: a window acts on the module's definitions, and a test
 * then reads the list, the connection or the file to see the effect. Modal dialogs are replaced by
 * hooks or driven by queued steps, and message boxes are recorded in Shown and answered from
 * Answers. Hooks, Fill and Answers have to be set before an action is triggered, because the whole
 * exchange is over when trigger() returns.
 */
#include "dbwindowsfixture.h"

#include "core/ui/frmdbbackup.h"
#include "core/ui/frmdbexplorer.h"
#include "core/ui/frmdbmsettings.h"
#include "core/ui/frminstallmariadb.h"
#include "core/user.h"
#include "platform/dbdataset.h"
#include "support/queuedsteps.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLabel>
#include <QProgressBar>
#include <QStackedWidget>
#include <QTableView>
#include <QTimer>
#include <QTreeWidget>

namespace {

// The engine label as the user sees it. It picks the engine in the definition dialog and also ends
// the definition names and list titles, so a change of the label changes the expected names as
// well.
const QString KSqlite = "Lokalna baza SQLite";

// Adds a ready default database to the windows fixture, plus helpers that read the definitions
// from disk and the row data from the list.
class DbManagerWindow : public DbWindowsTest
{
protected:
  // A definition is named after its file and engine: file name, comma, engine label. The folder is
  // left out, which is why two files of one name need a suffix.
  QString DefaultName = "kwotix3.sqlite, " + KSqlite;
  // Built at each call, so the path follows the value DataFolder has at that moment.
  QString DefaultFile() const { return DataFolder + "/data/kwotix3.sqlite"; }
  QString Ini() const { return DataFolder + "/ADConnDef.ini"; }
  TDbConnection &Main() { return Module->MainADConnection; }

  // The base set-up runs first because Module is used right after it. Tests therefore start with
  // one definition in row 0 and the main connection open on it.
  void SetUp() override
  {
    DbWindowsTest::SetUp();
    Module->ADManagerOnStartup(); // the default SQLite database, open
  }
  // A SQLite definition added as the program stores one.
  QString AddSqliteDef(const QString &file)
  {
    TDbConnDef d;
    d.SetParam("DriverID", "LocSQLiteDriver");
    d.SetParam("Database", file);
    d.SetParam("OpenMode", "CreateUTF16");
    // The name is made from the parameters, so they are set first. It is also made before Add,
    // while the list holds just the other definitions that the name must differ from.
    d.Name = Module->MakeConnDefName(d);
    Module->ConnDefs.Add(d);
    // Add changes the list in memory; Save writes the file that FileNames() reads.
    Module->ConnDefs.Save();
    return d.Name;
  }
  // Loads the file into a separate list, so a change made in memory but not saved shows up as a
  // difference from Module->ConnDefs.
  QStringList FileNames()
  {
    TDbConnDefs f;
    f.Load(Ini());
    return f.Names();
  }
  // The row has to exist: item() returns null past the end of the list and the result is used
  // unchecked.
  QString Caption(TfrmDBManager &w, int row)
  {
    return w.lbxConnectionDefs->item(row)->data(TfrmDBManager::CaptionRole).toString();
  }
  int Image(TfrmDBManager &w, int row)
  {
    return w.lbxConnectionDefs->item(row)->data(TfrmDBManager::ImageRole).toInt();
  }
};

// Follows one definition through its whole life in the window: created, opened as the main
// database, closed, and finally a failed opening of the other one. Captions, images and enabled
// actions are compared after each step.
TEST_F(DbManagerWindow, ListsDefinitionsWithStatesAndOpensAndClosesTheSelectedOne)
{
  TfrmDBManager w(*Module);
  Wire(w);
  w.show();
  EXPECT_EQ(w.windowTitle(), "Menadżer baz danych");
  ASSERT_EQ(w.lbxConnectionDefs->count(), 1);

  const QString other = DataFolder + "/inne/other.sqlite";
  // Stands in for the user filling in the dialog. The path lies in a folder that does not exist
  // yet, which brings up the question about creating the file.
  Fill = [&](TfrmDBConnDef &d) {
    SelectEngine(d, KSqlite);
    d.edtFile->setText(other);
  };
  w.actCreate->trigger();
  ASSERT_EQ(Shown.size(), 1u);
  EXPECT_EQ(Shown[0].Msg, "Podany plik nie istnieje: " + other +
                              "\r\nCzy utworzyć plik bazy danych o podanej ścieżce i nazwie?");
  const QString otherName = "other.sqlite, " + KSqlite;
  // The new definition is already on disk, placed after the default one, and the list has moved
  // its selection to it.
  EXPECT_EQ(FileNames(), (QStringList{DefaultName, otherName}));
  ASSERT_EQ(w.lbxConnectionDefs->count(), 2);
  EXPECT_EQ(w.SelectedConnDefName(), otherName);

  // Titles count from 1 while rows count from 0, and the comma of the definition name becomes a
  // full stop: row 1 reads "2. other.sqlite. " and the engine.
  auto title = [&](int row) {
    return w.lbxConnectionDefs->item(row)->data(TfrmDBManager::TitleRole).toString();
  };
  EXPECT_EQ(title(0), "1. kwotix3.sqlite. " + KSqlite);
  EXPECT_EQ(title(1), "2. other.sqlite. " + KSqlite);
  EXPECT_EQ(Caption(w, 0), "Typ połączenia: Plik lokalny\r\nŚcieżka: " + DefaultFile() +
                               "\r\nStatus połączenia: Domyślne, Otwarte");
  // Without any state the caption ends with the line break after the path; the status line is left
  // out instead of being shown empty.
  EXPECT_EQ(Caption(w, 1), "Typ połączenia: Plik lokalny\r\nŚcieżka: " + other + "\r\n");
  // Image 3 goes with the row that is both default and open, image 1 with a row that is neither.
  // The images change places once the other definition is opened below.
  EXPECT_EQ(Image(w, 0), 3);
  EXPECT_EQ(Image(w, 1), 1);
  // Another definition than the open main one: open, but no backup or copy.
  EXPECT_EQ(w.actOpenClose->text(), "Otwórz połączenie");
  EXPECT_FALSE(w.actBackupNew->isEnabled());
  EXPECT_FALSE(w.actBackupRestore->isEnabled());
  EXPECT_FALSE(w.actReplicateFrom->isEnabled());
  EXPECT_TRUE(w.actBrowse->isEnabled());
  EXPECT_FALSE(w.actOpenClose2->isVisible());
  kwtest::SaveScreenshot(&w, "dbmanager");

  // The same connection object moves to the selected definition. The name goes to the registry
  // too, and the former row loses both of its states.
  w.actOpenClose->trigger();
  EXPECT_EQ(Main().ConnectionDefName(), otherName);
  EXPECT_TRUE(Main().Connected());
  EXPECT_EQ(Settings->RegMain().GetString("DbConnDef"), otherName);
  EXPECT_EQ(w.SelectedConnDefName(), otherName);
  EXPECT_EQ(Caption(w, 0), "Typ połączenia: Plik lokalny\r\nŚcieżka: " + DefaultFile() + "\r\n");
  EXPECT_TRUE(Caption(w, 1).endsWith("Status połączenia: Domyślne, Otwarte"));
  EXPECT_EQ(Image(w, 1), 3);
  EXPECT_EQ(w.btnOpenClose->text(), "Zamknij połączenie");
  EXPECT_EQ(w.actOpenClose->toolTip(), "Zamyka połączenie z bazą danych zaznaczone na liście.");
  EXPECT_TRUE(w.actBackupNew->isEnabled());

  // Closing drops "Otwarte" but keeps "Domyślne", since the definition is still the one assigned
  // to the main connection. A new backup needs the open database, while a restore stays available
  // with it closed.
  w.actOpenClose->trigger();
  EXPECT_FALSE(Main().Connected());
  EXPECT_TRUE(Caption(w, 1).endsWith("Status połączenia: Domyślne"));
  EXPECT_EQ(w.btnOpenClose->text(), "Otwórz połączenie");
  EXPECT_FALSE(w.actBackupNew->isEnabled());
  EXPECT_TRUE(w.actBackupRestore->isEnabled());

  // An error of the module is shown and the list is filled again.
  QFile::remove(other);
  // rmdir removes an empty folder only, so the database file has to go first.
  QDir().rmdir(DataFolder + "/inne");
  Select(w, DefaultName);
  // The copy keeps its name, so Add replaces the stored definition instead of adding a third; the
  // list still counts 2 at the end. Its new path lies in folders that do not exist, which makes
  // the opening fail.
  TDbConnDef broken = *Module->ConnDefs.Find(DefaultName);
  broken.SetParam("Database", DataFolder + "/missing/folder/x.sqlite");
  Module->ConnDefs.Add(broken);
  w.actOpenClose->trigger();
  EXPECT_EQ(Shown.back().Type, TMsgDlgType::mtError);
  EXPECT_TRUE(LastMessage().startsWith("Nie udało się nawiązać połączenia"))
      << LastMessage().toStdString();
  EXPECT_EQ(w.lbxConnectionDefs->count(), 2);
}

// The second main connection has its own action, its own registry value and its own wording in the
// caption. One definition is not held by both connections at once.
TEST_F(DbManagerWindow, TheSecondMainConnectionWhenAllowedHoldsADefinitionOfItsOwn)
{
  const QString other = AddSqliteDef(DataFolder + "/other.sqlite");
  TDbConnection &second = Module->Main2ADConnection;
  TfrmDBManager w(*Module);
  w.show();
  EXPECT_FALSE(w.actOpenClose2->isVisible());
  Module->AllowSecondMainConnection = true;
  // Changing the flag alone is not enough here: UpdateActions brings the visibility of the action
  // into line with it.
  w.UpdateActions();
  EXPECT_TRUE(w.actOpenClose2->isVisible());
  Select(w, other);
  w.actOpenClose2->trigger();
  ASSERT_TRUE(second.Connected()) << LastMessage().toStdString();
  EXPECT_EQ(second.ConnectionDefName(), other);
  EXPECT_EQ(Settings->RegMain().GetString("Db2ndConnDef"), other);
  EXPECT_TRUE(Caption(w, 1).endsWith("Status połączenia: Domyślne pomocnicze, Otwarte"));
  EXPECT_EQ(w.actOpenClose2->text(), "Zamknij połączenie pomocnicze");
  // The main action still offers to open: it looks at the main connection, which stays on the
  // default definition although the selected one is open as the second.
  EXPECT_EQ(w.actOpenClose->text(), "Otwórz połączenie");

  // Opened as the main database, it leaves the second connection.
  w.actOpenClose->trigger();
  // The main connection takes the definition over. The second one is closed and its definition
  // name emptied, so its action offers to open again.
  EXPECT_EQ(Main().ConnectionDefName(), other);
  EXPECT_TRUE(Main().Connected());
  EXPECT_FALSE(second.Connected());
  EXPECT_TRUE(second.ConnectionDefName().isEmpty());
  EXPECT_EQ(w.actOpenClose2->text(), "Otwórz połączenie pomocnicze");
}

// The limit is checked before the dialog is opened, so the user does not fill in a definition that
// cannot be added.
TEST_F(DbManagerWindow, FiveDefinitionsAreTheLimit)
{
  TfrmDBManager w(*Module);
  // Counts the openings and cancels, so the dialog itself adds nothing and the number of
  // definitions depends on AddSqliteDef alone.
  w.ExecConnDef = [this](TfrmDBConnDef &) {
    ++ConnDefOpened;
    return int(QDialog::Rejected);
  };
  // With the default one this makes four definitions. All use one file name in different folders,
  // so their names have to be told apart for the count to grow.
  for (int i = 2; i <= 4; ++i)
    AddSqliteDef(DataFolder + QString("/d%1/kwotix3.sqlite").arg(i));
  w.show();
  // At four definitions the dialog still opens. After the fifth is added below, the counter stays
  // at 1 and an error is shown instead.
  w.actCreate->trigger();
  EXPECT_EQ(ConnDefOpened, 1);
  EXPECT_TRUE(Shown.empty());
  AddSqliteDef(DataFolder + "/d5/kwotix3.sqlite");
  w.actCreate->trigger();
  EXPECT_EQ(ConnDefOpened, 1);
  ASSERT_EQ(Shown.size(), 1u);
  EXPECT_EQ(Shown[0].Msg, "Obecnie nie ma możliwości tworzenia większej liczby połączeń.");
  EXPECT_EQ(Shown[0].Type, TMsgDlgType::mtError);
  EXPECT_EQ(Module->ConnDefs.Count(), 5);
}

// Covers the three outcomes of an edit: nothing changed, a new file and so a new name, and a
// refused file. In each of them the main database has to be open again afterwards.
TEST_F(DbManagerWindow, EditingKeepsTheNameClosesTheMainDatabaseForTheEditAndOpensItAgain)
{
  // Two files of one name: the second definition carries " (1)".
  const QString twin = AddSqliteDef(DataFolder + "/copy/kwotix3.sqlite");
  ASSERT_EQ(twin, DefaultName + " (1)");
  TfrmDBManager w(*Module);
  // Starts as true, so the false expected later can come only from the hook having run with the
  // connection closed.
  bool openDuringEdit = true;
  // Notes the state of the main connection while the dialog is up, then hands over to
  // DriveConnDef, which applies Fill and Answers as in the other tests.
  w.ExecConnDef = [&](TfrmDBConnDef &d) {
    openDuringEdit = Main().Connected();
    return DriveConnDef(d);
  };
  w.show();
  for (const QString &name : {DefaultName, twin}) {
    Select(w, name);
    Answers = {true}; // the twin's file does not exist yet
    w.actEdit->trigger();
    EXPECT_FALSE(ConnDefStayedOpen) << LastMessage().toStdString();
    // The edited definition must not count as a rival of its own name. Otherwise confirming it
    // unchanged would turn the default name into one with " (1)", or give the twin another number.
    EXPECT_EQ(Module->ConnDefs.Names(), (QStringList{DefaultName, twin})) << name.toStdString();
  }
  EXPECT_TRUE(Main().Connected());

  Select(w, DefaultName);
  Fill = [](TfrmDBConnDef &d) {
    EXPECT_FALSE(d.cbxDriver->isEnabled()); // the engine stays
    EXPECT_EQ(d.pgcSettings->currentIndex(), 0);
  };
  w.actEdit->trigger();
  // The database was closed while the dialog was up, and the next check shows that it was opened
  // again after it.
  EXPECT_FALSE(openDuringEdit);
  EXPECT_TRUE(Main().Connected());

  // A new file renames the definition; the connection and the registry follow.
  const QString firma = DataFolder + "/data/firma.sqlite";
  Fill = [&](TfrmDBConnDef &d) {
    EXPECT_EQ(d.edtFile->text(), DefaultFile());
    d.edtFile->setText(firma);
  };
  Answers = {true};
  w.actEdit->trigger();
  const QString firmaName = "firma.sqlite, " + KSqlite;
  // The renamed definition keeps its place: the new name is first in the file, the twin second,
  // and the selection stays on row 0.
  EXPECT_EQ(FileNames(), (QStringList{firmaName, twin}));
  EXPECT_EQ(Main().ConnectionDefName(), firmaName);
  EXPECT_TRUE(Main().Connected());
  EXPECT_EQ(Main().ConnDef().Database(), firma);
  EXPECT_EQ(Settings->RegMain().GetString("DbConnDef"), firmaName);
  EXPECT_EQ(w.lbxConnectionDefs->currentRow(), 0);

  // A missing file and "No": the dialog stays, nothing changes.
  Fill = [&](TfrmDBConnDef &d) { d.edtFile->setText(DataFolder + "/nowhere/x.sqlite"); };
  Answers = {false};
  const size_t before = Shown.size();
  w.actEdit->trigger();
  EXPECT_TRUE(ConnDefStayedOpen);
  // Two messages are expected: the question about creating the file, and after "No" the error that
  // says why the dialog stays open.
  ASSERT_EQ(Shown.size(), before + 2);
  EXPECT_EQ(Shown.back().Type, TMsgDlgType::mtError);
  EXPECT_TRUE(Shown.back().Msg.endsWith("Treść błędu:\r\nBrak pliku bazy danych"))
      << LastMessage().toStdString();
  EXPECT_EQ(FileNames(), (QStringList{firmaName, twin}));
  // Refusing must leave no trace on disk, not even the folder of the proposed file.
  EXPECT_FALSE(QFileInfo::exists(DataFolder + "/nowhere"));
  EXPECT_TRUE(Main().Connected());
}

// Deletes down to an empty list. A deleted definition leaves its database file in place, and what
// remains decides which database is open afterwards.
TEST_F(DbManagerWindow, DeletingReopensTheMainDatabaseAndTheLastOneComesBackAsTheDefault)
{
  const QString other = AddSqliteDef(DataFolder + "/other.sqlite");
  TfrmDBManager w(*Module);
  w.show();
  Select(w, other);
  // A refusal first: the count stays at 2, and the question has to name the definition and say
  // that the database itself is kept.
  Answers = {false};
  w.actDelete->trigger();
  EXPECT_EQ(Module->ConnDefs.Count(), 2);
  EXPECT_EQ(Shown.back().Msg, "Czy na pewno usunąć to połączenie z bazą danych?\r\nPołączenie: " +
                                  other + "\r\nUwaga! Baza danych nie zostanie skasowana.");

  // Emptied so that the notifications checked below come from this deletion and not from the
  // set-up.
  Calls.clear();
  Answers = {true};
  w.actDelete->trigger();
  EXPECT_EQ(FileNames(), QStringList{DefaultName});
  // Closed and opened again from the registry.
  EXPECT_TRUE(Calls.contains("notify:closed"));
  // Main is closed and reopened even though another definition was deleted. The order matters:
  // "opened" has to come last, or the program would be left believing that it has no database.
  EXPECT_EQ(Calls.last(), "notify:opened");
  EXPECT_TRUE(Main().Connected());
  EXPECT_EQ(w.SelectedConnDefName(), DefaultName);

  // The last one: the default definition is made again, the file kept.
  Main().ExecSQL("insert into bank (nazwa) values ('zostaje')");
  Answers = {true};
  // The new default definition points at the same file as the deleted one, so the row inserted
  // above is found again: a count of 1 shows that the file was not recreated.
  w.actDelete->trigger();
  EXPECT_EQ(FileNames(), QStringList{DefaultName});
  EXPECT_TRUE(Main().Connected());
  EXPECT_EQ(Count(Main(), "bank"), 1);
  EXPECT_EQ(w.lbxConnectionDefs->count(), 1);

  // Without consent to a default definition nothing is left.
  Settings->RegMain().SetBoolean("DbCreateConnDef", false);
  Answers = {true};
  w.actDelete->trigger();
  EXPECT_EQ(Module->ConnDefs.Count(), 0);
  EXPECT_FALSE(Main().Connected());
  // An empty list leaves nothing to select or edit; creating a definition is still possible, so
  // the user has a way on.
  EXPECT_FALSE(w.lbxConnectionDefs->isEnabled());
  EXPECT_FALSE(w.actEdit->isEnabled());
  EXPECT_TRUE(w.actCreate->isEnabled());
  EXPECT_TRUE(QFileInfo::exists(DefaultFile()));
}

// Replication takes two steps: mark the open main database as the source, then select another
// definition as the target. The mark lives in ReplicateConnDefName and decides whether the second
// action is enabled.
TEST_F(DbManagerWindow, ReplicationCopiesTheMarkedMainDatabaseIntoTheSelectedOne)
{
  const QString otherFile = DataFolder + "/other.sqlite";
  const QString other = AddSqliteDef(otherFile);
  Main().ExecSQL("insert into bank (nazwa) values ('PKO'), ('mBank')");
  TfrmDBManager w(*Module);
  w.show();
  Select(w, DefaultName);
  // Disabled here because nothing is marked yet; after the marking it stays disabled for another
  // reason, the selected row being the source itself.
  EXPECT_FALSE(w.actReplicateTo->isEnabled());
  w.actReplicateFrom->trigger();
  EXPECT_EQ(w.ReplicateConnDefName, DefaultName);
  EXPECT_TRUE(LastMessage().startsWith("Oznaczono bazę: \"" + DefaultName + "\" do replikacji."));
  EXPECT_FALSE(w.actReplicateTo->isEnabled()); // the source itself
  Select(w, other);
  EXPECT_TRUE(w.actReplicateTo->isEnabled());

  Answers = {true};
  w.actReplicateTo->trigger();
  EXPECT_TRUE(Shown.back().YesNo);
  EXPECT_TRUE(Shown.back().Msg.contains("Baza źródlowa to: \"" + DefaultName +
                                        "\".\r\nBaza docelowa to: \"" + other + "\"."));
  // The mark is used up by the copy, so a second copy needs a new marking.
  EXPECT_TRUE(w.ReplicateConnDefName.isEmpty());
  EXPECT_FALSE(w.actReplicateTo->isEnabled());
  // Reads the target through a connection of its own, so the check does not depend on what the
  // main connection has open. The definition is assigned before Open.
  TDbConnection target("check");
  target.SetConnDef(*Module->ConnDefs.Find(other));
  target.Open();
  EXPECT_EQ(target.ExecSQLScalar("select group_concat(nazwa) from bank").toString(), "PKO,mBank");
  target.Close();

  // Opening another database clears the mark.
  Select(w, DefaultName);
  w.actReplicateFrom->trigger();
  Select(w, other);
  // The mark stands for the database that was open as the main one, so it does not outlive the
  // switch to another.
  w.actOpenClose->trigger();
  EXPECT_TRUE(w.ReplicateConnDefName.isEmpty());
  Select(w, DefaultName);
  EXPECT_FALSE(w.actReplicateTo->isEnabled());
}

// One row is inserted before the backup and one after it, so the content tells which state the
// file is in: "przed" alone means that the backup really replaced it.
TEST_F(DbManagerWindow, BackupRestoreAndTheFolderOfTheFile)
{
  TfrmDBManager w(*Module);
  QStringList folders;
  // Collects the folder instead of opening it on the desktop.
  w.OpenFolder = [&](const QString &f) { folders << f; };
  w.show();
  Select(w, DefaultName);
  Main().ExecSQL("insert into bank (nazwa) values ('przed')");
  w.actBackupNew->trigger();
  const QDir backups(DataFolder + "/data/kopie_zap");
  const QStringList files = backups.entryList({"*.sqlite"}, QDir::Files);
  // Checked with ASSERT because files[0] is used in the hook below.
  ASSERT_EQ(files.size(), 1);
  Main().ExecSQL("insert into bank (nazwa) values ('po')");
  QString offered;
  // The second argument goes both ways: it arrives as the backup folder, with a slash at the end,
  // and leaves as the file to restore.
  Module->BeforeBackupRestore = [&](const QString &, QString &file) {
    offered = file;
    file = backups.filePath(files[0]);
  };
  w.actBackupRestore->trigger();
  EXPECT_EQ(offered, DataFolder + "/data/kopie_zap/");
  ASSERT_TRUE(Main().Connected());
  EXPECT_EQ(Main().ExecSQLScalar("select group_concat(nazwa) from bank").toString(), "przed");

  // The open main file is let go before its folder is shown.
  w.actBrowse->trigger();
  EXPECT_FALSE(Main().Connected());
  EXPECT_EQ(folders, QStringList{DataFolder + "/data"});
  EXPECT_EQ(w.actOpenClose->text(), "Otwórz połączenie");
}

// A database file of any name (the file dialog offers every file) gets
// backups that the backups window lists, so the restore can pick them.
TEST_F(DbManagerWindow, BackupOfAFileNotNamedSqliteIsOfferedForTheRestore)
{
  // Declared first, so it outlives the window and the hook that captures it by reference.
  kwtest::QueuedSteps queued; // the steps for its dialogs go with the test
  const QString file = DataFolder + "/firma.db";
  const QString name = AddSqliteDef(file);
  TfrmDBManager w(*Module);
  w.show();
  Select(w, name);
  w.actOpenClose->trigger();
  ASSERT_EQ(Main().ConnDef().Database(), file);
  Main().ExecSQL("insert into bank (nazwa) values ('przed')");
  w.actBackupNew->trigger();
  // Empties the table, so "przed" at the end can come only from the restored file.
  Main().ExecSQL("delete from bank");

  QStringList listed;
  Module->BeforeBackupRestore = [&](const QString &engine, QString &folder) {
    // SelectDbBackup does not return until its window is closed, so the steps are queued before
    // the call and run while the window is up.
    queued.Queue([&] {
      // The window is created inside the call and can be reached only as the active modal one; the
      // cast gives null if some other window is on top.
      auto *d = dynamic_cast<TfrmDbBackup *>(QApplication::activeModalWidget());
      ASSERT_NE(d, nullptr);
      // Each item is text split by tabs, and the first part is the file name.
      for (int i = 0; i < d->lbxBackups->count(); ++i)
        listed << d->lbxBackups->item(i)->text().section('\t', 0, 0);
      d->lbxBackups->setCurrentRow(0);
      d->btnRestore->click();
      // A window still open after the click would keep the call from returning, so it is closed
      // here.
      if (d->isVisible())
        d->reject();
    });
    folder = TfrmDbBackup::SelectDbBackup(engine, folder, &w);
  };
  w.actBackupRestore->trigger();
  // The backup keeps the full file name and adds ".sqlite": firma.db becomes the date, an
  // underscore and firma.db.sqlite. The added ending is what lets the list find it.
  EXPECT_EQ(listed, QStringList{QDate::currentDate().toString("yyyy-MM-dd") + "_firma.db.sqlite"});
  ASSERT_TRUE(Main().Connected());
  EXPECT_EQ(Main().ExecSQLScalar("select group_concat(nazwa) from bank").toString(), "przed");
}

// A dialog without a selected definition starts as a new one, with values proposed for the chosen
// engine. Switching the engine changes both the page and the proposals.
TEST_F(DbManagerWindow, DefinitionDialogProposesEachEnginesDefaults)
{
  TfrmDBConnDef d(*Module);
  d.show();
  QStringList engines;
  for (int i = 0; i < d.cbxDriver->count(); ++i)
    engines << d.cbxDriver->itemText(i);
  EXPECT_EQ(engines, (QStringList{KSqlite, "Serwer MySQL", "Serwer MariaDB"}));
  EXPECT_EQ(d.windowTitle(), "Połączenie z bazą danych");
  EXPECT_EQ(d.edtFile->text(), DefaultFile());
  EXPECT_EQ(d.pgcSettings->currentIndex(), 0);
  kwtest::SaveScreenshot(&d, "dbconndef_sqlite");
  // The dialog passes the starting folder and the proposed file name separately and takes back a
  // full path.
  d.ChooseFile = [&](const QString &folder, const QString &file) {
    EXPECT_EQ(folder, DataFolder);
    EXPECT_EQ(file, "kwotix3.sqlite");
    return DataFolder + "/inna.sqlite";
  };
  d.btnBrowse->click();
  EXPECT_EQ(d.edtFile->text(), DataFolder + "/inna.sqlite");
  // An empty path is how the hook reports a cancelled choice; taking it as a result would wipe the
  // field.
  d.ChooseFile = [](const QString &, const QString &) { return QString(); };
  d.btnBrowse->click(); // cancelled: the field stays
  EXPECT_EQ(d.edtFile->text(), DataFolder + "/inna.sqlite");
  struct
  {
    const char *Engine;
    int Port;
    bool Link;
  } cases[] = {{"Serwer MySQL", 3306, false}, {"Serwer MariaDB", 3307, true}};
  for (const auto &c : cases) {
    // Both engines are chosen in turn on one dialog, so the port has to change from 3306 to 3307
    // and must not stay from the engine before.
    SelectEngine(d, c.Engine);
    EXPECT_EQ(d.pgcSettings->currentIndex(), 1) << c.Engine;
    EXPECT_EQ(d.edtPort->value(), c.Port) << c.Engine;
    EXPECT_EQ(d.edtDatabase->text(), "kwotix3db");
    EXPECT_EQ(d.cbxServer->currentText(), "localhost");
    EXPECT_TRUE(d.edtUser->text().isEmpty());
    EXPECT_EQ(d.lblInstallMariaDb->isVisible(), c.Link) << c.Engine;
  }
  d.edtUser->setText("kwotix");
  kwtest::SaveScreenshot(&d, "dbconndef_server");
  // The link opens the installation window over the dialog.
  QString opened;
  // Emitting the signal blocks until the installation window is closed. The timer ticks inside
  // that window's event loop, reads the title and closes it; without it the test would hang.
  QTimer closer;
  closer.setInterval(10);
  QObject::connect(&closer, &QTimer::timeout, [&] {
    QWidget *m = QApplication::activeModalWidget();
    // Early ticks may find no modal window or the dialog itself, and both are passed over.
    if (m && m != &d) {
      opened = m->windowTitle();
      closer.stop();
      m->close();
    }
  });
  closer.start();
  emit d.lblInstallMariaDb->linkActivated("install");
  EXPECT_EQ(opened, "Instalacja serwera MariaDB");

  // No engine: the window stays with the reason.
  d.cbxDriver->setCurrentIndex(-1);
  d.btnOK->click();
  EXPECT_TRUE(d.isVisible());
  EXPECT_EQ(LastMessage(), "Nie udało się nawiązać połączenia. Spróbuj skorygować ustawienia. "
                           "Treść błędu:\r\nNie określono rodzaju połączenia z bazą danych.");
  d.btnCancel->click();
}

// The password field opens empty although a password is stored, so an empty field can mean
// "unchanged" or "cleared". What tells them apart is whether the field was edited, not its text.
TEST_F(DbManagerWindow, AnEditedServerDefinitionKeepsItsPasswordUnlessTheFieldIsTyped)
{
  TDbConnDef server;
  server.SetParam("DriverID", "SrvMariaDbDriver");
  server.SetParam("Database", "firma");
  server.SetParam("Server", "db.example");
  server.SetParam("Port", "3310");
  server.SetParam("User_Name", "kwotix");
  server.SetParam("Password", "tajne-haslo");
  server.Name = Module->MakeConnDefName(server);
  EXPECT_EQ(server.Name, "firma na db.example, Serwer MariaDB");
  Module->ConnDefs.Add(server);
  Module->ConnDefs.Save();
  // Reads the raw file and looks for a part of the password, so a fragment left readable would be
  // found too.
  EXPECT_FALSE(QString::fromStdString(kwtest::ReadFile(Ini().toStdString())).contains("tajne"));

  TfrmDBConnDef d(*Module);
  // Row 0 is the default definition, so the server is row 1. The index is set before show(), which
  // fills the fields from that definition.
  d.SelectedConnDefIndex = 1;
  d.show();
  EXPECT_FALSE(d.cbxDriver->isEnabled());
  EXPECT_EQ(d.cbxDriver->currentText(), "Serwer MariaDB");
  EXPECT_EQ(d.cbxServer->currentText(), "db.example");
  EXPECT_EQ(d.edtPort->value(), 3310);
  EXPECT_EQ(d.edtDatabase->text(), "firma");
  EXPECT_EQ(d.edtUser->text(), "kwotix");
  EXPECT_TRUE(d.edtPassword->text().isEmpty()); // never shown
  EXPECT_EQ(d.edtPassword->echoMode(), QLineEdit::Password);
  EXPECT_TRUE(d.lblInstallMariaDb->isVisible());

  // Another field is changed while the password is left alone, to show that saving one does not
  // lose the other.
  d.edtUser->setText("ksiegowa");
  TDbConnDef kept = server;
  d.AssignDataToConnDef(kept, false);
  EXPECT_EQ(kept.Password(), "tajne-haslo");
  EXPECT_EQ(kept.UserName(), "ksiegowa");
  TDbConnDef fresh; // a definition without the stored one gets it too
  d.AssignDataToConnDef(fresh, false);
  EXPECT_EQ(fresh.Password(), "tajne-haslo");

  Type(d.edtPassword, "nowe");
  EXPECT_TRUE(d.PasswordEdited());
  TDbConnDef typed = server;
  d.AssignDataToConnDef(typed, false);
  EXPECT_EQ(typed.Password(), "nowe");
  d.edtPassword->selectAll();
  // A key press, so that the emptying counts as an edit. The text is "" as it was when the dialog
  // opened, but now the stored password must not come back.
  QKeyEvent del(QEvent::KeyPress, Qt::Key_Backspace, Qt::NoModifier);
  QApplication::sendEvent(d.edtPassword, &del);
  TDbConnDef cleared = server;
  d.AssignDataToConnDef(cleared, false);
  EXPECT_EQ(cleared.Password(), ""); // emptied on purpose
  d.reject();
}

// A port stored outside what the box takes (an older or hand-edited file)
// is shown as stored and written back untouched, not cut to the range.
TEST_F(DbManagerWindow, AStoredPortPastTheRangeIsShownAndKept)
{
  // One port above the range, one below it and one inside, so that widening the box for the odd
  // values does not disturb an ordinary one.
  for (const char *port : {"70000", "-1", "3310"}) {
    SCOPED_TRACE(port);
    TDbConnDef server;
    server.SetParam("DriverID", "SrvMariaDbDriver");
    server.SetParam("Database", "firma");
    server.SetParam("Server", "db.example");
    server.SetParam("Port", port);
    TfrmDBConnDef d(*Module);
    Module->ConnDefs.Add(server);
    // The definition was just added, so its index is taken from the end of the list instead of
    // being fixed.
    d.SelectedConnDefIndex = int(Module->ConnDefs.Items().size()) - 1;
    // Shown twice: the first round may have widened the box for the stored port, and filling the
    // same dialog again has to give the same value.
    for (int round = 0; round < 2; ++round) {
      d.show();
      // A spin box cuts a value to its range: with 0 to 65535, the stored 70000 would turn into
      // 65535 and -1 into 0, and confirming the dialog would write that back.
      EXPECT_EQ(d.edtPort->value(), QString(port).toInt());
      TDbConnDef kept = server;
      d.AssignDataToConnDef(kept, false);
      EXPECT_EQ(kept.Param("Port"), port);
      d.hide();
    }
  }
  // Typed, the box takes 0 to 65535 again.
  TfrmDBConnDef d(*Module);
  // The last definition holds 3310, which fits, so the box keeps its usual limits.
  d.SelectedConnDefIndex = int(Module->ConnDefs.Items().size()) - 1;
  d.show();
  EXPECT_EQ(d.edtPort->maximum(), 65535);
  EXPECT_EQ(d.edtPort->minimum(), 0);
  d.reject();
}

// Cancelling must leave the settings alone and accepting must store them. The third one is shown
// but disabled, so it has to come through unchanged.
TEST_F(DbManagerWindow, OptionsWindowReadsAndWritesTheThreeSettings)
{
  TRegSettings &reg = Settings->RegMain();
  // Neighbouring values differ, so a box bound to the setting next to it would be noticed.
  reg.SetBoolean("DbAutoCreate", true);
  reg.SetBoolean("DbNotifyLostConnection", false);
  reg.SetBoolean("DbSequentialReading", true);
  TfrmDBMSettings o(reg);
  o.show();
  EXPECT_EQ(o.windowTitle(), "Ustawienia");
  EXPECT_TRUE(o.chkAutoCreate->isChecked());
  EXPECT_FALSE(o.chkNotifyLostConnection->isChecked());
  EXPECT_TRUE(o.chkSequentialReading->isChecked());
  EXPECT_FALSE(o.chkSequentialReading->isEnabled());
  kwtest::SaveScreenshot(&o, "dbmsettings");
  o.chkAutoCreate->setChecked(false);
  o.reject();
  EXPECT_TRUE(reg.GetBoolean("DbAutoCreate"));
  o.show();
  o.chkAutoCreate->setChecked(false);
  o.chkNotifyLostConnection->setChecked(true);
  o.accept();
  // A second settings object loads the values again, so the checks see what was stored and not
  // what the first object holds in memory.
  TRegSettings stored("Software\\Tervane\\kwotix3\\Main", false);
  stored.SetValueMustExists(false);
  stored.Load();
  EXPECT_FALSE(stored.GetBoolean("DbAutoCreate"));
  EXPECT_TRUE(stored.GetBoolean("DbNotifyLostConnection"));
  EXPECT_TRUE(stored.GetBoolean("DbSequentialReading"));

  // The manager's own way in is the action.
  TfrmDBManager w(*Module);
  int opened = 0;
  // Replaces running the dialog modally, so it is shown here by hand; the box reflects the value
  // accepted above.
  w.ExecSettings = [&](TfrmDBMSettings &s) {
    ++opened;
    s.show();
    EXPECT_FALSE(s.chkAutoCreate->isChecked());
    return int(QDialog::Rejected);
  };
  w.show();
  EXPECT_FALSE(w.lblSettings->isEnabled());
  w.actSettings->trigger();
  EXPECT_EQ(opened, 1);
}

// The window shows its proposals and opens its two pages, but the start button brings up a message
// and the progress stays at 0.
TEST_F(DbManagerWindow, MariaDbInstallationOnlySaysItIsSwitchedOff)
{
  QStringList urls;
  {
    TfrmInstallMariaDb m;
    m.OpenUrl = [&](const QString &u) { urls << u; };
    m.show();
    EXPECT_EQ(m.windowTitle(), "Instalacja serwera MariaDB");
    EXPECT_EQ(m.edtUrl->text(), TfrmInstallMariaDb::KDefaultInstallUrl);
    EXPECT_EQ(m.edtServiceName->text(), "MariaDB");
    EXPECT_EQ(m.edtPort->value(), 3307);
    EXPECT_EQ(m.edtPort->maximum(), 65535);
    kwtest::SaveScreenshot(&m, "installmariadb");
    m.btnStart->click();
    ASSERT_EQ(Shown.size(), 1u);
    EXPECT_EQ(Shown[0].Msg, "Wyłączone w tej wersji");
    EXPECT_EQ(Shown[0].Type, TMsgDlgType::mtInformation);
    m.btnHomePage->click();
    m.btnDownloadPage->click();
    EXPECT_EQ(m.pbProgress->value(), 0);
  }
  EXPECT_EQ(urls,
            (QStringList{TfrmInstallMariaDb::KHomePageUrl, TfrmInstallMariaDb::KDownloadPageUrl}));
  // The function gives access to a string that outlives the window. When it is not empty, a window
  // created afterwards shows it in place of the default address.
  TfrmInstallMariaDb::DeliveredInstallUrl() = "https://example.test/mariadb.msi";
  TfrmInstallMariaDb m;
  m.show();
  EXPECT_EQ(m.edtUrl->text(), "https://example.test/mariadb.msi");
  // Emptied again, because a later window would otherwise start with this address.
  TfrmInstallMariaDb::DeliveredInstallUrl().clear();
}

// Covers the table tree, the rows of a clicked table and the SQL command. The counter of prompts
// shows how far a command got: a refused user is stopped before being asked for it.
TEST_F(DbManagerWindow, ExplorerShowsTablesAndRowsAndRunsSqlOnlyForAnAdministrator)
{
  Main().ExecSQL("insert into bank (nazwa) values ('PKO')");
  // User 2 exists and is enabled but is given no role here, so a refusal comes from the missing
  // role and not from a failed login.
  Main().ExecSQL("insert into `user` (user_id, lang_id, firstname, created, enabled) values "
                 "(2, 1, 'Jan', '2026-01-01 00:00:00', 1)");
  int asked = 0;
  QString command;
  // Captures command by reference, so each later assignment is what the next click runs.
  auto ask = [&](const QString &title, const QString &prompt) {
    ++asked;
    EXPECT_EQ(title, "Wykonaj polecenie");
    EXPECT_EQ(prompt, "Wprowadź komendę SQL");
    return command;
  };
  {
    // A closed database: no tree, and the command does nothing.
    Main().Close();
    TfrmDbExplorer x(&Main());
    x.AskCommand = ask;
    x.show();
    EXPECT_EQ(x.tvObjects->topLevelItemCount(), 0);
    x.btnSqlCommand->click();
    EXPECT_EQ(asked, 0);
    EXPECT_TRUE(Shown.empty());
    // The module opens the database again, because the rest of the test needs a tree.
    Module->OpenDatabase(Main());
  }
  TfrmDbExplorer x(&Main());
  x.AskCommand = ask;
  x.show();
  EXPECT_EQ(x.windowTitle(), "Database explorer");
  ASSERT_EQ(x.tvObjects->topLevelItemCount(), 1);
  QTreeWidgetItem *root = x.tvObjects->topLevelItem(0);
  EXPECT_EQ(root->text(0), "Tables");
  EXPECT_EQ(TfrmDbExplorer::DbObjectOf(root).ObjectType, otRoot);
  EXPECT_TRUE(root->isExpanded());
  QTreeWidgetItem *bank = nullptr;
  QStringList tables;
  for (int i = 0; i < root->childCount(); ++i) {
    tables << root->child(i)->text(0);
    if (root->child(i)->text(0) == "bank")
      bank = root->child(i);
  }
  // Compared as whole lists, so the order of the nodes has to match the connection's own list of
  // tables as well.
  EXPECT_EQ(tables, Main().GetTableNames());
  ASSERT_NE(bank, nullptr);
  EXPECT_EQ(TfrmDbExplorer::DbObjectOf(bank).ObjectType, otTable);
  // The root stands for no table, so clicking it must not open a query.
  x.NodeClicked(root);
  EXPECT_FALSE(x.Query().Active());
  x.NodeClicked(bank);
  ASSERT_TRUE(x.Query().Active());
  EXPECT_EQ(x.grdData->model()->rowCount(), 1);
  EXPECT_EQ(x.grdData->model()->index(0, 1).data().toString(), "PKO");

  // Nobody logged in, then a user without the administrator role.
  command = "delete from bank";
  CurrentUser().Logout();
  x.btnSqlCommand->click();
  // Nobody is logged in: a warning appears and the prompt is not reached. The same holds for user
  // 2 below, and the row count shows that the delete did not run.
  EXPECT_EQ(asked, 0);
  EXPECT_EQ(Shown.back().Type, TMsgDlgType::mtWarning);
  CurrentUser().Login(2, "");
  x.btnSqlCommand->click();
  EXPECT_EQ(asked, 0);
  EXPECT_EQ(Count(Main(), "bank"), 1);

  CurrentUser().Login(1, "");
  command = "insert into bank (nazwa) values ('mBank')";
  x.btnSqlCommand->click();
  EXPECT_EQ(asked, 1);
  // The grid still shows the table clicked before, and goes from 1 row to 2 without another click.
  EXPECT_EQ(x.grdData->model()->rowCount(), 2); // refreshed
  kwtest::SaveScreenshot(&x, "dbexplorer");

  // Errors are shown and the window goes on.
  const size_t before = Shown.size();
  command = "insert into no_such_table values (1)";
  x.btnSqlCommand->click();
  ASSERT_EQ(Shown.size(), before + 1);
  EXPECT_EQ(Shown.back().Type, TMsgDlgType::mtError);
  EXPECT_TRUE(LastMessage().contains("no_such_table")) << LastMessage().toStdString();
  command = "drop table bank";
  x.btnSqlCommand->click(); // the shown table goes away with it
  // The command succeeds, but the rows on show belong to a table that is gone. The query ends
  // closed and the grid empty instead of keeping old rows.
  EXPECT_FALSE(x.Query().Active());
  EXPECT_EQ(x.grdData->model()->rowCount(), 0);
  // The tree is not rebuilt by the command, so the node is still there; clicking it gives an error
  // and the window stays open.
  x.NodeClicked(bank);
  EXPECT_EQ(Shown.back().Type, TMsgDlgType::mtError);
  EXPECT_TRUE(x.isVisible());
  // The logged-in user is not part of the fixture's window, so the login is ended here and not
  // left to the next test.
  CurrentUser().Logout();
}

} // namespace
