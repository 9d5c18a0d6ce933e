#include "datafolder.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <system_error>
#include <thread>
#include <unistd.h>

namespace govlink {

namespace fs = std::filesystem;

namespace {

// XDG requires absolute paths; a relative value is to be ignored.
std::string AbsoluteEnv(const char *name)
{
  const char *v = std::getenv(name);
  if (v && v[0] == '/')
    return v;
  return {};
}

} // namespace

std::expected<DataFolderResult, std::string> FindDataFolder()
{
  DataFolderResult r;
  fs::path base;
  if (std::string xdg = AbsoluteEnv("XDG_DATA_HOME"); !xdg.empty()) {
    base = xdg;
  } else {
    std::string home = AbsoluteEnv("HOME");
    if (home.empty()) {
      // No usable HOME: ask the user database rather than writing into the
      // working folder.
      if (const passwd *pw = getpwuid(getuid()); pw && pw->pw_dir && pw->pw_dir[0] == '/')
        home = pw->pw_dir;
      r.Warning = "HOME is not set";
    }
    if (home.empty())
      return std::unexpected(std::string("no home folder for the current user"));
    base = fs::path(home) / ".local" / "share";
  }
  r.Path = base / "Tervane" / "govlink";
  return r;
}

std::expected<void, std::string> ensureDir(const fs::path &dirPath)
{
  if (dirPath.empty())
    return {};
  std::error_code ec;
  // Folders made here are the user's alone: they hold the PIN, tokens and keys.
  fs::path partial;
  for (const fs::path &part : dirPath) {
    partial /= part;
    if (fs::is_directory(partial, ec))
      continue;
    if (::mkdir(partial.c_str(), 0700) != 0 && errno != EEXIST)
      return std::unexpected("mkdir " + dirPath.string() + ": " + std::strerror(errno));
  }
  if (!fs::is_directory(dirPath, ec))
    return std::unexpected("mkdir " + dirPath.string() + ": not a directory");
  return {};
}

std::expected<void, std::string> ensureDirForFile(const fs::path &filePath)
{
  return ensureDir(filePath.parent_path());
}

void deleteOldOutputJson(const fs::path &appConfigPath)
{
  fs::path p = appConfigPath / kOutputJsonName;
  if (::unlink(p.c_str()) != 0 && errno != ENOENT)
    std::printf("WARNING: Can't delete old output JSON file: remove %s: %s\n", p.c_str(),
                std::strerror(errno));
}

std::expected<void, std::string> LockDataFolder(const std::filesystem::path &appConfigPath,
                                                std::chrono::milliseconds wait)
{
  const std::filesystem::path path = appConfigPath / kLockFileName;
  // Kept open to the end of the process; the system drops the lock when it
  // ends, however it ends. Not inherited by programs the run starts.
  int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0)
    return std::unexpected("can't open the lock file " + path.string() + ": " +
                           std::strerror(errno));
  const auto deadline = std::chrono::steady_clock::now() + wait;
  for (;;) {
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0)
      return {};
    if (errno != EWOULDBLOCK && errno != EINTR) {
      std::string reason = std::strerror(errno);
      ::close(fd);
      return std::unexpected("can't lock " + path.string() + ": " + reason);
    }
    if (std::chrono::steady_clock::now() >= deadline) {
      ::close(fd);
      return std::unexpected("another govlink run is still using the data folder " +
                             appConfigPath.string() + "; try again when it has ended");
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

} // namespace govlink
