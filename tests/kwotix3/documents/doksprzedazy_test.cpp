/*
 * Checks how a sales document sets its defaults, adds up its lines by VAT rate, works out what is
 * due and paid, and answers the named values of print templates. Amounts are read again after
 * lines, flags or currency settings change, because they must follow the current state. Two
 * cursors matter for the printed values: FirstStawka and NextStawka move over the summary rows
 * behind the S_ names, Towary().First and Next over the lines behind the T_ names. The last tests
 * cover loading a body, including one that fails, and the note on a foreign price.
 */
#include "core/amountinwords.h"
#include "core/helpers.h"
#include "salesfixture.h"

namespace {

using namespace salesfixture;

// Turns an amount into text for comparison, so a failed check shows the figure itself. The text
// has a dot and no trailing zeros, as in 99.39 or 123, whatever separator the documents print
// with.
std::string S(Currency c)
{
  return c.ToString().toStdString();
}

using SalesDocument = SalesTest;

TEST_F(SalesDocument, NewDocumentAndSetters)
{
  auto d = NewSales();
  EXPECT_EQ(d->DataWyst(), QDate::currentDate());
  EXPECT_EQ(d->TerminPlatnosci(), d->DataWyst());
  EXPECT_EQ(d->Waluta(), "PLN");
  // -1 stands for no group, and it is also the buyer ID that a change of group leaves behind.
  EXPECT_EQ(d->GrupID(), -1);
  EXPECT_FALSE(d->Stngs().GetBoolean("SprzedVATMP"));
  EXPECT_TRUE(d->Stngs().GetBoolean("SprzedVAT"));
  EXPECT_EQ(d->Stngs().GetInteger("SprzedStatus"), 0);
  EXPECT_TRUE(d->ReadOnly()) << "30 is a legacy read-only kind";
  EXPECT_FALSE(NewSales(10)->ReadOnly());

  d->SetDataSprz(QDate(2026, 3, 1));
  d->SetDataSprzKonc(QDate(2026, 3, 1));
  EXPECT_EQ(d->DataSprzKonc(), QDate(2026, 3, 1)) << "no period: the sale date";
  d->SetSprzedazCiagla(true);
  EXPECT_EQ(d->DataSprzKonc(), QDate(2026, 3, 2)) << "a period ends a day later at least";

  d->Nabywca().SetName("Nabywca");
  d->Nabywca().SetNIP("123");
  d->Nabywca().SetRabat(C("5"));
  d->Nabywca().SetID(9);
  // Setting the current group returns without effect, while a real change empties the buyer,
  // discount and ID included. Code that fills in both must therefore set the group first.
  d->SetGrupID(-1);
  EXPECT_EQ(d->Nabywca().Name(), "Nabywca") << "the same group changes nothing";
  d->SetGrupID(4);
  EXPECT_EQ(d->Nabywca().Name(), "");
  EXPECT_EQ(d->Nabywca().NIP(), "");
  EXPECT_EQ(d->Nabywca().Rabat(), Currency());
  EXPECT_EQ(d->Nabywca().ID(), -1);

  d->SetNumerZamow("  Z/1  ");
  EXPECT_EQ(d->NumerZamow(), "Z/1");
  d->SetVatInfo("a");
  d->SetVatInfo2("b");
  // Clearing the first VAT text clears the second as well, so the first has to be set before the
  // second.
  d->SetVatInfo("");
  EXPECT_EQ(d->VatInfo2(), "");

  EXPECT_FALSE(d->ReverseCharge());
  // Adding the line changes a flag of the document as a side effect. The flag is not derived from
  // the lines afterwards, which is why deleting the line does not take it back.
  TTowar *rc = Line(*d, "100", 1, "-4");
  EXPECT_TRUE(d->ReverseCharge()) << "a -4 line switches reverse charge on";
  d->Towary().Delete(d->Towary().IndexOf(rc));
  EXPECT_TRUE(d->ReverseCharge()) << "and removing it leaves it on";
}

TEST_F(SalesDocument, SummaryByRate)
{
  auto d = NewSales();
  // Even without lines the summary has one row, the total over all rates, so a loop over it runs
  // at least once.
  d->FirstStawka();
  ASSERT_FALSE(d->EndOfSummary());
  EXPECT_EQ(d->CurrentStawka(), StawkaWszystkie);
  d->NextStawka();
  EXPECT_TRUE(d->EndOfSummary());
  EXPECT_EQ(S(d->DoZaplaty()), "0");

  for (const char *r : {"0.08", "0.23", "0.23", "-1", "0.05"})
    Line(*d, "10", 1, r);
  std::vector<std::string> order;
  for (d->FirstStawka(); !d->EndOfSummary(); d->NextStawka())
    order.push_back(S(d->CurrentStawka()));
  // Equal rates share one row. Real rates come first from high to low, then the negative code,
  // then the total row; the closing 10 is the code of that total, not the price of the lines.
  EXPECT_EQ(order, (std::vector<std::string>{"0.23", "0.08", "0.05", "-1", "10"}));
}

TEST_F(SalesDocument, AmountsDue)
{
  auto d = NewSales();
  d->SetWaluta("EUR");
  d->SetKurs(C("4.3215"));
  Line(*d, "100", 1, "0.23");
  EXPECT_EQ(S(d->DoZaplaty()), "123");
  EXPECT_EQ(S(d->DoZaplatyB()), "0");
  // Splits the sum due: the net 100 stays in EUR and the VAT of 23 moves to the second amount in
  // złoty. Before that, the whole 123 was due in EUR and the second amount was 0.
  d->SetDwieWaluty(true);
  EXPECT_EQ(S(d->DoZaplaty()), "100");
  EXPECT_EQ(S(d->DoZaplatyB()), "99.39") << "23.00 x 4.3215 = 99.3945";

  d->SetZaplaconoCalosc(true);
  EXPECT_EQ(S(d->Zaplacono()), "100");
  EXPECT_EQ(S(d->PozostaloDoZapl()), "0");
  // Taking the flag back sets the paid amount to 0 and does not keep the 100 it stood for. A part
  // payment is then entered on its own: 100 - 40 = 60.
  d->SetZaplaconoCalosc(false);
  EXPECT_EQ(S(d->Zaplacono()), "0");
  d->SetZaplacono(C("40"));
  EXPECT_EQ(S(d->PozostaloDoZapl()), "60");
  // The złoty part has a paid flag of its own, independent of the one for the main currency.
  d->SetZaplaconoCaloscB(true);
  EXPECT_EQ(S(d->PozostaloDoZaplB()), "0");

  // In złoty net + VAT = gross holds in both modes.
  for (bool brutto : {false, true}) {
    d->SetOdCenBrutto(brutto);
    EXPECT_EQ(d->ObrotNettoPLN(StawkaWszystkie, false) + d->KwotaVatPLN(StawkaWszystkie),
              d->ObrotBruttoPLN(StawkaWszystkie));
  }
  // The loop ended with gross prices on, and the figures below are for net prices: 100 x 4.3215 =
  // 432.15, and with the 99.39 of VAT this makes 531.54.
  d->SetOdCenBrutto(false);
  EXPECT_EQ(S(d->ObrotNettoPLN(StawkaWszystkie, false)), "432.15");
  EXPECT_EQ(S(d->ObrotBruttoPLN(StawkaWszystkie)), "531.54");
}

// A document paid in full has nothing left to pay whatever its lines become,
// and says so before its paid amount was ever read.
TEST_F(SalesDocument, PaidInFullLeavesNothingToPay)
{
  auto d = NewSales();
  TTowar *t = Line(*d, "100", 1, "0.23");
  d->SetZaplaconoCalosc(true);
  EXPECT_EQ(S(d->PozostaloDoZapl()), "0");
  // The line is changed through its own pointer, with no call on the document in between, so the
  // document has to notice by itself. One piece is 123 gross, hence 246, 369 and 492 for 2, 3 and
  // 4 pieces.
  t->SetIlosc(2);
  EXPECT_EQ(S(d->PozostaloDoZapl()), "0");
  EXPECT_EQ(S(d->Zaplacono()), "246");
  EXPECT_EQ(d->GetValue("PozDoZapl"), "0,00 zł");
  // The printed paid amount follows the lines too, read before or after the rest.
  t->SetIlosc(3);
  EXPECT_EQ(d->GetValue("Zaplacono"), "369,00 zł");
  EXPECT_EQ(d->GetValue("PozDoZapl"), "0,00 zł");
  // So does the body, written before anything read the paid amount again.
  t->SetIlosc(4);
  const QString body = d->SaveToString();
  EXPECT_TRUE(body.contains("<Zaplacono>492,00</Zaplacono>")) << body.toStdString();
}

// A document built from another computes its lines as the source does: the
// discount mode comes along (0.15 x 3 less 10 %: 0.41 off the value, 0.42 off
// the unit price 0.135 -> 0.14).
TEST_F(SalesDocument, AssignKeepsTheDiscountMode)
{
  auto src = NewSales(501);
  src->SetTypRabatu(1);
  TTowar *t = Line(*src, "0.15", 3, "0");
  t->SetRabat(C("10"));
  // Makes sure the source really works in the mode that gives 0.42; otherwise the comparison in
  // the loop would prove nothing.
  ASSERT_EQ(S(t->WartoscNetto(false)), "0.42");
  // The same kind, an advance invoice and a settlement invoice: the mode must survive a change of
  // kind too.
  for (int32_t typ : {501, 651, 701}) {
    SCOPED_TRACE(typ);
    auto d = NewSales(typ);
    d->Assign(*src);
    EXPECT_EQ(d->TypRabatu(), 1);
    EXPECT_EQ(S(d->Towary()[0]->WartoscNetto(false)), "0.42");
  }
}

TEST_F(SalesDocument, TemplateValues)
{
  auto d = NewSales(10);
  // Without a seller name the template gets a hint to open the program settings, not an empty
  // text.
  EXPECT_TRUE(d->GetValue("SprzedNazwa").startsWith("Wejdź na ustawienia programu"));
  d->Sprzedawca().SetName("Firma");
  d->Sprzedawca().SetNIP("5260250274");
  EXPECT_EQ(d->GetValue("SprzedNazwa"), "Firma");
  EXPECT_EQ(d->GetValue("NIP_Sp_Label"), "Nip-PL: ");
  EXPECT_EQ(d->GetValue("NIP_Nab_Label"), "") << "no NIP, no label";
  d->Nabywca().SetAddress("ul. Długa 1");
  d->Nabywca().SetCountryCode("DE");
  EXPECT_EQ(d->GetValue("NabAdres"), "ul. Długa 1");
  // The country code is appended to the printed address only; the setting decides, not the code
  // alone.
  d->Stngs().SetBoolean("DokKodKrajuWAdresie", true);
  EXPECT_EQ(d->GetValue("NabAdres"), "ul. Długa 1 (DE)");

  d->SetDataSprz(QDate(2026, 1, 5));
  d->SetSprzedazCiagla(true);
  d->SetDataSprzKonc(QDate(2026, 1, 31));
  EXPECT_EQ(d->GetValue("DataSprz"), "2026-01-05 - 2026-01-31");

  EXPECT_EQ(d->GetValue("TerminPl1"), "TerminPl-PL:  " + DateToStrFixed(d->DataWyst()));
  // A null date makes the whole entry empty, label included.
  d->SetTerminPlatnosci(QDate());
  EXPECT_EQ(d->GetValue("TerminPl1"), "") << "no due date";
  d->SetFormaPl(1, "przelew");
  // The second form of payment was never set, so the first one answers for it.
  EXPECT_EQ(d->GetValue("FormaPl2"), "przelew");

  EXPECT_EQ(d->GetValue("WystLabel"), "");
  d->Stngs().SetBoolean("DokAlwaysShowSignatures", true);
  EXPECT_EQ(d->GetValue("WystLabel"), "Wystawil-PL:");
  // With signatures forced on, a missing name prints as one blank, so the value is not empty
  // although nobody is entered.
  EXPECT_EQ(d->GetValue("Wystawil"), " ");

  d->SetKontoBankowe("PL61 1090");
  d->SetKontoNazwaBanku("Bank");
  d->SetKontoSWIFT("WBKPPLPP");
  d->SetKontoOpis("Konto główne");
  // The description takes a line of its own. Bank name, SWIFT code in brackets and number follow
  // on the next, and parts that are not set are left out, as the account with just a number shows
  // below.
  EXPECT_EQ(d->KontoText(), "Konto główne\r\nBank (BIC/SWIFT: WBKPPLPP) PL61 1090");
  EXPECT_EQ(d->GetValue("KontoBankowe1"), "KontoBankowe-PL:\r\n" + d->KontoText());
  d->SetKontoBankoweB("PL02");
  EXPECT_EQ(d->GetValue("KontoBankoweB1"), "KontoBankowe-PL:\r\nPL02");
  EXPECT_EQ(d->GetValue("KontoBankoweB2"), "KontoBankowe-PL 2:\r\nPL02");

  EXPECT_EQ(d->GetValue2("Podmiot1Nazwa"), "Firma");
  EXPECT_EQ(d->GetValue2("Podmiot2uwagi"), "") << "the seller on the left";
  d->SetUwagiSp("uwagi sprzedawcy");
  EXPECT_EQ(d->GetValue2("Podmiot1uwagi"), "uwagi sprzedawcy");
  EXPECT_EQ(d->GetValue2("Numer"), "1") << "GetValue2 reaches the whole vocabulary";
  EXPECT_EQ(d->GetValue("WalutaKurs"), "PLN");
  EXPECT_EQ(d->GetValue("T_Numer"), "") << "no lines: the base answers";
  EXPECT_EQ(d->GetValue("NoSuchName"), "");
  EXPECT_EQ(d->GetValue2("NoSuchName"), "");

  // Amounts, the summary rows and the rate names.
  Line(*d, "100", 1, "0.23");
  // The margin code adds its 10 to the sum due without any VAT: 123 + 10 = 133.
  Line(*d, "10", 1, "-3");
  d->FirstStawka();
  EXPECT_EQ(d->GetValue("S_StawkaVat1"), "opis0/0.23");
  EXPECT_EQ(d->GetValue("S_ObrotNetto"), "100,00 zł");
  EXPECT_EQ(d->GetValue("S_KwotaVat"), "23,00 zł");
  d->NextStawka();
  EXPECT_EQ(d->GetValue("S_KwotaVat"), "") << "the margin code has no VAT row";
  EXPECT_EQ(d->GetValue("DoZaplaty"), "133,00 zł");
  EXPECT_EQ(d->GetValue("Slownie1"), AmountInWords(d->DoZaplaty(), "PLN", 0));
  // The T_ values come from the line under this cursor, which is separate from the summary cursor
  // used above.
  d->Towary().First();
  EXPECT_EQ(d->GetValue("T_StawkaVAT"), "skr0.23");
  EXPECT_EQ(d->GetValue("T_KwotaVAT"), "23,00");
  d->Towary().Next();
  EXPECT_EQ(d->GetValue("T_KwotaVAT"), "") << "no VAT text for the margin code";
  EXPECT_EQ(d->GetValue("T_Nazwa2"), "Towar") << "no second name: the first";
}

TEST_F(SalesDocument, ForeignCurrency)
{
  auto d = NewSales(10);
  d->SetDataWyst(QDate(2012, 12, 31));
  d->SetWaluta("EUR");
  d->SetKurs(C("4.3215"));
  d->SetTabelaWalut("A/1");
  d->SetDataWaluty(QDate(2026, 1, 2));
  // Switches the number format to that of EUR, which has a dot. Złoty amounts still print with a
  // comma, so the printing code changes the format for them and must restore it, as checked below.
  ChangeLocales("EUR");
  EXPECT_EQ(d->GetValue2("Waluta"), "EUR") << "no rate note before 2013";
  // The rate note depends on the issue date and appears from 1 January 2013.
  d->SetDataWyst(QDate(2013, 1, 1));
  EXPECT_EQ(d->GetValue2("Waluta"), "EUR  (1 EUR = 4.3215 PLN)");
  EXPECT_EQ(d->GetValue("WalutaKurs"), "EUR  (1 EUR = 4.3215 PLN)");
  EXPECT_EQ(d->GetValue("SlowoKursKurs"), "Kurs-PL:   4.3215");
  EXPECT_EQ(d->GetValue("TabelaWalut"), "A/1 (2026-01-02)");
  d->SetWersja(2006);
  EXPECT_EQ(d->GetValue("TabelaWalut"), "") << "bodies before 2007 show no table";
  // Back to a newer body version, so the checks that follow do not run under the old rules.
  d->SetWersja(3002);

  Line(*d, "100", 1, "0.23");
  EXPECT_EQ(d->GetValue("S_ObrotNetto"), "100.00 EUR") << "no conversion without the setting";
  // The settings build on each other. This one adds the złoty amount to the summary rows,
  // DokCurrConvertAll extends that to the sum due and the lines, and DokCurrPLNOnlyVAT then prints
  // the VAT in złoty alone.
  d->Stngs().SetBoolean("DokCurrEnableConvert", true);
  d->FirstStawka();
  EXPECT_EQ(d->GetValue("S_ObrotNetto"), "100.00 EUR\r\n(432,15 zł)");
  EXPECT_EQ(d->GetValue("DoZaplaty"), "123.00 EUR") << "ConvertAll off: EUR only";
  EXPECT_EQ(FormatSettings().DecimalSeparator, u'.') << "the document's format is put back";
  d->Stngs().SetBoolean("DokCurrConvertAll", true);
  EXPECT_EQ(d->GetValue("DoZaplaty"), "123.00 EUR / 531,54 zł");
  d->Towary().First();
  EXPECT_EQ(d->GetValue("T_WartoscNetto"), "100.00 EUR\r\n(432,15 zł)");
  d->Stngs().SetBoolean("DokCurrPLNOnlyVAT", true);
  EXPECT_EQ(d->GetValue("S_KwotaVat"), "99,39 zł");
  EXPECT_EQ(d->GetValue("T_KwotaVAT"), "99,39");

  // Now the sum due consists of two amounts in different currencies, so it is joined with a plus
  // sign, and the amount in words has two parts as well.
  d->SetDwieWaluty(true);
  EXPECT_EQ(d->GetValue("DoZaplaty"), "100.00 EUR + 99,39 zł");
  const QString words = d->GetValue("Slownie1");
  EXPECT_TRUE(words.contains("\r\noraz  ")) << words.toStdString();
  EXPECT_TRUE(d->GetValue("Slownie2").contains("\r\n+  "));
}

TEST_F(SalesDocument, LinesAfterTheSalesPartAreDropped)
{
  auto d = NewSales(10);
  Line(*d, "1", 1, "0.23");
  QString body = d->SaveToString();
  const qsizetype end = body.indexOf("</KwotixDokument>");
  // The element has the same name as a real line and differs only by its place after the sales
  // part. Reading it as a sale line would make the count 2.
  body.insert(end, "  <Towar towid=\"5\">\r\n    <Tow_Nazwa1>old</Tow_Nazwa1>\r\n  </Towar>\r\n");
  auto back = NewSales(10);
  Load(*back, body);
  EXPECT_EQ(back->Towary().Count(), 1) << "the line after DataWyst is a before-line";
}

TEST_F(SalesDocument, AFailedReadKeepsNothing)
{
  auto d = NewSales(10);
  d->Nabywca().SetName("Nabywca");
  d->SetUwagi("uwagi");
  Line(*d, "1", 1, "0.23");
  QString body = d->SaveToString();
  // Only this amount is spoilt. The buyer and the remarks are valid in the body, so their being
  // empty afterwards shows that a failed load keeps no part of what it could read.
  body.replace("<Zaplacono>0,00</Zaplacono>", "<Zaplacono>zero</Zaplacono>");
  auto back = NewSales(10);
  try {
    Load(*back, body);
    FAIL() << "no error";
  } catch (const EDocumentError &e) {
    EXPECT_TRUE(e.Message().startsWith("Błąd w pliku w pobliżu:\r\n\"(...) <Zaplacono>zero"))
        << e.what();
  }
  EXPECT_EQ(back->Nabywca().Name(), "");
  EXPECT_EQ(back->Uwagi(), "");
  EXPECT_EQ(back->Towary().Count(), 0);
}

} // namespace

