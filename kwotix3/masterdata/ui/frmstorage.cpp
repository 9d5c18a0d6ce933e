/*
 * Shows the goods of one store with their stock, the batches and price of the current goods and a
 * tree of goods groups, and can serve as a chooser that leaves the picked goods in SelectedTowId.
 * The store, the filter boxes, the group and the sort order together decide the list: MakeQuery
 * reads them into FList, and BatchQuery follows its current row. BeforeShow restores the saved
 * choices and done() saves them and closes the datasets. PreventMakeQuery and FBuilding hold back
 * queries and tree handlers while controls are being filled.
 */
#include "masterdata/ui/frmstorage.h"

#include "core/appdatamodule.h"
#include "core/dbsettingsmanager.h"
#include "core/towardetails.h"
#include "core/ui/gridproperties.h"
#include "core/ui/windowaction.h"
#include "masterdata/dictdatasets.h"
#include "masterdata/towgrupy.h"
#include "masterdata/ui/frmstoragedok.h"
#include "masterdata/ui/frmstoragehistory.h"
#include "masterdata/ui/frmstorageprop.h"
#include "masterdata/ui/frmtowary.h"
#include "masterdata/ui/frmtowcena.h"
#include "masterdata/ui/frmtowprop.h"
#include "masterdata/ui/frmwalprop.h"
#include "masterdata/ui/storagecombo.h"
#include "masterdata/ui/storageops.h"
#include "platform/dbconnection.h"
#include "shell/messagedlg.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDrag>
#include <QHBoxLayout>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QPushButton>
#include <QSplitter>
#include <QTableView>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

const QString KTowarId = QStringLiteral("towar_id");

// Null when there is no settings manager; the functions below test for that and fall back to
// defaults or skip the saving.
TDBSettings *DbList()
{
  TDbSettingsManager *m = DbSettingsManager();
  return m ? m->DbMain() : nullptr;
}

// A missing, empty or unreadable setting gives an invalid QVariant and no exception, so a damaged
// setting cannot stop the window from opening.
QVariant Stored(const char *Name)
{
  TDBSettings *db = DbList();
  const QString n = QLatin1String(Name);
  if (!db || !db->Exists(n) || db->IsEmpty(n))
    return {};
  try {
    return db->GetString(n);
  } catch (const std::exception &) {
    return {};
  }
}

// Goes through text: a setting that is absent, or is not a whole number in int range, fails the
// conversion and gives Default.
int StoredInt(const char *Name, int Default)
{
  bool ok = false;
  const int v = Stored(Name).toString().toInt(&ok);
  return ok ? v : Default;
}

bool StoredBool(const char *Name)
{
  TDBSettings *db = DbList();
  return db && db->FindBoolean(QLatin1String(Name)).value_or(false);
}

// The sort box's entries and the settings' sort texts.
const QList<QPair<QString, QString>> KSorts = {
    {QStringLiteral("ID"), QStringLiteral("towar_id")},
    {QStringLiteral("Symbol"), QStringLiteral("symbol:N;towar_id")},
    {QStringLiteral("Nazwa"), QStringLiteral("nazwa:N;towar_id")},
    {QStringLiteral("Ilość partii"), QStringLiteral("ilosc;towar_id")}};

// Starts from the grid's own palette, so its other colours stay. AlternateBase is painted only
// while alternating rows are on, hence the last call.
void Colours(QTableView *Grid, const QColor &A, const QColor &B)
{
  QPalette p = Grid->palette();
  p.setColor(QPalette::Base, A);
  p.setColor(QPalette::AlternateBase, B);
  Grid->setPalette(p);
  Grid->setAlternatingRowColors(true);
}

} // namespace

