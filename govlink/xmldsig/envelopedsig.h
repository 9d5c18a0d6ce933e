#pragma once

// Plain enveloped XML-DSig signature (no qualifying properties) in
// Canonical XML 1.1, appended as the last child of the document's root.

#include "xmldsig/certificates.h"

#include <string>
#include <string_view>

namespace xmldsig {

// Signs the root element of document with key (RSA or ECDSA) and returns the
// signed document as text without an XML declaration. The certificate is
// carried in ds:KeyInfo.
Result<std::string> SignEnveloped(std::string_view document, EVP_PKEY *key, const X509 *cert);

} // namespace xmldsig
