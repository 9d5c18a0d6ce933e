#include "shell/picturefiles.h"

#include "core/exception.h"
#include "core/pathtool.h"
#include "core/userfile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>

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
  return PathTool().LocalAppData() + QStringLiteral("img/");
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
