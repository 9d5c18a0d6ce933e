/*
 * Reads and replaces files the user names and turns system failures into Polish messages. Both
 * ReadUserFile overloads take one path, the throwing one wrapping the other. TUserFileWriter goes
 * through Open, Write and Commit, and a failure in any of them drops the unfinished output and
 * throws. The two Refuse functions ask about a name ahead of the work; their answer holds only for
 * that moment, so the read or write still has to handle its own errors.
 */
#include "core/userfile.h"

#include "core/exception.h"

#include "common/readfile.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <sys/stat.h>

namespace {

// The system's reason for a failed write or read, in Polish where it is a
// common one.
QString SystemReason(int Errno, bool Reading)
{
  switch (Errno) {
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
    // A file to be written need not exist, so there a missing path means its folder.
    return Reading ? QStringLiteral("Plik nie istnieje") : QStringLiteral("Folder nie istnieje");
  case EFBIG:
    return QStringLiteral("Plik jest za duży");
  case ELOOP:
    return QStringLiteral("Dowiązania symboliczne tworzą pętlę");
  case ENAMETOOLONG:
    return QStringLiteral("Nazwa pliku jest za długa");
  default:
    return QString::fromLocal8Bit(std::strerror(Errno));
  }
}

// What stands under a name instead of a file (WriteError::FileType).
QString SpecialFileKind(mode_t Type)
{
  switch (Type) {
  case S_IFDIR:
    return QStringLiteral("folder");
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

QString ReadErrorText(const QString &FileName, const kwfile::ReadError &Why)
{
  mode_t kind = Why.FileType;
  // A socket is not even opened: the system's refusal is told by its kind.
  struct stat st
  {
  };
  // Opening a socket fails with ENXIO before its kind is known, so stat supplies it. If stat fails
  // too, kind stays 0 and the plain reason is given.
  if (!kind && Why.Errno == ENXIO && ::stat(QFile::encodeName(FileName).constData(), &st) == 0)
    kind = st.st_mode & S_IFMT;
  if (Why.TooLarge)
    return QStringLiteral("Nie można odczytać pliku %1: plik jest większy niż %2.")
        .arg(FileName, BoundText(qint64(Why.TooLarge)));
  if (kind)
    return QStringLiteral("Nie można odczytać pliku %1: pod tą nazwą jest %2, a nie zwykły plik.")
        .arg(FileName, SpecialFileKind(kind));
  return QStringLiteral("Nie można odczytać pliku %1: %2.")
      .arg(FileName, SystemReason(Why.Errno, true));
}

} // namespace

QString BoundText(qint64 Bytes)
{
  // A larger unit is used only when it divides the bound exactly, so the number is never rounded:
  // 1048576 gives "1 MB", 2048 gives "2 KB" and 1536 gives "1536 bajtów".
  if (Bytes >= (1 << 20) && Bytes % (1 << 20) == 0)
    return QStringLiteral("%1 MB").arg(Bytes >> 20);
  if (Bytes >= (1 << 10) && Bytes % (1 << 10) == 0)
    return QStringLiteral("%1 KB").arg(Bytes >> 10);
  return QStringLiteral("%1 bajtów").arg(Bytes);
}

std::optional<QByteArray> ReadUserFile(const QString &FileName, qint64 MaxBytes, QString &Error)
{
  kwfile::ReadError why;
  // A negative bound becomes 0; cast to size_t as it is, it would turn into a huge one.
  auto read = kwfile::ReadRegularFile(QFile::encodeName(FileName).toStdString(),
                                      std::size_t(std::max<qint64>(MaxBytes, 0)), true, &why);
  if (!read) {
    Error = ReadErrorText(FileName, why);
    return std::nullopt;
  }
  // Cleared on success, so a message from an earlier call does not linger in the caller's string.
  Error.clear();
  return QByteArray::fromStdString(*read);
}

QByteArray ReadUserFile(const QString &FileName, qint64 MaxBytes)
{
  QString error;
  std::optional<QByteArray> bytes = ReadUserFile(FileName, MaxBytes, error);
  if (!bytes)
    throw Exception(error);
  return *std::move(bytes);
}

void RefuseNonRegularFile(const QString &FileName)
{
  struct stat st
  {
  };
  // Any failure of stat passes, not just a missing file; the later read reports the reason. stat
  // follows links, so the kind is that of the target.
  if (::stat(QFile::encodeName(FileName).constData(), &st) != 0 || S_ISREG(st.st_mode))
    return;
  throw Exception(ReadErrorText(FileName, kwfile::ReadError{0, mode_t(st.st_mode & S_IFMT)}));
}

QString UserFileErrorText(const QString &FileName, const kwfile::WriteError &Error, bool Existed)
{
  // A refusal by kind is told without Errno or Existed; both count only for the general message
  // below.
  if (Error.Op == "type")
    return QStringLiteral("Nie można zapisać pliku %1: pod tą nazwą jest %2, a nie zwykły plik. "
                          "Pozostaje bez zmian.")
        .arg(FileName, SpecialFileKind(Error.FileType));
  return QStringLiteral("Nie można zapisać pliku %1: %2. %3")
      .arg(FileName, SystemReason(Error.Errno, false),
           Existed ? QStringLiteral("Wcześniejszy plik pozostał bez zmian.")
                   : QStringLiteral("Plik nie został utworzony."));
}

TUserFileWriter::TUserFileWriter(QString FileName) : FFileName(std::move(FileName))
{
}

TUserFileWriter::~TUserFileWriter() = default;

void TUserFileWriter::Failed(const kwfile::WriteError &Error)
{
  // Error belongs to the caller's result, not to the writer, so it outlives the reset. With FOut
  // null, a later Write would open again and start from nothing.
  FOut.reset();
  throw Exception(UserFileErrorText(FFileName, Error, FExisted));
}

void TUserFileWriter::Open()
{
  // Opening again drops what an earlier, uncommitted round has written.
  FOut.reset();
  const std::string target = QFile::encodeName(FFileName).toStdString();
  // Noted before anything is written, so Failed can say whether an earlier file stays or none was
  // created.
  FExisted = QFileInfo(FFileName).isFile();
  // What a writer killed before its end left beside the file goes now.
  kwfile::RemoveStaleTemporaries(target, true);
  // A folder is told as such, before anything is made in it.
  if (QFileInfo(FFileName).isDir())
    Failed(kwfile::WriteError{"create", target, EISDIR});
  // Kept in a local until its Open succeeds, so a non-null FOut always means a writer ready for
  // Write.
  auto out = std::make_unique<kwfile::AtomicWriter>(target, kwfile::KeepReplacedMode{0666});
  if (auto r = out->Open(); !r)
    Failed(r.error());
  FOut = std::move(out);
}

void TUserFileWriter::Write(std::string_view Bytes)
{
  // Opens by itself when needed, so a Write after Commit or Discard begins a new replacement and
  // does not append to the previous one.
  if (!FOut)
    Open();
  if (auto r = FOut->Write(Bytes); !r)
    Failed(r.error());
}

void TUserFileWriter::Commit()
{
  // Commit with nothing written still opens the writer, and so replaces the file with an empty
  // one.
  if (!FOut)
    Open();
  auto r = FOut->Commit();
  // Dropped before the result is looked at, so this object can be used again whether or not the
  // commit succeeded.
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
  // An exception from any of these steps destroys w without a Commit, so the earlier file is not
  // replaced.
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
