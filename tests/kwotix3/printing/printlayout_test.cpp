// The document printout as bands and views: a dump of the layout for a table
// of documents and settings, each case naming what must stand in it in order
// and what must not stand in it at all.
#include "core/settings.h"
#include "documents/dokproste.h"
#include "printlayoutfixture.h"
#include "support/testenv.h"

#include <QImage>

#include <functional>

namespace {

using namespace printtest;

using TMake =
    std::function<std::unique_ptr<TDokSprzedazy>(PrintLayoutTest &, TPrintLayoutSettings &)>;

struct LayoutCase
{
  const char *Name;
  TMake Make;
  QStringList InOrder;
  QStringList Absent;
};

std::unique_ptr<TDokSprzedazy> Plain(PrintLayoutTest &t, TPrintLayoutSettings &)
{
  return t.Invoice();
}

template <int Typ> std::unique_ptr<TDokSprzedazy> OfType(PrintLayoutTest &t, TPrintLayoutSettings &)
{
  return t.Invoice(Typ);
}

std::unique_ptr<TDokSprzedazy> Euro(PrintLayoutTest &t, TPrintLayoutSettings &)
{
  auto d = t.Invoice();
  d->SetWaluta("EUR");
  d->SetKurs(C("4.3"));
  d->SetTabelaWalut("045/A/NBP/2026");
  d->Stngs().SetBoolean("DokCurrEnableConvert", true);
  d->Stngs().SetBoolean("DokCurrencyInHeaders", true);
  return d;
}

// A legacy VAT-invoice correction with the first line's quantity changed.
std::unique_ptr<TDokSprzedazy> Correction(PrintLayoutTest &t, double ilosc, bool two)
{
  auto inv = t.Invoice();
  auto k = t.Make<TDokFakturaKor>(230);
  k->Assign(*inv);
  PrintLayoutTest::Fill(*k);
  k->Towary().Clear();
  PrintLayoutTest::Line(*k, "100", ilosc, "0.23");
  PrintLayoutTest::Line(*k, "50", 1, "0.08");
  k->Stngs().SetBoolean("DokShowKorDwaPodsumowania", two);
  return k;
}

std::unique_ptr<TDokKSeFKorekta> KsefCorrection(PrintLayoutTest &t)
{
  auto inv = t.Make<TDokKSeFBase>(501);
  PrintLayoutTest::Fill(*inv);
  auto k = t.Make<TDokKSeFKorekta>(550);
  k->Assign(*inv);
  return k;
}

const std::vector<LayoutCase> &Cases()
{
  static const std::vector<LayoutCase> cases = {
      {"PageNumberInHeader",
       Plain,
       {"B pageheader mt=0 mb=1", "  M 0 90 3 B '[Tytul] [Numer]'",
        "  M 90 90 3 B 'Strona-PL [_page]'"},
       {"B pagefooter mt=1 mb=0"}},
      {"PageNumberInFooter",
       [](PrintLayoutTest &t, TPrintLayoutSettings &s) {
         s.PageNumbering = 1;
         return t.Invoice();
       },
       {"B pageheader", "  M 0 180 3 B '[Tytul] [Numer]'", "B pagefooter mt=1 mb=0",
        "  M 0 180 3 T 'Strona-PL [_page]'"},
       {"M 90 90 3 B"}},
      {"NoPageNumber",
       [](PrintLayoutTest &t, TPrintLayoutSettings &s) {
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
         d->Stngs().SetBoolean("DokOrigCopyOff2013", true);
         return d;
       },
       {"  M 0 180 5 LTRB '[Tytul] [Numer]'"},
       {"[oryg_kopia]"}},
      {"Wzor2",
       [](PrintLayoutTest &t, TPrintLayoutSettings &s) {
         s.DocTemplate = 1;
         s.FrameOverLogo = true;
         auto d = t.Invoice();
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
         d->SetDataWyst(QDate(2012, 5, 2));
         d->SetDataSprz(QDate(2012, 5, 2));
         return d;
       },
       {"'DataSprz-PL:'", "'[DataSprz]'"},
       {"Waluta-PL:"}},
      {"OldDateEuro",
       [](PrintLayoutTest &t, TPrintLayoutSettings &s) {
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
         d->Odbiorca().SetName("Odbiorca");
         return d;
       },
       {"  M 0 58 0 - 'Sprzedawca-PL:'", "  M 62 58 0 - 'Nabywca-PL:'",
        "  M 122 58 0 - 'Odbiorca-PL:'", "  M 122 58 0 - '[OdbNazwa]'",
        "  M 122 58 0 - '[NIP_Odb_Label][OdbNIP]'"},
       {}},
      {"Envelope",
       [](PrintLayoutTest &t, TPrintLayoutSettings &s) {
         s.EnvelopePrint = true;
         return t.Invoice();
       },
       {"  M 0 88 0 - 'Sprzedawca-PL:'", "  M 110 67 0 - 'Nabywca-PL:'", "B title mt=15 mb=0",
        "  M 110 67 0 - '[NabNazwa]'", "B title mt=0 mb=15", "  M 110 67 0 - '[NabAdres]'"},
       {}},
      {"EnvelopeSellerOnRight",
       [](PrintLayoutTest &t, TPrintLayoutSettings &s) {
         s.EnvelopePrint = true;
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
         d->Stngs().SetBoolean("DokParagonBezNabywcy", true);
         return d;
       },
       {"  M 0 88 0 - 'Sprzedawca-PL:'", "  M 0 88 0 - '[SprzedNazwa]'"},
       {"Nabywca-PL:", "[NabNazwa]", "[FormaPl1]"}},
      {"KsefCorrectionBuyerOnly",
       [](PrintLayoutTest &t, TPrintLayoutSettings &) -> std::unique_ptr<TDokSprzedazy> {
         auto k = KsefCorrection(t);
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
        "  M 75 30 2 LTRB 'PodsumKorekty-PL'", "'[S_ObrotNetto]'", "'DoZwrotu-PL:  [DoZaplaty]'"},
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
         d->SetJezyk(1);
         return d;
       },
       {"'Lp-PL'", "'[T_Nazwa1]'", "'[S_StawkaVat1]'", "'Tlumaczenie-", "'Lp-DE'", "'[T_Nazwa2]'",
        "'[T_JM2]'", "'[S_StawkaVat2]'", "'FormaPl-DE:  [FormaPl2]"},
       {}},
      {"BilingualForeignFirst",
       [](PrintLayoutTest &t, TPrintLayoutSettings &s) {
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
         d->Stngs().SetBoolean("DokCurrPLNOnlyVAT", true);
         return d;
       },
       {"'CenaN-PL|([Waluta]/PLN)'", "'KwotaVat-PL|(PLN)'", "'KwotaVat-PL|(PLN)'"},
       {"([Waluta])'"}},
      {"HeaderNotesGoneInMode4",
       [](PrintLayoutTest &t, TPrintLayoutSettings &s) {
         auto d = Euro(t, s);
         d->SetPrintMode(4);
         return d;
       },
       {"'CenaN-PL'", "'ObrotNetto-PL'"},
       {"[Waluta]/PLN)", "([Waluta])"}},
      {"HeaderCellsAtFont9",
       [](PrintLayoutTest &t, TPrintLayoutSettings &s) {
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

void PrintTo(const LayoutCase &c, std::ostream *os)
{
  *os << c.Name;
}

class LayoutCases : public PrintLayoutTest, public ::testing::WithParamInterface<LayoutCase>
{
};

TEST_P(LayoutCases, Dump)
{
  const LayoutCase &c = GetParam();
  auto d = c.Make(*this, S);
  const QStringList dump = Build(*d);
  EXPECT_TRUE(InOrder(dump, c.InOrder));
  for (const QString &a : c.Absent)
    EXPECT_TRUE(Absent(dump, a));
  // Every placeholder of the layout is a variable the document answers.
  kwtest::PrintoutBinding bind(Owner, *Report, *d);
  EXPECT_NO_THROW(Report->PrepareReport());
  EXPECT_GE(Report->Pages().Count(), 1);
}

INSTANTIATE_TEST_SUITE_P(Fixtures, LayoutCases, ::testing::ValuesIn(Cases()),
                         [](const auto &info) { return std::string(info.param.Name); });

// The kinds without a payment block.
TEST_F(PrintLayoutTest, PaymentBlockByKind)
{
  for (int typ : {1, 2, 3, 10, 11, 34, 50, 199, 30, 501, 20})
    EXPECT_EQ(Build(*Invoice(typ)).filter("[FormaPl1]").size(),
              (typ == 30 || typ == 501 || typ == 20) ? 1 : 0)
        << typ;
}

TEST_F(PrintLayoutTest, CorrectionPositiveAmountIsToPay)
{
  const QStringList dump = Build(*Correction(*this, 3, false));
  EXPECT_TRUE(InOrder(dump, {"'DoZaplaty-PL:  [DoZaplaty]'"}));
  EXPECT_TRUE(Absent(dump, "DoZwrotu"));
  EXPECT_EQ(dump.filter("'WedlugStawki-PL'").size(), 1) << "the before table has no summary";
}

TEST_F(PrintLayoutTest, BackgroundPicture)
{
  kwtest::TempDir dir;
  const QString jpg = QString::fromStdString((dir.path() / "tlo.jpg").string());
  QImage img(21, 30, QImage::Format_RGB32);
  img.fill(Qt::yellow);
  ASSERT_TRUE(img.save(jpg, "JPG"));
  S.BGFileName = jpg;
  const QStringList dump = Build(*Invoice());
  ASSERT_GE(dump.size(), 2);
  EXPECT_EQ(dump[0], "B overlay mt=0 mb=0");
  EXPECT_EQ(dump[1], "  P -15 -15 210 297 image");

  S.BGFileName = QString::fromStdString((dir.path() / "brak.jpg").string());
  EXPECT_TRUE(Absent(Build(*Invoice()), "overlay")) << "no file, no overlay band";

  // A file that is there but no JPEG stops the build before any band.
  const QString png = QString::fromStdString((dir.path() / "tlo.png").string());
  ASSERT_TRUE(img.save(png, "PNG"));
  S.BGFileName = png;
  try {
    Build(*Invoice());
    FAIL() << "no error";
  } catch (const EReportError &e) {
    EXPECT_TRUE(e.Message().contains(png)) << e.Message().toStdString();
  }
  EXPECT_EQ(Report->Bands().Count(), 0);
}

TEST_F(PrintLayoutTest, LogoFromFileOrEmpty)
{
  kwtest::TempDir dir;
  const QString logo = QString::fromStdString((dir.path() / "logo.png").string());
  QImage img(100, 40, QImage::Format_RGB32);
  img.fill(Qt::blue);
  ASSERT_TRUE(img.save(logo, "PNG"));
  S.LogoFileName = logo;
  S.LogoWidth = 40;
  EXPECT_TRUE(InOrder(Build(*Invoice()), {"B pagefooter", "B pagefooter", "  P 70 0 40 0 image"}));
  S.DocTemplate = 1;
  EXPECT_TRUE(InOrder(Build(*Invoice()), {"  P 2 2 40 0 image"}));

  // Not a picture: the view stays empty, no placeholder is drawn.
  const QString bad = QString::fromStdString((dir.path() / "zly.png").string());
  kwtest::WriteFile(dir.path() / "zly.png", "nie obraz");
  S.LogoFileName = bad;
  EXPECT_TRUE(InOrder(Build(*Invoice()), {"  P 2 2 40 0 empty"}));
}

// Labels and values of the header rows stand side by side, also when a value
// is empty.
TEST_F(PrintLayoutTest, HeaderRowsStayAligned)
{
  auto d = Invoice();
  d->SetMiejsceWyst("");
  d->SetDataSprz(QDate(2026, 3, 9));
  Build(*d);
  kwtest::PrintoutBinding bind(Owner, *Report, *d);
  Report->PrepareReport();
  QMap<QString, double> y;
  for (const auto &v : Report->Pages().Items(0)->Views())
    if (auto *m = dynamic_cast<TvrMemoView *>(v.get()))
      y.insert(m->Memo.join(u'|'), m->Y);
  for (const auto &[label, value] : {std::pair{"Miejsce-PL:", "[MiejsceWyst]"},
                                     {"DataWyst-PL:", "[DataWyst]"},
                                     {"DataSprz-PL:", "[DataSprz]"},
                                     {"Waluta-PL:", "[WalutaKurs]"}}) {
    ASSERT_TRUE(y.contains(label) && y.contains(value)) << label;
    EXPECT_DOUBLE_EQ(y[label], y[value]) << label;
  }
  EXPECT_LT(y["Miejsce-PL:"], y["DataWyst-PL:"]);
  EXPECT_LT(y["DataWyst-PL:"], y["DataSprz-PL:"]);
}

// An empty value prints nothing, and its cell keeps its frame and size (a
// band whose views are all empty is left out by the engine).
TEST_F(PrintLayoutTest, EmptyValueKeepsItsFrame)
{
  auto d = Invoice();
  Build(*d);
  kwtest::PrintoutBinding bind(Owner, *Report, *d);
  Report->PrepareReport();
  int cells = 0;
  for (const auto &v : Report->Pages().Items(0)->Views())
    if (auto *m = dynamic_cast<TvrMemoView *>(v.get()); m && m->Memo.join("") == "[T_PKWIU]") {
      ++cells;
      EXPECT_EQ(m->FrameEdges, feAll);
      EXPECT_GT(m->Width, 10.0);
      EXPECT_GT(m->Height, 3.0);
      EXPECT_TRUE(m->Memo1.join("").trimmed().isEmpty()) << m->Memo1.join("|").toStdString();
    }
  EXPECT_EQ(cells, 2) << "one empty PKWiU cell for each line";
}

// The settings of a build come from the program settings; without any, from
// their defaults; without a database, the logo is 50 mm wide and nothing else is set.
TEST_F(PrintLayoutTest, SettingsReadFromTheProgramSettings)
{
  TPrintLayoutSettings d = TPrintLayoutSettings::Read();
  EXPECT_EQ(d.PageMargin, (std::array<double, 4>{15, 15, 15, 15}));
  EXPECT_EQ(d.HdrFillColor, TColor(12511194));
  EXPECT_EQ(d.LogoWidth, 50);
  EXPECT_TRUE(d.BGFileName.isEmpty());
  TSettings ps(TSettings::DefaultsOnly);
  ps.PageMargin = {10, 12, 14, 16};
  ps.PageNumbering = 1;
  ps.FontSize = 12;
  ps.DocTemplate = 1;
  ps.SellerOnRight = true;
  SetProgramSettings(&ps);
  const TPrintLayoutSettings r = TPrintLayoutSettings::Read();
  SetProgramSettings(nullptr);
  EXPECT_EQ(r.PageMargin, (std::array<double, 4>{10, 12, 14, 16}));
  EXPECT_EQ(r.PageNumbering, 1);
  EXPECT_EQ(r.FontSize, 12);
  EXPECT_EQ(r.DocTemplate, 1);
  EXPECT_TRUE(r.SellerOnRight);
  // The report takes them over: margins and font.
  BuildDocumentPrintLayout(Report, Invoice().get(), false, r);
  EXPECT_EQ(Report->Margin.lt, 10);
  EXPECT_EQ(Report->Margin.bm, 16);
  EXPECT_EQ(Report->DefaultFont.Size, 12);
}

TEST_F(PrintLayoutTest, PolishPassRestoresTheDocumentLanguage)
{
  auto d = Invoice();
  d->SetJezyk(2);
  const QStringList dump = Build(*d);
  EXPECT_TRUE(InOrder(dump, {"'Lp-DE'", "'[T_Nazwa2]'"}));
  EXPECT_TRUE(Absent(dump, "Lp-PL"));
  d->SetJezyk(1);
  Build(*d);
  EXPECT_EQ(PrintTexts().Lp, "Lp-DE") << "the document's own texts are back in force";
}

} // namespace
