/*
 * Shows the goods list with a tree of goods groups, a search bar, sort and stock filter, and a
 * strip with the price of the current goods; it can also serve to pick goods for a caller. GroupId
 * and FList.IndexFieldNames decide the SQL, so the tree and the sort box change them and call
 * RunListQuery, while the stock filter works on rows already read. FCeny and FNazwy are made to
 * follow FList while the window is open and must get their former master back afterwards. Drags
 * carry ids as mime data, and the tree asks the window through CanDrop and Drop before anything
 * moves.
 */
#include "masterdata/ui/frmtowary.h"

#include "core/appdatamodule.h"
#include "core/dbsettingsmanager.h"
#include "core/exception.h"
#include "core/towardetails.h"
#include "core/ui/gridproperties.h"
#include "core/ui/windowaction.h"
#include "masterdata/dictdatasets.h"
#include "masterdata/ui/frmtowcena.h"
#include "masterdata/ui/frmtowprop.h"
#include "masterdata/ui/frmwalprop.h"
#include "shell/messagedlg.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDrag>
#include <QDragMoveEvent>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QPushButton>
#include <QSplitter>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// Serves as the key of the list and as the field that links the price and name tables to it.
const QString KTowarId = QStringLiteral("towar_id");

TDBSettings *DbList()
{
  TDbSettingsManager *m = DbSettingsManager();
  return m ? m->DbMain() : nullptr;
}

// Reads one setting through the getter passed in. A missing, empty or unreadable value gives
// nullopt, and each caller picks its own default with value_or.
template <class T>
std::optional<T> Stored(const QString &Name, T (TVariableList::*Get)(const QString &) const)
{
  TDBSettings *db = DbList();
  if (!db || !db->Exists(Name) || db->IsEmpty(Name))
    return std::nullopt;
  try {
    return (db->*Get)(Name);
  } catch (const std::exception &) {
    return std::nullopt;
  }
}

std::optional<int> StoredInt(const char *Name)
{
  return Stored<int32_t>(QLatin1String(Name), &TVariableList::GetInteger);
}

std::optional<bool> StoredBool(const char *Name)
{
  return Stored<bool>(QLatin1String(Name), &TVariableList::GetBoolean);
}

} // namespace

// Paints the stock figure red when it is zero, negative or not above the limit. The base class
// fills the option first; the colour set afterwards is the one that counts.
void TStockCellDelegate::initStyleOption(QStyleOptionViewItem *option,
                                         const QModelIndex &index) const
{
  QStyledItemDelegate::initStyleOption(option, index);
  // The column is recognised by its field name, which only TDbDatasetModel can give; under another
  // model the cells keep their plain look.
  const auto *m = dynamic_cast<const TDbDatasetModel *>(index.model());
  if (!m || m->ColumnField(index.column()) != FField)
    return;
  const QVariant stock = FList->FieldAt(index.row(), FField);
  // An unknown stock is not the same as none: an empty cell stays in the normal colour.
  if (stock.isNull() || stock.toString().isEmpty())
    return;
  const Currency s = TAppDataModule::ToCurrency(stock);
  const Currency limit =
      TAppDataModule::ToCurrency(FList->FieldAt(index.row(), QStringLiteral("limit")));
  // With a limit of 10, a stock of 10 is red and 12 is not. With a limit of 0, a stock of 0 is
  // still red through the first test.
  if (s <= Currency() || s <= limit)
    option->palette.setColor(QPalette::Text, Qt::red);
}

// Returns the ids of the fully selected rows or, when none is selected, the id of the current
// record; an empty list gives no ids. The result is sorted, so the order of clicking does not
// matter.
QList<qint64> ChosenGoodsIds(const QTableView *Grid, const TDbDataset &List)
{
  QList<qint64> ids;
  if (Grid->selectionModel())
    for (const QModelIndex &i : Grid->selectionModel()->selectedRows())
      ids << List.FieldAt(i.row(), KTowarId).toLongLong();
  if (ids.isEmpty() && List.Active() && !List.IsEmpty())
    ids << List.Field(KTowarId).toLongLong();
  std::sort(ids.begin(), ids.end());
  return ids;
}

// The grid is the parent, so the filter lives exactly as long as the grid it refers to.
TGoodsGridDrag::TGoodsGridDrag(QTableView *Grid, TDbDataset *List)
    : QObject(Grid), FGrid(Grid), FList(List)
{
}

// Turns a press followed by a long enough move into a drag of goods. The filter sits on the
// viewport, where a table view gets its mouse events, so the positions fit indexAt without
// mapping.
bool TGoodsGridDrag::eventFilter(QObject *watched, QEvent *event)
{
  if (event->type() == QEvent::MouseButtonPress) {
    auto *m = static_cast<QMouseEvent *>(event);
    const QModelIndex i = FGrid->indexAt(m->position().toPoint());
    // A press below the last row gives -1, and the test for a positive id then keeps a drag from
    // starting there.
    DraggedId = i.isValid() ? FList->FieldAt(i.row(), KTowarId).toLongLong() : -1;
    FPressPos = m->position().toPoint();
  } else if (event->type() == QEvent::MouseMove) {
    auto *m = static_cast<QMouseEvent *>(event);
    // The distance is the sum of both axes: 6 pixels across and 5 down count as 11. Below the
    // system's threshold the move is left to the grid, so a slightly shaky click still selects.
    if ((m->buttons() & Qt::LeftButton) && DraggedId > 0 &&
        (m->position().toPoint() - FPressPos).manhattanLength() >=
            QApplication::startDragDistance()) {
      QList<qint64> ids = ChosenGoodsIds(FGrid, *FList);
      // A grabbed row that is not part of the selection is dragged alone, and the selected rows
      // stay out of it.
      if (!ids.contains(DraggedId))
        ids = {DraggedId};
      auto *drag = new QDrag(FGrid);
      drag->setMimeData(TTowGroupTree::GoodsData(ids));
      // exec returns only when the drag is over. Clearing the id afterwards keeps the next move
      // from starting the same drag again, and returning true keeps this move from the grid.
      drag->exec(Qt::CopyAction);
      DraggedId = -1;
      return true;
    }
  }
  return QObject::eventFilter(watched, event);
}

// Packs the ids as decimal text with commas, for example 12,15,20. GoodsIds is the reader of this
// form, so the two must change together.
QMimeData *TTowGroupTree::GoodsData(const QList<qint64> &Ids)
{
  QStringList l;
  for (qint64 id : Ids)
    l << QString::number(id);
  auto *d = new QMimeData;
  d->setData(KGoodsMime, l.join(QLatin1Char(',')).toLatin1());
  return d;
}

