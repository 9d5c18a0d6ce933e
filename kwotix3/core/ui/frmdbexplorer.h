#pragma once

#include <QDialog>
#include <QString>

#include <functional>
#include <memory>

class QPushButton;
class QTableView;
class QToolBar;
class QTreeWidget;
class QTreeWidgetItem;
class TDbConnection;
class TDbDataset;
class TDbDatasetModel;

enum TDbObjectType { otRoot, otTable };

// What a node of the explorer's tree stands for.
struct TDbObject
{
  TDbObjectType ObjectType = otRoot;
  QString Name;
  static TDbObject Create(TDbObjectType AType, const QString &AName) { return {AType, AName}; }
};

// The database explorer: the tables of a connection, the rows of the one
// clicked, and free SQL commands for a logged-in administrator.
class TfrmDbExplorer : public QDialog
{
public:
  explicit TfrmDbExplorer(TDbConnection *Connection, QWidget *parent = nullptr);
  ~TfrmDbExplorer() override;

  TDbConnection *ADConnection() const { return FADConnection; }
  // Closes the grid's query and binds both queries to the connection.
  void SetADConnection(TDbConnection *Connection);

  // Fills the tree (run when shown).
  void FillTree();
  static TDbObject DbObjectOf(const QTreeWidgetItem *node);
  void NodeClicked(QTreeWidgetItem *node);
  void SqlCommandExecute();

  // Free SQL runs only for a logged-in user with the administrator permission.
  static bool MayRunSql();
  // Asks for the command; empty or cancelled gives an empty text.
  std::function<QString(const QString &Title, const QString &Prompt)> AskCommand;

  QTreeWidget *tvObjects;
  QTableView *grdData;
  QToolBar *navData;
  QPushButton *btnSqlCommand;
  TDbDataset &Query() { return *FQuery; }

protected:
  void showEvent(QShowEvent *event) override;

private:
  void ShowError(const std::exception &e);
  void Move(int step);
  TDbConnection *FADConnection = nullptr;
  std::unique_ptr<TDbDataset> FQuery;
  TDbDatasetModel *FModel;
};
