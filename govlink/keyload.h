#pragma once

// Reading PEM blocks and private keys in the forms the signing accepts:
// PKCS#1, SEC 1, PKCS#8, encrypted PKCS#8 and legacy encrypted PEM.

#include "internal/ksef2api/errors.h"
#include "xmldsig/certificates.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace govlink {

using ksef2api::Error;
using ksef2api::Result;
using ksef2api::Status;

struct PemBlock
{
  std::string Type;    // "CERTIFICATE", "RSA PRIVATE KEY", ...
  std::string Headers; // "Proc-Type: ...\nDEK-Info: ...\n" or empty
  std::vector<uint8_t> Bytes;

  // Legacy PEM encryption (a "DEK-Info" header).
  bool Encrypted() const;
};

// The first PEM block of the data, text before it skipped.
std::optional<PemBlock> FirstPemBlock(std::span<const uint8_t> data);

// Decrypts a block with a "DEK-Info" header.
Result<std::vector<uint8_t>> DecryptPemBlock(const PemBlock &block, const std::string &password);

// Key parsers over DER bytes; each accepts only its own structure.
Result<xmldsig::PKey> ParsePkcs1Key(std::span<const uint8_t> der);
Result<xmldsig::PKey> ParseSec1Key(std::span<const uint8_t> der);
Result<xmldsig::PKey> ParsePkcs8Key(std::span<const uint8_t> der);
Result<xmldsig::PKey> ParseEncryptedPkcs8Key(std::span<const uint8_t> der,
                                             const std::string &password);

} // namespace govlink
