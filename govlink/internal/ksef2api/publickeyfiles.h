#pragma once

#include "internal/ksef2api/errors.h"
#include "internal/ksef2api/records.h"

#include <cstdint>
#include <string>
#include <vector>

namespace ksef2api {

// Picks, per usage, the certificate whose own not-after is latest (the first
// on a tie) and writes its public key as "PUBLIC KEY" PEM to the path and the
// certificate as PEM beside it (CertificatePathFor). An empty path or a usage
// without certificate writes nothing.
Status SavePublicKeys(const std::vector<PublicKeyCertificate> &entries, const std::string &symPath,
                      const std::string &tokPath);

// "<path without extension>.crt"; the extension starts at the last "." after
// the last "/" or "\".
std::string CertificatePathFor(const std::string &keyPath);

// Whether the certificate stored beside the key (CertificatePathFor) has
// passed its not-after; false when there is none or it cannot be read.
bool StoredKeyCertificateExpired(const std::string &keyPath);

} // namespace ksef2api
