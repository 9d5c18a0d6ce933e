#include "core/ui/gridproperties.h"

#include "core/dbsettingsmanager.h"
#include "core/gridtext.h"
#include "core/settings.h"
#include "platform/dbdataset.h"
#include "platform/registry.h"

#include <QColor>
#include <QDateTime>
#include <QEvent>
#include <QFont>
#include <QHeaderView>
#include <QPalette>
#include <QPointer>
#include <QStyledItemDelegate>
#include <QTableView>

#include <typeinfo>

namespace {

const QString KLayoutValue = QStringLiteral("Columns");

TDbDataset *DatasetOf(const QTableView *Grid)
{
  const auto *m = dynamic_cast<const TDbDatasetModel *>(Grid->model());
  return m ? m->Dataset() : nullptr;
}

QString OwnerName(const QTableView *Grid)
{
  QString n = Grid->window() ? Grid->window()->objectName() : QString();
  if (n.startsWith(QLatin1String("Tfrm")))
    n.remove(0, 1); // windows are named after their class, layouts after the form
  if (n == QLatin1String("frmDokumenty2"))
    n = QStringLiteral("frmDokumenty");
  return n;
}

bool NewDbFirstRun()
{
  TDbSettingsManager *m = DbSettingsManager();
  TDBSettings *db = m ? m->DbMain() : nullptr;
  return db && db->FindBoolean(QStringLiteral("NewDbFirstRun")).value_or(false);
}

bool LoadGridLayout(QTableView *Grid)
{
  const QByteArray state = GridLayoutToRestore(Grid);
  return !state.isEmpty() && Grid->horizontalHeader()->restoreState(state);
}

const char *const KChangedProperty = "kwLayoutChanged";

// Watches a grid's header: sizes and moves made with the mouse mark the
// layout as the user's; the first rows of a grid without a saved layout size
// its columns.
class TGridLayoutWatch : public QObject
{
public:
  explicit TGridLayoutWatch(QTableView *Grid) : QObject(Grid), FGrid(Grid)
  {
    setObjectName(QStringLiteral("kwGridLayoutWatch"));
    QHeaderView *h = Grid->horizontalHeader();
    h->viewport()->installEventFilter(this);
    connect(h, &QHeaderView::sectionResized, this, &TGridLayoutWatch::UserChange);
    connect(h, &QHeaderView::sectionMoved, this, &TGridLayoutWatch::UserChange);
  }
  void Watch(QAbstractItemModel *m)
  {
    if (m == FModel)
      return;
    if (FModel)
      disconnect(FModel, nullptr, this, nullptr);
    FModel = m;
    FSized = false; // another model: its columns start at the default width
    if (!m)
      return;
    connect(m, &QAbstractItemModel::modelReset, this, &TGridLayoutWatch::RowsCame);
    connect(m, &QAbstractItemModel::rowsInserted, this, &TGridLayoutWatch::RowsCame);
    connect(m, &QAbstractItemModel::layoutChanged, this, &TGridLayoutWatch::RowsCame);
  }
  void RowsCame()
  {
    if (FSized || !FGrid->property(KAutoSizeProperty).toBool() || GridLayoutChanged(FGrid) ||
        !FGrid->model())
      return;
    // Without rows the headings alone give the widths, until rows come.
    FSized = FGrid->model()->rowCount() > 0;
    SizeColumnsToContents(FGrid);
  }
  bool eventFilter(QObject *o, QEvent *e) override
  {
    switch (e->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
      FMouse = true;
      break;
    case QEvent::MouseButtonRelease:
      FMouse = false;
      break;
    default:
      break;
    }
    return QObject::eventFilter(o, e);
  }

private:
  void UserChange()
  {
    if (FMouse)
      MarkGridLayoutChanged(FGrid);
  }
  QTableView *FGrid;
  QPointer<QAbstractItemModel> FModel; // a window may delete its model and make another
  bool FMouse = false, FSized = false;
};

} // namespace

void SizeColumnsToContents(QTableView *Grid)
{
  Grid->resizeColumnsToContents();
  QHeaderView *h = Grid->horizontalHeader();
  // Long contents are cut at the bound, a heading never.
  for (int c = 0; c < h->count(); ++c)
    if (const int bound = qMax(KMaxAutoColumnWidth, h->sectionSizeHint(c));
        !h->isSectionHidden(c) && h->sectionSize(c) > bound)
      h->resizeSection(c, bound);
}

QByteArray SavedGridLayout(const QTableView *Grid)
{
  TRegistry reg;
  if (!reg.OpenKeyReadOnly(GridLayoutName(Grid)) || !reg.ValueExists(KLayoutValue))
    return QByteArray();
  try {
    return reg.ReadBinaryData(KLayoutValue);
  } catch (const std::exception &) {
    return QByteArray(); // a value of another kind is left for the next save to replace
  }
}

void MarkGridLayoutChanged(QTableView *Grid)
{
  Grid->setProperty(KChangedProperty, true);
}

bool GridLayoutChanged(const QTableView *Grid)
{
  return Grid->property(KChangedProperty).toBool();
}

QString GridLayoutName(const QTableView *Grid)
{
  return QLatin1String(KGridLayoutsKey) + QLatin1Char('\\') + OwnerName(Grid) + Grid->objectName();
}

