#pragma once

#include "core/anydacmodule.h"

#include <QDialog>

#include <functional>

class QAction;
class QLabel;
class QListWidget;
class QPushButton;
class QTimer;
class QToolButton;
class TfrmDBConnDef;
class TfrmDBMSettings;

// The database manager: the list of connection definitions with opening,
// closing, creating, editing and deleting them, and the backup, restore and
// replication of the main database.
class TfrmDBManager : public QDialog
{
public:
  explicit TfrmDBManager(TAnyDacModule &Module, QWidget *parent = nullptr);
  ~TfrmDBManager() override;

  // The definition marked as the source of a replication; empty when none.
  QString ReplicateConnDefName;

  enum TItemRole { NameRole = Qt::UserRole, TitleRole, CaptionRole, ImageRole };
  static const int KMaxConnDefs = 5;

  // Refills the list and selects the named definition (else the position
  // selected before); clears the replication mark.
  void FillConnectionList(const QString &SelectName);
  // The enabled states of the actions (worked out again when idle).
  void UpdateActions();
  // The definition selected in the list, empty when none.
  QString SelectedConnDefName() const;

  void actOpenCloseExecute();
  void actOpenClose2Execute();
  void actCreateExecute();
  void actEditExecute();
  void actDeleteExecute();
  void actBackupNewExecute();
  void actBackupRestoreExecute();
  void actReplicateFromExecute();
  void actReplicateToExecute();
  void actBrowseExecute();
  void actSettingsExecute();

  // Shows a modal child window (tests drive it in place of exec()).
  std::function<int(TfrmDBConnDef &)> ExecConnDef;
  std::function<int(TfrmDBMSettings &)> ExecSettings;
  // Opens a folder in the file manager.
  std::function<void(const QString &Folder)> OpenFolder;

  QListWidget *lbxConnectionDefs;
  QAction *actOpenClose, *actOpenClose2, *actCreate, *actEdit, *actDelete, *actBackupNew,
      *actBackupRestore, *actReplicateFrom, *actReplicateTo, *actBrowse, *actSettings;
  QPushButton *btnOpenClose, *btnOpenClose2, *btnCreate, *btnEdit, *btnHelp, *btnClose;
  QToolButton *btnMore;
  QLabel *lblSettings;

  void done(int r) override;

protected:
  void showEvent(QShowEvent *event) override;

private:
  void ItemSelected();
  bool IsMainDef(const QString &name) const;
  bool IsMain2Def(const QString &name) const;
  // Runs an action; its error is shown and the list filled again.
  void Run(const std::function<void()> &Action, const std::function<QString()> &SelectAfter);
  void OpenClose(TDbConnection &Target, TDbConnection &Other);
  TAnyDacModule &FModule;
  QTimer *FIdle;
};