// Pieces that are not numbers are skipped: 12,x,15 gives 12 and 15. Data without the goods format
// splits into one empty piece, which is skipped too, so the result is empty.
QList<qint64> TTowGroupTree::GoodsIds(const QMimeData *Data)
{
  QList<qint64> r;
  for (const QByteArray &p : Data->data(KGoodsMime).split(','))
    if (bool ok = false; p.toLongLong(&ok), ok)
      r << p.toLongLong();
  return r;
}

// Positive ids are stored groups, 0 is [Wszystko] and -1 is [Bez grupy]. A null item also gives
// -1, so code that must tell the two apart has to test the pointer.
qint64 TTowGroupTree::NodeId(const QTreeWidgetItem *Item)
{
  return Item ? Item->data(0, Qt::UserRole).toLongLong() : -1;
}

// Searches level by level from the top, and returns null when no node has the id.
QTreeWidgetItem *TTowGroupTree::NodeOf(qint64 Id) const
{
  QList<QTreeWidgetItem *> todo;
  for (int i = 0; i < topLevelItemCount(); ++i)
    todo << topLevelItem(i);
  while (!todo.isEmpty()) {
    QTreeWidgetItem *it = todo.takeFirst();
    if (NodeId(it) == Id)
      return it;
    for (int c = 0; c < it->childCount(); ++c)
      todo << it->child(c);
  }
  return nullptr;
}

// Creates a node that can be renamed, dragged and dropped upon. Setting data and flags on a node
// already in the tree emits itemChanged, so the window raises FBuilding around the call, or the
// new node would be taken for a rename.
QTreeWidgetItem *TTowGroupTree::AddGroupNode(QTreeWidgetItem *Parent, qint64 Id,
                                             const QString &Nazwa)
{
  auto *it = new QTreeWidgetItem(Parent, {Nazwa});
  it->setData(0, Qt::UserRole, Id);
  it->setFlags(it->flags() | Qt::ItemIsEditable | Qt::ItemIsDragEnabled | Qt::ItemIsDropEnabled);
  return it;
}

// Rebuilds the whole tree and returns the node made current. Clearing and selecting emit
// currentItemChanged, so the window calls this with FBuilding raised. All earlier item pointers
// are invalid afterwards.
QTreeWidgetItem *TTowGroupTree::Fill(TDbConnection &Conn, qint64 SelectId)
{
  clear();
  auto root = [this](const QString &text, qint64 id) {
    auto *it = new QTreeWidgetItem(this, {text});
    it->setData(0, Qt::UserRole, id);
    // The two fixed nodes can be drop targets but can be neither dragged nor renamed; CanDrop
    // decides later which drops they really take.
    it->setFlags((it->flags() | Qt::ItemIsDropEnabled) & ~Qt::ItemIsDragEnabled &
                 ~Qt::ItemIsEditable);
    return it;
  };
  root(QStringLiteral("[Bez grupy]"), -1);
  QTreeWidgetItem *all = root(QStringLiteral("[Wszystko]"), 0);
  // If reading fails, the tree still has its two fixed nodes, so the selection below always finds
  // one.
  try {
    const QList<TTowGrupa> groups = TTowGrupy(Conn).Groups();
    std::function<void(QTreeWidgetItem *, qint64, int)> add = [&](QTreeWidgetItem *parent,
                                                                  qint64 id, int depth) {
      // With three groups a branch without repeats reaches depth 3 at most, so depth 4 means some
      // group has come up twice.
      if (depth > groups.size())
        return; // a cycle already stored ends here
      for (const TTowGrupa &g : TTowGrupy::Children(groups, id))
        add(AddGroupNode(parent, g.Id, g.Nazwa), g.Id, depth + 1);
    };
    add(all, 0, 0);
  } catch (const std::exception &e) {
    ShowErrorBox(e);
  }
  all->setExpanded(true);
  // A negative id, or a group that no longer exists, ends on [Bez grupy]. The caller therefore
  // takes the id from the returned node and not from SelectId.
  QTreeWidgetItem *sel = SelectId < 0 ? nullptr : NodeOf(SelectId);
  if (!sel)
    sel = NodeOf(-1);
  setCurrentItem(sel);
  scrollToItem(sel);
  return sel;
}

// The separate formats let CanDrop and Drop tell dragged goods rows from a dragged group.
const QString TTowGroupTree::KGoodsMime = QStringLiteral("application/x-kwotix3-towary");
const QString TTowGroupTree::KGroupMime = QStringLiteral("application/x-kwotix3-towgrupa");

QStringList TTowGroupTree::mimeTypes() const
{
  return {KGroupMime, KGoodsMime};
}

// Carries one group, the first of the items, as its id in decimal text; the Drop callback turns it
// back into a number.
QMimeData *TTowGroupTree::mimeData(const QList<QTreeWidgetItem *> &items) const
{
  auto *d = new QMimeData;
  if (!items.isEmpty())
    d->setData(KGroupMime, QByteArray::number(items.first()->data(0, Qt::UserRole).toLongLong()));
  return d;
}

// Checks the format only. Whether the node under the pointer takes the data is asked at each move.
void TTowGroupTree::dragEnterEvent(QDragEnterEvent *event)
{
  if (event->mimeData()->hasFormat(KGoodsMime) || event->mimeData()->hasFormat(KGroupMime))
    event->acceptProposedAction();
  else
    event->ignore();
}

// Over blank space the target is null, and the callback has to cope with that. Without a callback
// the tree refuses everything.
void TTowGroupTree::dragMoveEvent(QDragMoveEvent *event)
{
  QTreeWidgetItem *target = itemAt(event->position().toPoint());
  if (CanDrop && CanDrop(event->mimeData(), target))
    event->acceptProposedAction();
  else
    event->ignore();
}

void TTowGroupTree::dropEvent(QDropEvent *event)
{
  // The window stores the move first; the tree never moves nodes by itself.
  QTreeWidgetItem *target = itemAt(event->position().toPoint());
  if (CanDrop && CanDrop(event->mimeData(), target) && Drop && Drop(event->mimeData(), target)) {
    // For a drag that ends as a move, the item view deletes the dragged rows from its model. The
    // window has already moved the node itself, so reporting a copy keeps that node alive.
    event->setDropAction(Qt::CopyAction);
    event->accept();
  } else {
    event->ignore();
  }
}

