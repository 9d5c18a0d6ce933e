/*
 * Keeps a named lock per user as a flock on a file in a runtime folder, and derives the lock and
 * socket paths from the same folder and cleaned name. CreateSingleInstanceMutex always returns an
 * object, whose state tells the outcome: lock held, name already taken, or an error text.
 */
#include "platform/singleinstance.h"

#include <QDir>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QString SafeName(const QString &name)
{
  QString out;
  for (QChar c : name) {
    bool ok = (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') ||
              c == u'-' || c == u'_' || c == u'.';
    out += ok ? c : QChar(u'_');
  }
  // An empty name, "." and ".." get a leading "_", so the result is one plain file name: "a/b c"
  // gives "a_b_c" and ".." gives "_..".
  if (out.isEmpty() || out == QLatin1String(".") || out == QLatin1String(".."))
    out.prepend(u'_');
  return out;
}

QString RuntimeFolder()
{
  const QByteArray xdg = qgetenv("XDG_RUNTIME_DIR");
  if (!xdg.isEmpty() && QDir(QString::fromLocal8Bit(xdg)).exists())
    return QString::fromLocal8Bit(xdg);
  return QDir::tempPath() + QStringLiteral("/kwotix3-") + QString::number(getuid());
}

// The folder must be ours and closed to others; a folder someone else made in
// the shared temporary folder is refused.
bool PrepareFolder(const QString &folder, QString &error)
{
  const QByteArray path = QFile::encodeName(folder);
  if (mkdir(path.constData(), 0700) != 0 && errno != EEXIST) {
    error = QStringLiteral("Nie można utworzyć folderu %1: %2").arg(folder, strerror(errno));
    return false;
  }
  struct stat st;
  // lstat does not follow a symbolic link, so a link planted under this name fails the folder
  // test. Mode 0750 is refused too, as 0750 & 0077 leaves 0050.
  if (lstat(path.constData(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != getuid() ||
      (st.st_mode & 0077) != 0) {
    error = QStringLiteral("Folder %1 nie należy wyłącznie do bieżącego użytkownika").arg(folder);
    return false;
  }
  return true;
}

} // namespace

QString SingleInstanceLockPath(const QString &name)
{
  return RuntimeFolder() + u'/' + SafeName(name) + QStringLiteral(".lock");
}

QString SingleInstanceServerName(const QString &name)
{
  // A full path keeps the socket inside the user's own folder.
  return RuntimeFolder() + u'/' + SafeName(name) + QStringLiteral(".sock");
}

TSingleInstanceMutex::~TSingleInstanceMutex()
{
  if (FFd >= 0)
    close(FFd); // closing the descriptor drops the lock
}

std::unique_ptr<TSingleInstanceMutex> CreateSingleInstanceMutex(const QString &name)
{
  std::unique_ptr<TSingleInstanceMutex> m(new TSingleInstanceMutex);
  const QString folder = RuntimeFolder();
  if (qgetenv("XDG_RUNTIME_DIR").isEmpty() || !QDir(folder).exists()) {
    if (!PrepareFolder(folder, m->FError))
      return m;
  }
  const QByteArray path = QFile::encodeName(SingleInstanceLockPath(name));
  int fd = open(path.constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) {
    m->FError = QStringLiteral("Nie można otworzyć pliku blokady %1: %2")
                    .arg(QString::fromLocal8Bit(path), strerror(errno));
    return m;
  }
  // Without waiting: a lock held elsewhere comes back at once as EWOULDBLOCK, which is an answer
  // and not an error.
  if (flock(fd, LOCK_EX | LOCK_NB) == 0) {
    m->FFd = fd;
    return m;
  }
  // Saved first, because close may overwrite errno.
  int err = errno;
  close(fd);
  if (err == EWOULDBLOCK)
    m->FExists = true;
  else
    m->FError = QStringLiteral("Nie można założyć blokady %1: %2")
                    .arg(QString::fromLocal8Bit(path), strerror(err));
  return m;
}
