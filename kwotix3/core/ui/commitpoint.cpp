#include "core/ui/commitpoint.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCloseEvent>
#include <QHash>
#include <QKeyEvent>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QTabBar>
#include <QTimer>

namespace {

struct TCommitField
{
  std::function<bool()> Pending, Commit;
};

QHash<const QWidget *, TCommitField> &Fields()
{
  static QHash<const QWidget *, TCommitField> fields;
  return fields;
}

// The registered field W lies in (W itself, or the spin box around its
// line edit), within W's window.
const QWidget *FieldOf(const QWidget *W)
{
  for (; W; W = W->isWindow() ? nullptr : W->parentWidget())
    if (Fields().contains(W))
      return W;
  return nullptr;
}

bool InMenu(const QWidget *W)
{
  for (; W; W = W->parentWidget())
    if (qobject_cast<const QMenu *>(W) || qobject_cast<const QMenuBar *>(W))
      return true;
  return false;
}

// A control a click makes act without it taking the focus: a button that
// takes none (a tool button, a toggle), a tab, or the menu bar, whose press
// opens a menu. An entry of an open menu acts when the button is let go (the
// release is read apart). A button that takes the focus gets here too, after
// the field was left.
bool ActsOnClick(const QWidget *W)
{
  for (; W; W = W->isWindow() ? nullptr : W->parentWidget())
    if (qobject_cast<const QAbstractButton *>(W) || qobject_cast<const QTabBar *>(W) ||
        qobject_cast<const QMenuBar *>(W))
      return true;
  return false;
}

// A key that moves within an open menu rather than choosing its entry.
bool MovesInMenu(const QKeyEvent &K)
{
  switch (K.key()) {
  case Qt::Key_Up:
  case Qt::Key_Down:
  case Qt::Key_Left:
  case Qt::Key_Right:
  case Qt::Key_Home:
  case Qt::Key_End:
  case Qt::Key_PageUp:
  case Qt::Key_PageDown:
  case Qt::Key_Escape:
  case Qt::Key_Tab:
  case Qt::Key_Backtab:
  case Qt::Key_Shift:
  case Qt::Key_Control:
  case Qt::Key_Alt:
  case Qt::Key_AltGr:
  case Qt::Key_Meta:
    return true;
  default:
    return false;
  }
}

class TCommitPoint : public QObject
{
public:
  explicit TCommitPoint(QObject *parent) : QObject(parent) {}

  bool eventFilter(QObject *Target, QEvent *Event) override
  {
    if (FCommitting)
      return false; // the refusal's own box
    const QWidget *w = Target->isWidgetType() ? static_cast<QWidget *>(Target) : nullptr;
    switch (Event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
      if (!w || !ActsOnClick(w))
        return false;
      break;
    case QEvent::MouseButtonRelease:
      // A menu entry acts when the button is let go.
      if (!w || !InMenu(w))
        return false;
      break;
    case QEvent::KeyPress:
      // An entry of an open menu chosen by Enter or its letter.
      if (!w || !InMenu(w) || MovesInMenu(*static_cast<QKeyEvent *>(Event)))
        return false;
      break;
    case QEvent::Shortcut:
      break;
    case QEvent::Close:
      if (!w || !w->isWindow())
        return false;
      break;
    default:
      return false;
    }
    const QWidget *field = FieldOf(QApplication::focusWidget());
    if (!field)
      return false;
    if (w && (w == field || field->isAncestorOf(w)))
      return false; // the field's own buttons and keys
    if (Event->type() == QEvent::Close && field->window() != w)
      return false;
    const TCommitField &f = Fields()[field];
    if (!f.Pending())
      return false;
    FCommitting = true;
    const TCommitField held = f;
    const bool read = held.Commit();
    FCommitting = false;
    if (read)
      return false;
    if (Event->type() == QEvent::Close)
      static_cast<QCloseEvent *>(Event)->ignore();
    else
      Event->accept();
    return true; // refused: the command goes no further
  }

private:
  bool FCommitting = false;
};

void InstallCommitPoint()
{
  static QPointer<TCommitPoint> point;
  if (point || !qApp)
    return;
  point = new TCommitPoint(qApp);
  qApp->installEventFilter(point);
}

// Eats the mouse press being delivered (StopThisClick).
class TClickEater : public QObject
{
public:
  explicit TClickEater(QObject *parent) : QObject(parent)
  {
    qApp->installEventFilter(this);
    QTimer::singleShot(0, this, [this] {
      FSpent = true;
      deleteLater();
    });
  }
  bool eventFilter(QObject *, QEvent *e) override
  {
    return !FSpent &&
           (e->type() == QEvent::MouseButtonPress || e->type() == QEvent::MouseButtonDblClick);
  }

private:
  bool FSpent = false;
};

} // namespace

void RegisterCommitField(QWidget *Field, std::function<bool()> Pending,
                         std::function<bool()> Commit)
{
  InstallCommitPoint();
  const bool known = Fields().contains(Field);
  Fields().insert(Field, {std::move(Pending), std::move(Commit)});
  if (!known)
    QObject::connect(Field, &QObject::destroyed, [Field] { Fields().remove(Field); });
}

bool IsCommitField(const QWidget *Field)
{
  return Fields().contains(Field);
}

bool HasTypedText(const QWidget *Field)
{
  const QWidget *f = FieldOf(Field);
  return f && Fields()[f].Pending();
}

bool CommitTypedText()
{
  const QWidget *field = FieldOf(QApplication::focusWidget());
  if (!field)
    return true;
  const TCommitField f = Fields()[field];
  return !f.Pending() || f.Commit();
}

void StopThisClick(QObject *Parent)
{
  new TClickEater(Parent);
}
