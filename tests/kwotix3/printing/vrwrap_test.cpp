#include "reportfixture.h"

#include "printing/vrmeasure.h"

namespace {

struct Line
{
  QString Text;
  bool Mark;
  int Width;
};

class WrapTest : public ReportTest
{
protected:
  WrapTest()
  {
    vrReadPrinterDpi();
    Band = Report->Bands().NewBand(btNone, 10, true);
  }
  double Mm(QStringView s) const { return vrPrnPxToMm(TvrMeasure(TvrFont{}, 0).WidthPx(s)); }
  // Lays a text out on a memo whose inner width is innerMm.
  QList<Line> Wrap(const QString &text, double innerMm)
  {
    TvrMemoView *m = Band->Views().NewMemo(0, 0, innerMm + 2 * (0.2 + 0.2), 8);
    m->Memo1 = QStringList{text};
    m->LayoutLines();
    QList<Line> out;
    for (const QString &l : vrEngine().LineList) {
      Line x;
      x.Text = TvrMemoView::DecodeLine(l, x.Mark, x.Width);
      out << x;
    }
    return out;
  }
  QStringList Texts(const QList<Line> &lines)
  {
    QStringList t;
    for (const Line &l : lines)
      t << l.Text;
    return t;
  }
  TvrBand *Band;
};

TEST_F(WrapTest, BreaksAtBlanksAndKeepsPunctuation)
{
  const double w = Mm(u"Faktura VAT") - 0.1; // both words do not fit together
  struct Case
  {
    QString text;
    double width;
    QStringList lines;
  } cases[] = {
      {"Faktura VAT", w, {"Faktura", "VAT"}},  // the blank is dropped
      {"Faktura-VAT", w, {"Faktura-", "VAT"}}, // the hyphen stays on the first line
      {"Faktura,VAT", w, {"Faktura,", "VAT"}},
      {"Faktura VAT", w + 0.2, {"Faktura VAT"}}, // fits: one line
      {"X", 0.01, {"X"}},                        // one character always fits
      {"", 30, {""}},
  };
  for (const Case &c : cases) {
    const QList<Line> lines = Wrap(c.text, c.width);
    EXPECT_EQ(Texts(lines), c.lines) << c.text.toStdString();
    for (int i = 0; i < lines.size(); ++i)
      EXPECT_EQ(lines[i].Mark, i == lines.size() - 1) << c.text.toStdString();
  }
}

TEST_F(WrapTest, OverlongWordIsBrokenAndNothingIsLost)
{
  const QString word = QStringLiteral("Konstantynopolitańczykowianeczka");
  const QString text = word + QStringLiteral(" ma kota");
  const double inner = Mm(u"Konstanty") + 0.01;
  const QList<Line> lines = Wrap(text, inner);
  ASSERT_GT(lines.size(), 3);
  QString joined;
  for (const Line &l : lines) {
    EXPECT_LE(vrPrnPxToMm(l.Width), inner) << l.Text.toStdString();
    EXPECT_EQ(l.Width, TvrMeasure(TvrFont{}, 0).WidthPx(l.Text));
    joined += l.Text;
  }
  EXPECT_EQ(lines.first().Text, u"Konstanty");
  // Only the blank where a line was cut is missing.
  EXPECT_EQ(joined.remove(u' '), QString(text).remove(u' '));
  EXPECT_TRUE(lines.last().Mark);

  // A character wider than the line stands alone and the text goes on.
  EXPECT_EQ(Texts(Wrap(QStringLiteral("WWW"), Mm(u"W") / 2 + 0.01)), QStringList({"W", "W", "W"}));
}

// A text laid out once is remembered; every other font, spacing or printer
// resolution lays it out again.
TEST_F(WrapTest, SameTextInAnotherFontOrResolution)
{
  const QString text = QStringLiteral("Usługa transportowa, Kraków - Gdańsk");
  TvrMemoView *m = Band->Views().NewMemo(0, 0, 30, 8);
  struct Case
  {
    const char *what;
    bool bold;
    double size;
    double spacing;
    int dpi;
  } cases[] = {
      {"plain", false, 10, 0, 600},   {"bold", true, 10, 0, 600},
      {"12 pt", false, 12, 0, 600},   {"spaced", false, 10, 0.3, 600},
      {"300 dpi", false, 10, 0, 300}, {"plain again", false, 10, 0, 600},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    vrEngine().PrinterDpiX = vrEngine().PrinterDpiY = c.dpi;
    m->Font.Bold = c.bold;
    m->Font.Size = c.size;
    m->CharacterSpacing = c.spacing;
    m->Memo1 = QStringList{text};
    m->LayoutLines();
    const TvrMeasure measure(m->Font, c.spacing);
    const double inner = 30 - 2 * 0.4;
    QString joined;
    for (const QString &l : vrEngine().LineList) {
      bool mark;
      int w;
      const QString t = TvrMemoView::DecodeLine(l, mark, w);
      EXPECT_EQ(w, measure.WidthPx(t)) << t.toStdString();
      EXPECT_LE(vrPrnPxToMm(w), inner) << t.toStdString();
      joined += t + u' ';
    }
    EXPECT_EQ(joined.simplified(), text);
    EXPECT_NEAR(m->LineHeight(), vrPrnPxToMm(measure.HeightPx()) * 1.15, 1e-9);
  }
  vrReadPrinterDpi();
}

TEST_F(WrapTest, HeightsAndAutoSize)
{
  TvrMemoView *m = Band->Views().NewMemo(0, 0, 40, 3);
  m->Memo = QStringList{QStringLiteral("Pierwszy wiersz tekstu, który się nie mieści w jednym")};
  ASSERT_FALSE(m->IsEmpty());
  const double h = m->CalculateHeight();
  const int lines = vrEngine().LineList.size();
  ASSERT_GE(lines, 2);
  // 10 pt Liberation Sans: 93 px character height at 600 dpi, times 1.15.
  EXPECT_NEAR(m->LineHeight(), 93 * 25.4 / 600 * 1.15, 1e-9);
  EXPECT_NEAR(h, lines * m->LineHeight() + 2 * 0.4, 1e-9);

  TvrMemoView *a = Band->Views().NewMemo(0, 0, 100, 20);
  a->AutoSize = true;
  a->WordWrap = false;
  a->Memo = QStringList{QStringLiteral("Krótki"), QStringLiteral("Dłuższy wiersz")};
  a->IsEmpty();
  EXPECT_DOUBLE_EQ(a->CalculateHeight(), 20); // never below the declared height
  EXPECT_NEAR(a->CalculatedWidth(), Mm(u"Dłuższy wiersz") + 0.8, 1e-9);
}

} // namespace
