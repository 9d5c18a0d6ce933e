/*
 * Picks the addresses of an environment, builds the service object of a run and carries out the
 * downloads of the public key certificates and the FA(3) schema. NewKsef checks the address, makes
 * the folders and only then creates the HTTP doer and the client, so an object it returns has
 * both. DownloadPublicKeys goes through the client; DownloadXSD uses the doer directly, as the
 * schema has an address of its own, and leaves the writing to saveResponseToFile.
 */
#include "internal/ksef2api/envservice.h"

#include "internal/ksef2api/publickeyfiles.h"
#include "internal/ksef2api/schemafa3.h"
#include "internal/ksef2api/servicetext.h"

#include "common/atomicfile.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace ksef2api {

namespace {

// A folder that already exists is no error, so this can run at every start. The second test makes
// sure that what stands at the path really is a folder.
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
  // The match is exact: "Prod" or an empty name falls through to the test address.
  if (env == "demo")
    return s.DemoUrl;
  if (env == "prod")
    return s.ProdUrl;
  return s.TestUrl;
}

// Must map the names just as EnvironmentUrl does, or the QR links would belong to another
// environment than the service calls.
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
  // The constructor is private and open to NewKsef only as a friend, which std::make_unique is
  // not.
  std::unique_ptr<KsefService> k(new KsefService());
  k->env = env;
  k->envUrl = EnvironmentUrl(env, settings);
  k->settings = settings;
  k->identifier = {"Nip", identifier};
  k->pathToPublicKey_sym = pathToPublicKey_sym;
  k->pathToPublicKey_tok = pathToPublicKey_tok;
  k->pathToAppConfig = appConfigPath;

  // Tokens and invoices travel to this address: never without TLS.
  auto address = Url::Parse(k->envUrl);
  if (!address)
    return Fail(address.error().Wrap("invalid KSeF service address"));
  // Tested before any folder is made, so a refused address leaves nothing on disk.
  if (address->Scheme != "https")
    return Fail(Errorf("the KSeF service address must use https: {}", k->envUrl));

  std::filesystem::path base(appConfigPath);
  // With "/data" and "demo" this is "/data/tokens/demo": a folder for each environment keeps their
  // tokens apart.
  k->pathToTokens = (base / "tokens" / env).string();
  if (auto r = MakeFolder(k->pathToTokens); !r)
    return Fail(r.error().Wrap("creating directory for tokens failed"));
  k->pathToCerts = (base / "certs" / env).string();
  if (auto r = MakeFolder(k->pathToCerts); !r)
    return Fail(r.error().Wrap("creating directory for certificates failed"));

  HttpSettings http;
  http.CaFile = settings.CaFile;
  // Kept in the object as well as given to the client, so that DownloadXSD works with the same
  // CaFile setting.
  k->doer = NewHttpsDoer(http);
  auto client = NewClientWithResponses(k->envUrl, {WithHTTPClient(k->doer)});
  if (!client)
    return Fail(client.error());
  k->client = std::move(*client);
  return k;
}

} // namespace ksef2api

namespace ksef2api {

Status KsefService::DownloadPublicKeys()
{
  auto r = client->GetSecurityPublicKeyCertificatesWithResponse(Context::Background());
  if (!r)
    return Fail(r.error().Wrap("retrieving public keys failed"));
  if (r->StatusCode() >= 400)
    return Fail(Errorf("retrieving public keys failed with status code {} and response {}",
                       r->StatusCode(), ExceptionText(*r)));
  // Also catches an answer below 400 that brought no list, so SavePublicKeys is not called with an
  // empty one.
  if (!r->JSON200 || r->JSON200->empty())
    return Fail("no public key certificates returned by API");
  return SavePublicKeys(*r->JSON200, pathToPublicKey_sym, pathToPublicKey_tok);
}

// The schema comes only over https and is kept only when it is byte for byte
// the official one shipped with the program; anything else writes nothing.
Status KsefService::DownloadXSD(const std::string &path)
{
  auto url = Url::Parse(settings.XsdUrl);
  if (!url)
    return Fail(url.error().Wrap("downloading XSD failed with error"));
  if (url->Scheme != "https")
    return Fail(Errorf("downloading XSD failed with error: the schema address must use https: {}",
                       settings.XsdUrl));
  HttpRequest req;
  req.Method = "GET";
  req.URL = *url;
  req.Ctx = Context::Background();
  auto resp = doer->Do(req);
  if (!resp)
    return Fail(resp.error().Wrap("downloading XSD failed with error"));
  // Stricter than saveResponseToFile, which takes the whole 2xx range: a 206 with part of the
  // schema stops here.
  if (resp->StatusCode != 200)
    return Fail(Errorf("downloading XSD failed with status code {}", resp->StatusCode));
  std::string got = Sha256Hex(resp->Body);
  std::string want = Sha256Hex(ShippedFa3Schema());
  // A schema changed by its publisher is refused too, until the shipped copy is replaced; the
  // message shows both digests to tell the two apart.
  if (got != want)
    return Fail(Errorf("downloading XSD failed with error: the schema received (SHA-256 {}) is not "
                       "the official FA(3) schema (SHA-256 {})",
                       got, want));
  if (auto r = saveResponseToFile(&*resp, path); !r)
    return Fail(r.error().Wrap("writing XSD to file failed"));
  return {};
}

Status saveResponseToFile(const HttpResponse *resp, const std::string &path)
{
  if (!resp)
    return Fail("resp is nil");
  if (resp->StatusCode < 200 || resp->StatusCode > 299)
    return Fail(Errorf("http error: {}: {}", resp->Status, resp->Body));
  std::filesystem::path parent = std::filesystem::path(path).parent_path();
  // "fa3.xsd" has an empty parent and "./fa3.xsd" has ".": both mean the current folder, which
  // needs no making.
  if (!parent.empty() && parent != ".") {
    std::error_code ec;
    std::filesystem::create_directories(parent, ec);
    if (ec)
      return Fail(Errorf("mkdir failed: mkdir {}: {}", parent.string(), ec.message()));
  }
  // Readable by other users, unlike the 0600 of the encrypted records.
  if (auto r = kwfile::WriteAtomically(path, resp->Body, 0644); !r) {
    const kwfile::WriteError &e = r.error();
    if (e.Op == "create")
      return Fail(Errorf("create file failed: open {}: {}", e.Path.string(), e.Reason()));
    return Fail(Errorf("write failed: {}", e.Text()));
  }
  return {};
}

} // namespace ksef2api