// A null Ceny or Nazwy stands for the shared table of the data module. Later code still tests both
// pointers before using them.
TfrmTowary::TfrmTowary(QWidget *parent, TDbDataset *Ceny, TDbDataset *Nazwy)
    : TDictWindow(QStringLiteral("TfrmTowary"), QStringLiteral("Tabela towarów i usług"), nullptr,
                  parent),
      FCeny(Ceny ? Ceny : ModuleDataset(&TAppDataModule::adtTowCena)),
      FNazwy(Nazwy ? Nazwy : ModuleDataset(&TAppDataModule::adtTowNazwa))
{
  HelpTopic = QStringLiteral("Towary");
  Grid->setObjectName(QStringLiteral("DBGrid1"));
  FProp = new TfrmTowProp(this, FCeny, FNazwy);
  FList.UpdateTable = QStringLiteral("towar");
  FList.KeyFields = {KTowarId};
  FList.IndexFieldNames = KTowarId;
  if (TAppDataModule *m = AppDataModule())
    FList.DisplayLabels = m->qTowar.DisplayLabels;
  FList.DisplayLabels.insert(QStringLiteral("data"), QStringLiteral("Dodano"));

  actEdit->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Return));
  actEdit->setShortcutContext(Qt::WidgetWithChildrenShortcut);
  auto action = [this](const char *name, const QString &text, const QKeySequence &key) {
    return AddWindowAction(this, QLatin1String(name), text, key);
  };
  actRemoveFromGroup = action("actRemoveFromGroup", QStringLiteral("Usuń z bieżącej grupy"),
                              QKeySequence(Qt::CTRL | Qt::Key_R));
  actGroups = action("actGroups", QStringLiteral("Grupy"), QKeySequence(Qt::CTRL | Qt::Key_G));
  actGroups->setToolTip(QStringLiteral("Pokaż grupy towarów"));
  actGroups->setCheckable(true);
  actSearch = action("actSearch", QStringLiteral("&Szukaj"), QKeySequence(Qt::CTRL | Qt::Key_F));
  actSearchNow = action("actSearchNow", QStringLiteral("Szukaj"), QKeySequence(Qt::Key_F3));
  actPriceTable = action("actPriceTable", QStringLiteral("Ceny"), {});
  actPriceTable->setToolTip(QStringLiteral("Tabela cen"));
  actPricePrior = action("actPricePrior", QStringLiteral("Poprzednia"), {});
  actPriceNext = action("actPriceNext", QStringLiteral("Następna"), {});

  // Groups panel.
  pnlGroups = new QWidget;
  pnlGroups->setMinimumWidth(120);
  pnlGroups->setMaximumWidth(350);
  tvGroups = new TTowGroupTree(pnlGroups);
  tvGroups->setObjectName(QStringLiteral("tvGroups"));
  tvGroups->setHeaderHidden(true);
  tvGroups->setEditTriggers(QAbstractItemView::EditKeyPressed);
  tvGroups->setDragEnabled(true);
  tvGroups->setAcceptDrops(true);
  tvGroups->setDropIndicatorShown(true);
  tvGroups->setDragDropMode(QAbstractItemView::DragDrop);
  // Brings F2 in the tree to this window's eventFilter, which starts the rename.
  tvGroups->installEventFilter(this);
  btnAddGroup = new QPushButton(QStringLiteral("Dodaj grupę"), pnlGroups);
  btnDelGroup = new QPushButton(QStringLiteral("Usuń grupę"), pnlGroups);
  btnRenameGroup = new QPushButton(QStringLiteral("Zmień nazwę grupy"), pnlGroups);
  btnCloseGroups = new QToolButton(pnlGroups);
  btnCloseGroups->setText(QStringLiteral("×"));
  btnCloseGroups->setAutoRaise(true);
  for (QPushButton *b : {btnAddGroup, btnDelGroup, btnRenameGroup})
    b->setAutoDefault(false);
  auto *groupsHead = new QHBoxLayout;
  groupsHead->addWidget(new QLabel(QStringLiteral("Grupy towarów"), pnlGroups), 1);
  groupsHead->addWidget(btnCloseGroups);
  auto *groupsBox = new QVBoxLayout(pnlGroups);
  groupsBox->setContentsMargins(0, 0, 0, 0);
  groupsBox->addLayout(groupsHead);
  groupsBox->addWidget(tvGroups, 1);
  groupsBox->addWidget(btnAddGroup);
  groupsBox->addWidget(btnDelGroup);
  groupsBox->addWidget(btnRenameGroup);

  // The groups panel sits left of the grid.
  splGroups = new QSplitter(Qt::Horizontal);
  // Relies on the base window having put a box layout, with the grid in it, first in its own
  // layout.
  auto *left = qobject_cast<QBoxLayout *>(layout()->itemAt(0)->layout());
  // replaceWidget hands back the old layout item, which the caller must delete. The grid itself
  // survives and moves into the splitter, which has taken its place.
  delete left->replaceWidget(Grid, splGroups);
  splGroups->addWidget(pnlGroups);
  splGroups->addWidget(Grid);
  splGroups->setStretchFactor(1, 1);
  // The panel can be narrowed to its minimum of 120 but not dragged shut; closing it goes through
  // ShowGroups, which also changes the query.
  splGroups->setCollapsible(0, false);
  pnlGroups->hide();

  // Search bar, sort and filter above the grid.
  const TSearchBar search = MakeSearchBar(nullptr, actSearchNow);
  tbrSearch = search.Bar;
  lblSearch = search.Label;
  edtSearch = search.Edit;
  edtSearch->installEventFilter(this);
  cmbSort = new QComboBox;
  cmbSort->setToolTip(QStringLiteral("Sortowanie|Wybierz sposób sortowania tabeli"));
  // The item data holds the index field names. SortChosen reads them back and BeforeShow looks the
  // stored order up by them.
  for (const auto &o : TTowGrupy::SortOrders())
    cmbSort->addItem(o.first, o.second);
  cmbFilter = new QComboBox;
  cmbFilter->setToolTip(QStringLiteral("Filtr|Wybierz jakie towary z tabeli chcesz zobaczyć"));
  // The position in this box is the filter number given to PassesStockFilter, with 0 for no
  // filter, so entries cannot be reordered here alone.
  cmbFilter->addItems({QStringLiteral("<Wyłączony>"), QStringLiteral("Braki magazynowe"),
                       QStringLiteral("Niskie stany")});
  auto *btnGroups = new QToolButton;
  btnGroups->setDefaultAction(actGroups);
  auto *tools = new QHBoxLayout;
  tools->addWidget(btnGroups);
  tools->addWidget(new QLabel(QStringLiteral("Sortowanie")));
  tools->addWidget(cmbSort);
  tools->addWidget(new QLabel(QStringLiteral("Filtr")));
  tools->addWidget(cmbFilter);
  tools->addStretch();
  left->insertLayout(0, tools);
  left->insertWidget(2, tbrSearch);

  // The current goods' price, one at a time.
  pnlPrice = new QWidget;
  lblWaluta = new QLabel(pnlPrice);
  lblNetto = new QLabel(pnlPrice);
  lblBrutto = new QLabel(pnlPrice);
  lblVat = new QLabel(pnlPrice);
  lblUwagi = new QLabel(pnlPrice);
  auto button = [this](QAction *a, QWidget *owner) {
    auto *b = new QPushButton(a->text(), owner);
    b->setAutoDefault(false);
    b->setToolTip(a->toolTip());
    connect(b, &QPushButton::clicked, a, &QAction::trigger);
    return b;
  };
  btnPrices = button(actPriceTable, pnlPrice);
  btnPricePrior = button(actPricePrior, pnlPrice);
  btnPriceNext = button(actPriceNext, pnlPrice);
  auto *priceRow = new QHBoxLayout(pnlPrice);
  priceRow->setContentsMargins(0, 0, 0, 0);
  priceRow->addWidget(new QLabel(QStringLiteral("<b>Cena towaru</b>"), pnlPrice));
  for (const auto &[caption, label] : {std::pair{"Waluta", lblWaluta},
                                       {"Netto", lblNetto},
                                       {"Brutto", lblBrutto},
                                       {"VAT", lblVat},
                                       {"Uwagi", lblUwagi}}) {
    priceRow->addWidget(new QLabel(QString::fromUtf8(caption) + QLatin1Char(':'), pnlPrice));
    priceRow->addWidget(label);
  }
  priceRow->addStretch();
  priceRow->addWidget(btnPrices);
  priceRow->addWidget(btnPricePrior);
  priceRow->addWidget(btnPriceNext);
  // The place is looked up because the rows inserted above have shifted the splitter.
  left->insertWidget(left->indexOf(splGroups) + 1, pnlPrice);

  lblHint->setText(QStringLiteral("Aby wprowadzić towar do dokumentu, zaznacz odpowiednią\n"
                                  "pozycję i kliknij \"Wybierz\" lub naciśnij Enter."));
  actSelect->setVisible(true);
  // Keeps the hint in step with the action: the text about choosing makes sense only while
  // "Wybierz" is offered.
  connect(actSelect, &QAction::changed, lblHint,
          [this] { lblHint->setVisible(actSelect->isVisible()); });

  PopupMenu->clear();
  PopupMenu->addAction(actSelect);
  PopupMenu->addAction(actEdit);
  PopupMenu->setDefaultAction(actEdit);
  PopupMenu->addAction(actAdd);
  PopupMenu->addAction(actDelete);
  PopupMenu->addSeparator();
  PopupMenu->addAction(actCopy);
  PopupMenu->addAction(actRemoveFromGroup);

  Grid->setItemDelegate(new TStockCellDelegate(&FList, QStringLiteral("ilosc"), Grid));
  Grid->viewport()->installEventFilter(new TGoodsGridDrag(Grid, &FList));
  resize(900, 560);

  connect(actRemoveFromGroup, &QAction::triggered, this, [this] { RemoveFromGroup(); });
  connect(actGroups, &QAction::triggered, this, [this] { ShowGroups(!pnlGroups->isVisible()); });
  connect(btnCloseGroups, &QToolButton::clicked, this, [this] { ShowGroups(false); });
  connect(actSearch, &QAction::triggered, this, [this] {
    tbrSearch->setVisible(!tbrSearch->isVisible());
    if (tbrSearch->isVisible()) {
      lblSearch->setText(QStringLiteral("Wpisz tekst do wyszukania"));
      edtSearch->setFocus();
    }
  });
  connect(actSearchNow, &QAction::triggered, this, [this] { SearchNow(); });
  connect(actPriceTable, &QAction::triggered, this, [this] {
    if (FList.IsEmpty())
      return;
    try {
      FProp->ShowCenaView(FList, FList.Field(KTowarId).toLongLong());
    } catch (const std::exception &e) {
      ShowErrorBox(e);
    }
    // The price window may have changed prices or moved the current one, so the strip is read
    // again, also after an error.
    ShowPrice();
  });
  auto movePrice = [this](int step) {
    if (!FCeny || !FCeny->Active() || FCeny->IsEmpty())
      return;
    // Keeps the record within the table: with three prices, "Następna" on record 2 stays on 2 and
    // "Poprzednia" on 0 stays on 0.
    FCeny->MoveTo(qBound(0, FCeny->RecNo() + step, FCeny->RecordCount() - 1));
    ShowPrice();
  };
  connect(actPricePrior, &QAction::triggered, this, [movePrice] { movePrice(-1); });
  connect(actPriceNext, &QAction::triggered, this, [movePrice] { movePrice(1); });
  // activated is emitted for a choice by the user and not for setCurrentIndex, so BeforeShow can
  // set both boxes without starting a query.
  connect(cmbSort, &QComboBox::activated, this, &TfrmTowary::SortChosen);
  connect(cmbFilter, &QComboBox::activated, this, &TfrmTowary::FilterChosen);
  connect(tvGroups, &QTreeWidget::currentItemChanged, this,
          [this](QTreeWidgetItem *item) { NodeSelected(item); });
  connect(tvGroups, &QTreeWidget::itemChanged, this, [this](QTreeWidgetItem *item) {
    // itemChanged comes both from the name editor and from the program's own changes. FBuilding
    // filters out the latter, and the id test leaves out the two fixed nodes.
    if (FBuilding || NodeId(item) <= 0)
      return;
    try {
      TTowGrupy(ListConnection()).RenameGroup(NodeId(item), item->text(0));
    } catch (const std::exception &) {
      MessageDlgs().bsMessageDlg(QStringLiteral("Nie udało się zapisać zmiany nazwy grupy."),
                                 TMsgDlgType::mtError, {TMsgDlgBtn::mbOK});
    }
  });
  connect(btnAddGroup, &QPushButton::clicked, this, [this] { AddGroup(); });
  connect(btnDelGroup, &QPushButton::clicked, this, [this] { DeleteGroup(); });
  connect(btnRenameGroup, &QPushButton::clicked, this, [this] { RenameGroup(); });
  // Goods may go only to a stored group. A group may go onto another group or onto [Wszystko],
  // whose id 0 makes it a top-level group; [Bez grupy], with -1, takes neither.
  tvGroups->CanDrop = [](const QMimeData *d, QTreeWidgetItem *target) {
    if (!target)
      return false;
    if (d->hasFormat(TTowGroupTree::KGoodsMime))
      return NodeId(target) > 0;
    return d->hasFormat(TTowGroupTree::KGroupMime) && NodeId(target) >= 0;
  };
  tvGroups->Drop = [this](const QMimeData *d, QTreeWidgetItem *target) {
    if (d->hasFormat(TTowGroupTree::KGoodsMime))
      return DropGoods(target, TTowGroupTree::GoodsIds(d));
    return DropGroup(d->data(TTowGroupTree::KGroupMime).toLongLong(), target);
  };

  SetDataset(&FList);
  ShowColumns({KTowarId, QStringLiteral("symbol"), QStringLiteral("nazwa"), QStringLiteral("data"),
               QStringLiteral("jm"), QStringLiteral("pkwiu"), QStringLiteral("ilosc"),
               QStringLiteral("limit")});
}

