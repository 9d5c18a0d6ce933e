/*
 * Checks XML against a schema that libxml2 compiles from byte arrays linked into the program.
 * Files() pairs each array with its address, and while CompileText builds a schema, ShippedOnly
 * answers libxml2's import requests from that table through Find. Validate takes the compiled
 * schema, parses the text into a tree, and runs the schema check only if that gave a tree.
 * HasInvoiceRoot needs no schema: its own parse stops at the first start tag.
 */
#include "common/fa3schema.h"

#include "common/firstxmlerror.h"
#include "common/xmlmeminput.h"

#include <libxml/parser.h>
#include <libxml/parserInternals.h>
#include <libxml/xmlschemas.h>

#include <cstddef>
#include <mutex>

namespace fa3schema {

namespace embedded {
extern const unsigned char file0[], file1[], file2[], file3[];
extern const std::size_t file0_size, file1_size, file2_size, file3_size;
} // namespace embedded

namespace {

std::string_view View(const unsigned char *data, std::size_t size)
{
  return {reinterpret_cast<const char *>(data), size};
}

constexpr const char *kBaseTypes =
    "http://crd.gov.pl/xml/schematy/dziedzinowe/mf/2022/01/05/eD/DefinicjeTypy/";

// Returns a reference to a static string because SchemaFile keeps only views: the address of a
// temporary would dangle in the table of Files(). A name that ends none of the three gives the
// static empty string.
const std::string &Address(const char *file)
{
  static std::string addresses[3] = {std::string(kBaseTypes) + "StrukturyDanych_v10-0E.xsd",
                                     std::string(kBaseTypes) + "ElementarneTypyDanych_v10-0E.xsd",
                                     std::string(kBaseTypes) + "KodyKrajow_v10-0E.xsd"};
  for (const std::string &a : addresses)
    if (a.ends_with(file))
      return a;
  static const std::string none;
  return none;
}

// The shipped copy for an address, also in its https form.
const SchemaFile *Find(std::string_view url)
{
  std::string key(url);
  if (key.starts_with("https://"))
    key = "http://" + key.substr(8);
  for (const SchemaFile &f : Files())
    if (f.Address == key)
      return &f;
  return nullptr;
}

void Collect(std::string &text, const xmlError *error)
{
  if (!error || !error->message)
    return;
  std::string line = error->message;
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r'))
    line.pop_back();
  if (error->line > 0)
    line = "line " + std::to_string(error->line) + ": " + line;
  if (!text.empty())
    text += "; ";
  text += line;
}

void CollectStructured(void *ctx, xmlErrorPtr error)
{
  Collect(*static_cast<std::string *>(ctx), error);
}

// Serves the shipped schema files and nothing else: no file, no network.
xmlParserInputPtr ShippedOnly(const char *url, const char *, xmlParserCtxtPtr ctxt)
{
  const SchemaFile *f = url ? Find(url) : nullptr;
  return f ? XmlMemoryInput(ctxt, f->Address, f->Content) : nullptr;
}

// Compiles a main schema given as text; its imports are served from the
// shipped files only. libxml2's global loader is swapped while it is built.
xmlSchemaPtr CompileText(std::string_view text, std::string &messages)
{
  // The loader belongs to the whole process. Without the lock, a second build could save
  // ShippedOnly as its previous loader while the first is running, and put it back after the first
  // had restored the real one.
  static std::mutex loaderLock;
  std::lock_guard<std::mutex> guard(loaderLock);
  xmlSchemaPtr schema = nullptr;
  xmlExternalEntityLoader previous = xmlGetExternalEntityLoader();
  xmlSetExternalEntityLoader(ShippedOnly);
  xmlSchemaParserCtxtPtr pctx =
      xmlSchemaNewMemParserCtxt(text.data(), static_cast<int>(text.size()));
  if (pctx) {
    xmlSchemaSetParserStructuredErrors(pctx, CollectStructured, &messages);
    // The schema outlives the parser context and passes to the caller, who must free it. Warnings
    // are collected too, so messages may hold text although the schema compiled: only null means
    // failure.
    schema = xmlSchemaParse(pctx);
    xmlSchemaFreeParserCtxt(pctx);
  }
  xmlSetExternalEntityLoader(previous);
  return schema;
}

struct Report
{
  const OnMessage *Out;
};

void ReportStructured(void *ctx, xmlErrorPtr error)
{
  if (!error || !error->message)
    return;
  (*static_cast<Report *>(ctx)->Out)(error->message, error->line, error->level >= XML_ERR_ERROR);
}

struct RootElement
{
  std::string Name, Namespace;
};

void TakeRootAndStop(void *ctx, const xmlChar *localname, const xmlChar *, const xmlChar *uri, int,
                     const xmlChar **, int, int, const xmlChar **)
{
  auto ctxt = static_cast<xmlParserCtxtPtr>(ctx);
  // The default SAX user data is the parser context itself, so the result is reached through its
  // _private field, which HasInvoiceRoot sets before parsing.
  auto *root = static_cast<RootElement *>(ctxt->_private);
  root->Name = localname ? reinterpret_cast<const char *>(localname) : "";
  root->Namespace = uri ? reinterpret_cast<const char *>(uri) : "";
  xmlStopParser(ctxt);
}

} // namespace

// Sole owner of a libxml2 schema; a copy would free it twice. Both compile functions create one
// only from a pointer that is not null.
class Compiled
{
public:
  explicit Compiled(xmlSchemaPtr s) : Schema(s) {}
  ~Compiled() { xmlSchemaFree(Schema); }
  Compiled(const Compiled &) = delete;
  Compiled &operator=(const Compiled &) = delete;
  xmlSchemaPtr Schema;
};

std::span<const SchemaFile> Files()
{
  using namespace embedded;
  // The main schema must stay first, since Shipped() returns entry 0.
  static const SchemaFile files[] = {
      {MainAddress, View(file0, file0_size)},
      {Address("StrukturyDanych_v10-0E.xsd"), View(file1, file1_size)},
      {Address("ElementarneTypyDanych_v10-0E.xsd"), View(file2, file2_size)},
      {Address("KodyKrajow_v10-0E.xsd"), View(file3, file3_size)},
  };
  return files;
}

std::string_view Shipped()
{
  return Files()[0].Content;
}

std::shared_ptr<const Compiled> CompileShipped(std::string &error)
{
  static std::mutex lock;
  static std::shared_ptr<const Compiled> schema;
  static std::string failure;
  std::lock_guard<std::mutex> guard(lock);
  // A failure is kept as well as a success: its text is never empty, so later calls report it
  // again without another compilation. The lock is held throughout, so threads that arrive
  // together wait for the one result.
  if (!schema && failure.empty()) {
    std::string m;
    if (xmlSchemaPtr s = CompileText(Shipped(), m))
      schema = std::make_shared<const Compiled>(s);
    else
      failure = "loading the FA(3) schema failed: " + (m.empty() ? "unknown error" : m);
  }
  if (!schema)
    error = failure;
  return schema;
}

std::shared_ptr<const Compiled> Compile(std::string_view text, std::string &messages)
{
  if (text == Shipped())
    return CompileShipped(messages);
  xmlSchemaPtr s = CompileText(text, messages);
  return s ? std::make_shared<const Compiled>(s) : nullptr;
}

Outcome Validate(const Compiled &schema, std::string_view xml, bool pedantic,
                 std::string &parseError, const OnMessage &onMessage)
{
  // Never the network, a DTD or entity expansion. The tree is only read, so
  // short texts may be stored compactly (fewer allocations).
  xmlParserCtxtPtr pctx = xmlNewParserCtxt();
  if (!pctx) {
    parseError = "out of memory";
    return Outcome::NotWellFormed;
  }
  const int options = XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING |
                      XML_PARSE_COMPACT | (pedantic ? XML_PARSE_PEDANTIC : 0);
  xmlDocPtr doc = nullptr;
  {
    // Catches errors only for the length of this block: the caller's handler is back before the
    // schema check starts.
    kwxml::FirstXmlError first;
    doc = xmlCtxtReadMemory(pctx, xml.data(), static_cast<int>(xml.size()), "invoice.xml", nullptr,
                            options);
    if (!doc && first.Seen())
      parseError = first.Line() > 0 ? "line " + std::to_string(first.Line()) + ": " + first.Text()
                                    : first.Text();
  }
  if (!doc) {
    // Fallback for a failed parse in which the handler saw no error: the context's last error is
    // used, if it has one.
    if (parseError.empty())
      Collect(parseError, xmlCtxtGetLastError(pctx));
    xmlFreeParserCtxt(pctx);
    return Outcome::NotWellFormed;
  }
  xmlFreeParserCtxt(pctx);

  Report report{&onMessage};
  xmlSchemaValidCtxtPtr vctx = xmlSchemaNewValidCtxt(schema.Schema);
  // Stays -1 when no validation context could be made, so that case ends as NotValid, as does an
  // internal error of libxml2, without a message from here.
  int rc = -1;
  if (vctx) {
    xmlSchemaSetValidStructuredErrors(vctx, ReportStructured, &report);
    rc = xmlSchemaValidateDoc(vctx, doc);
    xmlSchemaFreeValidCtxt(vctx);
  }
  xmlFreeDoc(doc);
  return rc == 0 ? Outcome::Valid : Outcome::NotValid;
}

bool HasInvoiceRoot(std::string_view xml)
{
  // The first start tag decides, whatever follows it: a fault further on is
  // the parser's to name, not a sign of another document. Same offline
  // reading as Validate: no network, DTD or entity expansion.
  xmlParserCtxtPtr ctxt = xmlCreateMemoryParserCtxt(xml.data(), static_cast<int>(xml.size()));
  if (!ctxt)
    return false;
  RootElement root;
  ctxt->_private = &root;
  ctxt->sax->startElementNs = TakeRootAndStop;
  xmlCtxtUseOptions(ctxt, XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING);
  xmlParseDocument(ctxt);
  // The parser may have created a document before the first tag, and freeing the context does not
  // free it.
  if (ctxt->myDoc)
    xmlFreeDoc(ctxt->myDoc);
  xmlFreeParserCtxt(ctxt);
  // Without a start tag both strings are still empty, and a "Faktura" in no namespace has an empty
  // Namespace; either gives false.
  return root.Name == "Faktura" && root.Namespace == Namespace;
}

} // namespace fa3schema
