#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace kwtest {

// Folders of the source tree and the build, for fixtures and built programs.
std::filesystem::path SourceDir();
std::filesystem::path BinaryDir();
std::filesystem::path DataDir();                            // tests/data
std::filesystem::path ProgramPath(const std::string &name); // build/bin/<name>

// A fresh folder that is removed with the object.
class TempDir
{
public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir &) = delete;
  TempDir &operator=(const TempDir &) = delete;
  const std::filesystem::path &path() const { return FPath; }

private:
  std::filesystem::path FPath;
};

// Points HOME and XDG_CONFIG_HOME/XDG_DATA_HOME/XDG_CACHE_HOME/XDG_STATE_HOME
// at private folders for the lifetime of the object, then restores them.
class ScopedHome
{
public:
  ScopedHome();
  ~ScopedHome();
  const std::filesystem::path &home() const { return FDir.path(); }
  std::filesystem::path config() const { return FDir.path() / ".config"; }
  std::filesystem::path data() const { return FDir.path() / ".local/share"; }
  std::filesystem::path cache() const { return FDir.path() / ".cache"; }

private:
  TempDir FDir;
  std::vector<std::pair<std::string, std::optional<std::string>>> FSaved;
};

// Fixture base: every test gets its own HOME and XDG folders.
class HomeTest : public ::testing::Test
{
protected:
  ScopedHome Home;
};

std::string ReadFile(const std::filesystem::path &p);
void WriteFile(const std::filesystem::path &p, const std::string &content);

struct ProcessResult
{
  int ExitCode = -1;
  std::string Output; // stdout and stderr together
  long MaxRssKb = 0;  // the most memory the program held at once
};
// Runs a program with an argument vector (no shell), optional timeout.
// extraEnv: "NAME=value" sets a variable, a bare "NAME" removes it.
ProcessResult RunProcess(const std::vector<std::string> &argv, int timeoutSeconds = 60,
                         const std::vector<std::string> &extraEnv = {});

// What gtest reads from the environment to run one share of a program's
// tests. A test program started again for one of its own tests must run it
// whatever share the parent runs, so these are not passed on.
inline constexpr const char *KShardVariables[] = {"GTEST_TOTAL_SHARDS", "GTEST_SHARD_INDEX",
                                                  "GTEST_SHARD_STATUS_FILE"};

} // namespace kwtest