// Makes the price and name tables follow List and keeps their former masters in Saved, prices at 0
// and names at 1. A table that already follows List is skipped; otherwise a second call would save
// List itself as the former master.
void AttachTowDetails(TDbDataset &List, TDbDataset *Ceny, TDbDataset *Nazwy, TDbDataset *Saved[2])
{
  for (int i = 0; i < 2; ++i) {
    TDbDataset *d = i ? Nazwy : Ceny;
    if (d && d->Master() != &List) {
      Saved[i] = d->Master();
      d->SetMaster(&List, KTowarId, KTowarId);
    }
  }
}

// Undoes AttachTowDetails for the tables that still follow List. It may run twice, as it does from
// done and then the destructor: the second time no table follows List and nothing is changed.
void DetachTowDetails(TDbDataset &List, TDbDataset *Ceny, TDbDataset *Nazwy, TDbDataset *Saved[2])
{
  for (int i = 0; i < 2; ++i) {
    TDbDataset *d = i ? Nazwy : Ceny;
    if (d && d->Master() == &List)
      d->SetMaster(Saved[i], KTowarId, KTowarId);
    Saved[i] = nullptr;
  }
}

// Puts the shared tables on the goods and price just chosen. It must run after DetachTowDetails,
// because it acts only when the price table follows the module's qTowar again. Without a chosen
// price it does nothing.
void KeepChosenCena(TDbDataset *Ceny, qint64 TowId, const QVariant &CenaId)
{
  // The caller reads the chosen goods and price from the shared tables.
  TAppDataModule *m = AppDataModule();
  if (CenaId.isNull() || !m || !Ceny || Ceny->Master() != &m->qTowar)
    return;
  try {
    m->OpenTowarDatasetAndFilter(QString(), TowId, -1);
    Ceny->Locate(QStringLiteral("cena_id"), CenaId);
  } catch (const std::exception &e) {
    ShowErrorBox(e);
  }
}

