/*
 * Saves documents to their XML body, loads them back and checks that texts, amounts, quantities
 * and refused values behave as the format demands. TPartsDok joins the parties, lines and
 * e-invoice data in one document; its WriteData and ScanXml must stay in step, since what one
 * writes the other has to find. Fill supplies the sample content and Load runs a body through the
 * parser. The decimal separator is a process-wide setting that changes both the writing and the
 * expected text, so tests that switch it put it back at the end.
 */
#include "core/formatsettings.h"
#include "documents/bodyformat.h"
#include "documents/dokument.h"
#include "documents/podmiot.h"
#include "documents/towary.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace {

// A document holding the three parties, lines, the e-invoice fragment and
// advance references, read back the way the document classes read them.
class TPartsDok : public TDokument
{
public:
  TPartsDok() : TDokument(501), Sprzedawca(this), Nabywca(this), Odbiorca(this), Towary(this)
  {
    // Passes changes of the line list on to the document. The lambda holds this, so it is tied to
    // this very object.
    Towary.OnChange = [this](TTowary *) { DoChange(); };
  }
  TSprzedawca Sprzedawca;
  TKontrahent Nabywca;
  TPodmiot3 Odbiorca;
  TTowary Towary;
  TDaneKSeFDokumentu DaneKSeF;

  void Clear() override
  {
    TDokument::Clear();
    Towary.Clear();
    DaneKSeF.Clear();
    DaneKSeF.FakturyZaliczkowe.Clear();
  }
  void WriteData(QString &Body) override
  {
    TDokument::WriteData(Body);
    Sprzedawca.WriteData(Body, "Sprzedawca");
    Nabywca.WriteData(Body, "Nabywca");
    Odbiorca.WriteData(Body, "Odbiorca");
    Towary.WriteData(Body, "Towar");
    // The advance references are kept inside DaneKSeF in memory but written as elements of their
    // own before it. They must come first, because ScanXml stops at the DaneKSeF element and would
    // not see anything behind it.
    DaneKSeF.FakturyZaliczkowe.WriteData(Body, "FakturaZaliczkowa");
    Body += "  <DaneKSeF>\r\n";
    DaneKSeF.WriteData(Body, "    ");
    Body += "  </DaneKSeF>\r\n";
  }
  void ScanXml(TXmlParser &Parser, qsizetype Start) override
  {
    TDokument::ScanXml(Parser, Start);
    // The base class has already moved the parser through the body, so it goes back to the start
    // for a second pass that picks out the parts.
    Parser.JumpTo(Start);
    while (Parser.Scan()) {
      if (Parser.CurPartType != TXmlPartType::ptStartTag)
        continue;
      // A copy, because CurName changes as soon as a nested ScanXml moves the parser on.
      const QString n = Parser.CurName;
      if (n == "Sprzedawca")
        Sprzedawca.ScanXml(Parser, n);
      else if (n == "Nabywca")
        Nabywca.ScanXml(Parser, n);
      else if (n == "Odbiorca")
        Odbiorca.ScanXml(Parser, n);
      else if (n == "Towar") {
        auto *t = new TTowar;
        // Added before it is read, so that the list already holds the line if ScanXml throws on a
        // bad value.
        Towary.Add(t);
        t->ScanXml(Parser);
      } else if (n == "FakturaZaliczkowa") {
        auto *z = new TDaneFaZaliczkowej;
        DaneKSeF.FakturyZaliczkowe.Add(z);
        z->ScanXml(Parser, n);
      } else if (n == "DaneKSeF") {
        DaneKSeF.ScanXml(Parser, Parser.CurStart);
        // Ends the pass; DaneKSeF is the last part that WriteData puts out.
        return;
      }
    }
  }
};

