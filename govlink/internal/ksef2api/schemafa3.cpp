#include "internal/ksef2api/schemafa3.h"

#include <libxml/parser.h>
#include <libxml/parserInternals.h>
#include <libxml/xmlschemas.h>

#include <openssl/evp.h>

#include <cstddef>
#include <cstring>
#include <memory>
#include <mutex>

namespace ksef2api {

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
  for (const SchemaFile &f : Fa3SchemaFiles())
    if (f.Address == key)
      return &f;
  return nullptr;
}

struct Messages
{
  std::string Text;
};

void CollectError(void *ctx, const xmlError *error)
{
  auto *m = static_cast<Messages *>(ctx);
  if (!error || !error->message)
    return;
  std::string line = error->message;
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r'))
    line.pop_back();
  if (error->line > 0)
    line = "line " + std::to_string(error->line) + ": " + line;
  if (!m->Text.empty())
    m->Text += "; ";
  m->Text += line;
}

void CollectStructured(void *ctx, xmlErrorPtr error)
{
  CollectError(ctx, error);
}

// Serves the shipped schema files and nothing else: no file, no network.
xmlParserInputPtr ShippedOnly(const char *url, const char *, xmlParserCtxtPtr ctxt)
{
  const SchemaFile *f = url ? Find(url) : nullptr;
  if (!f)
    return nullptr;
  xmlParserInputBufferPtr buf = xmlParserInputBufferCreateMem(
      f->Content.data(), static_cast<int>(f->Content.size()), XML_CHAR_ENCODING_NONE);
  if (!buf)
    return nullptr;
  xmlParserInputPtr in = xmlNewIOInputStream(ctxt, buf, XML_CHAR_ENCODING_NONE);
  if (!in) {
    xmlFreeParserInputBuffer(buf);
    return nullptr;
  }
  in->filename = reinterpret_cast<const char *>(xmlCharStrdup(f->Address.data()));
  return in;
}

struct SchemaFree
{
  void operator()(xmlSchemaPtr s) const { xmlSchemaFree(s); }
};

// Compiles a main schema given as text; its imports are served from the
// shipped files only. libxml2's global loader is swapped while it is built.
std::unique_ptr<xmlSchema, SchemaFree> CompileSchema(std::string_view text, Messages &m)
{
  static std::mutex loaderLock;
  std::lock_guard<std::mutex> guard(loaderLock);
  std::unique_ptr<xmlSchema, SchemaFree> schema;
  xmlExternalEntityLoader previous = xmlGetExternalEntityLoader();
  xmlSetExternalEntityLoader(ShippedOnly);
  xmlSchemaParserCtxtPtr pctx =
      xmlSchemaNewMemParserCtxt(text.data(), static_cast<int>(text.size()));
  if (pctx) {
    xmlSchemaSetParserStructuredErrors(pctx, CollectStructured, &m);
    schema.reset(xmlSchemaParse(pctx));
    xmlSchemaFreeParserCtxt(pctx);
  }
  xmlSetExternalEntityLoader(previous);
  return schema;
}

// The shipped schema compiled, made once.
Result<xmlSchemaPtr> CompiledSchema()
{
  static std::mutex lock;
  static std::unique_ptr<xmlSchema, SchemaFree> schema;
  static std::string failure;
  std::lock_guard<std::mutex> guard(lock);
  if (schema)
    return schema.get();
  if (!failure.empty())
    return Fail(failure);
  Messages m;
  schema = CompileSchema(ShippedFa3Schema(), m);
  if (!schema) {
    failure = "loading the FA(3) schema failed: " + (m.Text.empty() ? "unknown error" : m.Text);
    return Fail(failure);
  }
  return schema.get();
}

struct ValidationReport
{
  const std::function<void(const std::string &)> *OnError;
  int Count = 0;
};

void ReportValidation(void *ctx, xmlErrorPtr error)
{
  auto *r = static_cast<ValidationReport *>(ctx);
  if (!error || !error->message || error->level < XML_ERR_ERROR)
    return;
  ++r->Count;
  (*r->OnError)(error->message);
}

} // namespace

std::span<const SchemaFile> Fa3SchemaFiles()
{
  using namespace embedded;
  static const SchemaFile files[] = {
      {Fa3SchemaAddress, View(file0, file0_size)},
      {Address("StrukturyDanych_v10-0E.xsd"), View(file1, file1_size)},
      {Address("ElementarneTypyDanych_v10-0E.xsd"), View(file2, file2_size)},
      {Address("KodyKrajow_v10-0E.xsd"), View(file3, file3_size)},
  };
  return files;
}

