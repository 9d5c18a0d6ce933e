#pragma once

#include <QDialog>

#include <functional>

class QAction;
class QLabel;
class QMenu;
class QPushButton;
class QTableView;
class TDbDataset;
class TDbDatasetModel;
class TAppDataModule;

// A dictionary table window over one dataset of the data module: its grid,
// the edit, add, delete, choose, copy and move actions with their buttons and
// popup menu, and the common showing and closing (centred over the parent,
// saved bounds and grid layout, the data source on while shown). A caller
// that uses it as a chooser reads the dataset's current row after OK.
class TDictWindow : public QDialog
{
  Q_OBJECT
public:
  TDictWindow(const QString &ClassName, const QString &Caption, TDbDataset *Dataset,
              QWidget *parent = nullptr);
  ~TDictWindow() override;

  TDbDataset *Dataset() const { return FDataset; }
  void SetDataset(TDbDataset *Dataset);

  QTableView *Grid;
  QLabel *lblHint;
  QAction *actEdit, *actAdd, *actDelete, *actSelect, *actCopy, *actHelp, *actNaviFirst,
      *actNaviPrior, *actNaviNext, *actNaviLast;
  QPushButton *btnEdytuj, *btnDodaj, *btnUsun, *btnWybierz, *btnKopiuj, *btnZamknij;
  QMenu *PopupMenu;

  // The help topic of the window; shown through the program's help when one
  // is installed.
  QString HelpTopic;
  static std::function<void(const QString &)> &ShowHelpTopic();

  // Re-reads the enable rules of the actions.
  virtual void UpdateActions();
  // Puts the grid on the dataset's current row.
  void SelectCurrent();
  // Shows the listed fields in the listed order and hides the rest, again
  // after every re-read.
  void ShowColumns(const QStringList &Fields);
  // The fields the grid shows, in their order on the screen.
  QStringList ShownColumns() const;
  // A grid whose columns the user chooses keeps the saved layout's choice.
  bool KeepSavedColumns = false;

protected:
  virtual void EditExecute() {}
  virtual void AddExecute() {}
  virtual void DeleteExecute() {}
  // "&Wybierz": closes with OK.
  virtual void SelectExecute() { done(QDialog::Accepted); }
  // Enter on the grid and a double click: choose when choosing is offered,
  // else edit.
  virtual void EnterPressed(Qt::KeyboardModifiers Modifiers);
  virtual void DoubleClicked();
  // Before the grid is shown (filters are set here).
  virtual void BeforeShow() {}
  // Asks the delete question with the window's caption as title.
  bool ConfirmDelete(const QString &Question);
  // Runs an edit of the dataset, reporting a failure in an error box.
  bool Guard(const std::function<void()> &Work);
  void ModelChanged();

  void showEvent(QShowEvent *event) override;
  void done(int r) override;
  bool eventFilter(QObject *watched, QEvent *event) override;

  // Where a window adds its own controls: above the grid and beside it.
  class QVBoxLayout *TopLayout, *SideLayout;

private:
  QAction *MakeAction(const QString &Name, const QString &Caption, const QKeySequence &Key);
  TDbDataset *FDataset;
  TDbDatasetModel *FModel = nullptr;
  QStringList FShown;
};

// Shows only the listed fields of a dataset grid, in the listed order.
void ShowGridColumns(QTableView *Grid, const QStringList &Fields);

// A dataset of the program's data module (none before the module exists).
TDbDataset *ModuleDataset(TDbDataset TAppDataModule::*Member);

// Shows a dictionary window modally when a database is connected; otherwise
// says so. The window's modal result.
int ShowDictWindow(TDictWindow *Window);
