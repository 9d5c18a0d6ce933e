/*
 * Lists the stored warehouse documents in an upper grid and the item rows of the current document
 * in a lower one. Showing the window fills the type list and the store combo, then StoreChanged
 * runs MakeQuery, which reopens FDocs and ends in ItemQuery, which reopens FItems for the current
 * row. A new store, a type check mark or opening the filter panel enters that chain at MakeQuery,
 * and moving the current row enters it at ItemQuery. A caller sets StorHistMode and
 * StorHistSlaveId before the show, as both queries and the title read them. Closing saves the
 * position and layout and puts the mode back to shAll.
 */
#include "masterdata/ui/frmstoragehistory.h"

#include "core/appdatamodule.h"
#include "core/dbsettingsmanager.h"
#include "core/settingsmanager.h"
#include "core/ui/formbounds.h"
#include "core/ui/gridproperties.h"
#include "documents/doktowarowy.h"
#include "masterdata/stordok.h"
#include "masterdata/ui/dictwindow.h"
#include "masterdata/ui/frmstoragedok.h"
#include "masterdata/ui/frmwalprop.h"
#include "masterdata/ui/storagecombo.h"
#include "platform/dbconnection.h"
#include "shell/ui/windowplace.h"

#include <QAction>
#include <QComboBox>
#include <QHBoxLayout>
#include <QItemSelectionModel>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QSplitter>
#include <QTableView>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// Gives null when there is no settings manager, so callers test the result and otherwise go on
// without stored settings.
TDBSettings *DbList()
{
  TDbSettingsManager *m = DbSettingsManager();
  return m ? m->DbMain() : nullptr;
}

// A setting that is missing, empty or does not read as a number gives Default, so a bad stored
// value cannot keep the dialog from opening.
int StoredInt(const QString &Name, int Default)
{
  TDBSettings *db = DbList();
  if (!db || !db->Exists(Name) || db->IsEmpty(Name))
    return Default;
  try {
    return db->GetInteger(Name);
  } catch (const std::exception &) {
    return Default;
  }
}

// Handed to ShowGridColumns after each requery. CDodanyPrzez does not come from the SQL: it is the
// calculated field registered in the constructor, and the two names must stay equal.
const QStringList KDocColumns = {
    QStringLiteral("stordoc_id"),  QStringLiteral("numer"),        QStringLiteral("datawyst"),
    QStringLiteral("datawyk"),     QStringLiteral("related_doc"),  QStringLiteral("kontr_id"),
    QStringLiteral("kontradr_id"), QStringLiteral("kontr_symbol"), QStringLiteral("nazwa"),
    QStringLiteral("adres"),       QStringLiteral("kod"),          QStringLiteral("miejscowosc"),
    QStringLiteral("kraj"),        QStringLiteral("nip"),          QStringLiteral("currency"),
    QStringLiteral("added"),       QStringLiteral("added_by"),     QStringLiteral("CDodanyPrzez")};
// CCenaNetto is the calculated net price registered in the constructor; the names here must match
// the fields of the item query or that calculation.
const QStringList KItemColumns = {
    QStringLiteral("prod_id"),  QStringLiteral("symbol"),  QStringLiteral("name"),
    QStringLiteral("quantity"), QStringLiteral("unit"),    QStringLiteral("CCenaNetto"),
    QStringLiteral("place"),    QStringLiteral("package"), QStringLiteral("serialnum"),
    QStringLiteral("made"),     QStringLiteral("expiry")};

} // namespace

