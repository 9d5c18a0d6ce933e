#pragma once

// Secrets (PINs, passwords) named on the command line without being on it:
// taken from an environment variable or read from an inherited file
// descriptor, so that other users cannot see them in the process list.

#include "internal/ksef2api/errors.h"
#include "signstrategy.h"

#include <memory>
#include <optional>
#include <string>

namespace govlink {

struct RunState;
class ConfigEnv;

// Reads the variable and removes it from the environment, so that programs
// started later do not inherit it. A missing variable is an error.
ksef2api::Result<std::string> ReadSecretFromEnv(const std::string &name);

// Reads the descriptor to its end and closes it; one trailing line end
// ("\n" or "\r\n") is dropped.
ksef2api::Result<std::string> ReadSecretFromFd(int fd);

// Where one secret comes from: at most one of the three may be given.
struct SecretSource
{
  std::optional<std::string> Direct; // the plain option (-p)
  std::string EnvName;               // --...-env NAME
  std::optional<int> Fd;             // --...-fd N
};

// The secret, or nullopt when no source was given. optionName names the
// plain option in the message for two sources at once.
ksef2api::Result<std::optional<std::string>> ResolveSecret(const SecretSource &source,
                                                           const std::string &optionName);

// The XAdES mode of "login": the key useXAdES as a truth value when the
// configuration holds it, else true.
bool LoginUsesXAdES(const ConfigEnv &config);

// The signing strategy of "login" from its options -w, -c, -e with -k, the
// PIN (-p or its sources, else the PIN setting) and the XAdES mode. The
// error NoSigningStrategy means only that no key material was named.
Result<std::unique_ptr<SigningStrategy>>
LoginSigningStrategy(const RunState &state, std::shared_ptr<CertificateStore> store = nullptr);

} // namespace govlink
