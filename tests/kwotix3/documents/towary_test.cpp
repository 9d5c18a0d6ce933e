/*
 * Checks line and list arithmetic against amounts worked out by hand, then against sums over
 * random lines. A line takes its price, quantity, rate and discount from its own fields and asks
 * the owner of its list for the discount mode and the buyer's discount. The list adds lines up by
 * rate, splits an advance over the rates and converts to zloty. The later tests cover overflow,
 * change notices, the cursor and copying. Amounts are compared as text, so a failure prints the
 * figure itself.
 */
#include "core/formatsettings.h"
#include "core/helpers.h"
#include "documents/dokument.h"
#include "documents/towary.h"

#include <gtest/gtest.h>

#include <random>

namespace {

Currency C(const char *text)
{
  return Currency::Parse(QString::fromLatin1(text));
}

// The text carries no trailing zeros: thirty grosz read "0.3", not "0.30", and expected values
// must be written that way.
std::string S(Currency c)
{
  return c.ToString().toStdString();
}

// A line list whose owner answers like a sales document.
struct TSalesOwnerDok : TDokument, TSalesLinesOwner
{
  TSalesOwnerDok() : TDokument(30) {}
  int32_t TypRabatu = 0;
  Currency NabywcaRabat;
  // Compared by address only: the list it points to gets a buyer's discount of 0, other lists of
  // this document get NabywcaRabat. Null means no list is excepted.
  const TTowary *BeforeList = nullptr;
  int32_t LinesTypRabatu() const override { return TypRabatu; }
  Currency LinesNabywcaRabat(const TTowary &List) const override
  {
    return &List == BeforeList ? Currency() : NabywcaRabat;
  }
};

// Sets the fields before Add, while the line belongs to no list, and returns the line so that a
// test can change it later. A rabat of "0" means no discount of its own, which lets the buyer's
// discount apply.
TTowar *AddLine(TTowary &l, const char *cena, double ilosc, const char *stawka, bool brutto = false,
                const char *rabat = "0")
{
  auto *t = new TTowar;
  t->SetCena(C(cena));
  t->SetIsCenaBrutto(brutto);
  t->SetIlosc(ilosc);
  t->SetStawkaVat(C(stawka));
  t->SetRabat(C(rabat));
  l.Add(t);
  return t;
}

TEST(Towar, NewLineDefaults)
{
  TTowar t;
  EXPECT_EQ(t.TowID(), -1);
  EXPECT_EQ(t.GetNazwa(1), "[Brak]");
  EXPECT_EQ(t.GetJM(1), "szt.");
  EXPECT_EQ(S(t.StawkaVat()), "0.22");
  EXPECT_FALSE(t.IsCenaBrutto());
  EXPECT_EQ(t.GetJM(2), "szt.") << "unit 2 falls back to unit 1";
  EXPECT_EQ(t.GetNazwa(2), "") << "name 2 has no fallback";
  // Index 3 is neither 1 nor 2: writing it changes nothing and reading it gives name 1.
  t.SetNazwa(3, "ignored");
  EXPECT_EQ(t.GetNazwa(3), "[Brak]") << "other indexes read the first";
}

// Assign copies every field of the line but its list and its WZ number,
// the seldom-set ones too, and clears those the source leaves empty.
TEST(Towar, AssignKeepsOnlyTheOwnWZNumber)
{
  TTowar full;
  full.SetNazwa(2, "Screw");
  full.SetJM(2, "pcs");
  full.SetPKWIU("25.94");
  full.SetWZ("WZ/1");
  full.SetPrevWaluta("EUR");
  full.SetPrevKurs(C("4.3215"));
  full.SetPrevDataPublikacji(QDate(2026, 1, 15));
  full.SetPrevPrintInTowar(true);
  full.SetUU_ID("uu-1");
  full.SetGTIN("5901234123457");
  full.SetCN("7318");
  full.SetP_6A(QDate(2026, 2, 1));
  full.SetKursWaluty(C("4.3"));

  TTowar t;
  // The target gets a number of its own first, so the checks can tell "kept" from "copied" and
  // from "cleared".
  t.SetWZ("WZ/7");
  t.Assign(&full);
  EXPECT_EQ(t.GetNazwa(2), "Screw");
  EXPECT_EQ(t.GetJM(2), "pcs");
  EXPECT_EQ(t.PKWIU(), "25.94");
  EXPECT_EQ(t.PrevWaluta(), "EUR");
  EXPECT_EQ(S(t.PrevKurs()), "4.3215");
  EXPECT_EQ(t.PrevDataPublikacji(), QDate(2026, 1, 15));
  EXPECT_TRUE(t.PrevPrintInTowar());
  EXPECT_EQ(t.UU_ID(), "uu-1");
  EXPECT_EQ(t.GTIN(), "5901234123457");
  EXPECT_EQ(t.CN(), "7318");
  EXPECT_EQ(t.P_6A(), QDate(2026, 2, 1));
  EXPECT_EQ(S(t.KursWaluty()), "4.3");
  EXPECT_EQ(t.WZ(), "WZ/7");
  EXPECT_EQ(full.WZ(), "WZ/1");

  TTowar plain;
  // The second Assign goes over a filled line. A field that were copied only when set would still
  // show the value from full here.
  t.Assign(&plain);
  EXPECT_EQ(t.GetNazwa(2), "");
  // Unit 2 is cleared too, but reading it falls back to unit 1, hence "szt." and not an empty
  // text.
  EXPECT_EQ(t.GetJM(2), "szt.");
  EXPECT_EQ(t.PKWIU(), "");
  EXPECT_EQ(t.PrevWaluta(), "");
  EXPECT_FALSE(t.PrevDataPublikacji().isValid());
  EXPECT_FALSE(t.PrevPrintInTowar());
  EXPECT_EQ(t.GTIN(), "");
  EXPECT_EQ(S(t.KursWaluty()), "0");
  EXPECT_EQ(t.WZ(), "WZ/7");

  TTowar none;
  // A target without a WZ number stays without one, although the source has "WZ/1".
  none.Assign(&full);
  EXPECT_EQ(none.WZ(), "");
  EXPECT_EQ(none.UU_ID(), "uu-1");
}

// Worked cases of the line arithmetic: one row per case, in net and gross
// mode, with the value and unit-price discounts.
TEST(Towar, LineValues)
{
  // typRabatu 0 takes the discount off the line value, 1 off the unit price, 2 not at all. For
  // 0.15 x 3 less 10 %, mode 0 gives 0.45 - 0.045 = 0.405, so 0.41; mode 1 gives 0.135, so 0.14,
  // times 3 = 0.42. The field brutto tells how the price was entered, odBrutto in which mode the
  // line is worked out, and the two may differ: 12.30 gross in net mode becomes 10.00 net, times 2
  // = 20.00, with 4.60 VAT on top.
  struct Row
  {
    const char *what;
    const char *cena;
    bool brutto;
    double ilosc;
    const char *stawka;
    const char *rabat;
    int typRabatu;
    bool odBrutto;
    const char *netto, *vat, *wbrutto;
  } rows[] = {
      {"10.00 x 3 at 23 %", "10", false, 3, "0.23", "0", 0, false, "30", "6.9", "36.9"},
      {"gross 12.30 at 23 %", "12.3", true, 1, "0.23", "0", 0, true, "10", "2.3", "12.3"},
      {"value discount on the rounded value", "0.15", false, 3, "0", "10", 0, false, "0.41", "0",
       "0.41"},
      {"unit-price discount before the quantity", "0.15", false, 3, "0", "10", 1, false, "0.42",
       "0", "0.42"},
      {"discount mode 2 takes nothing off", "0.15", false, 3, "0", "10", 2, false, "0.45", "0",
       "0.45"},
      {"reverse charge, net mode", "100", false, 1, "-4", "0", 0, false, "100", "0", "100"},
      {"reverse charge, gross mode", "100", true, 1, "-4", "0", 0, true, "100", "0", "100"},
      {"exempt code", "50", false, 2, "-1", "0", 0, false, "100", "0", "100"},
      {"gross mode, value discount", "12.3", true, 1, "0.23", "10", 0, true, "9", "2.07", "11.07"},
      // Rounded once from the exact value: 0.0099 x 0.5 = 0.00495 and
      // 703.15 x 0.0111 = 7.804965 stay below the half grosz (a step to four
      // decimals first would make them 0.0050 and 7.8050).
      {"one rounding step", "0.0099", false, 0.5, "0", "0", 0, false, "0", "0", "0"},
      {"one rounding step, negative", "0.0099", false, -0.5, "0", "0", 0, false, "0", "0", "0"},
      {"one rounding step, 4 decimals of quantity", "703.15", false, 0.0111, "0", "0", 0, false,
       "7.8", "0", "7.8"},
      {"VAT in gross, one rounding step", "1.31", true, 1, "0.23", "0", 0, true, "1.07", "0.24",
       "1.31"}, // 1.31 x 23 / 123 = 0.244959..
      // 0.05 x 0.3 = 0.015 exactly, though the binary 0.3 is a little less.
      {"the quantity as entered", "0.05", false, 0.3, "0", "0", 0, false, "0.02", "0", "0.02"},
      {"half away from zero", "0.005", false, 1, "0", "0", 0, false, "0.01", "0", "0.01"},
      {"half away from zero, negative", "0.005", false, -1, "0", "0", 0, false, "-0.01", "0",
       "-0.01"},
      {"gross price in net mode", "12.3", true, 2, "0.23", "0", 0, false, "20", "4.6", "24.6"},
      {"net price in gross mode", "10", false, 3, "0.08", "0", 0, true, "30", "2.4", "32.4"},
      {"negative quantity, net mode", "10", false, -3, "0.23", "0", 0, false, "-30", "-6.9",
       "-36.9"},
      {"negative quantity, gross mode", "12.3", true, -1, "0.23", "0", 0, true, "-10", "-2.3",
       "-12.3"},
  };
  for (const Row &r : rows) {
    TSalesOwnerDok d;
    d.TypRabatu = r.typRabatu;
    // The list must be given the document, since the line reaches typRabatu through its list's
    // owner.
    TTowary l(&d);
    TTowar *t = AddLine(l, r.cena, r.ilosc, r.stawka, r.brutto, r.rabat);
    SCOPED_TRACE(r.what);
    EXPECT_EQ(S(t->WartoscNetto(r.odBrutto)), r.netto);
    EXPECT_EQ(S(t->KwotaVat(r.odBrutto)), r.vat);
    EXPECT_EQ(S(t->WartoscBrutto(r.odBrutto)), r.wbrutto);
  }
}

TEST(Towar, UnitPrices)
{
  // The precision of the other price follows that of the entered one. 1.2345 x 1.23 = 1.518435
  // keeps four decimals as 1.5184, while 1.23 x 1.23 = 1.5129 goes to 1.51. The ties at the fourth
  // decimal go to the even digit, unlike the line values above, which round half away from zero.
  struct Row
  {
    const char *cena;
    bool brutto;
    const char *stawka;
    const char *netto, *brutto_;
  } rows[] = {
      {"1.2345", false, "0.23", "1.2345", "1.5184"}, // four decimals kept
      {"1.23", false, "0.23", "1.23", "1.51"},       // cent-exact: to the grosz
      {"12.3", true, "0.23", "10", "12.3"},
      {"0.0003", false, "0.5", "0.0003", "0.0004"}, // 0.00045: tie to even
      {"0.0001", false, "0.5", "0.0001", "0.0002"}, // 0.00015: tie to even
      {"-0.0003", false, "0.5", "-0.0003", "-0.0004"},
      {"100", false, "-4", "100", "100"}, // rate codes count as 0
      {"100", false, "1.5", "100", "200"} // rates above 1 count as 1
  };
  for (const Row &r : rows) {
    TTowar t;
    t.SetCena(C(r.cena));
    t.SetIsCenaBrutto(r.brutto);
    t.SetStawkaVat(C(r.stawka));
    SCOPED_TRACE(r.cena);
    EXPECT_EQ(S(t.CenaNetto()), r.netto);
    EXPECT_EQ(S(t.CenaBrutto()), r.brutto_);
  }
  TTowar t;
  t.SetCena(C("1.2345"));
  t.SetStawkaVat(C("0.23"));
  EXPECT_EQ(S(t.GetOrygCenaBrutto()), "1.52") << "the original price is to the grosz";
  // Sets the amount and turns the line into a gross-priced one in a single call; the net price is
  // then 2 / 1.23 = 1.626.., so 1.63.
  t.SetCenaBrutto(C("2"));
  EXPECT_TRUE(t.IsCenaBrutto());
  EXPECT_EQ(S(t.GetOrygCenaNetto()), "1.63");
}

TEST(Towar, BuyerDiscountAndDiscountAmount)
{
  TSalesOwnerDok d;
  d.NabywcaRabat = C("5");
  TTowary l(&d), before(&d);
  // Both lists share one document, and only their addresses tell the owner which of them is
  // asking.
  d.BeforeList = &before;
  TTowar *own = AddLine(l, "10", 1, "0.23", false, "2");
  TTowar *none = AddLine(l, "10", 1, "0.23");
  TTowar *old = AddLine(before, "10", 1, "0.23");
  // A line's own discount replaces the buyer's rather than adding to it: 2 here, not 7.
  EXPECT_EQ(S(own->GetCurrentRabat()), "2");
  EXPECT_EQ(S(none->GetCurrentRabat()), "5");
  EXPECT_EQ(S(old->GetCurrentRabat()), "0") << "the before-list keeps its own";
  // 10.00 less the buyer's 5 %: the discount found for the line enters its value as well.
  EXPECT_EQ(S(none->WartoscNetto(false)), "9.5");

  TTowary plain;
  TTowar *noOwner = AddLine(plain, "10", 1, "0.23");
  EXPECT_EQ(S(noOwner->GetCurrentRabat()), "0") << "no sales document, no buyer discount";
  EXPECT_EQ(noOwner->GetTypRabatu(), 0);

  // Per unit: the price of the mode before discount times the discount.
  TTowar *g = AddLine(l, "12.3", 1, "0.23", true, "10");
  // The line's own 10 % beats the buyer's 5 %. In gross mode it is taken from 12.30, in net mode
  // from 12.30 / 1.23 = 10.00.
  EXPECT_EQ(S(g->KwotaRabatu(true)), "1.23");
  EXPECT_EQ(S(g->KwotaRabatu(false)), "1");
  TTowar *n = AddLine(l, "10.01", 1, "0.23", false, "3");
  EXPECT_EQ(S(n->KwotaRabatu(false)), "0.3003");
  EXPECT_EQ(S(n->KwotaRabatu(true)), "0.3694") << "10.01 x 1.23 x 3 %";
  // Changed in the document after the lines were made, and the next call already follows it:
  // 0.3003 is now rounded to 0.30.
  d.TypRabatu = 1;
  EXPECT_EQ(S(n->KwotaRabatu(false)), "0.3") << "unit-price discount of a cent-exact price";
}

TEST(Towar, PricesForAuditFiles)
{
  TTowary l;
  TTowar *t = AddLine(l, "10", 3, "0.23");
  EXPECT_EQ(S(t->CenaNettoForJPK(false)), "10");
  EXPECT_EQ(S(t->CenaBruttoForJPK(false)), "12.3");
  // With a quantity of 0 there is no line value to divide, so the price itself is rounded: 1.2345
  // to 1.23.
  TTowar *z = AddLine(l, "1.2345", 0, "0.23");
  EXPECT_EQ(S(z->CenaNettoForJPK(false)), "1.23") << "no quantity: the unit price";
  TTowar *third = AddLine(l, "1", 3, "0");
  third->SetCena(C("0.3333"));
  // 0.3333 x 3 = 0.9999 is a line value of 1.00, and 1.00 / 3 rounds to 0.33, the same grosz as
  // the unit price.
  EXPECT_EQ(S(third->CenaNettoForJPK(false)), "0.33");
}

// Totals per rate and for all rates, with and without VAT as the sum of the
// line VATs.
TEST(Towary, TotalsByRate)
{
  // The arguments after the rate are gross mode, VAT as the sum of line VATs, and services only.
  // Three lines of 0.10 are chosen because the two VAT methods part there: 0.30 x 0.23 = 0.069
  // rounds to 0.07, but 0.10 x 0.23 = 0.023 rounds to 0.02 three times.
  TTowary l;
  for (int i = 0; i < 3; ++i)
    AddLine(l, "0.1", 1, "0.23");
  AddLine(l, "100", 1, "0.08");
  AddLine(l, "50", 1, "-1");
  const Currency r23 = C("0.23"), r8 = C("0.08");
  EXPECT_EQ(S(l.KwotaVat(r23, false, false, false)), "0.07") << "0.30 x 23 %";
  EXPECT_EQ(S(l.KwotaVat(r23, false, true, false)), "0.06") << "3 x 0.02";
  // The total for all rates is the sum of the rounded totals by rate: 0.07 + 8.00 + 0 for the code
  // -1.
  EXPECT_EQ(S(l.KwotaVat(StawkaWszystkie, false, false, false)), "8.07");
  EXPECT_EQ(S(l.KwotaVat(StawkaWszystkie, false, true, false)), "8.06");
  EXPECT_EQ(S(l.ObrotNetto(StawkaWszystkie, false, false, false)), "150.3");
  EXPECT_EQ(S(l.ObrotBrutto(StawkaWszystkie, false, false, false)), "158.37");
  EXPECT_EQ(S(l.ObrotBrutto(r8, false, false, false)), "108");
  // A rate code is a group of its own: it bears no VAT, yet its turnover of 50.00 is still found
  // under that code.
  EXPECT_EQ(S(l.KwotaVat(C("-1"), false, false, false)), "0");
  EXPECT_EQ(S(l.ObrotNetto(C("-1"), false, false, false)), "50");

  // Gross mode: the VAT of a rate comes out of its gross total.
  TTowary g;
  AddLine(g, "0.1", 1, "0.23", true);
  AddLine(g, "0.1", 1, "0.23", true);
  AddLine(g, "0.1", 1, "0.23", true);
  EXPECT_EQ(S(g.KwotaVat(r23, true, false, false)), "0.06") << "0.30 x 0.23 / 1.23";
  // 0.10 x 0.23 / 1.23 = 0.0187 rounds to 0.02 on each line, so both methods agree here. The net
  // total is what is left of the gross: 0.30 - 0.06 = 0.24.
  EXPECT_EQ(S(g.KwotaVat(r23, true, true, false)), "0.06");
  EXPECT_EQ(S(g.ObrotNetto(r23, true, false, false)), "0.24");

  // Services only.
  TTowary s;
  // Only this line counts as a service; the goods line of 10.00 has the same rate and must drop
  // out of the totals asked for with services only.
  AddLine(s, "100", 1, "0.23")->SetIsService(true);
  AddLine(s, "10", 1, "0.23");
  EXPECT_EQ(S(s.ObrotNetto(r23, false, false, true)), "100");
  EXPECT_EQ(S(s.KwotaVat(StawkaWszystkie, false, false, true)), "23");
}

// Inside a scope totals are remembered; every change of the list, and every
// new scope, works them out again.
TEST(Towary, TotalsScopeFollowsChanges)
{
  TSalesOwnerDok d;
  TTowary l(&d);
  const Currency r23 = C("0.23");
  TTowar *a = AddLine(l, "10", 3, "0.23");
  {
    TTowary::TTotalsScope scope;
    EXPECT_EQ(S(l.ObrotBrutto(r23, false, false, false)), "36.9");
    // The total was already asked for in this scope, so 49.20 appears only if the setter makes the
    // list drop what it remembered; a stale answer would still be 36.90.
    a->SetIlosc(4);
    EXPECT_EQ(S(l.ObrotBrutto(r23, false, false, false)), "49.2");
    EXPECT_EQ(S(l.KwotaVat(r23, false, false, false)), "9.2");
    AddLine(l, "1", 1, "0.23");
    EXPECT_EQ(S(l.ObrotNetto(r23, false, false, false)), "41");
    // Index 1 is the line just added, so the net total goes from 41 back to 40.
    l.Delete(1);
    EXPECT_EQ(S(l.ObrotNetto(StawkaWszystkie, false, false, false)), "40");
    // Flags and rates are told apart.
    EXPECT_EQ(S(l.ObrotNetto(C("0.08"), false, false, false)), "0");
    // Same rate and mode as the remembered 40.00, but services only: the flag must be part of what
    // a total is remembered by.
    EXPECT_EQ(S(l.ObrotNetto(r23, false, false, true)), "0");
  }
  // Changes the list is not told of: the buyer's discount lives in the
  // document, the price kind is set silently.
  d.NabywcaRabat = C("10");
  {
    TTowary::TTotalsScope scope;
    EXPECT_EQ(S(l.ObrotNetto(r23, false, false, false)), "36") << "40 less 10 %";
  }
  // Done between two scopes, because this setter sends no notice and a total remembered earlier in
  // the same scope would not follow it.
  a->SetIsCenaBrutto(true);
  {
    TTowary::TTotalsScope outer;
    // Opened inside another scope: totals must come out right with two of them alive.
    TTowary::TTotalsScope inner;
    EXPECT_EQ(S(l.ObrotBrutto(r23, true, false, false)), "36") << "gross 40 less 10 %";
  }
}

TEST(Towary, AdvanceShares)
{
  TTowary g;
  AddLine(g, "123", 1, "0.23", true);
  AddLine(g, "108", 1, "0.08", true);
  // The advance is spread by gross totals, 123 + 108 = 231. The 23 % rate gets 100 x 123 / 231 =
  // 53.246.., so 53.25, its VAT is 53.25 x 23 / 123 = 9.957.., so 9.96, and its net is the
  // difference, 43.29.
  g.SetWielkoscZaliczki(C("100"));
  const Currency r23 = C("0.23"), r8 = C("0.08");
  // 100 / 231 of each rate's gross total.
  EXPECT_EQ(S(g.ObrotBruttoZal(r23, true, false)), "53.25");
  EXPECT_EQ(S(g.KwotaVatZal(r23, true, false)), "9.96");
  EXPECT_EQ(S(g.ObrotNettoZal(r23, true, false)), "43.29");
  EXPECT_EQ(S(g.ObrotBruttoZal(r8, true, false)), "46.75");
  EXPECT_EQ(S(g.KwotaVatZal(r8, true, false)), "3.46");
  EXPECT_EQ(S(g.ObrotBruttoZal(StawkaWszystkie, true, false)), "100") << "the advance itself";
  // Sum of the two rounded shares, 9.96 + 3.46, not VAT worked out again from 100; the net follows
  // as 100 - 13.42.
  EXPECT_EQ(S(g.KwotaVatZal(StawkaWszystkie, true, false)), "13.42");
  EXPECT_EQ(S(g.ObrotNettoZal(StawkaWszystkie, true, false)), "86.58");

  // Net mode: the same split of the gross totals, VAT taken out of the share.
  TTowary n;
  AddLine(n, "100", 1, "0.23");
  AddLine(n, "100", 1, "0.08");
  n.SetWielkoscZaliczki(C("50"));
  // 50 x 123 / 231 = 26.623.. -> 26.62, VAT 26.62 x 23 / 123 = 4.977.. -> 4.98;
  // 50 x 108 / 231 = 23.376.. -> 23.38: together 50.00.
  EXPECT_EQ(S(n.ObrotBruttoZal(r23, false, false)), "26.62");
  EXPECT_EQ(S(n.KwotaVatZal(r23, false, false)), "4.98");
  EXPECT_EQ(S(n.ObrotNettoZal(r23, false, false)), "21.64");
  EXPECT_EQ(S(n.ObrotBruttoZal(r8, false, false)), "23.38");
  EXPECT_EQ(S(n.KwotaVatZal(r8, false, false)), "1.73") << "23.38 x 8 / 108 = 1.7318..";

  // The rounded shares 66.67 + 16.67 + 16.67 make 100.01: the rest goes on the
  // largest, so the rates add up to the advance.
  TTowary three;
  AddLine(three, "200", 1, "0.23", true);
  AddLine(three, "50", 1, "0.08", true);
  AddLine(three, "50", 1, "0.05", true);
  three.SetWielkoscZaliczki(C("100"));
  const Currency r5 = C("0.05");
  struct Share
  {
    Currency rate;
    const char *gross, *vat, *net;
  } shares[] = {
      {r23, "66.66", "12.46", "54.2"}, // 66.66 x 23 / 123 = 12.4648..
      {r8, "16.67", "1.23", "15.44"},  // 16.67 x 8 / 108 = 1.2348..
      {r5, "16.67", "0.79", "15.88"},  // 16.67 x 5 / 105 = 0.7938..
  };
  for (const Share &x : shares) {
    SCOPED_TRACE(S(x.rate));
    EXPECT_EQ(S(three.ObrotBruttoZal(x.rate, true, false)), x.gross);
    EXPECT_EQ(S(three.KwotaVatZal(x.rate, true, false)), x.vat);
    EXPECT_EQ(S(three.ObrotNettoZal(x.rate, true, false)), x.net);
  }
  // 12.46 + 1.23 + 0.79, and the net below is 100 - 14.48: the totals for all rates still meet the
  // advance to the grosz.
  EXPECT_EQ(S(three.KwotaVatZal(StawkaWszystkie, true, false)), "14.48");
  EXPECT_EQ(S(three.ObrotNettoZal(StawkaWszystkie, true, false)), "85.52");

  // A gross total of 0 makes the ratio 1.
  TTowary z;
  AddLine(z, "123", 1, "0.23", true);
  AddLine(z, "-123", 1, "0.08", true);
  // The lines cancel out, 123 - 123 = 0, and there is nothing to divide 10 by. With the ratio at 1
  // the 23 % rate shows its full 123, not a part of the advance.
  z.SetWielkoscZaliczki(C("10"));
  EXPECT_EQ(S(z.ObrotBruttoZal(r23, true, false)), "123");

  n.SetWielkoscZaliczki(C("-5"));
  EXPECT_EQ(S(n.WielkoscZaliczki()), "0") << "a negative advance is stored as 0";
}

TEST(Towary, ZlotyTotals)
{
  TTowary l;
  AddLine(l, "100", 1, "0.23");
  const Currency all = StawkaWszystkie;
  EXPECT_EQ(S(l.ObrotNettoPLN(all, false, false, false)), "0") << "no rate: 0";
  l.SetKurs(C("1"));
  EXPECT_EQ(S(l.ObrotNettoPLN(all, false, false, false)), "100");
  l.SetKurs(C("4.3215"));
  EXPECT_EQ(S(l.ObrotNettoPLN(all, false, false, false)), "432.15");
  EXPECT_EQ(S(l.KwotaVatPLN(all, false, false, false)), "99.39") << "23 x 4.3215 = 99.3945";
  // Equals the converted net plus the converted VAT, 432.15 + 99.39, so the three zloty amounts
  // agree with each other.
  EXPECT_EQ(S(l.ObrotBruttoPLN(all, false, false, false)), "531.54");
  // An amount that shows double rounding: 431.534952 goes straight to 431.53, but by way of four
  // decimals, 431.5350, it would become 431.54.
  TTowary once;
  AddLine(once, "100.08", 1, "0");
  once.SetKurs(C("4.3119"));
  EXPECT_EQ(S(once.ObrotNettoPLN(all, false, false, false)), "431.53") << "431.534952";
  // A negative rate is stored as 0, the same state as no rate at all, and conversion is then
  // reported as not possible.
  l.SetKurs(C("-2"));
  EXPECT_EQ(S(l.Kurs()), "0");
  EXPECT_FALSE(l.CanConvertCurrency());
}

// The quantities 3 and 2 must not enter this sum; by line values it would be 0.41 + 24.60 = 25.01.
TEST(Towary, GrossPriceSum)
{
  TSalesOwnerDok d;
  TTowary l(&d);
  AddLine(l, "0.15", 3, "0", false, "10");
  AddLine(l, "10", 2, "0.23");
  // 0.15 less 10 % is 0.135 -> 0.14, plus 12.30: the unit prices, not values.
  EXPECT_EQ(S(l.CenyBrutto()), "12.44");
}

// For random lines the totals by rate add up to the total for all rates,
// net + VAT = gross holds for every line and for the list, in every mode.
TEST(Towary, TotalsAddUpForRandomLines)
{
  // The seed is fixed and mt19937 yields the same numbers everywhere; each statement below draws
  // at most once, so a failing round can be repeated exactly.
  std::mt19937 rng(20261215);
  const char *rates[] = {"0.23", "0.08", "0.05", "0", "-1", "-4"};
  for (int round = 0; round < 200; ++round) {
    TSalesOwnerDok d;
    d.TypRabatu = int(rng() % 3);
    TTowary l(&d);
    const int n = 1 + int(rng() % 8);
    for (int i = 0; i < n; ++i) {
      auto *t = new TTowar;
      // Raw units are ten-thousandths, so prices run from -30.0000 to 169.9999. Quantities run
      // from -5.00 to 34.99 and discounts are 0, 5, 10 or 15 %, which brings in negative lines,
      // lines worth 0 and prices finer than a grosz.
      t->SetCena(Currency::FromRaw(int64_t(rng() % 2000000) - 300000));
      t->SetIsCenaBrutto(rng() % 2);
      t->SetIlosc(double(int(rng() % 4000) - 500) / 100.0);
      t->SetStawkaVat(C(rates[rng() % 6]));
      t->SetRabat(Currency::FromInt(int64_t(rng() % 4) * 5));
      t->SetIsService(rng() % 2);
      l.Add(t);
    }
    for (bool odBrutto : {false, true})
      for (bool suma : {false, true})
        for (bool uslugi : {false, true}) {
          SCOPED_TRACE(testing::Message() << "round " << round << " brutto " << odBrutto << " suma "
                                          << suma << " uslugi " << uslugi);
          Currency net, vat, gross;
          // Rates already added. Several lines may share a rate, and asking for its total once per
          // line would count it more than once.
          std::vector<Currency> seen;
          for (int i = 0; i < l.Count(); ++i) {
            const TTowar *t = l[i];
            // Checked before the skip below, so that it covers every line and not just the first
            // of each rate.
            EXPECT_EQ(t->WartoscNetto(odBrutto) + t->KwotaVat(odBrutto),
                      t->WartoscBrutto(odBrutto));
            if (std::find(seen.begin(), seen.end(), t->StawkaVat()) != seen.end())
              continue;
            seen.push_back(t->StawkaVat());
            net += l.ObrotNetto(t->StawkaVat(), odBrutto, suma, uslugi);
            vat += l.KwotaVat(t->StawkaVat(), odBrutto, suma, uslugi);
            gross += l.ObrotBrutto(t->StawkaVat(), odBrutto, suma, uslugi);
          }
          const Currency all = StawkaWszystkie;
          EXPECT_EQ(S(net), S(l.ObrotNetto(all, odBrutto, suma, uslugi)));
          EXPECT_EQ(S(vat), S(l.KwotaVat(all, odBrutto, suma, uslugi)));
          EXPECT_EQ(S(gross), S(l.ObrotBrutto(all, odBrutto, suma, uslugi)));
          EXPECT_EQ(S(l.ObrotNetto(all, odBrutto, suma, uslugi) +
                      l.KwotaVat(all, odBrutto, suma, uslugi)),
                    S(l.ObrotBrutto(all, odBrutto, suma, uslugi)));
        }
  }
}

TEST(Towary, OverflowIsReportedNotWrapped)
{
  TTowary l;
  // The price alone still fits the type; only 900 000 000 000 000 x 100 goes beyond it. The
  // exception must therefore come from working out the value, not from AddLine.
  TTowar *t = AddLine(l, "900000000000000", 100, "0.23");
  EXPECT_THROW(t->WartoscNetto(false), EConvertError);
  TTowary two;
  // Each line fits by itself and bears no VAT, so only the adding up of 500 000 000 000 000 twice
  // can overflow.
  AddLine(two, "500000000000000", 1, "0");
  AddLine(two, "500000000000000", 1, "0");
  EXPECT_THROW(two.ObrotNetto(StawkaWszystkie, false, false, false), EConvertError);
  EXPECT_THROW(Currency::FromRaw(INT64_MAX) + Currency::FromRaw(1), EConvertError);
  // Division by zero raises the same exception type as overflow, so one handler serves both.
  EXPECT_THROW(Currency::FromInt(1) / Currency(), EConvertError);
}

TEST(Towary, ListOperationsAndCursor)
{
  TTowary l;
  int changes = 0;
  l.OnChange = [&](TTowary *s) {
    // The list passes itself to the handler, which lets one handler serve several lists.
    EXPECT_EQ(s, &l);
    ++changes;
  };
  // On an empty list the cursor has no line to stand on: the end is reached at once and the index
  // is -1.
  l.First();
  EXPECT_TRUE(l.Eof());
  EXPECT_EQ(l.CurrentTowar(), -1);

  TTowar *a = AddLine(l, "1", 1, "0.23");
  TTowar *b = AddLine(l, "2", 1, "-4");
  EXPECT_EQ(a->Parent(), &l);
  // Drops whatever the two Adds above have counted, so the numbers below come from the setters
  // alone.
  changes = 0;
  a->SetCena(C("1"));
  EXPECT_EQ(changes, 0) << "an unchanged value does not notify";
  a->SetCena(C("3"));
  // The amount is already 3; only the kind changes from net to gross, and that alone has to
  // notify.
  a->SetCenaBrutto(C("3"));
  EXPECT_EQ(changes, 2) << "the kind of the price counts as a change";
  a->SetIsCenaBrutto(false);
  EXPECT_EQ(changes, 2) << "the price kind alone is a plain field";

  EXPECT_TRUE(l.AnyReverseCharge());
  EXPECT_TRUE(l.StawkaExists(C("0.23")));
  EXPECT_FALSE(l.StawkaExists(C("0.08")));
  a->SetWZ("WZ 1");
  b->SetWZ("WZ 1");
  AddLine(l, "1", 1, "0")->SetWZ("WZ 2");
  QStringList wz;
  // Each number is returned once, although two lines carry "WZ 1".
  EXPECT_TRUE(l.AllWZ(wz));
  EXPECT_EQ(wz, QStringList({"WZ 1", "WZ 2"}));
  EXPECT_TRUE(l.AllPKWIUEmpty());
  b->SetGTU(12);
  EXPECT_TRUE(l.AnyGTUCode(12));

  l.First();
  EXPECT_EQ(l.CurrentTowar(), 0);
  // Five steps over three lines, to go well past the end.
  for (int i = 0; i < 5; ++i)
    l.Next();
  EXPECT_TRUE(l.Eof());
  EXPECT_EQ(l.CurrentTowar(), 2) << "past the end the cursor stays on the last line";

  // The first line goes to the end and the others move up: b, the "WZ 2" line, a.
  l.Move(0, 2);
  EXPECT_EQ(l.IndexOf(a), 2);
  const int before = changes;
  l.Delete(7);
  EXPECT_EQ(changes, before) << "a bad index is ignored";
  // Removes b, now at index 0. The "WZ 2" line and a remain, and b is not used after this.
  l.Delete(0);
  EXPECT_EQ(l.Count(), 2);

  TTowary copy;
  auto *mag = new TTowarMag;
  mag->SetStoreProdID(5);
  mag->SetPackage("box");
  l.Add(mag);
  l.SetKurs(C("4.5"));
  l.SetWielkoscZaliczki(C("10"));
  // Takes over the rate and the advance as well as the lines. The copies are new objects whose
  // parent is the copy, so the source list keeps its own.
  copy.Assign(l);
  EXPECT_EQ(copy.Count(), 3);
  EXPECT_EQ(dynamic_cast<TTowarMag *>(copy[2]), nullptr) << "the copies are plain lines";
  EXPECT_EQ(S(copy.Kurs()), "4.5");
  EXPECT_EQ(S(copy.WielkoscZaliczki()), "10");
  // The source of this copy is the line with "WZ 2"; the number is lost on the way.
  EXPECT_EQ(copy[0]->WZ(), "") << "Assign of a line leaves its WZ number";
  EXPECT_EQ(copy[1]->Parent(), &copy);

  TTowarMag m2;
  // Between two TTowarMag lines the extra fields do go across, unlike in the list copy above,
  // which makes TTowar lines.
  m2.Assign(mag);
  EXPECT_EQ(m2.StoreProdID(), 5);
  EXPECT_EQ(m2.Package(), "box");

  copy.Clear();
  EXPECT_EQ(copy.Count(), 0);
  // Unlike the advance, the exchange rate goes back to 0, so a cleared list converts nothing until
  // a rate is set again.
  EXPECT_EQ(S(copy.Kurs()), "0");
  EXPECT_EQ(S(copy.WielkoscZaliczki()), "10") << "Clear keeps the advance";

  // Creates the line inside the list, so it has its parent at once. The WZ number is an argument
  // here and is kept, which Assign would not do.
  TTowar *nt = copy.NewTowar("S1", "Name", "Name2", "WZ9", "kg", "", "11.1", 7, 2.5, C("3.5"), true,
                             true, 3, C("0.08"), C("1"), 4, C("4.2"), "EUR", "A/1",
                             QDate(2026, 1, 2), C("0.8"), true);
  EXPECT_EQ(nt->Parent(), &copy);
  EXPECT_EQ(nt->TowID(), 7);
  EXPECT_EQ(nt->WZ(), "WZ9");
  EXPECT_EQ(nt->PrevWaluta(), "EUR");
  EXPECT_TRUE(nt->IsCenaBrutto());
}

} // namespace
