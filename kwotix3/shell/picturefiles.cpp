#include "shell/picturefiles.h"

#include "core/exception.h"
#include "core/pathtool.h"
#include "core/userfile.h"
#include "core/variablelist.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStringList>

#include <exception>
#include <optional>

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
  return ReadUserFile(name, KMaxPicture, error).value_or(QByteArray());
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

namespace {

// Where each picture moved out of "img" went, by its old path: a setting
// read later (another database, another setting naming the same file)
// follows the file it named, also when a different picture of that name
// was in the way and the move took another name.
QString MovedRecordFile()
{
  return PictureFolder() + QStringLiteral(".moved-pictures.json");
}

QJsonObject MovedRecord()
{
  QString error;
  const std::optional<QByteArray> text = ReadUserFile(MovedRecordFile(), 1 << 20, error);
  return text ? QJsonDocument::fromJson(*text).object() : QJsonObject();
}

} // namespace

QString MovedPicture(const QString &FileName)
{
  if (FileName.isEmpty())
    return FileName;
  const QFileInfo old(FileName);
  const QString img = PathTool().LocalAppData() + QStringLiteral("img");
  if (QDir::cleanPath(old.absolutePath()) != QDir::cleanPath(img))
    return FileName;
  const QString key = QDir::cleanPath(old.absoluteFilePath());
  QJsonObject record = MovedRecord();
  if (!old.isFile()) {
    // Moved already for another setting that named it: where it went.
    const QString went = record.value(key).toString();
    if (!went.isEmpty())
      return QFileInfo(went).isFile() ? went : FileName;
    // A move made before moves were recorded took the file's own name.
    const QString moved = PictureFolder() + old.fileName();
    return QFileInfo(moved).isFile() ? moved : FileName;
  }
  try {
    const QString kept = KeepPictureInDataFolder(old.absoluteFilePath());
    // Recorded before the file goes: without the record it stays where it is.
    record.insert(key, kept);
    SaveUserFile(MovedRecordFile(), QJsonDocument(record).toJson());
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
    throw Exception(error);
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
