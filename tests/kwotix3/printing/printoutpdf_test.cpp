// Documents printed through the report's printer into PDF files and read
// back with poppler: the text in reading order, the page count, and page
// pictures kept for a person to look at.
#include "documents/dokksefkorekta.h"
#include "pdfwords.h"
#include "printing/ui/vrqprinter.h"
#include "printlayoutfixture.h"
#include "support/screenshot.h"
#include "support/testenv.h"

#include <QPageSize>
#include <QPrinter>

#include <functional>

namespace {

using namespace printtest;

class PrintoutPdf : public PrintLayoutTest
{
public:
  void SetUp() override
  {
    PrintLayoutTest::SetUp();
    const QString app =
        QString::fromStdString((kwtest::SourceDir() / "kwotix3/resources/lang").string());
    LoadLangFiles(app, QString::fromStdString((Dir.path() / "lang").string()));
    SetLangTexts(0);
    // The rates named as the program names rates without a dictionary.
    SetVatRateNames(nullptr);
    S.PageHeaderOnFirst = true;
    S.ElementsDist = 2;
  }
  void TearDown() override
  {
    vrUseQPrinter(nullptr);
    PrintLayoutTest::TearDown();
  }

  // A 501 e-invoice between two firms, in PLN, with three rates and a
  // discount on the first line.
  std::unique_ptr<TDokKSeFBase> EInvoice()
  {
    auto d = Make<TDokKSeFBase>(501);
    d->SetNumer("FV 12/2026");
    d->SetDataWyst(QDate(2026, 3, 10));
    d->SetDataSprz(QDate(2026, 3, 9));
    d->SetMiejsceWyst("Kraków");
    d->Sprzedawca().SetName("Pracownia Lipowa Sp. z o.o.");
    d->Sprzedawca().SetAddress("ul. Lipowa 4, 30-001 Kraków");
    d->Sprzedawca().SetNIP("5260250274");
    d->Nabywca().SetName("Hurtownia Dębowa S.A.");
    d->Nabywca().SetAddress("ul. Dębowa 9, 00-950 Warszawa");
    d->Nabywca().SetNIP("7740001454");
    d->Towary().NewTowar("", "Projekt graficzny", "Grafikdesign", "", "szt.", "Stk.", "", -1, 2,
                         C("100"), false, true, 0, C("0.23"), C("10"), 0, Currency(), "", "",
                         QDate(), Currency(), false);
    d->Towary().NewTowar("", "Książka", "Buch", "", "szt.", "Stk.", "", -1, 3, C("40"), false,
                         false, 0, C("0.05"), Currency(), 0, Currency(), "", "", QDate(),
                         Currency(), false);
    d->Towary().NewTowar("", "Obiad firmowy", "Firmenessen", "", "usł.", "Leist.", "", -1, 1,
                         C("50"), false, true, 0, C("0.08"), Currency(), 0, Currency(), "", "",
                         QDate(), Currency(), false);
    d->SetFormaPl(1, "przelew");
    d->SetFormaPl(2, "Überweisung");
    d->SetTerminPlatnosci(QDate(2026, 3, 24));
    d->SetZaplacono(C("100"));
    d->SetKontoBankowe("12 1050 1445 1000 0022 7647 0461");
    d->Stngs().SetBoolean("DokShowKwotaSlownie", true);
    d->SetPrintMode(0);
    return d;
  }

