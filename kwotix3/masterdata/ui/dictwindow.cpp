/*
 * A base dialog for dictionary tables: a grid over a dataset, with actions that appear as side
 * buttons, navigation buttons and a context menu. The dataset's record number and the grid's
 * current row follow each other, and each model reset leads to ModelChanged, which restores the
 * columns, the selection and the enabled actions. Showing the window loads its bounds and grid
 * layout and switches the dataset's data source on; closing saves them and switches it off.
 * Database work passed to Guard has its errors shown and the pending edit cancelled.
 */
#include "masterdata/ui/dictwindow.h"

#include "core/appdatamodule.h"
#include "core/gridtext.h"
#include "core/settingsmanager.h"
#include "core/ui/formbounds.h"
#include "core/ui/gridproperties.h"
#include "core/ui/windowaction.h"
#include "masterdata/dictdatasets.h"
#include "masterdata/ui/frmwalprop.h"
#include "platform/dbdataset.h"
#include "shell/messagedlg.h"

#include <QAction>
#include <QClipboard>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

std::function<void(const QString &)> &TDictWindow::ShowHelpTopic()
{
  // Empty until the program assigns it; the help action then does nothing.
  static std::function<void(const QString &)> hook;
  return hook;
}

TDictWindow::TDictWindow(const QString &ClassName, const QString &Caption, TDbDataset *Dataset,
                         QWidget *parent)
    : QDialog(parent), FDataset(nullptr)
{
  setObjectName(ClassName);
  setWindowTitle(Caption);
  Grid = new QTableView(this);
  Grid->setObjectName(QStringLiteral("DBGrid1"));
  // Lets eventFilter see Enter before the grid handles it.
  Grid->installEventFilter(this);
  Grid->setContextMenuPolicy(Qt::CustomContextMenu);
  lblHint = new QLabel(this);
  lblHint->setWordWrap(true);
  lblHint->hide();

  actEdit = MakeAction(QStringLiteral("actEdit"), QStringLiteral("&Edytuj"), QKeySequence());
  actAdd =
      MakeAction(QStringLiteral("actAdd"), QStringLiteral("&Dodaj"), QKeySequence(Qt::Key_Insert));
  actDelete = MakeAction(QStringLiteral("actDelete"), QStringLiteral("&Usuń"),
                         QKeySequence(Qt::CTRL | Qt::Key_Delete));
  actSelect = MakeAction(QStringLiteral("actSelect"), QStringLiteral("&Wybierz"), QKeySequence());
  actCopy = MakeAction(QStringLiteral("actCopy"), QStringLiteral("&Kopiuj"),
                       QKeySequence(Qt::CTRL | Qt::Key_C));
  actHelp =
      MakeAction(QStringLiteral("actHelp"), QStringLiteral("Pomoc"), QKeySequence(Qt::Key_F1));
  actNaviFirst = MakeAction(QStringLiteral("actNaviFirst"), QStringLiteral("Pierwszy"), {});
  actNaviPrior = MakeAction(QStringLiteral("actNaviPrior"), QStringLiteral("Poprzedni"), {});
  actNaviNext = MakeAction(QStringLiteral("actNaviNext"), QStringLiteral("Następny"), {});
  actNaviLast = MakeAction(QStringLiteral("actNaviLast"), QStringLiteral("Ostatni"), {});
  // Its visibility is also the mode switch: while it is hidden, Enter and a double click edit the
  // record, otherwise they choose it.
  actSelect->setVisible(false);

  connect(actEdit, &QAction::triggered, this, [this] {
    if (actEdit->isEnabled())
      EditExecute();
  });
  connect(actAdd, &QAction::triggered, this, [this] { AddExecute(); });
  connect(actDelete, &QAction::triggered, this, [this] {
    if (actDelete->isEnabled())
      DeleteExecute();
  });
  connect(actSelect, &QAction::triggered, this, [this] {
    if (actSelect->isEnabled() && actSelect->isVisible())
      SelectExecute();
  });
  connect(actCopy, &QAction::triggered, this, [this] {
    const QModelIndex i = Grid->currentIndex();
    if (i.isValid())
      QGuiApplication::clipboard()->setText(GridValueText(Grid->model()->data(i)));
  });
  connect(actHelp, &QAction::triggered, this, [this] {
    if (ShowHelpTopic())
      ShowHelpTopic()(HelpTopic);
  });
  // Takes 0 for first, 1 for previous, 2 for next and 3 for last, on record numbers that start at
  // 0. The ends are clamped: with 5 records, next from 4 stays at 4. SelectCurrent then brings the
  // grid to the new record.
  auto move = [this](int how) {
    if (!FDataset || FDataset->IsEmpty())
      return;
    const int last = FDataset->RecordCount() - 1;
    const int at = FDataset->RecNo();
    FDataset->MoveTo(how == 0   ? 0
                     : how == 1 ? qMax(0, at - 1)
                     : how == 2 ? qMin(last, at + 1)
                                : last);
    SelectCurrent();
  };
  connect(actNaviFirst, &QAction::triggered, this, [move] { move(0); });
  connect(actNaviPrior, &QAction::triggered, this, [move] { move(1); });
  connect(actNaviNext, &QAction::triggered, this, [move] { move(2); });
  connect(actNaviLast, &QAction::triggered, this, [move] { move(3); });

  PopupMenu = new QMenu(this);
  PopupMenu->addAction(actEdit);
  PopupMenu->addAction(actAdd);
  PopupMenu->addAction(actDelete);
  PopupMenu->addSeparator();
  PopupMenu->addAction(actCopy);
  connect(Grid, &QWidget::customContextMenuRequested, this,
          [this](const QPoint &p) { PopupMenu->popup(Grid->viewport()->mapToGlobal(p)); });
  connect(Grid, &QTableView::doubleClicked, this, [this] { DoubleClicked(); });

  auto button = [this](QAction *a) {
    auto *b = new QPushButton(a->text(), this);
    // Push buttons in a dialog are auto-default, so Enter could click one of them instead of
    // acting on the grid.
    b->setAutoDefault(false);
    connect(b, &QPushButton::clicked, a, &QAction::trigger);
    // Keeps the button in step with its action, so code elsewhere only has to change the action.
    // The caption is not followed.
    connect(a, &QAction::changed, b, [a, b] {
      b->setEnabled(a->isEnabled());
      b->setVisible(a->isVisible());
    });
    // Copied by hand because actSelect was hidden before this connection existed, so no signal
    // will report it.
    b->setVisible(a->isVisible());
    return b;
  };
  btnWybierz = button(actSelect);
  btnEdytuj = button(actEdit);
  btnDodaj = button(actAdd);
  btnUsun = button(actDelete);
  btnKopiuj = button(actCopy);
  btnZamknij = new QPushButton(QStringLiteral("&Zamknij"), this);
  btnZamknij->setAutoDefault(false);
  connect(btnZamknij, &QPushButton::clicked, this, &QDialog::reject);

  auto *nav = new QHBoxLayout;
  for (QAction *a : {actNaviFirst, actNaviPrior, actNaviNext, actNaviLast}) {
    auto *b = button(a);
    b->setToolTip(a->text());
    nav->addWidget(b);
  }
  nav->addStretch();
  auto *side = new QVBoxLayout;
  SideLayout = side;
  for (QPushButton *b : {btnWybierz, btnEdytuj, btnDodaj, btnUsun, btnKopiuj})
    side->addWidget(b);
  side->addStretch();
  side->addWidget(btnZamknij);
  auto *left = new QVBoxLayout;
  TopLayout = left;
  left->addLayout(nav);
  left->addWidget(Grid, 1);
  left->addWidget(lblHint);
  auto *main = new QHBoxLayout(this);
  main->addLayout(left, 1);
  main->addLayout(side);
  resize(640, 420);
  // Comes last because it ends in ModelChanged, which needs the grid and the actions to exist.
  SetDataset(Dataset);
}

