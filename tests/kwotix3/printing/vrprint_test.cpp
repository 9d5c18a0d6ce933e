/*
 * Follows a page list from typed text to printed sheets. The parser is tested alone first; the
 * other tests work with a six-page report and a QPrinter that writes a PDF into a temporary
 * directory, where pdfinfo and pdftotext read the result back. The printer is handed to the engine
 * by the fixture and taken back at the end, and a spy in the preview's place records what the
 * report asks of it. Bad lists and failed jobs throw, while an empty report or a missing printer
 * shows a message and returns false.
 */
#include "reportfixture.h"

#include "printing/ui/vrqprinter.h"
#include "printing/vrmeasure.h"
#include "printing/vrpagelist.h"
#include "support/scriptedmessages.h"
#include "support/testenv.h"

#include <QPageLayout>
#include <QPrinter>
#include <QRegularExpression>

#include <filesystem>
#include <regex>

namespace {

TEST(PageList, Table)
{
  struct Case
  {
    const char *text;
    QList<int> pages; // up to page 20
  };
  const Case good[] = {
      {"1,3-5", {1, 3, 4, 5}},
      {"2-2", {2}},
      {" 1, 2 ", {1, 2}},
      {"", {}},
      {"  ", {}},
      {"3,1,3", {3, 1, 3}},
      {"4-5,5", {4, 5, 5}},
      {"019", {19}},
      {"18-25", {18, 19, 20}},
  };
  for (const Case &c : good) {
    const TvrPageList l = TvrPageList::Parse(QString::fromUtf8(c.text));
    // Order and repeats are kept ("3,1,3" stays as it is), and a range is cut at the page count:
    // "18-25" gives 18, 19, 20.
    EXPECT_EQ(l.Numbers(20), c.pages) << c.text;
    // A blank list yields no numbers either, so All() is what tells it from a list that misses
    // every page.
    EXPECT_EQ(l.All(), c.pages.isEmpty()) << c.text;
  }
  // Each refusal names the part at fault.
  const std::pair<const char *, const char *> bad[] = {
      {"1,,2", "pusta pozycja"},
      {"1,", "pusta pozycja"},
      {"a", "„a” nie jest numerem strony"},
      {"3-", "„3-” nie jest zakresem"},
      {"-3", "„-3” nie jest zakresem"},
      {"1-2-3", "„1-2-3” nie jest zakresem"},
      {"5-3", "zakres „5-3” zaczyna się za swoim końcem"},
      {"+2", "„+2” nie jest numerem"},
      {"0", "„0” nie jest numerem"},
      {"0-2", "„0-2” nie jest zakresem"},
      {"99999999999", "nie jest numerem"},
  };
  for (const auto &[text, why] : bad) {
    try {
      TvrPageList::Parse(QString::fromUtf8(text));
      ADD_FAILURE() << text << " accepted";
    } catch (const EConvertError &e) {
      // The message opens with the whole list as typed and then gives the reason for the refusal.
      EXPECT_TRUE(e.Message().startsWith(
          QStringLiteral("Niepoprawna lista stron „%1”: ").arg(QString::fromUtf8(text))))
          << e.Message().toStdString();
      EXPECT_TRUE(e.Message().contains(QString::fromUtf8(why))) << e.Message().toStdString();
    }
  }
}

// Counts what the report asks of its preview.
struct PreviewSpy : TvrPreviewLink
{
  TvrReport *Report = nullptr;
  int Redraws = 0, PageSet = 0, Current = 0;
  double Scale = 0;
  QStringList Modes;
  void SetReport(TvrReport *r) override { Report = r; }
  int Page() const override { return Current; }
  void SetPage(int p) override
  {
    Current = p;
    ++PageSet;
  }
  void SetScale(double s) override { Scale = s; }
  TColor Color() const override { return 0x808080; }
  void PageWidthMode() override { Modes << "width"; }
  void OnePageMode() override { Modes << "one"; }
  void TwoPagesMode() override { Modes << "two"; }
  void RedrawAll() override { ++Redraws; }
};

class PrintTest : public ReportTest
{
protected:
  PrintTest()
  {
    // One record a page, each page saying its number.
    Report->Height = 100;
    Report->Width = 150;
    Report->Margin = TPageMargin{10, 10, 10, 10};
    Report->Title = QStringLiteral("Raport próbny");
    Report->setObjectName(QStringLiteral("vrReport1"));
    for (int i = 1; i <= 6; ++i)
      Source.Rows.append({{QStringLiteral("Nr"), QString::number(i)}});
    Report->Variables().Add(QStringLiteral("Nr"), QStringLiteral("ds"));
    // The band takes 60 of the 80 mm between the margins (100 - 2 * 10), so the six records make
    // six pages.
    Memo(Report->Bands().NewBand(btData, 60, true), QStringLiteral("Strona numer [Nr]"));
    Printer.setOutputFormat(QPrinter::PdfFormat);
    Printer.setOutputFileName(Pdf());
    vrUseQPrinter(&Printer);
  }
  ~PrintTest() override
  {
    // The engine was given the address of a member, so it is taken back before Printer is
    // destroyed.
    vrUseQPrinter(nullptr);
    // The resolution is read again so that later tests do not measure with that of the PDF
    // printer.
    vrReadPrinterDpi();
  }
  QString Pdf() const { return QString::fromStdString((Dir.path() / "out.pdf").string()); }
  int PdfPages() const
  {
    const auto r = kwtest::RunProcess({"pdfinfo", Pdf().toStdString()});
    const auto at = r.Output.find("Pages:");
    // stoi() skips the blanks after the six characters of "Pages:". Output without that word gives
    // -1, which cannot equal an expected page count.
    return at == std::string::npos ? -1 : std::stoi(r.Output.substr(at + 6));
  }
  QString PdfText() const
  {
    return QString::fromStdString(
        kwtest::RunProcess({"pdftotext", "-layout", Pdf().toStdString(), "-"}).Output);
  }
  // The page numbers printed, in order.
  QStringList PrintedNumbers() const
  {
    QStringList out;
    static const QRegularExpression re(QStringLiteral("Strona numer (\\d+)"));
    for (auto it = re.globalMatch(PdfText()); it.hasNext();)
      out << it.next().captured(1);
    return out;
  }

