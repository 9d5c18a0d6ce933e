#pragma once

// Text typed as a user types it, one key at a time, through the widget's own
// key handling (and so through a field's validator).

#include <QApplication>
#include <QKeyEvent>
#include <QString>
#include <QWidget>

namespace kwtest {

inline void TypeKeys(QWidget *W, const QString &Text)
{
  for (QChar c : Text) {
    QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
    QApplication::sendEvent(W, &press);
    QKeyEvent release(QEvent::KeyRelease, 0, Qt::NoModifier, QString(c));
    QApplication::sendEvent(W, &release);
  }
}

inline void PressKey(QWidget *W, Qt::Key Key)
{
  QKeyEvent press(QEvent::KeyPress, Key, Qt::NoModifier);
  QApplication::sendEvent(W, &press);
  QKeyEvent release(QEvent::KeyRelease, Key, Qt::NoModifier);
  QApplication::sendEvent(W, &release);
}

} // namespace kwtest
