#pragma once

// Tests that create or remove a stored key run in a keyring of their own: the test
// program starts itself again, for the one current test, on a private session
// bus with a fresh unlocked keyring daemon and private HOME and runtime
// folders. So creating and removing the key never races with other tests that
// use the keyring of the test run.

#include "support/testenv.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <iterator>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace kwtest {

inline bool InPrivateKeyring()
{
  return std::getenv("KW_PRIVATE_KEYRING") != nullptr;
}

// Runs the current test again inside a private keyring and checks that it passed.
inline void RerunInPrivateKeyring()
{
  const auto *info = ::testing::UnitTest::GetInstance()->current_test_info();
  const std::string filter = std::string(info->test_suite_name()) + "." + info->name();
  TempDir dir;
  std::filesystem::create_directories(dir.path() / "home");
  std::filesystem::create_directories(dir.path() / "run");
  ::chmod((dir.path() / "run").c_str(), 0700);
  const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
  const std::string script =
      "printf %s kwtest-private | gnome-keyring-daemon --unlock --components=secrets "
      ">/dev/null && exec \"$0\" --gtest_filter=\"$1\"";
  std::vector<std::string> env = {"KW_PRIVATE_KEYRING=1", "HOME=" + (dir.path() / "home").string(),
                                   "XDG_RUNTIME_DIR=" + (dir.path() / "run").string(),
                                   "XDG_DATA_HOME=" + (dir.path() / "home/.local/share").string()};
  env.insert(env.end(), std::begin(KShardVariables), std::end(KShardVariables));
  auto r = RunProcess({"dbus-run-session", "--", "sh", "-c", script, self, filter}, 120, env);
  EXPECT_EQ(r.ExitCode, 0) << r.Output;
  EXPECT_NE(r.Output.find("[  PASSED  ] 1 test"), std::string::npos) << r.Output;
}

// Runs the current test again in a process whose session bus leads nowhere, as
// when no Secret Service runs, and checks that it passed. libsecret keeps the
// first bus it meets for the life of the process, so this cannot be done by
// changing the environment of a process that already used the keyring.
inline void RerunWithoutSecretService()
{
  const auto *info = ::testing::UnitTest::GetInstance()->current_test_info();
  const std::string filter = std::string(info->test_suite_name()) + "." + info->name();
  const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
  std::vector<std::string> env = {"KW_WITHOUT_SECRET_SERVICE=1",
                                   "DBUS_SESSION_BUS_ADDRESS=unix:path=/nonexistent/kwtest-bus"};
  env.insert(env.end(), std::begin(KShardVariables), std::end(KShardVariables));
  auto r = RunProcess({self, "--gtest_filter=" + filter}, 120, env);
  EXPECT_EQ(r.ExitCode, 0) << r.Output;
  EXPECT_NE(r.Output.find("[  PASSED  ] 1 test"), std::string::npos) << r.Output;
}

} // namespace kwtest

// Opens a test body that must run where no Secret Service can be reached.
#define KW_WITHOUT_SECRET_SERVICE()                                                                \
  do {                                                                                             \
    if (std::getenv("KW_WITHOUT_SECRET_SERVICE") == nullptr) {                                     \
      kwtest::RerunWithoutSecretService();                                                         \
      return;                                                                                      \
    }                                                                                              \
  } while (0)

// Opens a test body that must run inside a private keyring.
#define KW_IN_PRIVATE_KEYRING()                                                                    \
  do {                                                                                             \
    if (!kwtest::InPrivateKeyring()) {                                                             \
      kwtest::RerunInPrivateKeyring();                                                             \
      return;                                                                                      \
    }                                                                                              \
  } while (0)
