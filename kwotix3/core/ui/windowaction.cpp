#include "core/ui/windowaction.h"

#include <QAction>
#include <QWidget>

QAction *AddWindowAction(QWidget *Owner, const QString &Name, const QString &Caption,
                         const QKeySequence &Key)
{
  auto *a = new QAction(Caption, Owner);
  a->setObjectName(Name);
  if (!Key.isEmpty()) {
    a->setShortcut(Key);
    a->setShortcutContext(Qt::WidgetWithChildrenShortcut);
  }
  Owner->addAction(a);
  return a;
}
