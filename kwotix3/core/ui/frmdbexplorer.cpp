/*
 * Shows the tables of one connection in a tree and the rows of the clicked table in a read-only
 * grid. FillTree writes each table's type and name into its tree node. NodeClicked reads them back
 * through DbObjectOf and opens a select on FQuery, which feeds the grid through FModel.
 * SqlCommandExecute sends typed SQL straight to the connection, after MayRunSql agrees, and then
 * refreshes FQuery. Database errors are caught in the handlers and end in ShowError. FADConnection
 * may be null or closed, and then the tree stays empty and no command runs.
 */
#include "core/ui/frmdbexplorer.h"

#include "core/ui/dbmessages.h"
#include "core/user.h"
#include "platform/dbconnection.h"
#include "platform/dbdataset.h"
#include "platform/sqlquote.h"

#include <QAction>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QInputDialog>
#include <QPushButton>
#include <QSplitter>
#include <QStyle>
#include <QTableView>
#include <QToolBar>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {
// The roles start at Qt::UserRole because Qt uses the lower numbers itself.
enum { TypeRole = Qt::UserRole, NameRole, ImageRole };
const QString KTitle = QStringLiteral("Database explorer");
} // namespace

TfrmDbExplorer::TfrmDbExplorer(TDbConnection *Connection, QWidget *parent)
    : QDialog(parent), FQuery(std::make_unique<TDbDataset>(QStringLiteral("qGrid")))
{
  setObjectName(QStringLiteral("frmDbExplorer"));
  setWindowTitle(KTitle);
  setWindowFlag(Qt::WindowMaximizeButtonHint, true);
  // The dataset refuses changes by itself, in addition to the edit triggers switched off on the
  // grid below.
  FQuery->ReadOnly = true;
  FQuery->AllowInsert = false;
  FQuery->AllowDelete = false;
  FQuery->DataSourceEnabled = true;

  tvObjects = new QTreeWidget(this);
  tvObjects->setObjectName(QStringLiteral("tvObjects"));
  tvObjects->setHeaderHidden(true);
  tvObjects->setEditTriggers(QAbstractItemView::NoEditTriggers);
  grdData = new QTableView(this);
  grdData->setObjectName(QStringLiteral("grdData"));
  grdData->setEditTriggers(QAbstractItemView::NoEditTriggers);
  grdData->setSelectionBehavior(QAbstractItemView::SelectRows);
  grdData->setSelectionMode(QAbstractItemView::SingleSelection);
  grdData->setAlternatingRowColors(true);
  grdData->verticalHeader()->setDefaultSectionSize(grdData->fontMetrics().height() + 6);
  FModel = new TDbDatasetModel(FQuery.get(), grdData);
  grdData->setModel(FModel);

  navData = new QToolBar(this);
  QStyle *st = style();
  // Steps of -2 and 2 are marks for the first and the last row, while -1 and 1 are real distances;
  // Move tells them apart.
  navData->addAction(st->standardIcon(QStyle::SP_MediaSkipBackward), QStringLiteral("First"), this,
                     [this] { Move(-2); });
  navData->addAction(st->standardIcon(QStyle::SP_MediaSeekBackward), QStringLiteral("Prior"), this,
                     [this] { Move(-1); });
  navData->addAction(st->standardIcon(QStyle::SP_MediaSeekForward), QStringLiteral("Next"), this,
                     [this] { Move(1); });
  navData->addAction(st->standardIcon(QStyle::SP_MediaSkipForward), QStringLiteral("Last"), this,
                     [this] { Move(2); });
  navData->addAction(st->standardIcon(QStyle::SP_BrowserReload), QStringLiteral("Refresh"), this,
                     [this] {
                       // Caught here because Qt does not support exceptions leaving a slot.
                       try {
                         if (FQuery->Active())
                           FQuery->Refresh();
                       } catch (const std::exception &e) {
                         ShowError(e);
                       }
                     });
  btnSqlCommand = new QPushButton(QStringLiteral("SQL Command"), this);
  // Without this, Enter in the dialog could press the button and ask for a command.
  btnSqlCommand->setAutoDefault(false);

  auto *top = new QHBoxLayout;
  top->addWidget(navData, 1);
  top->addWidget(btnSqlCommand);
  auto *right = new QWidget(this);
  auto *rightLayout = new QVBoxLayout(right);
  rightLayout->setContentsMargins(0, 0, 0, 0);
  rightLayout->addLayout(top);
  rightLayout->addWidget(grdData, 1);
  auto *split = new QSplitter(this);
  split->addWidget(tvObjects);
  split->addWidget(right);
  split->setStretchFactor(1, 1);
  split->setSizes({200, 600});
  auto *layout = new QVBoxLayout(this);
  layout->addWidget(split);
  resize(820, 520);

  connect(tvObjects, &QTreeWidget::itemClicked, this,
          [this](QTreeWidgetItem *node) { NodeClicked(node); });
  connect(btnSqlCommand, &QPushButton::clicked, this, [this] { SqlCommandExecute(); });
  // Comes last because it uses both FQuery and FModel.
  SetADConnection(Connection);
}

TfrmDbExplorer::~TfrmDbExplorer()
{
  // Runs before the members and child widgets are destroyed, so the query closes while the grid
  // and its model still exist.
  FQuery->Close();
}

