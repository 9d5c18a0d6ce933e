#include "internal/ksef2api/envservice.h"

#include <filesystem>
#include <system_error>

namespace ksef2api {

namespace {

Status MakeFolder(const std::filesystem::path &dir)
{
  std::error_code ec;
  std::filesystem::create_directories(dir, ec);
  if (ec)
    return Fail(Errorf("mkdir {}: {}", dir.string(), ec.message()));
  if (!std::filesystem::is_directory(dir, ec))
    return Fail(Errorf("mkdir {}: not a directory", dir.string()));
  return {};
}

} // namespace

std::string EnvironmentUrl(const std::string &env, const ServiceSettings &s)
{
  if (env == "demo")
    return s.DemoUrl;
  if (env == "prod")
    return s.ProdUrl;
  return s.TestUrl;
}

std::string QRCodeBaseUrl(const std::string &env, const ServiceSettings &s)
{
  if (env == "demo")
    return s.DemoQrUrl;
  if (env == "prod")
    return s.ProdQrUrl;
  return s.TestQrUrl;
}

Result<std::unique_ptr<KsefService>> NewKsef(const std::string &env, const std::string &identifier,
                                             const std::string &pathToPublicKey_sym,
                                             const std::string &pathToPublicKey_tok,
                                             const std::string &appConfigPath,
                                             const ServiceSettings &settings)
{
  std::unique_ptr<KsefService> k(new KsefService());
  k->env = env;
  k->envUrl = EnvironmentUrl(env, settings);
  k->settings = settings;
  k->identifier = {"Nip", identifier};
  k->pathToPublicKey_sym = pathToPublicKey_sym;
  k->pathToPublicKey_tok = pathToPublicKey_tok;
  k->pathToAppConfig = appConfigPath;

  std::filesystem::path base(appConfigPath);
  k->pathToTokens = (base / "tokens" / env).string();
  if (auto r = MakeFolder(k->pathToTokens); !r)
    return Fail(r.error().Wrap("creating directory for tokens failed"));
  k->pathToCerts = (base / "certs" / env).string();
  if (auto r = MakeFolder(k->pathToCerts); !r)
    return Fail(r.error().Wrap("creating directory for certificates failed"));
  return k;
}

} // namespace ksef2api

namespace ksef2api {

// Until the REST client is part of the build these calls fail openly.
Status KsefService::DownloadPublicKeys()
{
  return Fail(Error("no REST client in this build").Wrap("retrieving public keys failed"));
}

Status KsefService::DownloadXSD(const std::string &)
{
  return Fail(Error("no HTTP client in this build").Wrap("downloading XSD failed with error"));
}

} // namespace ksef2api
