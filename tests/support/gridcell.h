#pragma once

// What a data grid draws in a cell: the text its delegate gives the cell
// (a window's own delegate included), not the value the model holds.
#include "platform/dbdataset.h"

#include <QStyledItemDelegate>
#include <QTableView>

namespace kwtest {

class TCellText : public QStyledItemDelegate
{
public:
  static QString Of(const QAbstractItemView *View, const QModelIndex &Index)
  {
    const auto *d = qobject_cast<const QStyledItemDelegate *>(View->itemDelegateForIndex(Index));
    if (!d)
      return Index.data().toString();
    QStyleOptionViewItem o;
    o.locale = View->locale();
    void (QStyledItemDelegate::*init)(QStyleOptionViewItem *, const QModelIndex &) const =
        &TCellText::initStyleOption;
    (d->*init)(&o, Index);
    return o.text;
  }
};

// The text Grid draws in Field of its dataset's row Row.
inline QString GridCellText(const QTableView *Grid, int Row, const char *Field)
{
  const auto *m = static_cast<const TDbDatasetModel *>(Grid->model());
  for (int col = 0; col < m->columnCount(); ++col)
    if (m->ColumnField(col) == QLatin1String(Field))
      return TCellText::Of(Grid, m->index(Row, col));
  return QStringLiteral("no column %1").arg(QLatin1String(Field));
}

} // namespace kwtest
