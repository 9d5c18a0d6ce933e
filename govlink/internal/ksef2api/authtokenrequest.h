#pragma once

// The authentication request that the login signs: the XML element
// AuthTokenRequest of the service's authentication-token schema 2.0.

#include <string>
#include <string_view>

namespace ksef2api {

inline constexpr std::string_view AuthTokenNamespace = "http://ksef.mf.gov.pl/auth/token/2.0";

struct AuthContextIdentifier
{
  std::string Nip;
};

struct AuthTokenRequest
{
  std::string XMLNS = std::string(AuthTokenNamespace);
  std::string Challenge;
  AuthContextIdentifier ContextIdentifier;
  std::string SubjectIdentifierType = "certificateSubject";
  // The ds:Signature element as written by the signature module; the
  // element is left out while this is empty.
  std::string Signature;

  // Compact form: no XML declaration, no whitespace between elements, the
  // signature as the root's last child.
  std::string Marshal() const;
  // The same with elements indented by two blanks (for signing by hand).
  std::string MarshalIndent() const;
};

} // namespace ksef2api
