#pragma once

#include "internal/ksef2api/cryptocipher.h"
#include "internal/ksef2api/errors.h"

#include <expected>
#include <string>

// The 32-byte local data key that encrypts govlink's token and session files.
// It lives in the user's Secret Service, never on disk, and is created once
// and never replaced.
namespace ksef2api {

inline constexpr const char *EncKeyService = "tervane-govlink";
inline constexpr const char *EncKeyUser = "encryption-key";
inline constexpr std::size_t EncKeySize = 32;

// Creates the key when none is stored (32 bytes from the system's random
// source). An existing key is left as it is. Returns "AES random key creation
// error, %v" when the random source fails. A failing Secret Service ends the
// program (see CredentialStoreFailure).
std::expected<void, Error> InitEncryption();

// True when the key can be read; any failure, "not found" included, is false.
// The key's length is not examined.
bool CheckIsEncKeyInitialized();

// The stored key, afresh from the Secret Service on every call (nothing is
// cached). A key of another length than 32 bytes is returned as it is, so that
// making the cipher fails. A missing key or a failing Secret Service ends the
// program (see CredentialStoreFailure).
Bytes LoadEncryptionKey();

// What a failing Secret Service does: one line "FATAL: <the store's error>"
// on standard error and exit code 1, at once. The run writes no result file
// because it never reaches the end where that file is written.
[[noreturn]] void CredentialStoreFailure(const std::string &storeError);

} // namespace ksef2api
