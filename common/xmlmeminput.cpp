/*
 * Wraps bytes in memory as a libxml2 input stream and gives it the address as its file name.
 */
#include "common/xmlmeminput.h"

#include <libxml/parserInternals.h>

#include <string>

xmlParserInputPtr XmlMemoryInput(xmlParserCtxtPtr ctxt, std::string_view address,
                                 std::string_view content)
{
  xmlParserInputBufferPtr buf = xmlParserInputBufferCreateMem(
      content.data(), static_cast<int>(content.size()), XML_CHAR_ENCODING_NONE);
  if (!buf)
    return nullptr;
  xmlParserInputPtr in = xmlNewIOInputStream(ctxt, buf, XML_CHAR_ENCODING_NONE);
  if (!in) {
    xmlFreeParserInputBuffer(buf);
    return nullptr;
  }
  // Copied with libxml2's allocator, because the temporary string is gone after this statement.
  in->filename = reinterpret_cast<const char *>(xmlCharStrdup(std::string(address).c_str()));
  return in;
}
