#pragma once

#include <libxml/parser.h>

#include <string_view>

// A parser input over shipped bytes, named by the address a schema gives
// them: what an entity loader that serves only shipped copies returns.
// Null when libxml2 cannot make one.
xmlParserInputPtr XmlMemoryInput(xmlParserCtxtPtr ctxt, std::string_view address,
                                 std::string_view content);