std::string_view ShippedFa3Schema()
{
  return Fa3SchemaFiles()[0].Content;
}

std::string Sha256Hex(std::string_view data)
{
  unsigned char md[EVP_MAX_MD_SIZE];
  unsigned int len = 0;
  EVP_Digest(data.data(), data.size(), md, &len, EVP_sha256(), nullptr);
  static const char *hex = "0123456789abcdef";
  std::string out;
  for (unsigned int i = 0; i < len; ++i) {
    out += hex[md[i] >> 4];
    out += hex[md[i] & 15];
  }
  return out;
}

Status ValidateFa3(std::string_view xml)
{
  auto schema = CompiledSchema();
  if (!schema)
    return Fail(schema.error());

  Messages m;
  // No network, no DTD loading, no entity substitution.
  xmlDocPtr doc = xmlReadMemory(xml.data(), static_cast<int>(xml.size()), "invoice.xml", nullptr,
                                XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING);
  if (!doc) {
    const xmlError *e = xmlGetLastError();
    CollectError(&m, e);
    return Fail("XML parsing failed: " +
                (m.Text.empty() ? std::string("not well-formed") : m.Text));
  }
  xmlSchemaValidCtxtPtr vctx = xmlSchemaNewValidCtxt(*schema);
  int rc = -1;
  if (vctx) {
    xmlSchemaSetValidStructuredErrors(vctx, CollectStructured, &m);
    rc = xmlSchemaValidateDoc(vctx, doc);
    xmlSchemaFreeValidCtxt(vctx);
  }
  xmlFreeDoc(doc);
  if (rc != 0)
    return Fail("schema validation failed" + (m.Text.empty() ? std::string() : ": " + m.Text));
  return {};
}

class CompiledXmlSchema
{
public:
  xmlSchemaPtr Schema = nullptr;
  std::unique_ptr<xmlSchema, SchemaFree> Own; // empty for the shipped schema
};

Result<std::shared_ptr<const CompiledXmlSchema>> CompileFa3Schema(std::string_view schemaText)
{
  auto out = std::make_shared<CompiledXmlSchema>();
  if (schemaText == ShippedFa3Schema()) {
    auto shipped = CompiledSchema();
    if (!shipped)
      return Fail(shipped.error().Wrap("error parsing XSD schema"));
    out->Schema = *shipped;
    return out;
  }
  Messages m;
  out->Own = CompileSchema(schemaText, m);
  if (!out->Own)
    return Fail("error parsing XSD schema: failed to parse input" +
                (m.Text.empty() ? std::string() : ": " + m.Text));
  out->Schema = out->Own.get();
  return out;
}

Status ValidateWithSchema(const CompiledXmlSchema &compiled, std::string_view xml,
                          const std::function<void(const std::string &)> &onError)
{
  xmlSchemaPtr schema = compiled.Schema;
  // Pedantic, and never the network, a DTD or entity expansion. The tree is
  // only read, so short texts may be stored compactly (fewer allocations).
  Messages m;
  xmlParserCtxtPtr pctx = xmlNewParserCtxt();
  if (!pctx)
    return Fail("error parsing XML document: out of memory");
  xmlDocPtr doc =
      xmlCtxtReadMemory(pctx, xml.data(), static_cast<int>(xml.size()), "invoice.xml", nullptr,
                        XML_PARSE_PEDANTIC | XML_PARSE_NONET | XML_PARSE_NOERROR |
                            XML_PARSE_NOWARNING | XML_PARSE_COMPACT);
  if (!doc) {
    CollectError(&m, xmlCtxtGetLastError(pctx));
    xmlFreeParserCtxt(pctx);
    return Fail("error parsing XML document: " +
                (m.Text.empty() ? std::string("not well-formed") : m.Text));
  }
  xmlFreeParserCtxt(pctx);

  ValidationReport report{&onError};
  xmlSchemaValidCtxtPtr vctx = xmlSchemaNewValidCtxt(schema);
  int rc = -1;
  if (vctx) {
    xmlSchemaSetValidStructuredErrors(vctx, ReportValidation, &report);
    rc = xmlSchemaValidateDoc(vctx, doc);
    xmlSchemaFreeValidCtxt(vctx);
  }
  xmlFreeDoc(doc);
  if (rc != 0)
    return Fail("XML validation failed: schema validation failed");
  return {};
}

} // namespace ksef2api
