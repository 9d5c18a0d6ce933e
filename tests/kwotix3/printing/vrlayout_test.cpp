/*
 * Checks where report preparation puts bands on pages, by describing small reports and comparing
 * the placed views with positions worked out by hand. Each test adds bands, variables and list
 * sources to the report, runs the preparation and then reads the pages back. Sources are looked up
 * by name at preparation, so they must still exist when it runs. The later tests cover page
 * totals, errors, a stopped preparation, views that push others down, and the rules for finding a
 * source.
 */
#include "reportfixture.h"

#include <functional>

namespace {

class LayoutTest : public ReportTest
{
protected:
  // A stretchable band of a fixed height holding one short memo.
  TvrBand *Band(TBandType t, double h, const QString &text = QStringLiteral("x"), int level = 0)
  {
    // The 4 mm memo holds one short line, so a stretchable band keeps its height `h` and the
    // expected positions can be added up from the declared heights.
    TvrBand *b = Report->Bands().NewBand(t, h, true);
    b->Level = level;
    Memo(b, text, 0, 0, 100, 4);
    return b;
  }
  std::unique_ptr<ListSource> Source(int rows, const QString &name = QStringLiteral("ds"))
  {
    auto s = std::make_unique<ListSource>(&Owner, name);
    for (int i = 1; i <= rows; ++i)
      s->Rows.append({{QStringLiteral("Nr"), QString::number(i)}});
    return s;
  }
  // Leaves 80 mm for bands, from y = 10 to y = 90, so a few bands are enough to reach a page end.
  void SmallPage()
  {
    Report->Height = 100;
    Report->Margin = TPageMargin{10, 10, 10, 10};
  }
  // Keeps the sources made inside a scenario's `build` alive after it returns, since their rows
  // are read later, by `PrepareReport`.
  std::vector<std::unique_ptr<ListSource>> Sources;
};

TEST_F(LayoutTest, Scenarios)
{
  struct Scenario
  {
    const char *name;
    std::function<void()> build;
    // Pages count from 1, bands from 0 in the order they were added, and y is in mm from the
    // paper's top edge, margin included. Entries follow the order of placement, so a page's footer
    // comes before its records.
    QStringList expected; // "page band y"
  };
  auto data = [this](double h, int rows, int level = 0, const QString &src = "ds") {
    Sources.push_back(Source(rows, src));
    const QString var = src + QStringLiteral("_Nr");
    // `Add` throws on a name that already exists, hence the look-up first.
    if (Report->Variables().IndexOf(var) < 0)
      Report->Variables().Add(var, src, QStringLiteral("Nr"));
    return Band(btData, h, QStringLiteral("[%1]").arg(var), level);
  };
  const Scenario scenarios[] = {
      {"title, records, summary",
       [&] {
         Band(btReportTitle, 10);
         data(10, 3);
         Band(btReportSummary, 10);
       },
       {"1 0 20.00", "1 1 30.00", "1 1 40.00", "1 1 50.00", "1 2 60.00"}},
      {"page break between records",
       [&] {
         // Four records end at exactly 90, which still fits; the fifth starts page 2.
         SmallPage();
         data(20, 5);
       },
       {"1 0 10.00", "1 0 30.00", "1 0 50.00", "1 0 70.00", "2 0 10.00"}},
      {"page header not on the first page, footer at the foot of every page",
       [&] {
         // The footer takes 80 to 90 on both pages, leaving room for three records on page 1. On
         // page 2 the header comes first, so records start at 20.
         SmallPage();
         Band(btPageHeader, 10);
         Band(btPageFooter, 10);
         data(20, 5);
       },
       {"1 1 80.00", "1 2 10.00", "1 2 30.00", "1 2 50.00", "2 0 10.00", "2 1 80.00", "2 2 20.00",
        "2 2 40.00"}},
      {"page header on the first page too",
       [&] {
         Band(btPageHeader, 10)->OnFirstPage = true;
         Band(btNone, 10);
       },
       {"1 0 20.00", "1 1 30.00"}},
      {"repeated data header under the page header",
       [&] {
         // Page 1 has no page header, so the data header starts at 10. On page 2 it follows the 6
         // mm page header: 10 + 6 = 16, and records go on at 16 + 10 = 26.
         SmallPage();
         Band(btPageHeader, 6);
         Band(btDataHeader, 10)->BandRepeatHeader = true;
         data(20, 5);
       },
       {"1 1 10.00", "1 2 20.00", "1 2 40.00", "1 2 60.00", "2 0 10.00", "2 1 16.00", "2 2 26.00",
        "2 2 46.00"}},
      {"detail group with its footer per master record",
       [&] {
         // The level 1 bands run in full for each master record: two details and one footer, 40 mm
         // with the master itself, so the second master stands at 60.
         data(10, 2, 0, "m");
         data(10, 2, 1, "d");
         Band(btDataFooter, 10, QStringLiteral("Razem"), 1);
       },
       {"1 0 20.00", "1 1 30.00", "1 1 40.00", "1 2 50.00", "1 0 60.00", "1 1 70.00", "1 1 80.00",
        "1 2 90.00"}},
      {"empty source: the detail bands follow as the next group",
       [&] {
         // The source has no rows, so band 0 leaves nothing on the page, yet the level 1 band
         // below it is still placed once.
         data(10, 0);
         Band(btNone, 10, QStringLiteral("po"), 1);
       },
       {"1 1 20.00"}},
      {"adjacent margins overlap",
       [&] {
         // The gap is the larger of the two margins, not their sum: 30 + max(3, 5) = 35, then 55 +
         // max(5, 3) = 60.
         Band(btNone, 10)->MarginBottom = 3;
         Band(btNone, 10)->MarginTop = 5;
         Band(btNone, 10)->MarginBottom = 5;
         Band(btNone, 10)->MarginTop = 3;
       },
       {"1 0 20.00", "1 1 35.00", "1 2 45.00", "1 3 60.00"}},
      {"sticky header moves with its first record",
       [&] {
         // The header would end at 80 and the 10 mm record at 90, but the header needs 12 mm free
         // below it: 70 + 10 + 12 = 92 is past 90, so both move.
         SmallPage();
         Band(btNone, 60);
         Band(btDataHeader, 10)->StickWithNext = true;
         data(10, 1);
       },
       {"1 0 10.00", "2 1 10.00", "2 2 20.00"}},
      {"sticky header stays when it and 12 mm fit",
       [&] {
         // Here 65 + 10 + 12 = 87, within the 90 mm limit.
         SmallPage();
         Band(btNone, 55);
         Band(btDataHeader, 10)->StickWithNext = true;
         data(10, 1);
       },
       {"1 0 10.00", "1 1 65.00", "1 2 75.00"}},
      {"a band its top margin takes past the foot moves to the next page",
       [&] {
         // Without its margin the band would end at 85; with it, 70 + 6 + 15 = 91. The margin is
         // kept at the top of the new page, hence y = 16.
         SmallPage();
         Band(btNone, 60);
         Band(btNone, 15)->MarginTop = 6;
       },
       {"1 0 10.00", "2 1 16.00"}},
      {"a sticky band counts the margin to what follows",
       [&] {
         // 65 + 10 + 12 = 87 would fit, but the next band's 6 mm margin takes it to 93, so the
         // sticky band moves too.
         SmallPage();
         Band(btNone, 55);
         Band(btNone, 10)->StickWithNext = true;
         Band(btNone, 10)->MarginTop = 6;
       },
       {"1 0 10.00", "2 1 10.00", "2 2 26.00"}},
      {"empty band takes no room",
       [&] {
         Report->Variables().Add(QStringLiteral("E"));
         Band(btNone, 10, QStringLiteral("[E]"));
         Band(btNone, 10);
       },
       {"1 1 20.00"}},
      {"new page after a band",
       [&] {
         Band(btNone, 10)->NewPageAfter = true;
         Band(btNone, 10);
       },
       {"1 0 20.00", "2 1 20.00"}},
      {"overlay at the top margin takes no room",
       [&] {
         Band(btOverlay, 50);
         Band(btNone, 10);
       },
       {"1 0 20.00", "1 1 20.00"}},
      {"no bands, no pages", [] {}, {}},
  };
  for (const Scenario &s : scenarios) {
    // One report serves all scenarios, so everything a `build` may change is put back, including
    // the page size set by `SmallPage`. The old sources go before `build` makes new ones under the
    // same names.
    Report->Bands().Clear();
    Report->Variables().Clear();
    Report->Height = 297;
    Report->Margin = TPageMargin{};
    Sources.clear();
    s.build();
    Report->PrepareReport();
    EXPECT_EQ(Dump(), s.expected) << s.name;
  }
}

TEST_F(LayoutTest, RecordValuesAndPageNumbers)
{
  SmallPage();
  TvrBand *footer = Band(btPageFooter, 8, QStringLiteral("Strona [_page] z [_pages]"));
  auto src = Source(9);
  // With no field given, the variable's own name is used as the field, here `Nr`.
  Report->Variables().Add(QStringLiteral("Nr"), QStringLiteral("ds"));
  // The footer starts at 82, so three 20 mm records fit (10 to 70) and a fourth would end at 90.
  // Nine records make three pages.
  Band(btData, 20, QStringLiteral("Pozycja [Nr]"));
  int begun = 0, ended = 0;
  Report->OnBeginBand = [&](TvrBand *) { ++begun; };
  Report->OnEndBand = [&](TvrBand *) { ++ended; };
  Report->PrepareReport();
  ASSERT_EQ(Report->Pages().Count(), 3);
  QStringList texts;
  for (int p = 0; p < 3; ++p)
    for (const auto &v : Report->Pages().Items(p)->Views())
      texts << static_cast<TvrMemoView *>(v.get())->Memo1.join(u'|');
  // Footers are placed when their page starts, yet every one gives the total.
  EXPECT_EQ(texts, QStringList({"Strona 1 z 3", "Pozycja 1", "Pozycja 2", "Pozycja 3",
                                "Strona 2 z 3", "Pozycja 4", "Pozycja 5", "Pozycja 6",
                                "Strona 3 z 3", "Pozycja 7", "Pozycja 8", "Pozycja 9"}));
  // Nine records and three footers: the handlers run for page footers as well as for records.
  EXPECT_EQ(begun, 12);
  EXPECT_EQ(ended, 12);
  (void)footer;
}

TEST_F(LayoutTest, TooBigBandsAndTermination)
{
  SmallPage();
  // One millimetre more than the 80 mm a page offers, so moving to a new page cannot help.
  Band(btNone, 81);
  try {
    Report->PrepareReport();
    FAIL() << "no error";
  } catch (const EReportError &e) {
    EXPECT_EQ(e.Message(), u"Cannot build band. Band is too big.");
  }
  // A page header that cannot fit fails once instead of starting pages forever.
  Report->Bands().Clear();
  Band(btPageHeader, 85)->OnFirstPage = true;
  Band(btNone, 10);
  EXPECT_THROW(Report->PrepareReport(), EReportError);
  // The page begun before the header failed stays in the report.
  EXPECT_EQ(Report->Pages().Count(), 1);

  Report->Bands().Clear();
  auto src = Source(10);
  Report->Variables().Add(QStringLiteral("Nr"), QStringLiteral("ds"));
  Band(btData, 10, QStringLiteral("[Nr]"));
  // Stopping is requested through a flag; the preparation itself then raises `ETerminate`, with
  // the third record already placed.
  Report->OnProgress = [&](int n, int) {
    if (n == 3)
      Report->Terminate = true;
  };
  try {
    Report->ShowReport(10);
    FAIL() << "no error";
  } catch (const ETerminate &e) {
    EXPECT_EQ(e.Message(), u"Terminated by user.");
  }
  EXPECT_EQ(Report->Pages().Items(0)->Views().Count(), 3); // the pages so far stay
}

TEST_F(LayoutTest, StretchingAndViewsBelowOthers)
{
  // A stretchable memo reaches down to the band's bottom on the page and
  // gets its declared height back afterwards.
  TvrBand *b = Report->Bands().NewBand(btNone, 10, true);
  TvrPictureView *pic = b->Views().NewPicture(50, 0, 20, 40);
  // Without the ratio the square picture fills its 20 by 40 mm box. The band then ends at 40, and
  // the memo starting at 10 is stretched to 30.
  pic->KeepRatio = false;
  pic->Picture = QImage(10, 10, QImage::Format_RGB32);
  TvrMemoView *m = Memo(b, QStringLiteral("x"), 0, 10, 40, 5);
  Report->PrepareReport();
  const TvrViews &placed = Report->Pages().Items(0)->Views();
  ASSERT_EQ(placed.Count(), 2);
  EXPECT_DOUBLE_EQ(placed.Items(1)->Height, 30);
  EXPECT_DOUBLE_EQ(placed.Items(1)->X, 20); // moved by the left margin
  EXPECT_DOUBLE_EQ(m->Height, 5);

  // A view pushed under a growing one starts from its own place for every
  // record, and the band holds it: the next record starts below it.
  struct TRow
  {
    const char *What;
    bool BandStretches;
    double NameHeight;
    bool NameStretches;
  };
  // The name is either a 5 mm box that grows with its text or a fixed 15 mm one. For the short
  // record the note therefore stays at its declared 6 mm in the first case and moves to 15 in the
  // second.
  const TRow rows[] = {
      {"band as tall as its content", false, 5, true},
      {"stretchable band", true, 5, true},
      {"box taller than its text", false, 15, false},
      {"stretchable band, box taller than its text", true, 15, false},
  };
  for (const TRow &r : rows) {
    Report->Bands().Clear();
    Report->Variables().Clear();
    auto src = std::make_unique<ListSource>(&Owner);
    src->Rows = {{{"T", "Długi tekst, który zajmuje kilka wierszy w wąskiej ramce"}},
                 {{"T", "Krótki"}},
                 {{"T", "Jeszcze jeden długi tekst w kilku wierszach"}}};
    Report->Variables().Add(QStringLiteral("T"), QStringLiteral("ds"));
    TvrBand *d = Report->Bands().NewBand(btData, 5, r.BandStretches);
    TvrMemoView *a = Memo(d, QStringLiteral("[T]"), 0, 0, 40, r.NameHeight);
    a->Stretcheable = r.NameStretches;
    a->FrameEdges = feAll;
    TvrMemoView *below = Memo(d, QStringLiteral("uwaga"), 0, 6, 40, 5);
    below->BelowView = a;
    // A band of no height after the records gives the third one a following view to compare with,
    // and makes the seventh view: 3 × 2 + 1.
    Memo(Report->Bands().NewBand(btReportSummary, 0, false), QStringLiteral("koniec"), 0, 0, 40, 0);
    Report->PrepareReport();
    const TvrViews &v = Report->Pages().Items(0)->Views();
    ASSERT_EQ(v.Count(), 7) << r.What;
    // Makes sure the long text really reaches past the note's declared place at 6 mm; otherwise
    // nothing would be pushed.
    EXPECT_GT(v.Items(0)->CalculatedHeight(), 10) << r.What;
    for (int i = 0; i < 6; i += 2) {
      const TvrView *name = v.Items(i), *note = v.Items(i + 1), *next = v.Items(i + 2);
      // Under the name's box and its text, above whatever comes next.
      EXPECT_GE(note->Y, name->Y + name->Height - 1e-9) << r.What << " record " << i / 2;
      EXPECT_GE(note->Y, name->Y + name->CalculatedHeight() - 1e-9) << r.What << " " << i / 2;
      EXPECT_GE(note->Y - name->Y, 6 - 1e-9) << r.What << " " << i / 2;
      EXPECT_LE(note->Y + note->Height, next->Y + 1e-9) << r.What << " " << i / 2;
      EXPECT_LE(note->Y + note->CalculatedHeight(), next->Y + 1e-9) << r.What << " " << i / 2;
      if (r.BandStretches && r.NameStretches) { // the name's box reaches the note
        EXPECT_NEAR(name->Y + name->Height, note->Y, 1e-9) << r.What << " " << i / 2;
      }
    }
    // The short record's note stands where the band puts it.
    EXPECT_NEAR(v.Items(3)->Y - v.Items(2)->Y, std::max(6.0, r.NameStretches ? 0 : r.NameHeight),
                1e-9)
        << r.What;
    // The push applies to the placed copies. If it were written back to the definition, the shift
    // would carry over from one record to the next.
    EXPECT_DOUBLE_EQ(below->Y, 6);
  }
}

TEST_F(LayoutTest, DataSourcesAreFoundByName)
{
  QObject form;
  form.setObjectName(QStringLiteral("frmDok"));
  auto *ds = new TvrUserDataset(&form, QStringLiteral("dsTowary"));
  // A name of the form "form.dataset" is resolved through the registered components, whatever
  // owner is passed; a bare name is searched in the given owner.
  vrRegisterGlobalComponent(&form);
  EXPECT_EQ(vrFindDataset(&Owner, QStringLiteral("frmDok.dsTowary")), ds);
  EXPECT_EQ(vrFindDataset(&form, QStringLiteral("dsTowary")), ds);
  EXPECT_EQ(vrFindDataset(&Owner, QStringLiteral("dsTowary")), nullptr);
  EXPECT_EQ(vrFindDataset(&Owner, QStringLiteral("frmInny.dsTowary")), nullptr);
  // `form` is a local object, so its registration has to end before it goes out of scope.
  vrUnregisterGlobalComponent(&form);
  EXPECT_EQ(vrFindDataset(&Owner, QStringLiteral("frmDok.dsTowary")), nullptr);

  // Two sources on one band are refused.
  ListSource a(&Owner, QStringLiteral("a")), b(&Owner, QStringLiteral("b"));
  a.Rows = b.Rows = {{{"Nr", "1"}}};
  Report->Variables().Add(QStringLiteral("A"), QStringLiteral("a"), QStringLiteral("Nr"));
  Report->Variables().Add(QStringLiteral("B"), QStringLiteral("b"), QStringLiteral("Nr"));
  TvrBand *band = Report->Bands().NewBand(btData, 10, true);
  // Each memo uses a single source, so the error comes from the check on the whole band and not
  // from the one on a memo's own fields.
  Memo(band, QStringLiteral("[A]"));
  Memo(band, QStringLiteral("[B]"));
  try {
    Report->PrepareReport();
    FAIL() << "no error";
  } catch (const EReportError &e) {
    EXPECT_EQ(e.Message(), u"Views at one band cannot contain fields from the different datasets.");
  }
}

} // namespace