  // Lays the document out, prints it into a PDF file and gives its text.
  std::string Print(TDokSprzedazy &d, const std::string &name, bool pictures = false)
  {
    d.ChangeJezykTemp(-1);
    BuildDocumentPrintLayout(Report, &d, d.OdCenBrutto(), S);
    printtest::BindPrintout(Owner, *Report, d);
    const std::filesystem::path pdf = Dir.path() / (name + ".pdf");
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(QString::fromStdString(pdf.string()));
    printer.setPageSize(QPageSize(QPageSize::A4));
    vrUseQPrinter(&printer);
    // As the document window does: shown first, printed from there.
    ChangeLocales(d.Waluta());
    Report->PrepareReport();
    const bool printed = Report->PrintReport({}, 1);
    ChangeLocales({});
    EXPECT_TRUE(printed);
    if (pictures) {
      const auto out = kwtest::ArtefactDir() / ("printout-" + name);
      const auto r = kwtest::RunProcess(
          {"pdftoppm", "-r", "100", "-f", "1", "-l", "1", "-png", pdf.string(), out.string()});
      EXPECT_EQ(r.ExitCode, 0) << r.Output;
    }
    Pdf = pdf;
    return Text();
  }
  std::string Text(int page = 0)
  {
    std::vector<std::string> argv{"pdftotext", "-layout"};
    if (page > 0)
      for (const char *o : {"-f", "-l"}) {
        argv.push_back(o);
        argv.push_back(std::to_string(page));
      }
    argv.push_back(Pdf.string());
    argv.push_back("-");
    const auto r = kwtest::RunProcess(argv);
    EXPECT_EQ(r.ExitCode, 0) << r.Output;
    return r.Output;
  }
  int Pages()
  {
    const auto r = kwtest::RunProcess({"pdfinfo", Pdf.string()});
    const auto at = r.Output.find("Pages:");
    return at == std::string::npos ? -1 : std::stoi(r.Output.substr(at + 6));
  }