// The base gets no dataset at first; SetDataset(&FList) follows at the end, when labels, panels
// and delegate are in place. Unless the caller passes its own price and name tables, the module's
// shared ones are used.
TfrmStorage::TfrmStorage(QWidget *parent, TDbDataset *Ceny, TDbDataset *Nazwy)
    : TDictWindow(QStringLiteral("TfrmStorage"), QStringLiteral("Zawartość magazynu"), nullptr,
                  parent),
      FCeny(Ceny ? Ceny : ModuleDataset(&TAppDataModule::adtTowCena)),
      FNazwy(Nazwy ? Nazwy : ModuleDataset(&TAppDataModule::adtTowNazwa))
{
  Grid->setObjectName(QStringLiteral("grTowary"));
  Grid->setSelectionMode(QAbstractItemView::ExtendedSelection);
  FProp = new TfrmTowProp(this, FCeny, FNazwy);
  FList.DisplayLabels = {{KTowarId, QStringLiteral("ID")},
                         {QStringLiteral("symbol"), QStringLiteral("Symbol")},
                         {QStringLiteral("nazwa"), QStringLiteral("Nazwa towaru / usługi")},
                         {QStringLiteral("pkwiu"), QStringLiteral("PKWIU")},
                         {QStringLiteral("jm"), QStringLiteral("Jednostka miary")},
                         {QStringLiteral("ilosc"), QStringLiteral("Ilość")},
                         {QStringLiteral("limit"), QStringLiteral("Limit")},
                         {QStringLiteral("data"), QStringLiteral("Dodano")},
                         {QStringLiteral("usluga"), QStringLiteral("Usługa")}};
  FBatches.ReadOnly = true;
  FBatches.DisplayLabels = {{QStringLiteral("storeprod_id"), QStringLiteral("ID partii")},
                            {QStringLiteral("added"), QStringLiteral("Dodano")},
                            {QStringLiteral("quantity"), QStringLiteral("Ilość")},
                            {QStringLiteral("place"), QStringLiteral("Położenie")},
                            {QStringLiteral("package"), QStringLiteral("Opakowanie")},
                            {QStringLiteral("serialnum"), QStringLiteral("Numer serii")},
                            {QStringLiteral("comments"), QStringLiteral("Uwagi")},
                            {QStringLiteral("expiry"), QStringLiteral("Data ważności")},
                            {QStringLiteral("made"), QStringLiteral("Wyprodukowano")}};

  auto action = [this](const char *name, const QString &text, const QKeySequence &key = {}) {
    return AddWindowAction(this, QLatin1String(name), text, key);
  };
  actStorageAdd = action("actStorageAdd", QStringLiteral("Dodaj magazyn"));
  actStorageEdit = action("actStorageEdit", QStringLiteral("Edytuj magazyn"));
  actDokPZ = action("actDokPZ", QStringLiteral("PZ"));
  actDokPZ->setToolTip(QStringLiteral("Nowe przyjęcie zewnętrzne"));
  actDokWZ = action("actDokWZ", QStringLiteral("WZ"));
  actDokWZ->setToolTip(QStringLiteral("Nowe wydanie zewnętrzne"));
  actDokPW = action("actDokPW", QStringLiteral("PW"));
  actDokPW->setToolTip(QStringLiteral("Nowe przyjęcie wewnętrzne"));
  actDokRW = action("actDokRW", QStringLiteral("RW"));
  actDokRW->setToolTip(QStringLiteral("Nowy rozchód wewnętrzny"));
  actStorageHistory = action("actStorageHistory", QStringLiteral("&Historia"));
  actGroups = action("actGroups", QStringLiteral("Grupy"), QKeySequence(Qt::CTRL | Qt::Key_G));
  actGroups->setCheckable(true);
  actRemoveFromGroup = action("actRemoveFromGroup", QStringLiteral("Usuń z bieżącej grupy"),
                              QKeySequence(Qt::CTRL | Qt::Key_R));
  // Goods are added and removed in the catalogue, not here.
  for (QAction *a :
       {actAdd, actDelete, actCopy, actNaviFirst, actNaviPrior, actNaviNext, actNaviLast})
    a->setVisible(false);
  for (QPushButton *b : {btnDodaj, btnUsun, btnKopiuj})
    b->hide();
  btnZamknij->setText(QStringLiteral("&Zamknij"));

  // Toolbar: store, documents, filter and sort.
  cmbStore = new QComboBox;
  cmbStore->setObjectName(QStringLiteral("cmbStore"));
  cmbStore->setMinimumWidth(200);
  lbFilter = new QListWidget;
  lbFilter->setObjectName(QStringLiteral("lbFilter"));
  lbFilter->setToolTip(QStringLiteral("Filtr towarów. Zaznacz które pozycje pokazywać."));
  // The order of these entries carries meaning: Filter() reads the boxes by position, 0 to 3, into
  // TStockFilter. A box added or moved here has to be matched there.
  for (const char *f :
       {"Normalne stany", "Niskie stany", "Braki (zerowe stany)", "Usunięte/ukryte"}) {
    auto *it = new QListWidgetItem(QString::fromUtf8(f), lbFilter);
    it->setFlags(it->flags() | Qt::ItemIsUserCheckable);
    // The item is in the list before count() is read, so the count runs from 1: the first two
    // boxes start checked, the last two unchecked.
    it->setCheckState(lbFilter->count() <= 2 ? Qt::Checked : Qt::Unchecked);
  }
  // One row of check boxes.
  lbFilter->setFlow(QListView::LeftToRight);
  lbFilter->setWrapping(false);
  lbFilter->setSpacing(4);
  lbFilter->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  lbFilter->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  // With both scroll bars off the list must be tall enough for its single row. A row hint of 20
  // and a frame of 1 give 20 + 2 + 10 = 32.
  lbFilter->setFixedHeight(lbFilter->sizeHintForRow(0) + 2 * lbFilter->frameWidth() + 10);
  lbFilter->setMinimumWidth(560);
  cmbSort = new QComboBox;
  cmbSort->setToolTip(QStringLiteral("Sortowanie tabeli"));
  // The sort text travels as item data; SortChosen copies it to FSort and BeforeShow matches the
  // saved order against the same table.
  for (const auto &s : KSorts)
    cmbSort->addItem(s.first, s.second);
  auto *tools = new QHBoxLayout;
  auto tool = [tools](QAction *a) {
    auto *b = new QToolButton;
    b->setDefaultAction(a);
    tools->addWidget(b);
    return b;
  };
  tools->addWidget(new QLabel(QStringLiteral("Magazyn")));
  tools->addWidget(cmbStore);
  tool(actStorageAdd);
  tool(actStorageEdit);
  for (QAction *a : {actDokPZ, actDokWZ, actDokPW, actDokRW})
    tool(a);
  tool(actGroups);
  tools->addStretch();
  auto *tools2 = new QHBoxLayout;
  tools2->addWidget(new QLabel(QStringLiteral("Filtr")));
  tools2->addWidget(lbFilter);
  tools2->addWidget(new QLabel(QStringLiteral("Sortowanie")));
  tools2->addWidget(cmbSort);
  tools2->addStretch();

  // Groups panel, left of the grid.
  pnlGroups = new QWidget;
  pnlGroups->setMinimumWidth(120);
  pnlGroups->setMaximumWidth(350);
  tvGroups = new TTowGroupTree(pnlGroups);
  tvGroups->setObjectName(QStringLiteral("tvGroups"));
  tvGroups->setHeaderHidden(true);
  // Renaming starts from the edit key or from editItem(), so a double click on a group does not
  // open its name for editing.
  tvGroups->setEditTriggers(QAbstractItemView::EditKeyPressed);
  tvGroups->setDragEnabled(true);
  tvGroups->setAcceptDrops(true);
  tvGroups->setDropIndicatorShown(true);
  tvGroups->setDragDropMode(QAbstractItemView::DragDrop);
  // Lets eventFilter see F2 before the tree does.
  tvGroups->installEventFilter(this);
  btnAddGroup = new QPushButton(QStringLiteral("Dodaj grupę"), pnlGroups);
  btnAddGroup->setAutoDefault(false);
  btnCloseGroups = new QToolButton(pnlGroups);
  btnCloseGroups->setText(QStringLiteral("×"));
  btnCloseGroups->setAutoRaise(true);
  auto *gh = new QHBoxLayout;
  gh->addWidget(new QLabel(QStringLiteral("Grupy towarów"), pnlGroups), 1);
  gh->addWidget(btnCloseGroups);
  auto *gv = new QVBoxLayout(pnlGroups);
  gv->setContentsMargins(0, 0, 0, 0);
  gv->addLayout(gh);
  gv->addWidget(tvGroups, 1);
  gv->addWidget(btnAddGroup);

  // Batches under the grid.
  grBatches = new QTableView;
  grBatches->setObjectName(QStringLiteral("grBatches"));
  FBatchesModel = new TDbDatasetModel(&FBatches, this);
  grBatches->setModel(FBatchesModel);
  pnlBatches = new QWidget;
  auto *bv = new QVBoxLayout(pnlBatches);
  bv->setContentsMargins(0, 0, 0, 0);
  bv->addWidget(new QLabel(QStringLiteral("Lista partii towaru według przyjęć"), pnlBatches));
  bv->addWidget(grBatches, 1);
  splBatches = new QSplitter(Qt::Vertical);
  splGroups = new QSplitter(Qt::Horizontal);
  // Relies on how the base class lays itself out: the first item of its layout must be the box
  // that holds Grid.
  auto *left = qobject_cast<QBoxLayout *>(layout()->itemAt(0)->layout());
  // replaceWidget takes Grid out of the layout and returns its layout item, which now belongs to
  // the caller and is deleted. Grid itself lives on and moves into the splitter below.
  delete left->replaceWidget(Grid, splGroups);
  splBatches->addWidget(Grid);
  splBatches->addWidget(pnlBatches);
  splBatches->setStretchFactor(0, 3);
  splBatches->setStretchFactor(1, 1);
  splGroups->addWidget(pnlGroups);
  splGroups->addWidget(splBatches);
  splGroups->setStretchFactor(1, 1);
  // The groups panel cannot be dragged shut. It disappears through ShowGroups alone, which also
  // lifts the group's narrowing of the list.
  splGroups->setCollapsible(0, false);
  pnlGroups->hide();
  // Both rows go in at index 0, so the one inserted last, tools, ends up on top.
  left->insertLayout(0, tools2);
  left->insertLayout(0, tools);

  // The current goods' first price.
  pnlPrice = new QWidget;
  lblWaluta = new QLabel(pnlPrice);
  lblNetto = new QLabel(pnlPrice);
  lblBrutto = new QLabel(pnlPrice);
  lblVat = new QLabel(pnlPrice);
  lblUwagi = new QLabel(pnlPrice);
  auto *pr = new QHBoxLayout(pnlPrice);
  pr->setContentsMargins(0, 0, 0, 0);
  pr->addWidget(new QLabel(QStringLiteral("<b>Cena towaru</b>"), pnlPrice));
  for (const auto &[caption, label] : {std::pair{"Waluta", lblWaluta},
                                       {"Netto", lblNetto},
                                       {"Brutto", lblBrutto},
                                       {"VAT", lblVat},
                                       {"Uwagi", lblUwagi}}) {
    pr->addWidget(new QLabel(QString::fromUtf8(caption) + QLatin1Char(':'), pnlPrice));
    pr->addWidget(label);
  }
  pr->addStretch();
  // The position is looked up afresh because the two toolbar rows have pushed the splitter down:
  // one that stood at 0 is now at 2, and the price row goes to 3, right below it.
  left->insertWidget(left->indexOf(splGroups) + 1, pnlPrice);

  lblHint->setText(QStringLiteral("Aby wprowadzić towar do dokumentu, zaznacz odpowiednią\n"
                                  "pozycję i kliknij \"Wybierz\" lub naciśnij Enter."));
  actSelect->setVisible(true); // a chooser unless the caller hides it
  // QAction::changed is also sent when the visibility changes, so the hint goes away when a caller
  // hides the select action.
  connect(actSelect, &QAction::changed, lblHint,
          [this] { lblHint->setVisible(actSelect->isVisible()); });
  auto *btnHistory = new QPushButton(actStorageHistory->text());
  btnHistory->setAutoDefault(false);
  connect(btnHistory, &QPushButton::clicked, actStorageHistory, &QAction::trigger);
  SideLayout->insertWidget(1, btnHistory);

  PopupMenu->clear();
  PopupMenu->addAction(actSelect);
  PopupMenu->addAction(actEdit);
  PopupMenu->addAction(actStorageHistory);
  PopupMenu->addSeparator();
  PopupMenu->addAction(actRemoveFromGroup);

  Grid->setItemDelegate(new TStockCellDelegate(&FList, QStringLiteral("CStanMag"), Grid));
  // Mouse events of an item view arrive at its viewport, not at the view itself, so the filter has
  // to sit there.
  Grid->viewport()->installEventFilter(new TGoodsGridDrag(Grid, &FList));
  resize(980, 620);

  // activated is sent for the user's own choices, not for an index set by code, so RefillStores
  // can select a store without running StoreChanged.
  connect(cmbStore, &QComboBox::activated, this, [this] { StoreChanged(); });
  connect(lbFilter, &QListWidget::itemChanged, this, [this] { MakeQuery(); });
  connect(cmbSort, &QComboBox::activated, this, &TfrmStorage::SortChosen);
  connect(actStorageAdd, &QAction::triggered, this, &TfrmStorage::StorageAdd);
  connect(actStorageEdit, &QAction::triggered, this, &TfrmStorage::StorageEdit);
  connect(actDokPZ, &QAction::triggered, this, [this] { NewDok(1); });
  connect(actDokWZ, &QAction::triggered, this, [this] { NewDok(2); });
  connect(actDokPW, &QAction::triggered, this, [this] { NewDok(3); });
  connect(actDokRW, &QAction::triggered, this, [this] { NewDok(4); });
  connect(actStorageHistory, &QAction::triggered, this, &TfrmStorage::History);
  // ShowGroups goes by the panel's visibility and then sets the check mark itself, so the mark
  // that Qt toggled on the click always ends up matching the panel.
  connect(actGroups, &QAction::triggered, this, [this] { ShowGroups(!pnlGroups->isVisible()); });
  connect(btnCloseGroups, &QToolButton::clicked, this, [this] { ShowGroups(false); });
  connect(actRemoveFromGroup, &QAction::triggered, this, &TfrmStorage::RemoveFromGroup);
  connect(btnAddGroup, &QPushButton::clicked, this, &TfrmStorage::AddGroup);
  // Refilling the tree can move its current item too. FBuilding keeps such moves from changing
  // GroupId and starting queries on a half-built tree.
  connect(tvGroups, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem *item) {
    if (FBuilding || !item)
      return;
    GroupId = TTowGroupTree::NodeId(item);
    MakeQuery();
  });
  // itemChanged is sent for changes made by code as well as for typed names. FBuilding filters out
  // nodes being built, and the id test lets through just groups that are stored.
  connect(tvGroups, &QTreeWidget::itemChanged, this, [this](QTreeWidgetItem *item) {
    const qint64 id = TTowGroupTree::NodeId(item);
    if (FBuilding || id <= 0 || !Connection())
      return;
    try {
      TTowGrupy(*Connection()).RenameGroup(id, item->text(0));
    } catch (const std::exception &) {
      MessageDlgs().bsMessageDlg(QStringLiteral("Nie udało się zapisać zmiany nazwy grupy."),
                                 TMsgDlgType::mtError, {TMsgDlgBtn::mbOK});
    }
  });
  // Goods need a target with an id above 0, a real group. A group may also be dropped on the node
  // with id 0, and negative ids are refused for both.
  tvGroups->CanDrop = [](const QMimeData *d, QTreeWidgetItem *target) {
    if (!target)
      return false;
    if (d->hasFormat(TTowGroupTree::KGoodsMime))
      return TTowGroupTree::NodeId(target) > 0;
    return d->hasFormat(TTowGroupTree::KGroupMime) && TTowGroupTree::NodeId(target) >= 0;
  };
  // Whatever is not goods is read as a group id, which CanDrop has already assured. Data that is
  // no number converts to 0, and DropGroup refuses that.
  tvGroups->Drop = [this](const QMimeData *d, QTreeWidgetItem *target) {
    if (d->hasFormat(TTowGroupTree::KGoodsMime))
      return DropGoods(target, TTowGroupTree::GoodsIds(d));
    return DropGroup(d->data(TTowGroupTree::KGroupMime).toLongLong(), target);
  };

  SetDataset(&FList);
  ShowColumns({KTowarId, QStringLiteral("symbol"), QStringLiteral("nazwa"), QStringLiteral("pkwiu"),
               QStringLiteral("jm"), QStringLiteral("CStanMag"), QStringLiteral("CLiczbaPartii"),
               QStringLiteral("ilosc"), QStringLiteral("limit"), QStringLiteral("data"),
               QStringLiteral("usluga")});
}