TfrmTowary::~TfrmTowary()
{
  // The shared tables must not follow a list that is gone.
  DetachTowDetails(FList, FCeny, FNazwy, FSavedMaster);
}

// Gives the list's own connection while it is up, or else takes over the module's and keeps it in
// the list. It throws when neither is connected, so calls belong inside a try block.
TDbConnection &TfrmTowary::ListConnection()
{
  if (FList.Connection && FList.Connection->Connected())
    return *FList.Connection;
  TAppDataModule *m = AppDataModule();
  if (!m || !m->Connected())
    throw Exception(QStringLiteral("Brak połączenia z bazą danych."));
  FList.Connection = &m->Connection();
  return *FList.Connection;
}

// Fills the tree with FBuilding raised, so that selecting a node does not run the list query.
// GroupId is taken from the node really selected, which differs from SelectId when that group is
// gone. The list is not reloaded here.
void TfrmTowary::BuildTree(qint64 SelectId)
{
  FBuilding = true;
  try {
    GroupId = NodeId(tvGroups->Fill(ListConnection(), SelectId));
  } catch (const std::exception &e) {
    ShowErrorBox(e);
  }
  FBuilding = false;
}

void TfrmTowary::NodeSelected(QTreeWidgetItem *Item)
{
  if (FBuilding || !Item)
    return;
  GroupId = NodeId(Item);
  RunListQuery(false);
}

// Rereads the list for GroupId and the current sort order. KeepRow returns to the same goods
// afterwards, if the new list still has it.
void TfrmTowary::RunListQuery(bool KeepRow)
{
  // The key has to be read before Close, when there is still a current record.
  const QVariant key = KeepRow && !FList.IsEmpty() ? FList.Field(KTowarId) : QVariant();
  const bool shown = FList.DataSourceEnabled;
  FList.DataSourceEnabled = false;
  try {
    FList.Close();
    FList.SQL = TTowGrupy::GoodsSql(GroupId, FList.IndexFieldNames);
    FList.Open();
    if (!key.isNull())
      FList.Locate(KTowarId, key);
  } catch (const std::exception &e) {
    ShowErrorBox(e);
  }
  // Restores the earlier state and does not simply switch it on: BeforeShow calls this before it
  // lets the data be shown.
  FList.DataSourceEnabled = shown;
  ModelChanged();
}

void TfrmTowary::SortChosen(int Index)
{
  FList.IndexFieldNames = cmbSort->itemData(Index).toString();
  RunListQuery(true);
}

// Filters the rows already read, without a new query. The chosen number is captured by value, so
// the filter keeps it until the next choice; number 0 switches filtering off.
void TfrmTowary::FilterChosen(int Index)
{
  FList.Filter = [Index](const TDbDataset &d) {
    return TTowGrupy::PassesStockFilter(Index, d.Field(QStringLiteral("ilosc")),
                                        d.Field(QStringLiteral("limit")));
  };
  FList.SetFiltered(Index > 0);
  ModelChanged();
}

void TfrmTowary::ShowPrice()
{
  // All labels go blank when there is no price or no goods, so the price of an earlier row does
  // not stay on show.
  const bool any = FCeny && FCeny->Active() && !FCeny->IsEmpty() && !FList.IsEmpty();
  auto field = [this, any](const char *f) {
    return any ? FCeny->Field(QLatin1String(f)) : QVariant();
  };
  lblWaluta->setText(field("waluta").toString());
  lblNetto->setText(TowPriceText(field("CNETTO")));
  lblBrutto->setText(TowPriceText(field("CBRUTTO")));
  lblVat->setText(field("VAT").toString());
  lblUwagi->setText(field("opis").toString());
}

