#include "reportfixture.h"

#include "printing/vrmeasure.h"
#include "support/testenv.h"

#include <QDir>
#include <QPainter>

namespace {

class DrawTest : public ReportTest
{
protected:
  // Page 1 drawn on a white bitmap of the whole page at a resolution and zoom.
  QImage Render(int dpi, double scale = 1.0)
  {
    const int w = vrRound(Report->Width * scale * dpi / 25.4);
    const int h = vrRound(Report->Height * scale * dpi / 25.4);
    QImage img(w, h, QImage::Format_RGB32);
    img.fill(Qt::white);
    QPainter p(&img);
    Report->Drawing = true;
    Report->Pages().Draw(&p, 0, 0, 0, scale, dpi);
    Report->Drawing = false;
    return img;
  }
  // Rightmost and lowest dark pixel inside a rectangle.
  static QPoint LastInk(const QImage &img, const QRect &r)
  {
    QPoint last(-1, -1);
    for (int y = r.top(); y <= r.bottom(); ++y)
      for (int x = r.left(); x <= r.right(); ++x)
        if (qGray(img.pixel(x, y)) < 128) {
          last.setX(std::max(last.x(), x));
          last.setY(std::max(last.y(), y));
        }
    return last;
  }
  static int Px(double mm, int dpi, double scale = 1.0) { return vrRound(mm * scale * dpi / 25.4); }
};

TEST_F(DrawTest, UnderlineStaysUnderItsText)
{
  Report->Height = 40;
  Report->Width = 150;
  Report->Margin = TPageMargin{10, 10, 10, 10};
  TvrBand *b = Report->Bands().NewBand(btNone, 10, true);
  TvrMemoView *m = Memo(b, QStringLiteral("Wystawił:"), 60, 0, 40, 8);
  m->Font.Underline = true;
  Report->PrepareReport();
  const int dpi = 150;
  const QImage img = Render(dpi);
  // Nothing is drawn left of the text, which starts 70 mm from the edge.
  EXPECT_EQ(LastInk(img, QRect(0, 0, Px(69, dpi), img.height())), QPoint(-1, -1));
  // The underline: one row of ink across most of the text's width.
  int longest = 0;
  for (int y = Px(10, dpi); y < Px(20, dpi); ++y) {
    int run = 0;
    for (int x = Px(70, dpi); x < Px(100, dpi); ++x)
      run = qGray(img.pixel(x, y)) < 128 ? run + 1 : 0, longest = std::max(longest, run);
  }
  EXPECT_GT(longest, Px(10, dpi));
}

TEST_F(DrawTest, PageToPicture)
{
  Report->Height = 100;
  Report->Width = 150;
  Report->Margin = TPageMargin{10, 10, 10, 10};
  TvrBand *b = Report->Bands().NewBand(btNone, 30, true);
  TvrMemoView *title = Memo(b, QStringLiteral("Faktura VAT nr FV/1/12/2026"), 0, 0, 130, 8);
  title->Font.Size = 14;
  title->Font.Bold = true;
  title->HAlign = haCenter;
  title->FillColor = 0xE0E0E0;
  title->FrameEdges = feAll;
  TvrMemoView *right = Memo(b, QStringLiteral("Razem: 1 234,56 zł"), 0, 10, 130, 8);
  right->HAlign = haRight;
  TvrMemoView *bottom = Memo(b, QStringLiteral("dół"), 0, 20, 40, 20);
  bottom->Stretcheable = false;
  bottom->VAlign = vaBottom;
  bottom->FrameEdges = feAll;
  Report->PrepareReport();
  ASSERT_EQ(Report->Pages().Count(), 1);

  const int dpi = 150;
  const QImage img = Render(dpi);
  const QString out = QString::fromStdString((kwtest::BinaryDir() / "printing-page.png").string());
  img.save(out); // to look at

  // The fill lies behind the title; the frame is drawn on its edge.
  EXPECT_EQ(img.pixel(Px(12, dpi), Px(11, dpi)), QColor(0xE0, 0xE0, 0xE0).rgb());
  EXPECT_LT(qGray(img.pixel(Px(10, dpi), Px(14, dpi))), 128);

  // Right-aligned text ends at the inner right edge, on paper and at zoom 2.
  for (auto [dpi2, scale] : {std::pair{600, 1.0}, std::pair{96, 1.0}, std::pair{96, 2.0}}) {
    const QImage z = Render(dpi2, scale);
    const QRect row(Px(10, dpi2, scale), Px(20.5, dpi2, scale), Px(130, dpi2, scale),
                    Px(6, dpi2, scale));
    const QPoint ink = LastInk(z, row);
    const double endMm = ink.x() * 25.4 / dpi2 / scale;
    EXPECT_NEAR(endMm, 140 - 0.4, 0.6) << "zoom " << scale;
  }

  // vaBottom: the last line sits at the foot of the frame.
  const QRect box(Px(11, dpi), Px(31, dpi), Px(38, dpi), Px(18, dpi));
  const QPoint ink = LastInk(img, box);
  ASSERT_GE(ink.y(), 0);
  EXPECT_GT(ink.y() * 25.4 / dpi, 50 - 0.4 - 2.5);
  EXPECT_LT(ink.y() * 25.4 / dpi, 50);
}

TEST_F(DrawTest, CanvasSizeAndGuards)
{
  Report->Bands().NewBand(btNone, 10, true);
  Memo(Report->Bands().Items(0), QStringLiteral("x"));
  Report->PrepareReport();
  QImage img(vrRound(210 * 400 / 25.4), 10, QImage::Format_RGB32);
  EXPECT_EQ(img.width(), 3307);
  img.fill(Qt::white);
  QPainter p(&img);
  Report->PrintOnCanvas(&p, 5, 400); // out of range: nothing
  EXPECT_FALSE(Report->Drawing);
  Report->Drawing = true;
  Report->PrepareReport(); // refused while drawing: the pages stay
  EXPECT_EQ(Report->Pages().Count(), 1);
  Report->Drawing = false;
  EXPECT_THROW(Report->Pages().Items(0)->Views().Items(0)->Draw(nullptr), EReportError);
}

class PictureTest : public ReportTest
{
protected:
  PictureTest()
  {
    Img = QString::fromStdString((Dir.path() / "img").string());
    QDir().mkpath(Img);
    Report->PictureFolder = Img;
    Report->Variables().Add(QStringLiteral("Plik"));
    Band = Report->Bands().NewBand(btNone, 10, true);
    View = Band->Views().NewPicture(0, 0, 40, 10);
    View->Variable = QStringLiteral("Plik");
  }
  QString Png(const QString &path, int w, int h)
  {
    QImage i(w, h, QImage::Format_RGB32);
    i.fill(Qt::blue);
    EXPECT_TRUE(i.save(path));
    return path;
  }
  kwtest::TempDir Dir;
  QString Img;
  TvrBand *Band;
  TvrPictureView *View;
};

TEST_F(PictureTest, LoadsOnlyPicturesOfTheProgramsFolder)
{
  struct Case
  {
    QString file;
    bool loads;
  } cases[] = {
      {Png(Img + "/qrcode0000.png", 100, 50), true},
      {Png(QString::fromStdString((Dir.path() / "elsewhere.png").string()), 100, 50), false},
      {Img + "/../elsewhere.png", false},
      {Img + "/missing.png", false},
      {QString(), false},
  };
  for (const Case &c : cases) {
    View->Picture = QImage();
    View->LoadFromFile(QString()); // keeps the last name: start from a fresh view
    TvrPictureView *v = Band->Views().NewPicture(0, 0, 40, 10);
    v->Variable = QStringLiteral("Plik");
    Values[QStringLiteral("Plik")] = c.file;
    EXPECT_TRUE(v->IsEmpty()); // not loaded before its height is asked for
    v->CalculateHeight();
    EXPECT_EQ(!v->IsEmpty(), c.loads) << c.file.toStdString();
    if (c.loads) {
      // Keeps the ratio: 40 mm wide, 20 mm high, beyond the 10 mm declared.
      EXPECT_DOUBLE_EQ(v->CalculatedHeight(), 20);
      v->Stretcheable = false;
      v->CalculateHeight();
      EXPECT_DOUBLE_EQ(v->CalculatedHeight(), 10);
      EXPECT_DOUBLE_EQ(v->CalculatedWidth(), 20);
    }
  }
}

TEST_F(PictureTest, UnreadableFileGivesThePlaceholder)
{
  const QString bad = Img + "/broken.png";
  kwtest::WriteFile(bad.toStdString(), "not a picture");
  View->LoadFromFile(bad);
  ASSERT_EQ(View->Picture.size(), QSize(200, 40));
  EXPECT_EQ(View->Picture.pixel(0, 0), QColor(Qt::red).rgb());
  EXPECT_EQ(View->Picture.pixel(100, 5), QColor(Qt::white).rgb());
  EXPECT_EQ(View->FileName(), bad);
}

} // namespace
