#pragma once

// The commit point walked over a shown window: for every field that reads
// typed text as a whole (a date, a time, a number read when left), a value
// is typed without leaving the field, and every control of the window that
// acts without taking the focus (a tool button, a button taking no focus, a
// tab) is pressed and every action's shortcut fired; at the moment the
// control or action receives it, the field must have read what was typed.
// The press or the shortcut is then eaten, so no command runs: the walk
// sees the order of things without opening what the commands open.

#include "core/ui/commitpoint.h"
#include "core/ui/dateedit.h"
#include "support/datefield.h"
#include "support/fieldrules.h"
#include "support/typekeys.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QMouseEvent>
#include <QShortcutEvent>
#include <QTabBar>

#include <functional>

namespace kwtest {

// Records whether the field still held typed text when the control or
// action was reached, and eats the event.
class TCommitProbe : public QObject
{
public:
  TCommitProbe(QObject *Target, const QWidget *Field) : FField(Field)
  {
    Target->installEventFilter(this);
  }
  bool eventFilter(QObject *, QEvent *e) override
  {
    if (e->type() != QEvent::MouseButtonPress && e->type() != QEvent::Shortcut)
      return false;
    Reached = true;
    PendingThen = HasTypedText(FField);
    return true;
  }
  bool Reached = false, PendingThen = true;

private:
  const QWidget *FField;
};

// Types into Field a value other than the one it shows, without leaving it;
// the text it must then show once read.
inline QString TypeWithoutLeaving(QWidget *Field)
{
  Field->setFocus();
  if (auto *d = dynamic_cast<TDateEdit *>(Field)) {
    QDate v = d->date().addDays(1);
    if (v > d->maximumDate())
      v = d->date().addDays(-1);
    TypeDate(d, v.toString(QStringLiteral("dd.MM.yyyy")), QDateTimeEdit::NoSection, false);
    return v.toString(d->displayFormat());
  }
  if (auto *t = dynamic_cast<TTimeEdit *>(Field)) {
    const QTime v = t->time().addSecs(3661);
    TypeDate(t, v.toString(QStringLiteral("H:mm:ss")), QDateTimeEdit::NoSection, false);
    return v.toString(t->displayFormat());
  }
  auto *e = static_cast<QLineEdit *>(Field);
  const QString v = e->text() == QLatin1String("7") ? QStringLiteral("8") : QStringLiteral("7");
  e->selectAll();
  PressKey(e, Qt::Key_Backspace);
  TypeKeys(e, v);
  return v;
}

// The faults of the walk over Window (shown and active), one line each,
// naming the window, the field and the control or action. Fields and
// controls that are hidden or disabled are passed over.
inline QStringList CommitFaults(QWidget *Window, const QString &WindowName)
{
  QStringList faults;
  QList<QWidget *> fields;
  for (QWidget *w : Window->findChildren<QWidget *>())
    if (IsCommitField(w) && w->isVisibleTo(Window) && w->isEnabled())
      fields << w;
  QList<QWidget *> controls;
  for (QWidget *w : Window->findChildren<QWidget *>()) {
    const bool button = qobject_cast<QAbstractButton *>(w) && !(w->focusPolicy() & Qt::ClickFocus);
    if ((button || qobject_cast<QTabBar *>(w)) && w->isVisibleTo(Window) && w->isEnabled())
      controls << w;
  }
  QList<QAction *> actions;
  for (QAction *a : Window->findChildren<QAction *>())
    if (!a->shortcut().isEmpty() && a->isEnabled())
      actions << a;
  for (QWidget *f : fields) {
    const auto check = [&](QObject *target, const QString &name,
                           const std::function<void()> &fire) {
      if (!f->isVisible() || !f->isEnabled())
        return; // a control before hid it
      const QString want = TypeWithoutLeaving(f);
      if (QApplication::focusWidget() != f || !HasTypedText(f)) {
        faults << QStringLiteral("%1 %2: cannot be typed into").arg(WindowName, FieldName(f));
        return;
      }
      TCommitProbe probe(target, f);
      fire();
      if (!probe.Reached)
        return; // the control would not act now either
      if (probe.PendingThen)
        faults << QStringLiteral("%1 %2: %3 acts before the field read \"%4\"")
                      .arg(WindowName, FieldName(f), name, want);
    };
    for (QWidget *c : controls)
      check(c, FieldName(c), [c] {
        const QPoint at = c->rect().center();
        QMouseEvent press(QEvent::MouseButtonPress, at, c->mapToGlobal(at), Qt::LeftButton,
                          Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(c, &press);
      });
    for (QAction *a : actions)
      check(a, a->objectName().isEmpty() ? a->text() : a->objectName(), [a] {
        QShortcutEvent e(a->shortcut(), 0);
        QApplication::sendEvent(a, &e);
      });
    // What the walk typed is read, as leaving the field does.
    CommitTypedText();
  }
  return faults;
}

} // namespace kwtest
