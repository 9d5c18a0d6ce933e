#pragma once

#include "masterdata/towgrupy.h"
#include "masterdata/ui/dictwindow.h"
#include "platform/dbdataset.h"

#include <QTreeWidget>

#include <functional>

class QComboBox;
class QLineEdit;
class QSplitter;
class QToolButton;
class TfrmTowProp;

// The goods-group tree: group nodes are dragged onto nodes, goods from the
// catalogue's grid are dropped on groups; what a drop may do and does is
// the window's.
class TTowGroupTree : public QTreeWidget
{
  Q_OBJECT
public:
  using QTreeWidget::QTreeWidget;
  static const QString KGoodsMime, KGroupMime;
  std::function<bool(const QMimeData *, QTreeWidgetItem *)> CanDrop;
  std::function<bool(const QMimeData *, QTreeWidgetItem *)> Drop;

protected:
  QStringList mimeTypes() const override;
  QMimeData *mimeData(const QList<QTreeWidgetItem *> &items) const override;
  void dragEnterEvent(QDragEnterEvent *event) override;
  void dragMoveEvent(QDragMoveEvent *event) override;
  void dropEvent(QDropEvent *event) override;
};

// "Tabela towarów i usług" / "Katalog towarów i usług": the goods of the
// selected group with their prices, the group tree, search, sort and stock
// filter; a chooser hands back SelectedTowId (and a price on request).
class TfrmTowary : public TDictWindow
{
  Q_OBJECT
public:
  explicit TfrmTowary(QWidget *parent = nullptr, TDbDataset *Ceny = nullptr,
                      TDbDataset *Nazwy = nullptr);
  ~TfrmTowary() override;

  qint64 GroupId = 0;
  qint64 SelectedTowId = -1;
  bool TryGetCena = false;

  TDbDataset &List() { return FList; }
  TfrmTowProp *Prop() const { return FProp; }
  // The shared price and name tables it works with (none before the data module).
  bool HasTables() const { return FCeny && FNazwy; }

  QSplitter *splGroups;
  QWidget *pnlGroups, *tbrSearch, *pnlPrice;
  TTowGroupTree *tvGroups;
  QPushButton *btnAddGroup, *btnDelGroup, *btnRenameGroup, *btnPrices, *btnPricePrior,
      *btnPriceNext;
  QToolButton *btnCloseGroups;
  QLabel *lblSearch, *lblWaluta, *lblNetto, *lblBrutto, *lblVat, *lblUwagi;
  QLineEdit *edtSearch;
  QComboBox *cmbSort, *cmbFilter;
  QAction *actRemoveFromGroup, *actGroups, *actSearch, *actSearchNow, *actPriceTable,
      *actPricePrior, *actPriceNext;

  void UpdateActions() override;

  // The group tree and its operations (buttons, F2 and drops use them).
  void BuildTree(qint64 SelectId);
  QTreeWidgetItem *NodeOf(qint64 Id) const;
  static qint64 NodeId(const QTreeWidgetItem *Item);
  void AddGroup();
  void RenameGroup();
  void DeleteGroup();
  void ShowGroups(bool Visible);
  // Goods onto a group node, a group onto a node; false when refused.
  bool DropGoods(QTreeWidgetItem *Target, const QList<qint64> &Ids);
  bool DropGroup(qint64 Group, QTreeWidgetItem *Target);
  // The selected goods, else the current one.
  QList<qint64> ChosenIds() const;
  void SearchNow();
  void RemoveFromGroup();

protected:
  void EditExecute() override;
  void AddExecute() override;
  void DeleteExecute() override;
  void SelectExecute() override;
  void BeforeShow() override;
  void showEvent(QShowEvent *event) override;
  void done(int r) override;
  bool eventFilter(QObject *watched, QEvent *event) override;
  void keyPressEvent(QKeyEvent *event) override;

private:
  TDbConnection &ListConnection();
  void RunListQuery(bool KeepRow);
  void SortChosen(int Index);
  void FilterChosen(int Index);
  void NodeSelected(QTreeWidgetItem *Item);
  void ShowPrice();
  void EditInTransaction(bool Adding);
  void ReloadAfterRollback();
  void StartGoodsDrag();
  void AddChildren(QTreeWidgetItem *Parent, qint64 ParentId, const QList<TTowGrupa> &All,
                   int Depth);

  TDbDataset FList{QStringLiteral("qTowary")};
  TDbDataset *FCeny, *FNazwy;
  TfrmTowProp *FProp;
  TDbDataset *FSavedMaster[2] = {nullptr, nullptr};
  bool FBuilding = false;
  qint64 FDragTowId = -1;
  QPoint FPressPos;
};
