/*
 * Hands out one shared, writable address string that starts empty.
 */
#include "core/mariadbinstalleraddress.h"

QString &MariaDbInstallerAddress()
{
  static QString address;
  return address;
}