void Fill(TPartsDok &d)
{
  d.Sprzedawca.SetName("Sprzedawca sp. z o.o.");
  d.Sprzedawca.SetNIP("5260250274");
  d.Sprzedawca.SetCountryCode("PL");
  d.Sprzedawca.SetInfoText("BDO: 000012345");
  d.Sprzedawca.SetPrintInfo(true);
  d.Nabywca.SetName("Käufer GmbH");
  d.Nabywca.SetAddress("Hauptstr. 1\r\n10115 Berlin");
  d.Nabywca.SetNIP("DE123456789");
  d.Nabywca.SetCountryCode("DE");
  d.Nabywca.SetID(17);
  // FromParts takes whole units and ten-thousandths, so this is 2.5.
  d.Nabywca.SetRabat(Currency::FromParts(2, 5000));
  d.Odbiorca.SetName("Odbiorca");
  d.Odbiorca.SetRola(rp3Odbiorca);
  d.Odbiorca.SetUdzial(Currency::FromInt(100));

  // The name holds angle brackets to force escaping. The quantity 2.5, price 1.2345 and rate 0.23
  // are the values whose written forms later tests search for and replace.
  TTowar *a =
      d.Towary.NewTowar("S-1", "Śruba <M6>", "Screw", "", "szt.", "pcs", "25.94", 3, 2.5,
                        Currency::FromParts(1, 2345), false, false, 6, Currency::FromParts(0, 2300),
                        Currency::FromInt(10), 2, Currency::FromParts(4, 3215), "EUR",
                        "A/12/NBP/2026", QDate(2026, 1, 15), Currency::FromParts(0, 2857), true);
  a->SetUU_ID("uu-1");
  a->SetGTIN("5901234123457");
  a->SetP_6A(QDate(2026, 2, 1));
  a->SetKwotaAkcyzy(Currency::FromParts(0, 1200));
  a->SetKursWaluty(Currency::FromParts(4, 3000));
  TTowar *b = new TTowar;
  b->SetNazwa(1, "Usługa odwrotna");
  b->SetIsService(true);
  b->SetIlosc(1);
  b->SetCenaBrutto(Currency::FromInt(1000));
  // A special code in place of a rate; the body shows it as -4 with four decimals.
  b->SetStawkaVat(StawkaOdwrotneObciazenie);
  d.Towary.Add(b);
  TTowar *c = new TTowar;
  // An explicitly empty name must be written and read as such, not replaced by a default.
  c->SetNazwa(1, "");
  c->SetJM(1, "");
  d.Towary.Add(c);

  d.DaneKSeF.RodzajFaktury = rfROZ;
  d.DaneKSeF.WZ = {"WZ/1", "WZ/2"};
  d.DaneKSeF.DodatkowyOpis = {"Opis"};
  auto *z = new TDaneFaZaliczkowej;
  z->NrFaZaliczkowej = "FZ/1/2026";
  z->KwotaZaliczki = Currency::FromParts(1234, 5000);
  z->ID = 8;
  d.DaneKSeF.FakturyZaliczkowe.Add(z);
}

// An EDocumentError from a bad value passes through to the caller, which the test of bad values
// relies on.
void Load(TDokument &d, const QString &body)
{
  TXmlParser p;
  p.LoadFromText(body);
  d.LoadFromXmlParser(p);
}

TEST(LinesBody, RoundTripUnderBothSeparators)
{
  for (QChar sep : {u',', u'.'}) {
    SCOPED_TRACE(std::string(1, char(sep.unicode())));
    FormatSettings().DecimalSeparator = sep;
    TPartsDok d;
    d.Clear();
    Fill(d);
    const QString body = d.SaveToString();
    EXPECT_TRUE(body.contains("<Tow_StawkaVAT>-4" + QString(sep) + "0000</Tow_StawkaVAT>"));
    EXPECT_TRUE(body.contains("<Tow_Ilosc>2" + QString(sep) + "5000</Tow_Ilosc>"));
    EXPECT_TRUE(body.contains("<Tow_PrevDataPublikacji>2026-01-15</Tow_PrevDataPublikacji>"));
    EXPECT_TRUE(body.contains("<Tow_Nazwa1>Śruba &lt;M6&gt;</Tow_Nazwa1>"));

    TPartsDok back;
    Load(back, body);
    // Comparing the two bodies covers whatever is written; the checks after it look at the values
    // held by the objects.
    EXPECT_EQ(back.SaveToString(), body);
    ASSERT_EQ(back.Towary.Count(), 3);
    EXPECT_EQ(back.Towary[2]->GetNazwa(1), "") << "an empty name stays empty";
    EXPECT_EQ(back.Towary[0]->P_6A(), QDate(2026, 2, 1));
    EXPECT_EQ(back.Towary[0]->Ilosc(), 2.5);
    EXPECT_EQ(back.Nabywca.ID(), 17);
    EXPECT_EQ(back.DaneKSeF.FakturyZaliczkowe[0].ID, 8);
    EXPECT_EQ(back.DaneKSeF.WZ, d.DaneKSeF.WZ);
    EXPECT_EQ(back.Towary.ObrotBrutto(StawkaWszystkie, false, false, false),
              d.Towary.ObrotBrutto(StawkaWszystkie, false, false, false));

    // A body written under one separator reads under the other.
    FormatSettings().DecimalSeparator = sep == u',' ? u'.' : u',';
    TPartsDok other;
    Load(other, body);
    // With the setting now switched, 1,2345 must still read as 1.2345 and not as 12345.
    EXPECT_EQ(other.Towary[0]->Cena(), Currency::FromParts(1, 2345));
    EXPECT_EQ(other.Nabywca.Rabat(), Currency::FromParts(2, 5000));
    EXPECT_EQ(other.DaneKSeF.FakturyZaliczkowe[0].KwotaZaliczki, Currency::FromParts(1234, 5000));
  }
  FormatSettings().DecimalSeparator = u',';
}

