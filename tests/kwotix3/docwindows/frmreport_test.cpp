// The report window and the unpaid-documents report on a SQLite database.
#include "kwotix3/core/appdbfixture.h"
#include "kwotix3/docwindows/reportdbfixture.h"
#include "printing/ui/vrpreview.h"
#include "shell/shelllinks.h"
#include "support/queuedsteps.h"

#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QTimer>

using namespace reporttest;

namespace {

// Gives the report fixture the application's own database: the module opens it at startup, and the
// same connection serves the seeded rows and the report.
class ReportWindowTest : public ReportDb<apptest::AppDbTest>
{
protected:
  void OpenDatabase() override { this->Module->ADManagerOnStartup(); }
  TDbConnection &Conn() override { return this->Module->MainADConnection; }

  // One contractor with enough unpaid documents for two pages.
  void SeedLongList()
  {
    AddKontrahent(1, "Alfa", "Długa 1", "111", "");
    // 90 rows overflow the first page, which is nearly full at 55, and still end on the second.
    // The due date lies after the test's day, so no row is marked overdue.
    for (int i = 1; i <= 90; ++i)
      AddRow(i, 501, QStringLiteral("FV %1/2026").arg(i), 1, "PLN", "10.00", "10.00",
             QDate(2026, 3, 2), QDate(2026, 3, 30));
  }
};

TEST_F(ReportWindowTest, UnpaidDocumentsByContractorWithTheirSums)
{
  AddKontrahent(1, "Alfa Sp. z o.o.", "Polna 1, Kraków", "6762000000", "12 300 00 00");
  AddKontrahent(2, "Beta GmbH", "Hauptstr. 5, Berlin", "DE123456789", "+49 30 1");
  // Today is 2026-03-20: due yesterday is overdue, due today is not.
  AddRow(11, 501, "FV 1/2026", 1, "PLN", "123.00", "123.00", {2026, 3, 2}, {2026, 3, 19});
  // The first amount is the document's sum, the second what is left to pay: here 20.00 of 50.00 is
  // still open.
  AddRow(12, 501, "FV 2/2026", 1, "PLN", "50.00", "20.00", {2026, 3, 5}, {2026, 3, 20});
  AddRow(13, 502, "FV 3/2026", 2, "EUR", "100.00", "100.00", {2026, 3, 6}, {2026, 3, 25});
  AddRow(14, 501, "FV 4/2026", 2, "PLN", "10.00", "5.00", {2026, 3, 7}, {2026, 3, 25});
  // Paid: not listed.
  AddRow(15, 501, "FV 5/2026", 1, "PLN", "70.00", "0.00", {2026, 3, 8}, {2026, 3, 10});
  // The contractor of this one is gone.
  AddRow(16, 20, "R 1/2026", 99, "PLN", "7.00", "7.00", {2026, 3, 9}, {2026, 3, 25});

  // Sums are kept apart by currency and never converted. In PLN the documents make 123 + 50 + 10 +
  // 7 = 190 with 123 + 20 + 5 + 7 = 155 open, and the 100 EUR stand on their own line. The missing
  // contractor counts too, which gives 3 contractors and 5 documents.
  ASSERT_TRUE(PrepareUnpaidReport(*W, Conn()));
  const std::string t = PrintedText("unpaid");
  KeepPagePicture("unpaid");
  EXPECT_TRUE(Reads(t, {"Niezapłacone dokumenty",
                        "ID",
                        "Nazwa",
                        "Adres",
                        "NIP",
                        "Telefon",
                        "1",
                        "Alfa Sp. z o.o.",
                        "Polna 1, Kraków",
                        "6762000000",
                        "12 300 00 00",
                        "Typ dokumentu",
                        "Numer",
                        "Data",
                        "Suma",
                        "Pozostało do",
                        "Termin",
                        "Poza",
                        "wystawienia",
                        "zapłaty",
                        "terminem",
                        "FV 1/2026",
                        "2026-03-02",
                        "123,00 zł",
                        "123,00 zł",
                        "2026-03-19",
                        "×",
                        "FV 2/2026",
                        "2026-03-05",
                        "50,00 zł",
                        "20,00 zł",
                        "2026-03-20",
                        "Razem:",
                        "173,00 zł",
                        "143,00 zł",
                        "2",
                        "Beta GmbH",
                        "DE123456789",
                        "FV 3/2026",
                        "100,00 €",
                        "100,00 €",
                        "FV 4/2026",
                        "10,00 zł",
                        "5,00 zł",
                        "Razem:",
                        "100,00 €",
                        "100,00 €",
                        "10,00 zł",
                        "5,00 zł",
                        "R 1/2026",
                        "7,00 zł",
                        "Razem:",
                        "7,00 zł",
                        "7,00 zł",
                        "Podsumowanie:",
                        "Ilość kontrahentów:",
                        "3",
                        "Ilość dokumentów:",
                        "5",
                        "Wartość zakupionych towarów:",
                        "190,00 zł",
                        "100,00 €",
                        "Suma nieuregulowanych należności:",
                        "155,00 zł",
                        "100,00 €"}));
  EXPECT_EQ(t.find("FV 5/2026"), std::string::npos);
  // One mark only: the document due yesterday.
  size_t marks = 0;
  // The mark takes more than one byte in UTF-8; going on from at + 1 lands inside it, where no
  // match can begin, so each mark is counted once.
  for (size_t at = t.find("×"); at != std::string::npos; at = t.find("×", at + 1))
    ++marks;
  EXPECT_EQ(marks, 1u);
  // The row of the missing contractor: no identity printed above it.
  const size_t gone = t.find("R 1/2026");
  // "Telefon" is the last column heading of a contractor's block, so the last one before the
  // number opens the block of this document. What lies between would hold the identity: neither
  // the id 99 nor the name of the contractor printed before may appear.
  const size_t block = t.rfind("Telefon", gone);
  ASSERT_NE(block, std::string::npos);
  EXPECT_EQ(t.substr(block, gone - block).find("99"), std::string::npos);
  EXPECT_EQ(t.substr(block, gone - block).find("Beta"), std::string::npos);
}

TEST_F(ReportWindowTest, TheSummaryCaptionGoesWithItsFirstLine)
{
  // 55 documents end the first page where only the caption would fit.
  AddKontrahent(1, "Alfa", "Długa 1", "111", "");
  for (int i = 1; i <= 55; ++i)
    AddRow(i, 501, QStringLiteral("FV %1/2026").arg(i), 1, "PLN", "10.00", "10.00",
           QDate(2026, 3, 2), QDate(2026, 3, 30));
  ASSERT_TRUE(PrepareUnpaidReport(*W, Conn()));
  PrintedText("unpaid-55");
  // The words are read from the PDF that PrintedText has just written, so the print has to come
  // first.
  const auto words = pdfwords::Words(Pdf);
  const auto caption = pdfwords::Find(words, "Podsumowanie:");
  const auto first = pdfwords::Find(words, "kontrahentów:");
  ASSERT_EQ(caption.size(), 1u);
  ASSERT_EQ(first.size(), 1u);
  EXPECT_EQ(caption[0].Page, first[0].Page);
  // Y grows down the page: the line's top edge lies below the caption's bottom edge, so the
  // caption stands above its line and not beside it.
  EXPECT_GT(first[0].Y0, caption[0].Y1);
}

TEST_F(ReportWindowTest, FrameTimeFromPageTwoFooterAndTitle)
{
  SeedLongList();
  ASSERT_TRUE(PrepareUnpaidReport(*W, Conn()));
  ASSERT_EQ(W->vrReport1->Pages().Count(), 2);
  PrintedText("frame");
  // Reads single pages of the PDF printed above, because the time of the run belongs on page two
  // but not on page one, which the joined text could not show.
  const std::string p1 = Text(1), p2 = Text(2);
  const std::string footer =
      "Raport wygenerowany programem Kwotix 3 - " + HomePageUrl().toStdString();
  EXPECT_TRUE(Reads(p1, {"Niezapłacone dokumenty", "FV 1/2026", footer, "Strona 1"}));
  EXPECT_EQ(p1.find("2026-03-20 10:30:15"), std::string::npos) << p1;
  EXPECT_TRUE(Reads(p2, {"Niezapłacone dokumenty", "2026-03-20 10:30:15", "FV 90/2026",
                         "Podsumowanie:", footer, "Strona 2"}));

  W->show();
  W->actViewTwoPages->trigger();
  // Lets the window handle its pending layout and paint events before the picture is taken.
  QApplication::processEvents();
  kwtest::SaveScreenshot(W.get(), "report-window-two-pages");
}

TEST_F(ReportWindowTest, StockShortagesHaveOnlyTheirTitle)
{
  // Kind and row count are set before PrepareReport, which is called directly here. Even with no
  // rows the report must succeed and give one page with its title and page number.
  ReportKind = 1;
  ReportRowCount = 0;
  ASSERT_TRUE(W->PrepareReport());
  ASSERT_EQ(W->vrReport1->Pages().Count(), 1);
  const std::string t = PrintedText("kind1");
  EXPECT_TRUE(Reads(t, {"Braki w magazynie", "Strona 1"}));
  EXPECT_EQ(t.find("10:30:15"), std::string::npos);
}

TEST_F(ReportWindowTest, CancelStopsQuietlyAndClosesTheProgressWindow)
{
  kwtest::QueuedSteps queued; // the steps for its dialogs go with the test
  SeedLongList();
  // Queued beforehand because the next call returns only when the report is finished or stopped;
  // the click has to happen while it runs.
  queued.Queue([] { FrmProgress().btnCancel->click(); });
  // A cancelled report returns false like a failed one, but without a message box.
  EXPECT_FALSE(PrepareUnpaidReport(*W, Conn()));
  EXPECT_FALSE(FrmProgress().isVisible());
  EXPECT_TRUE(Boxes.Shown.empty());
  // Shown again, it starts afresh and runs to the end.
  ASSERT_TRUE(PrepareUnpaidReport(*W, Conn()));
  // Two full pages show that nothing of the cancelled run, neither its stop request nor its
  // partial pages, carries over.
  EXPECT_EQ(W->vrReport1->Pages().Count(), 2);
  EXPECT_FALSE(FrmProgress().isVisible());
}

TEST_F(ReportWindowTest, PagingZoomAndBounds)
{
  SeedLongList();
  ASSERT_TRUE(PrepareUnpaidReport(*W, Conn()));
  W->show();
  QApplication::processEvents();
  const QRect screen = W->screen()->geometry();
  // A quarter of the screen from the left and at least half of it wide: on a 1920 pixel screen the
  // window starts at 480 and is 959 or more wide. The one pixel less allows for rounding.
  EXPECT_EQ(W->geometry().topLeft(), QPoint(screen.width() / 4, 30));
  EXPECT_EQ(W->frameGeometry().width() >= screen.width() / 2 - 1, true);

  struct Case
  {
    QAction *Action;
    QString Caption;
    double Scale;
  };
  for (const Case &c : {Case{W->actView50, "50 %", 0.5}, Case{W->actView75, "75 %", 0.75},
                        Case{W->actView100, "100 %", 1}, Case{W->actView150, "150 %", 1.5},
                        Case{W->actView200, "200 %", 2}}) {
    EXPECT_EQ(c.Action->text(), c.Caption);
    c.Action->trigger();
    EXPECT_DOUBLE_EQ(W->vrPreview1->Scale(), c.Scale) << c.Caption.toStdString();
  }
  W->actViewOnePage->trigger();
  EXPECT_EQ(W->vrPreview1->Mode(), mdOnePage);
  W->actViewPageWidth->trigger();
  EXPECT_EQ(W->vrPreview1->Mode(), mdPageWidth);
  EXPECT_EQ(W->actViewTwoPages->text(), "Dwie strony");

  // On the first of two pages there is nothing to go back to; after one step forward the two
  // actions swap their states.
  EXPECT_FALSE(W->actViewPrevPage->isEnabled());
  EXPECT_EQ(W->edtPageNo->text(), "1");
  W->actViewNextPage->trigger();
  EXPECT_EQ(W->edtPageNo->text(), "2");
  EXPECT_FALSE(W->actViewNextPage->isEnabled());
  EXPECT_TRUE(W->actViewPrevPage->isEnabled());

  // Moved and closed: shown again where it was left.
  W->setGeometry(100, 120, 500, 400);
  W->reject();
  W->show();
  QApplication::processEvents();
  EXPECT_EQ(W->geometry(), QRect(100, 120, 500, 400));
  W->reject();
}

} // namespace
