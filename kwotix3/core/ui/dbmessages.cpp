/*
 * Puts yes/no questions and plain messages before the user, and turns a caught exception into the
 * text for them. DbAsk and DbTell both look at the one hook DbMessageBox holds: a hook that is set
 * gets the message, an empty one leaves it to PlainBox.
 */
#include "core/ui/dbmessages.h"

#include "core/exception.h"
#include "platform/dberror.h"

#include <QApplication>
#include <QMessageBox>

namespace {

bool PlainBox(const QString &Msg, TMsgDlgType Type, bool YesNo, const QString &Caption)
{
  const QMessageBox::Icon icon = Type == TMsgDlgType::mtError          ? QMessageBox::Critical
                                 : Type == TMsgDlgType::mtWarning      ? QMessageBox::Warning
                                 : Type == TMsgDlgType::mtConfirmation ? QMessageBox::Question
                                                                       : QMessageBox::Information;
  QMessageBox box(icon, Caption.isEmpty() ? QApplication::applicationName() : Caption, Msg,
                  YesNo ? QMessageBox::Yes | QMessageBox::No : QMessageBox::Ok,
                  QApplication::activeWindow());
  const int r = box.exec();
  // A question closed without an answer, by Escape for instance, is not Yes and so gives false.
  return YesNo ? r == QMessageBox::Yes : r == QMessageBox::Ok;
}

} // namespace

TDbMessageBox &DbMessageBox()
{
  // Built on the first call, so a caller may set the hook through the returned reference at any
  // point of the program's start.
  static TDbMessageBox hook;
  return hook;
}

bool DbAsk(const QString &Msg, const QString &Caption, TMsgDlgType Type)
{
  const TDbMessageBox &h = DbMessageBox();
  return h ? h(Msg, Type, true, Caption) : PlainBox(Msg, Type, true, Caption);
}

void DbTell(const QString &Msg, TMsgDlgType Type, const QString &Caption)
{
  const TDbMessageBox &h = DbMessageBox();
  if (h)
    h(Msg, Type, false, Caption);
  else
    PlainBox(Msg, Type, false, Caption);
}

QString DbErrorMessage(const std::exception &e)
{
  // The program's own exceptions carry a QString; only other ones fall through to what(), read as
  // UTF-8.
  if (auto *d = dynamic_cast<const EDatabaseError *>(&e))
    return d->Message();
  if (auto *x = dynamic_cast<const Exception *>(&e))
    return x->Message();
  return QString::fromUtf8(e.what());
}
