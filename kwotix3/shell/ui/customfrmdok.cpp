#include "shell/ui/customfrmdok.h"

#include <QAction>
#include <QKeyEvent>

TCustomFrmDok::TCustomFrmDok(QWidget *parent) : QWidget(parent)
{
}

QAction *TCustomFrmDok::OwnAction(const QKeyEvent &Key) const
{
  switch (Key.key()) {
  case 0:
  case Qt::Key_unknown:
  case Qt::Key_Shift:
  case Qt::Key_Control:
  case Qt::Key_Alt:
  case Qt::Key_Meta:
  case Qt::Key_AltGr:
    return nullptr;
  default:
    break;
  }
  // The keypad's keys count as the main keyboard's, as for any shortcut.
  const QKeySequence pressed(
      QKeyCombination(Key.modifiers() & ~Qt::KeypadModifier, Qt::Key(Key.key())));
  auto carries = [&pressed](const QAction *a) {
    if (!a->isEnabled())
      return false;
    for (const QKeySequence &s : a->shortcuts())
      if (s.matches(pressed) == QKeySequence::ExactMatch)
        return true;
    return false;
  };
  // Only a key the main window carries too; the others go the usual way.
  const QWidget *top = window();
  if (top == this)
    return nullptr;
  bool clash = false;
  for (const QAction *a : top->actions())
    clash = clash || carries(a);
  if (!clash)
    return nullptr;
  for (QAction *a : actions())
    if (carries(a))
      return a;
  return nullptr;
}

bool TCustomFrmDok::event(QEvent *e)
{
  // The override comes first: accepted, Qt delivers the key as a key press
  // instead of looking for shortcuts; the press reaches this window unless
  // the focused child takes it.
  if (e->type() == QEvent::ShortcutOverride || e->type() == QEvent::KeyPress) {
    auto *k = static_cast<QKeyEvent *>(e);
    if (QAction *a = OwnAction(*k)) {
      k->accept();
      if (e->type() == QEvent::KeyPress)
        a->trigger();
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
