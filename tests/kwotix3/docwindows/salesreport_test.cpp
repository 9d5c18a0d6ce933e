// The sales summary from its dialog over stored documents on SQLite.
#include "kwotix3/core/appdbfixture.h"
#include "kwotix3/docwindows/salesreportcases.h"
#include "shell/applog.h"
#include "support/datefield.h"

#include <QDateTimeEdit>
#include <QLabel>
#include <QListWidget>

using namespace reporttest;
using namespace salesreport;

namespace {

// Runs the shared report fixture on the module's main connection, which ADManagerOnStartup has to
// open before SetUp checks it.
class SalesReportTest : public ReportDb<apptest::AppDbTest>
{
protected:
  void OpenDatabase() override { this->Module->ADManagerOnStartup(); }
  TDbConnection &Conn() override { return this->Module->MainADConnection; }
};

// The clock is passed in as 20 March 2026, so each expected default follows from that date. The
// second dialog gets a January clock to cover the step back over the year's end.
TEST_F(SalesReportTest, DialogStartsOnTheCurrentMonthWithEverythingSelected)
{
  TfrmRepSprzedaz d(nullptr, [] { return Now(); });
  EXPECT_EQ(d.windowTitle(), "Zestawienie sprzedaży");
  // The month box offers the month before the clock's, whereas the date fields below cover the
  // current month up to the clock's own time.
  EXPECT_EQ(d.cmbMonth->currentText(), "Luty");
  EXPECT_EQ(d.dtpFromDate->date(), QDate(2026, 3, 1));
  EXPECT_EQ(d.dtpToDate->dateTime().toString(Qt::ISODate), Now().toString(Qt::ISODate));
  EXPECT_TRUE(d.rdbCurrentMonth->isChecked());
  EXPECT_EQ(d.KontrahentID, -1);
  EXPECT_EQ(d.lbxDokTypes->selectedItems().size(), d.lbxDokTypes->count());
  EXPECT_EQ(d.lbxDokTypes->count(), 9);
  EXPECT_EQ(d.lbxLangs->selectedItems().size(), 7);
  d.show();
  // Reads the widgets afresh at each call, in the order month, from, to, their two labels,
  // country. The vectors below follow that order.
  const auto enabled = [&d] {
    return std::vector<bool>{d.cmbMonth->isEnabled(),  d.dtpFromDate->isEnabled(),
                             d.dtpToDate->isEnabled(), d.lblFromDate->isEnabled(),
                             d.lblToDate->isEnabled(), d.cmbCountry->isEnabled()};
  };
  EXPECT_EQ(enabled(), (std::vector<bool>{false, false, false, false, false, false}));
  kwtest::SaveScreenshot(&d, "frmrepsprzedaz-start");
  d.rdbMonth->click();
  EXPECT_EQ(enabled(), (std::vector<bool>{true, false, false, false, false, false}));
  d.rdbUserSelect->click();
  EXPECT_EQ(enabled(), (std::vector<bool>{false, true, true, true, true, false}));
  // The country box works independently of the choice of period: only the last flag changes.
  d.cbxCountry->click();
  EXPECT_EQ(enabled(), (std::vector<bool>{false, true, true, true, true, true}));
  d.reject();

  // In January the month offered is December.
  TfrmRepSprzedaz jan(nullptr, [] { return QDateTime(QDate(2026, 1, 10), QTime(8, 0)); });
  EXPECT_EQ(jan.cmbMonth->currentText(), "Grudzień");
}

// A period typed over the shown one is read as typed, each end keeping its
// time of day, which the statement relies on.
TEST_F(SalesReportTest, APeriodTypedOverTheShownOneIsReadAsTyped)
{
  TfrmRepSprzedaz d(nullptr, [] { return Now(); });
  d.show();
  // The date fields are disabled until this choice is made, so it comes before any typing.
  d.rdbUserSelect->click();
  const QTime from = d.dtpFromDate->time(), to = d.dtpToDate->time();
  kwtest::CheckTypedDates(d.dtpFromDate, "Od", [&d] { return d.dtpFromDate->date(); });
  kwtest::CheckTypedDates(d.dtpToDate, "Do", [&d] { return d.dtpToDate->date(); });
  EXPECT_EQ(d.dtpFromDate->time(), from);
  EXPECT_EQ(d.dtpToDate->time(), to);
  d.reject();
}

// One run covers documents that add up and one that cannot be opened. The broken one must not stop
// the report: it costs a single error box and its row is still printed.
TEST_F(SalesReportTest, RatesBillsForeignCurrencyAndAnUnreadableDocument)
{
  SeedMainCases(*Store, Conn());
  ASSERT_TRUE(RunSummary(*W, App->qDokument,
                         [](TfrmRepSprzedaz &d) { d.cbxDrukujStawke->setChecked(true); }));
  const std::string t = PrintedText("sales");
  KeepPagePicture("sales");
  ExpectMainSummary(t);
  // ASSERT rather than EXPECT, because the lines below index the first box.
  ASSERT_EQ(Boxes.Shown.size(), 1u);
  EXPECT_EQ(Boxes.Shown[0].Caption, "kwotix3.ReportCommon.OpenDok");
  EXPECT_EQ(Boxes.Shown[0].DlgType, TMsgDlgType::mtError);
  // Only the start is compared; the reason that follows the line break is left open.
  EXPECT_TRUE(Boxes.Shown[0].Msg.startsWith(
      "Wystąpił błąd podczas odczytywania dokumentu FV 9/2026. Treść błędu:\r\n"))
      << Boxes.Shown[0].Msg.toStdString();
}

TEST_F(SalesReportTest, BuyerCountryFilterListsAndCountsOnlyItsDocuments)
{
  // One line of 10.00 at 23 % each: 12.30 gross.
  const struct
  {
    const char *Numer, *CC, *Nip;
  } buyers[] = {{"K-PL", "PL", "6762000000"},
                {"K-DE", "DE", "DE123456789"},
                {"K-GR", "GR", "EL123456789"},
                {"K-US", "US", "987654321"},
                {"K-BRAK", "", "1234567890"}};
  // The buyers get consecutive days, 2 to 6 March, all inside the current month that the dialog
  // sums by default.
  int day = 2;
  // The document number doubles as the buyer's name, so one search per buyer tells whether the row
  // was printed.
  for (const auto &b : buyers)
    ASSERT_GT(StoreSalesDok(*Store, {501,
                                     b.Numer,
                                     "PLN",
                                     "0",
                                     {{"10.00", "0.23"}},
                                     {2026, 3, day++},
                                     b.Numer,
                                     b.CC,
                                     b.Nip}),
              0);
  // Filter 1 lists Poland and 2 any other given country. Filter 3 lists Poland together with
  // buyers without a country, 4 Germany and Greece, and 5 the United States. Each total is 12.30
  // times the documents listed, so three of them make 36.90.
  const struct
  {
    int Filter;
    std::vector<std::string> Listed;
    const char *Total;
  } cases[] = {{1, {"K-PL"}, "12,30 zł"},
               {2, {"K-DE", "K-GR", "K-US"}, "36,90 zł"},
               {3, {"K-PL", "K-BRAK"}, "24,60 zł"},
               {4, {"K-DE", "K-GR"}, "24,60 zł"},
               {5, {"K-US"}, "12,30 zł"}};
  // The same report window serves all five runs, so rows left over from an earlier run would show
  // up here as well.
  for (const auto &c : cases) {
    SCOPED_TRACE(c.Filter);
    ASSERT_TRUE(RunSummary(*W, App->qDokument, [&c](TfrmRepSprzedaz &d) {
      d.cbxCountry->setChecked(true);
      // Filter counts from 1, the combo box from 0.
      d.cmbCountry->setCurrentIndex(c.Filter - 1);
    }));
    const std::string t = PrintedText("country");
    // Only the part before the totals is searched for document numbers. Should the heading be
    // absent, find gives npos and substr keeps the whole text.
    const std::string rows = t.substr(0, t.find("Podsumowanie:"));
    for (const auto &b : buyers) {
      const bool listed = std::find(c.Listed.begin(), c.Listed.end(), b.Numer) != c.Listed.end();
      EXPECT_EQ(rows.find(b.Numer) != std::string::npos, listed) << b.Numer;
    }
    // Left-out documents add nothing to the turnover.
    EXPECT_TRUE(Reads(t, {"Razem w PLN", c.Total, "Razem", c.Total}));
  }
}

// The earlier document lies in the previous year, outside the default month, so it appears only if
// the period really opens backwards. The heading's end, 2028-12-14, is 1000 days after the test's
// clock, and the total is 12.30 + 24.60.
TEST_F(SalesReportTest, WholeHistoryStartsAtTheEarliestStoredDate)
{
  ASSERT_GT(
      StoreSalesDok(*Store, {501, "FV 7/2025", "PLN", "0", {{"10.00", "0.23"}}, {2025, 11, 3}}), 0);
  ASSERT_GT(
      StoreSalesDok(*Store, {501, "FV 1/2026", "PLN", "0", {{"20.00", "0.23"}}, {2026, 3, 2}}), 0);
  // The document query stands on some row from before.
  App->qDokument.Close();
  ASSERT_TRUE(
      RunSummary(*W, App->qDokument, [](TfrmRepSprzedaz &d) { d.rdbAll->setChecked(true); }));
  const std::string t = PrintedText("all");
  EXPECT_TRUE(Reads(t, {"Za okres od 2025-11-03 do 2028-12-14", "FV 7/2025", "FV 1/2026",
                        "Razem w PLN", "36,90 zł"}));
}

// A EUR document with rate 0 has no value in PLN. The text "#Brak kursu#" has to replace the
// converted amount in the row, in the currency totals and in the totals by rate.
TEST_F(SalesReportTest, ForeignDocumentWithoutARateSaysSoAndIsLogged)
{
  ASSERT_GT(
      StoreSalesDok(*Store, {501, "FV 3/2026", "EUR", "0", {{"100.00", "0.23"}}, {2026, 3, 4}}), 0);
  // Taken after storing, so that only lines logged by the summary itself are counted.
  const qsizetype before = AppLog().Lines().size();
  ASSERT_TRUE(RunSummary(*W, App->qDokument));
  const std::string t = PrintedText("norate");
  // Where a cell breaks the words over two lines, they are given as separate pieces, since other
  // columns' text may stand between them.
  EXPECT_TRUE(Reads(t, {"FV 3/2026", "123,00 €", "(#Brak", "kursu#)", "EUR", "123,00 €", "(#Brak",
                        "kursu#)", "Razem w PLN", "#Brak", "kursu#", "Według stawek VAT",
                        "#Brak kursu#", "Razem", "#Brak"}));
  // A missing rate must not turn into a converted amount of zero; the closing bracket limits the
  // search to converted amounts.
  EXPECT_EQ(t.find("0,00 zł)"), std::string::npos) << t;
  QStringList logged;
  for (qsizetype i = before; i < AppLog().Lines().size(); ++i)
    if (AppLog().Lines()[i].contains("FV 3/2026"))
      logged << AppLog().Lines()[i];
  // Once per run, although the document counts in several totals.
  EXPECT_EQ(logged.size(), 1) << logged.join('\n').toStdString();
}

TEST_F(SalesReportTest, OneContractorOnly)
{
  SeedMainCases(*Store, Conn());
  // Contractor 2 is the buyer of the EUR invoice; the other seeded documents belong to contractor
  // 1.
  ASSERT_TRUE(RunSummary(*W, App->qDokument, [](TfrmRepSprzedaz &d) { d.KontrahentID = 2; }));
  const std::string t = PrintedText("onebuyer");
  EXPECT_NE(t.find("FV 2/2026"), std::string::npos);
  EXPECT_EQ(t.find("FV 1/2026"), std::string::npos);
  EXPECT_EQ(t.find("R 1/2026"), std::string::npos);
}

} // namespace