// Only builds widgets, labels and connections; no query runs until the first show, when MakeQuery
// gives the datasets their connection.
TfrmStorageHistory::TfrmStorageHistory(QWidget *parent) : QDialog(parent)
{
  setObjectName(QStringLiteral("TfrmStorageHistory"));
  setWindowTitle(QStringLiteral("Historia magazynu - dokumenty"));
  setModal(true);

  actFilters = new QAction(QStringLiteral("Filtrowanie"), this);
  actFilters->setCheckable(true);
  actOpen = new QAction(QStringLiteral("Otwórz"), this);
  actHelp = new QAction(QStringLiteral("Pomoc"), this);
  actHelp->setShortcut(QKeySequence(Qt::Key_F1));
  addAction(actFilters);
  addAction(actOpen);
  addAction(actHelp);

  cmbStore = new QComboBox(this);
  cmbStore->setObjectName(QStringLiteral("cmbStore"));
  cmbStore->setMinimumWidth(220);
  btnFilters = new QToolButton(this);
  btnFilters->setDefaultAction(actFilters);
  auto *top = new QHBoxLayout;
  top->addWidget(new QLabel(QStringLiteral("Magazyn"), this));
  top->addWidget(cmbStore);
  top->addWidget(btnFilters);
  top->addStretch(1);

  // Filter panel.
  pnlFilter = new QWidget(this);
  pnlFilter->setObjectName(QStringLiteral("pnlFilter"));
  lbTypes = new QListWidget(pnlFilter);
  lbTypes->setObjectName(QStringLiteral("lbTypes"));
  cmbPeriod = new QComboBox(pnlFilter);
  cmbPeriod->addItems({QStringLiteral("Bieżący miesiąc"), QStringLiteral("Poprzedni miesiąc"),
                       QStringLiteral("Ostatnie trzy miesiące"), QStringLiteral("Od początku roku"),
                       QStringLiteral("Wszystko"), QStringLiteral("Dowolny okres")});
  // Indexes count from zero, so 4 is "Wszystko".
  cmbPeriod->setCurrentIndex(4);
  cmbPeriod->setEnabled(false); // the list is not narrowed by a period
  btnCloseFilter = new QToolButton(pnlFilter);
  btnCloseFilter->setText(QStringLiteral("×"));
  btnCloseFilter->setAutoRaise(true);
  auto *fh = new QHBoxLayout;
  fh->addWidget(new QLabel(QStringLiteral("<b>Filtr tabeli</b>"), pnlFilter), 1);
  fh->addWidget(btnCloseFilter);
  auto *fv = new QVBoxLayout(pnlFilter);
  fv->setContentsMargins(0, 0, 0, 0);
  fv->addLayout(fh);
  fv->addWidget(new QLabel(QStringLiteral("Rodzaj dokumentów"), pnlFilter));
  fv->addWidget(lbTypes, 1);
  fv->addWidget(new QLabel(QStringLiteral("Zakres czasowy"), pnlFilter));
  fv->addWidget(cmbPeriod);
  pnlFilter->setMaximumWidth(260);
  // A hidden panel also means no narrowing by type: MakeQuery reads the check marks only while the
  // panel is visible.
  pnlFilter->hide();

  // The names give the grids the warehouse tables' row height.
  grDocs = new QTableView(this);
  grDocs->setObjectName(QStringLiteral("GridStorDok"));
  // With this policy the grid emits a signal instead of handling the menu itself. The point it
  // sends is in viewport coordinates, hence the mapping through the viewport where the menu is
  // popped up.
  grDocs->setContextMenuPolicy(Qt::CustomContextMenu);
  PopupMenu = new QMenu(this);
  PopupMenu->addAction(actOpen);
  grItems = new QTableView(this);
  grItems->setObjectName(QStringLiteral("GridStorDokItems"));
  pnlItems = new QWidget(this);
  auto *iv = new QVBoxLayout(pnlItems);
  iv->setContentsMargins(0, 0, 0, 0);
  iv->addWidget(new QLabel(QStringLiteral("Pozycje dokumentu magazynowego"), pnlItems));
  iv->addWidget(grItems, 1);
  splItems = new QSplitter(Qt::Vertical, this);
  splItems->addWidget(grDocs);
  splItems->addWidget(pnlItems);
  // Extra height goes to the documents grid when the window grows.
  splItems->setStretchFactor(0, 1);

  btnOpen = new QPushButton(actOpen->text(), this);
  btnHelp = new QPushButton(actHelp->text(), this);
  btnClose = new QPushButton(QStringLiteral("&Zamknij"), this);
  // Push buttons in a dialog are auto-default unless told otherwise, and Enter pressed in a grid
  // would then click one of them.
  for (QPushButton *b : {btnOpen, btnHelp, btnClose})
    b->setAutoDefault(false);
  auto *buttons = new QHBoxLayout;
  buttons->addWidget(btnOpen);
  buttons->addStretch(1);
  buttons->addWidget(btnHelp);
  buttons->addWidget(btnClose);
  auto *body = new QHBoxLayout;
  body->addWidget(pnlFilter);
  body->addWidget(splItems, 1);
  auto *main = new QVBoxLayout(this);
  main->addLayout(top);
  main->addLayout(body, 1);
  main->addLayout(buttons);
  resize(900, 600);

  FDocs.ReadOnly = true;
  FDocs.DisplayLabels = {{QStringLiteral("stordoc_id"), QStringLiteral("ID dok. mag.")},
                         {QStringLiteral("numer"), QStringLiteral("Numer")},
                         {QStringLiteral("datawyst"), QStringLiteral("Data wystawienia")},
                         {QStringLiteral("datawyk"), QStringLiteral("Data czynności")},
                         {QStringLiteral("related_doc"), QStringLiteral("Dok. powiązany")},
                         {QStringLiteral("kontr_id"), QStringLiteral("ID kontr.")},
                         {QStringLiteral("kontradr_id"), QStringLiteral("ID adr. kontr.")},
                         {QStringLiteral("kontr_symbol"), QStringLiteral("Symbol kontr.")},
                         {QStringLiteral("nazwa"), QStringLiteral("Nazwa")},
                         {QStringLiteral("adres"), QStringLiteral("Adres")},
                         {QStringLiteral("kod"), QStringLiteral("Kod")},
                         {QStringLiteral("miejscowosc"), QStringLiteral("Miejscowość")},
                         {QStringLiteral("kraj"), QStringLiteral("Kraj")},
                         {QStringLiteral("nip"), QStringLiteral("NIP")},
                         {QStringLiteral("currency"), QStringLiteral("Waluta")},
                         {QStringLiteral("added"), QStringLiteral("Dodany")},
                         {QStringLiteral("added_by"), QStringLiteral("Dodany przez (ID)")},
                         {QStringLiteral("CDodanyPrzez"), QStringLiteral("Dodany przez")}};
  // Joins first and last name. Trimming drops the blank left when one of them is missing, so "Jan"
  // with no last name gives "Jan"; with both missing the field is null, not an empty text.
  FDocs.AddCalcField(QStringLiteral("CDodanyPrzez"), [](const TDbDataset &d) {
    const QString n = (d.Field(QStringLiteral("firstname")).toString() + QLatin1Char(' ') +
                       d.Field(QStringLiteral("lastname")).toString())
                          .trimmed();
    return n.isEmpty() ? QVariant() : QVariant(n);
  });
  FItems.ReadOnly = true;
  FItems.DisplayLabels = {{QStringLiteral("prod_id"), QStringLiteral("ID towaru")},
                          {QStringLiteral("symbol"), QStringLiteral("Symbol towaru")},
                          {QStringLiteral("name"), QStringLiteral("Nazwa towaru")},
                          {QStringLiteral("quantity"), QStringLiteral("Ilość")},
                          {QStringLiteral("unit"), QStringLiteral("Jednostka")},
                          {QStringLiteral("CCenaNetto"), QStringLiteral("Cena netto")},
                          {QStringLiteral("place"), QStringLiteral("Położenie")},
                          {QStringLiteral("package"), QStringLiteral("Opakowanie")},
                          {QStringLiteral("serialnum"), QStringLiteral("Numer seryjny")},
                          {QStringLiteral("made"), QStringLiteral("Data produkcji")},
                          {QStringLiteral("expiry"), QStringLiteral("Termin przydatności")}};
  // Worked out for each row from price, isbrutto and vatrate, so the item query has to deliver all
  // three. Any isbrutto other than zero marks the price as gross.
  FItems.AddCalcField(QStringLiteral("CCenaNetto"), [](const TDbDataset &d) {
    const Currency c =
        StorHistCenaNetto(TAppDataModule::ToCurrency(d.Field(QStringLiteral("price"))),
                          d.Field(QStringLiteral("isbrutto")).toInt() != 0,
                          TAppDataModule::ToCurrency(d.Field(QStringLiteral("vatrate"))));
    return QVariant(double(c.ToDouble()));
  });
  // The models read the member datasets in place. MakeQuery, ItemQuery and done call Reset after
  // closing or reopening a dataset, so that the grids do not go on showing rows that are gone.
  FDocsModel = new TDbDatasetModel(&FDocs, this);
  FItemsModel = new TDbDatasetModel(&FItems, this);
  grDocs->setModel(FDocsModel);
  grItems->setModel(FItemsModel);

  connect(cmbStore, &QComboBox::activated, this, [this] { StoreChanged(); });
  // Listens to triggered, not toggled: ShowFilters sets the check mark itself, and setChecked does
  // not emit triggered, so the call does not come back here.
  connect(actFilters, &QAction::triggered, this, [this](bool on) { ShowFilters(on); });
  // Its own close button only clears the check mark; the list stays as it is.
  connect(btnCloseFilter, &QToolButton::clicked, this, [this] {
    pnlFilter->hide();
    actFilters->setChecked(false);
  });
  // Each check mark changed by the user reruns the query at once. showEvent blocks this signal
  // while it builds the list.
  connect(lbTypes, &QListWidget::itemChanged, this, [this] { MakeQuery(); });
  connect(actOpen, &QAction::triggered, this, &TfrmStorageHistory::OpenExecute);
  connect(btnOpen, &QPushButton::clicked, actOpen, &QAction::trigger);
  connect(btnHelp, &QPushButton::clicked, actHelp, &QAction::trigger);
  connect(actHelp, &QAction::triggered, this, [] {
    if (TDictWindow::ShowHelpTopic())
      TDictWindow::ShowHelpTopic()(QString::fromLatin1(KHelpTopic));
  });
  connect(btnClose, &QPushButton::clicked, this, &QDialog::reject);
  connect(grDocs, &QTableView::customContextMenuRequested, this,
          [this](const QPoint &p) { PopupMenu->popup(grDocs->viewport()->mapToGlobal(p)); });
  // The splitter lets the user shrink the items pane to nothing. A double click brings it back at
  // half the height: a splitter 400 high is divided into 200 and 200.
  connect(grDocs, &QTableView::doubleClicked, this, [this] {
    pnlItems->show();
    if (splItems->sizes().value(1) == 0)
      splItems->setSizes({splItems->height() / 2, splItems->height() / 2});
  });
  // Must come after setModel, which gives the grid a new selection model; a connection made
  // earlier would hang on the old one.
  connect(grDocs->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
          [this](const QModelIndex &i) {
            // Reacts only when the grid has moved away from the dataset's record. MakeQuery and
            // showEvent move the dataset first and then the grid, so their own setCurrentIndex
            // passes through here without a second item query.
            if (i.isValid() && i.row() != FDocs.RecNo()) {
              FDocs.MoveTo(i.row());
              ItemQuery();
            }
          });
}

