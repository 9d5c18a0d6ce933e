// Documents rendered as HTML pages: labels come as "<key>-PL" texts (the
// fixture's print-language lists), values from the documents. The page is
// also read back by Python's own HTML parser, so "shown as typed" is what a
// browser would show.
#include "core/formatsettings.h"
#include "core/settings.h"
#include "printing/htmldocument.h"
#include "printlayoutcases.h"
#include "printlayoutfixture.h"
#include "support/testenv.h"

#include <QFile>

namespace {

using namespace printtest;

// The program settings are installed as a pointer to the Settings member, so a test can change a
// field between two calls of Page and the next page is made with the new value.
class HtmlDocumentTest : public PrintLayoutTest
{
public:
  void SetUp() override
  {
    PrintLayoutTest::SetUp();
    SetProgramSettings(&Settings);
  }
  void TearDown() override
  {
    // Taken out before the member goes away with the fixture, so that no pointer to a destroyed
    // object stays behind for the next test.
    SetProgramSettings(nullptr);
    PrintLayoutTest::TearDown();
  }
  // Mode 3 is the default because its page carries no "Oryginal" heading;
  // ModeAndZlotyFormatComeBack compares it with mode 0.
  QString Page(TDokSprzedazy &d, int mode = 3) { return MakeHtmlDocument(d, mode).join("\r\n"); }
  // The text a browser shows, as Python's html.parser reads the file.
  std::string Shown(TDokSprzedazy &d)
  {
    // The file stays in the test's folder after the call, and the first test reads its bytes from
    // there.
    const std::string file = (Dir.path() / "page.html").string();
    SaveHtmlLines(QString::fromStdString(file), MakeHtmlDocument(d, 3));
    // The parser turns character references back into characters, and utf-8-sig swallows the byte
    // order mark. Each piece of text is trimmed, empty ones are dropped and the rest joined with
    // "|", so a search for "|text|" matches a whole piece and "label:|0,00" means label and amount
    // stand in separate elements.
    const char *script = "import sys, html.parser\n"
                         "class P(html.parser.HTMLParser):\n"
                         "  def __init__(s):\n"
                         "    super().__init__(convert_charrefs=True); s.out=[]\n"
                         "  def handle_data(s, d): s.out.append(d)\n"
                         "p=P(); p.feed(open(sys.argv[1], encoding='utf-8-sig').read())\n"
                         "sys.stdout.write('|'.join(x.strip() for x in p.out if x.strip()))\n";
    const kwtest::ProcessResult r = kwtest::RunProcess({"/usr/bin/python3", "-c", script, file});
    // An EXPECT, since the fatal ASSERT macros cannot be used in a function that returns a value.
    // The output is returned even after a failure and then shows in the caller's message.
    EXPECT_EQ(r.ExitCode, 0) << r.Output;
    return r.Output;
  }
  static int Count(const QString &page, const QString &piece) { return int(page.count(piece)); }

