#pragma once

// Text typed as a user types it, one key at a time, through the widget's own
// key handling (and so through a field's validator).

#include <QApplication>
#include <QFocusEvent>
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

// The user leaves the field with Tab: what a field reads on leaving it.
inline void LeaveField(QWidget *W)
{
  QFocusEvent out(QEvent::FocusOut, Qt::TabFocusReason);
  QApplication::sendEvent(W, &out);
}

// Text typed over the whole text of a field, which the user then leaves.
inline void TypeAndLeave(QWidget *W, const QString &Text)
{
  QKeyEvent all(QEvent::KeyPress, Qt::Key_A, Qt::ControlModifier);
  QApplication::sendEvent(W, &all);
  PressKey(W, Qt::Key_Backspace);
  TypeKeys(W, Text);
  LeaveField(W);
}

} // namespace kwtest
