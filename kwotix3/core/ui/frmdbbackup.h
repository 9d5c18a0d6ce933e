#pragma once

#include <QDialog>
#include <QMessageBox>
#include <QString>

#include <functional>

class QLabel;
class QListWidget;
class QPushButton;

// The backups window: the backup files of one engine in one folder, the
// choice of the one to restore, and export, import and deletion of files.
class TfrmDbBackup : public QDialog
{
public:
  explicit TfrmDbBackup(QWidget *parent = nullptr);

  // Shows the window for the engine and folder; the chosen file's full path,
  // or empty when the user cancelled.
  static QString SelectDbBackup(const QString &DriverBaseId, const QString &Folder,
                                QWidget *parent = nullptr);
  static QString GetBackupFileMask(const QString &DriverBaseId);

  QString DriverBaseId;
  void SetFolder(const QString &folder);
  QString Folder() const { return FFolder; }
  // The chosen file after "Przywróć", else empty.
  QString Result() const { return FResult; }

  void FillList();
  // Copies a file into the backup folder under its name or the next free
  // name(n).ext; the new path (empty for an empty name, or when the copy failed).
  QString CopyToBackupFolder(const QString &file);

  void Restore();
  void ExportSelected();
  void ImportFile();
  void DeleteSelected();

  // Hooks for the dialogs the window asks through (tests answer them).
  std::function<QString(const QString &startFolder)> ChooseFolder;
  std::function<QString(const QString &startFolder, const QString &mask)> ChooseFile;
  std::function<bool(const QString &question)> Confirm;
  std::function<void(const QString &text, QMessageBox::Icon icon)> ShowMessage;

  QListWidget *lbxBackups;
  QLabel *lblTotal;
  QPushButton *btnRestore, *btnCancel, *btnImport, *btnExport, *btnDelete;

protected:
  void showEvent(QShowEvent *event) override;

private:
  QString SelectedFile() const;
  QString StartFolder(const QString &key) const;
  void Message(const QString &text, QMessageBox::Icon icon);
  QString FFolder;
  QString FResult;
};
