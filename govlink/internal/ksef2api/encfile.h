#pragma once

#include "internal/ksef2api/errors.h"
#include "internal/ksef2api/records_json.h"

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

// Stores a record (TokenInfo, SessionData) as its compact JSON, encrypted.
// Errors: "JSON marshal error: %v", then those of StoreEncryptedText.
template <WireRecord T>
std::expected<void, Error> StoreEncrypted(const std::filesystem::path &fileName, const T &data)
{
  auto json = Marshal(data);
  if (!json)
    return Fail(json.error().Wrap("JSON marshal error"));
  return StoreEncryptedText(fileName, *json);
}

// A loaded record with the load's error, if any. After a failure Record is
// empty, except for JSON that decodes only in part: then it holds what was
// read before the failing field.
template <class T> struct Loaded
{
  T Record{};
  std::optional<Error> Err;
  explicit operator bool() const { return !Err; }
};

// Loads a record stored by StoreEncrypted. Errors: those of LoadEncryptedText,
// then "JSON unmarshal error: %v". Unknown keys are ignored, missing ones stay
// empty.
template <WireRecord T> Loaded<T> LoadEncrypted(const std::filesystem::path &fileName)
{
  Loaded<T> out;
  auto text = LoadEncryptedText(fileName);
  if (!text) {
    out.Err = text.error();
    return out;
  }
  auto json = ParseJson(*text);
  if (!json) {
    out.Err = json.error().Wrap("JSON unmarshal error");
    return out;
  }
  DecodeContext c;
  c.AllowMissing = true; // a file of an older version may lack a newer key
  if (!json->is_null())
    DecodeValue(*json, out.Record, c);
  if (c.Err)
    out.Err = c.Err->Wrap("JSON unmarshal error");
  return out;
}

} // namespace ksef2api