  TSettings Settings{TSettings::DefaultsOnly};
  kwtest::TempDir Dir;
};

TEST_F(HtmlDocumentTest, BuyerTextShowsAsTypedAndTheFileIsUtf8WithBomAndCrLf)
{
  auto d = Invoice(501);
  d->Nabywca().SetName("Hurtownia \"Żuk\" <A&B>");
  d->Nabywca().SetAddress("ul. Mała 1\r\n00-950 Warszawa");
  const QString page = Page(*d);
  EXPECT_TRUE(page.contains("Hurtownia &quot;Żuk&quot; &lt;A&amp;B&gt;")) << page.toStdString();
  EXPECT_FALSE(page.contains("<A&B>"));
  EXPECT_TRUE(page.contains("ul. Mała 1<br />\r\n00-950 Warszawa"));
  const std::string shown = Shown(*d);
  // The bars on both sides require the name to be one unbroken piece of text, which it would not
  // be if "<A&B>" had been read as a tag.
  EXPECT_NE(shown.find("|Hurtownia \"Żuk\" <A&B>|"), std::string::npos) << shown;

  // Reads the file that Shown wrote a few lines above, so this has to stay after that call.
  const QByteArray bytes = [&] {
    QFile f(QString::fromStdString((Dir.path() / "page.html").string()));
    EXPECT_TRUE(f.open(QIODevice::ReadOnly));
    return f.readAll();
  }();
  EXPECT_TRUE(bytes.startsWith("\xEF\xBB\xBF<!DOCTYPE HTML PUBLIC \"-//W3C//DTD HTML 4.0 "
                               "Transitional//EN\"><html><head><title>"));
  EXPECT_TRUE(bytes.endsWith("</div></td></tr></table></body></html>\r\n"));
  // A CR LF pair also counts as one LF, so equal counts mean that no LF stands alone.
  EXPECT_EQ(bytes.count("\n"), bytes.count("\r\n")) << "every line ends in CR LF";
  EXPECT_TRUE(bytes.contains("content=\"text/html; charset=utf-8\""));
}

// Each party label carries one colon, also when the language text has one.
TEST_F(HtmlDocumentTest, OneColonAfterEachPartyLabel)
{
  // Only the seller's label gets a colon of its own; the buyer's stays without. Both must come out
  // with exactly one. SetLangTexts then puts the changed list into force.
  LangLists()[0].SetValue("Sprzedawca", "Sprzedawca-PL:");
  SetLangTexts(0);
  auto d = Invoice(501);
  const QString page = Page(*d);
  EXPECT_EQ(Count(page, "<u>Sprzedawca-PL:</u>"), 1) << page.toStdString();
  EXPECT_EQ(Count(page, "<u>Nabywca-PL:</u>"), 1);
  EXPECT_FALSE(page.contains("::"));
  // Seller on the right: labels and values change sides together.
  Settings.SellerOnRight = true;
  const QString right = Page(*d);
  // Position in the page text stands for the side: what is written first in a row is on the left.
  // Labels and names are compared separately, so swapping just one of the two fails.
  EXPECT_LT(right.indexOf("Nabywca-PL:"), right.indexOf("Sprzedawca-PL:"));
  EXPECT_LT(right.indexOf("Nabywca S.A."), right.indexOf("Sprzedawca Sp. z o.o."));
}

TEST_F(HtmlDocumentTest, BilingualPassesAroundTheTranslationLineInLayoutOrder)
{
  auto d = Invoice(501);
  // The fixture's own goods are removed, leaving one item whose Polish and German names differ, so
  // each name marks the pass it was printed in.
  d->Towary().Clear();
  d->Towary().NewTowar("", "Książka", "Buch", "", "szt.", "Stk.", "", -1, 3, C("40"), false, false,
                       0, C("0.05"), Currency(), 0, Currency(), "", "", QDate(), Currency(), false);
  d->SetJezyk(1);
  const QString polishFirst = Page(*d);
  const qsizetype between = polishFirst.indexOf("Tlumaczenie-DEPL");
  // A missing line gives -1, against which the comparisons below would mean nothing, so the test
  // ends here in that case.
  ASSERT_GE(between, 0) << polishFirst.toStdString();
  EXPECT_LT(polishFirst.indexOf("Książka"), between);
  EXPECT_GT(polishFirst.indexOf("Buch"), between);
  EXPECT_EQ(Count(polishFirst, "Tlumaczenie-DEPL"), 1);
  // The same document with the other layout: the two passes change places around the translation
  // line.
  Settings.TranslationLayout = 1;
  const QString foreignFirst = Page(*d);
  const qsizetype at = foreignFirst.indexOf("Tlumaczenie-DEPL");
  EXPECT_LT(foreignFirst.indexOf("Buch"), at);
  EXPECT_GT(foreignFirst.indexOf("Książka"), at);
}

TEST_F(HtmlDocumentTest, ReceiptHasOneHeaderRowNoSummaryNoPayment)
{
  auto d = Invoice(11);
  const QString page = Page(*d);
  EXPECT_TRUE(page.contains("TabelaTowarow-PL"));
  // A second header row is needed only for the VAT group, whose title spans two columns while the
  // other titles span two rows. Without the group neither attribute may appear.
  EXPECT_FALSE(page.contains("rowspan")) << "one header row";
  EXPECT_FALSE(page.contains("colspan=2"));
  EXPECT_FALSE(page.contains("WedlugStawki-PL"));
  EXPECT_FALSE(page.contains("FormaPl-PL"));
  EXPECT_FALSE(page.contains("PozDoZapl-PL"));
  EXPECT_TRUE(page.contains("DoZaplaty-PL:"));
  // An invoice has the VAT group over two columns, the summary and payment.
  const QString invoice = Page(*Invoice(501));
  EXPECT_TRUE(invoice.contains("<th colspan=2>"));
  EXPECT_TRUE(invoice.contains("WedlugStawki-PL"));
  EXPECT_TRUE(invoice.contains("FormaPl-PL:"));
}

TEST_F(HtmlDocumentTest, LegacyCorrectionBeforeWithoutTotalsThenCorrected)
{
  auto k = Correction(*this, 3, false);
  const QString page = Page(*k);
  const qsizetype bylo = page.indexOf("Bylo-PL");
  const qsizetype po = page.indexOf("PowinnoByc-PL");
  ASSERT_GE(bylo, 0) << page.toStdString();
  ASSERT_GT(po, bylo);
  // The page is cut at the "PowinnoByc" heading: this part holds the state before the correction,
  // and the rest the corrected state with its summary and amount due.
  const QString before = page.mid(bylo, po - bylo);
  EXPECT_FALSE(before.contains("WedlugStawki-PL"));
  EXPECT_FALSE(before.contains("DoZaplaty-PL"));
  const QString after = page.mid(po);
  EXPECT_TRUE(after.contains("WedlugStawki-PL"));
  EXPECT_TRUE(after.contains("DoZaplaty-PL:"));
  EXPECT_LT(page.indexOf("Dotyczy-PL:"), bylo);
}

// An e-invoice correction is shown as its printout shows it: what it
// corrects, then the state before and after.
TEST_F(HtmlDocumentTest, EInvoiceCorrectionShowsWhatItCorrects)
{
  auto k = KsefCorrection(*this);
  // Changes the quantity so that the corrected state differs from the one before it.
  k->Towary()[0]->SetIlosc(5);
  ASSERT_TRUE(k->CorrectedTowData());
  const QString page = Page(*k);
  const qsizetype dotyczy = page.indexOf("Dotyczy-PL:");
  const qsizetype bylo = page.indexOf("Bylo-PL");
  EXPECT_GE(dotyczy, 0) << page.toStdString();
  EXPECT_GT(bylo, dotyczy);
  EXPECT_GT(page.indexOf("PowinnoByc-PL"), bylo);
}

// A correction giving money back reads as the printout: "Do zwrotu" with the
// amount and its words unsigned, nothing left to pay. One of the two
// 100,00 + 23 % lines returned: 123,00 back.
TEST_F(HtmlDocumentTest, ARefundIsShownUnsignedUnderItsOwnLabel)
{
  auto k = KsefCorrection(*this);
  // One piece is left, so the difference is 100.00 + 23.00 = 123.00 in the buyer's favour.
  k->Towary()[0]->SetIlosc(1);
  k->SetFormaPl(1, "przelew");
  k->Stngs().SetBoolean("DokShowKwotaSlownie", true);
  const std::string shown = Shown(*k);
  EXPECT_NE(shown.find("DoZwrotu-PL: 123,00"), std::string::npos) << shown;
  EXPECT_NE(shown.find("Slownie-PL: sto dwadzieścia trzy"), std::string::npos) << shown;
  EXPECT_NE(shown.find("PozDoZapl-PL:|0,00"), std::string::npos) << shown;
  // These searches look for the sign in each place it could slip in: the refund, the amount left
  // to pay and the words. The last one makes sure the ordinary label is not printed as well.
  EXPECT_EQ(shown.find("DoZwrotu-PL: -"), std::string::npos) << shown;
  EXPECT_EQ(shown.find("PozDoZapl-PL:|-"), std::string::npos) << shown;
  EXPECT_EQ(shown.find("minus"), std::string::npos) << shown;
  EXPECT_EQ(shown.find("DoZaplaty-PL"), std::string::npos) << shown;
}

// A correction lowering an advance gives nothing back to pay off: the page
// names its amount, with its sign, as the printout does, by the advance.
TEST_F(HtmlDocumentTest, AnAdvanceCorrectionBelowZeroIsNamedAsItsPrintoutNamesIt)
{
  auto k = AdvanceCorrection(*this);
  // Fixes the starting point: the amount really is negative, so the missing refund label below is
  // due to the document being an advance.
  ASSERT_EQ(k->DoZaplaty(), C("-40"));
  // The printout of the same document is built first, so the HTML page is held to the label the
  // printout uses.
  const QStringList printout = Build(*k);
  EXPECT_TRUE(InOrder(printout, {"'KwotaZaliczki-PL:  [DoZaplaty]'"}));
  EXPECT_TRUE(Absent(printout, "DoZwrotu"));
  const std::string shown = Shown(*k);
  EXPECT_NE(shown.find("KwotaZaliczki-PL: -40,00"), std::string::npos) << shown;
  EXPECT_EQ(shown.find("DoZwrotu"), std::string::npos) << shown;
  EXPECT_EQ(shown.find("DoZaplaty-PL"), std::string::npos) << shown;
}

TEST_F(HtmlDocumentTest, CurrencyRowContractAndRemarks)
{
  auto d = Invoice(501);
  d->SetDataWyst(QDate(2026, 3, 10));
  // The invoice is in PLN, so this switch alone decides whether the currency row appears.
  d->Stngs().SetBoolean("DokHideCurrencyInfoIfPLN", false);
  const QString shown = Page(*d);
  EXPECT_TRUE(shown.contains("<td>Waluta-PL:</td><td align=\"right\">PLN\r\n</td>"))
      << shown.toStdString();
  d->Stngs().SetBoolean("DokHideCurrencyInfoIfPLN", true);
  EXPECT_FALSE(Page(*d).contains("Waluta-PL"));

  d->SetUwagi("Pierwsza\r\nDruga & trzecia");
  d->SetTekstUmowy("Umowa linia 1\r\nlinia 2");
  const QString page = Page(*d);
  // Remarks keep their line breaks and have "&" escaped, while the contract text below runs on as
  // one paragraph.
  EXPECT_TRUE(page.contains("Pierwsza<br />\r\nDruga &amp; trzecia")) << page.toStdString();
  const qsizetype contract = page.indexOf("Umowa linia 1");
  ASSERT_GE(contract, 0);
  // "Umowa linia 1" is 13 characters long, so a stretch of 30 reaches past the place where the two
  // lines meet.
  EXPECT_FALSE(page.mid(contract, 30).contains("<br />")) << "one paragraph";
}

TEST_F(HtmlDocumentTest, ModeAndZlotyFormatComeBack)
{
  auto d = Invoice(501);
  d->Stngs().SetBoolean("DokOrigCopyOff2013", false);
  d->SetWaluta("EUR");
  d->SetKurs(C("4.3"));
  // Set to a value different from both modes asked for below, so a page that left its own mode in
  // the document would be noticed.
  d->SetPrintMode(2);
  EXPECT_TRUE(Page(*d, 0).contains("Oryginal-PL"));
  EXPECT_EQ(d->PrintMode(), 2);
  // The document is in EUR, so making its page must not leave another currency sign in the format
  // settings that the whole program shares.
  EXPECT_EQ(FormatSettings().CurrencyString, "zł");
  EXPECT_FALSE(Page(*d, 3).contains("Oryginal-PL"));
}

} // namespace
