#include "platform/keepaside.h"

#include <QFile>

QString KeepAside(const QString &path)
{
  for (int n = 0; n < 10000; ++n) {
    const QString bad =
        n == 0 ? path + QStringLiteral(".bad") : path + QStringLiteral(".bad.%1").arg(n);
    if (QFile::exists(bad))
      continue;
    // QFile::rename never replaces an existing file: a copy made meanwhile
    // by another program only moves us on to the next number.
    if (QFile::rename(path, bad))
      return bad;
    if (!QFile::exists(bad))
      return QString();
  }
  return QString();
}
