#pragma once

#include "support/testenv.h"

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace gltest {

// Runs the real govlink program with a private HOME; the data folder is
// $XDG_DATA_HOME/Tervane/govlink inside it.
class GovlinkTest : public kwtest::HomeTest
{
protected:
  std::filesystem::path DataFolder() const { return Home.data() / "Tervane" / "govlink"; }
  std::filesystem::path ConfigFile() const { return DataFolder() / "config.env"; }

  kwtest::ProcessResult Run(const std::vector<std::string> &args, int timeoutSeconds = 60)
  {
    std::vector<std::string> argv{kwtest::ProgramPath("govlink").string()};
    argv.insert(argv.end(), args.begin(), args.end());
    return kwtest::RunProcess(argv, timeoutSeconds);
  }

  // Runs govlink on a private session bus with its own unlocked keyring, so
  // the local data key it makes never meets another test's key. The runtime
  // folder is the test's own too: in a shared one the new daemon finds the
  // suite's daemon by its control socket and never serves the private bus.
  // govlink starts only once the daemon owns its bus name, else the bus tries
  // to start a second daemon and the secret lookup times out under load.
  // setup: shell commands run on that bus just before govlink.
  kwtest::ProcessResult RunWithOwnKeyring(const std::vector<std::string> &args,
                                          int timeoutSeconds = 60, const std::string &setup = "")
  {
    const std::filesystem::path runtime = Home.home() / "run";
    std::filesystem::create_directories(runtime);
    std::filesystem::permissions(runtime, std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::replace);
    std::vector<std::string> argv{
        "dbus-run-session",
        "--",
        "sh",
        "-c",
        "printf %s kwtest | gnome-keyring-daemon --unlock --components=secrets >/dev/null 2>&1; "
        "i=0; until dbus-send --session --print-reply --dest=org.freedesktop.DBus "
        "/org/freedesktop/DBus org.freedesktop.DBus.NameHasOwner "
        "string:org.freedesktop.secrets 2>/dev/null | grep -q 'boolean true'; do "
        "i=$((i+1)); [ $i -ge 400 ] && break; sleep 0.05; done; " +
            setup + (setup.empty() ? "" : "; ") + "exec \"$0\" \"$@\"",
        kwtest::ProgramPath("govlink").string()};
    argv.insert(argv.end(), args.begin(), args.end());
    return kwtest::RunProcess(argv, timeoutSeconds, {"XDG_RUNTIME_DIR=" + runtime.string()});
  }

  // The result file of the last run, when there is one.
  std::optional<std::string> ResultFile() const
  {
    std::filesystem::path p = DataFolder() / "output.json";
    if (!std::filesystem::exists(p))
      return std::nullopt;
    return kwtest::ReadFile(p);
  }

  void WriteConfig(const std::string &text)
  {
    std::filesystem::create_directories(DataFolder());
    kwtest::WriteFile(ConfigFile(), text);
  }

  // A stale result file, so a test sees that the run removed it.
  void PlantOldResult()
  {
    std::filesystem::create_directories(DataFolder());
    kwtest::WriteFile(DataFolder() / "output.json", "{\"status\": \"ok\"}");
  }
};

inline bool Contains(const std::string &text, const std::string &part)
{
  return text.find(part) != std::string::npos;
}

} // namespace gltest
