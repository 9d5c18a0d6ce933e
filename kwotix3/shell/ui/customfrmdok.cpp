#include "shell/ui/customfrmdok.h"

#include <QAction>
#include <QKeyEvent>

TCustomFrmDok::TCustomFrmDok(QWidget *parent) : QWidget(parent)
{
}

bool TCustomFrmDok::SharedKey(const QKeyEvent &Key, QAction *&Run) const
{
  Run = nullptr;
  switch (Key.key()) {
  case 0:
  case Qt::Key_unknown:
  case Qt::Key_Shift:
  case Qt::Key_Control:
  case Qt::Key_Alt:
  case Qt::Key_Meta:
  case Qt::Key_AltGr:
    return false;
  default:
    break;
  }
  const QWidget *top = window();
  if (top == this)
    return false;
  // The keypad's keys count as the main keyboard's, as for any shortcut.
  const QKeySequence pressed(
      QKeyCombination(Key.modifiers() & ~Qt::KeypadModifier, Qt::Key(Key.key())));
  // Whether any action of the list carries the key, and the first enabled
  // one that does. A disabled action counts too: Qt finds a key ambiguous
  // when a disabled action carries it beside an enabled one.
  auto find = [&pressed](const QList<QAction *> &List, QAction *&Enabled) {
    bool carried = false;
    Enabled = nullptr;
    for (QAction *a : List)
      for (const QKeySequence &s : a->shortcuts())
        if (s.matches(pressed) == QKeySequence::ExactMatch) {
          carried = true;
          if (!Enabled && a->isEnabled())
            Enabled = a;
        }
    return carried;
  };
  QAction *own = nullptr, *main = nullptr;
  if (!find(actions(), own) || !find(top->actions(), main))
    return false;
  Run = own ? own : main;
  return true;
}

bool TCustomFrmDok::event(QEvent *e)
{
  // The override comes first: accepted, Qt delivers the key as a key press
  // instead of looking for shortcuts; the press reaches this window unless
  // the focused child takes it. A key that neither window can run now is
  // taken too, and does nothing.
  if (e->type() == QEvent::ShortcutOverride || e->type() == QEvent::KeyPress) {
    auto *k = static_cast<QKeyEvent *>(e);
    QAction *run = nullptr;
    if (SharedKey(*k, run)) {
      k->accept();
      if (e->type() == QEvent::KeyPress && run)
        run->trigger();
      return true;
    }
  }
  return QWidget::event(e);
}

namespace {
IFrmDokFactory *&Factory()
{
  static IFrmDokFactory *f = nullptr;
  return f;
}
} // namespace

IFrmDokFactory *FrmDokFactory()
{
  return Factory();
}
void SetFrmDokFactory(IFrmDokFactory *factory)
{
  Factory() = factory;
}