TfrmStorageHistory::~TfrmStorageHistory() = default;

// Returns the type numbers kept in the rows' UserRole data. With nothing checked the list is
// empty, the same value MakeQuery passes for a hidden panel, so both cases ask for the same
// documents.
QList<int> TfrmStorageHistory::CheckedTypes() const
{
  QList<int> types;
  for (int i = 0; i < lbTypes->count(); ++i)
    if (lbTypes->item(i)->checkState() == Qt::Checked)
      types << lbTypes->item(i)->data(Qt::UserRole).toInt();
  return types;
}

void TfrmStorageHistory::showEvent(QShowEvent *event)
{
  // Holds MakeQuery off until the store is known. It is a counter, so it must be lowered exactly
  // once for each raise; left above zero, the list would never load again.
  ++PreventMakeQuery;
  // Centred first, so that stored bounds loaded next can replace this position.
  CenterOver(this, parentWidget());
  if (TSettingsManager *m = SettingsManager())
    LoadFormBounds(*m, this);
  if (TDBSettings *db = DbList())
    db->AddEmptyItems(QStringLiteral("DefaultStorDokIndexFields DefaultStorDokID "
                                     "StorDokItemsPnlHeight DefaultStoreID"));
  {
    // Setting flags, check state and data on a listed item emits itemChanged, which is connected
    // to MakeQuery.
    QSignalBlocker b(lbTypes);
    lbTypes->clear();
    // The list is rebuilt at each show, so check marks from an earlier show are gone. Type t lands
    // in row t - 1, which is why the number is kept in the item's data and not taken from the row.
    for (int t = 1; t <= 9; ++t) {
      QString name;
      StorDokTypeName(t, name);
      auto *it = new QListWidgetItem(name, lbTypes);
      it->setFlags(it->flags() | Qt::ItemIsUserCheckable);
      it->setCheckState(Qt::Unchecked);
      it->setData(Qt::UserRole, t);
    }
  }
  // The grids' look comes first: the first rows size the columns in its fonts.
  SetGridProperties(grDocs);
  SetGridProperties(grItems);
  StoreId = StoredInt(QStringLiteral("DefaultStoreID"), 0);
  cmbStore->clear();
  // A failure here is reported but does not stop the show: with no current store in the combo,
  // StoreId becomes 0 below.
  try {
    PrepareStorageCombo(cmbStore);
  } catch (const std::exception &e) {
    ShowErrorBox(e);
  }
  {
    // The store is taken below, with requeries allowed.
    QSignalBlocker b(cmbStore);
    SetCmbStore(cmbStore, StoreId);
  }
  StoreId = cmbStore->currentIndex() >= 0 ? cmbStore->currentData().toLongLong() : 0;
  // Has to precede StoreChanged, whose MakeQuery would otherwise return without loading anything.
  --PreventMakeQuery;
  StoreChanged();
  // MakeQuery has just put the grid on the dataset's current row; this moves on to the document
  // last used, if it is in the list. Locate changes the dataset first, so the row handler sees no
  // difference and ItemQuery has to be called here.
  const int last = StoredInt(QStringLiteral("DefaultStorDokID"), 0);
  if (last > 0 && FDocs.Active() && FDocs.Locate(QStringLiteral("stordoc_id"), last)) {
    grDocs->setCurrentIndex(FDocsModel->index(FDocs.RecNo(), 0));
    ItemQuery();
  }
  // Splits the height between documents and items: a window 600 high with the default 180 gives
  // 420 and 180. The lower limits of 100 and 60 keep both panes visible, so a pane closed while
  // collapsed, stored as 0, starts at 60.
  const int h = StoredInt(QStringLiteral("StorDokItemsPnlHeight"), 180);
  splItems->setSizes({qMax(100, height() - h), qMax(60, h)});
  switch (StorHistMode) {
  case shAll:
    setWindowTitle(QStringLiteral("Historia magazynu - dokumenty magazynowe"));
    break;
  case shTowar:
    setWindowTitle(
        QStringLiteral("Historia towaru %1 - dokumenty magazynowe").arg(StorHistSlaveId));
    break;
  case shStorProd:
    setWindowTitle(
        QStringLiteral("Historia partii towaru %1 - dokumenty magazynowe").arg(StorHistSlaveId));
    break;
  case shKontr:
    setWindowTitle(QStringLiteral("Historia obrotu z kontrahentem %1 - dokumenty magazynowe")
                       .arg(StorHistSlaveId));
    break;
  }
  grDocs->setFocus();
  QDialog::showEvent(event);
}

