/*
 * Produces canonical forms of XML text and SHA-256 digests of them, in two ways. canonicalize
 * parses the document into XmlNode trees with TreeReader, adds namespace declarations, sorts the
 * root's attributes and writes the tree back as text. The exclusive and 1.1 forms are left to
 * libxml2 through LibxmlC14N, with declarations inserted into the text beforehand where the caller
 * passes namespaces. The two digest functions each build on one of these ways and return Base64.
 * TreeReader relies on libxml2 having accepted the document first, so parseTree is the way in.
 */
#include "xmldsig/c14n.h"

#include "xmldsig/xmlsupport.h"

#include <libxml/c14n.h>
#include <libxml/xmlIO.h>
#include <openssl/evp.h>
#include <openssl/sha.h>

#include <algorithm>

namespace xmldsig {

using ksef2api::Fail;

namespace {

// XML 1.0 line-end handling: CR LF and lone CR both become LF.
std::string NormaliseLineEnds(std::string_view in)
{
  // For example, "a\r\n\rb" becomes "a\n\nb": the pair counts as one line end and the lone CR as
  // another.
  std::string out;
  out.reserve(in.size());
  for (size_t i = 0; i < in.size(); ++i) {
    if (in[i] == '\r') {
      out += '\n';
      if (i + 1 < in.size() && in[i + 1] == '\n')
        ++i;
    } else {
      out += in[i];
    }
  }
  return out;
}

// Splits the code point into groups of six bits behind a lead byte. U+20AC takes the three-byte
// branch: 0xE0|0x2, 0x80|0x02 and 0x80|0x2C give E2 82 AC.
void AppendUtf8(std::string &out, uint32_t cp)
{
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

// Reads the exact structure of a document that libxml2 has already found
// well-formed: attribute order, declarations among attributes and the
// verbatim text of comments and processing instructions, which libxml2's
// tree does not keep.
class TreeReader
{
public:
  // Keeps only a view, so the text must outlive the reader. The nodes returned by Read own their
  // strings.
  explicit TreeReader(std::string_view text) : FText(text) {}

  // Collects everything at the top level in document order, so comments, processing instructions
  // and white space around the root are written out again unchanged.
  Result<std::vector<XmlNode>> Read()
  {
    std::vector<XmlNode> top;
    while (FPos < FText.size()) {
      if (StartsWith("<?")) {
        top.push_back(Raw(Until("?>")));
      } else if (StartsWith("<!--")) {
        top.push_back(Raw(Until("-->")));
      } else if (StartsWith("<!")) {
        return Fail("document type declarations are not supported");
      } else if (FText[FPos] == '<') {
        auto element = Element();
        if (!element)
          return std::unexpected(element.error());
        top.push_back(std::move(*element));
      } else {
        size_t end = FText.find('<', FPos);
        if (end == std::string_view::npos)
          end = FText.size();
        top.push_back(Raw(std::string(FText.substr(FPos, end - FPos))));
        FPos = end;
      }
    }
    return top;
  }

private:
  static XmlNode Raw(std::string text)
  {
    XmlNode n;
    n.NodeKind = XmlNode::Kind::Raw;
    n.Text = std::move(text);
    return n;
  }

  // substr shortens at the end of the text, so a longer s simply compares unequal there. FPos must
  // not exceed the text size, or substr throws.
  bool StartsWith(std::string_view s) const { return FText.substr(FPos, s.size()) == s; }

  // The text from here up to and including terminator.
  std::string Until(std::string_view terminator)
  {
    // Without a terminator the rest of the text is taken, so the calling loops still come to an
    // end.
    size_t end = FText.find(terminator, FPos);
    end = end == std::string_view::npos ? FText.size() : end + terminator.size();
    std::string s(FText.substr(FPos, end - FPos));
    FPos = end;
    return s;
  }

  static bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

  void SkipSpace()
  {
    while (FPos < FText.size() && IsSpace(FText[FPos]))
      ++FPos;
  }

  // Stops in front of the delimiter without consuming it; Element looks at that character next.
  std::string Name()
  {
    size_t start = FPos;
    while (FPos < FText.size() && !IsSpace(FText[FPos]) && FText[FPos] != '/' &&
           FText[FPos] != '>' && FText[FPos] != '=')
      ++FPos;
    return std::string(FText.substr(start, FPos - start));
  }

  // "ds:Signature" gives "ds" and "Signature". In the same way "xmlns:ds" gives the prefix
  // "xmlns", which is how the functions further down recognise a namespace declaration.
  static void SplitName(const std::string &qname, std::string &prefix, std::string &local)
  {
    size_t colon = qname.find(':');
    if (colon == std::string::npos) {
      prefix.clear();
      local = qname;
    } else {
      prefix = qname.substr(0, colon);
      local = qname.substr(colon + 1);
    }
  }

  // Decodes references; in attribute values literal white space becomes a
  // blank, as an XML processor normalises CDATA attributes.
  Result<std::string> Decode(std::string_view raw, bool attribute)
  {
    std::string out;
    out.reserve(raw.size());
    for (size_t i = 0; i < raw.size(); ++i) {
      char c = raw[i];
      if (c == '&') {
        size_t semi = raw.find(';', i);
        if (semi == std::string_view::npos)
          return Fail("malformed character reference");
        std::string_view ref = raw.substr(i + 1, semi - i - 1);
        if (ref == "amp")
          out += '&';
        else if (ref == "lt")
          out += '<';
        else if (ref == "gt")
          out += '>';
        else if (ref == "quot")
          out += '"';
        else if (ref == "apos")
          out += '\'';
        else if (ref.size() > 1 && ref[0] == '#') {
          // Numeric reference: for "#x41" the digits start at index 2 and give 4, then 4*16+1 =
          // 65, the letter A.
          uint32_t cp = 0;
          bool hex = ref[1] == 'x';
          for (size_t k = hex ? 2 : 1; k < ref.size(); ++k) {
            char d = ref[k];
            int v = d >= '0' && d <= '9'          ? d - '0'
                    : hex && d >= 'a' && d <= 'f' ? d - 'a' + 10
                    : hex && d >= 'A' && d <= 'F' ? d - 'A' + 10
                                                  : -1;
            // Testing cp before the multiplication keeps it within 32 bits: at most 0x10FFFF*16+15
            // is reached before the next digit is refused.
            if (v < 0 || cp > 0x10FFFF)
              return Fail("malformed character reference");
            cp = cp * (hex ? 16 : 10) + v;
          }
          AppendUtf8(out, cp);
        } else {
          return Fail("entity references are not supported");
        }
        // Lands on the semicolon; the loop's own increment then steps past it.
        i = semi;
      } else if (attribute && (c == '\t' || c == '\n')) {
        // Only literal characters reach this branch. A tab or line feed written as a reference was
        // appended above and survives. A literal CR cannot occur, since line ends are normalised
        // before reading.
        out += ' ';
      } else {
        out += c;
      }
    }
    return out;
  }

  // Joins neighbouring text into one node, so "a<![CDATA[b]]>c" ends up as the single text "abc".
  void AppendText(XmlNode &parent, std::string text)
  {
    if (!parent.Children.empty() && parent.Children.back().NodeKind == XmlNode::Kind::Text) {
      parent.Children.back().Text += text;
      return;
    }
    XmlNode t;
    t.NodeKind = XmlNode::Kind::Text;
    t.Text = std::move(text);
    parent.Children.push_back(std::move(t));
  }

  // Expects FPos on the opening '<' and leaves it just past the element. Child elements are read
  // by recursion, so nesting depth is call depth.
  Result<XmlNode> Element()
  {
    ++FPos; // '<'
    XmlNode el;
    std::string qname = Name();
    SplitName(qname, el.Prefix, el.Local);
    for (;;) {
      SkipSpace();
      if (FPos >= FText.size())
        return Fail("unexpected end of document");
      if (StartsWith("/>")) {
        // An empty-element tag yields a node without children, the same as a start tag followed
        // directly by its end tag.
        FPos += 2;
        return el;
      }
      if (FText[FPos] == '>') {
        ++FPos;
        break;
      }
      XmlAttr attr;
      SplitName(Name(), attr.Prefix, attr.Local);
      SkipSpace();
      if (FPos >= FText.size() || FText[FPos] != '=')
        return Fail("malformed attribute");
      ++FPos;
      SkipSpace();
      if (FPos >= FText.size())
        return Fail("malformed attribute");
      // The value ends at the same quote character that opened it, so '>' and the other kind of
      // quote may occur inside.
      char quote = FText[FPos++];
      size_t end = FText.find(quote, FPos);
      if (end == std::string_view::npos)
        return Fail("malformed attribute");
      auto value = Decode(FText.substr(FPos, end - FPos), true);
      if (!value)
        return std::unexpected(value.error());
      attr.Value = std::move(*value);
      FPos = end + 1;
      el.Attrs.push_back(std::move(attr));
    }
    // Content up to the matching end tag.
    while (FPos < FText.size()) {
      if (StartsWith("</")) {
        FPos += 2;
        // The end tag's name is read only to step over it; libxml2 has already checked that the
        // tags match.
        Name();
        SkipSpace();
        ++FPos; // '>'
        return el;
      }
      if (StartsWith("<!--") || StartsWith("<?")) {
        el.Children.push_back(Raw(Until(StartsWith("<?") ? "?>" : "-->")));
      } else if (StartsWith("<![CDATA[")) {
        // Skips the nine characters of the opening marker. The content is taken without decoding,
        // because '&' has no special meaning in CDATA; WriteNode escapes it later as ordinary
        // text.
        FPos += 9;
        size_t end = FText.find("]]>", FPos);
        if (end == std::string_view::npos)
          return Fail("unterminated CDATA section");
        AppendText(el, std::string(FText.substr(FPos, end - FPos)));
        FPos = end + 3;
      } else if (FText[FPos] == '<') {
        auto child = Element();
        if (!child)
          return child;
        el.Children.push_back(std::move(*child));
      } else {
        size_t end = FText.find('<', FPos);
        if (end == std::string_view::npos)
          end = FText.size();
        auto text = Decode(FText.substr(FPos, end - FPos), false);
        if (!text)
          return std::unexpected(text.error());
        AppendText(el, std::move(*text));
        FPos = end;
      }
    }
    return Fail("unexpected end of document");
  }

  std::string_view FText;
  size_t FPos = 0;
};

std::string QName(const std::string &prefix, const std::string &local)
{
  return prefix.empty() ? local : prefix + ":" + local;
}

// Raw nodes go out verbatim, whereas text and attribute values were decoded on reading and are
// escaped again here. An element always gets a separate end tag, so "<a/>" is written as
// "<a></a>".
void WriteNode(const XmlNode &n, std::string &out)
{
  switch (n.NodeKind) {
  case XmlNode::Kind::Raw:
    out += n.Text;
    return;
  case XmlNode::Kind::Text:
    out += EscapeText(n.Text);
    return;
  case XmlNode::Kind::Element:
    break;
  }
  std::string name = QName(n.Prefix, n.Local);
  out += '<';
  out += name;
  for (const XmlAttr &a : n.Attrs) {
    out += ' ';
    out += QName(a.Prefix, a.Local);
    out += "=\"";
    out += EscapeAttr(a.Value);
    out += '"';
  }
  out += '>';
  for (const XmlNode &c : n.Children)
    WriteNode(c, out);
  out += "</";
  out += name;
  out += '>';
}

// The namespace key of a non-declaration attribute among attrs.
const std::string &NamespaceKey(const std::vector<XmlAttr> &attrs, const XmlAttr &a)
{
  // Looks the prefix up among the given declarations only. Without a match the prefix itself is
  // the key, which for an unprefixed attribute is normally the empty string.
  for (const XmlAttr &d : attrs)
    if (d.Prefix == "xmlns" && d.Local == a.Prefix)
      return d.Value;
  return a.Prefix;
}

// Runs libxml2's canonicaliser over text in the given mode.
Result<std::string> LibxmlC14N(std::string_view text, int mode)
{
  auto doc = ParseXml(text);
  if (!doc)
    return std::unexpected(doc.error());
  // Set up before the libxml2 call so that it can supply the message if the call fails.
  XmlErrorCapture capture;
  xmlChar *out = nullptr;
  // The null node set selects the whole document, and the 0 leaves comments out. This differs from
  // canonicalize, which keeps them.
  int size = xmlC14NDocDumpMemory(doc->get(), nullptr, mode, nullptr, 0, &out);
  if (size < 0) {
    if (out)
      xmlFree(out);
    return Fail(capture.Message("canonicalisation failed"));
  }
  std::string result(reinterpret_cast<const char *>(out), static_cast<size_t>(size));
  xmlFree(out);
  return result;
}

// Works on the text, not on a tree: each declaration goes in front of the first '>', which
// therefore has to close the root's start tag. With onlyMissing, a declaration whose exact text is
// already present is skipped. Without it each one is added, so the root must not carry them yet,
// because a repeated attribute is not well-formed.
std::string InsertDeclarations(std::string_view text, const Namespaces &ns, bool onlyMissing)
{
  std::string s(text);
  for (const auto &[prefix, uri] : ns) {
    std::string decl = "xmlns:" + prefix + "=\"" + uri + "\"";
    if (onlyMissing && s.find(decl) != std::string::npos)
      continue;
    size_t gt = s.find('>');
    if (gt == std::string::npos)
      continue;
    s.insert(gt, " " + decl);
  }
  return s;
}

std::string Base64Sha256(std::string_view bytes)
{
  return Base64Encode(makeHash(bytes));
}

} // namespace

std::string EscapeText(std::string_view text)
{
  // CR is written as a reference because a literal one would be turned into LF by the next parser.
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    switch (c) {
    case '&':
      out += "&amp;";
      break;
    case '<':
      out += "&lt;";
      break;
    case '>':
      out += "&gt;";
      break;
    case '\r':
      out += "&#xD;";
      break;
    default:
      out += c;
    }
  }
  return out;
}

std::string EscapeAttr(std::string_view value)
{
  // Tab, LF and CR become references, since a parser would turn the literal characters into
  // blanks. '>' stays as it is, unlike in EscapeText.
  std::string out;
  out.reserve(value.size());
  for (char c : value) {
    switch (c) {
    case '&':
      out += "&amp;";
      break;
    case '<':
      out += "&lt;";
      break;
    case '"':
      out += "&quot;";
      break;
    case '\t':
      out += "&#x9;";
      break;
    case '\n':
      out += "&#xA;";
      break;
    case '\r':
      out += "&#xD;";
      break;
    default:
      out += c;
    }
  }
  return out;
}

Result<std::vector<XmlNode>> parseTree(std::string_view document)
{
  // libxml2 decides well-formedness; our reader then keeps the exact layout.
  auto doc = ParseXml(document);
  if (!doc)
    return std::unexpected(doc.error());
  // This local string backs the reader's view, and it lives until Read has returned its own
  // copies.
  std::string text = NormaliseLineEnds(document);
  return TreeReader(text).Read();
}

// Puts prefixed declarations first, ordered by prefix, then the other attributes by namespace URI
// and local name. With xmlns:a="urn:z" and xmlns:b="urn:c", b:x comes before a:x because "urn:c"
// is less than "urn:z". attrs must hold the declarations that the prefixes refer to.
bool byCanonicalAttr(const std::vector<XmlAttr> &attrs, const XmlAttr &a, const XmlAttr &b)
{
  bool da = a.Prefix == "xmlns", db = b.Prefix == "xmlns";
  if (da != db)
    return da;
  if (da) {
    // An empty name sorts first, and two empty names compare as equal, as std::sort requires of a
    // strict ordering.
    if (a.Local.empty())
      return !b.Local.empty();
    return !b.Local.empty() && a.Local < b.Local;
  }
  const std::string &ka = NamespaceKey(attrs, a), &kb = NamespaceKey(attrs, b);
  if (ka != kb)
    return ka < kb;
  return a.Local < b.Local;
}

void removeDuplicateNamespaces(XmlNode &element, const Namespaces &ns)
{
  for (XmlNode &child : element.Children) {
    if (child.NodeKind != XmlNode::Kind::Element)
      continue;
    // Prefix and URI must both match for a declaration to be dropped; a child that binds the same
    // prefix to another URI keeps it. The element passed in is not touched, only its descendants.
    std::erase_if(child.Attrs, [&](const XmlAttr &a) {
      if (a.Prefix != "xmlns")
        return false;
      auto it = ns.find(a.Local);
      return it != ns.end() && it->second == a.Value;
    });
    removeDuplicateNamespaces(child, ns);
  }
}

Result<std::string> canonicalize(std::string_view document, const Namespaces &ns)
{
  auto tree = parseTree(document);
  if (!tree)
    return std::unexpected(tree.error());
  auto root = std::find_if(tree->begin(), tree->end(),
                           [](const XmlNode &n) { return n.NodeKind == XmlNode::Kind::Element; });
  if (root == tree->end())
    return Fail("XML document has no root element");

  // A prefix that the root already declares keeps the root's URI, even if ns gives a different
  // one.
  for (const auto &[prefix, uri] : ns) {
    bool declared = std::any_of(root->Attrs.begin(), root->Attrs.end(), [&](const XmlAttr &a) {
      return a.Prefix == "xmlns" && a.Local == prefix;
    });
    if (!declared)
      root->Attrs.push_back({"xmlns", prefix, uri});
  }
  // The comparison needs a fixed copy, because std::sort moves the elements of root->Attrs about
  // while NamespaceKey is searching for declarations.
  const std::vector<XmlAttr> keys = root->Attrs;
  std::sort(root->Attrs.begin(), root->Attrs.end(),
            [&](const XmlAttr &a, const XmlAttr &b) { return byCanonicalAttr(keys, a, b); });
  // Runs after the root has received the declarations, so what the descendants lose is declared
  // above them.
  removeDuplicateNamespaces(*root, ns);

  std::string out;
  out.reserve(document.size() + 64);
  for (const XmlNode &n : *tree)
    WriteNode(n, out);
  return out;
}

// The fragment may already contain some of the declarations in ns; only the missing ones are
// inserted before libxml2 parses it.
Result<std::string> canonicalizeExclusiveC14N(std::string_view fragment, const Namespaces &ns)
{
  auto out = LibxmlC14N(InsertDeclarations(fragment, ns, true), XML_C14N_EXCLUSIVE_1_0);
  if (!out)
    return std::unexpected(out.error().Wrap("c14n canonicalize"));
  return out;
}

Result<std::string> digestBytes(std::string_view document, const Namespaces &ns)
{
  auto canonical = canonicalize(document, ns);
  if (!canonical)
    return std::unexpected(canonical.error());
  return Base64Sha256(*canonical);
}

// Inserts each entry of ns without looking for it first, so the record has to arrive without these
// declarations on its root.
Result<std::string> digestExclusiveC14N(std::string_view serialisedRecord, const Namespaces &ns)
{
  auto canonical =
      LibxmlC14N(InsertDeclarations(serialisedRecord, ns, false), XML_C14N_EXCLUSIVE_1_0);
  if (!canonical)
    return std::unexpected(canonical.error());
  return Base64Sha256(*canonical);
}

Result<std::string> canonicalizeC14N11(std::string_view document)
{
  return LibxmlC14N(document, XML_C14N_1_1);
}

std::vector<uint8_t> makeHash(std::string_view text)
{
  std::vector<uint8_t> h(SHA256_DIGEST_LENGTH);
  SHA256(reinterpret_cast<const unsigned char *>(text.data()), text.size(), h.data());
  return h;
}

std::string Base64Encode(const uint8_t *data, size_t size)
{
  // Four characters for every three bytes begun: a 32-byte hash gives 4*((32+2)/3) = 44.
  // EVP_EncodeBlock also writes a terminating zero, which falls on the string's own terminator.
  std::string out(4 * ((size + 2) / 3), '\0');
  int n =
      EVP_EncodeBlock(reinterpret_cast<unsigned char *>(out.data()), data, static_cast<int>(size));
  out.resize(static_cast<size_t>(n));
  return out;
}

} // namespace xmldsig