// The price strip is refreshed along with the actions, so it follows whatever makes the base
// window update them.
void TfrmTowary::UpdateActions()
{
  TDictWindow::UpdateActions();
  ShowPrice();
}

QList<qint64> TfrmTowary::ChosenIds() const
{
  return ChosenGoodsIds(Grid, FList);
}

// After a rollback the rows in memory can still hold values the database no longer has, so the
// list and the open detail tables are read again.
void TfrmTowary::ReloadAfterRollback()
{
  try {
    FList.Refresh();
    for (TDbDataset *d : {FCeny, FNazwy})
      if (d && d->Active())
        d->Refresh();
  } catch (const std::exception &e) {
    ShowErrorBox(e);
  }
}

// Runs the edit dialog inside one transaction, so the goods row, its details and the link to the
// group are stored together or not at all. Cancelling the dialog and any exception both roll back
// and reread the tables.
void TfrmTowary::EditInTransaction(bool Adding)
{
  TDbConnection *c = nullptr;
  try {
    c = &ListConnection();
    c->StartTransaction();
    if (Adding)
      FList.Append();
    else
      FList.Edit();
    FProp->qTowar = &FList;
    if (FProp->Execute() == QDialog::Accepted) {
      // The id the insert gave the new row: the grid's current row may be
      // another one.
      if (Adding && GroupId > 0 && FProp->PostedId() > 0)
        AppDataModule()->LinkTowarToGroup(FProp->PostedId(), GroupId);
      c->Commit();
    } else {
      c->Rollback();
      ReloadAfterRollback();
    }
  } catch (const std::exception &e) {
    // Takes the list out of its insert or edit state before the rows are read again. The rollback
    // is skipped when no connection was obtained, since no transaction was started.
    FList.Cancel();
    if (c)
      c->Rollback();
    ReloadAfterRollback();
    ShowErrorBox(e);
  }
  // With the old selection gone, ChosenIds falls back to the current record.
  if (Adding && Grid->selectionModel())
    Grid->selectionModel()->clearSelection();
  ModelChanged();
}

void TfrmTowary::EditExecute()
{
  EditInTransaction(false);
}

void TfrmTowary::AddExecute()
{
  EditInTransaction(true);
}

void TfrmTowary::DeleteExecute()
{
  if (!ConfirmDelete(QStringLiteral("Czy usunąć wybrane pozycje?")))
    return;
  const QList<qint64> ids = ChosenIds();
  try {
    // The callback is asked about goods that other records refer to; answering yes hides them
    // instead of deleting them.
    TTowGrupy(ListConnection()).DeleteGoods(ids, [this](const QString &what) {
      return MessageDlgs().bsMessageDlg(
                 QStringLiteral("Nie można usunąć tej pozycji:\r\n%1\r\ngdyż jest powiązana z "
                                "innymi zapisami, np. w magazynie. Czy zamiast tego chcesz ją "
                                "ukryć?")
                     .arg(what),
                 TMsgDlgType::mtConfirmation, {TMsgDlgBtn::mbYes, TMsgDlgBtn::mbNo},
                 windowTitle()) == mrYes;
    });
  } catch (const std::exception &e) {
    ShowErrorBox(e);
  }
  if (Grid->selectionModel())
    Grid->selectionModel()->clearSelection();
  // Rereads the list in every case, since goods may have been deleted or hidden before an error.
  ReloadAfterRollback();
  ModelChanged();
}

void TfrmTowary::RemoveFromGroup()
{
  // Only a stored group can be left; the two fixed nodes have no membership to remove.
  if (GroupId <= 0 || FList.IsEmpty())
    return;
  try {
    TTowGrupy(ListConnection()).RemoveFromGroup(GroupId, ChosenIds());
  } catch (const std::exception &e) {
    ShowErrorBox(e);
  }
  RunListQuery(false);
  if (Grid->selectionModel())
    Grid->selectionModel()->clearSelection();
}

// Accepts at once unless the caller also wants a price. In that case the price choice must be
// accepted first, and cancelling it leaves this window open for another pick.
void TfrmTowary::SelectExecute()
{
  if (!TryGetCena)
    return done(QDialog::Accepted);
  try {
    if (FProp->ShowCenaSelect(FList, FList.Field(KTowarId).toLongLong()) == QDialog::Accepted)
      done(QDialog::Accepted);
  } catch (const std::exception &e) {
    ShowErrorBox(e);
  }
}

void TfrmTowary::SearchNow()
{
  const QString text = edtSearch->text().trimmed();
  if (text.isEmpty() || FList.IsEmpty())
    return;
  QString field;
  TAppDataModule::TSearchOptions o;
  o.StartRowCounts = false;
  o.EndText = QStringLiteral("Zakończono wyszukiwanie");
  // Receives the name of the field in which the text was found, used below to place the cursor.
  o.FoundField = &field;
  // The prices and names follow once at the end, not at every row passed.
  QList<TDbDataset *> detached;
  for (TDbDataset *d : {FCeny, FNazwy})
    if (d && d->Master() == &FList) {
      d->SetMaster(nullptr, KTowarId, KTowarId);
      detached << d;
    }
  const bool found = TAppDataModule::SearchDataset(
      text, [this](const QString &t) { lblSearch->setText(t); }, KTowarId, FList, o);
  for (TDbDataset *d : detached)
    d->SetMaster(&FList, KTowarId, KTowarId);
  SelectCurrent();
  // Moves from the found row to the matching cell. A hidden column is passed over, and the cursor
  // then stays where SelectCurrent put it.
  if (found)
    if (const auto *m = dynamic_cast<const TDbDatasetModel *>(Grid->model()))
      for (int c = 0; c < m->columnCount(); ++c)
        if (m->ColumnField(c) == field && !Grid->isColumnHidden(c))
          Grid->setCurrentIndex(m->index(FList.RecNo(), c));
  UpdateActions();
}

// Opening the panel narrows the list to the tree's current node; closing it sets GroupId to 0, so
// the list is not narrowed by a group nobody can see.
void TfrmTowary::ShowGroups(bool Visible)
{
  pnlGroups->setVisible(Visible);
  actGroups->setChecked(Visible);
  if (Visible)
    GroupId = NodeId(tvGroups->currentItem());
  else
    GroupId = 0;
  RunListQuery(false);
}

