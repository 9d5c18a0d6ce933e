/*
 * Reads an invoice XML file into a flat map from element path to text, picks the known invoice
 * fields out of it and draws them as a one-column PDF preview. GenerateInvoiceXMLPDF runs the
 * chain: ExtractHumanReadableInvoice reads the file and has Scanner build the map, Field looks
 * values up by the end of their path, and the render functions write to one shared Document from
 * top to bottom, so their order is the order on the page. They check no failures themselves,
 * because the Document keeps the first one until Output returns it.
 */
#include "pdfgen/invoicexmlpdf.h"
#include "common/readfile.h"

#include <fmt/format.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

namespace pdfgen {

using ksef2api::Errorf;
using ksef2api::Fail;

std::string StripExtension(const std::string &path)
{
  // A dot before the last separator belongs to a folder: "/a.b/fa" stays whole, while
  // "/a.b/fa.xml" becomes "/a.b/fa".
  std::size_t slash = path.find_last_of("/\\");
  std::size_t dot = path.rfind('.');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
    return path;
  return path.substr(0, dot);
}

namespace {

bool IsBlank(char c)
{
  return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f';
}

std::string Trim(std::string_view s)
{
  std::size_t a = 0, b = s.size();
  while (a < b && IsBlank(s[a]))
    ++a;
  while (b > a && IsBlank(s[b - 1]))
    --b;
  return std::string(s.substr(a, b - a));
}

bool IsNameChar(char c)
{
  // A colon and the bytes of non-ASCII letters count as part of a name, so "tns:Fa" is read in one
  // piece.
  return !IsBlank(c) && c != '>' && c != '/' && c != '=' && c != '<' && c != '"' && c != '\'';
}

// A plain tokenizer: start tags, end tags and text; comments, processing
// instructions, declarations and the document type are skipped. No entity
// but the five predefined ones and character references is expanded, and
// nothing is loaded from outside.
class Scanner
{
public:
  explicit Scanner(std::string_view xml) : FXml(xml) {}

