#pragma once

#include "core/currency.h"
#include "masterdata/stockgrid.h"
#include "masterdata/ui/dictwindow.h"
#include "platform/dbdataset.h"

#include <functional>

class QComboBox;
class QListWidget;
class QSplitter;
class QTableView;
class QToolButton;
class QTreeWidgetItem;
class TTowGroupTree;
class TfrmTowProp;

// "Zawartość magazynu": the goods that have batches in a store, with their
// stock and batches, narrowed by stock state and goods group; warehouse
// documents, goods history and stores are reached from it. A chooser hands
// back SelectedTowId (and a price on request).
class TfrmStorage : public TDictWindow
{
  Q_OBJECT
public:
  explicit TfrmStorage(QWidget *parent = nullptr, TDbDataset *Ceny = nullptr,
                       TDbDataset *Nazwy = nullptr);
  ~TfrmStorage() override;

  qint64 StoreId = 0;
  qint64 GroupId = 0;
  int PreventMakeQuery = 0;
  bool TryGetCena = false;
  qint64 SelectedTowId = -1;
  Currency SelectedTowQuantity;
  // The main window's opening balance, offered after a new store.
  std::function<void()> OpenBilans;

  TDbDataset &List() { return FList; }
  // The shared price and name tables it works with (none before the data module).
  bool HasTables() const { return FCeny && FNazwy; }
  TDbDataset &Batches() { return FBatches; }

  QComboBox *cmbStore, *cmbSort;
  QListWidget *lbFilter;
  QSplitter *splGroups, *splBatches;
  QWidget *pnlGroups, *pnlBatches, *pnlPrice;
  TTowGroupTree *tvGroups;
  QPushButton *btnAddGroup;
  QToolButton *btnCloseGroups;
  QTableView *grBatches;
  QLabel *lblWaluta, *lblNetto, *lblBrutto, *lblVat, *lblUwagi;
  QAction *actStorageAdd, *actStorageEdit, *actDokPZ, *actDokWZ, *actDokPW, *actDokRW,
      *actStorageHistory, *actGroups, *actRemoveFromGroup;

  // The stock states ticked in the filter box.
  TStockFilter Filter() const;
  void MakeQuery();
  void BatchQuery();
  void UpdateActions() override;

  // Groups: the tree rebuilt from the database after every change.
  void BuildTree(qint64 SelectId);
  void ShowGroups(bool Visible);
  void AddGroup();
  bool DropGoods(QTreeWidgetItem *Target, const QList<qint64> &Ids);
  bool DropGroup(qint64 Group, QTreeWidgetItem *Target);
  void RemoveFromGroup();
  QList<qint64> ChosenIds() const;

  void StorageAdd();
  void StorageEdit();
  void History();

protected:
  void EditExecute() override;
  void SelectExecute() override;
  void EnterPressed(Qt::KeyboardModifiers Modifiers) override;
  void DoubleClicked() override;
  void BeforeShow() override;
  void showEvent(QShowEvent *event) override;
  void done(int r) override;
  bool eventFilter(QObject *watched, QEvent *event) override;
  void keyPressEvent(QKeyEvent *event) override;

private:
  TDbConnection *Connection() const;
  void StoreChanged();
  void SortChosen(int Index);
  void RefillStores();
  void NewDok(int Typ);
  void ShowPrice();

  TDbDataset FList{QStringLiteral("qStorage")};
  TDbDataset FBatches{QStringLiteral("qStorageProd")};
  TDbDatasetModel *FBatchesModel;
  TDbDataset *FCeny, *FNazwy;
  TDbDataset *FSavedMaster[2] = {nullptr, nullptr};
  TfrmTowProp *FProp;
  QString FSort = QStringLiteral("towar_id");
  bool FBuilding = false;
};
