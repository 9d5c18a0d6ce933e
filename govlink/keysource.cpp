/*
 * Fetches secrets from an option, an environment variable or a file descriptor, and gathers what
 * login needs to sign. ResolveSecret accepts at most one source and passes the work to the
 * matching reader. Both readers consume their source, so a secret can be read from it once and the
 * caller must keep the result. LoginSigningStrategy combines the login options, the PIN and the
 * XAdES setting.
 */
#include "keysource.h"

#include "app.h"
#include "configenv.h"

#include <fmt/format.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

namespace govlink {

using ksef2api::Fail;

ksef2api::Result<std::string> ReadSecretFromEnv(const std::string &name)
{
  const char *value = name.empty() ? nullptr : std::getenv(name.c_str());
  if (!value)
    return Fail(fmt::format("environment variable {} is not set", name));
  // Copied before the variable is removed, because getenv returns a pointer into the environment
  // itself.
  std::string secret = value;
  ::unsetenv(name.c_str());
  return secret;
}

ksef2api::Result<std::string> ReadSecretFromFd(int fd)
{
  if (fd < 0)
    return Fail(fmt::format("invalid file descriptor {}", fd));
  std::string secret;
  char buf[4096];
  for (;;) {
    ssize_t n = ::read(fd, buf, sizeof buf);
    // A signal may interrupt the read before any data arrives; that is no failure, so it is tried
    // again.
    if (n < 0 && errno == EINTR)
      continue;
    if (n < 0) {
      // Saved first, since close may overwrite errno before the message is built.
      int err = errno;
      ::close(fd);
      return Fail(fmt::format("reading file descriptor {}: {}", fd, std::strerror(err)));
    }
    if (n == 0)
      break;
    secret.append(buf, static_cast<size_t>(n));
  }
  ::close(fd);
  // Only one line end goes: "1234\r\n" gives "1234", but "1234\n\n" keeps one "\n". A final "\r"
  // without "\n" stays as part of the secret.
  if (!secret.empty() && secret.back() == '\n') {
    secret.pop_back();
    if (!secret.empty() && secret.back() == '\r')
      secret.pop_back();
  }
  return secret;
}

ksef2api::Result<std::optional<std::string>> ResolveSecret(const SecretSource &source,
                                                           const std::string &optionName)
{
  // Direct and Fd count when they hold a value, so an empty direct secret and descriptor 0 are
  // both given sources. EnvName counts only when it is not empty.
  int given = (source.Direct ? 1 : 0) + (source.EnvName.empty() ? 0 : 1) + (source.Fd ? 1 : 0);
  if (given > 1)
    return Fail(fmt::format("give {0} only once: {0}, {0}-env or {0}-fd", optionName));
  if (source.Direct)
    return source.Direct;
  if (!source.EnvName.empty()) {
    auto v = ReadSecretFromEnv(source.EnvName);
    if (!v)
      return std::unexpected(v.error());
    return std::optional<std::string>(std::move(*v));
  }
  if (source.Fd) {
    auto v = ReadSecretFromFd(*source.Fd);
    if (!v)
      return std::unexpected(v.error());
    return std::optional<std::string>(std::move(*v));
  }
  return std::optional<std::string>();
}

bool LoginUsesXAdES(const ConfigEnv &config)
{
  return config.GetBool(cfgkey::UseXAdES, true);
}

Result<std::unique_ptr<SigningStrategy>>
LoginSigningStrategy(const RunState &state, std::shared_ptr<CertificateStore> store)
{
  // Stands in when state has no options, so the call below sees default values; static, so the
  // reference stays valid.
  static const LoginOptions none;
  const LoginOptions &o = state.Options ? state.Options->Login : none;
  return resolveSigningStrategy(o.Pkcs12CertPath, o.PemCert, o.PemKey, o.WindowsThumb,
                                LoginPin(state), LoginUsesXAdES(state.Config), std::move(store));
}

} // namespace govlink