  kwtest::TempDir Dir;
  ListSource Source{&Owner};
  QPrinter Printer{QPrinter::HighResolution};
  kwtest::ScriptedMessages Boxes;
};

TEST_F(PrintTest, PageListsReachThePaper)
{
  Report->PrepareReport();
  ASSERT_EQ(Report->Pages().Count(), 6);
  struct Case
  {
    const char *list;
    QStringList printed;
  };
  const Case cases[] = {
      {"1,3-5", {"1", "3", "4", "5"}},
      {"", {"1", "2", "3", "4", "5", "6"}},
      {"2-2", {"2"}},
      {"6,1", {"1", "6"}}, // pages go out in their own order
      {"5-9", {"5", "6"}},
  };
  for (const Case &c : cases) {
    // The file of the previous case has to go, or a job that writes nothing could pass on the old
    // PDF.
    std::filesystem::remove(Pdf().toStdString());
    EXPECT_TRUE(Report->PrintReport(QString::fromUtf8(c.list), 1)) << c.list;
    EXPECT_EQ(PdfPages(), c.printed.size()) << c.list; // no blank sheet
    // The job walks the report's pages and takes those on the list, so "6,1" prints 1 before 6
    // although the parser keeps the typed order, and "5-9" prints just 5 and 6.
    EXPECT_EQ(PrintedNumbers(), c.printed) << c.list;
    EXPECT_FALSE(Report->Printing);
    EXPECT_FALSE(Report->Drawing);
  }
  EXPECT_TRUE(Boxes.Shown.empty());
}

TEST_F(PrintTest, JobSettingsAndLog)
{
  Report->PrepareReport();
  QStringList log;
  Report->OnLogInfo = [&](const QString &sender, const QString &text) {
    log << sender + QStringLiteral(": ") + text;
  };
  QStringList events;
  Report->BeforePrint = [&](TvrReport *r) {
    // The flag is written as a number, so "before 1" shows that Printing is already set when this
    // handler runs.
    events << QStringLiteral("before %1").arg(r->Printing);
  };
  Report->AfterPrint = [&](TvrReport *) { events << QStringLiteral("after"); };
  PreviewSpy preview;
  Report->SetPreview(&preview);
  const int drawingDpi = vrEngine().DrawingDpi;
  ASSERT_TRUE(Report->PrintReport(QStringLiteral("2"), 3));
  EXPECT_EQ(Printer.copyCount(), 3);
  EXPECT_EQ(Printer.docName(), u"Raport próbny");
  EXPECT_EQ(events, QStringList({"before 1", "after"}));
  // One redraw for the whole job, not one for each of the three copies.
  EXPECT_EQ(preview.Redraws, 1);
  ASSERT_GE(log.size(), 17);
  const QString dpi = QString::number(Printer.resolution());
  EXPECT_EQ(log.mid(0, 6),
            QStringList({"vrReport1: Drukowanie rozpoczęte.",
                         "vrReport1: Printer.Title=Raport próbny", "vrReport1: FPages.Count=6",
                         "vrReport1: FPrinterDPI=" + dpi, "vrReport1: FPrinterDPIy=" + dpi,
                         QStringLiteral("vrReport1: DrawingDPI=%1").arg(drawingDpi)}));
  QStringList names;
  for (int i = 6; i < 16; ++i)
    names << log[i].section(u' ', 1).section(u'=', 0, 0);
  EXPECT_EQ(names, QStringList({"HORZRES", "VERTRES", "LOGPIXELSX", "LOGPIXELSY", "PHYSICALWIDTH",
                                "PHYSICALHEIGHT", "PHYSICALOFFSETX", "PHYSICALOFFSETY", "HORZSIZE",
                                "VERTSIZE"}));
  EXPECT_EQ(log[8], "vrReport1: LOGPIXELSX=" + dpi);
  // A4 is the QPrinter default: 210 mm across (to a point) at the printer's resolution.
  ASSERT_TRUE(log[10].startsWith(u"vrReport1: PHYSICALWIDTH="));
  // The tolerance is one point in printer dots: at 1200 dpi, 9921 dots give or take 16.7.
  EXPECT_NEAR(log[10].section(u'=', 1).toDouble(), 210 / 25.4 * Printer.resolution(),
              Printer.resolution() / 72.0);
  // The log counts pages from 0, so page 2 of the list appears as 1.
  EXPECT_EQ(log[16], u"TvrPages: Printing, PageNo=1");

  // Fewer than one copy prints one.
  ASSERT_TRUE(Report->PrintReport(QString(), 0));
  EXPECT_EQ(Printer.copyCount(), 1);
  // The report outlives the local spy and has to be detached before the spy goes out of scope.
  Report->SetPreview(nullptr);
  EXPECT_EQ(preview.Report, nullptr);
}

TEST_F(PrintTest, MillimetresCountFromThePapersEdge)
{
  // Counted from the printable area, these margins would push the text to 35.4 mm, about 100 pt.
  Printer.setPageMargins(QMarginsF(25, 25, 25, 25), QPageLayout::Millimeter);
  Report->PrepareReport();
  ASSERT_TRUE(Report->PrintReport(QStringLiteral("1"), 1));
  EXPECT_FALSE(Printer.fullPage()); // the printer's own setting comes back
  // The text starts at the left margin (10 mm) plus the frame gap (0.4 mm):
  // 29.5 pt from the paper's edge, whatever margins the printer has.
  const std::string box =
      kwtest::RunProcess({"pdftotext", "-bbox", Pdf().toStdString(), "-"}).Output;
  static const std::regex word(R"re(<word xMin="([0-9.]+)" yMin="([0-9.]+)"[^>]*>Strona</word>)re");
  std::smatch m;
  ASSERT_TRUE(std::regex_search(box, m, word)) << box;
  EXPECT_NEAR(std::stod(m[1]), 10.4 / 25.4 * 72, 1.0);
  // The height is only bounded: 20 mm is 56.7 pt, and a shift by the printer's 25 mm margin would
  // go well past it.
  EXPECT_LT(std::stod(m[2]), 20 / 25.4 * 72);
}

TEST_F(PrintTest, InputErrorsSendNothing)
{
  Report->PrepareReport();
  // "7-9" is well formed but names none of the six pages, and is refused like the malformed lists.
  for (const char *list : {"a", "1,,2", "3-", "5-3", "7-9", "0"}) {
    EXPECT_THROW(Report->PrintReport(QString::fromUtf8(list), 1), EConvertError) << list;
    // The list is checked before the job begins, so not even an empty file may appear.
    EXPECT_FALSE(std::filesystem::exists(Pdf().toStdString())) << list;
    EXPECT_FALSE(Report->Printing);
  }
  try {
    // The loop above already demands that this list throws; here only the wording is compared.
    Report->PrintReport(QStringLiteral("7-9"), 1);
  } catch (const EConvertError &e) {
    EXPECT_EQ(e.Message(), u"Lista stron „7-9” nie wskazuje żadnej strony raportu (liczba "
                           u"stron: 6).");
  }
}

TEST_F(PrintTest, NothingToPrintIsSaid)
{
  // No pages prepared yet.
  EXPECT_FALSE(Report->PrintReport(QString(), 1));
  // No printer at all.
  Report->PrepareReport();
  vrUseQPrinter(nullptr);
  EXPECT_FALSE(Report->PrintReport(QString(), 1));
  // Each of the two calls shows one message, in the order of the calls.
  ASSERT_EQ(Boxes.Shown.size(), 2u);
  EXPECT_EQ(Boxes.Shown[0].Msg, u"Raport nie zawiera stron do wydrukowania.");
  EXPECT_EQ(Boxes.Shown[1].Msg, u"Nie zainstalowano żadnej drukarki.");
  EXPECT_FALSE(std::filesystem::exists(Pdf().toStdString()));
}

TEST_F(PrintTest, AFailedJobIsReported)
{
  Report->PrepareReport();
  PreviewSpy preview;
  Report->SetPreview(&preview);
  // The directory does not exist, so the printer cannot open its file and the job fails at the
  // start.
  Printer.setOutputFileName(QString::fromStdString((Dir.path() / "no/such/dir/x.pdf").string()));
  try {
    Report->PrintReport(QString(), 1);
    FAIL() << "no error";
  } catch (const EReportError &e) {
    EXPECT_TRUE(e.Message().startsWith(
        u"Wystąpił błąd podczas drukowania dokumentu. Treść błędu: \r\nNie można rozpocząć"))
        << e.Message().toStdString();
  }
  // Both flags have to fall on the error path as well: the preview keeps its old picture for as
  // long as Printing is set.
  EXPECT_FALSE(Report->Printing);
  EXPECT_FALSE(Report->Drawing);
  EXPECT_EQ(preview.Redraws, 1);
  Report->SetPreview(nullptr);
}

TEST_F(PrintTest, AttachingAPreviewAppliesTheInitialZoom)
{
  const std::pair<TvrPreviewZoom, QStringList> cases[] = {
      {pzPageWidth, {"width"}}, {pzOnePage, {"one"}}, {pzTwoPages, {"two"}}};
  for (const auto &[zoom, modes] : cases) {
    PreviewSpy p;
    Report->InitialZoom = zoom;
    Report->SetPreview(&p);
    // Attaching asks for exactly one zoom mode, the one that matches InitialZoom.
    EXPECT_EQ(p.Modes, modes);
    EXPECT_EQ(p.Report, Report);
    Report->SetPreview(nullptr);
  }
  PreviewSpy p;
  // Starting from 3 makes sure that the 1.0 below was set by attaching.
  p.Scale = 3;
  Report->InitialZoom = pzDefault;
  Report->SetPreview(&p);
  EXPECT_EQ(p.Scale, 1.0);
  // Showing keeps the preview's page.
  p.Current = 4;
  Report->ShowReport();
  EXPECT_EQ(p.Current, 4);
  // The count covers attaching and showing together, so the two cause a single redraw.
  EXPECT_EQ(p.Redraws, 1);
  Report->SetPreview(nullptr);
}

} // namespace
