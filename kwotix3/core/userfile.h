#pragma once

#include "common/atomicfile.h"
#include "core/exception.h"

#include <QByteArray>
#include <QString>

#include <memory>
#include <optional>
#include <string_view>

// A file the user names (an export, a printout, a saved document, a backup)
// replaced whole: written beside it and renamed at the end, so a failure
// leaves the earlier file as it was and nothing beside it. A link is
// followed (the file it names is written, the link stays) and the replaced
// file keeps its mode; a device, FIFO or socket under the name is refused
// before anything is written and left as it is. Every failure throws
// Exception with a Polish message naming the file.
class TUserFileWriter
{
public:
  explicit TUserFileWriter(QString FileName);
  ~TUserFileWriter();
  TUserFileWriter(const TUserFileWriter &) = delete;
  TUserFileWriter &operator=(const TUserFileWriter &) = delete;

  // Refuses what cannot be replaced; nothing is in place before Commit.
  void Open();
  void Write(std::string_view Bytes);
  void Write(const QByteArray &Bytes) { Write(std::string_view(Bytes.constData(), Bytes.size())); }
  void Commit();
  // Drops what was written; the file stays as it was.
  void Discard();
  const QString &FileName() const { return FFileName; }

private:
  [[noreturn]] void Failed(const kwfile::WriteError &Error);

  QString FFileName;
  bool FExisted = false;
  std::unique_ptr<kwfile::AtomicWriter> FOut;
};

// Writes the whole of Data to the user's file FileName as TUserFileWriter does.
void SaveUserFile(const QString &FileName, const QByteArray &Data);

// The Polish message for a failed write of FileName: what stands under the
// name for a refused one, else the reason and whether an earlier file stays.
QString UserFileErrorText(const QString &FileName, const kwfile::WriteError &Error, bool Existed);

// Throws the Polish message of TUserFileWriter when a folder, device, FIFO
// or socket stands under FileName (a link followed): asked before the
// question about replacing a file, and before the work of making its content.
void RefuseSpecialFile(const QString &FileName);

// The whole of a file the user or a caller names (a document to import, a
// certificate, a backup, a table of an older program), read without
// waiting: a folder, device, FIFO or socket under the name (a link
// followed) is refused before anything is read, a FIFO included, which no
// window means, and so is a file larger than MaxBytes (the bound that fits
// what the caller reads), before it is read or once it grows past it.
// Throws Exception with a Polish message naming the file (and the bound).
QByteArray ReadUserFile(const QString &FileName, qint64 MaxBytes);
// The same, the message given back in Error instead of thrown.
std::optional<QByteArray> ReadUserFile(const QString &FileName, qint64 MaxBytes, QString &Error);

// A bound in Polish words: "64 MB", "512 KB", "100 bajtów".
QString BoundText(qint64 Bytes);

// Throws the message of ReadUserFile when a folder, device, FIFO or socket
// stands under FileName (a link followed); nothing there passes, for the
// reader to tell. Asked before the file is handed to another program or
// copied whole by one that would wait on a FIFO.
void RefuseNonRegularFile(const QString &FileName);