// The price and name tables may be the module's own and outlive this window, so their tie to FList
// has to be undone before FList is destroyed.
TfrmStorage::~TfrmStorage()
{
  DetachTowDetails(FList, FCeny, FNazwy, FSavedMaster);
}

// Null both without a module and without an open connection. It is asked again at each use, so the
// callers notice a connection that has gone since.
TDbConnection *TfrmStorage::Connection() const
{
  TAppDataModule *m = AppDataModule();
  return m && m->Connected() ? &m->Connection() : nullptr;
}

TStockFilter TfrmStorage::Filter() const
{
  auto on = [this](int i) { return lbFilter->item(i)->checkState() == Qt::Checked; };
  return {on(0), on(1), on(2), on(3)};
}

// Reloads the list from StoreId, the filter boxes, GroupId and FSort, then the batches. The
// current row is not kept here: callers that want it back, such as SortChosen and EditExecute,
// remember the id and locate it afterwards.
void TfrmStorage::MakeQuery()
{
  if (PreventMakeQuery > 0 || !Connection())
    return;
  const bool shown = FList.DataSourceEnabled;
  // Switched off while the list is reopened. The catch below ends any standard exception, so the
  // earlier setting is put back after a failed open too.
  FList.DataSourceEnabled = false;
  try {
    OpenStockGrid(FList, *Connection(), StoreId, Filter(), GroupId, FSort);
  } catch (const std::exception &e) {
    ShowErrorBox(e);
  }
  FList.DataSourceEnabled = shown;
  ModelChanged();
  BatchQuery();
}