// Saves the store at once and not just at closing, then reloads. A combo with no current entry
// counts as store 0.
void TfrmStorageHistory::StoreChanged()
{
  StoreId = cmbStore->currentIndex() >= 0 ? cmbStore->currentData().toLongLong() : 0;
  if (TDBSettings *db = DbList())
    db->SetInteger(QStringLiteral("DefaultStoreID"), int(StoreId));
  MakeQuery();
}

void TfrmStorageHistory::ShowFilters(bool Visible)
{
  // The visibility must be set before MakeQuery, which looks at it to decide whether the check
  // marks count.
  pnlFilter->setVisible(Visible);
  actFilters->setChecked(Visible);
  MakeQuery();
  if (Visible)
    lbTypes->setFocus();
}

// Reloads the documents for the store, mode and checked types, then the items of the first current
// row. Without a connection or after an error FDocs stays closed, and the steps below simply show
// two empty grids.
void TfrmStorageHistory::MakeQuery()
{
  if (PreventMakeQuery > 0)
    return;
  TAppDataModule *app = AppDataModule();
  // The items belong to a row that is about to go, so they are closed and their grid cleared
  // before the documents.
  FItems.Close();
  FDocs.Close();
  FItemsModel->Reset();
  if (app && app->Connected()) {
    try {
      FDocs.Connection = &app->Connection();
      FDocs.SQL = StorHistDocSql(StoreId, StorHistMode, StorHistSlaveId,
                                 pnlFilter->isVisible() ? CheckedTypes() : QList<int>());
      FDocs.Open();
    } catch (const std::exception &e) {
      ShowErrorBox(e);
    }
  }
  // done switches this off when the dialog closes, so a dialog shown again needs it switched back
  // on.
  FDocs.DataSourceEnabled = true;
  FDocsModel->Reset();
  ShowGridColumns(grDocs, KDocColumns);
  if (grDocs->property(KAutoSizeProperty).toBool())
    SizeColumnsToContents(grDocs);
  // The grid is set to the record the dataset already stands on, so the row handler does nothing
  // and the items are read once, by the call below.
  if (!FDocs.IsEmpty())
    grDocs->setCurrentIndex(FDocsModel->index(FDocs.RecNo(), 0));
  ItemQuery();
}

