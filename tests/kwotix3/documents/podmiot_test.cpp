/*
 * Checks the party classes of a document: how setters clean their input and notify, how a tax
 * number and country code become a KSeF identification, and how parties are compared, copied,
 * written and read. TCountingDok counts notifications, and ReadParty brings a parser to the
 * element a party reads itself from. The derived KSeF data does not follow the setters here;
 * FillKSeFSpecificData is called after the number and the country are set.
 */
#include "core/formatsettings.h"
#include "documents/dokument.h"
#include "documents/podmiot.h"

#include <gtest/gtest.h>

namespace {

struct TCountingDok : TDokument
{
  TCountingDok() : TDokument(30) {}
  int Changes = 0;
  // Counts the call and then passes it to the base class, so the document still reacts as usual.
  void DoChange() override
  {
    ++Changes;
    TDokument::DoChange();
  }
};

// Reads a party element with the parser positioned on its start tag.
template <class P> void ReadParty(P &p, const QString &xml, const QString &tag)
{
  TXmlParser parser;
  // Set before the text is loaded. The tests compare content such as " p " and addresses with a CR
  // LF exactly, so white space has to arrive unchanged.
  parser.Normalize = false;
  parser.LoadFromText(xml);
  // Skips whatever precedes the first tag and hands over there. An empty tag is accepted too, and
  // nothing after the first element is looked at.
  while (parser.Scan())
    if (parser.CurPartType == TXmlPartType::ptStartTag ||
        parser.CurPartType == TXmlPartType::ptEmptyTag) {
      p.ScanXml(parser, tag);
      return;
    }
  FAIL() << "no start tag";
}

TEST(Podmiot, SettersNotifyTheDocument)
{
  TCountingDok d;
  TKontrahent k(&d);
  k.SetName("Firma");
  k.SetName("Firma");
  k.SetRabat(Currency::FromInt(5));
  // One change for the first SetName and one for SetRabat; repeating the same name adds none.
  EXPECT_EQ(d.Changes, 2) << "only effective changes notify";
  TKontrahent orphan;
  orphan.SetName("x"); // no document: nobody to notify
  EXPECT_EQ(orphan.ID(), -1);

  k.SetCountryCode(" de ");
  EXPECT_EQ(k.CountryCode(), "DE");
  k.SetCountryCode("P");
  EXPECT_EQ(k.CountryCode(), "");
  k.SetCountryCode("pl");
  // The first line becomes L1. The rest is joined into L2 with runs of white space and line breaks
  // reduced to single spaces and the trailing tab dropped.
  k.SetAddress("ul. Długa 1\r\n00-001   Warszawa\r\nmazowieckie\t");
  EXPECT_EQ(k.GetAddressL1(), "ul. Długa 1");
  EXPECT_EQ(k.GetAddressL2(), "00-001 Warszawa mazowieckie");
  EXPECT_EQ(k.AddressWithCC(), k.Address() + " (PL)");
  k.SetAddress("one line");
  EXPECT_EQ(k.GetAddressL2(), "");
}

// Each row: tax number, country code, then the identification it gives.
TEST(Podmiot, FillKSeFSpecificData)
{
  // A letter prefix in the number outweighs the country code: DE123456789 is a VAT-EU number even
  // with PL. US is no EU prefix, so US12-34 becomes country and number, US:1234. Hyphens are
  // dropped from 526-025-02-74 but kept in 1234567890-12345, which is a different kind of
  // identifier. Bare digits count as a NIP when the country is PL; with no country they give
  // :5260250274.
  struct Row
  {
    const char *nip, *cc;
    TTypIdentyfikacjiPodmiotu typ;
    const char *ident;
    const char *prefiks;
  } rows[] = {
      {"1234567890-12345", "PL", tidWewn, "1234567890-12345", ""},
      {" 5260250274 ", "PL", tidNIP, "5260250274", ""},
      {"526-025-02-74", "PL", tidNIP, "5260250274", ""},
      {"5260250274", "", tidKrajID, ":5260250274", ""},
      {"DE123456789", "PL", tidVATUE, "DE123456789", ""},
      {"GR123456789", "", tidVATUE, "GR123456789", ""},
      {"US12-34", "PL", tidKrajID, "US:1234", ""},
      {"PL5260250274", "PL", tidVATUE, "PL5260250274", "PL"},
      {"", "PL", tidBrakID, "", ""},
  };
  for (const Row &r : rows) {
    SCOPED_TRACE(r.nip);
    TKontrahent k;
    k.SetNIP(r.nip);
    k.SetCountryCode(r.cc);
    k.FillKSeFSpecificData();
    // Must stop the test on failure, since the checks below go through the KSeF() pointer.
    ASSERT_TRUE(k.HasKSeFData());
    EXPECT_EQ(k.KSeF()->TypID, r.typ);
    EXPECT_EQ(k.KSeF()->GetIdentyfikator(), r.ident);
    EXPECT_EQ(k.KSeF()->PrefiksPodatnika, r.prefiks);
  }
  TKontrahent pl;
  pl.SetNIP("PL5260250274");
  pl.FillKSeFSpecificData();
  EXPECT_EQ(pl.KSeF()->NIP, "5260250274") << "both the NIP and the VAT-EU fields";
  EXPECT_EQ(pl.KSeF()->NrVatUE, "5260250274");

  // An empty tax number leaves the other fields as they were.
  pl.SetNIP("");
  pl.FillKSeFSpecificData();
  EXPECT_EQ(pl.KSeF()->TypID, tidBrakID);
  // The old number is still there although the type says there is none, so TypID has to be looked
  // at before the other fields.
  EXPECT_EQ(pl.KSeF()->NrVatUE, "5260250274");
}

TEST(Podmiot, DiffersAndAssign)
{
  TPodmiot3 a, b;
  a.SetName("X");
  b.SetName("X");
  b.SetUdzial(Currency::FromInt(50));
  EXPECT_TRUE(a.DiffersFrom(b)) << "further parties differ by their share";
  TPodmiot base;
  base.SetName("X");
  TKontrahent k;
  k.SetName("X");
  k.SetRabat(Currency::FromInt(3));
  // The discount of 3 is set on one side alone, yet it does not count, because a plain party has
  // no such field to compare.
  EXPECT_FALSE(k.DiffersFrom(base)) << "against a plain party only the base fields count";
  base.SetEmail("a@b.pl");
  EXPECT_TRUE(k.DiffersFrom(base));

  TSprzedawca s1, s2;
  s1.SetInfoText("BDO 123");
  EXPECT_TRUE(s1.DiffersFrom(s2));

  TKontrahent src;
  src.SetName("Nabywca");
  src.SetNIP("DE1");
  src.SetRabat(Currency::FromInt(7));
  src.SetID(12);
  src.SetAdrId(4);
  src.SetTermin(14);
  src.SetIsJST(true);
  // Fills the KSeF data before the copy, so that Assign has something to carry over.
  src.FillKSeFSpecificData();
  TKontrahent dst;
  dst.Assign(src);
  EXPECT_EQ(dst.Name(), "Nabywca");
  EXPECT_EQ(dst.ID(), 12);
  EXPECT_TRUE(dst.IsJST());
  EXPECT_EQ(dst.AdrId(), 0) << "not the address id";
  EXPECT_EQ(dst.Termin(), 0) << "not the term";
  ASSERT_TRUE(dst.HasKSeFData());
  EXPECT_EQ(dst.KSeF()->KodUE, "DE");
  // The copy owns separate KSeF data, so a later change to one party does not reach the other.
  EXPECT_NE(dst.KSeF(), src.KSeF());

  TPodmiot3 o;
  o.SetRola(rp3Faktor);
  TPodmiot3 o2;
  o2.Assign(o);
  EXPECT_EQ(o2.Rola(), rp3Faktor);
}

TEST(Podmiot, BodyRoundTrip)
{
  for (QChar sep : {u',', u'.'}) {
    FormatSettings().DecimalSeparator = sep;
    TPodmiot3 o;
    o.SetName("A & B \"Spółka\" <sp. z o.o.>");
    o.SetAddress("ul. Krótka 2\r\n00-950 Warszawa");
    o.SetCountryCode("PL");
    o.SetNIP("5260250274");
    o.SetEmail("");
    o.SetID(42);
    // The discount is written with two decimals, so 12.5 appears as 12,50 or 12.50, depending on
    // the separator.
    o.SetRabat(Currency::FromParts(12, 5000));
    o.SetIsGV(true);
    o.SetRola(rp3DodatkowyNabywca);
    o.SetUdzial(Currency::FromParts(33, 3300));
    QString xml;
    o.WriteData(xml, "Odbiorca");
    EXPECT_TRUE(xml.contains("<Rabat>12" + QString(sep) + "50</Rabat>")) << xml.toStdString();
    EXPECT_TRUE(xml.startsWith("  <Odbiorca id=\"42\">\r\n    <Nazwa>A &amp; B &quot;Sp"));

    TPodmiot3 back;
    ReadParty(back, xml, "Odbiorca");
    QString again;
    back.WriteData(again, "Odbiorca");
    // Writing what was read must give the same text; DiffersFrom then compares the objects
    // themselves.
    EXPECT_EQ(again, xml);
    EXPECT_FALSE(back.DiffersFrom(o));
  }
  FormatSettings().DecimalSeparator = u',';

  TSprzedawca s;
  s.SetInfoText("under the seller");
  s.SetPrintInfo(true);
  QString xml;
  s.WriteData(xml, "Sprzedawca");
  EXPECT_TRUE(xml.contains("<InfoText>")) << "written only when printed";
  s.SetPrintInfo(false);
  xml.clear();
  s.WriteData(xml, "Sprzedawca");
  EXPECT_FALSE(xml.contains("<InfoText>"));
  TSprzedawca r;
  ReadParty(r, "<Sprzedawca><InfoText>x</InfoText></Sprzedawca>", "Sprzedawca");
  // Nothing but the InfoText element is given, so its presence alone turns printing on. This
  // matches the writing, which leaves the element out when printing is off.
  EXPECT_TRUE(r.PrintInfo());
}

TEST(Podmiot, ReadingOlderAndOddElements)
{
  TKontrahent k;
  // A value set beforehand shows that the empty element overwrites it and is not skipped.
  k.SetEmail("old@x.pl");
  ReadParty(k,
            "<Nabywca nabid=\"5\" id=\"7\"><Email></Email><Rabat>12.50</Rabat>"
            "<Unknown>z</Unknown></Nabywca>",
            "Nabywca");
  EXPECT_EQ(k.ID(), 7) << "id wins over the older nabid";
  EXPECT_EQ(k.Email(), "") << "an empty element reads empty";
  EXPECT_EQ(k.Rabat(), Currency::FromParts(12, 5000));

  TPodmiot3 o;
  ReadParty(o, "<Odbiorca nabid=\"5\"><Udzial>12,50</Udzial><Email/></Odbiorca>", "Odbiorca");
  EXPECT_EQ(o.ID(), 5);
  // A comma is accepted here and a point in the discount above, so reading does not depend on
  // which separator the text was written with.
  EXPECT_EQ(o.Udzial(), Currency::FromParts(12, 5000));

  TKontrahent bad;
  try {
    ReadParty(bad, "<Nabywca><Rabat>dwanaście</Rabat></Nabywca>", "Nabywca");
    FAIL() << "no error";
  } catch (const EDocumentError &e) {
    EXPECT_TRUE(e.Message().startsWith("Błąd w pliku w pobliżu:\r\n\"(...) ")) << e.what();
    EXPECT_TRUE(e.Message().contains("dwanaście"));
  }
}

} // namespace