  ksef2api::Result<std::map<std::string, std::string>> Run()
  {
    std::map<std::string, std::string> fields;
    // Both lists grow and shrink together: the first checks end tags as written, the second builds
    // keys without prefixes, so P_2 inside tns:Fa inside tns:Faktura gets "Faktura/Fa/P_2".
    std::vector<std::string> stack; // qualified names as written
    std::vector<std::string> local; // local names
    auto store = [&](const std::string &text) {
      // Blanks between tags and text outside the root element are dropped, so no stored value is
      // empty.
      std::string t = Trim(text);
      if (t.empty() || local.empty())
        return;
      std::string key;
      for (const std::string &n : local)
        key += (key.empty() ? "" : "/") + n;
      fields.emplace(key, t); // the first occurrence wins
    };
    // Each turn starts at a token and moves FPos past it only once the token is complete, so an
    // error names the line where the token begins.
    while (FPos < FXml.size()) {
      if (FXml[FPos] != '<') {
        std::size_t end = FXml.find('<', FPos);
        if (end == std::string_view::npos)
          end = FXml.size();
        auto text = Decode(FXml.substr(FPos, end - FPos));
        if (!text)
          return Fail(text.error());
        FPos = end;
        store(*text);
        continue;
      }
      std::string_view rest = FXml.substr(FPos);
      // The longer openings have to be tried before the bare "<!", which would match comments and
      // CDATA too.
      if (rest.starts_with("<?")) {
        if (!Skip("?>"))
          return Fail(SyntaxError("unexpected EOF"));
      } else if (rest.starts_with("<!--")) {
        if (!Skip("-->"))
          return Fail(SyntaxError("unexpected EOF"));
      } else if (rest.starts_with("<![CDATA[")) {
        // 9 is the length of the opening mark. The content is stored without decoding, since "&"
        // is plain text inside CDATA.
        std::size_t end = FXml.find("]]>", FPos + 9);
        if (end == std::string_view::npos)
          return Fail(SyntaxError("unexpected EOF in CDATA section"));
        store(std::string(FXml.substr(FPos + 9, end - FPos - 9)));
        FPos = end + 3;
      } else if (rest.starts_with("<!")) {
        // A document type may hold declarations in brackets, each with its own ">". In "<!DOCTYPE
        // a [<!ELEMENT a ANY>]>" the first ">" is met at depth 1 and passed over, the second ends
        // it at depth 0.
        int depth = 0;
        std::size_t i = FPos + 2;
        for (; i < FXml.size(); ++i) {
          if (FXml[i] == '[')
            ++depth;
          else if (FXml[i] == ']')
            --depth;
          else if (FXml[i] == '>' && depth <= 0)
            break;
        }
        if (i >= FXml.size())
          return Fail(SyntaxError("unexpected EOF"));
        FPos = i + 1;
      } else if (rest.starts_with("</")) {
        std::size_t i = FPos + 2, start = i;
        while (i < FXml.size() && IsNameChar(FXml[i]))
          ++i;
        std::string name(FXml.substr(start, i - start));
        while (i < FXml.size() && IsBlank(FXml[i]))
          ++i;
        if (i >= FXml.size())
          return Fail(SyntaxError("unexpected EOF"));
        if (FXml[i] != '>' || name.empty())
          return Fail(SyntaxError("invalid characters between </" + name + " and >"));
        if (stack.empty())
          return Fail(SyntaxError("unexpected end element </" + name + ">"));
        if (stack.back() != name)
          return Fail(SyntaxError("element <" + stack.back() + "> closed by </" + name + ">"));
        stack.pop_back();
        local.pop_back();
        FPos = i + 1;
      } else {
        std::size_t i = FPos + 1, start = i;
        while (i < FXml.size() && IsNameChar(FXml[i]))
          ++i;
        std::string name(FXml.substr(start, i - start));
        if (name.empty())
          return Fail(SyntaxError("expected element name after <"));
        // Attributes are passed over; quoted values may hold ">".
        char quote = 0;
        bool selfClosing = false;
        for (; i < FXml.size(); ++i) {
          char c = FXml[i];
          // quote holds the mark that opened the value, so the other kind of mark inside it is
          // plain text.
          if (quote) {
            if (c == quote)
              quote = 0;
          } else if (c == '"' || c == '\'') {
            quote = c;
          } else if (c == '<') {
            return Fail(SyntaxError("unexpected < in element <" + name + ">"));
          } else if (c == '>') {
            selfClosing = i > start && FXml[i - 1] == '/';
            break;
          }
        }
        if (i >= FXml.size())
          return Fail(SyntaxError("unexpected EOF"));
        FPos = i + 1;
        // An element such as "<a/>" has no text and no end tag to come, so it never enters the
        // lists.
        if (!selfClosing) {
          std::size_t colon = name.find(':');
          stack.push_back(name);
          local.push_back(colon == std::string::npos ? name : name.substr(colon + 1));
        }
      }
    }
    // Elements still open mean the text ended too soon; the fields found so far are not returned.
    if (!stack.empty())
      return Fail(SyntaxError("unexpected EOF"));
    return fields;
  }

private:
  bool Skip(std::string_view end)
  {
    std::size_t at = FXml.find(end, FPos + 2);
    if (at == std::string_view::npos)
      return false;
    FPos = at + end.size();
    return true;
  }

  std::string SyntaxError(const std::string &what) const
  {
    std::size_t line =
        1 + static_cast<std::size_t>(std::count(
                FXml.begin(),
                FXml.begin() + static_cast<std::ptrdiff_t>(std::min(FPos, FXml.size())), '\n'));
    return fmt::format("XML syntax error on line {}: {}", line, what);
  }

  ksef2api::Result<std::string> Decode(std::string_view s) const
  {
    std::string out;
    for (std::size_t i = 0; i < s.size(); ++i) {
      if (s[i] != '&') {
        out.push_back(s[i]);
        continue;
      }
      std::size_t semi = s.find(';', i);
      // The limit stops a bare "&" from pairing with a semicolon far on in the text, and the
      // message quotes eight characters at most.
      if (semi == std::string_view::npos || semi - i > 12)
        return Fail(SyntaxError("invalid character entity " + std::string(s.substr(i, 8))));
      std::string_view name = s.substr(i + 1, semi - i - 1);
      if (name == "lt")
        out += '<';
      else if (name == "gt")
        out += '>';
      else if (name == "amp")
        out += '&';
      else if (name == "apos")
        out += '\'';
      else if (name == "quot")
        out += '"';
      else if (name.size() > 1 && name[0] == '#') {
        // "&#x17B;" and "&#379;" both give the letter U+017B: the digits start after the "x" or
        // directly after "#".
        bool hex = name[1] == 'x';
        std::string digits(name.substr(hex ? 2 : 1));
        char *end = nullptr;
        errno = 0;
        unsigned long v = digits.empty() ? 0 : std::strtoul(digits.c_str(), &end, hex ? 16 : 10);
        // Refused are leftover characters, overflow, zero, values past the last Unicode character
        // and surrogates, which UTF-8 cannot carry. The empty test comes first because end is
        // still null then.
        if (digits.empty() || *end || errno || v == 0 || v > 0x10FFFF ||
            (v >= 0xD800 && v <= 0xDFFF))
          return Fail(SyntaxError("invalid character entity &" + std::string(name) + ";"));
        out += kwpdf::EncodeUtf8(static_cast<char32_t>(v));
      } else {
        return Fail(SyntaxError("invalid character entity &" + std::string(name) + ";"));
      }
      i = semi;
    }
    return out;
  }

