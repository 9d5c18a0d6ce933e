#pragma once

#include "common/fa3schema.h"
#include "internal/ksef2api/errors.h"

#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>

namespace ksef2api {

// The official FA(3) schema closure shipped with the program (common/), each
// file with the absolute address by which the schemas refer to it.
using SchemaFile = fa3schema::SchemaFile;
std::span<const SchemaFile> Fa3SchemaFiles();

inline constexpr const char *Fa3SchemaAddress = fa3schema::MainAddress;
inline constexpr const char *Fa3Namespace = fa3schema::Namespace;

// The main schema file as shipped, and its SHA-256 in lower-case hex.
std::string_view ShippedFa3Schema();
std::string Sha256Hex(std::string_view data);

// Validates an invoice against the shipped FA(3) schema. The document is
// parsed with network access off and without entity expansion; every schema
// file comes from the shipped copies. The error holds the schema's messages.
Status ValidateFa3(std::string_view xml);

// A main FA(3) schema given as text (the copy in the data folder), compiled;
// its imports come from the shipped files, and the shipped text itself is
// compiled only once per process. Error: "error parsing XSD schema: failed
// to parse input: …".
class CompiledXmlSchema;
Result<std::shared_ptr<const CompiledXmlSchema>> CompileFa3Schema(std::string_view schemaText);

// Validates an invoice; each message of the schema check goes to onError as
// libxml2 words it (line end included). Errors: "error parsing XML document:
// …", "XML validation failed: schema validation failed".
Status ValidateWithSchema(const CompiledXmlSchema &schema, std::string_view xml,
                          const std::function<void(const std::string &)> &onError);

} // namespace ksef2api
