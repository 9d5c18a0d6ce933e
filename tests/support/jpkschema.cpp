/*
 * Validates XML text against the schemas kept in JpkDir, in process through libxml2 or with the
 * xmllint command. JpkSchemaErrors takes a compiled schema from a cache held for the process,
 * parses the text, validates it and returns the messages gathered by Collect, so an empty vector
 * means valid. While a schema compiles, the addresses it imports are resolved through the catalog
 * alone.
 */
#include "support/jpkschema.h"

#include "support/testenv.h"

#include <libxml/parser.h>
#include <libxml/parserInternals.h>
#include <libxml/tree.h>
#include <libxml/xmlschemas.h>

#include <cstdio>
#include <map>
#include <memory>
#include <mutex>

namespace kwtest {

namespace {

// Address -> shipped file, read from the catalog's system and uri entries.
const std::map<std::string, std::string> &Catalog()
{
  // Built on first use and kept. A catalog that does not parse leaves the map empty, and every
  // address is then refused.
  static const std::map<std::string, std::string> map = [] {
    std::map<std::string, std::string> m;
    const std::string text = ReadFile(JpkDir() / "catalog.xml");
    xmlDocPtr doc = xmlReadMemory(text.data(), int(text.size()), "catalog.xml", nullptr,
                                  XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING);
    if (!doc)
      return m;
    for (xmlNodePtr n = xmlDocGetRootElement(doc)->children; n; n = n->next) {
      if (n->type != XML_ELEMENT_NODE)
        continue;
      const char *key = xmlStrEqual(n->name, BAD_CAST "system") ? "systemId" : "name";
      xmlChar *addr = xmlGetProp(n, BAD_CAST key);
      xmlChar *file = xmlGetProp(n, BAD_CAST "uri");
      if (addr && file)
        m[reinterpret_cast<const char *>(addr)] = reinterpret_cast<const char *>(file);
      // xmlGetProp hands out copies, so both are freed even when the entry was skipped for lacking
      // one.
      xmlFree(addr);
      xmlFree(file);
    }
    xmlFreeDoc(doc);
    return m;
  }();
  return map;
}

// Serves the catalogued copies and nothing else.
xmlParserInputPtr CatalogOnly(const char *url, const char *, xmlParserCtxtPtr ctxt)
{
  if (!url)
    return nullptr;
  // The address must match its catalog entry character for character; on a miss the null return
  // makes the load fail instead of reaching for the network.
  const auto it = Catalog().find(url);
  if (it == Catalog().end())
    return nullptr;
  const std::string path = (JpkDir() / it->second).string();
  return xmlNewInputFromFile(ctxt, path.c_str());
}

void Collect(void *ctx, xmlErrorPtr error)
{
  if (!error || !error->message || error->level < XML_ERR_ERROR)
    return;
  std::string line = error->message;
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r'))
    line.pop_back();
  if (error->line > 0)
    line = "line " + std::to_string(error->line) + ": " + line;
  static_cast<std::vector<std::string> *>(ctx)->push_back(line);
}

// The cache owns each schema through this deleter; callers only borrow the pointer and must not
// free it.
struct SchemaDeleter
{
  void operator()(xmlSchemaPtr s) const { xmlSchemaFree(s); }
};

// Compiled once per main schema and process.
xmlSchemaPtr Compiled(const std::string &schemaFile, std::vector<std::string> &errors)
{
  static std::mutex lock;
  static std::map<std::string, std::unique_ptr<xmlSchema, SchemaDeleter>> cache;
  std::lock_guard<std::mutex> guard(lock);
  // A failed compile leaves the slot null, so the next call compiles again and its caller gets the
  // errors too.
  auto &slot = cache[schemaFile];
  if (slot)
    return slot.get();
  const std::string text = ReadFile(JpkDir() / schemaFile);
  xmlExternalEntityLoader previous = xmlGetExternalEntityLoader();
  // The loader is one setting for the whole process, hence the swap under the lock and the
  // restoring below.
  xmlSetExternalEntityLoader(CatalogOnly);
  xmlSchemaParserCtxtPtr pctx = xmlSchemaNewMemParserCtxt(text.data(), int(text.size()));
  if (pctx) {
    xmlSchemaSetParserStructuredErrors(pctx, Collect, &errors);
    slot.reset(xmlSchemaParse(pctx));
    xmlSchemaFreeParserCtxt(pctx);
  }
  xmlSetExternalEntityLoader(previous);
  // A null schema must come with a message, or JpkSchemaErrors would return an empty vector, which
  // reads as valid.
  if (!slot && errors.empty())
    errors.push_back("schema " + schemaFile + " does not compile");
  return slot.get();
}

} // namespace

std::filesystem::path JpkDir()
{
  return SourceDir() / "kwotix3" / "resources" / "jpk";
}

std::vector<std::string> JpkSchemaErrors(const std::string &xml, const std::string &schemaFile)
{
  std::vector<std::string> errors;
  xmlSchemaPtr schema = Compiled(schemaFile, errors);
  if (!schema)
    return errors;
  xmlParserCtxtPtr pctx = xmlNewParserCtxt();
  xmlDocPtr doc = xmlCtxtReadMemory(pctx, xml.data(), int(xml.size()), "jpk.xml", nullptr,
                                    XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING);
  if (!doc) {
    // The error belongs to the parser context, so its message is copied before the context is
    // freed.
    const xmlError *e = xmlCtxtGetLastError(pctx);
    errors.push_back(std::string("not well-formed: ") + (e && e->message ? e->message : ""));
    xmlFreeParserCtxt(pctx);
    return errors;
  }
  xmlFreeParserCtxt(pctx);
  xmlSchemaValidCtxtPtr vctx = xmlSchemaNewValidCtxt(schema);
  xmlSchemaSetValidStructuredErrors(vctx, Collect, &errors);
  const int rc = xmlSchemaValidateDoc(vctx, doc);
  xmlSchemaFreeValidCtxt(vctx);
  xmlFreeDoc(doc);
  // Validation can fail without reporting through Collect, for instance with -1 on an internal
  // error; the code then stands in as the message.
  if (rc != 0 && errors.empty())
    errors.push_back("not valid (code " + std::to_string(rc) + ")");
  return errors;
}

// Returns what xmllint printed on both streams, not its exit status. Success prints a line as
// well, so empty text does not mean valid.
std::string JpkXmllint(const std::filesystem::path &file, const std::string &schemaFile)
{
  const std::filesystem::path dir = JpkDir();
  const std::string cmd = "XML_CATALOG_FILES='" + (dir / "catalog.xml").string() +
                          "' xmllint --nonet --noout --schema '" + (dir / schemaFile).string() +
                          "' '" + file.string() + "' 2>&1";
  std::string out;
  if (FILE *p = popen(cmd.c_str(), "r")) {
    char buf[512];
    while (fgets(buf, sizeof buf, p))
      out += buf;
    pclose(p);
  }
  return out;
}

} // namespace kwtest