TDictWindow::~TDictWindow() = default;

QAction *TDictWindow::MakeAction(const QString &Name, const QString &Caption,
                                 const QKeySequence &Key)
{
  return AddWindowAction(this, Name, Caption, Key);
}

void TDictWindow::SetDataset(TDbDataset *Dataset)
{
  FDataset = Dataset;
  // Deleting the old model also ends its connections, so a reset can no longer call into this
  // window through it.
  delete FModel;
  FModel = Dataset ? new TDbDatasetModel(Dataset, this) : nullptr;
  Grid->setModel(FModel);
  if (FModel) {
    connect(FModel, &QAbstractItemModel::modelReset, this, [this] { ModelChanged(); });
    // setModel gives the grid a new selection model, so this connection has to be made after it
    // and again for each dataset.
    connect(Grid->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex &i) {
              // The comparison with RecNo stops an echo: SelectCurrent moves the grid to the
              // dataset's record, which fires this signal again.
              if (FDataset && i.isValid() && i.row() != FDataset->RecNo())
                FDataset->MoveTo(i.row());
              UpdateActions();
            });
  }
  ModelChanged();
}

void TDictWindow::ShowColumns(const QStringList &Fields)
{
  // Remembered, not just applied, because ModelChanged sets the columns again after each reset. An
  // empty list leaves the grid's columns alone.
  FShown = Fields;
  ModelChanged();
}

