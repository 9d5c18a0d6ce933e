/*
 * Drives the backup window on real files in temporary folders: listing, restoring, exporting,
 * importing and deleting. The message, confirmation and file or folder choices are replaced by
 * functions, so no modal dialog waits for a user and each message can be compared. One folder
 * plays the backup store and the other the place files are exported to and imported from. Tests
 * press the window's own buttons, then look at both the list and the disk.
 */
#include "core/ui/frmdbbackup.h"
#include "support/nonregularfiles.h"
#include "support/testenv.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QListWidget>
#include <QPixmap>
#include <QPushButton>

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

class DbBackupWindow : public kwtest::HomeTest
{
protected:
  kwtest::TempDir Backups, Elsewhere;
  // The trailing slash matters, as file names are appended directly to these paths.
  QString Folder = QString::fromStdString(Backups.path().string()) + "/";
  QString Other = QString::fromStdString(Elsewhere.path().string()) + "/";
  TfrmDbBackup W;
  QStringList Messages;
  // Two files belong to SQLite; the zip and sql files are there to show that the list is filtered
  // by engine.
  void SetUp() override
  {
    kwtest::WriteFile(Backups.path() / "2026-01-01_kwotix3.sqlite", std::string(10, 'a'));
    kwtest::WriteFile(Backups.path() / "2026-01-02_kwotix3.sqlite", std::string(2048, 'b'));
    kwtest::WriteFile(Backups.path() / "2026-01-02_host-db.zip", std::string(5, 'z'));
    kwtest::WriteFile(Backups.path() / "2026-01-02_host-db.sql", std::string(5, 's'));
    W.DriverBaseId = "SQLite";
    W.SetFolder(Folder);
    W.ShowMessage = [this](const QString &t, QMessageBox::Icon) { Messages << t; };
    W.Confirm = [](const QString &) { return true; };
  }
  // A list item is the file name, a tab and the size, so the part before the tab is the name.
  // Sorting keeps the tests independent of the order shown.
  QStringList Names()
  {
    QStringList r;
    for (int i = 0; i < W.lbxBackups->count(); ++i)
      r << W.lbxBackups->item(i)->text().section('\t', 0, 0);
    r.sort();
    return r;
  }
  // Matching up to the tab compares the whole name. A name that is not listed leaves the selection
  // as it was.
  void Select(const QString &name)
  {
    for (int i = 0; i < W.lbxBackups->count(); ++i)
      if (W.lbxBackups->item(i)->text().startsWith(name + '\t'))
        W.lbxBackups->setCurrentRow(i);
  }
};

TEST_F(DbBackupWindow, ListsTheEnginesFilesWithSizesAndTheChoiceComesBack)
{
  W.show();
  EXPECT_EQ(W.windowTitle(), "Kopie zapasowe");
  EXPECT_EQ(Names(), (QStringList{"2026-01-01_kwotix3.sqlite", "2026-01-02_kwotix3.sqlite"}));
  // The SQLite files hold 10 + 2048 = 2058 bytes, shown as 2 KB; the other engine's files are not
  // listed.
  EXPECT_EQ(W.lblTotal->text(), "Łączny rozmiar kopii zapasowych: 2 KB");
  // The hint names the button as it reads.
  bool hint = false;
  for (const QLabel *l : W.findChildren<QLabel *>())
    hint = hint || l->text().startsWith("Zaznacz kopię zapasową i kliknij Przywróć aby przywrócić");
  EXPECT_TRUE(hint);
  if (const char *shots = std::getenv("KW_SCREENSHOT_DIR"))
    W.grab().save(QString::fromLocal8Bit(shots) + "/frmdbbackup.png");
  Select("2026-01-02_kwotix3.sqlite");
  EXPECT_EQ(W.lbxBackups->currentItem()->text().section('\t', 1, 1), "2 KB");
  // Changing the engine shows in the list once FillList runs. For MySQL the zip is listed and the
  // sql file is not.
  W.DriverBaseId = "MySQL";
  W.FillList();
  EXPECT_EQ(Names(), QStringList{"2026-01-02_host-db.zip"});
  W.DriverBaseId = "SQLite";
  W.FillList();

  W.btnRestore->click(); // nothing selected: stays open
  EXPECT_TRUE(W.isVisible());
  Select("2026-01-01_kwotix3.sqlite");
  W.btnRestore->click();
  EXPECT_FALSE(W.isVisible());
  EXPECT_EQ(W.result(), QDialog::Accepted);
  EXPECT_EQ(W.Result(), Folder + "2026-01-01_kwotix3.sqlite");

  TfrmDbBackup empty;
  empty.DriverBaseId = "SQLite";
  empty.SetFolder(Other);
  empty.show();
  EXPECT_EQ(empty.lbxBackups->count(), 0);
  EXPECT_EQ(empty.lblTotal->text(), "Łączny rozmiar kopii zapasowych: 0 B");
  empty.btnCancel->click();
  EXPECT_EQ(empty.Result(), "");
}