// Closes the old batches first, so an empty list, a lost connection or a failed query leaves an
// empty grid and not the batches of other goods.
void TfrmStorage::BatchQuery()
{
  FBatches.Close();
  if (FList.Active() && !FList.IsEmpty() && Connection()) {
    try {
      FBatches.Connection = Connection();
      // towar_id is selected along with the batch columns because UpdateActions compares it with
      // the current goods to see whose batches are shown. The highest batch id comes first.
      FBatches.SQL = QStringLiteral("SELECT towar.towar_id, towar.symbol, towar.jm, storeprod.* "
                                    "FROM storeprod JOIN towar ON towar.towar_id = "
                                    "storeprod.prod_id WHERE storeprod.stor_id = %1 AND "
                                    "storeprod.prod_id = %2 ORDER BY storeprod.storeprod_id DESC")
                         .arg(StoreId)
                         .arg(FList.Field(KTowarId).toLongLong());
      FBatches.Open();
    } catch (const std::exception &e) {
      ShowErrorBox(e);
    }
  }
  FBatches.DataSourceEnabled = true;
  // Needed even when nothing was opened, as the model must drop the rows of the dataset closed
  // above.
  FBatchesModel->Reset();
  ShowGridColumns(grBatches,
                  {QStringLiteral("storeprod_id"), QStringLiteral("added"),
                   QStringLiteral("quantity"), QStringLiteral("place"), QStringLiteral("package"),
                   QStringLiteral("serialnum"), QStringLiteral("comments"),
                   QStringLiteral("expiry"), QStringLiteral("made")});
}

