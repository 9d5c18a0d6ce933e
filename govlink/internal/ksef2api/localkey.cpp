#include "internal/ksef2api/localkey.h"

#include "common/secretstore.h"
#include "internal/ksef2api/jsonenc.h"

#include <openssl/crypto.h>

#include <cstdio>
#include <cstdlib>

namespace ksef2api {

namespace {

constexpr const char *EncKeyLabel = "govlink local data key";

// The Secret Service holds text, so the key bytes are kept as their standard
// Base64 text (44 characters for 32 bytes).
std::expected<std::optional<std::string>, std::string> LookupKeyText()
{
  return kwsecret::Lookup(EncKeyService, EncKeyUser);
}

} // namespace

void CredentialStoreFailure(const std::string &storeError)
{
  // Output already printed is kept; then the process ends without running
  // exit handlers or static destructors, which could meet the Secret Service
  // client's own thread half-way.
  std::fflush(stdout);
  std::fprintf(stderr, "FATAL: %s\n", storeError.c_str());
  std::fflush(nullptr);
  std::_Exit(1);
}

std::expected<void, Error> InitEncryption()
{
  auto existing = LookupKeyText();
  if (!existing)
    CredentialStoreFailure(existing.error());
  if (existing->has_value())
    return {}; // never replaced: files encrypted under it would be lost

  auto key = RandomBytes(EncKeySize);
  if (!key)
    return Fail("AES random key creation error, " + key.error());
  std::string text = Base64Encode(*key);
  OPENSSL_cleanse(key->data(), key->size());
  auto stored = kwsecret::Store(EncKeyService, EncKeyUser, EncKeyLabel, text);
  OPENSSL_cleanse(text.data(), text.size());
  if (!stored)
    CredentialStoreFailure(stored.error());
  return {};
}

bool CheckIsEncKeyInitialized()
{
  auto found = LookupKeyText();
  return found && found->has_value();
}

Bytes LoadEncryptionKey()
{
  auto found = LookupKeyText();
  if (!found)
    CredentialStoreFailure(found.error());
  if (!found->has_value())
    CredentialStoreFailure(std::string("secret service: no local data key stored (service \"") +
                           EncKeyService + "\", user \"" + EncKeyUser + "\")");
  auto key = Base64Decode(**found);
  OPENSSL_cleanse((*found)->data(), (*found)->size());
  if (!key)
    CredentialStoreFailure("secret service: the stored local data key is damaged: " +
                           key.error().Message());
  return std::move(*key);
}

} // namespace ksef2api
