#include "xmldsig/xmlsupport.h"

#include <libxml/globals.h>
#include <libxml/parser.h>
#include <libxml/xmlerror.h>

#include <fmt/format.h>

namespace xmldsig {

XmlErrorCapture::XmlErrorCapture()
    : FPrevious(xmlStructuredError), FPreviousContext(xmlStructuredErrorContext)
{
  xmlSetStructuredErrorFunc(this, &XmlErrorCapture::Handler);
}

XmlErrorCapture::~XmlErrorCapture()
{
  // The caller's handler, if it had one, takes over again.
  xmlSetStructuredErrorFunc(FPreviousContext, FPrevious);
}

void XmlErrorCapture::Handler(void *self, xmlErrorPtr error)
{
  auto *capture = static_cast<XmlErrorCapture *>(self);
  if (!capture->FFirst.empty() || !error || !error->message)
    return;
  std::string text = error->message;
  while (!text.empty() && (text.back() == '\n' || text.back() == ' '))
    text.pop_back();
  capture->FFirst = error->line > 0
                        ? fmt::format("XML syntax error on line {}: {}", error->line, text)
                        : fmt::format("XML error: {}", text);
}

std::string XmlErrorCapture::Message(std::string_view fallback) const
{
  return FFirst.empty() ? std::string(fallback) : FFirst;
}

ksef2api::Result<XmlDocPtr> ParseXml(std::string_view text)
{
  XmlErrorCapture capture;
  xmlDoc *doc =
      xmlReadMemory(text.data(), static_cast<int>(text.size()), nullptr, nullptr, XML_PARSE_NONET);
  if (!doc)
    return ksef2api::Fail(capture.Message("XML syntax error"));
  if (!xmlDocGetRootElement(doc)) {
    xmlFreeDoc(doc);
    return ksef2api::Fail("XML document has no root element");
  }
  return XmlDocPtr(doc);
}

} // namespace xmldsig
