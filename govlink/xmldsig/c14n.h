#pragma once

// Canonical forms and digests of the signature module.
//
// Two forms are used: the module's own form of a whole document (digest of
// the signed document) and Exclusive XML Canonicalization 1.0 without
// comments of a fragment the module wrote itself (signed properties and
// SignedInfo). A third, Canonical XML 1.1, serves the plain enveloped
// signature (envelopedsig.h).

#include "internal/ksef2api/errors.h"

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace xmldsig {

using ksef2api::Error;
using ksef2api::Result;
using ksef2api::Status;

// Prefix -> namespace URI. Nothing depends on the iteration order.
using Namespaces = std::map<std::string, std::string>;

inline constexpr std::string_view DsigNamespace = "http://www.w3.org/2000/09/xmldsig#";
inline constexpr std::string_view XadesNamespace = "http://uri.etsi.org/01903/v1.3.2#";

// One attribute as the document holds it. A prefixed namespace declaration
// has the prefix "xmlns"; the default declaration is Prefix "" Local "xmlns".
struct XmlAttr
{
  std::string Prefix;
  std::string Local;
  std::string Value;
};

// A node of the element tree that canonicalize() works on. Text holds
// decoded character data; Raw nodes (XML declaration, comments, processing
// instructions, anything outside the root element) are written back verbatim.
struct XmlNode
{
  enum class Kind { Element, Text, Raw };
  Kind NodeKind = Kind::Element;
  std::string Prefix;
  std::string Local;
  std::vector<XmlAttr> Attrs;
  std::vector<XmlNode> Children;
  std::string Text;
};

// Reads a well-formed document into nodes (top-level nodes in order).
Result<std::vector<XmlNode>> parseTree(std::string_view document);

// The module's own canonical form of a whole document.
Result<std::string> canonicalize(std::string_view document, const Namespaces &ns);

// Drops, below element, every declaration that repeats one of ns exactly.
void removeDuplicateNamespaces(XmlNode &element, const Namespaces &ns);

// The order of one element's attributes used for the root: is a before b.
bool byCanonicalAttr(const std::vector<XmlAttr> &attrs, const XmlAttr &a, const XmlAttr &b);

// Exclusive C14N 1.0 (no comments) of a fragment, after declaring ns on its
// first start tag where the text does not already hold the declaration.
Result<std::string> canonicalizeExclusiveC14N(std::string_view fragment, const Namespaces &ns);

// Base64 SHA-256 of canonicalize().
Result<std::string> digestBytes(std::string_view document, const Namespaces &ns);

// Base64 SHA-256 of the exclusive form of a serialised record; the
// declarations of ns are inserted unconditionally.
Result<std::string> digestExclusiveC14N(std::string_view serialisedRecord, const Namespaces &ns);

// Canonical XML 1.1 (no comments) of a whole document.
Result<std::string> canonicalizeC14N11(std::string_view document);

// SHA-256 of the text's bytes.
std::vector<uint8_t> makeHash(std::string_view text);

// Standard Base64 with padding, no line breaks.
std::string Base64Encode(const uint8_t *data, size_t size);
inline std::string Base64Encode(const std::vector<uint8_t> &data)
{
  return Base64Encode(data.data(), data.size());
}

// Text written with the escaping of the canonical form.
std::string EscapeText(std::string_view text);
std::string EscapeAttr(std::string_view value);

} // namespace xmldsig
