/*
 * Parses XML text with libxml2 into an owned document, or returns an error with the first message
 * that the parser raised.
 */
#include "xmldsig/xmlsupport.h"

#include <libxml/parser.h>
#include <libxml/xmlerror.h>

#include <fmt/format.h>

namespace xmldsig {

std::string XmlErrorCapture::Message(std::string_view fallback) const
{
  if (!FFirst.Seen())
    return std::string(fallback);
  return FFirst.Line() > 0
             ? fmt::format("XML syntax error on line {}: {}", FFirst.Line(), FFirst.Text())
             : fmt::format("XML error: {}", FFirst.Text());
}

ksef2api::Result<XmlDocPtr> ParseXml(std::string_view text)
{
  // Must be created before the parser runs, as it collects only errors raised during its lifetime.
  XmlErrorCapture capture;
  xmlDoc *doc =
      xmlReadMemory(text.data(), static_cast<int>(text.size()), nullptr, nullptr, XML_PARSE_NONET);
  if (!doc)
    return ksef2api::Fail(capture.Message("XML syntax error"));
  if (!xmlDocGetRootElement(doc)) {
    // No XmlDocPtr owns the document yet, so this path frees it by hand.
    xmlFreeDoc(doc);
    return ksef2api::Fail("XML document has no root element");
  }
  return XmlDocPtr(doc);
}

} // namespace xmldsig
