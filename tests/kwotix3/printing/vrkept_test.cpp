// A report prepared again places the records its source vouches unchanged
// as it placed them before; whatever else changed, the pages must be the
// ones a fresh report makes.

#include "printing/vrmeasure.h"
#include "reportfixture.h"

#include <QImage>
#include <QPainter>

#include <functional>

namespace {

// A list source whose rows carry a stamp; it counts the values asked.
struct StampedSource : ListSource
{
  explicit StampedSource(QObject *owner) : ListSource(owner)
  {
    Dataset->OnRecordStamp = [this](TvrDataset *) {
      return TvrStamp{Context, Row < Stamps.size() ? Stamps[Row] : 0};
    };
    const auto get = Dataset->OnGetValue;
    Dataset->OnGetValue = [this, get](TvrDataset *d, const QString &f, QString &v) {
      ++Asked;
      get(d, f, v);
    };
  }
  void Add(const QString &name, const QString &amount)
  {
    Rows.append({{QStringLiteral("Name"), name}, {QStringLiteral("Amount"), amount}});
    Stamps.append(++Last);
  }
  // A new row state gets a stamp no row had.
  void Set(int row, const QString &field, const QString &value)
  {
    Rows[row][field] = value;
    Stamps[row] = ++Last;
  }
  QList<quint64> Stamps;
  quint64 Context = 1;
  quint64 Last = 0;
  int Asked = 0;
};

// A title, a data band of two memos over the source and a page footer with
// the page number; small pages, so that 30 rows take several.
struct Printout
{
  explicit Printout(QObject &owner) : Report(new TvrReport(&owner)), Source(&owner)
  {
    Report->Height = 120;
    Report->Margin = TPageMargin{10, 10, 10, 10};
    Report->OnGetValue = [this](const QString &name, QString &value) {
      value = Values.value(name);
    };
    Report->Variables().Add(QStringLiteral("Name"), QStringLiteral("ds"), QStringLiteral("Name"));
    Report->Variables().Add(QStringLiteral("Amount"), QStringLiteral("ds"),
                            QStringLiteral("Amount"));
    Report->Variables().Add(QStringLiteral("Title"));
    Report->Variables().Add(QStringLiteral("Note"));
    Values[QStringLiteral("Title")] = QStringLiteral("Zestawienie");
    Values[QStringLiteral("Note")] = QStringLiteral("uwaga");
    TvrBand *t = Report->Bands().NewBand(btReportTitle, 10, true);
    t->Views().NewMemo(0, 0, 100, 8)->Memo = QStringList{QStringLiteral("[Title]")};
    TvrBand *f = Report->Bands().NewBand(btPageFooter, 6, false);
    f->Views().NewMemo(0, 0, 100, 5)->Memo =
        QStringList{QStringLiteral("Strona [_page] z [_pages]")};
    Data = Report->Bands().NewBand(btData, 6, true);
    Name = Data->Views().NewMemo(0, 0, 60, 6);
    Name->Memo = QStringList{QStringLiteral("Pozycja [Name]")};
    Name->FrameEdges = feAll;
    Amount = Data->Views().NewMemo(60, 0, 40, 6, true, nullptr);
    Amount->Memo = QStringList{QStringLiteral("[Amount]")};
    Amount->HAlign = haRight;
    for (int i = 1; i <= 30; ++i)
      Source.Add(QStringLiteral("towar %1").arg(i), QStringLiteral("%1,00").arg(i * 10));
  }
  void Prepare()
  {
    Source.Asked = 0;
    Report->PrepareReport();
  }
  TvrReport *Report;
  StampedSource Source;
  QMap<QString, QString> Values;
  TvrBand *Data;
  TvrMemoView *Name, *Amount;
};

class KeptTest : public ::testing::Test
{
protected:
  // Pages of a report made afresh with the same rows, values and changes.
  QStringList Fresh(const Printout &kept, const std::function<void(Printout &)> &change = {})
  {
    QObject owner;
    Printout p(owner);
    p.Source.Rows = kept.Source.Rows;
    p.Values = kept.Values;
    if (change)
      change(p);
    p.Prepare();
    return PagesDump(*p.Report);
  }
  QObject Owner;
};

TEST_F(KeptTest, UnchangedRecordsArePlacedAgainWithoutAskingTheirValues)
{
  Printout p(Owner);
  p.Prepare();
  const int first = p.Source.Asked;
  ASSERT_GE(first, 60);
  ASSERT_GE(p.Report->Pages().Count(), 3);
  const TvrView *row2 = CopyWithText(*p.Report, "Pozycja towar 2");
  ASSERT_TRUE(row2);

  // Nothing changed: only the look at the first record before the walk.
  p.Prepare();
  EXPECT_EQ(p.Source.Asked, 2);
  EXPECT_EQ(CopyWithText(*p.Report, "Pozycja towar 2"), row2) << "the copy itself is placed again";
  EXPECT_TRUE(SamePages(PagesDump(*p.Report), Fresh(p)));

  // One row changed: its two values, and nothing else, asked again.
  p.Source.Set(4, "Amount", "999,00");
  p.Prepare();
  EXPECT_EQ(p.Source.Asked, 2 + 2);
  EXPECT_TRUE(CopyWithText(*p.Report, "999,00"));
  EXPECT_TRUE(SamePages(PagesDump(*p.Report), Fresh(p)));

  // A row that now takes three lines pushes every later one down and over
  // the page ends: they move, on other pages, yet stay as they were.
  p.Source.Set(1, "Name",
               "bardzo długa nazwa towaru, która nie mieści się w jednej linii "
               "i zajmuje jeszcze trzecią linię tabeli");
  const int pagesBefore = p.Report->Pages().Count();
  p.Prepare();
  EXPECT_EQ(p.Source.Asked, 2 + 2);
  EXPECT_TRUE(SamePages(PagesDump(*p.Report), Fresh(p)));
  EXPECT_GE(p.Report->Pages().Count(), pagesBefore);

  // A row put in front: every record now stands where another stood.
  p.Source.Rows.prepend({{"Name", "nowy"}, {"Amount", "1,00"}});
  p.Source.Stamps.prepend(++p.Source.Last);
  p.Prepare();
  EXPECT_EQ(p.Source.Asked, 2 + 31 * 2);
  EXPECT_TRUE(SamePages(PagesDump(*p.Report), Fresh(p)));

  // What the source's values read besides the rows changed.
  ++p.Source.Context;
  p.Prepare();
  EXPECT_EQ(p.Source.Asked, 2 + 31 * 2);
}

TEST_F(KeptTest, RecordsPlacedAgainKeepTheirBandsMarginsAndViewsBelowOthers)
{
  const auto shape = [](Printout &p) {
    p.Data->MarginTop = 1.5;
    p.Data->MarginBottom = 0.75;
    TvrMemoView *note = p.Data->Views().NewMemo(0, 2, 60, 3, true, p.Name);
    note->Memo = QStringList{QStringLiteral("([Amount])")};
  };
  Printout p(Owner);
  shape(p);
  p.Prepare();
  p.Source.Set(3, "Name", "nazwa, która zajmuje w tej kolumnie co najmniej dwie linie tekstu");
  p.Prepare();
  EXPECT_EQ(p.Source.Asked, 3 + 3);
  EXPECT_TRUE(SamePages(PagesDump(*p.Report), Fresh(p, shape)));
  // Placed again, the taller record keeps its note pushed under the name.
  p.Source.Set(6, "Amount", "5,00");
  p.Prepare();
  EXPECT_EQ(p.Source.Asked, 3 + 3);
  EXPECT_TRUE(SamePages(PagesDump(*p.Report), Fresh(p, shape)));

  // A record its top margin would take past a page's foot goes to the next
  // page, placed again as afresh.
  for (const double margin : {2.0, 3.0, 4.0, 5.0}) {
    const auto wide = [&](Printout &q) {
      shape(q);
      q.Data->MarginTop = margin;
    };
    QObject owner;
    Printout w(owner);
    wide(w);
    w.Prepare();
    w.Prepare();
    EXPECT_TRUE(SamePages(PagesDump(*w.Report), Fresh(w, wide))) << margin;
  }
}

TEST_F(KeptTest, AChangedBandDefinitionPlacesEveryRecordAfresh)
{
  struct Change
  {
    const char *what;
    std::function<void(Printout &)> apply;
  };
  const Change changes[] = {
      {"X", [](Printout &p) { p.Amount->X = 55; }},
      {"Y", [](Printout &p) { p.Amount->Y = 1; }},
      {"Width", [](Printout &p) { p.Name->Width = 30; }},
      {"Height", [](Printout &p) { p.Name->Height = 9; }},
      {"Stretcheable", [](Printout &p) { p.Name->Stretcheable = false; }},
      {"AutoSize", [](Printout &p) { p.Name->AutoSize = true; }},
      {"Visible", [](Printout &p) { p.Amount->Visible = false; }},
      {"BelowView", [](Printout &p) { p.Amount->BelowView = p.Name; }},
      {"DontStretchParent", [](Printout &p) { p.Name->DontStretchParent = true; }},
      {"FrameEdges", [](Printout &p) { p.Name->FrameEdges = feTop; }},
      {"FrameWidth", [](Printout &p) { p.Name->FrameWidth = 1.5; }},
      {"FrameColor", [](Printout &p) { p.Name->FrameColor = clRed; }},
      {"FillColor", [](Printout &p) { p.Name->FillColor = clSilver; }},
      {"Name", [](Printout &p) { p.Name->Name = QStringLiteral("pole"); }},
      {"Font face", [](Printout &p) { p.Name->Font.Name = QStringLiteral("Courier New"); }},
      {"Font size", [](Printout &p) { p.Name->Font.Size = 14; }},
      {"Font colour", [](Printout &p) { p.Name->Font.Color = clRed; }},
      {"Bold", [](Printout &p) { p.Name->Font.Bold = true; }},
      {"Italic", [](Printout &p) { p.Name->Font.Italic = true; }},
      {"Underline", [](Printout &p) { p.Name->Font.Underline = true; }},
      {"StrikeOut", [](Printout &p) { p.Name->Font.StrikeOut = true; }},
      {"Memo", [](Printout &p) { p.Name->Memo = QStringList{QStringLiteral("Poz. [Name]")}; }},
      {"HAlign", [](Printout &p) { p.Name->HAlign = haCenter; }},
      {"VAlign", [](Printout &p) { p.Name->VAlign = vaBottom; }},
      {"LineSpacing", [](Printout &p) { p.Name->LineSpacing = 2; }},
      {"CharacterSpacing", [](Printout &p) { p.Name->CharacterSpacing = 0.5; }},
      {"Rotate90", [](Printout &p) { p.Name->Rotate90 = true; }},
      {"TrimWhiteChars",
       [](Printout &p) {
         p.Name->TrimWhiteChars = false;
         p.Name->Memo = QStringList{QStringLiteral("  [Name]  ")};
       }},
      {"WordWrap", [](Printout &p) { p.Name->WordWrap = false; }},
      {"a memo more",
       [](Printout &p) { p.Data->Views().NewMemo(100, 0, 10, 6)->Memo = {"[Name]"}; }},
      {"band height", [](Printout &p) { p.Data->Height = 12; }},
      {"band margins",
       [](Printout &p) {
         p.Data->MarginTop = 2;
         p.Data->MarginBottom = 1;
       }},
      {"band stretching", [](Printout &p) { p.Data->Stretcheable = false; }},
      {"page margin", [](Printout &p) { p.Report->Margin.lt = 25; }},
      {"page height", [](Printout &p) { p.Report->Height = 150; }},
      {"variable's field",
       [](Printout &p) {
         p.Report->Variables().Variable(QStringLiteral("Amount"))->Field = QStringLiteral("Name");
       }},
  };
  for (const Change &c : changes) {
    SCOPED_TRACE(c.what);
    QObject owner;
    Printout p(owner);
    p.Prepare();
    const int all = p.Source.Asked;
    c.apply(p);
    p.Prepare();
    EXPECT_EQ(p.Source.Asked, all + (std::string(c.what) == "a memo more" ? 31 : 0));
    EXPECT_TRUE(SamePages(PagesDump(*p.Report), Fresh(p, c.apply)));
  }
}

TEST_F(KeptTest, WhatTheSourceDoesNotVouchForIsAskedAgain)
{
  struct Case
  {
    const char *what;
    std::function<void(Printout &)> before; // before the first preparation
    std::function<void(Printout &)> between;
    std::function<void(Printout &)> fresh; // what a fresh report needs for the same pages
  };
  const Case cases[] = {
      {"a user value on a record's band",
       [](Printout &p) { p.Data->Views().NewMemo(100, 0, 10, 6)->Memo = {"[Note]"}; },
       [](Printout &p) { p.Values["Note"] = QStringLiteral("inna"); },
       [](Printout &p) { p.Data->Views().NewMemo(100, 0, 10, 6)->Memo = {"[Note]"}; }},
      {"the page number in a record's memo",
       [](Printout &p) { p.Amount->Memo = QStringList{QStringLiteral("[Amount]/[_page]")}; },
       // Later records move to later pages.
       [](Printout &p) {
         p.Source.Set(1, "Name", "nazwa tak długa, że zajmuje w tabeli dwie linie albo więcej");
       },
       [](Printout &p) { p.Amount->Memo = QStringList{QStringLiteral("[Amount]/[_page]")}; }},
      {"records without a stamp",
       [](Printout &p) { p.Source.Stamps.fill(0); },
       {},
       [](Printout &) {}},
      {"a source without stamps",
       [](Printout &p) { p.Source.Dataset->OnRecordStamp = nullptr; },
       {},
       [](Printout &) {}},
      {"a band handler, which may change views between records",
       [](Printout &p) { p.Report->OnBeginBand = [](TvrBand *) {}; },
       {},
       [](Printout &) {}},
      {"another printer resolution",
       {},
       [](Printout &) {
         vrSetPrinterDpiProvider([](int &x, int &y) {
           x = y = 300;
           return true;
         });
       },
       [](Printout &) {}},
      {"the last pages cleared",
       {},
       [](Printout &p) { p.Report->Pages().Clear(); },
       [](Printout &) {}},
      {"views taken off the last pages",
       {},
       [](Printout &p) {
         for (int i = 0; i < p.Report->Pages().Count(); ++i)
           p.Report->Pages().Items(i)->Views().Delete(1);
       },
       [](Printout &) {}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    QObject owner;
    Printout p(owner);
    if (c.before)
      c.before(p);
    p.Prepare();
    const int all = p.Source.Asked;
    if (c.between)
      c.between(p);
    p.Prepare();
    if (std::string(c.what) == "views taken off the last pages")
      EXPECT_GT(p.Source.Asked, 2);
    else
      EXPECT_EQ(p.Source.Asked, all);
    EXPECT_TRUE(SamePages(PagesDump(*p.Report), Fresh(p, c.fresh)));
    vrSetPrinterDpiProvider(nullptr);
  }
}

TEST_F(KeptTest, DrawnAndFailedPreparationsLeaveNothingBehind)
{
  Printout p(Owner);
  p.Prepare();
  // Drawing lays the texts out in the copies themselves.
  QImage img(800, 1100, QImage::Format_RGB32);
  img.fill(Qt::white);
  {
    QPainter painter(&img);
    for (int i = 0; i < p.Report->Pages().Count(); ++i)
      p.Report->PrintOnCanvas(&painter, i, 96);
  }
  const auto *drawn = dynamic_cast<const TvrMemoView *>(CopyWithText(*p.Report, "Pozycja towar 3"));
  EXPECT_FALSE(drawn) << "drawn copies hold laid-out lines";
  p.Prepare();
  EXPECT_EQ(p.Source.Asked, 2);
  EXPECT_TRUE(SamePages(PagesDump(*p.Report), Fresh(p)));

  // A preparation stopped half-way keeps nothing of its records.
  p.Source.Set(20, "Name", "zmieniony");
  int placed = 0;
  p.Report->OnProgress = [&](int, int) {
    if (++placed == 10)
      p.Report->Terminate = true;
  };
  EXPECT_THROW(p.Prepare(), ETerminate);
  p.Report->OnProgress = nullptr;
  p.Source.Set(3, "Name", "też zmieniony");
  p.Prepare();
  EXPECT_EQ(p.Source.Asked, 2 + 30 * 2);
  EXPECT_TRUE(SamePages(PagesDump(*p.Report), Fresh(p)));
  p.Prepare();
  EXPECT_EQ(p.Source.Asked, 2);
  EXPECT_TRUE(SamePages(PagesDump(*p.Report), Fresh(p)));
}

// Placed copies point at the bands that placed them; a new layout deletes
// those bands, and may fail before it makes new ones.
TEST_F(KeptTest, PagesGoOutOfSightWithTheBandsThatPlacedThem)
{
  Printout p(Owner);
  p.Prepare();
  p.Report->Bands().Clear();
  EXPECT_EQ(p.Report->Pages().Count(), 0) << "nothing left to draw that names a freed band";
  QImage img(200, 300, QImage::Format_RGB32);
  QPainter painter(&img);
  p.Report->PrintOnCanvas(&painter, 0, 96);
  painter.end();

  // The layout made again: its unchanged records are still placed as they were.
  QObject owner;
  Printout again(owner);
  again.Prepare();
  const TvrView *row2 = CopyWithText(*again.Report, "Pozycja towar 2");
  auto *b = again.Report->Bands().Delete(again.Report->Bands().IndexOf(again.Data)).release();
  EXPECT_EQ(again.Report->Pages().Count(), 0);
  again.Report->Bands().Delete(0); // the title
  again.Report->Bands().Clear();
  delete b;
  // The same bands built again in the same report.
  TvrBand *t = again.Report->Bands().NewBand(btReportTitle, 10, true);
  t->Views().NewMemo(0, 0, 100, 8)->Memo = QStringList{QStringLiteral("[Title]")};
  TvrBand *f = again.Report->Bands().NewBand(btPageFooter, 6, false);
  f->Views().NewMemo(0, 0, 100, 5)->Memo = QStringList{QStringLiteral("Strona [_page] z [_pages]")};
  TvrBand *d = again.Report->Bands().NewBand(btData, 6, true);
  TvrMemoView *n = d->Views().NewMemo(0, 0, 60, 6);
  n->Memo = QStringList{QStringLiteral("Pozycja [Name]")};
  n->FrameEdges = feAll;
  TvrMemoView *a = d->Views().NewMemo(60, 0, 40, 6, true, nullptr);
  a->Memo = QStringList{QStringLiteral("[Amount]")};
  a->HAlign = haRight;
  again.Prepare();
  EXPECT_EQ(again.Source.Asked, 2);
  EXPECT_EQ(CopyWithText(*again.Report, "Pozycja towar 2"), row2);
  for (int i = 0; i < again.Report->Pages().Count(); ++i)
    for (const auto &v : again.Report->Pages().Items(i)->Views())
      EXPECT_GE(again.Report->Bands().IndexOf(v->Parent()), 0);
}

} // namespace
