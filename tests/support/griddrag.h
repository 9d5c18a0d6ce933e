#pragma once

// Column edges of a grid's header dragged with the mouse, as a user sizes a
// column.

#include <QApplication>
#include <QHeaderView>
#include <QMouseEvent>
#include <QTableView>

namespace kwtest {

// Drags the right edge of a column's header by dx pixels.
inline void DragColumnEdge(QTableView *Grid, int Column, int Dx)
{
  QHeaderView *h = Grid->horizontalHeader();
  QWidget *vp = h->viewport();
  const int x = h->sectionViewportPosition(Column) + h->sectionSize(Column) - 1;
  const QPoint from(x, h->height() / 2), to(x + Dx, h->height() / 2);
  QMouseEvent press(QEvent::MouseButtonPress, from, vp->mapToGlobal(from), Qt::LeftButton,
                    Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(vp, &press);
  QMouseEvent move(QEvent::MouseMove, to, vp->mapToGlobal(to), Qt::NoButton, Qt::LeftButton,
                   Qt::NoModifier);
  QApplication::sendEvent(vp, &move);
  QMouseEvent release(QEvent::MouseButtonRelease, to, vp->mapToGlobal(to), Qt::LeftButton,
                      Qt::NoButton, Qt::NoModifier);
  QApplication::sendEvent(vp, &release);
}

} // namespace kwtest