  std::string_view FXml;
  std::size_t FPos = 0;
};

// The text of a key ending with `ending`; "" when none.
std::string FieldEnding(const std::map<std::string, std::string> &fields, std::string_view ending)
{
  // Keys are tried in sorted order, so of several that match the first by that order is taken.
  // Matching the end leaves the name of the root element open.
  for (const auto &[key, text] : fields)
    if (key.ends_with(ending))
      return text;
  return {};
}

std::string Field(const std::map<std::string, std::string> &fields, std::string_view first,
                  std::string_view second)
{
  // The whole map is searched for the first ending before the second is tried, so the second
  // serves only when the first is absent.
  for (const auto &[key, text] : fields)
    if (key.ends_with(first))
      return text;
  return FieldEnding(fields, second);
}

bool Blank(const std::string &s)
{
  return Trim(s).empty();
}

} // namespace

ksef2api::Result<std::map<std::string, std::string>> scanXMLFields(std::string_view xml)
{
  return Scanner(xml).Run();
}

ksef2api::Result<HumanReadableInvoice> ExtractHumanReadableInvoice(const std::string &xmlPath)
{
  auto xml = kwfile::ReadRegularFile(xmlPath, kwfile::KInvoiceBound);
  if (!xml)
    return Fail(Errorf("failed to open invoice XML: {}", xml.error()));
  auto fields = scanXMLFields(*xml);
  if (!fields)
    return Fail(fields.error().Wrap("failed to parse invoice XML"));
  // A field that is not found stays empty and is no error; its label line shows "-".
  HumanReadableInvoice inv;
  const auto &m = *fields;
  inv.InvoiceNumber = Field(m, "Fa/P_2", "Naglowek/P_2");
  inv.IssueDate = Field(m, "Fa/P_1", "Naglowek/P_1");
  inv.SaleDate = Field(m, "Fa/P_6", "Naglowek/P_6");
  inv.Currency = Field(m, "Fa/KodWaluty", "KodWaluty");
  inv.TotalAmount = Field(m, "Fa/P_15", "P_15");
  inv.SellerName =
      Field(m, "Podmiot1/DaneIdentyfikacyjne/Nazwa", "Podmiot1/OsobaFizyczna/ImiePierwsze");
  inv.SellerNIP = Field(m, "Podmiot1/DaneIdentyfikacyjne/NIP", "Podmiot1/NIP");
  inv.BuyerName =
      Field(m, "Podmiot2/DaneIdentyfikacyjne/Nazwa", "Podmiot2/OsobaFizyczna/ImiePierwsze");
  inv.BuyerNIP = Field(m, "Podmiot2/DaneIdentyfikacyjne/NIP", "Podmiot2/NIP");
  // m refers to the same map, so the move has to come after the last lookup.
  inv.RawFields = std::move(*fields);
  return inv;
}

void renderLabelValue(Document &pdf, const std::string &label, const std::string &value)
{
  pdf.SetFont("Arial", "B", 11);
  // The label ends 38 mm right of the margin and leaves the position there, so MultiCell gets 210
  // - 10 - 48 = 152 mm and wraps a long value within its own column.
  pdf.Cell(38, 6, label + ":", 0, 'L');
  pdf.SetFont("Arial", "", 11);
  pdf.MultiCell(0, 6, Blank(value) ? "-" : value, 'L');
}

void renderInvoiceHeader(Document &pdf, const HumanReadableInvoice &inv)
{
  pdf.SetFont("Arial", "B", 18);
  pdf.Cell(0, 12, "Invoice XML Preview", 1, 'L');
  pdf.SetFont("Arial", "", 10);
  pdf.SetTextColor(90, 90, 90);
  pdf.MultiCell(0, 5, "Readable preview generated from KSeF XML (FA(3)-style field mapping).", 'L');
  pdf.Ln(2);
  // Text colour lasts until it is set again, so without this the rest of the preview would stay
  // grey.
  pdf.SetTextColor(0, 0, 0);
  renderLabelValue(pdf, "Invoice number", inv.InvoiceNumber);
  renderLabelValue(pdf, "Issue date", inv.IssueDate);
  renderLabelValue(pdf, "Sale date", inv.SaleDate);
  renderLabelValue(pdf, "Currency", inv.Currency);
  renderLabelValue(pdf, "Total amount", inv.TotalAmount);
  pdf.Ln(3);
}

void renderInvoicePartySection(Document &pdf, const std::string &title, const std::string &name,
                               const std::string &nip)
{
  pdf.SetFont("Arial", "B", 13);
  pdf.Cell(0, 8, title, 1, 'L');
  renderLabelValue(pdf, "Name", name);
  renderLabelValue(pdf, "NIP", nip);
  pdf.Ln(2);
}

void renderInvoiceSummary(Document &pdf, const HumanReadableInvoice &inv)
{
  pdf.SetFont("Arial", "B", 13);
  pdf.Cell(0, 8, "Summary", 1, 'L');
  pdf.SetFont("Arial", "", 11);
  // One of these three is enough for the sentence, with a placeholder for each missing part; an
  // issue date alone is not.
  if (!Blank(inv.InvoiceNumber) || !Blank(inv.SellerName) || !Blank(inv.BuyerName)) {
    auto orElse = [](const std::string &v, const char *unknown) {
      return Blank(v) ? std::string(unknown) : v;
    };
    pdf.MultiCell(0, 6,
                  fmt::format("Document {} issued on {} for buyer {} by seller {}.",
                              orElse(inv.InvoiceNumber, "(unknown number)"),
                              orElse(inv.IssueDate, "(unknown date)"),
                              orElse(inv.BuyerName, "(unknown buyer)"),
                              orElse(inv.SellerName, "(unknown seller)")),
                  'L');
  } else {
    pdf.MultiCell(0, 6,
                  "The helper could not confidently map key business fields. The XML structure "
                  "may differ from expected FA(3) naming, but the raw field dump below can still "
                  "help during implementation.",
                  'L');
  }
  pdf.Ln(2);
}

void renderInvoiceFieldDump(Document &pdf, const std::map<std::string, std::string> &fields)
{
  pdf.SetFont("Arial", "B", 12);
  pdf.Cell(0, 8, "Extracted XML fields", 1, 'L');
  pdf.SetFont("Courier", "", 8);
  // Just these endings are printed, under the ending itself and not the full path; those without a
  // value are left out.
  for (const char *ending :
       {"Fa/P_2", "Fa/P_1", "Fa/P_6", "Fa/P_15", "Podmiot1/DaneIdentyfikacyjne/NIP",
        "Podmiot1/DaneIdentyfikacyjne/Nazwa", "Podmiot2/DaneIdentyfikacyjne/NIP",
        "Podmiot2/DaneIdentyfikacyjne/Nazwa"}) {
    std::string text = FieldEnding(fields, ending);
    if (!text.empty())
      pdf.MultiCell(0, 4, std::string(ending) + " = " + text, 'L');
  }
  pdf.Ln(1);
}

ksef2api::Status GenerateInvoiceXMLPDF(const std::string &xmlPath, const std::string &outPath)
{
  auto inv = ExtractHumanReadableInvoice(xmlPath);
  if (!inv)
    return Fail(inv.error());
  std::string out = outPath.empty() ? StripExtension(xmlPath) + ".pdf" : outPath;

  Document pdf;
  pdf.SetTitle("Invoice Preview");
  pdf.SetAuthor("Tervane-govlink");
  // Cell breaks pages only once there is one, so the first page has to be started before the
  // render functions run.
  pdf.AddPage();
  renderInvoiceHeader(pdf, *inv);
  renderInvoicePartySection(pdf, "Seller", inv->SellerName, inv->SellerNIP);
  renderInvoicePartySection(pdf, "Buyer", inv->BuyerName, inv->BuyerNIP);
  renderInvoiceSummary(pdf, *inv);
  renderInvoiceFieldDump(pdf, inv->RawFields);
  if (auto r = pdf.Output(out); !r)
    return Fail(r.error().Wrap("failed to write invoice PDF"));
  return {};
}

} // namespace pdfgen