// Reads the items of the current document, narrowed by the same mode and id as the documents. With
// no current document or no connection the dataset stays closed and the lower grid is emptied.
void TfrmStorageHistory::ItemQuery()
{
  FItems.Close();
  TAppDataModule *app = AppDataModule();
  if (FDocs.Active() && !FDocs.IsEmpty() && app && app->Connected()) {
    try {
      FItems.Connection = &app->Connection();
      FItems.SQL = StorHistItemSql(FDocs.Field(QStringLiteral("stordoc_id")).toLongLong(),
                                   StorHistMode, StorHistSlaveId);
      FItems.Open();
    } catch (const std::exception &e) {
      ShowErrorBox(e);
    }
  }
  FItems.DataSourceEnabled = true;
  FItemsModel->Reset();
  ShowGridColumns(grItems, KItemColumns);
  if (grItems->property(KAutoSizeProperty).toBool())
    SizeColumnsToContents(grItems);
}

void TfrmStorageHistory::OpenExecute()
{
  TAppDataModule *app = AppDataModule();
  if (!FDocs.Active() || FDocs.IsEmpty() || !app || !app->Connected())
    return;
  try {
    // The printout is the whole document, whatever the grid is narrowed to.
    std::unique_ptr<TDokMagazynowy> d =
        LoadStorDok(app->Connection(), FDocs.Field(QStringLiteral("stordoc_id")).toLongLong());
    // The print handler may be unset and the loaded document may be null. The document is owned
    // here and passed by reference, so it is gone once this block ends; a handler must not keep
    // it.
    if (d && TfrmStorageDok::ShowPrintout())
      TfrmStorageDok::ShowPrintout()(this, *d);
  } catch (const std::exception &e) {
    ShowErrorBox(e);
  }
}

// Accept, reject and Esc all end here. Everything to be saved is read from the open datasets and
// the visible splitter first, and only then are the datasets closed.
void TfrmStorageHistory::done(int r)
{
  SaveGridLayouts(this);
  if (TSettingsManager *m = SettingsManager())
    SaveFormBounds(*m, this);
  if (TDBSettings *db = DbList()) {
    // With an empty list both SelectedStorDocId and the stored number keep their earlier values.
    if (FDocs.Active() && !FDocs.IsEmpty()) {
      SelectedStorDocId = FDocs.Field(QStringLiteral("stordoc_id")).toLongLong();
      db->SetInteger(QStringLiteral("DefaultStorDokID"), int(SelectedStorDocId));
    }
    db->SetInteger(QStringLiteral("StorDokItemsPnlHeight"), splItems->sizes().value(1));
    db->SetInteger(QStringLiteral("DefaultStoreID"), int(StoreId));
  }
  FDocs.DataSourceEnabled = false;
  FItems.DataSourceEnabled = false;
  FItems.Close();
  FDocs.Close();
  FDocsModel->Reset();
  FItemsModel->Reset();
  // The next show starts with all documents unless the caller sets a mode again.
  StorHistMode = shAll;
  QDialog::done(r);
}
