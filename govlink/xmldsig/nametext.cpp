/*
 * Writes distinguished names as text in two orders. NameText groups attributes by type in the
 * order of the known table and puts the remaining ones after them, while RFC2253NameText keeps the
 * sets of the name and walks them backwards. Both share Escape, ShortName and HexForm, and the
 * X509_NAME overloads go through ParseName first.
 */
#include "xmldsig/nametext.h"

#include <fmt/format.h>

#include <algorithm>
#include <cstring>
#include <iterator>
#include <vector>

namespace xmldsig {

namespace {

// RFC 4514 escaping of one value.
std::string Escape(const std::string &v)
{
  std::string out;
  for (std::size_t i = 0; i < v.size(); ++i) {
    char c = v[i];
    bool special = std::strchr(",+\"\\<>;", c) != nullptr;
    if (special || (i == 0 && (c == '#' || c == ' ')) || (i + 1 == v.size() && c == ' '))
      out.push_back('\\');
    out.push_back(c);
  }
  return out;
}

// The attribute types written by a short name, in the order of the store's
// text.
const std::pair<const char *, const char *> known[] = {{"2.5.4.5", "SERIALNUMBER"},
                                                       {"2.5.4.3", "CN"},
                                                       {"2.5.4.11", "OU"},
                                                       {"2.5.4.10", "O"},
                                                       {"2.5.4.17", "POSTALCODE"},
                                                       {"2.5.4.9", "STREET"},
                                                       {"2.5.4.7", "L"},
                                                       {"2.5.4.8", "ST"},
                                                       {"2.5.4.6", "C"}};

const char *ShortName(const std::string &oid)
{
  for (const auto &[o, shortName] : known)
    if (oid == o)
      return shortName;
  return nullptr;
}

// Dotted OID, "=#" and the hex of the DER value.
std::string HexForm(const NameAttribute &a)
{
  std::string hex;
  // Each byte is taken as unsigned and padded to two digits, so the DER bytes 0c 02 61 62 become
  // "0c026162".
  for (unsigned char c : a.DerValue)
    hex += fmt::format("{:02x}", c);
  return a.Oid + "=#" + hex;
}

} // namespace

std::string NameText(const DistinguishedName &name)
{
  std::vector<std::string> parts;
  // The table drives the output, so its order is the order of the text and reordering it changes
  // what NameText returns. Values of one type are joined even when they come from different sets:
  // OU=A and OU=B in two sets give "OU=A+OU=B", where RFC2253NameText gives "OU=B,OU=A".
  for (const auto &[oid, shortName] : known) {
    std::vector<std::string> values;
    for (const auto &set : name)
      for (const auto &a : set)
        if (a.Oid == oid)
          values.push_back(Escape(a.Value));
    if (values.empty())
      continue;
    std::string joined;
    for (const auto &v : values)
      joined += (joined.empty() ? "" : "+") + std::string(shortName) + "=" + v;
    parts.push_back(joined);
  }
  // Other attributes, the last one of the name first.
  for (auto set = name.rbegin(); set != name.rend(); ++set)
    for (auto a = set->rbegin(); a != set->rend(); ++a) {
      // Types in the table were written by the loop above; without this test they would appear
      // twice.
      if (!ShortName(a->Oid))
        parts.push_back(HexForm(*a));
    }
  std::string out;
  for (const auto &p : parts)
    out += (out.empty() ? "" : ",") + p;
  return out;
}

std::string NameText(const X509_NAME *name)
{
  return NameText(ParseName(name));
}

std::string RFC2253NameText(const DistinguishedName &name)
{
  std::string out;
  for (auto set = name.rbegin(); set != name.rend(); ++set) {
    std::string rdn;
    for (auto a = set->rbegin(); a != set->rend(); ++a) {
      const char *shortName = ShortName(a->Oid);
      rdn += (rdn.empty() ? "" : "+") +
             (shortName ? std::string(shortName) + "=" + Escape(a->Value) : HexForm(*a));
    }
    // An empty set adds nothing, so no stray comma appears.
    if (!rdn.empty())
      out += (out.empty() ? "" : ",") + rdn;
  }
  return out;
}

std::string RFC2253NameText(const X509_NAME *name)
{
  return RFC2253NameText(ParseName(name));
}

} // namespace xmldsig