// Bad values of a line are refused with the reader's error; the document
// is left cleared.
// A line keeps a quantity with six decimals at most, taken where it enters
// the line, and the body writes what the line keeps: four decimals, or the
// five or six it holds.
TEST(LinesBody, AQuantityIsKeptAndWrittenWithTheDecimalsItHolds)
{
  const TFormatSettings saved = FormatSettings();
  FormatSettings().DecimalSeparator = u',';
  // Given goes in, Kept is what the line holds and Body what is written. 1.2345678 is cut to six
  // decimals by rounding, giving 1.234568. The twelve-digit whole number leaves room for three
  // decimals within 15 significant digits, so .345678 becomes .346 and is padded to ,3460. A tiny
  // negative rounds to zero and loses its sign.
  const struct
  {
    double Given, Kept;
    const char *Body;
  } cases[] = {
      {2.5, 2.5, "2,5000"},
      {1.33333, 1.33333, "1,33333"},
      {0.666665, 0.666665, "0,666665"},
      {1.2345678, 1.234568, "1,234568"},
      {0.1 + 0.2, 0.3, "0,3000"}, // noise past 15 digits is no decimal
      {-0.0000001, 0, "0,0000"},
      {-12.0000006, -12.000001, "-12,000001"},
      {123456789012.345678, 123456789012.346, "123456789012,3460"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.Body);
    TPartsDok d;
    TTowar *t = d.Towary.NewTowar("", "A", "", "", "szt.", "", "", -1, c.Given, Currency(),
                                    false, false, 0, Currency(), Currency(), -1, Currency(), "",
                                    "", QDate(), Currency(), false);
    ASSERT_NE(t, nullptr);
    EXPECT_DOUBLE_EQ(t->Ilosc(), c.Kept);
    // The setter must round just as NewTowar did, so a line is the same however its quantity
    // arrived.
    t->SetIlosc(c.Given);
    EXPECT_DOUBLE_EQ(t->Ilosc(), c.Kept) << "set as made";
    // BodyQuantity gets the unrounded number here and has to reach the same decimals by itself.
    EXPECT_EQ(BodyQuantity(c.Given), QString::fromUtf8(c.Body));
    EXPECT_EQ(BodyQuantity(BodyToFloat(BodyQuantity(c.Given))), QString::fromUtf8(c.Body))
        << "read back and written again";
  }
  FormatSettings() = saved;
}

