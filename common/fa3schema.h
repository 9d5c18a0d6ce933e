#pragma once

#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>

// The official FA(3) schema closure compiled into the programs, and the check
// of an invoice against it. Offline: every import is served from the shipped
// copies, the invoice is parsed with network access, DTDs and entity
// expansion off.
namespace fa3schema {

// One shipped file with the absolute address by which the schemas name it.
struct SchemaFile
{
  std::string_view Address;
  std::string_view Content;
};
std::span<const SchemaFile> Files();

inline constexpr const char *MainAddress = "http://crd.gov.pl/wzor/2025/06/25/13775/schemat.xsd";
inline constexpr const char *Namespace = "http://crd.gov.pl/wzor/2025/06/25/13775/";

// Whether the text's first element is the invoice root: "Faktura" in the
// FA(3) namespace. Only the start of the text is read; the rest may still be
// ill-formed.
bool HasInvoiceRoot(std::string_view xml);

// The main schema file as shipped.
std::string_view Shipped();

class Compiled;

// The shipped schema, compiled once per process; null with "loading the
// FA(3) schema failed: …" in error.
std::shared_ptr<const Compiled> CompileShipped(std::string &error);

// A main schema given as text (its imports from the shipped files); the
// shipped text gives the shared compiled one. Null with libxml2's messages
// ("line N: …; …", possibly empty) in messages.
std::shared_ptr<const Compiled> Compile(std::string_view text, std::string &messages);

enum class Outcome { Valid, NotWellFormed, NotValid };

// A message of the schema check as libxml2 words it; error: not a warning.
using OnMessage = std::function<void(const char *message, int line, bool error)>;

// Parses and validates an invoice. pedantic: the parser's pedantic checks
// too. A parse failure's first error goes to parseError ("line N: …").
Outcome Validate(const Compiled &schema, std::string_view xml, bool pedantic,
                 std::string &parseError, const OnMessage &onMessage);

} // namespace fa3schema
