// Texts too long for the room a page gives: they go on over the next pages,
// cut between their lines, under each page's header, footer and repeated
// table header; nothing is drawn past the foot of a page.

#include "pdfwords.h"
#include "printing/ui/vrqprinter.h"
#include "printing/vrmeasure.h"
#include "reportfixture.h"
#include "support/screenshot.h"

#include <QImage>
#include <QPainter>
#include <QPrinter>

namespace {

QStringList Numbered(const QString &prefix, int n)
{
  QStringList lines;
  for (int i = 1; i <= n; ++i)
    lines << QStringLiteral("%1 %2").arg(prefix).arg(i, 3, 10, QLatin1Char('0'));
  return lines;
}

class CutTest : public ReportTest
{
protected:
  CutTest()
  {
    Report->Height = 100;
    Report->Margin = TPageMargin{10, 10, 10, 10};
  }
  // Draws every page as the preview does, so that each copy lays its text
  // out; gives the drawn lines of the copies placed by a band, page by page.
  QList<QStringList> DrawnLines(const TvrBand *b, double x = -1)
  {
    QList<QStringList> pages;
    QImage img(800, 1000, QImage::Format_RGB32);
    for (int p = 0; p < Report->Pages().Count(); ++p) {
      QPainter painter(&img);
      Report->PrintOnCanvas(&painter, p, 96);
      QStringList lines;
      for (const auto &v : Report->Pages().Items(p)->Views()) {
        auto *m = dynamic_cast<const TvrMemoView *>(v.get());
        if (!m || v->Parent() != b || (x >= 0 && std::abs(v->X - x) > 1e-9))
          continue;
        EXPECT_EQ(m->LinesDrawn(), m->Memo1.size()) << "page " << p + 1 << ": lines not drawn";
        for (const QString &l : m->Memo1) {
          bool mark;
          int w;
          lines << TvrMemoView::DecodeLine(l, mark, w);
        }
      }
      pages << lines;
    }
    return pages;
  }
  // Every placed copy ends above the page's bottom margin.
  void ExpectInsidePages()
  {
    for (int p = 0; p < Report->Pages().Count(); ++p)
      for (const auto &v : Report->Pages().Items(p)->Views())
        EXPECT_LE(v->Y + v->Height, Report->Height - Report->Margin.bm + 1e-6)
            << "page " << p + 1 << " band " << Report->Bands().IndexOf(v->Parent());
  }
  int CopiesOf(const TvrBand *b, int page)
  {
    int n = 0;
    for (const auto &v : Report->Pages().Items(page)->Views())
      n += v->Parent() == b;
    return n;
  }
};

TEST_F(CutTest, ALongRowGoesOnUnderTheRepeatedHeaderOfEveryPage)
{
  TvrBand *head = Report->Bands().NewBand(btPageHeader, 6, false);
  head->OnFirstPage = true;
  Memo(head, QStringLiteral("Strona [_page]"), 0, 0, 100, 5);
  TvrBand *foot = Report->Bands().NewBand(btPageFooter, 6, false);
  Memo(foot, QStringLiteral("Stopka"), 0, 0, 100, 5);
  Memo(Report->Bands().NewBand(btNone, 20, true), QStringLiteral("Przed tabelą"));
  TvrBand *th = Report->Bands().NewBand(btDataHeader, 6, false);
  th->BandRepeatHeader = true;
  Memo(th, QStringLiteral("Lp"), 0, 0, 10, 6);
  Memo(th, QStringLiteral("Opis"), 10, 0, 90, 6);

  ListSource src(&Owner);
  const QStringList longText = Numbered(QStringLiteral("Wiersz"), 60);
  src.Rows = {{{"Lp", "1"}, {"T", "Krótki opis"}},
              {{"Lp", "2"}, {"T", longText.join(u'\n')}},
              {{"Lp", "3"}, {"T", "Po długim"}}};
  Report->Variables().Add(QStringLiteral("Lp"), QStringLiteral("ds"));
  Report->Variables().Add(QStringLiteral("T"), QStringLiteral("ds"));
  TvrBand *row = Report->Bands().NewBand(btData, 0, true);
  TvrMemoView *lp = Memo(row, QStringLiteral("[Lp]"), 0, 0, 10, 3);
  lp->FrameEdges = feAll;
  lp->VAlign = vaCenter;
  Memo(row, QStringLiteral("[T]"), 10, 0, 90, 3)->FrameEdges = feAll;
  TvrBand *end = Report->Bands().NewBand(btReportSummary, 0, false);
  Memo(end, QStringLiteral("Koniec"), 0, 0, 100, 0);

  Report->PrepareReport();
  ASSERT_GE(Report->Pages().Count(), 4);
  ExpectInsidePages();

  // Every line once, in order; the long row starts on the first page, in
  // the room the first row left.
  const QList<QStringList> pages = DrawnLines(row, 20);
  QStringList all;
  for (const QStringList &p : pages)
    all << p;
  EXPECT_EQ(all, QStringList{"Krótki opis"} + longText + QStringList{"Po długim"});
  EXPECT_TRUE(pages[0].contains("Wiersz 001")) << pages[0].join(u'|').toStdString();

  for (int p = 0; p < Report->Pages().Count(); ++p) {
    EXPECT_EQ(CopiesOf(head, p), 1) << "page " << p + 1;
    EXPECT_EQ(CopiesOf(foot, p), 1) << "page " << p + 1;
    if (p > 0) {
      EXPECT_EQ(CopiesOf(th, p), 2) << "page " << p + 1 << ": the table header again";
    }
    // The row's cells stand side by side on every page it reaches, their
    // frames as tall as each other.
    std::vector<const TvrView *> cells;
    for (const auto &v : Report->Pages().Items(p)->Views())
      if (v->Parent() == row)
        cells.push_back(v.get());
    ASSERT_EQ(cells.size() % 2, 0u) << "page " << p + 1;
    for (size_t i = 0; i < cells.size(); i += 2) {
      EXPECT_DOUBLE_EQ(cells[i]->Y, cells[i + 1]->Y);
      EXPECT_DOUBLE_EQ(cells[i]->Height, cells[i + 1]->Height);
    }
  }
  // The Lp of the long row is printed once, on the page its row starts.
  QStringList lps;
  for (const QStringList &p : DrawnLines(row, 10))
    lps << p;
  EXPECT_EQ(lps, QStringList({"1", "2", "3"}));

  // What follows the row comes after its last line.
  const TvrPage *last = Report->Pages().Items(Report->Pages().Count() - 1);
  const TvrView *koniec = nullptr;
  double rowBottom = 0;
  for (const auto &v : last->Views()) {
    if (v->Parent() == row)
      rowBottom = std::max(rowBottom, v->Y + v->Height);
    if (v->Parent() == end)
      koniec = v.get();
  }
  ASSERT_NE(koniec, nullptr);
  EXPECT_GE(koniec->Y, rowBottom - 1e-9);
}

TEST_F(CutTest, WhatIsNoTextGoesWholeAndWhatCannotFitStillFails)
{
  // A picture under a long text in one band is not cut: it goes whole to the
  // page after the text's last line.
  TvrBand *b = Report->Bands().NewBand(btNone, 0, false);
  const QStringList text = Numbered(QStringLiteral("Uwaga"), 30);
  TvrMemoView *m = Memo(b, text.join(u'\n'), 0, 0, 100, 0);
  TvrPictureView *pic = b->Views().NewPicture(0, 0, 30, 30, false, m);
  pic->KeepRatio = false;
  pic->Picture = QImage(10, 10, QImage::Format_RGB32);
  Report->PrepareReport();
  ExpectInsidePages();
  QStringList all;
  for (const QStringList &p : DrawnLines(b))
    all << p;
  EXPECT_EQ(all, text);
  int pictures = 0;
  for (int p = 0; p < Report->Pages().Count(); ++p)
    for (const auto &v : Report->Pages().Items(p)->Views())
      if (auto *copy = dynamic_cast<const TvrPictureView *>(v.get())) {
        ++pictures;
        EXPECT_DOUBLE_EQ(copy->Height, 30);
      }
  EXPECT_EQ(pictures, 1);

  // A picture taller than a page cannot be placed, however its text goes on.
  Report->Bands().Clear();
  b = Report->Bands().NewBand(btNone, 0, true);
  pic = b->Views().NewPicture(0, 10, 30, 85, false);
  pic->KeepRatio = false;
  pic->Picture = QImage(10, 10, QImage::Format_RGB32);
  Memo(b, text.join(u'\n'), 40, 0, 60, 0);
  try {
    Report->PrepareReport();
    ADD_FAILURE() << "no error";
  } catch (const EReportError &e) {
    EXPECT_EQ(e.Message(), u"Cannot build band. Band is too big.");
  }
}

// A band taller than any page whose texts fit in fewer lines than a page
// holds has nothing to cut between lines: it fails as any band too big
// does, whatever makes it tall, and places nothing past a page's foot.
TEST_F(CutTest, ABandTallerThanAPageHoldingOneLineIsTooBig)
{
  const struct
  {
    const char *Name;
    double BandHeight;
    bool BandStretches;
    double MemoHeight;
    bool MemoStretches, AutoSize;
  } cases[] = {
      {"a stretched band", 150, true, 8, true, false},
      {"a memo sized to its box", 0, false, 150, false, true},
      {"a memo sized to its box in a stretched band", 0, true, 150, true, true},
      {"a memo sized to its box under a line", 0, false, 150, false, true},
      {"a memo of a fixed height", 0, false, 150, false, false},
      {"a memo of a fixed height in a stretched band", 0, true, 150, false, false},
  };
  for (bool after : {false, true})
    for (const auto &c : cases) {
      SCOPED_TRACE(std::string(c.Name) + (after ? ", after a band" : ""));
      Report->Bands().Clear();
      if (after)
        Memo(Report->Bands().NewBand(btNone, 0, true), QStringLiteral("Tytuł"), 0, 0, 100, 8);
      TvrBand *b = Report->Bands().NewBand(btNone, c.BandHeight, c.BandStretches);
      double y = 0;
      if (&c == &cases[3]) {
        Memo(b, QStringLiteral("Nagłówek"), 0, 0, 100, 6);
        y = 6;
      }
      TvrMemoView *m = Memo(b, QStringLiteral("Jedna linia"), 0, y, 100, c.MemoHeight);
      m->Stretcheable = c.MemoStretches;
      m->AutoSize = c.AutoSize;
      try {
        Report->PrepareReport();
        ADD_FAILURE() << "no error: " << Dump().join(u'|').toStdString();
        ExpectInsidePages();
      } catch (const EReportError &e) {
        EXPECT_EQ(e.Message(), u"Cannot build band. Band is too big.");
      }
    }
}

// One line of the report font with the gaps a memo leaves.
double LineHeight()
{
  const TvrMemoView probe(nullptr);
  return vrPrnPxToMm(TvrMeasure(probe.Font, 0).HeightPx()) * probe.LineSpacing;
}

TEST_F(CutTest, ARecordPlacedAgainIsCutWhenItsPageGivesLessRoom)
{
  // Stamped records are placed again as they were: a record that filled
  // its page is cut once a taller page header leaves less room.
  ListSource src(&Owner);
  src.Dataset->OnRecordStamp = [&](TvrDataset *) { return TvrStamp{1, quint64(src.Row + 1)}; };
  const int n = int((80 - 1 * LineHeight() - 0.8 - 0.8) / LineHeight());
  const QStringList text = Numbered(QStringLiteral("Linia"), n);
  src.Rows = {{{"T", "pierwszy"}}, {{"T", text.join(u'\n')}}};
  Report->Variables().Add(QStringLiteral("T"), QStringLiteral("ds"));
  Report->Variables().Add(QStringLiteral("Head"));
  TvrBand *head = Report->Bands().NewBand(btPageHeader, 0, true);
  head->OnFirstPage = true;
  Memo(head, QStringLiteral("[Head]"), 0, 0, 100, 0);
  TvrBand *row = Report->Bands().NewBand(btData, 0, true);
  Memo(row, QStringLiteral("[T]"), 0, 0, 100, 0);

  Values["Head"] = QStringLiteral("Nagłówek");
  Report->PrepareReport();
  ASSERT_EQ(Report->Pages().Count(), 2);
  EXPECT_EQ(CopiesOf(row, 1), 1) << "the long record fits its own page";

  Values["Head"] = QStringLiteral("Nagłówek\nw trzech\nwierszach");
  Report->PrepareReport();
  ExpectInsidePages();
  const QStringList again = PagesDump(*Report);
  QStringList all;
  for (const QStringList &p : DrawnLines(row))
    all << p;
  EXPECT_EQ(all, QStringList{"pierwszy"} + text);

  // The pages are those of a report that keeps nothing.
  Report->Bands().Items(1)->Views().Items(0)->Name = QStringLiteral("inny");
  Report->PrepareReport();
  Report->Bands().Items(1)->Views().Items(0)->Name.clear();
  Report->PrepareReport();
  EXPECT_TRUE(SamePages(PagesDump(*Report), again));
}

TEST_F(CutTest, ACaptionGoesWithTheFirstLineOfItsText)
{
  // A sticky caption over a text too long for any page: it stays where it
  // is when the room under it holds the text's first line, and moves to the
  // next page with it when not; the margin between the two counts.
  const double line = LineHeight();
  for (const double lines : {1.5, 0.9}) {
    Report->Bands().Clear();
    TvrBand *filler = Report->Bands().NewBand(btNone, 0, true);
    TvrBand *caption = Report->Bands().NewBand(btNone, 0, false);
    caption->StickWithNext = true;
    TvrMemoView *c = Memo(caption, QStringLiteral("Uwagi:"), 0, 0, 100, 0);
    const double captionHeight = line + 0.8;
    TvrBand *text = Report->Bands().NewBand(btNone, 0, false);
    text->MarginTop = 4;
    Memo(text, Numbered(QStringLiteral("Linia"), 40).join(u'\n'), 0, 0, 100, 0);
    // Room under the caption: its margin, the text's gaps and the lines.
    filler->Height = 80 - captionHeight - 4 - 0.8 - lines * line;
    Memo(filler, QStringLiteral("Przed uwagami"), 0, 0, 100, 0);
    Report->PrepareReport();
    ExpectInsidePages();
    const int page = lines > 1 ? 0 : 1;
    EXPECT_EQ(CopiesOf(caption, page), 1) << lines;
    const QList<QStringList> drawn = DrawnLines(text);
    ASSERT_GT(drawn.size(), page) << lines;
    ASSERT_FALSE(drawn[page].isEmpty()) << lines;
    EXPECT_EQ(drawn[page].first(), u"Linia 001") << lines;
    EXPECT_DOUBLE_EQ(c->Y, 0);
  }
}

TEST_F(CutTest, AFramedTextKeepsEachPartInsideItsFrame)
{
  // Printed and read back: every page's part of a framed text holds its
  // lines inside its frame, the gaps the frame leaves counted. The page
  // gives room for whole lines and a little less than both gaps more, so a
  // part that forgot the gaps would take one line too many.
  kwtest::TempDir dir;
  const std::filesystem::path pdf = dir.path() / "cut.pdf";
  QPrinter printer(QPrinter::HighResolution);
  printer.setOutputFormat(QPrinter::PdfFormat);
  printer.setOutputFileName(QString::fromStdString(pdf.string()));
  vrUseQPrinter(&printer);
  TvrBand *b = Report->Bands().NewBand(btNone, 0, false);
  const QStringList text = Numbered(QStringLiteral("Linia"), 50);
  TvrMemoView *m = Memo(b, text.join(u'\n'), 0, 0, 100, 0);
  m->FrameEdges = feAll;
  m->FrameWidth = 0.5;
  const double gap = 0.7;
  Report->PrepareReport();
  ASSERT_TRUE(Report->PrintReport({}, 1));
  const auto *probe = dynamic_cast<const TvrMemoView *>(Report->Pages().Items(0)->Views().Items(0));
  ASSERT_NE(probe, nullptr);
  const double line = probe->LineHeight(); // at the printer's resolution
  Report->Height = 20 + 16 * line + 0.3;
  Report->PrepareReport();
  ASSERT_TRUE(Report->PrintReport({}, 1));
  vrUseQPrinter(nullptr);
  vrReadPrinterDpi();
  ASSERT_GE(Report->Pages().Count(), 4);
  ExpectInsidePages();
  const auto png =
      kwtest::RunProcess({"pdftoppm", "-r", "100", "-f", "1", "-l", "2", "-png", pdf.string(),
                          (kwtest::ArtefactDir() / "cut-framed").string()});
  EXPECT_EQ(png.ExitCode, 0) << png.Output;

  const double pt = 72 / 25.4;
  QStringList read;
  for (const pdfwords::TWord &w : pdfwords::Words(pdf)) {
    if (w.Text == "Linia")
      continue;
    read << QStringLiteral("Linia ") + QString::fromStdString(w.Text);
    ASSERT_LE(w.Page, Report->Pages().Count());
    const TvrViews &views = Report->Pages().Items(w.Page - 1)->Views();
    ASSERT_EQ(views.Count(), 1) << w;
    const TvrView *frame = views.Items(0);
    EXPECT_EQ(views.Items(0)->FrameEdges, feAll);
    EXPECT_GE(w.Y0, (frame->Y + gap) * pt - 0.1) << w << " under the top of its frame";
    EXPECT_LE(w.Y1, (frame->Y + frame->Height - gap) * pt + 0.1) << w << " above its bottom";
  }
  EXPECT_EQ(read, text);
}

} // namespace
