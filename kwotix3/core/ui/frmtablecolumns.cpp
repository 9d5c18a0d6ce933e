/*
 * Fills a checkable list from the dataset's fields and turns the ticks back into shown and hidden
 * grid columns. The caller sets ADDataset and Grid, runs Execute, and when it returns true calls
 * Apply, which reads the ticks the list still holds. Items keep the field name under KFieldRole
 * because the text shown may be a display label. The window's bounds are loaded on showing and
 * saved on closing.
 */
#include "core/ui/frmtablecolumns.h"

#include "core/settingsmanager.h"
#include "core/ui/formbounds.h"
#include "platform/dbdataset.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

namespace {

const int KFieldRole = Qt::UserRole + 1;

// The grid column of a field, -1 when the grid has none.
int GridColumn(const QTableView *Grid, const QString &Field)
{
  const auto *m = dynamic_cast<const TDbDatasetModel *>(Grid->model());
  if (!m)
    return -1;
  for (int c = 0; c < m->columnCount(); ++c)
    if (m->ColumnField(c).compare(Field, Qt::CaseInsensitive) == 0)
      return c;
  return -1;
}

} // namespace

TfrmTableColumns::TfrmTableColumns(QWidget *parent) : QDialog(parent)
{
  setObjectName(QStringLiteral("TfrmTableColumns"));
  setWindowTitle(QStringLiteral("Wybór kolumn tabeli"));
  clbTableColumns = new QListWidget(this);
  auto *ok = new QPushButton(QStringLiteral("&OK"), this);
  auto *cancel = new QPushButton(QStringLiteral("&Anuluj"), this);
  ok->setDefault(true);
  connect(ok, &QPushButton::clicked, this, &QDialog::accept);
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
  auto *buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(ok);
  buttons->addWidget(cancel);
  auto *main = new QVBoxLayout(this);
  main->addWidget(new QLabel(QStringLiteral("Oznacz kolumny które mają się wyświetlać"), this));
  main->addWidget(clbTableColumns, 1);
  main->addLayout(buttons);
  resize(320, 420);
}

bool TfrmTableColumns::Execute()
{
  clbTableColumns->clear();
  if (!ADDataset || !Grid)
    return false;
  for (const QString &f : ADDataset->FieldNames()) {
    // Hidden fields get no item, so Apply leaves their columns as they are.
    if (ADDataset->HiddenFields.contains(f))
      continue;
    auto *item = new QListWidgetItem(ADDataset->DisplayLabels.value(f, f), clbTableColumns);
    item->setData(KFieldRole, f);
    item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
    const int c = GridColumn(Grid, f);
    // A field without a grid column is listed unticked, and Apply skips it even if the user ticks
    // it.
    item->setCheckState(c >= 0 && !Grid->isColumnHidden(c) ? Qt::Checked : Qt::Unchecked);
  }
  return exec() == QDialog::Accepted;
}

void TfrmTableColumns::Apply()
{
  if (!Grid)
    return;
  QHeaderView *h = Grid->horizontalHeader();
  for (int i = 0; i < clbTableColumns->count(); ++i) {
    const QListWidgetItem *item = clbTableColumns->item(i);
    const bool on = item->checkState() == Qt::Checked;
    const int c = GridColumn(Grid, item->data(KFieldRole).toString());
    if (c < 0)
      continue;
    // Must be read before setColumnHidden, which would overwrite the old state.
    const bool wasShown = !Grid->isColumnHidden(c);
    Grid->setColumnHidden(c, !on);
    // moveSection takes visual positions while c is a logical index. Of 5 columns, one at position
    // 1 goes to 4; several new ones end up in list order.
    if (on && !wasShown)
      h->moveSection(h->visualIndex(c), h->count() - 1);
  }
}

void TfrmTableColumns::showEvent(QShowEvent *event)
{
  if (QWidget *p = parentWidget(); p && p->window()->isVisible())
    move(p->window()->geometry().center() - rect().center());
  if (TSettingsManager *m = SettingsManager())
    LoadFormBounds(*m, this, true);
  QDialog::showEvent(event);
}

// accept() and reject() both end here, so the bounds are saved after Anuluj too.
void TfrmTableColumns::done(int r)
{
  if (TSettingsManager *m = SettingsManager())
    SaveFormBounds(*m, this, true);
  QDialog::done(r);
}
