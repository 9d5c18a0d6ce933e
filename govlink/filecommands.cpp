/*
 * Turns local input into a QR code image or a PDF and leaves the drawing itself to pdfgen. Each
 * command reads its own options from the RunState, prints a line for the user and records the
 * outcome in OutputJson. The QR code and plain PDF commands pass an error back as a failed Status.
 * The invoice command does so only in legacy mode; otherwise it writes the error into the JSON
 * record and returns success.
 */
#include "filecommands.h"

#include "app.h"
#include "common/atomicfile.h"
#include "common/fa3schema.h"
#include "common/readfile.h"
#include "pdfgen/generator.h"
#include "pdfgen/invoicexmlpdf.h"
#include "pdfgen/pdfgen.h"
#include "pdfgen/qrcode.h"

#include <fmt/format.h>

namespace govlink {

using ksef2api::Fail;

// The whole PNG is built in memory before the output is touched, so a text that cannot be encoded
// leaves an existing file as it was.
ksef2api::Status makeQRCodeCommand(RunState &state)
{
  const MakeQrCodeOptions &o = state.Options->MakeQrCode;
  std::string output = o.Output.empty() ? "qrcode.png" : o.Output;
  PrintLine("Generating QR code from text: " + o.Text);
  auto png = pdfgen::QrCodePng(o.Text, 250);
  if (!png)
    return Fail(png.error());
  if (auto r = kwfile::WriteAtomically(output, *png, kwfile::KeepReplacedMode{0666}); !r)
    return Fail(r.error().Text());
  PrintLine("QR code generated and stored to file: " + output);
  state.OutputJson.Status = "ok";
  return {};
}

ksef2api::Status makePdfCommand(RunState &state)
{
  auto out = pdfgen::GeneratePDF(state.Options->MakePdf.JsonFile);
  if (!out)
    return Fail(out.error());
  PrintLine("PDF generated: " + *out);
  state.OutputJson.Status = "ok";
  return {};
}

std::string InvoicePdfPath(const std::string &xmlFile, const std::string &output)
{
  return output.empty() ? pdfgen::StripExtension(xmlFile) + ".pdf" : output;
}

namespace {

// Empty when the file is an FA(3) invoice or cannot be read (the generators
// report that themselves); else why it is no invoice.
std::string NotAnInvoice(const std::string &xmlFile)
{
  auto xml = kwfile::ReadRegularFile(xmlFile, kwfile::KInvoiceBound);
  if (!xml || fa3schema::HasInvoiceRoot(*xml))
    return {};
  return fmt::format("{} is not an FA(3) invoice: no Faktura root element in namespace {}", xmlFile,
                     fa3schema::Namespace);
}

} // namespace

ksef2api::Status makeInvoicePdfCommand(RunState &state)
{
  const MakeInvoicePdfOptions &o = state.Options->MakeInvoicePdf;
  std::string output = InvoicePdfPath(o.XmlFile, o.Output);
  TJsonOutput &out = state.OutputJson;

  // Neither generator would refuse it: both draw a page of empty fields.
  if (std::string why = NotAnInvoice(o.XmlFile); !why.empty()) {
    // Legacy mode refuses through the returned Status. The default mode returns success here, so a
    // caller has to look at OutputJson.Status to learn of the refusal.
    if (o.Legacy)
      return Fail(why);
    out.Status = "error";
    out.Error = why;
    PrintLine("Error: " + why);
    return {};
  }

  if (o.Legacy) {
    // Set before the generator runs, so the record names it even when the generation fails.
    out.SetString("used_generator", pdfgen::kLegacyGeneratorName);
    if (auto r = pdfgen::GenerateInvoiceXMLPDF(o.XmlFile, output); !r)
      return r;
    PrintLine("PDF generated: " + output);
    out.Status = "ok";
    return {};
  }

  // A failed generation is a result, not a failure of the run.
  auto [result, error] = pdfgen::GenerateInvoicePDFWithFallback(o.XmlFile, output);
  // The record is filled before the error is looked at, so a failed generation still reports its
  // duration, generator and warnings.
  out.Status = result.Status;
  out.SetInt("duration_ms", result.Duration);
  out.SetBool("used_exe", result.UsedExe);
  out.SetString("used_generator",
                result.UsedExe ? pdfgen::kGeneratorName : pdfgen::kLegacyGeneratorName);
  out.SetString("file_path", result.FilePath);
  if (!result.Message.empty())
    out.SetString("message", result.Message);
  if (!result.Warnings.empty())
    out.SetRecord("warnings", result.Warnings);
  for (const std::string &w : result.Warnings)
    PrintLine("WARNING: " + w);
  if (error) {
    out.Error = error->Message();
    PrintLine("Error: " + error->Message());
  } else {
    PrintLine("PDF generated: " + result.FilePath);
  }
  return {};
}

} // namespace govlink
