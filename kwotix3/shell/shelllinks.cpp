/*
 * Supplies fixed page addresses and one shared hook, empty until assigned, which callers test
 * before calling.
 */
#include "shell/shelllinks.h"

QString HomePageUrl()
{
  return QStringLiteral("https://kwotix.tervane.example/");
}

QString OnlineHelpUrl()
{
  return QStringLiteral("https://kwotix.tervane.example/pomoc/");
}

std::function<QString(const QString &env)> &KsefEnvironmentNameHook()
{
  static std::function<QString(const QString &)> hook;
  return hook;
}
