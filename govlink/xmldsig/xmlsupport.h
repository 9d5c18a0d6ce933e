#pragma once

// Small helpers around libxml2 used inside the signature module: parsing
// with the network and entity loading off, errors collected instead of
// printed, and owning pointers.

#include "common/firstxmlerror.h"
#include "internal/ksef2api/errors.h"

#include <libxml/tree.h>
#include <libxml/xmlerror.h>

#include <memory>
#include <string>
#include <string_view>

namespace xmldsig {

struct XmlDocFree
{
  void operator()(xmlDoc *doc) const { xmlFreeDoc(doc); }
};
using XmlDocPtr = std::unique_ptr<xmlDoc, XmlDocFree>;

// Collects the first libxml2 error raised while the object lives and keeps
// libxml2 from writing to standard error.
class XmlErrorCapture
{
public:
  // The first error's text, or fallback when libxml2 reported none.
  std::string Message(std::string_view fallback) const;

private:
  kwxml::FirstXmlError FFirst;
};

// Parses a document (no network, no DTD loading, no entity substitution).
ksef2api::Result<XmlDocPtr> ParseXml(std::string_view text);

} // namespace xmldsig
