/*
 * Checks the document kinds that share the sales document: their saved body, printed titles and
 * notes, the positions of the accounting note and the warehouse header made from a sale. The
 * fixture creates documents by type code, and FillSales gives them varied header values and two
 * lines. The body test then saves, loads into a new document of the same kind and saves again. The
 * other tests change dates, flags or lines and read the result through GetValue or the getters.
 */
#include "documents/doknotaksiegowa.h"
#include "documents/dokproste.h"
#include "salesfixture.h"

namespace {

using namespace salesfixture;

using DocumentKinds = SalesTest;

// Type codes for the round trip. FillSales calls the setters of TDokSprzedazy on each of them, so
// a code added here must create a document of that class or one derived from it.
const int32_t SalesKinds[] = {1, 2, 3, 10, 11, 20, 22, 30, 31, 32, 34, 35, 40, 41, 42, 50, 60, 199};

// Uses values that break a careless writer: an ampersand, angle brackets, line breaks inside a
// text and Polish letters. The casts at the end yield null for other classes, so one function
// serves every kind and just adds what a class has on top.
void FillSales(TDokSprzedazy &d)
{
  d.SetMiejsceWyst("Kraków");
  d.SetDataWyst(QDate(2026, 2, 3));
  d.SetDataSprz(QDate(2026, 2, 1));
  d.SetSprzedazCiagla(true);
  d.SetDataSprzKonc(QDate(2026, 2, 28));
  d.SetTypRabatu(1);
  d.Sprzedawca().SetName("Sprzedawca & Syn");
  d.Sprzedawca().SetNIP("5260250274");
  d.Sprzedawca().SetCountryCode("PL");
  d.Nabywca().SetName("Nabywca");
  d.Nabywca().SetAddress("ul. A 1\r\n00-001 Warszawa");
  d.Nabywca().SetRabat(C("3.5"));
  d.Nabywca().SetID(7);
  d.Odbiorca().SetName("Odbiorca");
  d.SetFormaPl(1, "przelew");
  d.SetFormaPl(2, "transfer");
  d.SetTerminPlatnosci(QDate(2026, 3, 5));
  d.SetZaplacono(C("12.34"));
  d.SetZaplaconoB(C("1.5"));
  d.SetWystawil("Jan");
  d.SetOdebral("Anna");
  d.SetUwagi("uwagi\r\nw dwóch liniach");
  d.SetUwagiSp("<sp>");
  d.SetStalaUwaga("stała");
  d.SetNumerZamow("Z/7");
  d.SetVatInfo("vat");
  d.SetVatInfo2("vat2");
  d.SetMechPodzielPlatn(true);
  d.SetRodzajPodstZwoln(rpzInne);
  d.SetPodstawaZwoln("art. 43");
  d.SetKontoBankowe("PL61 1090 1014");
  d.SetKontoBankoweId(3);
  d.SetKontoSWIFT("WBKPPLPP");
  d.SetKontoBankoweB("DE89 3704");
  d.SetKontoNazwaBankuB("Bank B");
  d.SetWaluta("EUR");
  d.SetKurs(C("4.2711"));
  d.SetTabelaWalut("012/A/NBP/2026");
  d.SetDataWaluty(QDate(2026, 2, 2));
  d.SetOdCenBrutto(true);
  TTowar *t = d.Towary().NewTowar("S1", "Towar 1", "Goods 1", "WZ/1", "szt.", "pcs", "", 5, 3,
                                  C("12.3"), true, false, 0, C("0.23"), C("10"), 0, Currency(), "",
                                  "", QDate(), Currency(), false);
  t->SetP_6A(QDate(2026, 2, 1));
  // Unlike the first line, this one has a fractional quantity, another rate and empty texts, so
  // blank fields go through the round trip too.
  d.Towary().NewTowar("U1", "Usługa", "", "", "h", "", "", -1, 1.5, C("100"), false, true, 0,
                      C("0.08"), Currency(), 0, Currency(), "", "", QDate(), Currency(), false);
  if (auto *vat = dynamic_cast<TDokFakturaVAT *>(&d))
    vat->SetIsMP(true);
  if (auto *m = dynamic_cast<TDokFakturaMarza *>(&d))
    m->SetProceduraMarzy(2);
  // Each position fills one of the two amounts and leaves the other at zero, so both sides are
  // written once with a value and once without.
  if (auto *nk = dynamic_cast<TDokNotaKsiegowa *>(&d)) {
    nk->Pozycje().NewPoz("Odsetki", "Interest", 4, C("10.5"), Currency());
    nk->Pozycje().NewPoz("Zwrot", "", -1, Currency(), C("2"));
  }
}

// Write, read, write again gives the same text for every kind.
TEST_F(DocumentKinds, BodyRoundTripForEveryKind)
{
  // Amounts in the body follow the global separator, so the round trip has to hold under both.
  for (QChar sep : {u',', u'.'}) {
    FormatSettings().DecimalSeparator = sep;
    for (int32_t typ : SalesKinds) {
      SCOPED_TRACE(testing::Message() << "type " << typ << " separator " << char(sep.unicode()));
      auto d = NewSales(typ);
      EXPECT_EQ(d->DokTyp(), typ);
      FillSales(*d);
      const QString body = d->SaveToString();
      auto back = NewSales(typ);
      Load(*back, body);
      EXPECT_EQ(back->SaveToString(), body);
      // A field the writer leaves out would be missing from both texts and the comparison would
      // still pass. These values are therefore also read through the getters.
      EXPECT_EQ(back->Towary().Count(), d->Towary().Count());
      EXPECT_EQ(back->DoZaplaty(), d->DoZaplaty());
      EXPECT_EQ(back->Nabywca().Rabat(), C("3.5"));
      EXPECT_EQ(back->Uwagi(), d->Uwagi());
      EXPECT_EQ(back->RodzajPodstZwoln(), rpzInne);
    }
  }
  // The separator is global and would otherwise stay on the dot for the tests that follow.
  FormatSettings().DecimalSeparator = u',';
}

TEST_F(DocumentKinds, TitlesAndFlags)
{
  auto vat = NewSales(30);
  auto &f = static_cast<TDokFakturaVAT &>(*vat);
  // The last day of the old titles. From 1 January 2013 the same flag no longer changes the title
  // and shows up as a note in the subtitle instead.
  f.SetDataWyst(QDate(2012, 12, 31));
  f.SetIsMP(true);
  EXPECT_EQ(f.GetValue("Tytul"), "FakturaMP-PL");
  f.SetDataWyst(QDate(2013, 1, 1));
  EXPECT_EQ(f.GetValue("Tytul"), "Faktura-PL");
  EXPECT_EQ(f.GetValue("Podtytul"), "MetodaKasowa-PL");

  auto marza = NewSales(32);
  auto &m = static_cast<TDokFakturaMarza &>(*marza);
  m.SetDataWyst(QDate(2013, 1, 1));
  m.SetProceduraMarzy(1);
  EXPECT_EQ(m.GetValue("Tytul"), "Faktura-PL");
  EXPECT_EQ(m.GetValue("Podtytul"), "PmTowaryUzyw-PL") << "no earlier notes, no separator";
  // With an earlier note present, the margin note is appended after a full stop and two blanks;
  // alone, it stands without them.
  m.SetMechPodzielPlatn(true);
  EXPECT_EQ(m.GetValue("Podtytul"), "MechPodzielPlat-PL.  PmTowaryUzyw-PL");
  // Title and date are not tied at creation: setting the date back before 2013 brings the margin
  // title back at once.
  m.SetDataWyst(QDate(2012, 6, 1));
  EXPECT_EQ(m.GetValue("Tytul"), "FakturaMarza-PL");

  auto pfm = NewSales(42);
  pfm->SetDataWyst(QDate(2012, 6, 1));
  EXPECT_EQ(pfm->GetValue("Tytul"), "FakturaPFMar-PL");
  pfm->SetDataWyst(QDate(2013, 6, 1));
  EXPECT_EQ(pfm->GetValue("Tytul"), "FakturaPF-PL");

  const struct
  {
    int32_t typ;
    const char *title;
  } titles[] = {{1, "Kosztorys-PL"},    {2, "Zamowienie-PL"},    {10, "Paragon-PL"},
                {20, "Rachunek-PL"},    {22, "Faktura-PL"},      {41, "FakturaPF-PL"},
                {34, "FakturaWewn-PL"}, {50, "NotaKsiegowa-PL"}, {60, "UmowaKS-PL"},
                {199, "WZ-PL"}};
  for (const auto &t : titles)
    EXPECT_EQ(New(t.typ)->GetValue("Tytul"), t.title) << t.typ;

  // The buyer's country is preset by kind: PL for 11, empty for 31.
  EXPECT_EQ(NewSales(11)->Nabywca().CountryCode(), "PL");
  EXPECT_EQ(NewSales(31)->Nabywca().CountryCode(), "");
  EXPECT_TRUE(New(10)->Stngs().Exists("DokParagonBezNabywcy"));

  // A temporary goods-issue note takes goods only.
  auto inv = NewSales(30);
  Line(*inv, "1", 1, "0.23");
  // Marked as a service by the last argument, so Assign skips it. The lines priced 1 and 3 remain,
  // which puts price 3 at index 1.
  Line(*inv, "2", 1, "0.23", true);
  Line(*inv, "3", 1, "0.23");
  auto wz = NewSales(199);
  wz->Assign(*inv);
  ASSERT_EQ(wz->Towary().Count(), 2);
  EXPECT_EQ(wz->Towary()[1]->Cena(), C("3"));
}

TEST_F(DocumentKinds, AccountingNote)
{
  auto d = NewSales(50);
  auto &nk = static_cast<TDokNotaKsiegowa &>(*d);
  // The note starts in złoty at rate 1 without any setter being called.
  EXPECT_EQ(nk.Waluta(), "PLN");
  EXPECT_EQ(nk.Kurs(), C("1"));
  nk.Pozycje().First();
  EXPECT_TRUE(nk.Pozycje().Eof());
  EXPECT_EQ(nk.Pozycje().CurrentPoz(), -1);
  EXPECT_EQ(nk.GetValue("PNK_Tresc"), "") << "no positions: the sales document answers";

  int changes = 0;
  // Counts the notifications: one for each added position, none for a Delete outside the list.
  nk.OnChange = [&](TDokument *) { ++changes; };
  nk.Pozycje().NewPoz("A", "", 1, C("10.005"), Currency());
  nk.Pozycje().NewPoz("B", "B2", 2, C("0.004"), Currency());
  nk.Pozycje().NewPoz("C", "", 3, Currency(), C("7"));
  EXPECT_EQ(changes, 3);
  nk.Pozycje().Delete(-1);
  nk.Pozycje().Delete(3);
  EXPECT_EQ(changes, 3) << "a bad index is ignored";
  // 10.005 + 0.004 = 10.009, which gives 10.01. The 7 of the third position is in the other amount
  // and does not enter this sum.
  EXPECT_EQ(nk.Pozycje().Obrot(), C("10.01")) << "10.009 rounded half away from zero";

  // First and two Next calls reach the third position, from which the PNK values are read. Its
  // second text is empty, so PNK_Tresc2 gives the first one.
  nk.Pozycje().First();
  nk.Pozycje().Next();
  nk.Pozycje().Next();
  EXPECT_EQ(nk.GetValue("PNK_Numer"), "3");
  EXPECT_EQ(nk.GetValue("PNK_KwotaObc"), "") << "0 prints empty";
  EXPECT_EQ(nk.GetValue("PNK_KwotaUzn"), "7,00 zł");
  EXPECT_EQ(nk.GetValue("PNK_Tresc2"), "C");
  nk.Pozycje().Next();
  EXPECT_TRUE(nk.Pozycje().Eof());
  // Moving past the end sets Eof but leaves the index on the last position.
  EXPECT_EQ(nk.Pozycje().CurrentPoz(), 2);
  nk.SetOdebral("x");
  EXPECT_EQ(nk.GetValue("OdebrLabel"), "GlownyKsiegowy-PL:");

  QString body = nk.SaveToString();
  // Without this attribute a position cannot be read. The load must then fail as a whole, and the
  // count of 0 below shows that no position is kept, not even those that were in order.
  body.replace(" pozid=\"2\"", "");
  auto back = NewSales(50);
  try {
    Load(*back, body);
    FAIL() << "no error";
  } catch (const EDocumentError &e) {
    EXPECT_TRUE(e.Message().startsWith("Błąd w pliku w pobliżu:\r\n\"(...) <Pozycja>")) << e.what();
  }
  EXPECT_EQ(static_cast<TDokNotaKsiegowa &>(*back).Pozycje().Count(), 0);
}

TEST_F(DocumentKinds, WarehouseHeaderFromASale)
{
  auto sale = NewSales(30);
  sale->SetIDHard(12);
  sale->SetNumer("F/1");
  sale->SetDataSprz(QDate(2026, 4, 1));
  sale->Nabywca().SetName("Klient");
  sale->SetUwagi("u");
  Line(*sale, "1", 1, "0.23")->SetStoreID(1);
  Line(*sale, "2", 1, "0.23")->SetStoreID(2);
  Line(*sale, "3", 1, "0.23")->SetStoreID(1);
  // Set so that the zero rate checked at the end shows that Assign does not carry the rate over.
  sale->SetKurs(C("4"));

  TDokMagazynowy mag;
  mag.Clear();
  // The warehouse must be known before Assign, because the lines are picked by their store: 1 and
  // 3 belong to store 1 and are taken, 2 belongs to store 2 and is left out.
  mag.Magazyn().SetID(1);
  mag.SetMiejsceWyst("Magazyn");
  mag.Assign(*sale);
  EXPECT_EQ(mag.DokumentPotwID(), 12);
  EXPECT_EQ(mag.DokumentPotw(), sale->DokCaption());
  EXPECT_EQ(mag.DataCzynnosci(), QDate(2026, 4, 1));
  EXPECT_EQ(mag.Kontrahent().Name(), "Klient");
  EXPECT_EQ(mag.Uwagi(), "u");
  EXPECT_EQ(mag.MiejsceWyst(), "Magazyn") << "never copied";
  ASSERT_EQ(mag.Towary().Count(), 2) << "only the lines of this warehouse";
  // The lines are created anew as warehouse lines and not taken over in the type they have on the
  // sale.
  EXPECT_NE(dynamic_cast<TTowarMag *>(mag.Towary()[1]), nullptr);
  EXPECT_EQ(mag.Towary()[1]->Cena(), C("3"));
  EXPECT_EQ(mag.Kurs(), Currency()) << "the rebuilt list has no rate";

  TDokMagazynowy other;
  other.Clear();
  // From another warehouse document the warehouse and the contractor are copied, but the link to
  // the confirmed sale is not, so its ID is 0.
  other.Assign(mag);
  EXPECT_EQ(other.Magazyn().ID(), 1);
  EXPECT_EQ(other.Kontrahent().Name(), "Klient");
  EXPECT_EQ(other.DokumentPotwID(), 0);
}

} // namespace
