/*
 * Checks the KSeF data a document carries: invoice kind texts, addresses, parties, annotations,
 * payment terms, references to advance invoices and the container that reads and writes them as
 * XML. The tests build their objects directly, without a fixture, and hand heap items to the lists
 * through Add. Round trips write a fragment, parse it with ParserOn, write it again and compare
 * the two texts. The decimal separator in FormatSettings is global state, so the test that
 * switches it has to put the comma back.
 */
#include "core/formatsettings.h"
#include "documents/daneksefdokumentu.h"

#include <gtest/gtest.h>

namespace {

TXmlParser ParserOn(const QString &xml)
{
  // Comes back before its first Scan. An entry's ScanXml(p, name) is called with the parser
  // already on that start tag, while the container's ScanXml(p, 0) takes the parser from the
  // beginning.
  TXmlParser p;
  p.Normalize = false;
  p.LoadFromText(xml);
  return p;
}

TEST(DaneKSeF, KindTexts)
{
  // Reading trims the text and ignores its case. An empty or unknown text gives rfVAT instead of
  // an error, and in the other direction the value 17 prints as VAT.
  EXPECT_EQ(StrToRodzajFaktury("  kor_zal "), rfKOR_ZAL);
  EXPECT_EQ(StrToRodzajFaktury(""), rfVAT);
  EXPECT_EQ(StrToRodzajFaktury("FA"), rfVAT);
  EXPECT_EQ(StrToRodzajFaktury("roz"), rfROZ);
  EXPECT_EQ(RodzajFakturyToStr(rfVAT), "VAT");
  EXPECT_EQ(RodzajFakturyToStr(rfKOR_ROZ), "KOR_ROZ");
  EXPECT_EQ(RodzajFakturyToStr(TRodzajFaktury(17)), "VAT");
}

TEST(DaneKSeF, AddressesAndIdentifiers)
{
  TAdresKSeF a;
  EXPECT_TRUE(a.IsEmpty());
  // Each part is trimmed, and the comma is put in just when both parts are there, so a lone second
  // line gets no leading comma.
  a.AdresL2 = " 00-001 Warszawa ";
  EXPECT_EQ(a.ToSingleLineAddress(), "00-001 Warszawa");
  a.AdresL1 = " ul. Długa 1 ";
  EXPECT_EQ(a.ToSingleLineAddress(), "ul. Długa 1, 00-001 Warszawa");
  a.AdresL2.clear();
  EXPECT_EQ(a.ToSingleLineAddress(), "ul. Długa 1");
  TRachunekBankowyKSeF rb;
  rb.BankName = "Bank";
  EXPECT_TRUE(rb.IsEmpty()) << "only the number counts";

  // The fields of the earlier identifier types stay filled while TypID changes, so it is TypID
  // that selects the result. The EU form joins code and number directly, the country form puts a
  // colon between them, and tidBrakID gives an empty text although both pairs are still set.
  TPodmiotKSeF p;
  p.TypID = tidVATUE;
  p.KodUE = "DE";
  p.NrVatUE = "123456789";
  EXPECT_EQ(p.GetIdentyfikator(), "DE123456789");
  p.TypID = tidKrajID;
  p.KodKraju = "US";
  p.NrID = "X1";
  EXPECT_EQ(p.GetIdentyfikator(), "US:X1");
  p.TypID = tidBrakID;
  EXPECT_EQ(p.GetIdentyfikator(), "");

  p.IDWew = "1234567890-00001";
  p.StatusInfo = sipUpadlosc;
  auto *c = new TDaneKontaktowe;
  c->Email = "a@b.pl";
  p.Kontakty.Add(c);
  TPodmiotKSeF copy;
  copy.Assign(p);
  EXPECT_EQ(copy.IDWew, "1234567890-00001");
  ASSERT_EQ(copy.Kontakty.Count(), 1);
  EXPECT_NE(&copy.Kontakty[0], &p.Kontakty[0]) << "a deep copy";
  EXPECT_EQ(copy.Kontakty[0].Email, "a@b.pl");
  p.Clear();
  // Clear goes back to tidNIP, not to the tidBrakID set last.
  EXPECT_EQ(p.TypID, tidNIP);
  EXPECT_EQ(p.IDWew, "");
  EXPECT_EQ(p.StatusInfo, sipBezStatusu);
  EXPECT_EQ(p.Kontakty.Count(), 0);
  // An index into the emptied list throws, so callers must check Count first.
  EXPECT_THROW(p.Kontakty.GetItem(0), EListError);

  TPodmiot3KSeF p3;
  EXPECT_EQ(p3.Rola, rp3Odbiorca);
  p3.Rola = rp3Faktor;
  p3.Udzial = Currency::FromInt(20);
  // Code that reuses a third party after Clear has to set role and share itself, or the old ones
  // go on.
  p3.Clear();
  EXPECT_EQ(p3.Rola, rp3Faktor) << "role and share survive Clear";
  TPodmiot3KSeF p3b;
  p3b.Assign(p3);
  EXPECT_EQ(p3b.Udzial, Currency::FromInt(20));
  TPodmiot3KSeF fromPlain;
  // The source here is the base party type, so only the common part can be copied; fromPlain keeps
  // the role it was built with.
  fromPlain.Assign(copy);
  EXPECT_EQ(fromPlain.Rola, rp3Odbiorca) << "a plain source leaves role and share";
}

TEST(DaneKSeF, AnnotationsAndPayment)
{
  TAdnotacjeKSeF a;
  // The margin field starts at -1, so the 2 found in b later can only have come through Assign.
  EXPECT_EQ(a.PMarzy, -1);
  a.P_16_MetKas = a.P_17_Samofakt = a.P_18_OdwrObc = a.P_18A_MPP = true;
  a.Zwolnienie.P_19 = true;
  a.Zwolnienie.P_19A = "art. 43";
  a.NoweSrodkiTransportu_P_22N = true;
  a.P_23 = "x";
  a.PMarzy = 2;
  TAdnotacjeKSeF b;
  b.Assign(a);
  EXPECT_TRUE(b.P_16_MetKas && b.P_17_Samofakt && b.P_18_OdwrObc && b.P_18A_MPP);
  EXPECT_EQ(b.Zwolnienie.P_19A, "art. 43");
  EXPECT_TRUE(b.NoweSrodkiTransportu_P_22N);
  EXPECT_EQ(b.PMarzy, 2);

  TPlatnoscKSeF pl;
  EXPECT_EQ(pl.FormaPlatnosci, 6);
  auto *z = new TZaplataCzesciowa;
  z->Kwota = Currency::FromInt(10);
  pl.ZaplatyCzesciowe.Add(z);
  pl.RachunkiFaktora.Add(new TRachunekBankowyKSeF{"PL61", "B", "S"});
  // Differs from the initial 6, which makes the return to 6 after Clear visible.
  pl.FormaPlatnosci = 1;
  TPlatnoscKSeF pl2;
  pl2.Assign(pl);
  EXPECT_EQ(pl2.ZaplatyCzesciowe[0].Kwota, Currency::FromInt(10));
  EXPECT_EQ(pl2.RachunkiFaktora[0].NrRB, "PL61");
  pl.Clear();
  EXPECT_EQ(pl.FormaPlatnosci, 6);
  EXPECT_EQ(pl.ZaplatyCzesciowe.Count(), 0);
}

TEST(DaneKSeF, AdvanceReferences)
{
  TDaneFaZaliczkowychList l;
  // On an empty list First sets the end state at once and the index is -1, so a loop must test Eof
  // before it reads an item.
  l.First();
  EXPECT_TRUE(l.Eof());
  EXPECT_EQ(l.CurrentIndex(), -1);
  EXPECT_FALSE(l.Zawiera("", ""));
  for (int i = 1; i <= 2; ++i) {
    auto *z = new TDaneFaZaliczkowej;
    z->NrFaZaliczkowej = QString("FZ/%1").arg(i);
    z->NrKSeFFaZaliczkowej = QString("KSEF-%1").arg(i);
    // The second argument counts ten-thousandths: 1234 and 5000 make 1234.5, and two such entries
    // add up to 2469.
    z->KwotaZaliczki = Currency::FromParts(1234, 5000);
    z->ID = i;
    l.Add(z);
  }
  // The first argument is compared with invoice numbers and the second with KSeF numbers. One
  // match is enough, and blank arguments match nothing.
  EXPECT_TRUE(l.Zawiera("FZ/2", ""));
  EXPECT_FALSE(l.Zawiera("", "FZ/2")) << "a number is no KSeF number";
  EXPECT_TRUE(l.Zawiera("nothing", "KSEF-1"));
  EXPECT_FALSE(l.Zawiera("", ""));
  EXPECT_EQ(l.SumaZaliczek(), Currency::FromInt(2469));
  l.First();
  l.Next();
  l.Next();
  EXPECT_TRUE(l.Eof());
  EXPECT_EQ(l.CurrentIndex(), 1) << "the cursor stays on the last item";

  // Amounts are written with the current separator and four decimals, as 1234,5000 or 1234.5000,
  // so writing and reading must run under the same setting.
  for (QChar sep : {u',', u'.'}) {
    FormatSettings().DecimalSeparator = sep;
    QString xml;
    l.WriteData(xml, "FakturaZaliczkowa");
    EXPECT_TRUE(xml.contains("<FZ_KwotaZaliczki>1234" + QString(sep) + "5000</FZ_KwotaZaliczki>"))
        << xml.toStdString();
    // The entries are siblings, and XML needs a single root, hence the wrapper.
    TXmlParser p = ParserOn("<Body>" + xml + "</Body>");
    TDaneFaZaliczkowychList back;
    while (p.Scan())
      if (p.CurPartType == TXmlPartType::ptStartTag && p.CurName == "FakturaZaliczkowa") {
        auto *z = new TDaneFaZaliczkowej;
        z->ScanXml(p, "FakturaZaliczkowa");
        back.Add(z);
      }
    QString again;
    back.WriteData(again, "FakturaZaliczkowa");
    EXPECT_EQ(again, xml);
  }
  // Left on the dot, the setting would reach tests that expect amounts with a comma.
  FormatSettings().DecimalSeparator = u',';

  TDaneFaZaliczkowej z;
  // The flag also accepts the word "tak". The Scan below puts the parser on the start tag F before
  // the entry reads up to that name.
  TXmlParser p = ParserOn("<F><FZ_NrKSeFZN>tak</FZ_NrKSeFZN><FZ_ID>9</FZ_ID></F>");
  p.Scan();
  z.ScanXml(p, "F");
  EXPECT_TRUE(z.NrKSeFZN);
  EXPECT_EQ(z.ID, 9);

  // An amount that is not a number fails the read. The message quotes the place in the file, and
  // its error text is empty here, so the line break follows the label directly.
  TXmlParser bad = ParserOn("<F><FZ_KwotaZaliczki>12x</FZ_KwotaZaliczki></F>");
  bad.Scan();
  try {
    z.ScanXml(bad, "F");
    FAIL() << "no error";
  } catch (const Exception &e) {
    EXPECT_TRUE(e.Message().startsWith("Błąd w pliku w pobliżu:"));
    EXPECT_TRUE(e.Message().contains("Treść błędu: \r\n")) << e.what();
  }
}

TEST(DaneKSeF, ContainerFragment)
{
  TDaneKSeFDokumentu d;
  d.RodzajFaktury = rfZAL;
  // The lists carry characters that need escaping and an empty line, which must survive as an
  // empty element and not be dropped.
  d.WZ = {"WZ 1/2026", "WZ <2>"};
  d.OkresFa = true;
  d.DodatkowyOpis = {"Linia pierwsza", "", "a & b"};
  QString xml;
  // The second argument is the indent of the outer elements; nested ones get two more blanks.
  d.WriteData(xml, "    ");
  EXPECT_EQ(xml, "    <RodzajFaktury>ZAL</RodzajFaktury>\r\n"
                 "    <WZ>\r\n"
                 "      <Nr>WZ 1/2026</Nr>\r\n"
                 "      <Nr>WZ &lt;2&gt;</Nr>\r\n"
                 "    </WZ>\r\n"
                 "    <OkresFa>true</OkresFa>\r\n"
                 "    <DodatkowyOpis>\r\n"
                 "      <Linia>Linia pierwsza</Linia>\r\n"
                 "      <Linia></Linia>\r\n"
                 "      <Linia>a &amp; b</Linia>\r\n"
                 "    </DodatkowyOpis>\r\n");

  // Read back from a body with the blanks and line breaks between the items:
  // only the items' texts become entries.
  TDaneKSeFDokumentu back;
  // The annotations test three forms: P_16 is set by the value 1, P_18A by an empty element, and
  // P_17 is absent and stays false.
  TXmlParser p = ParserOn("<KwotixDokument>\r\n  <DaneKSeF>\r\n" + xml +
                          "    <Adnotacje><P_16>1</P_16><P_18A/><P_23>nowe</P_23></Adnotacje>\r\n"
                          "  </DaneKSeF>\r\n</KwotixDokument>\r\n");
  back.ScanXml(p, 0);
  EXPECT_EQ(back.RodzajFaktury, rfZAL);
  EXPECT_EQ(back.WZ, d.WZ);
  EXPECT_EQ(back.DodatkowyOpis, d.DodatkowyOpis);
  EXPECT_TRUE(back.OkresFa);
  EXPECT_TRUE(back.Adnotacje.P_16_MetKas);
  EXPECT_TRUE(back.Adnotacje.P_18A_MPP);
  EXPECT_FALSE(back.Adnotacje.P_17_Samofakt);
  EXPECT_EQ(back.Adnotacje.P_23, "nowe");
  QString again;
  back.WriteData(again, "    ");
  // By now back holds annotations that d never had, yet the text is the same: this fragment does
  // not include them.
  EXPECT_EQ(again, xml);

  TDaneKSeFDokumentu caps;
  TXmlParser pc = ParserOn("<D><OkresFa>TRUE</OkresFa><RodzajFaktury>VAT</RodzajFaktury></D>");
  caps.ScanXml(pc, 0);
  EXPECT_FALSE(caps.OkresFa) << "only true or 1, as written";
  QString none;
  caps.WriteData(none, "");
  EXPECT_EQ(none, "") << "a VAT invoice writes no kind";

  // Clear and Assign leave the advance list.
  d.FakturyZaliczkowe.Add(new TDaneFaZaliczkowej);
  d.Podmioty3.Add(new TPodmiot3KSeF);
  TDaneKSeFDokumentu copy;
  // The third party added above is copied while the advance entry is not, so code that needs the
  // advances in the copy must transfer them itself.
  copy.Assign(d);
  EXPECT_EQ(copy.Podmioty3.Count(), 1);
  EXPECT_EQ(copy.FakturyZaliczkowe.Count(), 0);
  d.Clear();
  EXPECT_EQ(d.RodzajFaktury, rfVAT);
  EXPECT_TRUE(d.WZ.isEmpty());
  EXPECT_EQ(d.FakturyZaliczkowe.Count(), 1);
}

} // namespace
