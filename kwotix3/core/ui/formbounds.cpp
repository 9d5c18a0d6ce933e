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

} // namespace

void SaveFormBounds(TSettingsManager &manager, const QWidget *form, bool OnlyPosition)
{
  manager.SaveFormBounds(QString::fromLatin1(form->metaObject()->className()),
                         FromQRect(form->geometry()), OnlyPosition);
}

void LoadFormBounds(TSettingsManager &manager, QWidget *form, bool OnlyPosition)
{
  const auto r =
      manager.LoadFormBounds(QString::fromLatin1(form->metaObject()->className()),
                             FromQRect(form->geometry()), OnlyPosition, VirtualDesktop());
  if (r)
    form->setGeometry(r->Left, r->Top, r->Width(), r->Height());
}
