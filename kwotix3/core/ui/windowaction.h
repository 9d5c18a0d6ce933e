#pragma once

#include <QKeySequence>
#include <QString>

class QAction;
class QWidget;

// An action of a window, named for the tests and layouts; a shortcut works
// while the focus is anywhere inside the window.
QAction *AddWindowAction(QWidget *Owner, const QString &Name, const QString &Caption,
                         const QKeySequence &Key = QKeySequence());
