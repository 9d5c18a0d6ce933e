/*
 * Filters one drop of file names by extension and keeps the accepted ones in their given order,
 * with the unfiltered count beside them.
 */
#include "shell/filedrop.h"

#include <QFileInfo>

bool TscFileDrop::Drop(const QStringList &DroppedFiles)
{
  Files.clear();
  FileCount = DroppedFiles.size();
  for (const QString &f : DroppedFiles) {
    if (!AllowedFileExtensions.isEmpty()) {
      // Only the last dot counts; a name without one has no extension.
      const QString name = QFileInfo(f).fileName();
      const int dot = name.lastIndexOf(QLatin1Char('.'));
      // "scan.tar.gz" gives "GZ", while "scan." gives an empty text that matches no entry.
      const QString ext = dot < 0 ? QString() : name.mid(dot + 1).toUpper().left(15);
      bool listed = false;
      for (const QString &a : AllowedFileExtensions)
        listed = listed || (!ext.isEmpty() && a.compare(ext, Qt::CaseInsensitive) == 0);
      if (!listed)
        continue;
    }
    Files.append(f);
  }
  return EnableDrop && !Files.isEmpty();
}
