#pragma once

// The commit point walked over a shown window: for every field that reads
// typed text as a whole (a date, a time, a number read when left), a value
// is typed without leaving the field, and every control of the window that
// acts without taking the focus (a tool button, a button taking no focus, a
// tab) is pressed, every action's shortcut fired, every entry of its menus
// chosen and the window closed; at the moment the control, the action, the
// menu or the window receives it, the field must have read what was typed.
// The press, the shortcut, the choice or the closing is then eaten, so no
// command runs: the walk sees the order of things without opening what the
// commands open.

#include "core/ui/commitpoint.h"
#include "core/ui/dateedit.h"
#include "support/datefield.h"
#include "support/fieldrules.h"
#include "support/typekeys.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QLineEdit>
#include <QMenu>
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
  TCommitProbe(QObject *Target, const QWidget *Field,
               QList<QEvent::Type> Types = {QEvent::MouseButtonPress, QEvent::Shortcut})
      : FField(Field), FTypes(std::move(Types))
  {
    Target->installEventFilter(this);
  }
  bool eventFilter(QObject *, QEvent *e) override
  {
    if (!FTypes.contains(e->type()))
      return false;
    Reached = true;
    PendingThen = HasTypedText(FField);
    if (e->type() == QEvent::Close)
      static_cast<QCloseEvent *>(e)->ignore();
    return true;
  }
  bool Reached = false, PendingThen = true;

private:
  const QWidget *FField;
  QList<QEvent::Type> FTypes;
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
  // The entries of the window's menus (a context menu, a tool button's, the
  // menu bar's), chosen with the mouse whether they have a shortcut or not.
  QList<QPair<QMenu *, QAction *>> entries;
  for (QMenu *m : Window->findChildren<QMenu *>())
    for (QAction *a : m->actions())
      if (a->isEnabled() && !a->isSeparator() && !a->menu())
        entries.append({m, a});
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
    for (const auto &[m, a] : entries) {
      if (!f->isVisible() || !f->isEnabled())
        break;
      const QString want = TypeWithoutLeaving(f);
      TCommitProbe probe(m, f, {QEvent::MouseButtonRelease});
      const QPoint at = m->actionGeometry(a).center();
      QMouseEvent release(QEvent::MouseButtonRelease, at, m->mapToGlobal(at), Qt::LeftButton,
                          Qt::NoButton, Qt::NoModifier);
      QApplication::sendEvent(m, &release);
      if (probe.Reached && probe.PendingThen)
        faults << QStringLiteral("%1 %2: the menu entry \"%3\" acts before the field read \"%4\"")
                      .arg(WindowName, FieldName(f), a->text().remove(u'&'), want);
    }
    // Closing the window with the text typed and not yet read.
    if (f->isVisible() && f->isEnabled()) {
      const QString want = TypeWithoutLeaving(f);
      TCommitProbe probe(Window, f, {QEvent::Close});
      QCloseEvent close;
      QApplication::sendEvent(Window, &close);
      if (probe.Reached && probe.PendingThen)
        faults << QStringLiteral("%1 %2: the window closes before the field read \"%3\"")
                      .arg(WindowName, FieldName(f), want);
    }
    // What the walk typed is read, as leaving the field does.
    CommitTypedText();
  }
  return faults;
}

} // namespace kwtest
