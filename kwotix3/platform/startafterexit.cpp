#include "platform/startafterexit.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <linux/close_range.h>
#include <poll.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

// Only async-signal-safe calls from here on: the caller has other threads.
[[noreturn]] void WaitAndExec(pid_t pid, int pidfd, int devnull, const char *dir, char *const *argv)
{
  ::setsid();
  ::dup2(devnull, 0);
  ::dup2(devnull, 1);
  ::dup2(devnull, 2);
  // Nothing of this program reaches the installer.
  ::syscall(SYS_close_range, 3U, ~0U, CLOSE_RANGE_CLOEXEC);
  sigset_t none;
  sigemptyset(&none);
  ::sigprocmask(SIG_SETMASK, &none, nullptr);
  ::signal(SIGPIPE, SIG_DFL);
  ::signal(SIGCHLD, SIG_DFL);
  if (pidfd >= 0) {
    pollfd p{pidfd, POLLIN, 0};
    while (::poll(&p, 1, -1) < 0 && errno == EINTR) {
    }
  } else {
    // Without a process descriptor: ask once a second.
    const timespec second{1, 0};
    while (::kill(pid, 0) == 0 || errno == EPERM)
      ::nanosleep(&second, nullptr);
  }
  if (dir[0] && ::chdir(dir) != 0)
    ::_exit(126);
  ::execv(argv[0], argv);
  ::_exit(127);
}

} // namespace

bool StartAfterExit(qint64 Pid, const QString &Program, const QStringList &Args,
                    const QString &WorkDir, QString &Error)
{
  const QFileInfo fi(Program);
  if (!fi.isAbsolute() || !fi.isFile() || !fi.isExecutable()) {
    Error = QStringLiteral("%1 nie jest plikiem wykonywalnym.").arg(Program);
    return false;
  }
  // Everything the waiting process needs is made before it exists.
  std::vector<QByteArray> bytes{QFile::encodeName(Program)};
  for (const QString &a : Args)
    bytes.push_back(a.toLocal8Bit());
  std::vector<char *> argv;
  for (QByteArray &b : bytes)
    argv.push_back(b.data());
  argv.push_back(nullptr);
  const QByteArray dir = QFile::encodeName(WorkDir);

  const int devnull = ::open("/dev/null", O_RDWR | O_CLOEXEC);
  if (devnull < 0) {
    Error = QString::fromLocal8Bit(std::strerror(errno));
    return false;
  }
  // Close-on-exec by itself; readable once the process has ended.
  const int pidfd = int(::syscall(SYS_pidfd_open, pid_t(Pid), 0));

  const pid_t child = ::fork();
  if (child < 0) {
    Error = QString::fromLocal8Bit(std::strerror(errno));
    ::close(devnull);
    if (pidfd >= 0)
      ::close(pidfd);
    return false;
  }
  if (child == 0) {
    // The second process is adopted by init and outlives this program.
    const pid_t waiter = ::_Fork();
    if (waiter != 0)
      ::_exit(waiter < 0 ? 1 : 0);
    WaitAndExec(pid_t(Pid), pidfd, devnull, dir.constData(), argv.data());
  }
  int status = 0;
  while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  ::close(devnull);
  if (pidfd >= 0)
    ::close(pidfd);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    Error = QStringLiteral("nie można utworzyć procesu oczekującego na zakończenie programu.");
    return false;
  }
  return true;
}
