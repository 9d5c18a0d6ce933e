/*
 * Checks corrections of sales documents, both the older kind and the KSeF kinds. A test mostly
 * builds an invoice, assigns it to a correction, changes a line or a party, and compares the
 * totals, which are the after-lines less the before-lines; many then save the body, load it into a
 * new document and compare again. Corrections of settlements also have to keep what each advance
 * deducted apart from what the correction itself deducts. The KSeF environment, the question
 * callback and the number format are global, so the fixture or the test has to put them back.
 */
#include "core/helpers.h"
#include "documents/dokkorekta.h"
#include "documents/dokksefkorekta.h"
#include "documents/dokksefproforma.h"
#include "documents/dokproste.h"
#include "documents/doktypes.h"
#include "documents/ksefdocenv.h"
#include "salesfixture.h"
#include "threeentries.h"

#include <array>
#include <functional>

namespace {

using namespace salesfixture;

// Reports KSeF as enabled, so that the KSeF documents can be prepared here.
struct TTestEnv : TKsefDocEnv
{
  bool KsefEnable() const override { return true; }
  QString KsefEnvironment() const override { return "TEST"; }
};

class Corrections : public SalesTest
{
protected:
  void SetUp() override
  {
    SalesTest::SetUp();
    // What is installed is a pointer to a member of the fixture. TearDown has to remove it before
    // the fixture is destroyed, or later code would use a dead object.
    SetKsefDocEnv(&Env);
  }
  void TearDown() override
  {
    SetKsefDocEnv(nullptr);
    // A test's callback captures its local variables by reference, so it must not stay installed
    // after the test.
    SetDocQuestion({});
    SalesTest::TearDown();
  }
  // Builds a document by its kind number and hands it over as a T. The cast gives null when that
  // kind is not a T, so the template argument and the number have to agree.
  template <class T> std::unique_ptr<T> Make(int32_t typ)
  {
    auto d = New(typ);
    return std::unique_ptr<T>(dynamic_cast<T *>(d.release()));
  }
  // Two lines, 2 x 100 at 23 % and 1 x 50 at 8 %, with a buyer's discount of 5 %. The net value is
  // 190 + 47.50 = 237.50, the figure expected later for the before-lines.
  std::unique_ptr<TDokSprzedazy> Invoice(int32_t typ)
  {
    auto d = NewSales(typ);
    d->SetNumer("FV 1/2024");
    d->SetDataWyst(QDate(2024, 1, 15));
    d->Sprzedawca().SetName("Sprzedawca");
    d->Sprzedawca().SetNIP("5260250274");
    d->Sprzedawca().SetCountryCode("PL");
    d->Nabywca().SetName("Nabywca");
    d->Nabywca().SetRabat(C("5"));
    Line(*d, "100", 2, "0.23");
    Line(*d, "50", 1, "0.08");
    return d;
  }
  TTestEnv Env;
};

TEST_F(Corrections, LegacyCorrectionOfAVatInvoice)
{
  auto inv = Invoice(30);
  auto k = Make<TDokFakturaKor>(230);
  k->Assign(*inv);
  ASSERT_EQ(k->TowaryBylo().Count(), 2);
  EXPECT_EQ(k->TowaryBylo()[0]->Rabat(), C("5")) << "the buyer's discount becomes the line's own";
  EXPECT_EQ(k->Towary()[0]->Rabat(), Currency());
  EXPECT_EQ(k->Dotyczy(), "faktury FV 1/2024");
  EXPECT_EQ(k->GetValue("Dotyczy"), "FakturaVat-PL FV 1/2024 (DataWyst-PL: 2024-01-15)");
  EXPECT_EQ(k->DoZaplaty(), Currency()) << "both lists start equal";
  // The quantity goes from 2 to 3 and then to 1, so the sign of the amount to pay follows the
  // direction of the correction.
  k->Towary()[0]->SetIlosc(3);
  EXPECT_GT(k->DoZaplaty(), Currency());
  EXPECT_EQ(k->ObrotNetto(StawkaWszystkie, false), C("95")) << "one more at 100 less 5 %";
  k->Towary()[0]->SetIlosc(1);
  EXPECT_LT(k->DoZaplaty(), Currency());
  // An unknown part, 7 here, gives zero, while kpBylo gives the before-lines alone.
  EXPECT_EQ(k->ObrotNetto2Pods(StawkaWszystkie, 7), Currency());
  EXPECT_EQ(k->ObrotNetto2Pods(StawkaWszystkie, kpBylo), C("237.5"));

  // The rate of the second line now differs before and after. The walk over the rates has to visit
  // both, 8 % for the before-line and 5 % for the after-line; otherwise part of the difference
  // would be missing from the summary.
  k->Towary()[1]->SetStawkaVat(C("0.05"));
  std::vector<Currency> rates;
  for (k->FirstStawka(); !k->EndOfSummary(); k->NextStawka())
    rates.push_back(k->CurrentStawka());
  EXPECT_EQ(rates, (std::vector<Currency>{C("0.23"), C("0.08"), C("0.05"), C("10")}));

  // Body round trip, and the older form of the before-lines.
  const QString body = k->SaveToString();
  auto back = Make<TDokFakturaKor>(230);
  Load(*back, body);
  EXPECT_EQ(back->SaveToString(), body);
  QString older = body;
  // Renaming the before-lines gives four Towar elements. Removing the first leaves one after-line
  // and two before-lines, so a reader that split them evenly, or mixed up the two lists, would be
  // noticed. The 10 is the length of the closing tag, 8, plus CR LF.
  older.replace("ByloTowar", "Towar");
  const qsizetype first = older.indexOf("<Towar ");
  older.remove(first, older.indexOf("</Towar>", first) + 10 - first); // one after-line fewer
  auto old = Make<TDokFakturaKor>(230);
  Load(*old, older);
  EXPECT_EQ(old->Towary().Count(), 1);
  EXPECT_EQ(old->TowaryBylo().Count(), 2) << "further Towar elements are the before-lines";

  // The element is added just before the root's end tag, as the body saved above does not carry
  // it.
  QString tryb = body;
  tryb.replace("</KwotixDokument>", "  <TrybKorekty>1</TrybKorekty>\r\n</KwotixDokument>");
  auto withTryb = Make<TDokFakturaKor>(230);
  Load(*withTryb, tryb);
  EXPECT_EQ(withTryb->TrybKorekty(), 1);
  EXPECT_TRUE(withTryb->ReadOnly());

  auto marza = NewSales(32);
  // NewSales returns the general sales type, which is cast here to reach the margin setter. The
  // cast is unchecked and relies on kind 32 being a TDokFakturaMarza.
  static_cast<TDokFakturaMarza &>(*marza).SetProceduraMarzy(3);
  auto mk = Make<TDokFakturaMarzaKor>(232);
  mk->Assign(*marza);
  EXPECT_EQ(mk->ProceduraMarzy(), 3);
  EXPECT_TRUE(mk->Dotyczy().startsWith("faktury marża "));
}

TEST_F(Corrections, KSeFCorrectionReferencesAndChecks)
{
  auto inv = Make<TDokKSeFBase>(501);
  inv->SetNumer("F/7/2026");
  inv->SetDataWyst(QDate(2026, 2, 2));
  inv->Sprzedawca().SetNIP("5260250274");
  inv->Sprzedawca().SetCountryCode("PL");
  inv->Nabywca().SetName("Nabywca");
  Line(*inv, "100", 2, "0.23");
  inv->SetNumerKSeF("5260250274-20260202-AB12CD-34");

  auto k = Make<TDokKSeFKorekta>(550);
  EXPECT_EQ(k->Rodzaj(), 3);
  k->Assign(*inv);
  EXPECT_EQ(k->DotyczyDokTyp(), 501);
  EXPECT_EQ(k->DotyczyNr(), "F/7/2026");
  EXPECT_EQ(k->DotyczyKodKSeF(), "5260250274-20260202-AB12CD-34");
  EXPECT_EQ(k->NumerKSeF(), "") << "a copy is never a sent invoice";
  EXPECT_TRUE(k->Krajowy());
  EXPECT_FALSE(k->CorrectedTowData());
  k->FirstStawka();
  EXPECT_EQ(k->CurrentStawka(), StawkaWszystkie) << "nothing changed: only all rates";
  // One piece fewer at 100.00 net and 23 %: -100 net, -23 VAT, -123 gross.
  k->Towary()[0]->SetIlosc(1);
  EXPECT_TRUE(k->CorrectedTowData());
  EXPECT_EQ(k->ObrotBrutto(StawkaWszystkie), C("-123"));
  EXPECT_EQ(k->KwotaVat(StawkaWszystkie), C("-23"));

  k->SetDataWyst(QDate::currentDate());
  try {
    k->PrepareForKSeF();
    FAIL() << "no error";
  } catch (const EDocumentError &e) {
    EXPECT_EQ(e.Message(), "Nie podano przyczyny korekty. Aby uzupełnić przejdź na Dane "
                           "dokumentu -> Korekta.");
  }
  k->SetPrzyczynaKorekty("Zwrot towaru");
  k->PrepareForKSeF();
  // Held by reference over the second PrepareForKSeF. That call must refill this same record and
  // replace the list of corrected invoices; appending to it would give a count of 2.
  const TDaneKSeFDokumentu &d = *k->DaneKSeF();
  EXPECT_EQ(d.RodzajFaktury, rfKOR);
  ASSERT_EQ(d.FakturyKorygowane.Count(), 1);
  // NrKSeFN is set when the corrected invoice has no KSeF number, so it is false here and true for
  // the older invoice below.
  EXPECT_FALSE(d.FakturyKorygowane[0].NrKSeFN);
  EXPECT_EQ(d.FakturyKorygowane[0].DataWystFaKorygowanej, QDate(2026, 2, 2));
  k->PrepareForKSeF();
  EXPECT_EQ(d.FakturyKorygowane.Count(), 1) << "the same record each time";

  auto legacy = NewSales(30);
  legacy->SetNumer("FV 3");
  auto k2 = Make<TDokKSeFKorekta>(550);
  k2->Assign(*legacy);
  // FillKSeFData is used here because it fills the record without asking for a reason;
  // PrepareForKSeF above refused to go on without one.
  k2->FillKSeFData();
  ASSERT_EQ(k2->DaneKSeF()->FakturyKorygowane.Count(), 1);
  EXPECT_TRUE(k2->DaneKSeF()->FakturyKorygowane[0].NrKSeFN) << "no KSeF number";
  EXPECT_EQ(k2->GetValue("Dotyczy"),
            "FakturaVat-PL FV 3 (DataWyst-PL: " + DateToStrFixed(legacy->DataWyst()) + ")");
  EXPECT_TRUE(k->GetValue("Dotyczy").endsWith(". KSeF: 5260250274-20260202-AB12CD-34)"));

  // A correction without a corrected invoice is refused.
  auto k3 = Make<TDokKSeFKorekta>(550);
  // Date, seller, line and reason are filled in, so the corrected invoice is the one thing lacking
  // and its message is the one expected.
  k3->SetDataWyst(QDate::currentDate());
  k3->Sprzedawca().SetNIP("5260250274");
  Line(*k3, "1", 1, "0.23");
  k3->SetPrzyczynaKorekty("x");
  try {
    k3->PrepareForKSeF();
    FAIL() << "no error";
  } catch (const EDocumentError &e) {
    EXPECT_EQ(e.Message(), "Brak faktury korygowanej");
  }

  // The 0 % question: Yes turns the before-lines of rate 0 into 0 KR.
  k->TowaryBylo()[0]->SetStawkaVat(Currency());
  Line(*k, "5", 1, "0");
  QString asked;
  SetDocQuestion([&](const QString &q) {
    asked = q;
    return true;
  });
  k->PrepareForKSeF();
  EXPECT_TRUE(asked.startsWith("Czy prezentować pozycje przed korektą ze stawką \"0%\""));
  EXPECT_EQ(k->TowaryBylo()[0]->StawkaVat(), C("-0.1"));
  EXPECT_EQ(k->Towary()[1]->StawkaVat(), Currency()) << "the after-lines keep theirs";
}

TEST_F(Corrections, KSeFCorrectionBody)
{
  auto k = Make<TDokKSeFKorekta>(550);
  k->SetWaluta("EUR");
  k->TowaryBylo().SetKurs(C("4.25"));
  k->TowaryBylo().SetTabelaWalut("12/A/NBP");
  k->TowaryBylo().SetDataWaluty(QDate(2026, 1, 15));
  k->NabywcaBylo().SetName("Stary nabywca");
  k->Nabywca().SetName("Nowy nabywca");
  k->SetTypKorekty(tkDataKorekty);
  k->SetPrzyczynaKorekty("Rabat <posprzedażowy>");
  Line(*k, "10", 1, "0.23");
  k->Towary()[0]->SetPrzejeta(true); // as a correction takes its lines over
  // Created with new and handed over to the list; nothing in this test deletes it.
  auto *was = new TTowarBylo;
  was->SetNazwa(1, "Było");
  was->SetIlosc(2);
  was->SetCena(C("10"));
  was->SetStawkaVat(C("0.23"));
  was->SetChanged(true);
  k->TowaryBylo().Add(was);
  EXPECT_TRUE(k->CorrectedNabywca());
  EXPECT_EQ(k->DotyczyData(), QDate()) << "a new correction knows no date";
  EXPECT_EQ(k->GetValue("WalutaKursBylo"), "EUR  (1 EUR = 4,2500 PLN)");

  // The exchange rate is written with the decimal separator in force, as 4,2500 or 4.2500. Each
  // form must read back to the same 4.25 and save to the same text.
  for (QChar sep : {u',', u'.'}) {
    FormatSettings().DecimalSeparator = sep;
    const QString body = k->SaveToString();
    // The start tag ByloWaluta is closed by Waluta. That is the stored form, and the reader has to
    // accept it.
    EXPECT_TRUE(body.contains("  <ByloWaluta kurs=\"4" + QString(sep) +
                              "2500\" tabela=\"12/A/NBP\" data=\"2026-01-15\">EUR</Waluta>\r\n"))
        << body.toStdString();
    EXPECT_TRUE(body.contains("<DotyczyData></DotyczyData>"));
    // The body of a correction without the corrected date reopens.
    auto back = Make<TDokKSeFKorekta>(550);
    Load(*back, body);
    EXPECT_EQ(back->SaveToString(), body);
    EXPECT_EQ(back->TowaryBylo().Kurs(), C("4.25"));
    EXPECT_EQ(back->TowaryBylo().TabelaWalut(), "12/A/NBP");
    EXPECT_EQ(back->TowaryBylo().DataWaluty(), QDate(2026, 1, 15));
    EXPECT_EQ(back->NabywcaBylo().Name(), "Stary nabywca");
    EXPECT_EQ(back->TypKorekty(), tkDataKorekty);
    EXPECT_EQ(back->TowaryBylo().Count(), 1);
    EXPECT_TRUE(back->Towary()[0]->Przejeta());
  }
  // The separator is a global setting, so it goes back to the comma for the rest of the test.
  FormatSettings().DecimalSeparator = u',';

  // A body of an older program knows no origins: as many lines as the
  // corrected document had are the ones taken over, first; the amounts
  // are the same.
  {
    const QString marked = k->SaveToString();
    QString unmarked = marked;
    unmarked.replace("    <Tow_Przejeta>1</Tow_Przejeta>\r\n", "");
    // Makes sure that the replacement found the mark. Without this check a renamed element would
    // turn the test into a plain round trip.
    ASSERT_NE(unmarked, marked);
    auto old = Make<TDokKSeFKorekta>(550);
    Load(*old, unmarked);
    EXPECT_TRUE(old->Towary()[0]->Przejeta());
    EXPECT_EQ(old->SaveToString(), marked);
    EXPECT_EQ(old->ObrotBrutto(StawkaWszystkie), k->ObrotBrutto(StawkaWszystkie));
    // A line the correction added, after them, is not taken over.
    Line(*old, "5", 1, "0.23");
    auto again = Make<TDokKSeFKorekta>(550);
    // Two after-lines stand against one before-line, and neither is marked. The number of
    // before-lines, 1, decides: the first line counts as taken over, the second as added by the
    // correction.
    QString added = old->SaveToString();
    added.replace("    <Tow_Przejeta>1</Tow_Przejeta>\r\n", "");
    Load(*again, added);
    ASSERT_EQ(again->Towary().Count(), 2);
    EXPECT_TRUE(again->Towary()[0]->Przejeta());
    EXPECT_FALSE(again->Towary()[1]->Przejeta());
  }

  // Stored bodies wrote an unknown date as day 0; they read back too.
  QString body = k->SaveToString();
  body.replace("<DotyczyData></DotyczyData>", "<DotyczyData>1899-12-30</DotyczyData>");
  auto old = Make<TDokKSeFKorekta>(550);
  Load(*old, body);
  // Day 0 reads as no date, the same as an empty element does. A text that is no date at all, as
  // below, refuses the body.
  EXPECT_EQ(old->DotyczyData(), QDate());
  body.replace("<DotyczyData>1899-12-30</DotyczyData>", "<DotyczyData>wczoraj</DotyczyData>");
  try {
    Load(*old, body);
    FAIL() << "no error";
  } catch (const EDocumentError &e) {
    // The end of the message is compared, as text saying where the fault lies may stand before it.
    EXPECT_TRUE(e.Message().endsWith("Błąd. Nie można odczytać poprawnej daty dokumentu "
                                     "korygowanego. Skontaktuj się z serwisem."))
        << e.what();
  }

  QString v3001 = k->SaveToString();
  // The body still holds two different buyers; only the version is lowered. The result therefore
  // depends on the version alone.
  v3001.replace("wersja=\"3002\"", "wersja=\"3001\"");
  auto older = Make<TDokKSeFKorekta>(550);
  Load(*older, v3001);
  EXPECT_FALSE(older->CorrectedNabywca()) << "version 3001 compares no parties";
}

TEST_F(Corrections, AdvanceAndSettlementCorrections)
{
  auto zal = Make<TDokKSeFBase>(651);
  Line(*zal, "1000", 3, "0.23");
  zal->SetWielkoscZaliczki(C("1000"));
  auto kz = Make<TDokKSeFKorekta>(551);
  kz->Assign(*zal);
  EXPECT_EQ(kz->Rodzaj(), 4);
  // The order itself is the same before and after. What is corrected is the amount paid in
  // advance, from 1 000.00 to 1 500.00, so the gross total is the difference of 500.00.
  kz->SetWielkoscZaliczkiBylo(C("1000"));
  kz->SetWielkoscZaliczki(C("1500"));
  EXPECT_EQ(kz->ObrotBrutto(StawkaWszystkie), C("500")) << "the advance shares, after less before";
  EXPECT_THROW(kz->ObrotNettoPLN(StawkaWszystkie, true), EDocumentError);
  // Run twice, because filling the record again must give the same kind of invoice as the first
  // time.
  for (int i = 0; i < 2; ++i) {
    kz->FillKSeFData();
    EXPECT_EQ(kz->DaneKSeF()->RodzajFaktury, rfKOR_ZAL);
  }

  // An order of 3 690.00 with the advance of 1 000.00 settled: 2 690.00 left.
  auto roz = Make<TDokKSeFBase>(701);
  zal->SetWielkoscZaliczki(C("1000"));
  roz->Assign(*zal);
  ASSERT_EQ(roz->WielkoscZaliczki(), C("2690"));
  auto kr = Make<TDokKSeFKorekta>(552);
  kr->Assign(*roz);
  EXPECT_EQ(kr->Rodzaj(), 6);
  kr->FillKSeFData();
  EXPECT_EQ(kr->DaneKSeF()->RodzajFaktury, rfKOR_ROZ);
  ASSERT_EQ(kr->FakturyZaliczkowe().Count(), 1) << "the advances come along";
  EXPECT_EQ(kr->FakturyZaliczkowe()[0].KwotaZaliczki, C("1000"));
  // With both exchange rates at 1 the PLN amounts equal the currency amounts. Both have to be set,
  // since the before-lines carry a rate of their own.
  kr->SetKurs(C("1"));
  kr->TowaryBylo().SetKurs(C("1"));
  // The settlement shares after less the settlement shares before.
  kr->Nabywca().SetName("Nowa nazwa");
  for (const Currency total :
       {kr->ObrotNetto(StawkaWszystkie, false), kr->KwotaVat(StawkaWszystkie),
        kr->ObrotBrutto(StawkaWszystkie), kr->KwotaVatPLN(StawkaWszystkie),
        kr->ObrotBruttoPLN(StawkaWszystkie)})
    EXPECT_EQ(total, Currency()) << "only the buyer changed";
  // 4 x 1 230.00 - 1 000.00 = 3 920.00 left after; VAT 3 920 x 23 / 123 =
  // 733.01 after, 2 690 x 23 / 123 = 503.01 before.
  kr->Towary()[0]->SetIlosc(4);
  EXPECT_EQ(kr->WielkoscZaliczki(), C("3920"));
  EXPECT_EQ(kr->ObrotBrutto(StawkaWszystkie), C("1230"));
  // 733.01 less 503.01 is 230.00; taken from the gross 1 230.00 it leaves the net 1 000.00 checked
  // below.
  EXPECT_EQ(kr->KwotaVat(C("0.23")), C("230"));
  EXPECT_EQ(kr->ObrotNetto(C("0.23"), false), C("1000"));
  EXPECT_EQ(kr->KwotaVatPLN(StawkaWszystkie), C("230"));
  EXPECT_EQ(kr->ObrotBruttoPLN(StawkaWszystkie), C("1230"));
  // The advances and the amount left read back.
  auto back = Make<TDokKSeFKorekta>(552);
  // The amount left and the totals depend on the advances, so these have to be in the body for the
  // loaded correction to give the same figures.
  Load(*back, kr->SaveToString());
  EXPECT_EQ(back->FakturyZaliczkowe().Count(), 1);
  EXPECT_EQ(back->WielkoscZaliczki(), C("3920"));
  EXPECT_EQ(back->ObrotBrutto(StawkaWszystkie), C("1230"));
  EXPECT_EQ(New(552)->GetValue("Tytul"), "FakturaKor-PL");
}

// Items at 1 230.00 gross returned after prepayment: the order falls under
// the advances, the amount left goes below 0 and the correction gives back
// the items' whole value; with everything returned the advance goes back at
// the rates it was taken at.
TEST_F(Corrections, ReturnAfterPrepayment)
{
  // The order is 3 x 1 230.00 = 3 690.00. In the second row 3 000.00 was paid, so 690.00 was left;
  // with two items kept the value is 2 460.00, which leaves -540.00, and -540.00 - 690.00 = -1
  // 230.00. In the third row nothing is kept, so the amount left is -3 000.00 and the change is -3
  // 690.00.
  const struct
  {
    const char *advance;
    double kept;
    const char *leftBefore, *leftAfter, *brutto, *netto, *vat;
  } rows[] = {{"3690", 2, "0", "-1230", "-1230", "-1000", "-230"},
              {"3000", 2, "690", "-540", "-1230", "-1000", "-230"},
              {"3000", 0, "690", "-3000", "-3690", "-3000", "-690"}};
  for (const auto &r : rows) {
    SCOPED_TRACE(std::string(r.advance) + " kept " + std::to_string(int(r.kept)));
    auto zal = Make<TDokKSeFBase>(651);
    Line(*zal, "1000", 3, "0.23");
    zal->SetWielkoscZaliczki(C(r.advance));
    auto roz = Make<TDokKSeFBase>(701);
    roz->Assign(*zal);
    ASSERT_EQ(roz->WielkoscZaliczki(), C(r.leftBefore));
    auto kr = Make<TDokKSeFKorekta>(552);
    kr->Assign(*roz);
    kr->Towary()[0]->SetIlosc(r.kept);
    EXPECT_EQ(kr->WielkoscZaliczki(), C(r.leftAfter));
    EXPECT_EQ(kr->ObrotBrutto(StawkaWszystkie), C(r.brutto));
    EXPECT_EQ(kr->ObrotNetto(C("0.23"), false), C(r.netto));
    EXPECT_EQ(kr->KwotaVat(C("0.23")), C(r.vat));
    EXPECT_EQ(kr->DoZaplaty(), C(r.brutto));
    auto back = Make<TDokKSeFKorekta>(552);
    Load(*back, kr->SaveToString());
    EXPECT_EQ(back->WielkoscZaliczki(), C(r.leftAfter));
    EXPECT_EQ(back->KwotaVat(C("0.23")), C(r.vat));
    // The second argument asks for services, and the lines here hold none, so the result is zero
    // although the goods total is not.
    EXPECT_EQ(back->ObrotNetto(StawkaWszystkie, true), Currency()) << "no services";
    EXPECT_EQ(back->ObrotNettoPLN(C("0.23"), true), Currency()) << "no services";
  }
}

// The settlement correction's totals at each rate, worked by hand. A
// settlement deducts each advance at what its invoice stated: A, 1 000.00 on
// an order of 1 000.00 net at 23 % and at 8 %, stated 432.90 + 99.57 at 23 %
// and 432.90 + 34.63 at 8 %; B, 310.00 on a 23 % order, 252.03 + 57.97. A
// settlement that deducted more than its lines (3 000.00 paid for 2 460.00
// of lines: it stated 0 left) deducted only 2 460.00 of it.
TEST_F(Corrections, SettlementCorrectionTotalsByRate)
{
  // Builds an advance invoice on an order with one line of 1 000.00 net for each rate given.
  // Naming a rate three times makes three such lines.
  const auto advance = [this](std::initializer_list<const char *> rates, const char *paid,
                              const char *numer) {
    auto z = Make<TDokKSeFBase>(651);
    z->SetNumer(numer);
    for (const char *r : rates)
      Line(*z, "1000", 1, r);
    z->SetWielkoscZaliczki(C(paid));
    return z;
  };
  auto a = advance({"0.23", "0.08"}, "1000", "FZ 1/2026");
  auto b = advance({"0.23"}, "310", "FZ 2/2026");
  auto big = advance({"0.23", "0.23", "0.23"}, "3000", "FZ 3/2026");
  // Each row changes the settlement through settle, takes it over into a correction, and changes
  // that through correct. The advances are plain pointers to the documents above, which have to
  // outlive the table. The third row, for example: lines of 2 310.00 less 1 310.00 deducted leave
  // 1 000.00, and a second 8 % item adds 1 080.00, which gives 2 080.00 left and a correction of 1
  // 080.00.
  const struct
  {
    const char *name;
    std::vector<const TDokKSeFBase *> advances;
    std::function<void(TDokKSeFBase &)> settle;
    std::function<void(TDokKSeFKorekta &)> correct;
    const char *left;
    // net, VAT and gross at 23 % and at 8 %, gross of all rates
    const char *at23[3], *at8[3], *all;
  } rows[] = {
      {"settled above its lines, only the buyer's name corrected",
       {big.get()},
       [](TDokKSeFBase &r) { r.Towary()[2]->SetIlosc(0); },
       [](TDokKSeFKorekta &k) { k.Nabywca().SetName("Nowa nazwa"); },
       "0",
       {"0", "0", "0"},
       {"0", "0", "0"},
       "0"},
      {"settled above its lines, a line returned",
       {big.get()},
       [](TDokKSeFBase &r) { r.Towary()[2]->SetIlosc(0); },
       [](TDokKSeFKorekta &k) { k.Towary()[1]->SetIlosc(0); },
       "-1230",
       {"-1000", "-230", "-1230"},
       {"0", "0", "0"},
       "-1230"},
      {"A and B settled, the 8 % line raised to 2",
       {a.get(), b.get()},
       [](TDokKSeFBase &) {},
       [](TDokKSeFKorekta &k) { k.Towary()[1]->SetIlosc(2); },
       "2080",
       {"0", "0", "0"},
       {"1000", "80", "1080"},
       "1080"},
      {"A and B settled, everything returned",
       {a.get(), b.get()},
       [](TDokKSeFBase &) {},
       [](TDokKSeFKorekta &k) {
         // With both lines at zero, the 1 310.00 deducted is all that remains and the amount left
         // is -1 310.00. Before it was 1 000.00, so the correction comes to -2 310.00, the full
         // value of the lines.
         k.Towary()[0]->SetIlosc(0);
         k.Towary()[1]->SetIlosc(0);
       },
       "-1310",
       {"-1000", "-230", "-1230"},
       {"-1000", "-80", "-1080"},
       "-2310"},
      // B is deducted at the 23 % it was paid at, not split by the order.
      {"A settled, B deducted by the correction",
       {a.get()},
       [](TDokKSeFBase &) {},
       [&b](TDokKSeFKorekta &k) { k.AddFakturaZaliczkowa(*b); },
       "1000",
       {"-252.03", "-57.97", "-310"},
       {"0", "0", "0"},
       "-310"},
  };
  for (const auto &r : rows) {
    SCOPED_TRACE(r.name);
    auto roz = Make<TDokKSeFBase>(701);
    // Assign turns the first advance into a settlement, with its lines and its deduction. Further
    // advances are added one by one and bring just their deduction.
    roz->Assign(*r.advances[0]);
    for (size_t i = 1; i < r.advances.size(); ++i)
      roz->AddFakturaZaliczkowa(*r.advances[i]);
    // Must run before the correction takes the settlement over: changes made here belong to the
    // state before, and those made by correct to the state after.
    r.settle(*roz);
    auto kr = Make<TDokKSeFKorekta>(552);
    kr->Assign(*roz);
    r.correct(*kr);
    // The same figures are expected three times: from the fresh correction, from the one read
    // back, and from that one after it was edited.
    const auto expect = [&](const TDokKSeFKorekta &k) {
      EXPECT_EQ(k.WielkoscZaliczki(), C(r.left));
      for (const auto &[rate, want] : {std::pair{"0.23", r.at23}, std::pair{"0.08", r.at8}}) {
        SCOPED_TRACE(rate);
        EXPECT_EQ(k.ObrotNetto(C(rate), false), C(want[0]));
        EXPECT_EQ(k.KwotaVat(C(rate)), C(want[1]));
        EXPECT_EQ(k.ObrotBrutto(C(rate)), C(want[2]));
      }
      EXPECT_EQ(k.ObrotBrutto(StawkaWszystkie), C(r.all));
    };
    expect(*kr);
    auto back = Make<TDokKSeFKorekta>(552);
    Load(*back, kr->SaveToString());
    expect(*back);
    // Edited after it is read back, it goes on from what it stated.
    const double q = back->Towary()[0]->Ilosc();
    // Raising the quantity and putting it back makes the loaded document work out its amounts
    // again while its content ends up the same. A calculation that no longer knew the stated
    // deductions would give other figures here.
    back->Towary()[0]->SetIlosc(q + 1);
    back->Towary()[0]->SetIlosc(q);
    expect(*back);
  }
}

// The settlement of three entries (threeentries.h). Its correction deducts
// B as well, 200.00 paid on a 23 % order (162.60 + 37.40): it states
// -200.00 at 23 % and nothing at 8 %. The first entry alone is what the
// settlement deducted in all, so a body stored without the count of the
// settlement's entries reads as if all but the first were added by the
// correction: -160.00 at 23 % (net 81.30 - 211.38, VAT 18.70 - 48.62) and
// -40.00 at 8 %.
TEST_F(Corrections, SettlementCorrectionKeepsWhatTheSettlementDeducted)
{
  // The lines are worth 1 230.00 and 1 080.00. After the three entries 1 170.00 and 1 040.00
  // remain, so they deducted 60.00 at 23 % and 40.00 at 8 %. The further 200.00 from the
  // correction brings the 2 210.00 left down to 2 010.00.
  auto roz = Make<TDokKSeFBase>(701);
  roz->SetNumer("FR 1/2026");
  Line(*roz, "1000", 1, "0.23");
  Line(*roz, "1000", 1, "0.08");
  threeentries::Deduct(*roz);
  ASSERT_EQ(roz->ObrotBrutto(C("0.23")), C("1170"));
  ASSERT_EQ(roz->ObrotBrutto(C("0.08")), C("1040"));
  auto b = Make<TDokKSeFBase>(651);
  b->SetNumer("FZ 3/2026");
  Line(*b, "1000", 1, "0.23");
  b->SetWielkoscZaliczki(C("200"));
  auto kr = Make<TDokKSeFKorektaRoz>(552);
  kr->Assign(*roz);
  kr->SetNumer("FRK 1/2026");
  kr->AddFakturaZaliczkowa(*b);
  ASSERT_EQ(kr->FakturyZaliczkowe().Count(), 4);
  // The index of the first entry that the correction added. The settlement's own entries are 0 to
  // 2, so it also equals their count, which is the number written to the body.
  EXPECT_EQ(kr->PierwszaZaliczkaKorekty(), 3);
  // net, VAT and gross at 23 % and at 8 %
  using TRow = std::array<const char *, 6>;
  const auto expect = [&](const TDokKSeFKorekta &k, const TRow &want) {
    EXPECT_EQ(k.WielkoscZaliczki(), C("2010"));
    EXPECT_EQ(k.ObrotNetto(C("0.23"), false), C(want[0]));
    EXPECT_EQ(k.KwotaVat(C("0.23")), C(want[1]));
    EXPECT_EQ(k.ObrotBrutto(C("0.23")), C(want[2]));
    EXPECT_EQ(k.ObrotNetto(C("0.08"), false), C(want[3]));
    EXPECT_EQ(k.KwotaVat(C("0.08")), C(want[4]));
    EXPECT_EQ(k.ObrotBrutto(C("0.08")), C(want[5]));
    // The total of all rates is the same for both readings of the body, -200 + 0 and -160 - 40.
    // Without the count it is the split between the rates that changes.
    EXPECT_EQ(k.ObrotBrutto(StawkaWszystkie), C("-200"));
  };
  const TRow added = {"-162.60", "-37.40", "-200", "0", "0", "0"};
  expect(*kr, added);
  const QString body = kr->SaveToString();
  ASSERT_TRUE(body.contains("<ZaliczkiRozliczenia>3</ZaliczkiRozliczenia>")) << body.toStdString();
  auto back = Make<TDokKSeFKorektaRoz>(552);
  Load(*back, body);
  expect(*back, added);
  EXPECT_EQ(back->SaveToString(), body);

  // A count below 0 is no count: the body is refused, naming the document.
  QString negative = body;
  negative.replace("<ZaliczkiRozliczenia>3<", "<ZaliczkiRozliczenia>-1<");
  QString refused;
  try {
    Load(*Make<TDokKSeFKorektaRoz>(552), negative);
  } catch (const std::exception &e) {
    // The text comes from ErrorText and not from what(), as the test looks for the prefix with the
    // kind name and the document's number.
    refused = TDokument::ErrorText(e);
  }
  EXPECT_TRUE(refused.contains(QString("Dokument %1 %2: ").arg(DokTypeName(552), "FRK 1/2026")))
      << refused.toStdString();
  EXPECT_TRUE(refused.contains("-1")) << refused.toStdString();

  QString old = body;
  old.remove("  <ZaliczkiRozliczenia>3</ZaliczkiRozliczenia>\r\n");
  // Shows that the element was really removed, so that the next document is loaded from a body
  // without a count.
  ASSERT_NE(old, body);
  auto older = Make<TDokKSeFKorektaRoz>(552);
  Load(*older, old);
  // With no count given the value is 0, and saving does not add the element.
  EXPECT_EQ(older->PierwszaZaliczkaKorekty(), 0);
  expect(*older, {"-130.08", "-29.92", "-160", "-37.04", "-2.96", "-40"});
  EXPECT_EQ(older->SaveToString(), old) << "written back as it was read";
}

// The count of advances a settlement's correction keeps is written as
// decimal digits, at most its entries (4 here): read so, and written back
// as it was; any other text is refused, naming the document.
TEST_F(Corrections, SettlementCorrectionCountIsDecimalAndWithinItsEntries)
{
  auto roz = Make<TDokKSeFBase>(701);
  roz->SetNumer("FR 1/2026");
  Line(*roz, "1000", 1, "0.23");
  Line(*roz, "1000", 1, "0.08");
  threeentries::Deduct(*roz);
  auto b = Make<TDokKSeFBase>(651);
  b->SetNumer("FZ 3/2026");
  Line(*b, "1000", 1, "0.23");
  b->SetWielkoscZaliczki(C("200"));
  auto kr = Make<TDokKSeFKorektaRoz>(552);
  kr->Assign(*roz);
  kr->SetNumer("FRK 1/2026");
  kr->AddFakturaZaliczkowa(*b);
  ASSERT_EQ(kr->FakturyZaliczkowe().Count(), 4);
  const QString body = kr->SaveToString();
  const QString tag = "<ZaliczkiRozliczenia>3</ZaliczkiRozliczenia>";
  ASSERT_TRUE(body.contains(tag)) << body.toStdString();
  // Works on a copy of the body, so each case differs from the accepted text in the count alone.
  const auto with = [&](const QString &Text) {
    QString t = body;
    return t.replace(tag, "<ZaliczkiRozliczenia>" + Text + "</ZaliczkiRozliczenia>");
  };
  // Both limits are included: 0 gives the correction every entry, 4 gives it none. Spaces around
  // the digits are accepted, but the count is written back without them.
  for (const auto &[text, first] :
       {std::pair{"3", 3}, std::pair{"0", 0}, std::pair{"4", 4}, std::pair{" 2 ", 2}}) {
    SCOPED_TRACE(text);
    auto back = Make<TDokKSeFKorektaRoz>(552);
    Load(*back, with(text));
    EXPECT_EQ(back->PierwszaZaliczkaKorekty(), first);
    EXPECT_TRUE(back->SaveToString().contains(QString("<ZaliczkiRozliczenia>%1<").arg(first)));
  }
  // Hexadecimal forms, signs, exponents, fractions and an empty text are refused even where a
  // general number conversion might accept them. 5 is the first value above the four entries.
  for (const char *text : {"$1", "0x1", "+1", "-1", "1e0", "1.0", "1,0", "", "5", "999"}) {
    SCOPED_TRACE(text);
    QString refused;
    try {
      Load(*Make<TDokKSeFKorektaRoz>(552), with(text));
    } catch (const std::exception &e) {
      refused = TDokument::ErrorText(e);
    }
    EXPECT_TRUE(refused.contains(QString("Dokument %1 %2: ").arg(DokTypeName(552), "FRK 1/2026")))
        << refused.toStdString();
  }
}

// A paid 123.00 invoice corrected down to 24.60: the correction is unpaid and
// what is left is the 98.40 to give back.
TEST_F(Corrections, CorrectionStartsUnpaid)
{
  // Payment can be stated in two ways, as a flag for the full amount or as a sum. Neither may pass
  // to the correction.
  for (const bool calosc : {true, false}) {
    SCOPED_TRACE(calosc ? "paid in full" : "paid 123.00");
    auto inv = Make<TDokKSeFBase>(501);
    Line(*inv, "100", 1, "0.23");
    if (calosc)
      inv->SetZaplaconoCalosc(true);
    else
      inv->SetZaplacono(C("123"));
    auto k = Make<TDokKSeFKorekta>(550);
    k->Assign(*inv);
    // The price falls from 100.00 to 20.00, so the gross goes from 123.00 to 24.60, a difference
    // of -98.40.
    k->Towary()[0]->SetCena(C("20"));
    EXPECT_FALSE(k->ZaplaconoCalosc());
    EXPECT_EQ(k->Zaplacono(), Currency());
    EXPECT_EQ(k->PozostaloDoZapl(), C("-98.40"));
    EXPECT_EQ(inv->Zaplacono(), C("123")) << "the invoice keeps its payment";
  }
}

} // namespace

