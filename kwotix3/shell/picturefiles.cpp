#include "shell/picturefiles.h"

#include "core/exception.h"
#include "core/pathtool.h"
#include "core/userfile.h"
#include "core/variablelist.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>

#include <exception>

namespace {

const QStringList &PictureSuffixes()
{
  static const QStringList s = {QStringLiteral("png"), QStringLiteral("jpg"),
                                QStringLiteral("jpeg"), QStringLiteral("bmp"),
                                QStringLiteral("gif")};
  return s;
}

// No printout needs a bigger picture; a larger file is most likely a mistake.
constexpr qint64 KMaxPicture = 64LL * 1024 * 1024;

QByteArray ReadAll(const QString &name, QString &error)
{
  QFile f(name);
  if (!f.open(QIODevice::ReadOnly)) {
    error = f.errorString();
    return {};
  }
  return f.readAll();
}

} // namespace

QString PictureFileFilter()
{
  return QStringLiteral("Pliki graficzne (*.png *.jpg *.jpeg *.bmp *.gif)");
}

QString PictureFolder()
{
  return PathTool().LocalAppData() + QStringLiteral("pictures/");
}

QString MovedPicture(const QString &FileName)
{
  if (FileName.isEmpty())
    return FileName;
  const QFileInfo old(FileName);
  const QString img = PathTool().LocalAppData() + QStringLiteral("img");
  if (QDir::cleanPath(old.absolutePath()) != QDir::cleanPath(img))
    return FileName;
  const QString moved = PictureFolder() + old.fileName();
  if (!old.isFile())
    // Moved already for another setting that named it.
    return QFileInfo(moved).isFile() ? moved : FileName;
  try {
    const QString kept = KeepPictureInDataFolder(old.absoluteFilePath());
    QFile::remove(old.absoluteFilePath());
    return kept;
  } catch (const Exception &) {
    return FileName; // left where it is: the cleanup no longer removes it
  }
}

bool MovePicturesNamedBy(TVariableList &List, const QStringList &Keys)
{
  bool changed = false;
  for (const QString &k : Keys) {
    if (!List.Exists(k))
      continue;
    QString was;
    try {
      was = List.GetString(k);
    } catch (const std::exception &) {
      continue;
    }
    const QString now = MovedPicture(was);
    if (now != was) {
      List.SetString(k, now);
      changed = true;
    }
  }
  return changed;
}

QString KeepPictureInDataFolder(const QString &FileName)
{
  const QFileInfo source(FileName);
  if (!source.isFile() || !PictureSuffixes().contains(source.suffix().toLower()))
    throw Exception(
        QStringLiteral("Plik \"%1\" nie jest obrazem (PNG, JPEG, BMP, GIF).").arg(FileName));
  if (source.size() > KMaxPicture)
    throw Exception(QStringLiteral("Plik \"%1\" jest za duży na obraz wydruku.").arg(FileName));
  const QString folder = PictureFolder();
  if (!QDir().mkpath(folder))
    throw Exception(QStringLiteral("Nie można utworzyć folderu \"%1\".").arg(folder));
  if (QFileInfo(source.absolutePath() + u'/').canonicalFilePath() ==
      QFileInfo(folder).canonicalFilePath())
    return source.absoluteFilePath();

  QString error;
  const QByteArray bytes = ReadAll(source.absoluteFilePath(), error);
  if (!error.isEmpty())
    throw Exception(QStringLiteral("Nie można odczytać pliku \"%1\": %2").arg(FileName, error));
  QString target = folder + source.fileName();
  if (QFileInfo::exists(target)) {
    QString ignored;
    if (ReadAll(target, ignored) == bytes && ignored.isEmpty())
      return target;
    target = PathTool().MakeNextFileName(target);
  }
  try {
    SaveUserFile(target, bytes);
  } catch (const Exception &e) {
    throw Exception(QStringLiteral("Nie można skopiować pliku \"%1\" do folderu \"%2\": %3")
                        .arg(FileName, folder, e.Message()));
  }
  return target;
}
