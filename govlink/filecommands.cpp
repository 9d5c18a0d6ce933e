#include "filecommands.h"

#include "app.h"
#include "common/atomicfile.h"
#include "pdfgen/generator.h"
#include "pdfgen/invoicexmlpdf.h"
#include "pdfgen/pdfgen.h"
#include "pdfgen/qrcode.h"

namespace govlink {

using ksef2api::Fail;

ksef2api::Status makeQRCodeCommand(RunState &state)
{
  const MakeQrCodeOptions &o = state.Options->MakeQrCode;
  std::string output = o.Output.empty() ? "qrcode.png" : o.Output;
  PrintLine("Generating QR code from text: " + o.Text);
  auto png = pdfgen::QrCodePng(o.Text, 250);
  if (!png)
    return Fail(png.error());
  if (auto r = kwfile::WriteAtomically(output, *png, 0644); !r)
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

ksef2api::Status makeInvoicePdfCommand(RunState &state)
{
  const MakeInvoicePdfOptions &o = state.Options->MakeInvoicePdf;
  std::string output = InvoicePdfPath(o.XmlFile, o.Output);
  TJsonOutput &out = state.OutputJson;

  if (o.Legacy) {
    out.SetString("used_generator", pdfgen::kLegacyGeneratorName);
    if (auto r = pdfgen::GenerateInvoiceXMLPDF(o.XmlFile, output); !r)
      return r;
    PrintLine("PDF generated: " + output);
    out.Status = "ok";
    return {};
  }

  // A failed generation is a result, not a failure of the run.
  auto [result, error] = pdfgen::GenerateInvoicePDFWithFallback(o.XmlFile, output);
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