void TfrmTowary::AddGroup()
{
  QTreeWidgetItem *parent = tvGroups->currentItem();
  // On [Wszystko] the parent id 0 makes a top-level group. [Bez grupy] cannot have subgroups, so
  // nothing happens there.
  if (!parent || NodeId(parent) < 0)
    return;
  try {
    // The group is stored before its node is made, so the node carries its real id from the start
    // and a later rename finds the row.
    const qint64 id = TTowGrupy(ListConnection()).AddGroup(NodeId(parent));
    FBuilding = true;
    QTreeWidgetItem *it = TTowGroupTree::AddGroupNode(parent, id, QStringLiteral("Nowa grupa"));
    parent->setExpanded(true);
    FBuilding = false;
    // FBuilding is already down here, so selecting the new node loads its list. The editor opened
    // next stores the typed name through itemChanged.
    tvGroups->setCurrentItem(it);
    tvGroups->editItem(it);
  } catch (const std::exception &) {
    // The flag must come down on this path too, or the tree would stay deaf to selections and
    // renames. The tree is then rebuilt from the database.
    FBuilding = false;
    BuildTree(GroupId);
  }
}

// Only opens the editor; the new name is stored by the itemChanged handler when editing ends.
void TfrmTowary::RenameGroup()
{
  QTreeWidgetItem *it = tvGroups->currentItem();
  if (NodeId(it) > 0) {
    tvGroups->setFocus();
    tvGroups->editItem(it);
  }
}

void TfrmTowary::DeleteGroup()
{
  QTreeWidgetItem *it = tvGroups->currentItem();
  const qint64 id = NodeId(it);
  if (id <= 0)
    return;
  const QString warning = QStringLiteral(
      "Uwaga! Usuwanie grupy nie powoduje usuwania towarów. Towary z usuniętych grup zostają "
      "jedynie z nich wypisane i pozostaną nadal obecne w innych grupach (jeśli w nich były) lub "
      "w zakładkach [Wszystko] i [Bez grupy].");
  try {
    TTowGrupy groups(ListConnection());
    bool withSubgroups = false;
    if (groups.HasSubgroups(id)) {
      // The captions change what the buttons mean: mbYes deletes this group alone, mbNo deletes it
      // with its subgroups. Any other result ends without deleting.
      const int r = MessageDlgs().bsMessageDlgBtn(
          warning + QStringLiteral(
                        " \r\n\r\nTa Grupa zawiera podgrupy. Czy chcesz usunąć wybraną grupę "
                        "wraz z podgrupami? \r\nKliknij \"Tylko tą grupę\" aby usunąć wybraną "
                        "grupę a podgrupy przenieść poziom wyżej.\r\nKliknij \"Tą grupę i "
                        "podgrupy\" aby usunąć wybraną grupę i podgrupy.\r\nKliknij \"Anuluj\" "
                        "aby przerwać bez usuwania."),
          TMsgDlgType::mtConfirmation, QString(),
          {QStringLiteral("Tylko tą grupę"), QStringLiteral("Tą grupę i podgrupy"),
           QStringLiteral("Anuluj")},
          {TMsgDlgBtn::mbYes, TMsgDlgBtn::mbNo, TMsgDlgBtn::mbCancel});
      if (r != mrYes && r != mrNo)
        return;
      withSubgroups = r == mrNo;
    } else if (MessageDlgs().bsMessageDlg(warning + QStringLiteral(" Czy usunąć zaznaczoną grupę?"),
                                          TMsgDlgType::mtConfirmation,
                                          {TMsgDlgBtn::mbYes, TMsgDlgBtn::mbNo}) != mrYes) {
      return;
    }
    // Read before BuildTree, which destroys the item. For a top-level group the parent is
    // [Wszystko], so 0 is selected next.
    const qint64 parent = NodeId(it->parent());
    groups.DeleteGroup(id, withSubgroups);
    BuildTree(parent);
  } catch (const std::exception &) {
    BuildTree(GroupId); // the delete was rolled back
  }
  // BuildTree changes the selection silently, so the list for the new GroupId has to be read here.
  RunListQuery(false);
}

bool TfrmTowary::DropGoods(QTreeWidgetItem *Target, const QList<qint64> &Ids)
{
  const qint64 group = NodeId(Target);
  // Returning false makes the tree ignore the drop; it needs a stored group and at least one id.
  if (group <= 0 || Ids.isEmpty())
    return false;
  try {
    for (qint64 id : Ids)
      AppDataModule()->LinkTowarToGroup(id, group);
  } catch (const std::exception &e) {
    ShowErrorBox(e);
  }
  if (Grid->selectionModel())
    Grid->selectionModel()->clearSelection();
  RunListQuery(true);
  return true;
}

// Moves a group under another one, first in the database and then in the tree. When the move is
// refused or fails, the function returns false and the tree still matches what is stored.
bool TfrmTowary::DropGroup(qint64 Group, QTreeWidgetItem *Target)
{
  const qint64 target = NodeId(Target);
  QTreeWidgetItem *node = NodeOf(Group);
  if (Group <= 0 || !node || !Target || target < 0 || target == Group)
    return false;
  try {
    if (!TTowGrupy(ListConnection()).MoveGroup(Group, target))
      return false; // onto its own branch: no cycle of parents
  } catch (const std::exception &) {
    return false;
  }
  // Taking the node out can change the current item, which would run a query for a passing
  // selection. The node keeps its whole branch while it moves.
  FBuilding = true;
  if (QTreeWidgetItem *p = node->parent())
    p->removeChild(node);
  Target->addChild(node);
  Target->setExpanded(true);
  FBuilding = false;
  tvGroups->setCurrentItem(node);
  return true;
}

