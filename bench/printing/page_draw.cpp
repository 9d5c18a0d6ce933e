// Draws one text-dense invoice-like page (a header, 80 table cells with
// frames and fills, totals) at 600 dpi on a picture through the report
// engine's page drawing, then draws the same laid-out lines, fills and
// frames with QPainter directly. Prints the time per page of both and their
// ratio. One run.
//   bench_printing_page_draw [rounds]

#include "printing/vrmeasure.h"
#include "printing/vrreport.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>

#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace {

// Both sides work at this resolution: the engine gets it in Draw, DrawDirect through its own
// millimetre conversion and font size. The picture's size follows from it too.
constexpr int KDpi = 600;

// Splits the text at line breaks into memo lines and frames all four sides. The returned view lets
// a caller override what is set here, as the title does with its size 14 bold font.
TvrMemoView *Cell(TvrBand *b, const QString &text, double x, double y, double w, double h,
                  THAlign align = haLeft, TColor fill = clNone)
{
  TvrMemoView *m = b->Views().NewMemo(x, y, w, h);
  m->Memo = text.split(u'\n');
  m->HAlign = align;
  m->FillColor = fill;
  m->FrameEdges = feAll;
  m->Font.Size = 8;
  return m;
}

void BuildInvoice(TvrReport &r)
{
  TvrBand *b = r.Bands().NewBand(btNone, 250, true);
  TvrMemoView *t =
      Cell(b, QStringLiteral("Faktura VAT nr FV/123/12/2026"), 0, 0, 170, 10, haCenter, 0xE8E8E8);
  t->Font.Size = 14;
  t->Font.Bold = true;
  Cell(b,
       QStringLiteral("Sprzedawca:\nPrzedsiębiorstwo Handlowo-Usługowe Tervane sp. z o.o.\n"
                      "ul. Długa 15/3, 00-950 Warszawa\nNIP 525-000-00-00"),
       0, 14, 83, 24);
  Cell(b,
       QStringLiteral("Nabywca:\nSpółdzielnia Mleczarska Łąka\nul. Krótka 2, 31-000 Kraków\n"
                      "NIP 676-000-00-00"),
       87, 14, 83, 24);
  // The widths add up to 170, the width of the title above. Both arrays need an entry for each of
  // the five columns the inner loop walks.
  const double widths[] = {8, 70, 20, 30, 42};
  const char *heads[] = {"Lp.", "Nazwa towaru lub usługi", "Ilość", "Cena netto", "Wartość netto"};
  double y = 42;
  // Row 0 holds the headings and rows 1 to 15 the goods, which makes 80 cells. The rows end at 42
  // + 16 * 10 = 202, so the totals span 206 to 220, inside the band's 250.
  for (int row = 0; row < 16; ++row) {
    double x = 0;
    for (int col = 0; col < 5; ++col) {
      // The remainders are padded with zeros to keep their digits: row 8 has the price 66,04 (104
      // % 100 = 4), row 9 the value "9 053,00" (1053 % 1000 = 53).
      QString text;
      if (row == 0)
        text = QString::fromUtf8(heads[col]);
      else if (col == 0)
        text = QString::number(row);
      else if (col == 1)
        text = QStringLiteral("Ser żółty dojrzewający, plastry %1 g, opakowanie zbiorcze")
                   .arg(100 + row * 25);
      else if (col == 2)
        text = QStringLiteral("%1 szt.").arg(row * 3);
      else if (col == 3)
        text = QStringLiteral("%1,%2").arg(10 + row * 7).arg(row * 13 % 100, 2, 10, QChar(u'0'));
      else
        text = QStringLiteral("%1 %2,00").arg(row).arg(row * 117 % 1000, 3, 10, QChar(u'0'));
      Cell(b, text, x, y, widths[col], 10, col >= 2 ? haRight : haLeft,
           row == 0 ? 0xD8D8D8 : (row % 2 ? clNone : 0xF4F4F4));
      x += widths[col];
    }
    y += 10;
  }
  Cell(b,
       QStringLiteral("Razem do zapłaty: 12 345,67 zł\nSłownie: dwanaście tysięcy trzysta "
                      "czterdzieści pięć złotych 67/100"),
       70, y + 4, 100, 14, haRight, 0xE8E8E8);
}

