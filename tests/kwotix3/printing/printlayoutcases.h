/*
 * Feeds a parameterised layout test with rows that pair a document factory with fragments of the
 * expected layout dump. The test hands the factory its fixture and its layout settings, so a
 * factory may change those settings as well as the document, and it has to run before the layout
 * is built. Small builders make the recurring documents, a plain invoice, a euro invoice and
 * corrections, and the rows adjust what they return. The documents belong to the caller, and the
 * builders drop any source invoice they started from.
 */
#pragma once

// The table of documents and settings whose printout layouts the tests dump;
// each case names what must stand in the layout in order and what must not.
#include "documents/dokproste.h"
#include "printlayoutfixture.h"

#include <functional>

namespace printtest {

using TMake =
    std::function<std::unique_ptr<TDokSprzedazy>(PrintLayoutTest &, TPrintLayoutSettings &)>;

struct LayoutCase
{
  // Becomes the last part of the test's name, so it must be unique in the table and hold only
  // letters, digits and underscores, as GoogleTest requires.
  const char *Name;
  // Called inside the test body, so each case gets a new document. Whatever it writes to the
  // settings is seen by the build that follows.
  TMake Make;
  // An entry may be only a part of a dump line, and the same text may be listed twice when it has
  // to occur twice, as the two "B pagefooter" bands of Wzor1. Rows for views give position and
  // size in millimetres, then frame edges and text, with "|" between the lines of a memo.
  QStringList InOrder;
  // Each entry is checked on its own against the whole dump, in no order. A fragment such as
  // "[S1_" rules out a whole family of placeholders, and an empty list checks nothing.
  QStringList Absent;
};

// Leaves the settings as the fixture has them. The parameter is there only to fit TMake.
inline std::unique_ptr<TDokSprzedazy> Plain(PrintLayoutTest &t, TPrintLayoutSettings &)
{
  return t.Invoice();
}

// The kind is a template argument, so OfType<199> is an ordinary function that goes into the table
// without a lambda.
template <int Typ> std::unique_ptr<TDokSprzedazy> OfType(PrintLayoutTest &t, TPrintLayoutSettings &)
{
  return t.Invoice(Typ);
}

// Base for the currency cases. Those that need another date, print mode or conversion change the
// returned document further.
inline std::unique_ptr<TDokSprzedazy> Euro(PrintLayoutTest &t, TPrintLayoutSettings &)
{
  auto d = t.Invoice();
  d->SetWaluta("EUR");
  d->SetKurs(C("4.3"));
  d->SetTabelaWalut("045/A/NBP/2026");
  // These two switches together give the currency notes in the column headings:
  // HeaderNotesOwnCurrency expects "([Waluta])" over the goods and "([Waluta]/PLN)" over the
  // summary.
  d->Stngs().SetBoolean("DokCurrEnableConvert", true);
  d->Stngs().SetBoolean("DokCurrencyInHeaders", true);
  return d;
}

// A legacy VAT-invoice correction with the first line's quantity changed.
inline std::unique_ptr<TDokSprzedazy> Correction(PrintLayoutTest &t, double ilosc, bool two)
{
  auto inv = t.Invoice();
  auto k = t.Make<TDokFakturaKor>(230);
  k->Assign(*inv);
  PrintLayoutTest::Fill(*k);
  // The goods are emptied first, so that the correction holds just the two lines added below and
  // none from the steps before.
  k->Towary().Clear();
  // The sign of the correction hangs on this quantity, as all else is the same in each call. With
  // 3 the net value is 300 and the cases expect an amount to pay; with 1 it is 100 and they expect
  // an amount to return.
  PrintLayoutTest::Line(*k, "100", ilosc, "0.23");
  PrintLayoutTest::Line(*k, "50", 1, "0.08");
  // When true, the old lines get their own summary (S1_), the new lines theirs (S2_), and the
  // difference (S_) comes last. When false, only the S_ summary is printed, after the new lines.
  k->Stngs().SetBoolean("DokShowKorDwaPodsumowania", two);
  return k;
}

// Returns the derived type, so that a case can go on changing the correction before handing it
// over as a TDokSprzedazy.
inline std::unique_ptr<TDokKSeFKorekta> KsefCorrection(PrintLayoutTest &t)
{
  auto inv = t.Make<TDokKSeFBase>(501);
  PrintLayoutTest::Fill(*inv);
  auto k = t.Make<TDokKSeFKorekta>(550);
  // Nothing is altered after this, so the state before and after the correction is the same until
  // the caller changes something. The source invoice is destroyed on return, so the correction
  // must not depend on it later.
  k->Assign(*inv);
  return k;
}

// A correction of an advance of 100,00 received, lowered to 60,00: its
// amount is -40,00.
inline std::unique_ptr<TDokKSeFKorekta> AdvanceCorrection(PrintLayoutTest &t)
{
  auto zal = t.Make<TDokKSeFBase>(651);
  PrintLayoutTest::Fill(*zal);
  // Set before Assign, so that the correction is taken from an advance that already has its
  // amount.
  zal->SetWielkoscZaliczki(C("100"));
  auto k = t.Make<TDokKSeFKorekta>(551);
  k->Assign(*zal);
  // Both amounts are given outright after Assign, so the result, 60 - 100 = -40, does not rest on
  // what Assign carried over.
  k->SetWielkoscZaliczkiBylo(C("100"));
  k->SetWielkoscZaliczki(C("60"));
  return k;
}

// The table is built on the first call and lives until the program ends, so the reference stays
// valid. No document exists until a row's factory is called.
inline const std::vector<LayoutCase> &Cases()
{
  // Positions follow from a text width of 180 mm: 210 mm of paper less two margins of 15. Two
  // cells of a row add up to it, as 125 + 55, and the logo of 50 mm is centred at (180 - 50) / 2 =
  // 65.
  static const std::vector<LayoutCase> cases = {
      {"PageNumberInHeader",
       Plain,
       {"B pageheader mt=0 mb=1", "  M 0 90 3 B '[Tytul] [Numer]'",
        "  M 90 90 3 B 'Strona-PL [_page]'"},
       {"B pagefooter mt=1 mb=0"}},
      {"PageNumberInFooter",
       [](PrintLayoutTest &t, TPrintLayoutSettings &s) {
         // The number moves to the footer, and the title in the header widens from 90 to the full
         // 180.
         s.PageNumbering = 1;
         return t.Invoice();
       },
       {"B pageheader", "  M 0 180 3 B '[Tytul] [Numer]'", "B pagefooter mt=1 mb=0",
        "  M 0 180 3 T 'Strona-PL [_page]'"},
       {"M 90 90 3 B"}},
      {"NoPageNumber",
       [](PrintLayoutTest &t, TPrintLayoutSettings &s) {
         // With 2 there is no page number in either place, yet the title still takes the full
         // width.
         s.PageNumbering = 2;
         return t.Invoice();
       },
       {"  M 0 180 3 B '[Tytul] [Numer]'"},
       {"Strona-PL"}},
      // "Wzór 1": QR code at the top left, [Info] and the logo at every foot.
      {"Wzor1",
       Plain,
       {"B title mt=0.3 mb=0",
        "  P 0 1 30 30 KsefQRCode1",
        "  M 0 80 3 - '[KsefQRCode1Label]'",
        "  M 0 125 ",
        " - 'Miejsce-PL:'",
        "  M 127 53 ",
        " - '[MiejsceWyst]'",
        "'DataWyst-PL:'",
        "'[DataWyst]'",
        "'Waluta-PL:'",
        "'[WalutaKurs]'",
        "B title mt=0.3 mb=0",
        "  M 0 125 5 LTB '[Tytul] [Numer]'",
        "  M 125 55 5 TRB '[oryg_kopia]'",
        "  M 0 180 5 LTRB '[Podtytul]'",
        "'[Uwagi]'",
        "B pagefooter mt=1 mb=1",
        "  M 0 180 0 - '[Info]'",
        "B pagefooter mt=1 mb=1",
        "  P 65 0 50 0 empty"},
       {"[TabelaWalut]", "[DataSprz]", "P 150 0 30 30"}},
      {"Wzor1WithoutMark",
       [](PrintLayoutTest &t, TPrintLayoutSettings &) {
         auto d = t.Invoice();
         // Without the original/copy cell the title takes its room, 125 + 55 = 180, and gains the
         // right edge that cell used to close.
         d->Stngs().SetBoolean("DokOrigCopyOff2013", true);
         return d;
       },
       {"  M 0 180 5 LTRB '[Tytul] [Numer]'"},
       {"[oryg_kopia]"}},
      {"Wzor2",
       [](PrintLayoutTest &t, TPrintLayoutSettings &s) {
         // The second design puts the logo at the top left and the QR code in the summary at 150,
         // which is 180 - 30, so the first design's places for them must stay empty.
         s.DocTemplate = 1;
         s.FrameOverLogo = true;
         auto d = t.Invoice();
         // Here the order number is one more line in the memo of header data. In the first design
         // it gets a framed row of its own, see OrderNumberWzor1.
         d->SetNumerZamow("Z/12");
         return d;
       },
       {"B title mt=0.9 mb=0.3", "  P 2 2 50 0 empty", "  M 0 90 0 LTRB ' '",
        "  M 2 86 0 - '[Info]'",
        "  M 94 86 0 - 'Miejsce-PL:   [MiejsceWyst]|DataWyst-PL:   [DataWyst]|Waluta-PL:   "
        "[WalutaKurs]|NumerZamow-PL: [NumerZamow]'",
        "B title mt=2 mb=1", "  M 10 160 1 - '[Tytul] [Numer]'",
        "  M 0 180 1 - '[oryg_kopia]|[Podtytul]'", "Sprzedawca-PL:", "'[Uwagi]'",
        "B summary mt=1 mb=0", "  M 0 180 1 TB ' '", "  P 150 0 30 30 KsefQRCode1",
        "'[KsefQRCode1Label]'"},
       {"P 0 1 30 30", "B pagefooter", "  M 0 180 5 LTRB '[Podtytul]'"}},
      {"OrderNumberWzor1",
       [](PrintLayoutTest &t, TPrintLayoutSettings &) {
         auto d = t.Invoice();
         d->SetNumerZamow("Z/12");
         return d;
       },
       {"'[Podtytul]'", "B title mt=0 mb=0.3", "  M 0 180 5 LTRB 'NumerZamow-PL: [NumerZamow]'"},
       {}},
      // Before 2013: the sale date always, the currency code, and for a foreign
      // currency the rate row.
      {"OldDatePLN",
       [](PrintLayoutTest &t, TPrintLayoutSettings &) {
         auto d = t.Invoice();
         // Both dates are the same day, which hides the sale date on a newer document
         // (SameDatesHidden). Here it must be printed all the same.
         d->SetDataWyst(QDate(2012, 5, 2));
         d->SetDataSprz(QDate(2012, 5, 2));
         return d;
       },
       {"'DataSprz-PL:'", "'[DataSprz]'"},
       {"Waluta-PL:"}},
      {"OldDateEuro",
       [](PrintLayoutTest &t, TPrintLayoutSettings &s) {
         // A document this old shows currency and rate as separate values, so the combined
         // [WalutaKurs] of EuroRateTable must be absent.
         auto d = Euro(t, s);
         d->SetDataWyst(QDate(2012, 5, 2));
         d->SetDataSprz(QDate(2012, 5, 2));
         return d;
       },
       {"'DataSprz-PL:'", "'[DataSprz]'", "'Waluta-PL:'", "'[Waluta]'", "'[SlowoKurs]'",
        "'[Kurs] '"},
       {"[WalutaKurs]"}},
      {"EuroRateTable",
       Euro,
       {"'Waluta-PL:'", "'[WalutaKurs]'", "'TabelaWalut-PL:'", "'[TabelaWalut]'",
        "B title mt=0.3 mb=0"},
       {"[SlowoKurs]"}},
      {"SameDatesAlwaysVisible",
       [](PrintLayoutTest &t, TPrintLayoutSettings &) {
         auto d = t.Invoice();
         d->Stngs().SetBoolean("DokDataZakDostAlwaysVisible", true);
         return d;
       },
       {"'DataWyst-PL:'", "'DataSprz-PL:'", "'[DataSprz]'"},
       {}},
      {"SaleDateSwitchLabel",
       [](PrintLayoutTest &t, TPrintLayoutSettings &) {
         auto d = t.Invoice();
         // A day other than the issue date, which brings the sale date into the header. The switch
         // below changes only its label, and the value stays [DataSprz].
         d->SetDataSprz(QDate(2026, 3, 9));
         d->Stngs().SetBoolean("DokDataZakDostSwitch", true);
         return d;
       },
       {"'DataZakDostawy-PL:'", "'[DataSprz]'"},
       {"DataSprz-PL:"}},
      {"SameDatesHidden", Plain, {"'[DataWyst]'"}, {"[DataSprz]"}},
      {"PLNHiddenCurrency",
       [](PrintLayoutTest &t, TPrintLayoutSettings &) {
         auto d = t.Invoice();
         d->Stngs().SetBoolean("DokHideCurrencyInfoIfPLN", true);
         return d;
       },
       {"'[DataWyst]'"},
       {"Waluta-PL:"}},
      // The goods-issue note: no currency, prices, VAT, payment or fixed remark.
      {"IssueNote",
       OfType<199>,
       {"'TabelaTowarow-PL'", "'[T_Ilosc]'", "'[TekstUmowy]'", "'[WystLabel]'"},
       {"Waluta-PL:", "[T_CenaNetto]", "WedlugStawki-PL", "[StalaUwaga]", "[FormaPl1]",
        "DoZaplaty-PL"}},
      // Parties on a 180 mm text width.
      {"TwoParties",
       Plain,
       {"B title mt=0.3 mb=0.5", "  M 0 88 0 - 'Sprzedawca-PL:'", "  M 92 88 0 - 'Nabywca-PL:'",
        "B title mt=0 mb=0", "  M 0 88 0 - '[SprzedNazwa]'", "  M 92 88 0 - '[NabNazwa]'",
        "  M 0 88 0 - '[SprzedAdres]'", "  M 92 88 0 - '[NabAdres]'", "B title mt=0 mb=1",
        "  M 0 88 0 - '[NIP_Sp_Label][SprzedNIP]'", "  M 92 88 0 - '[NIP_Nab_Label][NabNIP]'",
        "  M 0 88 0 - '[UwagiSp]'"},
       {"Odbiorca-PL:"}},
      {"WithRecipient",
       [](PrintLayoutTest &t, TPrintLayoutSettings &s) {
         s.EnvelopePrint = true;
         auto d = t.Invoice();
         // The recipient's name brings in the third column. Though envelope printing is on, the
         // parties then stand in three columns of 58 at 0, 62 and 122, not in the envelope
         // position.
         d->Odbiorca().SetName("Odbiorca");
         return d;
       },
       {"  M 0 58 0 - 'Sprzedawca-PL:'", "  M 62 58 0 - 'Nabywca-PL:'",
        "  M 122 58 0 - 'Odbiorca-PL:'", "  M 122 58 0 - '[OdbNazwa]'",
        "  M 122 58 0 - '[NIP_Odb_Label][OdbNIP]'"},
       {}},
      {"Envelope",
       [](PrintLayoutTest &t, TPrintLayoutSettings &s) {
         // The buyer moves to 110 with a width of 67, and the bands keep 15 mm free above the name
         // and below the address.
         s.EnvelopePrint = true;
         return t.Invoice();
       },
       {"  M 0 88 0 - 'Sprzedawca-PL:'", "  M 110 67 0 - 'Nabywca-PL:'", "B title mt=15 mb=0",
        "  M 110 67 0 - '[NabNazwa]'", "B title mt=0 mb=15", "  M 110 67 0 - '[NabAdres]'"},
       {}},
      {"EnvelopeSellerOnRight",
       [](PrintLayoutTest &t, TPrintLayoutSettings &s) {
         s.EnvelopePrint = true;
         // Mirrors the envelope layout: the buyer's narrow column goes to the left edge and the
         // seller takes 92 to 180.
         s.SellerOnRight = true;
         return t.Invoice();
       },
       {"  M 0 67 0 - 'Nabywca-PL:'", "  M 92 88 0 - 'Sprzedawca-PL:'", "  M 0 67 0 - '[NabNazwa]'",
        "  M 92 88 0 - '[SprzedNazwa]'", "  M 92 88 0 - '[UwagiSp]'"},
       {}},
      {"InternalInvoiceLabelsSwap",
       OfType<34>,
       {"  M 0 88 0 - 'Nabywca-PL:'", "  M 92 88 0 - 'Sprzedawca-PL:'",
        "  M 0 88 0 - '[SprzedNazwa]'", "  M 92 88 0 - '[NabNazwa]'"},
       {"[FormaPl1]"}},
      {"SalesContractLabelsSwap",
       OfType<60>,
       {"  M 0 88 0 - 'Nabywca-PL:'", "  M 92 88 0 - 'Sprzedawca-PL:'",
        "  M 0 88 0 - '[SprzedNazwa]'"},
       {"PodatekVat-PL"}},
      {"AccountingNote",
       OfType<50>,
       {"'Nadawca-PL:'", "'Adresat-PL:'", "'NKInfo-PL'", "5 LTRB 'KwotaObc-PL'", "'Tresc-PL'",
        "'KwotaUzn-PL'", "  M 0 46.96 3 LTRB '[PNK_KwotaObc]'",
        "  M 46.96 86.09 3 LTRB '[PNK_Tresc]'", "  M 133.04 46.96 3 LTRB '[PNK_KwotaUzn]'"},
       {"[T_Numer]", "[FormaPl1]", "[DataSprz]", "DoZaplaty-PL"}},
      {"ReceiptWithoutBuyer",
       [](PrintLayoutTest &t, TPrintLayoutSettings &) {
         auto d = t.Invoice(10);
         // The buyer's column goes away, but the seller's keeps its width of 88 and does not
         // spread over the page.
         d->Stngs().SetBoolean("DokParagonBezNabywcy", true);
         return d;
       },
       {"  M 0 88 0 - 'Sprzedawca-PL:'", "  M 0 88 0 - '[SprzedNazwa]'"},
       {"Nabywca-PL:", "[NabNazwa]", "[FormaPl1]"}},
      {"KsefCorrectionBuyerOnly",
       [](PrintLayoutTest &t, TPrintLayoutSettings &) -> std::unique_ptr<TDokSprzedazy> {
         auto k = KsefCorrection(t);
         // The only change against the source invoice, so the former data is printed for the buyer
         // and not for the seller or the recipient.
         k->Nabywca().SetName("Nabywca po zmianie");
         return k;
       },
       {"  M 0 180 5 LTR 'Dotyczy-PL: [Dotyczy]'",
        "  M 0 180 0 LRB 'przyczyna korekty: [PrzyczynaKorekty]'", "'[NIP_Nab_Label][NabNIP]'",
        "  M 92 88 0 - 'Nabywca-PL - PrzedKorekta-PL'", "  M 92 88 0 - '[NabByloNazwa]'",
        "  M 92 88 0 - '[NabByloAdres]|[NIP_Nab_Label][NabByloNIP]'"},
       {"[SprzByloNazwa]", "[OdbByloNazwa]"}},
      // An e-invoice correction whose lines did not change prints its totals only.
      {"KsefCorrectionTotalsOnly",
       [](PrintLayoutTest &t, TPrintLayoutSettings &) -> std::unique_ptr<TDokSprzedazy> {
         return KsefCorrection(t);
       },
       {"'[UwagiSp]'", "'DoZaplaty-PL:  [DoZaplaty]'", "'FormaPl-PL:  [FormaPl1]|[TerminPl1]'"},
       {"[T_Numer]", "[TB_Numer]", "WedlugStawki-PL", "Bylo-PL", "[NabByloNazwa]"}},
      {"CorrectionOneSummary",
       [](PrintLayoutTest &t, TPrintLayoutSettings &) { return Correction(t, 3, false); },
       {"'Dotyczy-PL: [Dotyczy]'", "'Bylo-PL'", "'[TB_Numer]'", "'PowinnoByc-PL'", "'[T_Numer]'",
        "'WedlugStawki-PL'", "'[S_ObrotNetto]'", "'DoZaplaty-PL:  [DoZaplaty]'"},
       {"[S1_", "[S2_", "PodsumKorekty-PL", "przyczyna korekty"}},
      {"CorrectionTwoSummaries",
       [](PrintLayoutTest &t, TPrintLayoutSettings &) { return Correction(t, 1, true); },
       {"'Bylo-PL'", "'[TB_Numer]'", "'WedlugStawki-PL'", "'[S1_ObrotNetto]'", "'PowinnoByc-PL'",
        "'[T_Numer]'", "'WedlugStawki-PL'", "'[S2_ObrotNetto]'",
        "  M 75 30 2 LTRB 'PodsumKorekty-PL'", "'[S_ObrotNetto]'", "'DoZwrotu-PL:  [DoZwrotu]'"},
       {"DoZaplaty-PL:"}},
      {"SettlementAdvanceTable",
       OfType<701>,
       {"'TabelaTowarow-PL'", "'[T_Numer]'", "'FakturaZal-PL'", "  M 0 7 2 LTRB 'Lp-PL'",
        "  M 7 33 2 LTRB 'FakturaZal-PL'", "  M 40 60 2 LTRB 'NumerKSeF-PL'",
        "  M 100 40 2 LTRB 'KwotaZaliczki-PL'", "  M 0 7 2 LTRB '[Zal_LP]'",
        "  M 100 40 2 LTRB '[Zal_KwotaZal]'", "'WedlugStawki-PL'"},
       {}},
      {"BilingualPolishFirst",
       [](PrintLayoutTest &t, TPrintLayoutSettings &) {
         auto d = t.Invoice();
         // Prints the document twice, in Polish and then in the other language. Placeholders
         // ending in 1 belong to the Polish pass, those ending in 2 to the foreign one.
         d->SetJezyk(1);
         return d;
       },
       {"'Lp-PL'", "'[T_Nazwa1]'", "'[S_StawkaVat1]'", "'Tlumaczenie-", "'Lp-DE'", "'[T_Nazwa2]'",
        "'[T_JM2]'", "'[S_StawkaVat2]'", "'FormaPl-DE:  [FormaPl2]"},
       {}},
      {"BilingualForeignFirst",
       [](PrintLayoutTest &t, TPrintLayoutSettings &s) {
         // Swaps the two passes. The ending of a placeholder follows the language and not the
         // position, so [T_Nazwa2] now comes first.
         s.TranslationLayout = 1;
         auto d = t.Invoice();
         d->SetJezyk(1);
         return d;
       },
       {"'Lp-DE'", "'[T_Nazwa2]'", "'Tlumaczenie-", "'Lp-PL'", "'[T_Nazwa1]'"},
       {}},
      {"MarginInvoice",
       OfType<32>,
       {"'CenaJ-PL'", "'Wartosc-PL'", "'[T_CenaBrutto]'", "'[T_WartoscBrutto]'"},
       {"PodatekVat-PL", "WedlugStawki-PL", "[T_KwotaVAT]"}},
      {"MarginEInvoice", OfType<505>, {"'CenaJ-PL'", "'Wartosc-PL'"}, {"WedlugStawki-PL"}},
      {"EInvoiceSellerNoVat",
       [](PrintLayoutTest &t, TPrintLayoutSettings &) {
         auto d = t.Invoice(501);
         // The seller charges no VAT, so the table takes the single price heading of the margin
         // invoices and the summary by rate is left out.
         d->Stngs().SetBoolean("SprzedVAT", false);
         return d;
       },
       {"'CenaJ-PL'"},
       {"WedlugStawki-PL", "PodatekVat-PL"}},
      // Currency notes in the headers, and none when printed without conversion.
      {"HeaderNotesOwnCurrency",
       Euro,
       {"'CenaN-PL|([Waluta])'", "'WartoscN-PL|([Waluta])'", "'KwotaVat-PL|([Waluta])'",
        "'ObrotNetto-PL|([Waluta]/PLN)'", "'KwotaVat-PL|([Waluta]/PLN)'",
        "'ObrotBrutto-PL|([Waluta]/PLN)'"},
       {"'Ilosc-PL|", "'StawkaVat-PL|"}},
      {"HeaderNotesConvertAll",
       [](PrintLayoutTest &t, TPrintLayoutSettings &s) {
         auto d = Euro(t, s);
         d->Stngs().SetBoolean("DokCurrConvertAll", true);
         // Turns the VAT headings into "(PLN)" while the other amounts keep "([Waluta]/PLN)". The
         // heading is expected twice, once for the goods and once for the summary.
         d->Stngs().SetBoolean("DokCurrPLNOnlyVAT", true);
         return d;
       },
       {"'CenaN-PL|([Waluta]/PLN)'", "'KwotaVat-PL|(PLN)'", "'KwotaVat-PL|(PLN)'"},
       {"([Waluta])'"}},
      {"HeaderNotesGoneInMode4",
       [](PrintLayoutTest &t, TPrintLayoutSettings &s) {
         auto d = Euro(t, s);
         // The header switches set by Euro are still on, so this shows that the print mode
         // overrides them.
         d->SetPrintMode(4);
         return d;
       },
       {"'CenaN-PL'", "'ObrotNetto-PL'"},
       {"[Waluta]/PLN)", "([Waluta])"}},
      {"HeaderCellsAtFont9",
       [](PrintLayoutTest &t, TPrintLayoutSettings &s) {
         // The blank before the 5 in the expected text keeps a height such as 15 from matching. At
         // size 12 the same cells are 7 high.
         s.FontSize = 9;
         return t.Invoice();
       },
       {"B dataheader", " 5 LTRB 'Lp-PL'", " 5 LTRB 'PodatekVat-PL'"},
       {}},
      {"HeaderCellsAtFont12",
       [](PrintLayoutTest &t, TPrintLayoutSettings &s) {
         s.FontSize = 12;
         return t.Invoice();
       },
       {"B dataheader", " 7 LTRB 'Lp-PL'", " 7 LTRB '%'"},
       {}},
      {"PaymentBlock",
       Plain,
       {"'DoZaplaty-PL:  [DoZaplaty]'", "B none mt=0.5 mb=0",
        "  M 0 105 0 LTB 'FormaPl-PL:  [FormaPl1]|[TerminPl1]'",
        "  M 105 35 0 TB 'Zaplacono-PL:|PozDoZapl-PL:'",
        "  M 140 40 0 TRB '[Zaplacono]|[PozDoZapl]'", "B none mt=0 mb=0.5",
        "  M 0 180 0 LTRB '[KontoBankowe1]|[KontoBankoweB1]'"},
       {"[Slownie1]"}},
      {"PaymentBlockWzor2",
       [](PrintLayoutTest &t, TPrintLayoutSettings &s) {
         // In this design the payment cells lose their side edges: LTB, TRB and LTRB of the
         // PaymentBlock case all become TB.
         s.DocTemplate = 1;
         auto d = t.Invoice();
         d->Stngs().SetBoolean("DokShowKwotaSlownie", true);
         return d;
       },
       {"'Slownie-PL:  [Slownie1]'", "  M 0 105 0 TB 'FormaPl-PL:", "  M 140 40 0 TB '[Zaplacono]",
        "  M 0 180 0 TB '[KontoBankowe1]"},
       {}},
      {"OldVatNoteIntraEU",
       [](PrintLayoutTest &t, TPrintLayoutSettings &) {
         auto d = t.Invoice(31);
         // The marker itself is never to be printed. For kinds 31 and 502 the fixed note takes its
         // place, and for kind 30 below the memo stays empty.
         d->SetVatInfo("#old#");
         return d;
       },
       {"B none mt=0 mb=0", "  M 75 105 0 - 'UwagaVATUE-PL'"},
       {}},
      {"OldVatNoteIntraEUEInvoice",
       [](PrintLayoutTest &t, TPrintLayoutSettings &) {
         auto d = t.Invoice(502);
         d->SetVatInfo("#old#");
         return d;
       },
       {"  M 75 105 0 - 'UwagaVATUE-PL'"},
       {}},
      {"OldVatNoteOtherKind",
       [](PrintLayoutTest &t, TPrintLayoutSettings &) {
         auto d = t.Invoice(30);
         d->SetVatInfo("#old#");
         return d;
       },
       {"  M 75 105 0 - ''"},
       {"UwagaVATUE-PL", "#old#"}},
  };
  return cases;
}

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// LayoutCase. Without it a failing case would be shown as raw bytes.
inline void PrintTo(const LayoutCase &c, std::ostream *os)
{
  *os << c.Name;
}

} // namespace printtest