QStringList TDictWindow::ShownColumns() const
{
  QStringList r;
  if (!FModel)
    return r;
  const QHeaderView *h = Grid->horizontalHeader();
  // Goes through the visual positions, so columns the user has dragged are returned in the order
  // seen on screen.
  for (int v = 0; v < h->count(); ++v) {
    const int c = h->logicalIndex(v);
    if (!Grid->isColumnHidden(c))
      r << FModel->ColumnField(c);
  }
  return r;
}

void TDictWindow::ModelChanged()
{
  if (FModel && !FShown.isEmpty())
    ShowGridColumns(Grid, FShown);
  SelectCurrent();
  UpdateActions();
}

void TDictWindow::SelectCurrent()
{
  if (!FModel || !FDataset || FDataset->RecNo() < 0 || FModel->rowCount() == 0)
    return;
  int col = Grid->currentIndex().isValid() ? Grid->currentIndex().column() : 0;
  // Steps right from a hidden column to the first visible one, so the current cell can be seen; it
  // stops at the last column in any case.
  while (col < FModel->columnCount() - 1 && Grid->isColumnHidden(col))
    ++col;
  Grid->setCurrentIndex(FModel->index(FDataset->RecNo(), col));
}

void TDictWindow::UpdateActions()
{
  // Adding is left out because it must also work on an empty table.
  const bool any = FDataset && FDataset->Active() && !FDataset->IsEmpty();
  actEdit->setEnabled(any);
  actDelete->setEnabled(any);
  actSelect->setEnabled(any);
}

bool TDictWindow::ConfirmDelete(const QString &Question)
{
  return MessageDlgs().bsMessageDlg(Question, TMsgDlgType::mtConfirmation,
                                    {TMsgDlgBtn::mbYes, TMsgDlgBtn::mbNo}, windowTitle()) == mrYes;
}

// Returns whether Work finished without an exception. On failure the message comes first, then the
// pending edit is dropped; in both cases the grid is brought back in step with the dataset. Only
// exceptions derived from std::exception are caught.
bool TDictWindow::Guard(const std::function<void()> &Work)
{
  try {
    Work();
  } catch (const std::exception &e) {
    ShowErrorBox(e);
    if (FDataset)
      FDataset->Cancel();
    ModelChanged();
    return false;
  }
  ModelChanged();
  return true;
}

void TDictWindow::EnterPressed(Qt::KeyboardModifiers Modifiers)
{
  if (Modifiers != Qt::NoModifier)
    return;
  if (actSelect->isVisible())
    actSelect->trigger();
  else
    actEdit->trigger();
}

void TDictWindow::DoubleClicked()
{
  if (actSelect->isVisible())
    actSelect->trigger();
  else
    actEdit->trigger();
}

bool TDictWindow::eventFilter(QObject *watched, QEvent *event)
{
  if (watched == Grid && event->type() == QEvent::KeyPress) {
    auto *k = static_cast<QKeyEvent *>(event);
    if (k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter) {
      // Enter on the numeric keypad carries its own modifier, which is masked out so that both
      // keys count as plain Enter.
      EnterPressed(k->modifiers() & ~Qt::KeypadModifier);
      // The key is consumed even when EnterPressed ignores it because of Ctrl, Shift or Alt, so it
      // does not reach the grid or the dialog.
      return true;
    }
  }
  return QDialog::eventFilter(watched, event);
}

