#pragma once

#include <chrono>
#include <expected>
#include <filesystem>
#include <string>

namespace govlink {

// The per-user data folder that holds every file of the program:
// $XDG_DATA_HOME (default ~/.local/share) + "Tervane/govlink". The desktop
// program reads the result file from the same place.
struct DataFolderResult
{
  std::filesystem::path Path;
  std::string Warning; // set when the usual base folder could not be found
};
std::expected<DataFolderResult, std::string> FindDataFolder();

// Creates a folder with its missing parents (mode 0777 before umask).
std::expected<void, std::string> ensureDir(const std::filesystem::path &dirPath);
// ensureDir of the file's parent folder.
std::expected<void, std::string> ensureDirForFile(const std::filesystem::path &filePath);

// Removes "output.json" of the data folder; prints a warning when that fails.
void deleteOldOutputJson(const std::filesystem::path &appConfigPath);

inline constexpr const char *kOutputJsonName = "output.json";
inline constexpr const char *kConfigFileName = "config.env";

// One run at a time in a data folder: an exclusive lock on the file
// ".govlink.lock" there, held until the process ends. A second run waits up
// to `wait` for it, then fails with a message that says so.
std::expected<void, std::string> LockDataFolder(const std::filesystem::path &appConfigPath,
                                                std::chrono::milliseconds wait);

inline constexpr const char *kLockFileName = ".govlink.lock";

} // namespace govlink