void TfrmDbExplorer::SetADConnection(TDbConnection *Connection)
{
  // The open query belongs to the old connection, so it is closed and the model reset before the
  // new one is bound. The tree is not refilled here; that waits for the next FillTree.
  if (FQuery->Active())
    FQuery->Close();
  FModel->Reset();
  FADConnection = Connection;
  FQuery->Connection = Connection;
}

void TfrmDbExplorer::showEvent(QShowEvent *event)
{
  // The table names are read again at each showing.
  FillTree();
  QDialog::showEvent(event);
}

void TfrmDbExplorer::FillTree()
{
  // Cleared before the connection check, so a closed connection leaves no stale tables behind.
  tvObjects->clear();
  if (!FADConnection || !FADConnection->Connected())
    return;
  QStyle *st = style();
  auto *root = new QTreeWidgetItem(tvObjects, {QStringLiteral("Tables")});
  root->setData(0, TypeRole, int(otRoot));
  root->setData(0, NameRole, QStringLiteral("Tables"));
  root->setData(0, ImageRole, 1);
  root->setIcon(0, st->standardIcon(QStyle::SP_DirIcon));
  // If the names can't be read, the error is shown and the root stays without children.
  try {
    for (const QString &t : FADConnection->GetTableNames()) {
      auto *node = new QTreeWidgetItem(root, {t});
      node->setData(0, TypeRole, int(otTable));
      node->setData(0, NameRole, t);
      node->setData(0, ImageRole, 3);
      node->setIcon(0, st->standardIcon(QStyle::SP_FileIcon));
    }
  } catch (const std::exception &e) {
    ShowError(e);
  }
  root->setExpanded(true);
}

// A null node gives a default object of type otRoot, which NodeClicked ignores just like the real
// root.
TDbObject TfrmDbExplorer::DbObjectOf(const QTreeWidgetItem *node)
{
  if (!node)
    return {};
  return TDbObject::Create(TDbObjectType(node->data(0, TypeRole).toInt()),
                           node->data(0, NameRole).toString());
}

void TfrmDbExplorer::NodeClicked(QTreeWidgetItem *node)
{
  const TDbObject o = DbObjectOf(node);
  if (!node || o.ObjectType != otTable)
    return;
  try {
    FQuery->Close();
    // The name becomes part of the SQL text, so it goes through DbQuoteIdentifier first.
    FQuery->SQL = QStringLiteral("select * from ") + DbQuoteIdentifier(o.Name);
    FQuery->Open();
  } catch (const std::exception &e) {
    ShowError(e);
  }
  grdData->resizeColumnsToContents();
}

void TfrmDbExplorer::SqlCommandExecute()
{
  if (!FADConnection || !FADConnection->Connected())
    return;
  // Checked before the prompt, so that nobody types a command that would then be refused.
  if (!MayRunSql()) {
    DbTell(
        QStringLiteral("Polecenia SQL może wykonywać tylko zalogowany użytkownik z uprawnieniami "
                       "administratora."),
        TMsgDlgType::mtWarning, KTitle);
    return;
  }
  QString sql;
  // AskCommand, when set, replaces the input dialog. Both ways report a cancel as an empty text,
  // which the check below turns into doing nothing.
  if (AskCommand) {
    sql = AskCommand(QStringLiteral("Wykonaj polecenie"), QStringLiteral("Wprowadź komendę SQL"));
  } else {
    bool ok = false;
    sql = QInputDialog::getText(this, QStringLiteral("Wykonaj polecenie"),
                                QStringLiteral("Wprowadź komendę SQL"), QLineEdit::Normal,
                                QString(), &ok);
    if (!ok)
      sql.clear();
  }
  if (sql.trimmed().isEmpty())
    return;
  try {
    // A failed command ends the method here and leaves the grid as it was.
    FADConnection->ExecSQL(sql);
  } catch (const std::exception &e) {
    ShowError(e);
    return;
  }
  // The command may have changed the rows on display, so an open query is read again.
  try {
    if (FQuery->Active())
      FQuery->Refresh();
  } catch (const std::exception &e) {
    // The command may have taken the shown table away.
    FQuery->Close();
    ShowError(e);
  }
  grdData->resizeColumnsToContents();
}

// A permission lookup that throws counts as a refusal, so an error never grants the right.
bool TfrmDbExplorer::MayRunSql()
{
  // Permission 1 is the one that makes an administrator.
  try {
    return CurrentUser().IsLogged() && CurrentUser().HasPermission(1);
  } catch (const std::exception &) {
    return false;
  }
}

void TfrmDbExplorer::ShowError(const std::exception &e)
{
  DbTell(DbErrorMessage(e), TMsgDlgType::mtError, KTitle);
}

// Without a current row it counts from row 0, so Next then goes to row 1. Steps past an end stay
// on the end row: with 5 rows, row 4 and step 1, qBound(0, 5, 4) gives 4.
void TfrmDbExplorer::Move(int step)
{
  const int n = FModel->rowCount();
  if (n == 0)
    return;
  const int current = grdData->currentIndex().isValid() ? grdData->currentIndex().row() : 0;
  const int row = step == -2 ? 0 : step == 2 ? n - 1 : qBound(0, current + step, n - 1);
  grdData->selectRow(row);
  // Keeps the dataset's record in step with the row selected in the grid.
  if (FQuery->Active())
    FQuery->MoveTo(row);
}