// Besides enabling the actions, it keeps the price row and the batches in step with the current
// goods.
void TfrmStorage::UpdateActions()
{
  TDictWindow::UpdateActions();
  const bool rows = FList.Active() && !FList.IsEmpty();
  actEdit->setEnabled(rows);
  actStorageHistory->setEnabled(rows);
  actStorageEdit->setEnabled(StoreId > 0);
  for (QAction *a : {actDokPZ, actDokWZ, actDokPW, actDokRW})
    a->setEnabled(StoreId > 0);
  actRemoveFromGroup->setEnabled(rows && GroupId > 0);
  ShowPrice();
  // The batches follow the current goods.
  const qint64 cur = rows ? FList.Field(KTowarId).toLongLong() : -1;
  // -1 stands for no goods on either side of the comparison below.
  const qint64 shown =
      FBatches.Active() && !FBatches.IsEmpty() ? FBatches.Field(KTowarId).toLongLong() : -1;
  // With goods 12 current and 12 shown nothing is read; moving to 15 reads its batches. When the
  // list becomes empty, cur is -1 and one more call closes the batches, after which Active() is
  // false and the calls stop.
  if (cur != shown && (cur > 0 || FBatches.Active()))
    BatchQuery();
}

// A price counts only while FList is the master of the price table; otherwise its current row
// could belong to other goods. Without a usable price the fields are passed on as null values.
void TfrmStorage::ShowPrice()
{
  const bool any = FCeny && FCeny->Active() && !FCeny->IsEmpty() && FList.Active() &&
                   !FList.IsEmpty() && FCeny->Master() == &FList;
  auto field = [this, any](const char *f) {
    return any ? FCeny->Field(QLatin1String(f)) : QVariant();
  };
  lblWaluta->setText(field("waluta").toString());
  lblNetto->setText(TowPriceText(field("CNETTO")));
  lblBrutto->setText(TowPriceText(field("CBRUTTO")));
  lblVat->setText(field("VAT").toString());
  lblUwagi->setText(field("opis").toString());
}

// Rebuilds the box and then selects StoreId in it. StoreId itself is not changed, even if the box
// could not offer that store, so a caller that needs the real selection reads it back from the
// box.
void TfrmStorage::RefillStores()
{
  cmbStore->clear();
  try {
    PrepareStorageCombo(cmbStore);
  } catch (const std::exception &e) {
    ShowErrorBox(e);
  }
  QSignalBlocker b(cmbStore);
  SetCmbStore(cmbStore, StoreId);
}

// No selection gives store 0, for which UpdateActions turns off the editing and document actions.
// The choice is saved at once and not just in done(), since NewDok reads DefaultStoreID again
// while the window is still open.
void TfrmStorage::StoreChanged()
{
  StoreId = cmbStore->currentIndex() >= 0 ? cmbStore->currentData().toLongLong() : 0;
  if (TDBSettings *db = DbList())
    db->SetInteger(QStringLiteral("DefaultStoreID"), int(StoreId));
  MakeQuery();
}

void TfrmStorage::SortChosen(int Index)
{
  FSort = cmbSort->itemData(Index).toString();
  // The id has to be taken before MakeQuery replaces the rows; afterwards the same goods are found
  // again at their new place.
  const QVariant key = FList.Active() && !FList.IsEmpty() ? FList.Field(KTowarId) : QVariant();
  MakeQuery();
  if (!key.isNull() && FList.Locate(KTowarId, key))
    SelectCurrent();
}

