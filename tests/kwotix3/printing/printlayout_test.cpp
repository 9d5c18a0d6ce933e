// The document printout as bands and views: a dump of the layout for a table
// of documents and settings, each case naming what must stand in it in order
// and what must not stand in it at all.
#include "core/settings.h"
#include "printlayoutcases.h"
#include "support/testenv.h"

#include <QImage>

namespace {

using namespace printtest;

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
  printtest::BindPrintout(Owner, *Report, *d);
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
  printtest::BindPrintout(Owner, *Report, *d);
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
  printtest::BindPrintout(Owner, *Report, *d);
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