namespace {

// A country code as older programs, imports and pasting leave it, set and
// read from a body: the code in upper case. Set, less than two letters is
// none and more is cut to two; read, a text that is no code stays as the
// file holds it (a file written elsewhere), to be shown and named.
TEST(Podmiot, ACountryCodeHasOneFormWhetherSetOrRead)
{
  // Given is the raw text, Set what the setter keeps and Read what the parser path keeps. Some
  // rows carry a zero-width space, a byte order mark or a no-break space, which are hard to see on
  // screen and must be dropped along with ordinary blanks. Polska shows the difference: it is cut
  // to PO when set but stays whole when read.
  const struct
  {
    QString Given;
    const char *Set, *Read;
  } rows[] = {
      {"pl", "PL", "PL"},
      {" pl ", "PL", "PL"},
      {"Pl", "PL", "PL"},
      {QStringLiteral("PL") + QChar(0x200B), "PL", "PL"},
      {QChar(0xFEFF) + QStringLiteral("de"), "DE", "DE"},
      {QStringLiteral("de") + QChar(0x00A0), "DE", "DE"},
      {" p ", "", " p "},
      {"Polska", "PO", "Polska"},
      {"  ", "", ""},
      {"", "", ""},
  };
  for (const auto &r : rows) {
    SCOPED_TRACE(r.Given.toStdString());
    TSprzedawca s;
    s.SetCountryCode(r.Given);
    EXPECT_EQ(s.CountryCode(), r.Set);
    // A second object, so the value set above cannot pass for one that was read.
    TSprzedawca read;
    ReadParty(read, "<Sprzedawca><KodKraju>" + r.Given + "</KodKraju></Sprzedawca>", "Sprzedawca");
    EXPECT_EQ(read.CountryCode(), r.Read);
  }
}

} // namespace
