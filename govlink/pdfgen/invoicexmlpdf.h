#pragma once

#include "internal/ksef2api/errors.h"
#include "pdfgen/document.h"

#include <map>
#include <string>
#include <string_view>

namespace pdfgen {

// What the built-in preview shows of an FA(3) invoice; fields are empty
// when not found.
struct HumanReadableInvoice
{
  std::string InvoiceNumber, IssueDate, SaleDate, Currency, TotalAmount;
  std::string SellerName, SellerNIP, BuyerName, BuyerNIP;
  std::map<std::string, std::string> RawFields; // element path -> first text
};

// Element paths (local names joined by "/") to the first non-blank text met
// under them. Tags must nest; a document without any tag gives an empty map.
ksef2api::Result<std::map<std::string, std::string>> scanXMLFields(std::string_view xml);

ksef2api::Result<HumanReadableInvoice> ExtractHumanReadableInvoice(const std::string &xmlPath);

// The one-page (or longer) preview of an invoice file; outPath "" puts it
// beside the XML with the extension ".pdf".
ksef2api::Status GenerateInvoiceXMLPDF(const std::string &xmlPath, const std::string &outPath);

// The sections of the page, drawn from the current position down.
void renderInvoiceHeader(Document &pdf, const HumanReadableInvoice &invoice);
void renderInvoicePartySection(Document &pdf, const std::string &title, const std::string &name,
                               const std::string &nip);
void renderInvoiceSummary(Document &pdf, const HumanReadableInvoice &invoice);
void renderInvoiceFieldDump(Document &pdf, const std::map<std::string, std::string> &fields);
void renderLabelValue(Document &pdf, const std::string &label, const std::string &value);

// "dir/inv.xml" -> "dir/inv": the text from the last "." after the last "/"
// or backslash is removed; nothing when there is no such ".".
std::string StripExtension(const std::string &path);

} // namespace pdfgen