// Prepares the data for a show: connection, detail tables, filter, order, tree and list, and last
// the starting row. Without a connection it stops after the title and hint.
void TfrmTowary::BeforeShow()
{
  TDBSettings *db = DbList();
  if (db)
    for (const char *k : {"DefaultTowarIndexFields", "DefaultTowarID", "DefaultTowarGroupID",
                          "TowarTbrSearchShow", "TowarPnlGroupsVisible", "TowarPnlGroupsWidth"})
      db->AddItemIfDoesntExists(QLatin1String(k));
  lblHint->setVisible(actSelect->isVisible());
  setWindowTitle(DbMainFlag(QStringLiteral("DbEnableStorage"))
                     ? QStringLiteral("Katalog towarów i usług")
                     : QStringLiteral("Tabela towarów i usług"));
  TAppDataModule *m = AppDataModule();
  if (!m || !m->Connected())
    return;
  FList.Connection = &m->Connection();
  AttachTowDetails(FList, FCeny, FNazwy, FSavedMaster);
  // Each show starts unfiltered, matching the box set to its first entry below.
  FList.Filter = nullptr;
  FList.SetFiltered(false);
  cmbFilter->setCurrentIndex(0);
  const QString order =
      Stored<QString>(QStringLiteral("DefaultTowarIndexFields"), &TVariableList::GetString)
          .value_or(QString());
  FList.IndexFieldNames = TTowGrupy::SortOrderOf(order);
  // The box shows the order the list is in; one it does not offer shows
  // none rather than another.
  const int sort = cmbSort->findData(FList.IndexFieldNames);
  if (sort >= 0)
    cmbSort->setCurrentIndex(sort);
  else
    cmbSort->setCurrentIndex(-1);
  BuildTree(StoredInt("DefaultTowarGroupID").value_or(0));
  RunListQuery(false);
  // The list shows every goods item's prices: the shared tables whole.
  if (FCeny == &m->adtTowCena || FNazwy == &m->adtTowNazwa)
    ReadTowarDetails(*m, -1);
  for (TDbDataset *d : {FCeny, FNazwy, &m->adtVat})
    if (d)
      NeedDataset(*d);
  // Goods named by the caller win over the last ones stored; with neither, the list stays on its
  // first position.
  qint64 start = SelectedTowId;
  if (start < 1)
    start = StoredInt("DefaultTowarID").value_or(0);
  if (start > 0)
    FList.Locate(KTowarId, start);
  for (TDbDataset *d : {FCeny, FNazwy})
    if (d)
      d->DataSourceEnabled = true;
}

void TfrmTowary::showEvent(QShowEvent *event)
{
  TDictWindow::showEvent(event);
  // The limits repeat the panel's minimum and maximum widths: a stored 400 becomes 350, and with
  // nothing stored 180 is used.
  const int width = qBound(120, StoredInt("TowarPnlGroupsWidth").value_or(180), 350);
  splGroups->setSizes({width, qMax(200, splGroups->width() - width)});
  const bool groups = StoredBool("TowarPnlGroupsVisible").value_or(false);
  pnlGroups->setVisible(groups);
  actGroups->setChecked(groups);
  // BeforeShow has loaded the list for the stored group without looking at the panel, so a hidden
  // panel needs a second query.
  if (!groups && GroupId != 0) {
    GroupId = 0; // the hidden panel shows all goods
    RunListQuery(true);
  }
  if (StoredBool("TowarTbrSearchShow").value_or(false)) {
    tbrSearch->show();
    lblSearch->setText(QStringLiteral("Wpisz tekst do wyszukania"));
    edtSearch->setFocus();
  }
  UpdateActions();
}

// Saves the state, closes the window and then gives the shared tables back. Visibility and widths
// must be read before the base call, because nothing counts as visible once the window is hidden.
void TfrmTowary::done(int r)
{
  if (TDBSettings *db = DbList()) {
    db->SetString(QStringLiteral("DefaultTowarIndexFields"), FList.IndexFieldNames);
    if (FList.Active() && !FList.IsEmpty()) {
      SelectedTowId = FList.Field(KTowarId).toLongLong();
      db->SetInteger(QStringLiteral("DefaultTowarID"), int(SelectedTowId));
    }
    db->SetBoolean(QStringLiteral("TowarTbrSearchShow"), tbrSearch->isVisible());
    db->SetBoolean(QStringLiteral("TowarPnlGroupsVisible"), pnlGroups->isVisible());
    // A hidden panel has no useful width, so the stored one is kept, within the same limits as in
    // showEvent.
    db->SetInteger(QStringLiteral("TowarPnlGroupsWidth"),
                   qBound(120,
                          pnlGroups->isVisible() ? pnlGroups->width()
                                                 : StoredInt("TowarPnlGroupsWidth").value_or(180),
                          350));
    db->SetInteger(QStringLiteral("DefaultTowarGroupID"), int(GroupId));
  } else if (FList.Active() && !FList.IsEmpty()) {
    SelectedTowId = FList.Field(KTowarId).toLongLong();
  }
  // The position is already stored by now, so cancelling still remembers the row for the next show
  // while the caller gets -1.
  if (r != QDialog::Accepted)
    SelectedTowId = -1;
  // The price id has to be taken now, while the price table still follows the list; detaching it
  // below changes its rows.
  const QVariant cena = r == QDialog::Accepted && TryGetCena && FCeny && !FCeny->IsEmpty()
                            ? FCeny->Field(QStringLiteral("cena_id"))
                            : QVariant();
  for (TDbDataset *d : {FCeny, FNazwy})
    if (d)
      d->DataSourceEnabled = false;
  TDictWindow::done(r);
  // The order matters: the tables let go of the list before it closes, and KeepChosenCena needs
  // them back under their former master.
  DetachTowDetails(FList, FCeny, FNazwy, FSavedMaster);
  FList.Close();
  KeepChosenCena(FCeny, SelectedTowId, cena);
}

bool TfrmTowary::eventFilter(QObject *watched, QEvent *event)
{
  if (event->type() == QEvent::KeyPress) {
    auto *k = static_cast<QKeyEvent *>(event);
    // Keys of the numeric pad carry their own modifier; without removing it, Enter or Delete
    // pressed there would not count as unmodified.
    const auto mods = k->modifiers() & ~Qt::KeypadModifier;
    const bool enter = k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter;
    // Enter in the search box is consumed with any modifier, so it never reaches keyPressEvent and
    // cannot choose goods; only plain Enter searches.
    if (watched == edtSearch && enter) {
      if (mods == Qt::NoModifier)
        actSearchNow->trigger();
      return true;
    }
    if (watched == Grid && k->key() == Qt::Key_Delete && mods == Qt::NoModifier) {
      actDelete->trigger();
      return true;
    }
    if (watched == tvGroups && k->key() == Qt::Key_F2) {
      RenameGroup();
      return true;
    }
  }
  return TDictWindow::eventFilter(watched, event);
}

void TfrmTowary::keyPressEvent(QKeyEvent *event)
{
  const auto mods = event->modifiers() & ~Qt::KeypadModifier;
  // Enter is handled here and accepted, so the base window does not act on it a second time.
  if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
    EnterPressed(mods);
    event->accept();
    return;
  }
  TDictWindow::keyPressEvent(event);
}
