#pragma once

#include <QDialog>
#include <QString>
#include <QStringList>

#include <functional>

class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QToolButton;
class TAppDataModule;
namespace DataImp {
class TRecordList;
}

// "Import danych": the contractors and goods of the program's first
// generation, read from its "kontrahenci.db" and "towary.db", appended to
// the current database; names already there (any case) are skipped.
class TfrmImport : public QDialog
{
  Q_OBJECT
public:
  explicit TfrmImport(TAppDataModule &App, QWidget *MainWindow = nullptr);

  // The first generation's folder; the folder field and the search use it.
  QString KwotixPath;
  bool Canceled = false;

  // Whether the first generation left its settings key for this user.
  bool DetectKwotix();
  void btnKwotixImportClick();
  void btnCloseClick();
  // Whether FileName is to be imported; the user may find it elsewhere,
  // which changes FileName and KwotixPath.
  bool CheckFile(QString &FileName);

  // The open-file and folder dialogs (tests answer them).
  std::function<QString(const QString &Folder, const QString &FileName)> OpenFileName;
  std::function<QString(const QString &Folder)> SelectFolder;
  // Hears of each rerun of a file's import that another user's locks broke
  // off (the attempt about to run, the server's text).
  std::function<void(int Attempt, const QString &)> OnRetry;

  QLabel *lblAction = nullptr, *lblFolder = nullptr, *lblProgress = nullptr;
  QLineEdit *edtFolder = nullptr;
  QToolButton *btnFolder = nullptr;
  QPushButton *btnKwotixImport = nullptr, *btnClose = nullptr;
  QProgressBar *ProgressBar1 = nullptr;

  void reject() override;

protected:
  void showEvent(QShowEvent *e) override;

private:
  // Reads a file's list, the labels naming What ("kontrahentów", "towarów").
  void Load(DataImp::TRecordList &List, const QString &FileName, const QString &What);
  void ImportKontrahenci(const QString &FileName);
  void ImportTowary(const QString &FileName);
  void Step(const QString &Name, int Ordinal);
  // A file not imported, and why: said at the end and in the program log.
  void NotImported(const QString &FileName, const QString &Why);
  QString FolderFile(const QString &Name) const;

  TAppDataModule &FApp;
  QWidget *FMainWindow;
  bool FRunning = false;
  bool FCloseWhenDone = false;
  QString FFile; // the file being imported
  QStringList FNotImported;
  // Records left out for a number their column cannot hold.
  QStringList FLeftOut;
};
