#pragma once

#include <QDialog>

class QListWidget;
class QTableView;
class TDbDataset;

// "Wybór kolumn tabeli": which fields of a dataset a grid shows. The caller
// sets ADDataset and Grid, shows it and on OK applies the choice.
class TfrmTableColumns : public QDialog
{
  Q_OBJECT
public:
  explicit TfrmTableColumns(QWidget *parent = nullptr);

  TDbDataset *ADDataset = nullptr;
  QTableView *Grid = nullptr; // a grid over TDbDatasetModel
  QListWidget *clbTableColumns;

  // Fills the list (ticked: the grid shows the field) and shows the dialog.
  bool Execute();
  // Shows the ticked fields and hides the others; a field the grid did not
  // show comes in as its last column.
  void Apply();

protected:
  void showEvent(QShowEvent *event) override;
  void done(int r) override;
};
