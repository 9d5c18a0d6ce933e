#pragma once

#include "internal/ksef2api/jsonenc.h"
#include "internal/ksef2api/records.h"

#include <optional>
#include <string>

// Records that govlink keeps encrypted between runs (with StoreEncrypted and
// LoadEncrypted of encfile.h) in the tokens folder of the environment: the
// access and refresh tokens as TokenInfo (records.h) and the open online
// session as SessionData.
namespace ksef2api {

// The open online session. An empty ReferenceNumber means no session; the
// empty record is stored too (after a close) with a zero ValidUntil and null
// key and IV.
struct SessionData
{
  std::string ReferenceNumber;
  Time ValidUntil;
  std::optional<Bytes> SymmetricKey; // 32 bytes, the session's AES-256 key
  std::optional<Bytes> Iv;           // 16 bytes

  template <class V> void Fields(V &v)
  {
    v.Name("SessionData");
    v.Req("ReferenceNumber", ReferenceNumber);
    v.Req("ValidUntil", ValidUntil);
    v.Req("SymmetricKey", SymmetricKey);
    v.Req("Iv", Iv);
  }
  friend bool operator==(const SessionData &, const SessionData &) = default;
};

// File names in the tokens folder; nip is the context identifier.
inline std::string AccessTokenFileName(const std::string &nip)
{
  return ".access_token_" + nip;
}
inline std::string RefreshTokenFileName(const std::string &nip)
{
  return ".refresh_token_" + nip;
}
inline std::string SessionDataFileName(const std::string &nip)
{
  return ".session_data_" + nip;
}

} // namespace ksef2api