TEST_F(DbBackupWindow, ExportImportAndDeleteKeepEveryFile)
{
  W.show();
  Select("2026-01-01_kwotix3.sqlite");
  W.ChooseFolder = [this](const QString &) { return Other; };
  W.btnExport->click();
  // The second export meets the file left by the first and must take a new name with (0) instead
  // of overwriting it.
  W.btnExport->click();
  EXPECT_TRUE(QFileInfo::exists(Other + "2026-01-01_kwotix3.sqlite"));
  EXPECT_TRUE(QFileInfo::exists(Other + "2026-01-01_kwotix3(0).sqlite"));
  EXPECT_EQ(Messages.last(), "Kopia bazy danych została wyeksportowana do: \r\n" + Other +
                                 "2026-01-01_kwotix3(0).sqlite");

  // A copy that fails says so.
  W.ChooseFolder = [this](const QString &) { return Other + "missing/folder"; };
  W.btnExport->click();
  EXPECT_TRUE(Messages.last().startsWith("Nie udało się wyeksportować"))
      << Messages.last().toStdString();

  // The mask offered follows the engine. The chosen file has the same name as a backup already in
  // the folder, so it is imported with (0) and the list grows from 2 to 3.
  W.ChooseFile = [this](const QString &, const QString &mask) {
    EXPECT_EQ(mask, "*.sqlite");
    return Other + "2026-01-01_kwotix3.sqlite";
  };
  W.btnImport->click();
  EXPECT_TRUE(QFileInfo::exists(Folder + "2026-01-01_kwotix3(0).sqlite"));
  EXPECT_EQ(W.lbxBackups->count(), 3);
  const int shown = Messages.size();
  // An empty path stands for a cancelled choice, which must end without any message.
  W.ChooseFile = [](const QString &, const QString &) { return QString(); };
  W.btnImport->click();
  EXPECT_EQ(Messages.size(), shown);

  Select("2026-01-01_kwotix3(0).sqlite");
  // A read-only backup must survive the delete even though Confirm says yes; once it is writable
  // again, the same button removes it.
  QFile::setPermissions(Folder + "2026-01-01_kwotix3(0).sqlite", QFile::ReadOwner);
  W.btnDelete->click();
  EXPECT_TRUE(QFileInfo::exists(Folder + "2026-01-01_kwotix3(0).sqlite"));
  EXPECT_TRUE(Messages.last().contains("Tylko do odczytu"));
  QFile::setPermissions(Folder + "2026-01-01_kwotix3(0).sqlite",
                        QFile::ReadOwner | QFile::WriteOwner);
  W.btnDelete->click();
  EXPECT_FALSE(QFileInfo::exists(Folder + "2026-01-01_kwotix3(0).sqlite"));
  EXPECT_EQ(W.lbxBackups->count(), 2);
  // After a delete some row stays selected, so the buttons still have a file to act on.
  EXPECT_GE(W.lbxBackups->currentRow(), 0);
}

// A FIFO picked for the import (its writer behind it, so a copy that reads
// it ends) is refused naming it, and nothing lands among the backups.
TEST_F(DbBackupWindow, AFifoPickedForTheImportIsRefusedUncopied)
{
  W.show();
  // The name ends in .sqlite, so a copy landing in the backup folder would appear in the list and
  // fail the comparison below.
  const kwtest::FedFifo fifo(Elsewhere.path() / "potok.sqlite", std::string(64, 'k'));
  const QString path = QString::fromStdString(fifo.Path.string());
  W.ChooseFile = [&](const QString &, const QString &) { return path; };
  const QStringList before = Names();
  W.btnImport->click();
  ASSERT_FALSE(Messages.isEmpty());
  EXPECT_EQ(Messages.last(), "Nie można odczytać pliku " + path +
                                 ": pod tą nazwą jest potok (FIFO), a nie zwykły plik.");
  // Rereads the folder, so the comparison sees what is on disk and not the list from before the
  // import.
  W.FillList();
  EXPECT_EQ(Names(), before);
}

} // namespace