namespace {

using namespace salesfixture;

// The printout values of both kinds of correction, in a foreign currency.
TEST_F(Corrections, PrintoutValues)
{
  auto inv = Invoice(30);
  // The discount and the 8 % line are removed, which leaves 2 x 100.00 at 23 % and keeps the
  // printed figures simple.
  inv->Nabywca().SetRabat(Currency());
  inv->Towary().Delete(1);
  inv->SetWaluta("EUR");
  inv->SetKurs(C("4"));
  auto k = Make<TDokFakturaKor>(230);
  k->Assign(*inv);
  k->Towary()[0]->SetIlosc(3);
  k->Stngs().SetBoolean("DokCurrEnableConvert", true);
  // From here on the amounts in EUR print with a decimal point, while the converted ones in
  // brackets keep the comma.
  ChangeLocales("EUR");
  // One more item at 100.00 EUR and a rate of 4: 100.00 becomes 400,00 zł net and 123.00 becomes
  // 492,00 zł gross.
  EXPECT_EQ(k->GetValue("KorRazemObrotNetto"), "100.00 EUR\r\n(400,00 zł)");
  EXPECT_EQ(k->GetValue("KorRazemObrotBrutto"), "123.00 EUR\r\n(492,00 zł)");
  EXPECT_EQ(k->GetValue("KorRazemStawkaVat1"), "opis0/10");
  // The S1 and S2 values read the current rate of the walk, so it has to be started first. S1 is
  // the state before, 2 x 100.00, and S2 the state after, 3 x 100.00.
  k->FirstStawka();
  EXPECT_EQ(k->GetValue("S1_ObrotNetto"), "200.00 EUR\r\n(800,00 zł)");
  EXPECT_EQ(k->GetValue("S2_ObrotNetto"), "300.00 EUR\r\n(1 200,00 zł)");
  k->Stngs().SetBoolean("DokCurrPLNOnlyVAT", true);
  // With this setting the VAT prints in PLN alone: 23.00 EUR x 4 = 92,00 zł.
  EXPECT_EQ(k->GetValue("KorRazemKwotaVat"), "92,00 zł");
  // The TB values come from the current before-line, so the list has to be moved to its first
  // line.
  k->TowaryBylo().First();
  EXPECT_EQ(k->GetValue("TB_Numer"), "1");
  EXPECT_EQ(k->GetValue("TB_Ilosc"), "2");
  EXPECT_EQ(k->GetValue("TB_Tytul"), "TabelaTowarow-PL");
  // The buyer's discount is set to another value, so that the 5 % printed can come from nowhere
  // but the line.
  k->TowaryBylo()[0]->SetRabat(C("5"));
  k->Nabywca().SetRabat(C("7"));
  EXPECT_EQ(k->GetValue("TB_Rabat"), "5%") << "the line's own discount";
  EXPECT_EQ(k->TowaryBylo()[0]->GetCurrentRabat(), C("5"));

  auto ek = Make<TDokKSeFKorekta>(550);
  EXPECT_EQ(ek->GetValue("WalutaKursBylo"), "PLN");
  ek->SetWaluta("EUR");
  EXPECT_EQ(ek->GetValue("WalutaKursBylo"), "EUR") << "no before rate";
  auto e = Make<TDokKSeFBase>(501);
  e->SetWaluta("EUR");
  e->SetKurs(C("4"));
  e->Nabywca().SetName("Stary");
  e->Nabywca().SetNIP("DE1");
  Line(*e, "100", 2, "0.23");
  ek->Assign(*e);
  // Changing the buyer after Assign must leave the before-buyer alone: the NabBylo values keep the
  // old name and tax number while NabNazwa shows the new name.
  ek->Nabywca().SetName("Nowy");
  ek->Towary()[0]->SetIlosc(3);
  ek->Stngs().SetBoolean("DokCurrEnableConvert", true);
  EXPECT_EQ(ek->GetValue("NabByloNazwa"), "Stary");
  EXPECT_EQ(ek->GetValue("NabByloNIP"), "DE1");
  EXPECT_EQ(ek->GetValue("NabNazwa"), "Nowy");
  EXPECT_EQ(ek->GetValue("WalutaKursBylo"), "EUR  (1 EUR = 4.0000 PLN)");
  EXPECT_EQ(ek->GetValue("KorRazemObrotBrutto"), "123.00 EUR\r\n(492,00 zł)");
  ek->FirstStawka();
  // The VAT before: 23 % of 200.00 is 46.00 EUR, and at the rate of 4 that is 184,00 zł.
  EXPECT_EQ(ek->GetValue("S1_KwotaVat"), "46.00 EUR\r\n(184,00 zł)");
  ek->TowaryBylo().First();
  EXPECT_EQ(ek->GetValue("TB_WartoscNetto"), "200.00");
}

} // namespace
