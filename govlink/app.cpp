#include "app.h"

#include "datafolder.h"
#include "internal/ksef2api/client_curl.h"
#include "internal/ksef2api/envservice.h"
#include "xmldsig/certificates.h"

#include <fmt/format.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <iostream>
#include <iterator>

namespace govlink {

namespace fs = std::filesystem;

RunState::RunState() = default;
RunState::~RunState() = default;

void RunState::SaveConfig() const
{
  (void)Config.Write(ConfigPath());
}

std::string LoginPin(const RunState &state)
{
  if (state.Options && state.Options->Login.PinGiven)
    return state.Options->Login.Pin;
  if (state.Config.IsSet(cfgkey::DefaultPin))
    return state.Config.GetString(cfgkey::DefaultPin);
  return kShippedDefaultPin;
}

bool IsValidNip(const std::string &nip)
{
  return nip.size() == 10 &&
         std::all_of(nip.begin(), nip.end(), [](char c) { return c >= '0' && c <= '9'; });
}

bool ActsAsTheFirm(const std::string &command)
{
  // Unknown names count as the firm's: a new command is refused without a
  // NIP until it is named here.
  static const char *const local[] = {
      "init",          "makecert",     "publickeys",   "verify",  "loadcert",       "installcert",
      "uninstallcert", "listwincerts", "downloadfile", "makepdf", "makeinvoicepdf", "makeqrcode"};
  return std::none_of(std::begin(local), std::end(local),
                      [&command](const char *name) { return command == name; });
}

// The commands of no firm that still keep files of one environment: its
// public keys and its certificate store.
static bool WorksInOneEnvironment(const std::string &command)
{
  return command == "publickeys" || command == "installcert" || command == "uninstallcert" ||
         command == "listwincerts";
}

constexpr const char *kDefaultEnvironment = "demo";

bool IsKnownEnvironment(const std::string &env)
{
  return env == "test" || env == "demo" || env == "prod";
}

void PrintLine(const std::string &line)
{
  std::fwrite(line.data(), 1, line.size(), stdout);
  std::fputc('\n', stdout);
  std::fflush(stdout);
}

namespace {

void Say(const std::string &line)
{
  PrintLine(line);
}

std::string Upper(std::string s)
{
  for (char &c : s)
    c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

std::string LocalNow()
{
  std::time_t t = std::time(nullptr);
  std::tm tm{};
  localtime_r(&t, &tm);
  char buf[32];
  std::strftime(buf, sizeof buf, "%Y-%m-%d %H:%M:%S", &tm);
  return buf;
}

} // namespace

std::chrono::milliseconds SecondsSetting(const ConfigEnv &cfg, const char *key,
                                         std::chrono::milliseconds fallback)
{
  if (!cfg.IsSet(key))
    return fallback;
  const std::string text = cfg.GetString(key);
  char *end = nullptr;
  double v = std::strtod(text.c_str(), &end);
  if (text.empty() || end != text.c_str() + text.size() || !(v >= 0 && v <= 3600)) {
    Say("WARNING: ignoring " + Upper(key) + "=" + ShownValue(text) + " (" + cfg.Where(key) +
        "): seconds from 0 to 3600 expected");
    return fallback;
  }
  return std::chrono::milliseconds(static_cast<long long>(v * 1000 + 0.5));
}

namespace {

// The run's time limit that the caller set in the environment: a whole
// number of milliseconds; anything else sets none.
void TakeRunLimit()
{
  const char *text = std::getenv(kRunTimeLimitVariable);
  if (!text || !*text)
    return;
  char *end = nullptr;
  long long ms = std::strtoll(text, &end, 10);
  if (*end != '\0' || ms <= 0) {
    Say(std::string("WARNING: ignoring ") + kRunTimeLimitVariable + "=" + ShownValue(text) +
        ": milliseconds expected");
    return;
  }
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  ksef2api::SetRunDeadline(deadline);
  // A certificate bundle's key derivations stop at it too.
  xmldsig::SetDecodeStop([deadline] { return std::chrono::steady_clock::now() >= deadline; });
}

ksef2api::ServiceSettings SettingsFrom(const ConfigEnv &cfg)
{
  ksef2api::ServiceSettings s;
  auto take = [&cfg](const char *key, std::string &into) {
    if (cfg.IsSet(key))
      into = cfg.GetString(key);
  };
  take(cfgkey::KsefUrlTest, s.TestUrl);
  take(cfgkey::KsefUrlDemo, s.DemoUrl);
  take(cfgkey::KsefUrlProd, s.ProdUrl);
  take(cfgkey::XsdUrl, s.XsdUrl);
  take(cfgkey::CaFile, s.CaFile);
  s.AuthPollInterval = SecondsSetting(cfg, cfgkey::AuthPollInterval, s.AuthPollInterval);
  s.AuthPollLimit = SecondsSetting(cfg, cfgkey::AuthPollTimeout, s.AuthPollLimit);
  s.PrintSessionToken = cfg.GetBool(cfgkey::PrintSessionToken, false);
  return s;
}

int SaveAndEnd(RunState &state, int exitCode)
{
  if (auto r = saveOutputJson(state.OutputJson, state.AppConfigPath); !r) {
    Say("Error: " + r.error().Message());
    return 1;
  }
  return exitCode;
}

} // namespace

int handleError(RunState &state, const ksef2api::Error &err)
{
  Say("Error: " + err.Message());
  state.OutputJson.Status = "error";
  state.OutputJson.Error = err.Message();
  return SaveAndEnd(state, 1);
}

int Run(int argc, const char *const *argv)
{
  RunState state;
  CommandTable table;
  state.Options = &table.Options;
  TakeRunLimit();

  // The data folder.
  auto folder = FindDataFolder();
  if (!folder) {
    Say("Error: can't find the data folder: " + folder.error());
    return 1;
  }
  if (!folder->Warning.empty())
    Say("WARNING: Can't get user local app data: " + folder->Warning);
  state.AppConfigPath = folder->Path;
  if (auto r = ensureDir(state.AppConfigPath); !r) {
    Say("Error: " + r.error());
    return 1;
  }

  // One run at a time: the token, session, configuration and result files
  // are rewritten by every run. A run that cannot get the folder touches
  // nothing in it.
  {
    ConfigEnv peek;
    (void)peek.Read(state.ConfigPath());
    if (auto r = LockDataFolder(
            state.AppConfigPath,
            ksef2api::WithinRun(SecondsSetting(peek, cfgkey::LockWait, std::chrono::seconds(10))));
        !r) {
      Say("Error: " + r.error());
      return 1;
    }
  }

  deleteOldOutputJson(state.AppConfigPath);

  // The configuration. Only a missing file is replaced by the defaults; a
  // file that cannot be read is left as it is: the commands that act as the
  // firm, and "init", which writes it, fail below; the others run on what
  // did read (a print-out keeps its QR code on a workstation whose file is
  // damaged).
  ConfigEnv &cfg = state.Config;
  cfg.SetDefault(cfgkey::Env, kDefaultEnvironment);
  cfg.SetDefault(cfgkey::PrintSessionToken, "false");
  cfg.SetDefault(cfgkey::Identifier, "");
  std::string configError;
  if (auto r = cfg.Read(state.ConfigPath()); !r) {
    Say("WARNING: Can't load " + r.error().Message);
    if (r.error().Kind == ConfigEnv::ReadFailure::Missing) {
      state.SaveConfig();
      Say("Default configuration saved to " + state.ConfigPath().string());
    } else {
      configError = r.error().Message;
    }
  }

  switch (table.Parse(argc, argv, std::cout)) {
  case CommandTable::Outcome::Help:
    std::cout.flush();
    return 0;
  case CommandTable::Outcome::Error:
    std::cout.flush();
    return 1;
  case CommandTable::Outcome::Run:
    break;
  }
  std::cout.flush();
  const std::string &command = table.Command();

  Say(LocalNow() + ": Starting KSeF 2.0 client with config path: " + state.AppConfigPath.string());

  if (command == "init")
    state.OutputJson.Command = "init";
  // A file whose ENV line did not read leaves the environment unknown: the
  // demo one in its place would put certificates and keys in the wrong folder.
  if (!configError.empty() && (ActsAsTheFirm(command) || command == "init" ||
                               (WorksInOneEnvironment(command) && !cfg.IsSet(cfgkey::Env)))) {
    state.OutputJson.SetString("Environment", "");
    return handleError(state, ksef2api::Error(configError).Wrap("reading configuration failed"));
  }
  if (command == "init") {
    const std::string &wanted = table.Options.Init.Environment;
    if (!wanted.empty() && wanted != cfg.GetString(cfgkey::Env)) {
      cfg.Set(cfgkey::Env, wanted);
      state.SaveConfig();
      Say("KSeF environment set to: " + wanted);
    }
  }

  state.Env = cfg.GetString(cfgkey::Env);
  // The name becomes part of folder names: only the three known ones. A
  // command that keeps nothing of an environment runs on the default (a
  // workstation still prints its QR codes); the others stop.
  const bool needsEnvironment =
      ActsAsTheFirm(command) || command == "init" || WorksInOneEnvironment(command);
  if (!IsKnownEnvironment(state.Env) && !needsEnvironment) {
    Say("WARNING: ignoring " + Upper(cfgkey::Env) + "=" + ShownValue(state.Env) + " (" +
        cfg.Where(cfgkey::Env) + "): test, demo or prod expected; using " + kDefaultEnvironment);
    state.Env = kDefaultEnvironment;
  }
  state.OutputJson.SetString("Environment", state.Env);
  Say("KSeF environment: " + state.Env);
  if (!IsKnownEnvironment(state.Env))
    return handleError(state, ksef2api::Errorf("invalid KSeF environment \"{}\" in {} (use test, "
                                               "demo or prod)",
                                               ShownValue(state.Env), state.ConfigPath().string()));
  state.CertStoreName = "Certyfikaty KSeF " + Upper(state.Env);

  fs::path keys = state.AppConfigPath / "keys" / state.Env;
  if (auto r = ensureDir(keys); !r)
    return handleError(state, ksef2api::Error(r.error()));
  state.pathToPublicKey_sym = keys / "sym_pubkey.pem";
  state.pathToPublicKey_tok = keys / "tok_pubkey.pem";

  // Only a command acting as the firm needs the NIP: on a second
  // workstation nobody has logged in, and its QR codes, schema checks and
  // downloads must work all the same.
  if (ActsAsTheFirm(command)) {
    std::string id = table.Options.Login.Identifier;
    if (id.empty())
      id = cfg.GetString(cfgkey::Identifier);
    if (id.empty()) {
      Say("Organization identifier (NIP) is required. Please login first.");
      return 1;
    }
    // The NIP names files and goes to the service: 10 digits and nothing else.
    if (!IsValidNip(id))
      return handleError(
          state,
          ksef2api::Errorf("invalid organization identifier (NIP) \"{}\": 10 digits expected",
                           ShownValue(id)));
    state.Identifier = id;
    Say("Using identifier: " + id);
  }

  auto k = ksef2api::NewKsef(state.Env, state.Identifier, state.pathToPublicKey_sym.string(),
                             state.pathToPublicKey_tok.string(), state.AppConfigPath.string(),
                             SettingsFrom(cfg));
  if (!k)
    return handleError(state, k.error());
  state.k = std::move(*k);

  state.pathToXSD = state.AppConfigPath / "xsd" / "schemat-FA(3)-v1-0E.xsd";
  if (auto r = ensureDirForFile(state.pathToXSD); !r)
    return handleError(state, ksef2api::Error(r.error()));

  state.OutputJson.Command = command;
  CommandHandler handler = FindHandler(command);
  if (!handler)
    return handleError(state, ksef2api::Errorf("unknown command \"{}\"", command));
  if (auto r = handler(state); !r)
    return handleError(state, r.error());

  if (command == "login") {
    cfg.Set(cfgkey::Identifier, state.Identifier);
    state.SaveConfig();
  }

  int code = SaveAndEnd(state, 0);
  if (code == 0)
    Say(".");
  return code;
}

} // namespace govlink
