#include "core/userfile.h"

#include "core/exception.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <sys/stat.h>

namespace {

// The system's reason for a failed write, in Polish where it is a common one.
QString WriteReason(const kwfile::WriteError &e)
{
  switch (e.Errno) {
  case ENOSPC:
  case EDQUOT:
    return QStringLiteral("Brak miejsca na dysku");
  case EACCES:
  case EPERM:
    return QStringLiteral("Brak uprawnień");
  case EROFS:
    return QStringLiteral("Dysk jest tylko do odczytu");
  case EISDIR:
    return QStringLiteral("Pod tą nazwą istnieje folder");
  case ENOENT:
  case ENOTDIR:
    return QStringLiteral("Folder nie istnieje");
  case EFBIG:
    return QStringLiteral("Plik jest za duży");
  case ELOOP:
    return QStringLiteral("Dowiązania symboliczne tworzą pętlę");
  case ENAMETOOLONG:
    return QStringLiteral("Nazwa pliku jest za długa");
  default:
    return QString::fromLocal8Bit(e.Reason());
  }
}

// What stands under a name instead of a file (WriteError::FileType).
QString SpecialFileKind(mode_t Type)
{
  switch (Type) {
  case S_IFCHR:
  case S_IFBLK:
    return QStringLiteral("urządzenie");
  case S_IFIFO:
    return QStringLiteral("potok (FIFO)");
  case S_IFSOCK:
    return QStringLiteral("gniazdo");
  default:
    return QStringLiteral("coś innego");
  }
}

} // namespace

QString UserFileErrorText(const QString &FileName, const kwfile::WriteError &Error, bool Existed)
{
  if (Error.Op == "type")
    return QStringLiteral("Nie można zapisać pliku %1: pod tą nazwą jest %2, a nie zwykły plik. "
                          "Pozostaje bez zmian.")
        .arg(FileName, SpecialFileKind(Error.FileType));
  return QStringLiteral("Nie można zapisać pliku %1: %2. %3")
      .arg(FileName, WriteReason(Error),
           Existed ? QStringLiteral("Wcześniejszy plik pozostał bez zmian.")
                   : QStringLiteral("Plik nie został utworzony."));
}

TUserFileWriter::TUserFileWriter(QString FileName) : FFileName(std::move(FileName))
{
}

TUserFileWriter::~TUserFileWriter() = default;

void TUserFileWriter::Failed(const kwfile::WriteError &Error)
{
  FOut.reset();
  throw Exception(UserFileErrorText(FFileName, Error, FExisted));
}

void TUserFileWriter::Open()
{
  FOut.reset();
  const std::string target = QFile::encodeName(FFileName).toStdString();
  FExisted = QFileInfo(FFileName).isFile();
  // What a writer killed before its end left beside the file goes now.
  kwfile::RemoveStaleTemporaries(target, true);
  // A folder is told as such, before anything is made in it.
  if (QFileInfo(FFileName).isDir())
    Failed(kwfile::WriteError{"create", target, EISDIR});
  auto out = std::make_unique<kwfile::AtomicWriter>(target, kwfile::KeepReplacedMode{0666});
  if (auto r = out->Open(); !r)
    Failed(r.error());
  FOut = std::move(out);
}

void TUserFileWriter::Write(std::string_view Bytes)
{
  if (!FOut)
    Open();
  if (auto r = FOut->Write(Bytes); !r)
    Failed(r.error());
}

void TUserFileWriter::Commit()
{
  if (!FOut)
    Open();
  auto r = FOut->Commit();
  FOut.reset();
  if (!r)
    Failed(r.error());
}

void TUserFileWriter::Discard()
{
  FOut.reset();
}

void SaveUserFile(const QString &FileName, const QByteArray &Data)
{
  TUserFileWriter w(FileName);
  w.Open();
  w.Write(Data);
  w.Commit();
}

void RefuseSpecialFile(const QString &FileName)
{
  const std::string target = QFile::encodeName(FileName).toStdString();
  if (auto r = kwfile::CheckReplaceable(target, true); !r)
    throw Exception(UserFileErrorText(FileName, r.error(), true));
  // A folder is no file to replace either: told as the writer tells it.
  if (QFileInfo(FileName).isDir())
    throw Exception(
        UserFileErrorText(FileName, kwfile::WriteError{"create", target, EISDIR}, false));
}
