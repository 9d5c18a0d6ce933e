/*
 * Moves a window to the middle of another's frame or of the primary screen's available area; with
 * neither, it stays put.
 */
#include "shell/ui/windowplace.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

void CenterOver(QWidget *w, QWidget *over)
{
  QRect r;
  if (over && over->isVisible())
    r = over->frameGeometry();
  else if (QScreen *s = QGuiApplication::primaryScreen())
    r = s->availableGeometry();
  else
    return;
  w->move(r.left() + (r.width() - w->width()) / 2, r.top() + (r.height() - w->height()) / 2);
}