void DeleteSavedGridLayouts()
{
  TRegistry reg;
  const QString key = QLatin1String(KGridLayoutsKey);
  if (!reg.OpenKeyReadOnly(key))
    return;
  const QStringList subs = reg.GetKeyNames();
  reg.CloseKey();
  for (const QString &s : subs)
    reg.DeleteKey(key + QLatin1Char('\\') + s);
  reg.Flush();
}

QString TGridDelegate::displayText(const QVariant &value, const QLocale &) const
{
  QString t = GridValueText(value);
  t.replace(u'\n', QChar::LineSeparator); // one line a cell, as the styled delegate draws it
  return t;
}

void SetGridProperties(QTableView *Grid)
{
  TDbDataset *ds = DatasetOf(Grid);
  const QString dsName = ds ? ds->Name : QString();
  const QString owner = OwnerName(Grid);
  // A new showing: the grid shows its saved layout or its defaults, neither
  // of them the user's change, so closing it unchanged writes nothing over
  // the layout kept (a change of an earlier showing was saved when it closed).
  Grid->setProperty(KChangedProperty, false);

  Grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
  // A window's own delegate is left in place.
  if (QAbstractItemDelegate *d = Grid->itemDelegate(); typeid(*d) == typeid(QStyledItemDelegate))
    Grid->setItemDelegate(new TGridDelegate(Grid));
  Grid->setFrameShape(QFrame::NoFrame);
  QFont font(QStringLiteral("Tahoma"));
  font.setPixelSize(11);
  Grid->setFont(font);
  QFont title(QStringLiteral("Tahoma"));
  title.setPixelSize(12);
  Grid->horizontalHeader()->setFont(title);
  QPalette pal = Grid->palette();
  pal.setColor(QPalette::Base, QColor(252, 254, 243));
  pal.setColor(QPalette::AlternateBase, QColor(240, 249, 241));
  Grid->setPalette(pal);
  Grid->setAlternatingRowColors(true);
  Grid->setWordWrap(false);
  Grid->setShowGrid(true);
  Grid->setSelectionBehavior(QAbstractItemView::SelectRows);
  Grid->setSelectionMode(QAbstractItemView::SingleSelection);
  Grid->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  Grid->horizontalHeader()->setSectionsMovable(true);
  Grid->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
  Grid->horizontalHeader()->setStretchLastSection(false);
  Grid->verticalHeader()->setVisible(true); // the row indicator
  Grid->verticalHeader()->setSectionResizeMode(QHeaderView::Interactive);

  const bool loaded = LoadGridLayout(Grid);

  if (ds && dsName == QLatin1String("adtKontrahent")) {
    // The web-page column by its field: the model's columns follow the
    // table, not the grid's default order.
    const QString field = QStringLiteral("stronawww");
    const TSettings *s = ProgramSettings();
    if (ds->HasField(field) && s && !s->ColumnWWWName.isEmpty())
      ds->DisplayLabels.insert(field, s->ColumnWWWName);
  }

  int height = 45;
  if (dsName == QLatin1String("adtKontrahent") || owner == QLatin1String("frmTowary") ||
      Grid->objectName() == QLatin1String("grKsefInvoices")) {
    height = 31;
    Grid->setSelectionMode(QAbstractItemView::ExtendedSelection);
  } else if (QStringList{"adtJM", "adtFormaPlatn", "adtNumer", "adtWaluta", "adtVat"}.contains(
                 dsName) ||
             owner == QLatin1String("frmWaluty")) { // the currencies' grid has a model of its own
    height = 17;
    Grid->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  } else if (QStringList{"GridStorProd", "GridStorProdItems", "GridStorDok", "GridStorDokItems"}
                 .contains(Grid->objectName())) {
    height = 17;
  }
  Grid->verticalHeader()->setMinimumSectionSize(qMin(height, 17));
  Grid->verticalHeader()->setDefaultSectionSize(height);
  // Without a saved layout the columns take the width of their contents once
  // rows are there (now or when the first ones come).
  Grid->setProperty(KAutoSizeProperty, !loaded);
  auto *watch = Grid->findChild<TGridLayoutWatch *>(QStringLiteral("kwGridLayoutWatch"),
                                                    Qt::FindDirectChildrenOnly);
  if (!watch)
    watch = new TGridLayoutWatch(Grid);
  watch->Watch(Grid->model());
  watch->RowsCame();
}

void SaveGridLayout(QTableView *Grid)
{
  if (!GridLayoutChanged(Grid))
    return;
  TRegistry reg;
  if (reg.OpenKey(GridLayoutName(Grid), true))
    reg.WriteBinaryData(KLayoutValue, Grid->horizontalHeader()->saveState());
  // A later save of the same closing (a window's models may be gone by then)
  // writes nothing over it.
  Grid->setProperty(KChangedProperty, false);
}

void SaveGridLayouts(QWidget *Window)
{
  for (QTableView *g : Window->findChildren<QTableView *>())
    if (g->window() == Window &&
        g->findChild<TGridLayoutWatch *>(QStringLiteral("kwGridLayoutWatch"),
                                         Qt::FindDirectChildrenOnly))
      SaveGridLayout(g);
}

QByteArray GridLayoutToRestore(const QTableView *Grid)
{
  if (NewDbFirstRun() || Grid->objectName() == QLatin1String("grKsefInvoices"))
    return QByteArray();
  return SavedGridLayout(Grid);
}
