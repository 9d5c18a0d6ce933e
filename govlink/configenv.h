#pragma once

#include <expected>
#include <filesystem>
#include <map>
#include <optional>
#include <string>

namespace govlink {

// "config.env": lines KEY=value. Keys are matched without regard to case and
// written in upper case, sorted; keys the program does not know are kept.
class ConfigEnv
{
public:
  enum class ReadFailure { Missing, Unreadable, Malformed };
  struct ReadError
  {
    ReadFailure Kind;
    std::string Message;
  };

  // A default is used while the file holds no value and is always written.
  void SetDefault(const std::string &key, const std::string &value);
  // Reads the file. A file that cannot be opened or read gives no values; of
  // a file with lines not of the form KEY=value (or whose value holds a
  // control character) the first such line is the error, and the values of
  // the other lines are kept.
  std::expected<void, ReadError> Read(const std::filesystem::path &path);
  // Writes defaults and values atomically (temporary file, then rename), 0644.
  std::expected<void, std::string> Write(const std::filesystem::path &path) const;

  bool IsSet(const std::string &key) const; // given in the file or in this run
  std::string GetString(const std::string &key) const;
  // The key as a truth value; a value that does not read as one is warned
  // about (once, naming its line) and `fallback` is used.
  bool GetBool(const std::string &key, bool fallback) const;
  void Set(const std::string &key, const std::string &value);
  // Where the key's value was read: "<file> line <n>", or the file alone
  // for a value not read from it.
  std::string Where(const std::string &key) const;

  std::map<std::string, std::string> AllSettings() const;

private:
  std::map<std::string, std::string> FDefaults;
  std::map<std::string, std::string> FValues;
  std::map<std::string, int> FLines;
  std::filesystem::path FPath;
  mutable std::map<std::string, bool> FWarned;
};

// A value as a message shows it: printable UTF-8 as it is; a control byte,
// DEL, a byte that is not UTF-8 and a format character (a direction mark or
// override, a zero-width one) as \xNN per byte; past 64 characters cut,
// with the value's length in bytes after it.
std::string ShownValue(const std::string &value);

// Truth values as the configuration accepts them: 1, t, T, TRUE, true, True
// and 0, f, F, FALSE, false, False; anything else does not read.
std::optional<bool> ParseTruth(const std::string &text);

// Names of the configuration keys.
namespace cfgkey {
inline constexpr const char *Env = "env";
inline constexpr const char *Identifier = "identifier";
inline constexpr const char *PrintSessionToken = "printSessionToken";
inline constexpr const char *UseXAdES = "useXAdES";
// Service addresses and the CA file, read when present (tests point them at
// stand-ins); the defaults are the public KSeF addresses.
inline constexpr const char *KsefUrlTest = "ksefUrlTest";
inline constexpr const char *KsefUrlDemo = "ksefUrlDemo";
inline constexpr const char *KsefUrlProd = "ksefUrlProd";
inline constexpr const char *XsdUrl = "xsdUrl";
inline constexpr const char *CaFile = "caFile";
// The PIN "login" uses when -p is not given (a setting, not a constant of
// the program).
inline constexpr const char *DefaultPin = "defaultPin";
// The wait of "login" for the service's verdict, in seconds: the pause
// between two questions and the bound on the whole wait.
inline constexpr const char *AuthPollInterval = "authPollInterval";
inline constexpr const char *AuthPollTimeout = "authPollTimeout";
// How long a run waits for another run to leave the data folder, in seconds.
inline constexpr const char *LockWait = "lockWait";
// "downloadfile" gives up when no byte arrives for this many seconds.
inline constexpr const char *DownloadStallTimeout = "downloadStallTimeout";
} // namespace cfgkey

} // namespace govlink
