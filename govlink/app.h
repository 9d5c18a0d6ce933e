#pragma once

#include "commandline.h"
#include "configenv.h"
#include "datafolder.h"
#include "internal/ksef2api/errors.h"
#include "resultfile.h"

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>

namespace ksef2api {
class KsefService;
}

namespace govlink {

// Everything one run knows; made at start-up and handed to the handler.
struct RunState
{
  RunState();
  ~RunState();

  std::filesystem::path AppConfigPath; // the data folder
  TJsonOutput OutputJson;
  ConfigEnv Config;
  std::string Env;        // "test", "demo" or "prod"
  std::string Identifier; // the NIP ("" for a command that does not act as the firm)
  std::string CertStoreName;
  std::filesystem::path pathToPublicKey_sym;
  std::filesystem::path pathToPublicKey_tok;
  std::filesystem::path pathToXSD;
  std::unique_ptr<ksef2api::KsefService> k;
  const CommandOptions *Options = nullptr;

  std::filesystem::path ConfigPath() const { return AppConfigPath / kConfigFileName; }
  // Rewrites "config.env" with all current settings; failures are ignored
  // as the callers want.
  void SaveConfig() const;
};

// A command's body. It adds its results to state.OutputJson and sets the
// status; a returned error goes to the one error path of main.
using CommandHandler = ksef2api::Status (*)(RunState &state);

// The handler of a command name (nullptr for an unknown name). Commands whose
// body is not part of this build answer with a handled error.
CommandHandler FindHandler(const std::string &command);

// The error path: prints "Error: <text>", records it and writes the result
// file; returns the exit code (1).
int handleError(RunState &state, const ksef2api::Error &err);

// A time setting in seconds (a decimal fraction allowed); a value that is
// not a number from 0 to an hour keeps the default.
std::chrono::milliseconds SecondsSetting(const ConfigEnv &cfg, const char *key,
                                         std::chrono::milliseconds fallback);

// The environment variable in which the caller gives the whole run a time
// limit in milliseconds; every wait of the run ends within it.
inline constexpr const char *kRunTimeLimitVariable = "GOVLINK_TIME_LIMIT_MS";

// The whole run: start-up, one command, the result file. Returns the exit code.
int Run(int argc, const char *const *argv);

// The PIN that "login" uses for a PKCS#12 file or an encrypted PEM key: -p
// when given, else the setting DEFAULTPIN of "config.env", which has the
// shipped default below.
std::string LoginPin(const RunState &state);
inline constexpr const char *kShippedDefaultPin = "wirokanu";

// Prints one line to standard output (flushed, so the order of lines stays
// right when output is piped).
void PrintLine(const std::string &line);

// Whether a command speaks to the service as the firm (its tokens, sessions
// and certificates are the NIP's), so that it needs the identifier. The
// others ("init", "verify", "makeqrcode", "downloadfile", the PDF commands,
// the local certificate commands …) run on a workstation where nobody has
// logged in yet, and take no identifier.
bool ActsAsTheFirm(const std::string &command);

// Accepts an organisation identifier (NIP) only as exactly 10 digits.
bool IsValidNip(const std::string &nip);
// The environments the program knows.
bool IsKnownEnvironment(const std::string &env);

} // namespace govlink