TEST(LinesBody, BadLineValues)
{
  FormatSettings().DecimalSeparator = u',';
  TPartsDok good;
  good.Clear();
  Fill(good);
  const QString body = good.SaveToString();
  // Each row swaps one element for a bad one. Rates are fractions, so 23 is refused where 0,2300
  // is accepted, and -5 is refused although the code -4 is valid.
  struct Row
  {
    const char *from, *to, *cause;
  } rows[] = {
      {"<Tow_Ilosc>2,5000</Tow_Ilosc>", "<Tow_Ilosc>dwa</Tow_Ilosc>", "nie jest poprawną liczbą"},
      {"<Tow_Ilosc>2,5000</Tow_Ilosc>", "<Tow_Ilosc>1e20</Tow_Ilosc>", "poza dopuszczalnym"},
      {"<Tow_Cena>1,2345</Tow_Cena>", "<Tow_Cena>99999999999999999</Tow_Cena>",
       "poza zakresem typu pieniężnego"},
      {"<Tow_StawkaVAT>0,2300</Tow_StawkaVAT>", "<Tow_StawkaVAT>23</Tow_StawkaVAT>",
       "Nieprawidłowa stawka VAT"},
      {"<Tow_StawkaVAT>0,2300</Tow_StawkaVAT>", "<Tow_StawkaVAT>-5</Tow_StawkaVAT>",
       "Nieprawidłowa stawka VAT"},
      {"<Tow_GTU>6</Tow_GTU>", "<Tow_GTU>six</Tow_GTU>", ""},
      {"<Tow_P_6A>2026-02-01</Tow_P_6A>", "<Tow_P_6A>2026-13-01</Tow_P_6A>", ""},
  };
  for (const Row &r : rows) {
    SCOPED_TRACE(r.to);
    QString bad = body;
    // Without this check a changed format would let the replacement do nothing, and the row would
    // load a good body.
    ASSERT_TRUE(bad.contains(r.from));
    bad.replace(r.from, r.to);
    TPartsDok d;
    d.Clear();
    try {
      Load(d, bad);
      // Records the failure without leaving the test, so the remaining rows still run.
      ADD_FAILURE() << "no error";
    } catch (const EDocumentError &e) {
      // The message quotes the body from the start tag of the offending element, so the quotation
      // begins with the replaced text.
      EXPECT_TRUE(e.Message().startsWith(QString("Błąd w pliku w pobliżu:\r\n\"(...) ") + r.to))
          << e.what();
      EXPECT_TRUE(e.Message().contains("Treść błędu: \r\n"));
      EXPECT_TRUE(e.Message().contains(r.cause)) << e.what();
    }
    // The bad value sits in the first line, which is already in the list when reading fails, so a
    // count of 0 shows that the document was cleared.
    EXPECT_EQ(d.Towary.Count(), 0) << "nothing half-read is kept";
  }
}

} // namespace

// The body's element writer escapes the four specials wherever they stand in
// a text and writes amounts with their sign, rounding and separator.
TEST(LinesBody, ElementsAndAmountsAsTheBodyHoldsThem)
{
  FormatSettings().DecimalSeparator = u',';
  // The mixed row guards the order of replacement: if the ampersand were escaped after the quotes,
  // &quot; would turn into &amp;quot;. The apostrophe stays as it is.
  const struct
  {
    const char *Name, *Written;
  } texts[] = {
      {"", ""},
      {"Śruba M6", "Śruba M6"},
      {"&", "&amp;"},
      {"<<>>", "&lt;&lt;&gt;&gt;"},
      {"\"A\" & B", "&quot;A&quot; &amp; B"},
      {"x&", "x&amp;"},
      {"'ok'", "'ok'"},
  };
  for (const auto &t : texts) {
    TTowar line;
    line.SetNazwa(1, QString::fromUtf8(t.Name));
    QString body;
    line.WriteData(body, "Towar");
    // The line breaks and indentation are part of the search, so the element must stand alone on
    // its line with nothing added to the text.
    EXPECT_TRUE(body.contains(QStringLiteral("\r\n    <Tow_Nazwa1>") + QString::fromUtf8(t.Written) +
                              QStringLiteral("</Tow_Nazwa1>\r\n")))
        << t.Name << "\n"
        << body.toStdString();
    EXPECT_TRUE(body.startsWith(QStringLiteral("  <Towar towid=\"-1\">\r\n    <Tow_Symbol>")));
  }

  // Raw counts ten-thousandths and Decimals is how many are written. Halves round away from zero:
  // -50 is -0.0050 and gives -0,01, while -49 gives 0,00 with no sign. 99995 is 9.9995 and carries
  // into 10,00. INT64_MIN is included because its magnitude does not fit a signed 64-bit number,
  // so simply negating it would overflow.
  const struct
  {
    int64_t Raw;
    int Decimals;
    const char *Text;
  } amounts[] = {
      {0, 4, "0,0000"},
      {123456789, 4, "12345,6789"},
      {-123456789, 2, "-12345,68"},
      {-49, 2, "0,00"},
      {-50, 2, "-0,01"},
      {50, 2, "0,01"},
      {99995, 2, "10,00"},
      {INT64_MIN, 4, "-922337203685477,5808"},
      {INT64_MIN, 2, "-922337203685477,58"},
      {INT64_MAX, 2, "922337203685477,58"},
  };
  for (const auto &a : amounts)
    EXPECT_EQ(BodyMoney(Currency::FromRaw(a.Raw), a.Decimals), QString::fromLatin1(a.Text))
        << a.Raw << " at " << a.Decimals;
  FormatSettings().DecimalSeparator = u'.';
  // The whole part is zero here, so the minus sign has to come from the amount itself and not from
  // the digits before the separator.
  EXPECT_EQ(BodyMoney(Currency::FromRaw(-15), 4), "-0.0015");
  FormatSettings().DecimalSeparator = u',';
}