void TfrmStorage::BeforeShow()
{
  // Holds back MakeQuery until store, group and order are all restored, so the list is read with
  // the complete set of choices and not with half of them.
  ++PreventMakeQuery;
  if (TDBSettings *db = DbList())
    db->AddEmptyItems(QStringLiteral("DefaultStoreID DefaultTowarGroupID DefaultTowarID "
                                     "DefaultTowarIndexFields TowarTbrSearchShow "
                                     "TowarPnlGroupsVisible TowarPnlGroupsWidth"));
  lblHint->setVisible(actSelect->isVisible());
  TDbConnection *c = Connection();
  FList.Connection = c;
  StoreId = StoredInt("DefaultStoreID", 0);
  RefillStores();
  // The selection in the box has the last word over the saved number, as the saved store may no
  // longer be on offer.
  StoreId = cmbStore->currentIndex() >= 0 ? cmbStore->currentData().toLongLong() : 0;
  BuildTree(StoredInt("DefaultTowarGroupID", 0));
  // A stored order outside the box's entries sorts by id; "data" keeps its own.
  // The goods catalogue shares the setting (its texts before ":N" included).
  const QString order = TTowGrupy::SortOrderOf(Stored("DefaultTowarIndexFields").toString());
  FSort = QStringLiteral("towar_id");
  int entry = 0;
  // This order has no entry in the box, so -1 leaves the box blank while FSort still sorts by it.
  if (order == QLatin1String("data;towar_id")) {
    FSort = order;
    entry = -1;
  }
  // The match is on the whole text: "symbol:N;towar_id" gives entry 1, "Symbol". Without a match,
  // the values set above stay.
  for (int i = 0; i < KSorts.size(); ++i)
    if (KSorts[i].second == order) {
      FSort = order;
      entry = i;
    }
  cmbSort->setCurrentIndex(entry);
  // Done before the first query, because ShowPrice accepts the price table only with FList as its
  // master. done() and the destructor undo it.
  if (c)
    AttachTowDetails(FList, FCeny, FNazwy, FSavedMaster);
  // Has to come before the MakeQuery below, which returns at once while the counter is above 0.
  --PreventMakeQuery;
  MakeQuery();
  if (TAppDataModule *m = AppDataModule()) {
    // The list shows every goods item's prices: the shared tables whole.
    if (c && (FCeny == &m->adtTowCena || FNazwy == &m->adtTowNazwa))
      ReadTowarDetails(*m, -1);
    for (TDbDataset *d : {FCeny, FNazwy, &m->adtVat})
      if (d && c)
        NeedDataset(*d);
  }
  // The goods that were current when the window was last closed. They can be located only now,
  // with the rows loaded; if they are not in the list, the result is ignored.
  const int start = StoredInt("DefaultTowarID", 0);
  if (start > 0)
    FList.Locate(KTowarId, start);
  for (TDbDataset *d : {FCeny, FNazwy})
    if (d)
      d->DataSourceEnabled = true;
}

void TfrmStorage::showEvent(QShowEvent *event)
{
  TDictWindow::showEvent(event);
  SetGridProperties(grBatches);
  Colours(Grid, QColor(0xF4, 0xF4, 0xFF), QColor(0xED, 0xEC, 0xFF));
  Colours(grBatches, QColor(0xFF, 0xF2, 0xF8), QColor(0xFF, 0xEC, 0xF3));
  // The bounds are the panel's own minimum and maximum: a saved 500 becomes 350, and no saved
  // width gives 180. In a splitter 980 wide, 180 leaves 800 for the grids, and they are asked for
  // at least 200 in any case.
  const int width = qBound(120, StoredInt("TowarPnlGroupsWidth", 180), 350);
  splGroups->setSizes({width, qMax(200, splGroups->width() - width)});
  const bool groups = StoredBool("TowarPnlGroupsVisible");
  pnlGroups->setVisible(groups);
  actGroups->setChecked(groups);
  // BeforeShow restores the saved group whether or not the panel is shown, so GroupId can be set
  // here while the user sees no tree.
  if (!groups && GroupId != 0) {
    GroupId = 0; // the hidden panel narrows nothing
    MakeQuery();
  }
  BatchQuery();
  UpdateActions();
}

// Saves the choices, takes the result from the current row and then lets go of the datasets. The
// order matters: what the caller needs must be read while FList is open and FCeny still follows
// it.
void TfrmStorage::done(int r)
{
  if (TDBSettings *db = DbList()) {
    db->SetString(QStringLiteral("DefaultTowarIndexFields"), FSort);
    db->SetBoolean(QStringLiteral("TowarPnlGroupsVisible"), pnlGroups->isVisible());
    // A hidden panel has no width worth keeping, so the stored one is written back, within the
    // same 120 to 350 as on opening.
    db->SetInteger(
        QStringLiteral("TowarPnlGroupsWidth"),
        qBound(120,
               pnlGroups->isVisible() ? pnlGroups->width() : StoredInt("TowarPnlGroupsWidth", 180),
               350));
    db->SetInteger(QStringLiteral("DefaultTowarGroupID"), int(GroupId));
    db->SetInteger(QStringLiteral("DefaultStoreID"), int(StoreId));
  }
  SelectedTowId = -1;
  if (FList.Active() && !FList.IsEmpty()) {
    SelectedTowId = FList.Field(KTowarId).toLongLong();
    SelectedTowQuantity = Currency::FromDouble(FList.Field(QStringLiteral("CStanMag")).toDouble());
    if (TDBSettings *db = DbList())
      db->SetInteger(QStringLiteral("DefaultTowarID"), int(SelectedTowId));
  }
  // The current goods are remembered in the settings after a cancel too, but the caller then gets
  // -1 and so sees that nothing was chosen.
  if (r != QDialog::Accepted)
    SelectedTowId = -1;
  // Read before the tables are detached, since the current price row is the chosen one just as
  // long as FCeny follows the list.
  const QVariant cena = r == QDialog::Accepted && TryGetCena && FCeny && !FCeny->IsEmpty()
                            ? FCeny->Field(QStringLiteral("cena_id"))
                            : QVariant();
  for (TDbDataset *d : {FCeny, FNazwy})
    if (d)
      d->DataSourceEnabled = false;
  TDictWindow::done(r);
  // Detached before FList closes, so the price and name tables are not left following a closed
  // master.
  DetachTowDetails(FList, FCeny, FNazwy, FSavedMaster);
  FBatches.Close();
  FList.Close();
  FBatchesModel->Reset();
  // Comes last, when FCeny is no longer tied to FList, with the price id remembered above; after a
  // cancel it gets -1 and a null price.
  KeepChosenCena(FCeny, SelectedTowId, cena);
}