// The page's own lines, fills and frames, drawn with QPainter alone.
void DrawDirect(QPainter &p, const TvrPage &page)
{
  // At 600 dpi, 25.4 mm is 600 pixels, and the 8 mm column comes to 188.98, so 189.
  auto px = [](double mm) { return vrRound(mm * KDpi / 25.4); };
  for (const auto &v : page.Views()) {
    const auto *m = dynamic_cast<const TvrMemoView *>(v.get());
    if (!m)
      continue;
    // Each corner is rounded from its own position, not from a rounded width. Where one cell ends
    // and the next begins at the same millimetre, both get the same pixel, so no gaps or drift
    // build up along a row.
    const QRect box(QPoint(px(m->X), px(m->Y)), QPoint(px(m->X + m->Width), px(m->Y + m->Height)));
    if (m->FillColor != clNone)
      p.fillRect(box, ColorToQColor(m->FillColor));
    QPen pen(ColorToQColor(m->FrameColor));
    // A thin frame may round to 0 pixels, which Qt takes as a cosmetic pen; the lower bound keeps
    // a real width.
    pen.setWidth(std::max(1, px(m->FrameWidth)));
    p.setPen(pen);
    p.drawLine(box.topLeft(), box.topRight());
    p.drawLine(box.topRight(), box.bottomRight());
    p.drawLine(box.bottomLeft(), box.bottomRight());
    p.drawLine(box.topLeft(), box.bottomLeft());
    const double gap = m->FrameWidth + 0.2;
    // The pixel size is cut, not rounded: 8 points give 66.67 and so 66, the title's 14 points
    // give 116.
    const QFont f = vrMakeFont(m->Font, int(std::trunc(m->Font.Size * KDpi / 72.0)));
    p.setFont(f);
    p.setPen(ColorToQColor(m->Font.Color));
    const int ascent = QFontMetrics(f).ascent();
    // Memo1 must already hold laid-out lines, so the engine has to draw the page once before this
    // runs. DecodeLine gives the text to draw and its width w, which right and centred lines need
    // to find their start.
    for (int k = 0; k < m->Memo1.size(); ++k) {
      bool mark;
      int w;
      const QString text = TvrMemoView::DecodeLine(m->Memo1[k], mark, w);
      const int top = px(m->Y + gap + k * m->LineHeight());
      int x = px(m->X + gap);
      if (m->HAlign == haRight)
        x = px(m->X + m->Width - gap) - w;
      else if (m->HAlign == haCenter)
        x = (px(m->X + gap) + px(m->X + m->Width - gap) - w) / 2;
      // QPainter takes the point as the baseline, so the ascent is added to the top of the line.
      p.drawText(QPoint(x, top + ascent), text);
    }
  }
}

} // namespace

int main(int argc, char **argv)
{
  // Set before the application object, which picks its platform plugin while it is constructed.
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication app(argc, argv);
  // Text that is not a number gives 0 from atoi and is raised to 1, so the averages never divide
  // by zero.
  const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 10;
  TvrReport report;
  BuildInvoice(report);
  report.PrepareReport();
  // DrawDirect is given page 0 alone, so the comparison holds just for a report of one page.
  if (report.Pages().Count() != 1) {
    std::fprintf(stderr, "the page did not lay out on one sheet\n");
    return 1;
  }
  const int w = vrRound(report.Width * KDpi / 25.4), h = vrRound(report.Height * KDpi / 25.4);
  QImage img(w, h, QImage::Format_RGB32);
  // The first drawing lays the lines out; both sides then draw the same lines.
  {
    QPainter p(&img);
    report.Pages().Draw(&p, 0, 0, 0, 1.0, KDpi);
  }
  // Dark pixels of a picture: both sides should put about as much ink down.
  auto ink = [](const QImage &im) {
    // Gray below 128 counts as ink. The fills are far lighter (the darkest, 0xD8D8D8, is 216), so
    // they stay out of the count.
    qint64 n = 0;
    for (int y = 0; y < im.height(); ++y) {
      const QRgb *row = reinterpret_cast<const QRgb *>(im.constScanLine(y));
      for (int x = 0; x < im.width(); ++x)
        n += qGray(row[x]) < 128;
    }
    return n;
  };
  qint64 engine = 0, direct = 0, engineInk = 0, directInk = 0;
  QElapsedTimer t;
  for (int i = 0; i < rounds; ++i) {
    img.fill(Qt::white);
    t.start();
    {
      // The painter's scope closes before the clock is read, so ending the painting is part of the
      // measured time. The ink is counted after that, outside it.
      QPainter p(&img);
      report.Pages().Draw(&p, 0, 0, 0, 1.0, KDpi);
    }
    engine += t.nsecsElapsed();
    if (i == 0)
      engineInk = ink(img);
    img.fill(Qt::white);
    t.start();
    {
      QPainter p(&img);
      DrawDirect(p, *report.Pages().Items(0));
    }
    direct += t.nsecsElapsed();
    if (i == 0)
      directInk = ink(img);
  }
  const double e = engine / 1e6 / rounds, d = direct / 1e6 / rounds;
  std::printf("page at %d dpi, %d rounds\nengine %.1f ms a page\ndirect %.1f ms a page\n"
              "ratio %.2f (goal <= 1.5)\ndark pixels: engine %lld, direct %lld\n",
              KDpi, rounds, e, d, e / d, static_cast<long long>(engineInk),
              static_cast<long long>(directInk));
  return 0;
}
