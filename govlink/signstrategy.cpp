/*
 * Signs the login request with a key from a PKCS#12 file, a PEM pair or the certificate store.
 * resolveSigningStrategy picks one strategy from the settings given, and its Sign then calls the
 * matching signer. The files and the store are first used in Sign, so a wrong path or PIN shows up
 * there and not when the strategy is chosen.
 */
#include "signstrategy.h"

#include "signxml.h"

#include <iostream>

namespace govlink {

using ksef2api::Fail;

Result<std::string> PKCS12SigningStrategy::Sign(ksef2api::AuthTokenRequest &request)
{
  return UseXAdES ? signXMLWithXAdESFromP12(request, Path, Pin) : signXML(request, Path, Pin);
}

Result<std::string> PEMSigningStrategy::Sign(ksef2api::AuthTokenRequest &request)
{
  return UseXAdES ? signXMLWithXAdESFromPEM(request, CertPath, KeyPath, Pin)
                  : signXMLWithPEM(request, CertPath, KeyPath, Pin, std::cout);
}

Result<std::string> WindowsCertSigningStrategy::Sign(ksef2api::AuthTokenRequest &request)
{
  if (!Store)
    return Fail(ksef2api::Error("certificate store is not available").Wrap("finding certificate"));
  // The certificate (and its context) lives to the end of this call; the
  // signer is closed before it.
  auto found = Store->findCertificateByThumbprint(Thumbprint);
  if (!found)
    return std::unexpected(found.error().Wrap("finding certificate"));
  auto signer = Store->GetSignerFromCertificateContext(*found);
  if (!signer)
    return std::unexpected(signer.error().Wrap("getting signer for certificate"));
  // Closes the signer on every way out, errors included. Being declared after found, it is
  // destroyed first, while the certificate still exists.
  struct CloseAtEnd
  {
    std::shared_ptr<StoreSigner> S;
    ~CloseAtEnd()
    {
      if (S)
        S->Close();
    }
  } closer{*signer};

  if (!UseXAdES)
    return Fail("only XAdES signing is supported for Windows Certificate Store");
  return signXMLWithXAdESFromSignerUsingCertBytes(request, *signer, found->Der);
}

// The first match wins: a thumbprint goes before a PKCS#12 file, and that before a PEM pair. The
// PIN is not handed to the store strategy.
Result<std::unique_ptr<SigningStrategy>>
resolveSigningStrategy(const std::string &pkcs12Path, const std::string &pemCertPath,
                       const std::string &pemKeyPath, const std::string &thumbprint,
                       const std::string &pin, bool useXAdES,
                       std::shared_ptr<CertificateStore> store)
{
  if (!thumbprint.empty()) {
    auto s = std::make_unique<WindowsCertSigningStrategy>();
    s->Thumbprint = thumbprint;
    s->UseXAdES = useXAdES;
    s->Store = std::move(store);
    return s;
  }
  if (!pkcs12Path.empty()) {
    auto s = std::make_unique<PKCS12SigningStrategy>();
    s->Path = pkcs12Path;
    s->Pin = pin;
    s->UseXAdES = useXAdES;
    return s;
  }
  // Both paths are needed; a certificate without its key falls through to the error below.
  if (!pemCertPath.empty() && !pemKeyPath.empty()) {
    auto s = std::make_unique<PEMSigningStrategy>();
    s->CertPath = pemCertPath;
    s->KeyPath = pemKeyPath;
    s->Pin = pin;
    s->UseXAdES = useXAdES;
    return s;
  }
  // SignedRequest in sessioncommands.cpp recognises this case by comparing the message with the
  // same constant, so it is returned without added text.
  return Fail(NoSigningStrategy);
}

} // namespace govlink