  kwtest::TempDir Dir;
  std::filesystem::path Pdf;
};

// Whether the pieces stand in the text in this order.
::testing::AssertionResult Reads(const std::string &text, const std::vector<std::string> &pieces)
{
  size_t at = 0;
  for (const std::string &p : pieces) {
    const size_t found = text.find(p, at);
    if (found == std::string::npos)
      return ::testing::AssertionFailure()
             << "not found after offset " << at << ": \"" << p << "\"\n"
             << text;
    at = found + p.size();
  }
  return ::testing::AssertionSuccess();
}

TEST_F(PrintoutPdf, VatInvoiceInPLN)
{
  auto d = EInvoice();
  const std::string text = Print(*d, "faktura-501", true);
  EXPECT_EQ(Pages(), 1);
  // Values worked by hand: 2 x 100,00 less 10 % = 180,00 net, VAT 41,40;
  // 3 x 40,00 = 120,00 at 5 %, VAT 6,00; 50,00 at 8 %, VAT 4,00.
  EXPECT_TRUE(Reads(text, {"Miejsce wystawienia:",
                           "Kraków",
                           "Data wystawienia:",
                           "2026-03-10",
                           "Data sprzedaży:",
                           "2026-03-09",
                           "Faktura FV 12/2026",
                           "ORYGINAŁ",
                           "Sprzedawca:",
                           "Nabywca:",
                           "Pracownia Lipowa Sp. z o.o.",
                           "Hurtownia Dębowa S.A.",
                           "NIP: 5260250274",
                           "NIP: 7740001454",
                           "Projekt graficzny",
                           "2",
                           "100,00",
                           "10",
                           "180,00",
                           "41,40",
                           "Książka",
                           "3",
                           "40,00",
                           "120,00",
                           "6,00",
                           "Obiad firmowy",
                           "1",
                           "50,00",
                           "50,00",
                           "4,00",
                           "23%",
                           "180,00 zł",
                           "41,40 zł",
                           "221,40 zł",
                           "8%",
                           "50,00 zł",
                           "4,00 zł",
                           "54,00 zł",
                           "5%",
                           "120,00 zł",
                           "6,00 zł",
                           "126,00 zł",
                           "350,00 zł",
                           "51,40 zł",
                           "401,40 zł",
                           "Do zapłaty:",
                           "401,40 zł",
                           "Słownie:",
                           "czterysta jeden zł czterdzieści gr",
                           "Forma płatności:",
                           "przelew",
                           "Zapłacono:",
                           "100,00 zł",
                           "Termin płatności:",
                           "2026-03-24",
                           "Pozostało do zapłaty:",
                           "301,40 zł",
                           "Konto bankowe",
                           "12 1050 1445 1000 0022 7647 0461"}));
}

// An amount due of a billion złoty or more prints whole, its words included,
// and everything after them: one line at 0 %, 100,00 paid.
TEST_F(PrintoutPdf, AmountsDuePastTheBillionPrintWhole)
{
  const struct
  {
    const char *Net, *Words;
  } rows[] = {
      {"999999999.99", "Słownie: dziewięćset dziewięćdziesiąt dziewięć milionów"},
      {"1000000000.00", "Słownie: jeden miliard zł zero gr"},
      {"2000000000.00", "Słownie: dwa miliardy zł zero gr"},
      {"900000000000000.00", "Słownie: dziewięćset bilionów zł zero gr"},
  };
  for (const auto &r : rows) {
    SCOPED_TRACE(r.Net);
    auto d = EInvoice();
    d->Towary().Clear();
    d->Towary().NewTowar("", "Hala produkcyjna", "Halle", "", "szt.", "Stk.", "", -1, 1, C(r.Net),
                         false, false, 0, C("0"), Currency(), 0, Currency(), "", "", QDate(),
                         Currency(), false);
    Report = new TvrReport(&Owner);
    const std::string text = Print(*d, std::string("faktura-miliard-") + r.Net);
    EXPECT_TRUE(Reads(text, {"Do zapłaty:", r.Words, "Forma płatności:", "przelew",
                             "Zapłacono:", "100,00 zł", "Termin płatności:", "2026-03-24",
                             "Pozostało do zapłaty:", "Konto bankowe",
                             "12 1050 1445 1000 0022 7647 0461"}));
    EXPECT_EQ(text.find("express"), std::string::npos) << text;
  }
}

// An amount of nine digits or more is never broken inside in its cell (the
// font of the cell shrinks instead): price, value, VAT and gross of the goods
// table, the per-rate table with its "zł", the paid and left amounts.
TEST_F(PrintoutPdf, LargeAmountsStayOnOneLineInTheirCells)
{
  const struct
  {
    const char *Net;
    std::vector<std::string> Shown;
  } rows[] = {
      {"100000000.00",
       {"100 000 000,00", "23 000 000,00", "123 000 000,00", "100 000 000,00 zł",
        "23 000 000,00 zł", "123 000 000,00 zł", "122 999 900,00 zł"}},
      {"1234567890.12",
       {"1 234 567 890,12", "283 950 614,73", "1 518 518 504,85", "1 234 567 890,12 zł",
        "283 950 614,73 zł", "1 518 518 504,85 zł", "1 518 518 404,85 zł"}},
  };
  for (const auto &r : rows) {
    SCOPED_TRACE(r.Net);
    auto d = EInvoice();
    d->Towary().Clear();
    d->Towary().NewTowar("", "Hala", "Halle", "", "szt.", "Stk.", "", -1, 1, C(r.Net), false, false,
                         0, C("0.23"), Currency(), 0, Currency(), "", "", QDate(), Currency(),
                         false);
    Report = new TvrReport(&Owner);
    const std::string text = Print(*d, std::string("faktura-duze-kwoty-") + r.Net, true);
    for (const std::string &amount : r.Shown)
      EXPECT_NE(text.find(amount), std::string::npos) << amount << "\n" << text;
    EXPECT_TRUE(pdfwords::NoTextOverText(pdfwords::Words(Pdf)));
  }
}

TEST_F(PrintoutPdf, CorrectionOfAnEInvoice)
{
  auto inv = EInvoice();
  auto k = Make<TDokKSeFKorekta>(550);
  k->Assign(*inv);
  k->SetNumer("FK 1/2026");
  k->SetPrzyczynaKorekty("Zwrot dwóch książek");
  k->Towary()[1]->SetIlosc(1);
  k->Stngs().SetBoolean("DokShowKwotaSlownie", true);
  k->SetPrintMode(0);
  const std::string text = Print(*k, "korekta-550", true);
  // Two books fewer: 80,00 net and 4,00 VAT at 5 % back to the buyer, the
  // amount to refund without a sign, in figures and in words.
  EXPECT_TRUE(
      Reads(text, {"Faktura korygująca FK 1/2026", "ORYGINAŁ", "FV 12/2026",
                   "przyczyna korekty: Zwrot dwóch książek", "NIP: 5260250274", "NIP: 7740001454",
                   "Książka", "3", "40,00", "120,00", "Książka", "1", "40,00", "40,00",
                   "Do zwrotu: 84,00 zł", "Słownie: osiemdziesiąt cztery zł zero gr"}));
  EXPECT_EQ(text.find("Do zapłaty:"), std::string::npos);
  EXPECT_EQ(text.find("minus"), std::string::npos) << text;
}

// One book more: the difference to pay prints as an invoice's does.
TEST_F(PrintoutPdf, CorrectionToPayMore)
{
  auto inv = EInvoice();
  auto k = Make<TDokKSeFKorekta>(550);
  k->Assign(*inv);
  k->SetNumer("FK 2/2026");
  k->Towary()[1]->SetIlosc(4);
  k->Stngs().SetBoolean("DokShowKwotaSlownie", true);
  k->SetPrintMode(0);
  const std::string text = Print(*k, "korekta-550-doplata");
  EXPECT_TRUE(Reads(text, {"Do zapłaty: 42,00 zł", "Słownie: czterdzieści dwa zł zero gr"}));
  EXPECT_EQ(text.find("Do zwrotu:"), std::string::npos);
}

// A settlement correction states what the buyer owes or gets back, in
// figures and in words, never with a minus. The order: 1 000,00 + 95,00 net
// at 23 % (1 230,00 + 116,85), 1 000,00 paid in advance, 346,85 settled.
TEST_F(PrintoutPdf, SettlementCorrectionPrintsWhatIsOwedOrGivenBack)
{
  struct
  {
    const char *What;
    std::function<void(TDokKSeFKorekta &)> Change;
    std::vector<std::string> Reads;
  } rows[] = {
      // A further advance of 50,00 deducted, the lines as they were.
      {"adds an advance",
       [this](TDokKSeFKorekta &k) {
         auto b = Make<TDokKSeFBase>(651);
         b->SetNumer("FZ 2/2026");
         Line(*b, "1000", 1, "0.23");
         b->SetWielkoscZaliczki(C("50"));
         k.AddFakturaZaliczkowa(*b);
       },
       {"Do zwrotu: 50,00 zł", "Słownie: pięćdziesiąt zł zero gr",
        "Pozostało do zapłaty:", "0,00 zł"}},
      // The 95,00 line returned: 116,85 back.
      {"returns a line",
       [](TDokKSeFKorekta &k) { k.Towary()[1]->SetIlosc(0); },
       {"Do zwrotu: 116,85 zł", "Słownie: sto szesnaście zł osiemdziesiąt pięć gr",
        "Pozostało do zapłaty:", "0,00 zł"}},
      // One more of the 95,00 line: 116,85 more to pay.
      {"adds to a line",
       [](TDokKSeFKorekta &k) { k.Towary()[1]->SetIlosc(2); },
       {"Do zapłaty: 116,85 zł", "Słownie: sto szesnaście zł osiemdziesiąt pięć gr",
        "Pozostało do zapłaty:", "116,85 zł"}},
  };
  // Each printout's data sources read its document until the test ends.
  std::vector<std::unique_ptr<TDokSprzedazy>> kept;
  for (const auto &r : rows) {
    SCOPED_TRACE(r.What);
    auto zal = Make<TDokKSeFBase>(651);
    zal->SetNumer("FZ 1/2026");
    Line(*zal, "1000", 1, "0.23");
    Line(*zal, "95", 1, "0.23");
    zal->SetWielkoscZaliczki(C("1000"));
    auto roz = Make<TDokKSeFBase>(701);
    roz->Assign(*zal);
    roz->SetNumer("FR 1/2026");
    ASSERT_EQ(roz->WielkoscZaliczki(), C("346.85"));
    auto k = Make<TDokKSeFKorekta>(552);
    k->Assign(*roz);
    k->SetNumer("FRK 1/2026");
    k->SetFormaPl(1, "przelew");
    r.Change(*k);
    k->Stngs().SetBoolean("DokShowKwotaSlownie", true);
    k->SetPrintMode(0);
    // As the window shows it, and as the stored document prints.
    auto back = Make<TDokKSeFKorekta>(552);
    Load(*back, k->SaveToString());
    back->Stngs().SetBoolean("DokShowKwotaSlownie", true);
    back->SetPrintMode(0);
    for (TDokKSeFKorekta *d : {k.get(), back.get()}) {
      SCOPED_TRACE(d == k.get() ? "in the window" : "stored");
      Report = new TvrReport(&Owner);
      const std::string name =
          std::string("korekta-552-") + r.What + (d == k.get() ? "" : "-stored");
      const std::string text = Print(*d, name, true);
      EXPECT_TRUE(Reads(text, r.Reads));
      // The summary by rate states the difference with its sign; what is
      // owed, given back or left never has one.
      EXPECT_EQ(text.find("minus"), std::string::npos) << text;
      for (const char *label : {"Do zwrotu:", "Do zapłaty:", "Pozostało do zapłaty:"}) {
        const size_t at = text.find(label);
        if (at == std::string::npos)
          continue;
        const std::string line = text.substr(at, text.find('\n', at) - at);
        EXPECT_EQ(line.find('-'), std::string::npos) << line;
      }
    }
    kept.push_back(std::move(k));
    kept.push_back(std::move(back));
  }
}

// A settlement kind: its advance's code and rate, the texts of its family
// read after the title, and the amount left.
struct TSettlementRow
{
  int Zal;
  const char *Rate;
  std::vector<std::string> Family;
  const char *Left;
};

class SettlementPdf : public PrintoutPdf, public ::testing::WithParamInterface<TSettlementRow>
{
};

// Each family's settlement prints its title, its family's own text, the
// advance deducted and what is left: 3 x 1 000,00 ordered, 1 000,00 paid.
TEST_P(SettlementPdf, ShowsItsFamilyAndTheAdvanceDeducted)
{
  // The rate names the program's rate table gives the zero rates.
  struct TNames : TVatRateNames
  {
    QString GetSkrot(double s) const override
    {
      if (s == -0.2)
        return "0% WDT";
      if (s == -0.3)
        return "0% EXP";
      if (s == -2.2)
        return "np. UE";
      return TVatRateNames::GetSkrot(s);
    }
    QString GetOpis(int j, double s) const override
    {
      const QString n = GetSkrot(s);
      return n.isEmpty() ? TVatRateNames::GetOpis(j, s) : n;
    }
  } names;
  SetVatRateNames(&names);
  const TSettlementRow &r = GetParam();
  auto zal = Make<TDokKSeFBase>(r.Zal);
  zal->SetNumer("FZ 1/2026");
  zal->Towary().NewTowar("", "Regał dębowy", "", "", "szt.", "", "", -1, 3, C("1000"), false, false,
                         0, C(r.Rate), Currency(), 0, Currency(), "", "", QDate(), Currency(),
                         false);
  zal->SetWielkoscZaliczki(C("1000"));
  if (auto *m = dynamic_cast<TDokKSeFFakturaMarza *>(zal.get()))
    m->SetProceduraMarzy(2);
  auto roz = Make<TDokKSeFBase>(r.Zal + 50);
  roz->Assign(*zal);
  roz->SetNumer("FR 1/2026");
  roz->SetPrintMode(0);
  const std::string text = Print(*roz, "rozliczenie-" + std::to_string(r.Zal + 50), true);
  std::vector<std::string> reads{"Faktura rozliczeniowa FR 1/2026"};
  reads.insert(reads.end(), r.Family.begin(), r.Family.end());
  EXPECT_TRUE(Reads(text, reads));
  EXPECT_TRUE(
      Reads(text, {"Regał dębowy", "3 000,00", "FZ 1/2026", "1 000,00", "Do zapłaty:", r.Left}));
  SetVatRateNames(nullptr);
}

INSTANTIATE_TEST_SUITE_P(
    Families, SettlementPdf,
    ::testing::Values(TSettlementRow{652, "-0.2", {"0% WDT"}, "2 000,00 zł"},
                      TSettlementRow{653, "-0.3", {"0% EXP"}, "2 000,00 zł"},
                      TSettlementRow{654, "0.19", {"19%"}, "2 570,00 zł"},
                      TSettlementRow{655, "-3", {"procedura marży - dzieła sztuki"}, "2 000,00 zł"},
                      TSettlementRow{
                          656, "-2.2", {"odwrotne obciążenie", "np. UE"}, "2 000,00 zł"}),
    [](const ::testing::TestParamInfo<TSettlementRow> &i) {
      return std::to_string(i.param.Zal + 50);
    });

TEST_F(PrintoutPdf, EuroInvoiceWithPLNAmounts)
{
  auto d = EInvoice();
  d->Towary().Clear();
  Line(*d, "100", 1, "0.23");
  d->SetWaluta("EUR");
  d->SetKurs(C("4.3"));
  d->SetTabelaWalut("045/A/NBP/2026");
  d->SetZaplacono(Currency());
  for (const char *s : {"DokCurrEnableConvert", "DokCurrConvertAll", "DokCurrencyInHeaders"})
    d->Stngs().SetBoolean(s, true);
  const std::string text = Print(*d, "faktura-eur");
  // 100 EUR at 4,30: 430,00 zł net, 98,90 zł VAT, 528,90 zł gross.
  EXPECT_TRUE(Reads(text, {"Waluta:", "EUR", "Tabela", "045/A/NBP/2026", "(EUR/PLN)", "100.00 EUR",
                           "(430,00 zł)", "23.00 EUR", "(98,90 zł)", "123.00 EUR", "(528,90 zł)",
                           "Do zapłaty:", "123.00 EUR / 528,90 zł"}));
}

TEST_F(PrintoutPdf, BilingualInvoice)
{
  auto d = EInvoice();
  d->SetJezyk(1);
  const std::string text = Print(*d, "faktura-depl");
  EXPECT_TRUE(Reads(text, {"Projekt graficzny", "Do zapłaty", "przelew", "Tłumaczenie",
                           "Grafikdesign", "Buch", "Firmenessen", "401,40", "Überweisung"}));
}

TEST_F(PrintoutPdf, SixtyLinesRepeatTheTableHeader)
{
  auto d = EInvoice();
  d->Towary().Clear();
  for (int i = 0; i < 60; ++i)
    Line(*d, "10", 1, "0.23");
  Print(*d, "faktura-60");
  ASSERT_GE(Pages(), 2);
  const std::string page2 = Text(2);
  EXPECT_TRUE(Reads(page2, {"Lp.", "Nazwa towaru lub usługi", "Ilość", "Wartość netto"}))
      << "the header stands at the top of page 2";
  EXPECT_TRUE(Reads(page2, {"Strona 2"}));
}

// How often each piece stands in the text, and whether they stand in order.
::testing::AssertionResult EachOnceInOrder(const std::string &text, const QStringList &pieces)
{
  size_t at = 0;
  for (const QString &q : pieces) {
    const std::string p = q.toStdString();
    const size_t first = text.find(p);
    if (first == std::string::npos)
      return ::testing::AssertionFailure() << "missing: \"" << p << "\"";
    if (text.find(p, first + p.size()) != std::string::npos)
      return ::testing::AssertionFailure() << "twice: \"" << p << "\"";
    if (first < at)
      return ::testing::AssertionFailure() << "out of order: \"" << p << "\"";
    at = first;
  }
  return ::testing::AssertionSuccess();
}

TEST_F(PrintoutPdf, LongRemarksAndALongGoodsNameGoOnOverThePages)
{
  QStringList name, remarks;
  for (int i = 1; i <= 80; ++i)
    name << QStringLiteral("Nazwa %1").arg(i, 3, 10, QLatin1Char('0'));
  for (int i = 1; i <= 160; ++i)
    remarks << QStringLiteral("Uwaga %1").arg(i, 3, 10, QLatin1Char('0'));
  auto d = EInvoice();
  d->Towary().Items(1)->SetNazwa(1, name.join(u'\n'));
  d->SetUwagi(remarks.join(u'\n'));
  const std::string text = Print(*d, "faktura-uwagi-160");
  const int pages = Pages();
  ASSERT_GE(pages, 4);
  EXPECT_TRUE(EachOnceInOrder(text, name + remarks));
  // The goods table goes on after the long name; every page has its header.
  EXPECT_TRUE(Reads(text, {"Nazwa 080", "Obiad firmowy", "Do zapłaty:", "401,40 zł", "Uwaga 001"}));
  for (int p = 2; p <= pages; ++p)
    EXPECT_TRUE(Reads(Text(p), {QStringLiteral("Strona %1").arg(p).toStdString()})) << p;
  EXPECT_TRUE(Reads(Text(2), {"Lp.", "Nazwa towaru lub usługi", "Nazwa 0"}))
      << "the name goes on under the repeated table header";
  const auto out = kwtest::ArtefactDir() / "printout-faktura-uwagi-160";
  for (const char *page : {"2", "4"}) {
    const auto r = kwtest::RunProcess(
        {"pdftoppm", "-r", "60", "-f", page, "-l", page, "-png", Pdf.string(), out.string()});
    EXPECT_EQ(r.ExitCode, 0) << r.Output;
  }
}

// A printout with a KSeF code, a goods name over three lines and remarks
// under their caption: every word stands apart from the others, the KSeF
// number right under its code, nothing below the page's bottom margin.
struct TLayoutRow
{
  const char *What;
  int Template;
  bool Euro;
  int Jezyk;
};

class PrintoutWords : public PrintoutPdf, public ::testing::WithParamInterface<TLayoutRow>
{
};

TEST_P(PrintoutWords, NoTextStandsOverAnother)
{
  const TLayoutRow &r = GetParam();
  QImage code(100, 100, QImage::Format_RGB32);
  code.fill(Qt::black);
  const QString codeFile = QString::fromStdString((Dir.path() / "qrcode0001.png").string());
  ASSERT_TRUE(code.save(codeFile));
  Report->PictureFolder = QString::fromStdString(Dir.path().string());
  S.DocTemplate = r.Template;
  auto d = EInvoice();
  d->SetQRCode1File(codeFile);
  d->SetNumerKSeF("5260250274-20260310-0100A0B1C2D3-4E");
  d->Towary().Items(0)->SetNazwa(1, "Projekt graficzny\nokładki i wnętrza\nz poprawkami");
  d->Towary().Items(0)->SetNazwa(2, "Grafikdesign\nUmschlag und Inhalt\nmit Korrekturen");
  d->SetUwagi("Towar odebrany osobiście\nBez zastrzeżeń");
  d->Stngs().SetBoolean("DokShowUwagiWord", true);
  d->SetJezyk(r.Jezyk);
  if (r.Euro) {
    d->SetWaluta("EUR");
    d->SetKurs(C("4.3"));
    d->SetTabelaWalut("045/A/NBP/2026");
    for (const char *s : {"DokCurrEnableConvert", "DokCurrConvertAll", "DokCurrencyInHeaders"})
      d->Stngs().SetBoolean(s, true);
  }
  const std::string text = Print(*d, std::string("slowa-") + r.What, true);
  EXPECT_TRUE(Reads(text, {"okładki i wnętrza", "z poprawkami", "Uwagi", "Bez zastrzeżeń"}));
  const auto words = pdfwords::Words(Pdf);
  EXPECT_TRUE(pdfwords::NoTextOverText(words));

  const double pt = 72 / 25.4;
  const TvrView *code1 = nullptr;
  int codePage = 0;
  for (int p = 0; p < Report->Pages().Count(); ++p)
    for (const auto &v : Report->Pages().Items(p)->Views())
      if (auto *c = dynamic_cast<const TvrPictureView *>(v.get()); c && !c->Picture.isNull()) {
        code1 = c;
        codePage = p + 1;
      }
  if (r.Template != 2) { // the third template prints no code
    ASSERT_NE(code1, nullptr);
    // The number, or its first part where a long label wraps it.
    std::vector<pdfwords::TWord> number;
    for (const pdfwords::TWord &w : words)
      if (w.Page == codePage && w.Text.starts_with("5260250274-20260310-"))
        number.push_back(w);
    ASSERT_EQ(number.size(), 1u);
    EXPECT_GE(number[0].Y0, (code1->Y + code1->Height) * pt - 0.5) << number[0];
    EXPECT_LE(number[0].Y1, (code1->Y + code1->Height + 6) * pt) << number[0];
  }
  for (const pdfwords::TWord &w : words)
    EXPECT_LE(w.Y1, (Report->Height - Report->Margin.bm) * pt) << w;
}

INSTANTIATE_TEST_SUITE_P(Layouts, PrintoutWords,
                         ::testing::Values(TLayoutRow{"wzor1", 0, false, 0},
                                           TLayoutRow{"wzor2", 1, false, 0},
                                           TLayoutRow{"bez_stopki", 2, false, 0},
                                           TLayoutRow{"wzor1_eur_depl", 0, true, 1},
                                           TLayoutRow{"wzor2_eur_depl", 1, true, 1}),
                         [](const ::testing::TestParamInfo<TLayoutRow> &i) {
                           return std::string(i.param.What);
                         });

// The remarks' caption stands on the page of their first line, right above
// it: remarks that fit a page move there with it, longer ones start under
// it on the page it stands on.
class RemarksPdf : public PrintoutPdf, public ::testing::WithParamInterface<std::pair<int, int>>
{
};

TEST_P(RemarksPdf, TheCaptionGoesWithTheirFirstLine)
{
  const auto [count, page] = GetParam();
  QStringList remarks;
  for (int i = 1; i <= count; ++i)
    remarks << QStringLiteral("Uwaga %1").arg(i, 3, 10, QLatin1Char('0'));
  auto d = EInvoice();
  d->SetUwagi(remarks.join(u'\n'));
  d->Stngs().SetBoolean("DokShowUwagiWord", true);
  Print(*d, "uwagi-" + std::to_string(count));
  const auto words = pdfwords::Words(Pdf);
  const auto caption = pdfwords::Find(words, "Uwagi:");
  const auto first = pdfwords::Find(words, "001");
  ASSERT_EQ(caption.size(), 1u);
  ASSERT_EQ(first.size(), 1u);
  EXPECT_EQ(caption[0].Page, page);
  EXPECT_EQ(first[0].Page, page);
  EXPECT_GT(first[0].Y0, caption[0].Y1);
  EXPECT_LT(first[0].Y0 - caption[0].Y1, 8) << "right under the caption";
  EXPECT_TRUE(pdfwords::NoTextOverText(words));
}

// Remarks, and the page their caption stands on.
INSTANTIATE_TEST_SUITE_P(Lengths, RemarksPdf,
                         ::testing::Values(std::pair{40, 2}, std::pair{160, 1}),
                         [](const ::testing::TestParamInfo<std::pair<int, int>> &i) {
                           return std::to_string(i.param.first);
                         });

} // namespace
