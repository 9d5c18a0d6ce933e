/*
 * Hands a URL to a replaceable hook when one is set, otherwise to QDesktopServices.
 */
#include "shell/ui/shellopen.h"

#include <QDesktopServices>

std::function<bool(const QUrl &)> &ShellOpenHook()
{
  static std::function<bool(const QUrl &)> hook;
  return hook;
}

bool ShellOpenUrl(const QUrl &url)
{
  if (ShellOpenHook())
    return ShellOpenHook()(url);
  return QDesktopServices::openUrl(url);
}
