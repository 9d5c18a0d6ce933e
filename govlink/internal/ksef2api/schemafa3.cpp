/*
 * Checks invoice XML against the FA(3) schema by way of the fa3schema functions, and hashes text.
 * There are two routes: ValidateFa3 uses the shipped schema and returns its messages in one error,
 * while CompileFa3Schema takes a schema as text and yields an object that ValidateWithSchema uses,
 * handing each error to a callback.
 */
#include "internal/ksef2api/schemafa3.h"

#include <openssl/evp.h>

namespace ksef2api {

std::span<const SchemaFile> Fa3SchemaFiles()
{
  return fa3schema::Files();
}

std::string_view ShippedFa3Schema()
{
  return fa3schema::Shipped();
}

// Each digest byte gives two digits, high half first: 0xAF becomes "af", and the 32 bytes of
// SHA-256 become 64 characters.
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
  std::string failure;
  auto schema = fa3schema::CompileShipped(failure);
  if (!schema)
    return Fail(failure);
  std::string parseError, messages;
  const auto outcome = fa3schema::Validate(
      *schema, xml, false, parseError, [&messages](const char *message, int line, bool) {
        std::string text = message;
        // Line ends are stripped so that the messages can be joined with "; " into a single line.
        while (!text.empty() && (text.back() == '\n' || text.back() == '\r'))
          text.pop_back();
        if (line > 0)
          text = "line " + std::to_string(line) + ": " + text;
        if (!messages.empty())
          messages += "; ";
        messages += text;
      });
  if (outcome == fa3schema::Outcome::NotWellFormed)
    return Fail("XML parsing failed: " + (parseError.empty() ? "not well-formed" : parseError));
  if (outcome == fa3schema::Outcome::NotValid)
    return Fail("schema validation failed" + (messages.empty() ? std::string() : ": " + messages));
  return {};
}

// The header only declares this class, so code outside this file can hold it and pass it on but
// not reach Schema. CompileFa3Schema hands out only objects whose Schema is set, which
// ValidateWithSchema relies on when it dereferences it.
class CompiledXmlSchema
{
public:
  std::shared_ptr<const fa3schema::Compiled> Schema;
};

Result<std::shared_ptr<const CompiledXmlSchema>> CompileFa3Schema(std::string_view schemaText)
{
  auto out = std::make_shared<CompiledXmlSchema>();
  std::string messages;
  out->Schema = fa3schema::Compile(schemaText, messages);
  if (out->Schema)
    return out;
  // A failure of the shipped text is worded without "failed to parse input".
  if (schemaText == ShippedFa3Schema())
    return Fail(Error(messages).Wrap("error parsing XSD schema"));
  return Fail("error parsing XSD schema: failed to parse input" +
              (messages.empty() ? std::string() : ": " + messages));
}

Status ValidateWithSchema(const CompiledXmlSchema &compiled, std::string_view xml,
                          const std::function<void(const std::string &)> &onError)
{
  // Pedantic, and never the network, a DTD or entity expansion.
  std::string parseError;
  // Messages not flagged as errors are dropped here, whereas ValidateFa3 collects them all.
  // onError must hold a callable, since calling an empty std::function throws.
  const auto outcome = fa3schema::Validate(*compiled.Schema, xml, true, parseError,
                                           [&onError](const char *message, int, bool error) {
                                             if (error)
                                               onError(message);
                                           });
  if (outcome == fa3schema::Outcome::NotWellFormed)
    return Fail("error parsing XML document: " +
                (parseError.empty() ? std::string("not well-formed") : parseError));
  if (outcome == fa3schema::Outcome::NotValid)
    return Fail("XML validation failed: schema validation failed");
  return {};
}

} // namespace ksef2api
