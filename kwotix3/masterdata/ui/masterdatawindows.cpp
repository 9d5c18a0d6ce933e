#include "masterdata/ui/masterdatawindows.h"

#include "masterdata/ui/frmbanki.h"
#include "masterdata/ui/frmjmiar.h"
#include "masterdata/ui/frmnumery.h"
#include "masterdata/ui/frmstawki.h"
#include "masterdata/ui/frmuwagi.h"
#include "shell/ui/frmmain.h"

#include <QAction>
#include <QPointer>

namespace {

// The window of a class, made on first use (again when the data module came
// after it).
template <class W> W *Window(QPointer<W> &w, TfrmMain &Main)
{
  if (w && !w->Dataset()) {
    delete w;
    w = nullptr;
  }
  if (!w)
    w = new W(&Main);
  return w;
}

// Shown for maintenance: choosing is hidden meanwhile.
int Maintain(TDictWindow *w)
{
  w->actSelect->setVisible(false);
  const int r = ShowDictWindow(w);
  w->actSelect->setVisible(true);
  return r;
}

} // namespace

void RegisterMasterDataWindows(TfrmMain &Main)
{
  static QPointer<TfrmStawki> stawki;
  static QPointer<TfrmJMiar> jm;
  static QPointer<TfrmFormyPlatn> formy;
  static QPointer<TfrmBanki> banki;
  static QPointer<TfrmUwagi> uwagi;
  static QPointer<TfrmNumery> numery;
  TfrmMain *m = &Main;
  Main.RegisterWindow(QStringLiteral("TfrmStawki"),
                      [m](int) { return ShowDictWindow(Window(stawki, *m)); });
  Main.RegisterWindow(QStringLiteral("TfrmJMiar"),
                      [m](int) { return ShowDictWindow(Window(jm, *m)); });
  Main.RegisterWindow(QStringLiteral("TfrmFormyPlatn"),
                      [m](int) { return ShowDictWindow(Window(formy, *m)); });
  Main.RegisterWindow(QStringLiteral("TfrmBanki"),
                      [m](int) { return Maintain(Window(banki, *m)); });
  Main.RegisterWindow(QStringLiteral("TfrmNumery"),
                      [m](int) { return ShowDictWindow(Window(numery, *m)); });
  Main.RegisterWindow(QStringLiteral("TfrmUwagi"), [m](int Tag) {
    TfrmUwagi *w = Window(uwagi, *m);
    w->Typ = Tag;
    return Maintain(w);
  });
}
