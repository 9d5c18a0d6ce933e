#pragma once

// Enveloped XML-DSig signature with optional XAdES 1.3.2 signed properties.
// Sign() returns the ds:Signature record; the caller places it as the last
// child of the document's root and serialises it with the document.

#include "xmldsig/c14n.h"
#include "xmldsig/certificates.h"
#include "xmldsig/timestamp.h"

#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace xmldsig {

inline constexpr std::string_view AlgExcC14N = "http://www.w3.org/2001/10/xml-exc-c14n#";
inline constexpr std::string_view AlgC14N11 = "http://www.w3.org/2006/12/xml-c14n11";
inline constexpr std::string_view AlgEnveloped =
    "http://www.w3.org/2000/09/xmldsig#enveloped-signature";
inline constexpr std::string_view AlgSha256 = "http://www.w3.org/2001/04/xmlenc#sha256";
inline constexpr std::string_view AlgRsaSha256 =
    "http://www.w3.org/2001/04/xmldsig-more#rsa-sha256";
inline constexpr std::string_view AlgEcdsaSha256 =
    "http://www.w3.org/2001/04/xmldsig-more#ecdsa-sha256";
inline constexpr std::string_view TypeSignedProperties =
    "http://uri.etsi.org/01903#SignedProperties";

// Appends elements and attributes to a text; no whitespace is added and
// every element gets its own end tag.
class XmlWriter
{
public:
  XmlWriter &Start(std::string_view name);
  XmlWriter &Attr(std::string_view name, std::string_view value);
  XmlWriter &Text(std::string_view text);
  XmlWriter &End();
  // <name>text</name>
  XmlWriter &Leaf(std::string_view name, std::string_view text);
  const std::string &str() const { return FOut; }

private:
  void CloseTag();
  std::string FOut;
  std::vector<std::string> FOpen;
  bool FTagOpen = false;
};

struct AlgorithmMethod
{
  std::string Algorithm;
  void Write(XmlWriter &w, std::string_view name) const;
};

struct Transforms
{
  std::vector<AlgorithmMethod> Transform;
  void Write(XmlWriter &w) const;
};

struct Reference
{
  std::string Id;   // left out when empty
  std::string Type; // left out when empty
  std::string URI;  // always written, also when empty
  xmldsig::Transforms Transforms;
  AlgorithmMethod DigestMethod;
  std::string DigestValue;
  void Write(XmlWriter &w) const;
};

struct SignedInfo
{
  AlgorithmMethod CanonicalizationMethod;
  AlgorithmMethod SignatureMethod;
  std::vector<xmldsig::Reference> Reference;
  void Write(XmlWriter &w) const;
};

struct Value
{
  std::string Id;
  std::string Text;
  void Write(XmlWriter &w) const;
};

struct X509Data
{
  std::vector<std::string> X509Certificate;
  void Write(XmlWriter &w) const;
};

struct KeyInfo
{
  std::string Id;
  xmldsig::X509Data X509Data;
  void Write(XmlWriter &w) const;
};

struct Digest
{
  AlgorithmMethod DigestMethod;
  std::string DigestValue;
  void Write(XmlWriter &w) const;
};

struct IssuerSerial
{
  std::string X509IssuerName;
  std::string X509SerialNumber;
  void Write(XmlWriter &w) const;
};

// xades:SigningCertificate holding one xades:Cert.
struct SigningCertificate
{
  Digest CertDigest;
  xmldsig::IssuerSerial IssuerSerial;
  void Write(XmlWriter &w) const;
};

struct Roles
{
  std::string ClaimedRole;
  void Write(XmlWriter &w) const;
};

struct SignerRole
{
  xmldsig::Roles ClaimedRoles;
  void Write(XmlWriter &w) const;
};

struct SignedSignatureProperties
{
  std::string SigningTime;
  xmldsig::SigningCertificate SigningCertificate;
  std::optional<xmldsig::SignerRole> SignerRole;
  void Write(XmlWriter &w) const;
};

struct SignedProperties
{
  std::string Id;
  xmldsig::SignedSignatureProperties SignedSignatureProperties;
  void Write(XmlWriter &w) const;
};

struct QualifyingProperties
{
  std::string XMLNS;
  std::string Target;
  xmldsig::SignedProperties SignedProperties;
  void Write(XmlWriter &w) const;
};

struct Object
{
  xmldsig::QualifyingProperties QualifyingProperties;
  void Write(XmlWriter &w) const;
};

struct Signature
{
  std::string XMLNS;
  std::string ID;
  std::string ElementName = "ds:Signature";
  xmldsig::SignedInfo SignedInfo;
  Value SignatureValue;
  xmldsig::KeyInfo KeyInfo;
  std::optional<xmldsig::Object> Object;

  void Write(XmlWriter &w) const;
  // The ds:Signature element as text.
  std::string Marshal() const;

  // Kept aside, never written.
  std::string ReferenceId;
};

// Serialises one record on its own.
template <class T> std::string Marshal(const T &record)
{
  XmlWriter w;
  record.Write(w);
  return w.str();
}

using XAdESSignerRole = std::string;

struct XAdESConfig
{
  XAdESSignerRole Role; // written as the claimed role when not empty
};

enum class Hash { SHA256 };

// An outside signing capability (for instance a key that never leaves a
// certificate store): it gives its public key and signs a digest.
class Signer
{
public:
  virtual ~Signer() = default;
  virtual EVP_PKEY *Public() const = 0;
  // For ECDSA the result may be DER or r||s; RSA gives PKCS#1 v1.5.
  virtual Result<std::vector<uint8_t>> Sign(std::span<const uint8_t> digest, Hash hash) = 0;
};

struct SignOptions
{
  std::string DocumentId;
  xmldsig::Namespaces Namespaces;
  std::optional<xmldsig::Certificate> Certificate;
  std::shared_ptr<xmldsig::Signer> Signer;
  std::optional<XAdESConfig> XAdES;
  xmldsig::Clock Clock;
};

using Option = std::function<Status(SignOptions &)>;

Option WithCertificate(Certificate cert);
Option WithSigner(std::shared_ptr<Signer> signer);
Option WithXAdES(XAdESConfig config);
// Replaces the clock of the signing time.
Option WithClock(Clock clock);

// Signs the document bytes; options are applied in order.
Result<Signature> Sign(std::string_view document, const std::vector<Option> &options);

} // namespace xmldsig