// ---- goods -----------------------------------------------------------------

void TfrmStorage::EditExecute()
{
  // Edits the current goods within a transaction: an accepted dialog commits, and any other ending
  // cancels the row and rolls back. The list is then reloaded in each case, so it shows what the
  // database holds.
  TDbConnection *c = Connection();
  if (!c || !FList.Active() || FList.IsEmpty())
    return;
  try {
    c->StartTransaction();
    FList.Edit();
    FProp->qTowar = &FList;
    if (FProp->Execute() == QDialog::Accepted) {
      c->Commit();
    } else {
      // Cancel is called just while the row is still in edit state, as the dialog may have ended
      // the editing itself.
      if (FList.State() == TDbDataset::dsEdit)
        FList.Cancel();
      c->Rollback();
    }
  } catch (const std::exception &e) {
    if (FList.State() == TDbDataset::dsEdit)
      FList.Cancel();
    c->Rollback();
    ShowErrorBox(e);
  }
  // Remembered before MakeQuery reopens the list, then used to return to the same goods.
  const QVariant key = FList.Field(KTowarId);
  MakeQuery();
  FList.Locate(KTowarId, key);
  SelectCurrent();
}

// When no price is asked for, or there are no goods, the window closes at once. Otherwise the user
// picks a price first, and leaving that choice without OK keeps this window open.
void TfrmStorage::SelectExecute()
{
  if (!TryGetCena || FList.IsEmpty())
    return done(QDialog::Accepted);
  try {
    if (FProp->ShowCenaSelect(FList, FList.Field(KTowarId).toLongLong()) == QDialog::Accepted)
      done(QDialog::Accepted);
  } catch (const std::exception &e) {
    ShowErrorBox(e);
  }
}

// In a chooser, Enter and Ctrl+Enter both select. Outside one, plain Enter opens the history, if
// enabled, and Ctrl+Enter does nothing. Other modifiers are ignored.
void TfrmStorage::EnterPressed(Qt::KeyboardModifiers Modifiers)
{
  const bool choosing = actSelect->isVisible();
  if (Modifiers == Qt::ControlModifier) {
    if (choosing)
      actSelect->trigger();
  } else if (Modifiers == Qt::NoModifier) {
    if (choosing)
      actSelect->trigger();
    else if (actStorageHistory->isEnabled())
      actStorageHistory->trigger();
  }
}

void TfrmStorage::DoubleClicked()
{
  pnlBatches->show();
  // The panel may have been dragged shut in the splitter, where show() alone would leave it at
  // height 0. A height of 600 is then split into 400 and 200.
  if (splBatches->sizes().value(1) == 0)
    splBatches->setSizes({splBatches->height() * 2 / 3, splBatches->height() / 3});
}

void TfrmStorage::History()
{
  if (!FList.Active() || FList.IsEmpty())
    return;
  TfrmStorageHistory h(this);
  h.StorHistMode = shTowar;
  h.StorHistSlaveId = FList.Field(KTowarId).toLongLong();
  h.exec();
}

void TfrmStorage::NewDok(int Typ)
{
  StorDokCreateModal(this, Typ);
  const QVariant key = FList.Active() && !FList.IsEmpty() ? FList.Field(KTowarId) : QVariant();
  // The saved store is read again because it may have changed while the document dialog was open;
  // without a saved one the present store stays.
  StoreId = StoredInt("DefaultStoreID", int(StoreId));
  RefillStores();
  MakeQuery();
  if (!key.isNull())
    FList.Locate(KTowarId, key);
  SelectCurrent();
}

// ---- stores ----------------------------------------------------------------

void TfrmStorage::StorageAdd()
{
  const qint64 id = AddStorage(this, OpenBilans);
  if (id <= 0)
    return;
  // Set before RefillStores, which selects StoreId in the box. StoreChanged then reads the box,
  // saves the store and loads its goods.
  StoreId = id;
  RefillStores();
  StoreChanged();
}

void TfrmStorage::StorageEdit()
{
  TAppDataModule *app = AppDataModule();
  // The store as stored now is what the dialog shows.
  if (StoreId <= 0 || !app || !NeedCurrentDataset(app->adtStorage))
    return;
  TDbDataset &s = app->adtStorage;
  if (!s.Locate(QStringLiteral("stor_id"), StoreId))
    return;
  try {
    s.Edit();
    TfrmStorageProp dlg(this);
    if (!dlg.Execute(s)) {
      s.Cancel();
      return;
    }
    s.Post();
  } catch (const std::exception &e) {
    // The exception may come from Edit() itself, before editing began, so the state is tested
    // first.
    if (s.State() == TDbDataset::dsEdit)
      s.Cancel();
    ShowErrorBox(e);
    return;
  }
  StoreId = s.Field(QStringLiteral("stor_id")).toLongLong();
  RefillStores();
}

