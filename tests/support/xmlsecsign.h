#pragma once

// An authentication request signed by another program, as a user would:
// xmlsec1 fills an enveloped signature template with a PEM key and
// certificate.

#include "support/testenv.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace kwtest {

// Signs request into out; the template is written beside out.
inline void SignWithXmlsec1(const std::filesystem::path &request, const std::filesystem::path &key,
                            const std::filesystem::path &cert, const std::filesystem::path &out)
{
  std::string xml = ReadFile(request);
  const size_t at = xml.rfind("</AuthTokenRequest>");
  ASSERT_NE(at, std::string::npos) << xml;
  xml.insert(at,
             "<ds:Signature xmlns:ds=\"http://www.w3.org/2000/09/xmldsig#\"><ds:SignedInfo>"
             "<ds:CanonicalizationMethod Algorithm=\"http://www.w3.org/2001/10/xml-exc-c14n#\"/>"
             "<ds:SignatureMethod "
             "Algorithm=\"http://www.w3.org/2001/04/xmldsig-more#rsa-sha256\"/>"
             "<ds:Reference URI=\"\"><ds:Transforms><ds:Transform "
             "Algorithm=\"http://www.w3.org/2000/09/xmldsig#enveloped-signature\"/>"
             "</ds:Transforms><ds:DigestMethod "
             "Algorithm=\"http://www.w3.org/2001/04/xmlenc#sha256\"/><ds:DigestValue/>"
             "</ds:Reference></ds:SignedInfo><ds:SignatureValue/><ds:KeyInfo><ds:X509Data/>"
             "</ds:KeyInfo></ds:Signature>");
  const std::filesystem::path tmpl = out.parent_path() / (out.filename().string() + ".template");
  WriteFile(tmpl, xml);
  auto r = RunProcess({"xmlsec1", "--sign", "--privkey-pem", key.string() + "," + cert.string(),
                       "--output", out.string(), tmpl.string()});
  ASSERT_EQ(r.ExitCode, 0) << r.Output;
}

} // namespace kwtest
