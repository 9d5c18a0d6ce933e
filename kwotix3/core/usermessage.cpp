/*
 * Logs each error text as a warning, then hands it to the hook if one is set.
 */
#include "core/usermessage.h"

#include <QtGlobal>

namespace {
TErrorMessageHook &Hook()
{
  static TErrorMessageHook hook;
  return hook;
}
} // namespace

void SetErrorMessageHook(TErrorMessageHook hook)
{
  Hook() = std::move(hook);
}

void ShowErrorMessage(const QString &text)
{
  qWarning("%s", qPrintable(text));
  if (Hook())
    Hook()(text);
}
