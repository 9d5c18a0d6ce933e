#include "core/ui/formbounds.h"

#include "core/settingsmanager.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

namespace {

TRect FromQRect(const QRect &r)
{
  return {r.x(), r.y(), r.x() + r.width(), r.y() + r.height()};
}

TRect VirtualDesktop()
{
  const QScreen *s = QGuiApplication::primaryScreen();
  return s ? FromQRect(s->virtualGeometry()) : TRect{0, 0, 1024, 768};
}

// A window of its own class is kept under that class. One that is a plain Qt
// dialog or widget is kept under its object name, so two such windows never
// share a place; a form named "frmX" is of class "TfrmX".
QString BoundsName(const QWidget *form)
{
  const QString cls = QString::fromLatin1(form->metaObject()->className());
  if (!cls.startsWith(u'Q'))
    return cls;
  const QString name = form->objectName();
  if (name.isEmpty())
    return cls;
  return name.startsWith(QLatin1String("frm")) ? u'T' + name : name;
}

} // namespace

void SaveFormBounds(TSettingsManager &manager, const QWidget *form, bool OnlyPosition)
{
  manager.SaveFormBounds(BoundsName(form), FromQRect(form->geometry()), OnlyPosition);
}

void LoadFormBounds(TSettingsManager &manager, QWidget *form, bool OnlyPosition)
{
  const auto r = manager.LoadFormBounds(BoundsName(form), FromQRect(form->geometry()), OnlyPosition,
                                        VirtualDesktop());
  if (r)
    form->setGeometry(r->Left, r->Top, r->Width(), r->Height());
}
