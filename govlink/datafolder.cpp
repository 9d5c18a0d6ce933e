#include "datafolder.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <pwd.h>
#include <sys/stat.h>
#include <system_error>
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

} // namespace govlink