void TDictWindow::showEvent(QShowEvent *event)
{
  // Done before the saved bounds are loaded, so that those win. For a parent centred at (500, 400)
  // and a window of 640 by 420, the top left corner lands at (181, 191).
  if (QWidget *p = parentWidget(); p && p->isVisible())
    move(p->geometry().center() - rect().center());
  if (TSettingsManager *m = SettingsManager())
    LoadFormBounds(*m, this);
  // A window whose table cannot be read still opens, with the error said.
  try {
    BeforeShow();
    if (FDataset && NeedDataset(*FDataset))
      FDataset->Refresh();
  } catch (const std::exception &e) {
    ShowErrorBox(e);
  }
  SetGridProperties(Grid);
  // Takes over the columns SetGridProperties has just set up. Otherwise the reset below would run
  // ModelChanged and put back the list given to ShowColumns.
  if (KeepSavedColumns && !Grid->property(KAutoSizeProperty).toBool()) {
    const QStringList saved = ShownColumns();
    // An empty list would switch off column handling in ModelChanged, so the earlier one is kept.
    if (!saved.isEmpty())
      FShown = saved;
  }
  // Set before the model is reset, so that the reset already works with the enabled source.
  if (FDataset)
    FDataset->DataSourceEnabled = true;
  if (FModel)
    FModel->Reset();
  // Has to follow the reset, since the widths are measured from the rows now shown.
  if (Grid->property(KAutoSizeProperty).toBool())
    SizeColumnsToContents(Grid);
  Grid->setFocus();
  QDialog::showEvent(event);
}

void TDictWindow::done(int r)
{
  // Saved first, while the grid still shows its rows and columns; the reset below could disturb
  // the layout.
  SaveGridLayouts(this);
  if (FDataset)
    FDataset->DataSourceEnabled = false;
  if (FModel)
    FModel->Reset();
  if (TSettingsManager *m = SettingsManager())
    SaveFormBounds(*m, this);
  // Comes last because it hides the dialog and ends exec.
  QDialog::done(r);
}

void ShowGridColumns(QTableView *Grid, const QStringList &Fields)
{
  const auto *m = dynamic_cast<const TDbDatasetModel *>(Grid->model());
  if (!m)
    return;
  QHeaderView *h = Grid->horizontalHeader();
  for (int c = 0; c < m->columnCount(); ++c)
    Grid->setColumnHidden(c, !Fields.contains(m->ColumnField(c), Qt::CaseInsensitive));
  // Positions are filled from the left, so a later move does not disturb those already placed.
  // With columns A, B, C and fields C, A, the first step gives C, A, B and the second finds A
  // already at position 1.
  for (int pos = 0; pos < Fields.size(); ++pos)
    for (int c = 0; c < m->columnCount(); ++c)
      if (m->ColumnField(c).compare(Fields[pos], Qt::CaseInsensitive) == 0)
        h->moveSection(h->visualIndex(c), pos);
}

TDbDataset *ModuleDataset(TDbDataset TAppDataModule::*Member)
{
  TAppDataModule *m = AppDataModule();
  // The address points into the data module, so the caller does not own the dataset and must not
  // keep it beyond the module's life.
  return m ? &(m->*Member) : nullptr;
}

int ShowDictWindow(TDictWindow *Window)
{
  TAppDataModule *m = AppDataModule();
  if (!m || !m->Connected() || !Window->Dataset()) {
    MessageDlgs().bsMessageDlg(QStringLiteral("Brak połączenia z bazą danych."),
                               TMsgDlgType::mtError, {TMsgDlgBtn::mbOK});
    // Differs from the mrCancel returned below, so a caller can tell a window that never opened
    // from one the user closed.
    return mrNone;
  }
  const int r = Window->exec();
  // Translates Qt's accepted and rejected codes into mrOk and mrCancel; any other code a window
  // passes to done comes back unchanged.
  return r == QDialog::Accepted ? mrOk : r == QDialog::Rejected ? mrCancel : r;
}
