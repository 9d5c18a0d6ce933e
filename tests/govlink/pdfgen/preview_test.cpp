#include "pdfcheck.h"
#include "pdfgen/invoicexmlpdf.h"

#include <gtest/gtest.h>

namespace {

namespace fs = std::filesystem;

bool Has(const std::string &text, const std::string &part)
{
  return text.find(part) != std::string::npos;
}

// Label rows as pdftotext -layout shows them: the label, blanks, the value.
bool HasRow(const std::string &text, const std::string &label, const std::string &value)
{
  for (std::size_t at = text.find(label + ":"); at != std::string::npos;
       at = text.find(label + ":", at + 1)) {
    std::size_t v = text.find_first_not_of(' ', at + label.size() + 1);
    if (v != std::string::npos && text.compare(v, value.size(), value) == 0)
      return true;
  }
  return false;
}

TEST(ScanXmlFields, FirstTextOfEveryPathByLocalNames)
{
  auto m = pdfgen::scanXMLFields(R"(<?xml version="1.0"?>
<!DOCTYPE a [ <!ELEMENT a ANY> ]>
<p:a xmlns:p="urn:x" attr="x > y">
  <p:b>first</p:b><b>second</b>
  <c>  split <i>inner</i> tail </c>
  <d><![CDATA[<raw> & text]]></d>
  <e>&lt;&amp;&#x142;&#243;&quot;</e>
  <!-- <f>not an element</f> -->
  <g/>
  <h>   </h>
</p:a>)");
  ASSERT_TRUE(m) << m.error().Message();
  std::map<std::string, std::string> want = {
      {"a/b", "first"},        {"a/c", "split"},  {"a/c/i", "inner"},
      {"a/d", "<raw> & text"}, {"a/e", "<&łó\""},
  };
  EXPECT_EQ(*m, want);

  auto none = pdfgen::scanXMLFields("no tags at all");
  ASSERT_TRUE(none);
  EXPECT_TRUE(none->empty());
}

TEST(ScanXmlFields, BrokenDocumentsFailWithTheLine)
{
  struct Case
  {
    const char *Xml, *Error;
  } cases[] = {
      {"<a>\n<b></a>", "XML syntax error on line 2: element <b> closed by </a>"},
      {"<a><b></b>", "XML syntax error on line 1: unexpected EOF"},
      {"</a>", "XML syntax error on line 1: unexpected end element </a>"},
      {"<a>&nbsp;</a>", "XML syntax error on line 1: invalid character entity &nbsp;"},
      {"<a><!-- open", "XML syntax error on line 1: unexpected EOF"},
  };
  for (const Case &c : cases) {
    auto m = pdfgen::scanXMLFields(c.Xml);
    ASSERT_FALSE(m) << c.Xml;
    EXPECT_EQ(m.error().Message(), c.Error);
  }
}

class Preview : public ::testing::Test
{
protected:
  kwtest::TempDir Dir;
  fs::path Xml(const std::string &text)
  {
    fs::path p = Dir.path() / "inv.xml";
    kwtest::WriteFile(p, text);
    return p;
  }
};

TEST_F(Preview, InvoiceFieldsWithPolishLettersAndTheFirstLineOnly)
{
  fs::path src = kwtest::DataDir() / "govlink" / "pdfgen" / "invoice-prefixed.xml";
  fs::path xml = Dir.path() / "faktura.v2.xml";
  fs::copy_file(src, xml);
  ASSERT_TRUE(pdfgen::GenerateInvoiceXMLPDF(xml.string(), ""));
  fs::path pdf = Dir.path() / "faktura.v2.pdf";
  ASSERT_TRUE(fs::exists(pdf));
  std::string t = pdfcheck::Text(pdf);
  EXPECT_TRUE(Has(t, "Invoice XML Preview")) << t;
  EXPECT_TRUE(Has(t, "Readable preview generated from KSeF XML (FA(3)-style field mapping).")) << t;
  EXPECT_TRUE(HasRow(t, "Invoice number", "FV/7/2026")) << t;
  EXPECT_TRUE(HasRow(t, "Issue date", "2026-02-01")) << t;
  EXPECT_TRUE(HasRow(t, "Sale date", "2026-01-31")) << t;
  EXPECT_TRUE(HasRow(t, "Currency", "PLN")) << t;
  EXPECT_TRUE(HasRow(t, "Total amount", "246.00")) << t;
  EXPECT_TRUE(HasRow(t, "Name", "Zażółć gęślą jaźń Sp. z o.o.")) << t;
  EXPECT_TRUE(HasRow(t, "NIP", "5260250274")) << t;
  EXPECT_TRUE(Has(t, "Document FV/7/2026 issued on 2026-02-01 for buyer Łódzka Hurtownia & Syn by"))
      << t;
  EXPECT_TRUE(Has(t, "Podmiot2/DaneIdentyfikacyjne/Nazwa = Łódzka Hurtownia & Syn")) << t;
  EXPECT_FALSE(Has(t, "Druga pozycja")) << "no line items in the dump";
  std::string info = pdfcheck::Tool({"pdfinfo", pdf.string()});
  EXPECT_TRUE(Has(info, "Title:           Invoice Preview")) << info;
  EXPECT_TRUE(Has(info, "Author:          Tervane-govlink")) << info;

  auto inv = pdfgen::ExtractHumanReadableInvoice(xml.string());
  ASSERT_TRUE(inv);
  EXPECT_EQ(inv->RawFields.at("Faktura/Fa/FaWiersz/P_7"), "Pierwsza pozycja");
  EXPECT_EQ(inv->SellerNIP, "1234567890");
}

TEST_F(Preview, MissingFieldsShowDashesAndTheFallbackSentence)
{
  fs::path xml = Xml("<Dokument><Inny>tekst</Inny></Dokument>");
  fs::path pdf = Dir.path() / "out.pdf";
  ASSERT_TRUE(pdfgen::GenerateInvoiceXMLPDF(xml.string(), pdf.string()));
  std::string t = pdfcheck::Text(pdf);
  for (const char *label :
       {"Invoice number", "Issue date", "Sale date", "Currency", "Total amount", "Name", "NIP"})
    EXPECT_TRUE(HasRow(t, label, "-")) << label << "\n" << t;
  EXPECT_TRUE(Has(t, "The helper could not confidently map key business fields.")) << t;
  EXPECT_FALSE(Has(t, " = ")) << "nothing to dump";

  // Without any tag: still a page.
  ASSERT_TRUE(pdfgen::GenerateInvoiceXMLPDF(Xml("plain text").string(), pdf.string()));
  EXPECT_TRUE(HasRow(pdfcheck::Text(pdf), "Invoice number", "-"));
}

TEST_F(Preview, UnknownPartsOfTheSentenceAndAlternativePaths)
{
  fs::path xml = Xml("<Faktura><Naglowek><P_2>N/1</P_2></Naglowek>"
                     "<Podmiot1><OsobaFizyczna><ImiePierwsze>Jan</ImiePierwsze></OsobaFizyczna>"
                     "<NIP>1111111111</NIP></Podmiot1><KodWaluty>EUR</KodWaluty></Faktura>");
  fs::path pdf = Dir.path() / "out.pdf";
  ASSERT_TRUE(pdfgen::GenerateInvoiceXMLPDF(xml.string(), pdf.string()));
  std::string t = pdfcheck::Text(pdf);
  EXPECT_TRUE(Has(t, "Document N/1 issued on (unknown date) for buyer (unknown buyer) by seller "
                     "Jan."))
      << t;
  EXPECT_TRUE(HasRow(t, "Currency", "EUR")) << t;
  EXPECT_TRUE(HasRow(t, "NIP", "1111111111")) << t;
}

TEST_F(Preview, LongTextFlowsOntoFurtherPages)
{
  std::string name;
  for (int i = 0; i < 400; ++i)
    name += "Przedsiębiorstwo" + std::to_string(i) + " ";
  fs::path xml = Xml("<Faktura><Podmiot1><DaneIdentyfikacyjne><Nazwa>" + name +
                     "</Nazwa></DaneIdentyfikacyjne></Podmiot1></Faktura>");
  fs::path pdf = Dir.path() / "out.pdf";
  ASSERT_TRUE(pdfgen::GenerateInvoiceXMLPDF(xml.string(), pdf.string()));
  EXPECT_GE(pdfcheck::Pages(pdf), 2);
  std::string t = pdfcheck::Text(pdf);
  EXPECT_TRUE(Has(t, "Przedsiębiorstwo399")) << "nothing cut off";
  EXPECT_TRUE(Has(t, "Extracted XML fields"));
}

TEST_F(Preview, FailuresNameTheirStep)
{
  auto missing = pdfgen::GenerateInvoiceXMLPDF((Dir.path() / "none.xml").string(), "");
  ASSERT_FALSE(missing);
  EXPECT_TRUE(missing.error().Message().starts_with("failed to open invoice XML: "))
      << missing.error().Message();

  auto broken = pdfgen::GenerateInvoiceXMLPDF(Xml("<a><b></a>").string(), "");
  ASSERT_FALSE(broken);
  EXPECT_EQ(broken.error().Message(),
            "failed to parse invoice XML: XML syntax error on line 1: element <b> closed by </a>");
  EXPECT_FALSE(fs::exists(Dir.path() / "inv.pdf"));

  auto unwritable = pdfgen::GenerateInvoiceXMLPDF(Xml("<a/>").string(),
                                                  (Dir.path() / "no" / "dir" / "x.pdf").string());
  ASSERT_FALSE(unwritable);
  EXPECT_TRUE(unwritable.error().Message().starts_with("failed to write invoice PDF: "))
      << unwritable.error().Message();
}

TEST(StripExtension, OnlyAfterTheLastSeparator)
{
  EXPECT_EQ(pdfgen::StripExtension("inv.xml"), "inv");
  EXPECT_EQ(pdfgen::StripExtension("dir.v2/inv"), "dir.v2/inv");
  EXPECT_EQ(pdfgen::StripExtension("dir.v2\\inv"), "dir.v2\\inv");
  EXPECT_EQ(pdfgen::StripExtension("a/b.c.xml"), "a/b.c");
  EXPECT_EQ(pdfgen::StripExtension("noext"), "noext");
}

} // namespace