// ---- groups ----------------------------------------------------------------

void TfrmStorage::BuildTree(qint64 SelectId)
{
  // Mutes the tree's handlers during the fill, then takes GroupId from the node that Fill
  // returned, which need not be SelectId. Without a connection, tree and GroupId stay as they
  // were. No query is run here; that is left to the caller.
  FBuilding = true;
  if (TDbConnection *c = Connection())
    GroupId = TTowGroupTree::NodeId(tvGroups->Fill(*c, SelectId));
  FBuilding = false;
}

void TfrmStorage::ShowGroups(bool Visible)
{
  pnlGroups->setVisible(Visible);
  actGroups->setChecked(Visible);
  // Hiding the panel sets the group to 0, so the whole store is listed; showing it again takes up
  // the node still current in the tree.
  GroupId = Visible ? TTowGroupTree::NodeId(tvGroups->currentItem()) : 0;
  MakeQuery();
}

// Stores the group first and adds its node with the id that came back. The name is then opened for
// editing, and what the user types is saved by the itemChanged handler through RenameGroup.
void TfrmStorage::AddGroup()
{
  QTreeWidgetItem *parent = tvGroups->currentItem();
  TDbConnection *c = Connection();
  if (!parent || TTowGroupTree::NodeId(parent) < 0 || !c)
    return;
  try {
    const qint64 id = TTowGrupy(*c).AddGroup(TTowGroupTree::NodeId(parent));
    // A node being inserted must not be taken for a rename by the handlers.
    FBuilding = true;
    QTreeWidgetItem *it = TTowGroupTree::AddGroupNode(parent, id, QStringLiteral("Nowa grupa"));
    parent->setExpanded(true);
    FBuilding = false;
    // FBuilding is already off here on purpose: making the new node current has to switch GroupId
    // to it and reload the list.
    tvGroups->setCurrentItem(it);
    tvGroups->editItem(it);
  } catch (const std::exception &e) {
    // Rolled back: the tree must not show a group that was not stored.
    FBuilding = false;
    ShowErrorBox(e);
    BuildTree(GroupId);
  }
}

// Returns true once the drop has been dealt with, also when an error was shown; false means a
// target that is no stored group, or no goods. An error ends the loop, and the list is reloaded
// either way.
bool TfrmStorage::DropGoods(QTreeWidgetItem *Target, const QList<qint64> &Ids)
{
  const qint64 group = TTowGroupTree::NodeId(Target);
  if (group <= 0 || Ids.isEmpty())
    return false;
  try {
    for (qint64 id : Ids)
      AppDataModule()->LinkTowarToGroup(id, group);
  } catch (const std::exception &e) {
    ShowErrorBox(e);
  }
  // The selection belongs to the old rows; after the reload the same places may hold other goods.
  if (Grid->selectionModel())
    Grid->selectionModel()->clearSelection();
  MakeQuery();
  return true;
}

bool TfrmStorage::DropGroup(qint64 Group, QTreeWidgetItem *Target)
{
  const qint64 target = TTowGroupTree::NodeId(Target);
  TDbConnection *c = Connection();
  // Target 0 passes here, unlike in DropGoods, which matches what CanDrop offers for groups. A
  // group dropped on itself is refused before the database is asked.
  if (Group <= 0 || !Target || target < 0 || target == Group || !c)
    return false;
  bool moved = false;
  try {
    // Refused onto its own branch: no cycle of parents.
    moved = TTowGrupy(*c).MoveGroup(Group, target);
  } catch (const std::exception &e) {
    ShowErrorBox(e);
  }
  // The tree shows what the database holds, whatever the drop did.
  BuildTree(moved ? Group : GroupId);
  MakeQuery();
  return moved;
}

void TfrmStorage::RemoveFromGroup()
{
  TDbConnection *c = Connection();
  // Needs a stored group: with GroupId 0 the list is not narrowed, so there is no group to remove
  // the goods from.
  if (GroupId <= 0 || FList.IsEmpty() || !c)
    return;
  try {
    TTowGrupy(*c).RemoveFromGroup(GroupId, ChosenIds());
  } catch (const std::exception &e) {
    ShowErrorBox(e);
  }
  if (Grid->selectionModel())
    Grid->selectionModel()->clearSelection();
  MakeQuery();
}

QList<qint64> TfrmStorage::ChosenIds() const
{
  return ChosenGoodsIds(Grid, FList);
}

// Handles F2 on the groups tree before the tree's own edit trigger does. Returning true even when
// nothing is edited swallows the key, so a node whose id is not above 0 cannot be renamed with it.
bool TfrmStorage::eventFilter(QObject *watched, QEvent *event)
{
  if (event->type() == QEvent::KeyPress && watched == tvGroups &&
      static_cast<QKeyEvent *>(event)->key() == Qt::Key_F2) {
    QTreeWidgetItem *it = tvGroups->currentItem();
    if (TTowGroupTree::NodeId(it) > 0)
      tvGroups->editItem(it);
    return true;
  }
  return TDictWindow::eventFilter(watched, event);
}

// Enter is taken here and not passed on, because QDialog would use it to press its default button.
// The Enter of the numeric keypad carries KeypadModifier; with that bit removed it equals
// NoModifier in EnterPressed and acts like the main key.
void TfrmStorage::keyPressEvent(QKeyEvent *event)
{
  const auto mods = event->modifiers() & ~Qt::KeypadModifier;
  if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
    EnterPressed(mods);
    event->accept();
    return;
  }
  TDictWindow::keyPressEvent(event);
}
