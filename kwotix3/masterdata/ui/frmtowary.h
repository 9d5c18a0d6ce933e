#pragma once

#include "core/ui/gridproperties.h"
#include "masterdata/towgrupy.h"
#include "masterdata/ui/dictwindow.h"
#include "platform/dbdataset.h"

#include <QTreeWidget>

#include <functional>

class QComboBox;
class QTableView;
class TDbConnection;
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

  // "[Bez grupy]" (-1), "[Wszystko]" (0) and the groups under it, read from
  // the database (a failure is shown); the node of SelectId is current, else
  // "[Bez grupy]". The current node.
  QTreeWidgetItem *Fill(TDbConnection &Conn, qint64 SelectId);
  QTreeWidgetItem *NodeOf(qint64 Id) const;
  static qint64 NodeId(const QTreeWidgetItem *Item);
  // A group's node under a parent node: renamed, dragged and dropped on.
  static QTreeWidgetItem *AddGroupNode(QTreeWidgetItem *Parent, qint64 Id, const QString &Nazwa);
  // Dragged goods as the tree takes them.
  static QMimeData *GoodsData(const QList<qint64> &Ids);
  static QList<qint64> GoodsIds(const QMimeData *Data);

protected:
  QStringList mimeTypes() const override;
  QMimeData *mimeData(const QList<QTreeWidgetItem *> &items) const override;
  void dragEnterEvent(QDragEnterEvent *event) override;
  void dragMoveEvent(QDragMoveEvent *event) override;
  void dropEvent(QDropEvent *event) override;
};

// The data module's shared price and name tables made details of a goods
// list while a window shows it (their masters kept in Saved), and given back.
void AttachTowDetails(TDbDataset &List, TDbDataset *Ceny, TDbDataset *Nazwy, TDbDataset *Saved[2]);
void DetachTowDetails(TDbDataset &List, TDbDataset *Ceny, TDbDataset *Nazwy, TDbDataset *Saved[2]);
// After a chooser closed on a price: the data module's goods query on the
// chosen goods with that price row current, as the chooser's caller reads it.
void KeepChosenCena(TDbDataset *Ceny, qint64 TowId, const QVariant &CenaId);

// The goods selected in a grid over a goods list (by towar_id), else its
// current goods; sorted.
QList<qint64> ChosenGoodsIds(const QTableView *Grid, const TDbDataset &List);

// Drags goods from a grid onto the group tree: the pressed row's goods, or
// the chosen ones when it is among them.
class TGoodsGridDrag : public QObject
{
public:
  TGoodsGridDrag(QTableView *Grid, TDbDataset *List);
  // The goods under the last press (-1: none).
  qint64 DraggedId = -1;

protected:
  bool eventFilter(QObject *watched, QEvent *event) override;

private:
  QTableView *FGrid;
  TDbDataset *FList;
  QPoint FPressPos;
};

// Draws a goods grid's stock red at or below its minimum (or at none).
class TStockCellDelegate : public TGridDelegate
{
public:
  TStockCellDelegate(TDbDataset *List, const QString &StockField, QObject *parent)
      : TGridDelegate(parent), FList(List), FField(StockField)
  {
  }

protected:
  void initStyleOption(QStyleOptionViewItem *option, const QModelIndex &index) const override;

private:
  TDbDataset *FList;
  QString FField;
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
  QTreeWidgetItem *NodeOf(qint64 Id) const { return tvGroups->NodeOf(Id); }
  static qint64 NodeId(const QTreeWidgetItem *Item) { return TTowGroupTree::NodeId(Item); }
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

  TDbDataset FList{QStringLiteral("qTowary")};
  TDbDataset *FCeny, *FNazwy;
  TfrmTowProp *FProp;
  TDbDataset *FSavedMaster[2] = {nullptr, nullptr};
  bool FBuilding = false;
};
