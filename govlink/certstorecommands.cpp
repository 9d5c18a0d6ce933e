/*
 * Runs the three commands that work on the environment's certificate store: install, uninstall and
 * list. Each opens the store from the run state, makes one store call, and on success prints a
 * line and sets the JSON status to "ok". On failure it returns the error wrapped in the name of
 * the failed step and leaves the status alone. Installing first brings its input, whichever form
 * it has, to PKCS#12 bytes in memory, so there is a single import path.
 */
#include "certstorecommands.h"

#include "app.h"
#include "certstore.h"
#include "signxml.h"

#include <fmt/format.h>

#include <cctype>

namespace govlink {

using ksef2api::Fail;

ksef2api::Status installCertificateCommand(RunState &state)
{
  const InstallCertOptions &o = state.Options->InstallCert;
  const std::string &password = o.Pin; // from -p or its sources

  std::vector<uint8_t> data;
  // A PKCS#12 path wins over PEM paths given along with it. The PEM form needs both files:
  // --pemcert alone ends in the error of the last branch, before the store is opened.
  if (!o.Pkcs12.empty()) {
    auto bytes = xmldsig::ReadFileBytes(o.Pkcs12);
    if (!bytes)
      return Fail(bytes.error().Wrap("loading P12"));
    data = std::move(*bytes);
  } else if (!o.PemCert.empty() && !o.PemKey.empty()) {
    auto cert = xmldsig::ReadFileBytes(o.PemCert);
    if (!cert)
      return Fail(cert.error().Wrap("loading PEM cert"));
    auto key = xmldsig::ReadFileBytes(o.PemKey);
    if (!key)
      return Fail(key.error().Wrap("loading PEM key"));
    auto p12 = convertPEMtoPKCS12(*cert, *key, password);
    if (!p12)
      return Fail(p12.error().Wrap("converting PEM to PKCS12"));
    data = std::move(*p12);
  } else {
    return Fail("provide either --pkcs12 or both --pemcert and --pemkey");
  }
  if (o.UserProtected)
    PrintLine("WARNING: -u has no effect here: the key is kept encrypted under the local data key "
              "and the login uses it without asking");
  if (auto r = OpenCertStore(state)->ImportPFXToSystemStore(data, password); !r)
    return Fail(r.error().Wrap("importing into Windows store"));
  PrintLine("Certificate successfully installed into Windows Certificate Store.");
  state.OutputJson.Status = "ok";
  return {};
}

ksef2api::Status uninstallCertificateCommand(RunState &state)
{
  const std::string &given = state.Options->UninstallCert.Thumbprint;
  if (given.find_first_not_of(" \t\r\n") == std::string::npos)
    return Fail("provide --thumbprint of the certificate to uninstall");
  if (auto r = OpenCertStore(state)->UninstallCertFromSystemStore(given); !r)
    return Fail(r.error().Wrap("uninstalling certificate"));
  // The store was passed the text as given; this upper-case copy serves the message alone.
  std::string upper = given;
  for (char &c : upper)
    c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  PrintLine(fmt::format(
      "Certificate with thumbprint {} successfully removed from Windows Certificate Store.",
      upper));
  state.OutputJson.Status = "ok";
  return {};
}

ksef2api::Status listWindowsCertificatesCommand(RunState &state)
{
  auto list = OpenCertStore(state)->ListCertificatesInSystemStore();
  if (!list)
    return Fail(list.error().Wrap("listing windows certificates"));
  std::vector<StoreListingEntry> entries = *list;
  // The callback holds its own copy of the entries, so it does not depend on this function's
  // locals when it runs. An empty store gives an empty array, TotalShown 0 and status "ok".
  state.OutputJson.SetValue("Certificates", [entries](ksef2api::JsonWriter &w) {
    w.BeginArray();
    for (const StoreListingEntry &e : entries) {
      w.BeginObject();
      w.Key("Name");
      w.String(e.Name);
      w.Key("CertificateSerialNumber");
      w.String(e.CertificateSerialNumber);
      w.Key("CommonName");
      w.String(e.CommonName);
      w.Key("Issuer");
      w.String(e.Issuer);
      w.Key("Thumbprint");
      w.String(e.Thumbprint);
      w.Key("ValidFrom");
      w.String(e.ValidFrom);
      w.Key("ValidTo");
      w.String(e.ValidTo);
      w.Key("SubjectIdentifier");
      w.BeginObject();
      w.Key("Type");
      w.String("CN");
      w.Key("Value");
      w.String(e.CommonName);
      w.EndObject();
      w.EndObject();
    }
    w.EndArray();
  });
  state.OutputJson.SetInt("TotalShown", static_cast<std::int64_t>(entries.size()));
  state.OutputJson.Status = "ok";
  PrintLine(fmt::format("Listed {} certificates from Windows Certificate Store.", entries.size()));
  return {};
}

} // namespace govlink
