/*
 * Carries a file type's verbs into an editable grid and back, and lists the type in a tree.
 * FillCmdGrid and GetFromCmdGrid share one layout, verb in column 0 and option in column 1, so the
 * two must change together.
 */
#include "shell/ui/fileassociationview.h"

#include "shell/commatext.h"
#include "shell/fileassociation.h"

#include <QTableWidget>
#include <QTreeWidget>
#include <QVariant>

namespace {

QString Cell(const QTableWidget *grid, int row, int col)
{
  // A cell that was never filled has no item and reads as empty text.
  const QTableWidgetItem *i = grid->item(row, col);
  return i ? i->text() : QString();
}

} // namespace

void FillCmdGrid(const TFileAssociation &Assoc, QTableWidget *CmdGrid)
{
  if (CmdGrid->columnCount() < 2)
    CmdGrid->setColumnCount(2);
  CmdGrid->clearContents();
  CmdGrid->setRowCount(qMax(1, Assoc.Count()));
  for (int i = 0; i < Assoc.Count(); ++i) {
    CmdGrid->setItem(i, 0, new QTableWidgetItem(Assoc.Commands(i).Command));
    CmdGrid->setItem(i, 1, new QTableWidgetItem(Assoc.Commands(i).Option));
  }
}

void GetFromCmdGrid(TFileAssociation &Assoc, const QTableWidget *CmdGrid)
{
  // The old verbs go first, as the grid holds the complete new set.
  while (Assoc.Count() > 0)
    Assoc.Delete(0);
  for (int r = CmdGrid->rowCount() - 1; r >= 0; --r) {
    const QString verb = Cell(CmdGrid, r, 0);
    if (!verb.isEmpty())
      Assoc.AddCommand(verb, Cell(CmdGrid, r, 1));
  }
}

void DisplayOnListView(TFileAssociation &Assoc, QTreeWidget *ListView)
{
  QStringList verbs;
  for (int i = 0; i < Assoc.Count(); ++i)
    verbs << Assoc.Commands(i).Command;
  auto *item = new QTreeWidgetItem(
      ListView, {Assoc.Name, Assoc.Description,
                 Assoc.OwnAssociation ? QStringLiteral("Yes") : QStringLiteral("No"),
                 JoinCommaText(Assoc.Exts), QString::number(Assoc.IconIndex),
                 verbs.join(QStringLiteral(", "))});
  // The item stores a bare pointer, so Assoc must outlive every use of it.
  item->setData(0, Qt::UserRole, QVariant::fromValue(static_cast<void *>(&Assoc)));
}
