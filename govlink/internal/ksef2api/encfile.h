#pragma once

#include "internal/ksef2api/errors.h"

#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

// Encrypted files of govlink's data folder: the whole content is the standard
// Base64 text of a fresh 16-byte IV followed by AES-256-CBC (PKCS#7) of the
// record's JSON, under the local data key of the Secret Service.
namespace ksef2api {

// Encrypts a text under the local data key with a fresh IV.
std::expected<std::string, Error> Crypt(std::string_view message);

// Decrypts an encrypted text; fewer than 32 decoded bytes (IV and one block)
// are refused with the cipher's padding error.
std::expected<std::string, Error> Decrypt(std::string_view message);

// Encrypts jsonText and writes it to fileName with mode 0600, atomically
// (a temporary file beside it, then a rename). Errors: "encrypt error: %v",
// "write error: %v".
std::expected<void, Error> StoreEncryptedText(const std::filesystem::path &fileName,
                                              std::string_view jsonText);

// Reads and decrypts fileName. A file that is missing or cannot be reached is
// "stored data does not exist: %v" and the key is not read then; otherwise
// "read error: %v" or "decrypt error: %v".
std::expected<std::string, Error> LoadEncryptedText(const std::filesystem::path &fileName);

} // namespace ksef2api