namespace {

using namespace salesfixture;

TEST_F(SalesDocument, ForeignPriceNoteAndGtu)
{
  auto d = NewSales(10);
  // The foreign price agrees with the line price: 0.25 x 4.3215 = 1.080375, rounded to 1.08. The
  // last argument turns on the printing of the note about it.
  TTowar *t = d->Towary().NewTowar("S", "Towar", "", "", "szt.", "", "", -1, 1, C("1.08"), false,
                                   false, 6, C("0.23"), Currency(), 0, C("4.3215"), "EUR", "A/1",
                                   QDate(2026, 1, 2), C("0.25"), true);
  d->Towary().First();
  EXPECT_EQ(d->GetValue("T_Nazwa1"), "Towar (GTU_06)\r\n[CenaN-PL: 0.25 EUR.\r\nKurs-PL: 1 EUR = "
                                     "4,3215 PLN.\r\nTabelaWalut-PL: A/1 (2026-01-02).]");
  // Inside the note the price has the dot of EUR while the rate has the comma, so the format was
  // switched during printing and has to be restored.
  EXPECT_EQ(FormatSettings().DecimalSeparator, u',') << "the document currency's format stays";
  // Removes the price note alone; the GTU code has its own condition and disappears when it is 0.
  t->SetPrevPrintInTowar(false);
  EXPECT_EQ(d->GetValue("T_Nazwa1"), "Towar (GTU_06)");
  t->SetGTU(0);
  EXPECT_EQ(d->GetValue("T_Nazwa1"), "Towar");
  // 1.08 x 1.23 = 1.3284, rounded to 1.33.
  EXPECT_EQ(d->GetValue("T_CenaBrutto"), "1,33");
  EXPECT_EQ(d->GetValue("T_Ilosc"), "1");
}

} // namespace
