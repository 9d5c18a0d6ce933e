/*
 * Writes the login request as XML text, with one routine behind both the compact and the indented
 * form so that their elements and order cannot drift apart. Field values are escaped on the way
 * out, while the signature goes in as finished markup.
 */
#include "internal/ksef2api/authtokenrequest.h"

namespace ksef2api {

namespace {

// An XML parser turns a raw carriage return into a line feed, and a raw line feed or tab inside an
// attribute into a blank; writing them as character references preserves them.
std::string Escape(std::string_view text, bool attribute)
{
  std::string out;
  for (char c : text) {
    switch (c) {
    case '&':
      out += "&amp;";
      break;
    case '<':
      out += "&lt;";
      break;
    case '>':
      out += attribute ? ">" : "&gt;";
      break;
    case '"':
      out += attribute ? "&quot;" : "\"";
      break;
    case '\r':
      out += "&#xD;";
      break;
    case '\n':
      out += attribute ? "&#xA;" : "\n";
      break;
    case '\t':
      out += attribute ? "&#x9;" : "\t";
      break;
    default:
      out += c;
    }
  }
  return out;
}

std::string Write(const AuthTokenRequest &r, bool indent)
{
  const char *nl = indent ? "\n" : "";
  std::string in1 = indent ? "  " : "", in2 = indent ? "    " : "";
  std::string out = "<AuthTokenRequest xmlns=\"" + Escape(r.XMLNS, true) + "\">" + nl;
  out += in1 + "<Challenge>" + Escape(r.Challenge, false) + "</Challenge>" + nl;
  out += in1 + "<ContextIdentifier>" + nl;
  out += in2 + "<Nip>" + Escape(r.ContextIdentifier.Nip, false) + "</Nip>" + nl;
  out += in1 + "</ContextIdentifier>" + nl;
  out += in1 + "<SubjectIdentifierType>" + Escape(r.SubjectIdentifierType, false) +
         "</SubjectIdentifierType>" + nl;
  // Not escaped, since it is already an element. Indentation reaches only its first line.
  if (!r.Signature.empty())
    out += in1 + r.Signature + nl;
  out += "</AuthTokenRequest>";
  return out;
}

} // namespace

std::string AuthTokenRequest::Marshal() const
{
  return Write(*this, false);
}

std::string AuthTokenRequest::MarshalIndent() const
{
  return Write(*this, true);
}

} // namespace ksef2api
