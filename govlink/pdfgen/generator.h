#pragma once

#include "internal/ksef2api/errors.h"

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace pdfgen {

// The outside invoice renderer, looked for beside govlink and on PATH; a
// message about the search names this file.
inline constexpr const char *kGeneratorFile = "ksef-pdf-generator";
// Its name in the result file's "used_generator", which readers compare.
inline constexpr const char *kGeneratorName = "ksef-pdf-generator.exe";
// The built-in renderer's name in results.
inline constexpr const char *kLegacyGeneratorName = "legacy_brell";

struct PDFGeneratorConfig
{
  std::string ExePath; // "" searches for the generator
  int Timeout = 0;     // seconds; 0 means 30
  bool FallbackToLegacy = false;
  bool Overwrite = false; // passes "-w"
};

struct PDFGeneratorResult
{
  std::string Status; // "ok" or "error"
  std::string Message;
  std::string FilePath;
  std::int64_t Duration = 0; // ms spent on the outside generator
  bool UsedExe = false;
  std::string Error;
  std::vector<std::string> Warnings;
};

// The settings of "makeinvoicepdf": search, 30 s, fallback, overwrite.
PDFGeneratorConfig DefaultGeneratorConfig();

// The outside generator first, then the built-in preview; the error is set
// only when no PDF was made.
std::pair<PDFGeneratorResult, std::optional<ksef2api::Error>>
GenerateInvoicePDFWithFallback(const std::string &inputXMLPath, const std::string &outputPDFPath,
                               const PDFGeneratorConfig &config = DefaultGeneratorConfig());

// Runs the outside generator (without a shell) against its time-out; the
// outcome is in the record only.
PDFGeneratorResult GenerateInvoicePDFWithExe(const PDFGeneratorConfig &config,
                                             const std::string &inputXMLPath,
                                             const std::string &outputPDFPath);

ksef2api::Result<std::string> FindGeneratorExe();

} // namespace pdfgen
