/*
 * Drives a real preview widget over a three-page report and checks page moves, zoom, scrolling,
 * dragging and single painted pixels. The fixture builds the report and attaches the preview, but
 * its pages exist only after Show(), so tests that need them call it first. Wheel and mouse events
 * are sent straight to the page box, and results are read from the preview's getters, event hooks,
 * log lines or a grabbed image. Expected scales are worked out from page millimetres, the box size
 * and the screen resolution.
 */
#include "reportfixture.h"

#include "printing/ui/vrpreview.h"
#include "printing/vrmeasure.h"
#include "support/screenshot.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QWheelEvent>

#include <cmath>

namespace {

// Counts the paintings of a widget.
struct PaintCounter : QObject
{
  int Count = 0;
  bool eventFilter(QObject *, QEvent *e) override
  {
    if (e->type() == QEvent::Paint)
      ++Count;
    // False lets the event go on to the widget, so counting does not stop the painting.
    return false;
  }
};

class PreviewTest : public ReportTest
{
protected:
  PreviewTest()
  {
    // Three A5 pages, each one framed memo with a fill saying its number.
    Report->Width = 148;
    Report->Height = 210;
    Report->Margin = TPageMargin{10, 10, 10, 10};
    for (int i = 1; i <= 3; ++i)
      Source.Rows.append({{QStringLiteral("Nr"), QString::number(i)}});
    Report->Variables().Add(QStringLiteral("Nr"), QStringLiteral("ds"));
    // The band takes 150 of the 190 mm between the margins (210 - 2 * 10), so a second record does
    // not fit and every row gets its own page.
    TvrMemoView *m = Memo(Report->Bands().NewBand(btData, 150, true), QStringLiteral("Strona [Nr]"),
                          0, 0, 128, 20);
    m->Font.Size = 28;
    m->FillColor = 0xF0E0D0;
    m->FrameEdges = feAll;
    Preview.resize(700, 500);
    Preview.show();
    Report->SetPreview(&Preview);
    // Lets the pending show and resize events through before a test reads the size of the page
    // box.
    QApplication::processEvents();
  }
  // The report comes from the base class and outlives Preview, so it has to let go of the preview
  // before that member is destroyed.
  ~PreviewTest() override { Report->SetPreview(nullptr); }
  void Show()
  {
    Report->ShowReport();
    QApplication::processEvents();
  }
  // Length on screen at scale 1: 148 mm at 96 dpi gives 559.4. It stays unrounded because the
  // tests compare exact quotients with it.
  double PagePx(double mm) const { return mm * Preview.ScreenDpi() / 25.4; }
  // The delta goes in as the vertical angle, 120 to a notch, and its sign gives the direction.
  // sendEvent() delivers at once, so the effect can be checked in the next statement.
  void Wheel(int delta, Qt::KeyboardModifiers mods)
  {
    const QPointF at(50, 50);
    QWheelEvent e(at, Preview.mapToGlobal(at), QPoint(), QPoint(0, delta), Qt::NoButton, mods,
                  Qt::NoScrollPhase, false);
    QApplication::sendEvent(Preview.PageBox(), &e);
  }
  void Mouse(QEvent::Type t, QPoint at, Qt::MouseButtons held)
  {
    QMouseEvent e(t, at, Preview.PageBox()->mapToGlobal(at), Qt::LeftButton, held, Qt::NoModifier);
    QApplication::sendEvent(Preview.PageBox(), &e);
  }
  // grab() renders the box on the spot, so taking a picture also runs the paint code and writes
  // its log lines.
  QImage Grab() { return Preview.PageBox()->grab().toImage(); }

  ListSource Source{&Owner};
  TvrPreview Preview;
};

TEST_F(PreviewTest, PagesAndRepaints)
{
  EXPECT_EQ(Preview.AllPages(), 0);
  // Without pages there is nothing to go to: the number stays 0 and is not raised to 1.
  Preview.SetPage(3);
  EXPECT_EQ(Preview.Page(), 0);
  Show();
  ASSERT_EQ(Preview.AllPages(), 3);
  EXPECT_EQ(Preview.Page(), 1);

  PaintCounter paints;
  Preview.PageBox()->installEventFilter(&paints);
  Preview.Next();
  EXPECT_EQ(Preview.Page(), 2);
  EXPECT_EQ(paints.Count, 1); // at once, not later
  Preview.Last();
  EXPECT_EQ(Preview.Page(), 3);
  const int atLast = paints.Count;
  Preview.Next();
  // Clamped to 3, the page already shown, so no repaint may follow.
  Preview.SetPage(99);
  EXPECT_EQ(Preview.Page(), 3);
  EXPECT_EQ(paints.Count, atLast);
  Preview.First();
  const int atFirst = paints.Count;
  EXPECT_EQ(atFirst, atLast + 1);
  Preview.Prev();
  Preview.SetPage(-4);
  EXPECT_EQ(Preview.Page(), 1);
  EXPECT_EQ(paints.Count, atFirst);
  Preview.PageBox()->removeEventFilter(&paints);
}

TEST_F(PreviewTest, AReportThatGoesFirstLeavesThePreviewEmpty)
{
  // Given its report directly, as dialogs do; the report is destroyed first.
  QWidget owner;
  auto *report = new TvrReport(&owner);
  auto *preview = new TvrPreview(&owner);
  preview->SetReport(report);
  report->Bands().NewBand(btReportTitle, 10, true)->Views().NewMemo(0, 0, 50, 5)->Memo = {"x"};
  report->PrepareReport();
  ASSERT_EQ(preview->AllPages(), 1);
  // Deleting a child takes it off its parent's list, so the owner later destroys only the preview.
  delete report;
  EXPECT_EQ(preview->Report(), nullptr);
  EXPECT_EQ(preview->AllPages(), 0);
  preview->resize(300, 400);
  preview->show();
  // repaint() paints synchronously, so drawing without a report really happens within the test.
  preview->repaint();
}

TEST_F(PreviewTest, ZoomModes)
{
  Show();
  QStringList events;
  Preview.OnModeChange = [&](TvrPreview *p) { events << QStringLiteral("mode %1").arg(p->Mode()); };
  Preview.OnScaleChange = [&](TvrPreview *) { events << QStringLiteral("scale"); };
  // These sizes serve only until the resize below, after which the box is measured again.
  const double bw = Preview.PageBox()->width(), bh = Preview.PageBox()->height();
  Preview.PageWidthMode();
  // 15 px of the box stay free: at 96 dpi a box 675 px wide would give 660 / 559.4, about 1.18.
  EXPECT_DOUBLE_EQ(Preview.Scale(), (bw - 15) / PagePx(148));
  Preview.OnePageMode();
  EXPECT_DOUBLE_EQ(Preview.Scale(), (bh - 15) / PagePx(210));
  Preview.TwoPagesMode();
  // Both limits have to hold, so the smaller one wins: one page in height, or two side by side in
  // width.
  EXPECT_DOUBLE_EQ(Preview.Scale(),
                   std::min((bh - 15) / PagePx(210), (bw - 25) / (2 * PagePx(148))));
  EXPECT_EQ(Preview.PageWidthPx(), vrRound(148 * Preview.Scale() * Preview.ScreenDpi() / 25.4));
  Preview.TwoPagesMode(); // unchanged: no event
  // The fits set new scales too, yet OnScaleChange stays silent for them.
  EXPECT_EQ(events, QStringList({"mode 1", "mode 2", "mode 3"}));

  // Resizing keeps the mode's fit.
  Preview.resize(900, 700);
  EXPECT_DOUBLE_EQ(Preview.Scale(),
                   std::min((Preview.PageBox()->height() - 15) / PagePx(210),
                            (Preview.PageBox()->width() - 25) / (2 * PagePx(148))));

  events.clear();
  Preview.SetScale(1.0);
  // A scale set directly ends the fit mode, and the mode event comes before the scale event.
  EXPECT_EQ(events, QStringList({"mode 0", "scale"}));
  for (int i = 0; i < 10; ++i)
    Wheel(120, Qt::ControlModifier);
  // A notch up multiplies by 1.05, a notch down by 0.95 and not by 1 / 1.05, so the two do not
  // cancel out: 1.05 * 0.95 = 0.9975.
  EXPECT_NEAR(Preview.Scale(), std::pow(1.05, 10), 1e-9);
  EXPECT_NEAR(Preview.Scale(), 1.63, 0.005);
  EXPECT_EQ(Preview.Mode(), mdNone);
  Wheel(-120, Qt::ControlModifier);
  EXPECT_NEAR(Preview.Scale(), std::pow(1.05, 10) * 0.95, 1e-9);

  // Scales are held between 0.2 and 4.0, both ends included.
  for (auto [asked, got] : {std::pair{0.1, 0.2}, std::pair{10.0, 4.0}, std::pair{0.2, 0.2}}) {
    Preview.SetScale(asked);
    EXPECT_DOUBLE_EQ(Preview.Scale(), got) << asked;
  }
  Preview.SetScale(0.2);
  // 0.2 * 0.95 = 0.19 falls below the limit and is put back to 0.2.
  Wheel(-120, Qt::ControlModifier);
  EXPECT_DOUBLE_EQ(Preview.Scale(), 0.2);
}

TEST_F(PreviewTest, ScrollingAndDragging)
{
  Show();
  // A page narrower than the box: no horizontal bar, the page 5 px in.
  Preview.SetScale(0.5);
  EXPECT_FALSE(Preview.HorzScrollBar()->isEnabled());
  EXPECT_EQ(Preview.OffsX(), 5);
  EXPECT_EQ(Preview.OffsY(), 5);

  Preview.SetScale(2.0);
  QScrollBar *h = Preview.HorzScrollBar(), *v = Preview.VertScrollBar();
  ASSERT_TRUE(h->isEnabled());
  ASSERT_TRUE(v->isEnabled());
  EXPECT_EQ(h->value(), 0);
  // The wheel moves the vertical bar, with Shift the horizontal one, by the small change.
  Wheel(-120, Qt::NoModifier);
  EXPECT_EQ(v->value(), v->singleStep());
  EXPECT_EQ(h->value(), 0);
  Wheel(-120, Qt::ShiftModifier);
  EXPECT_EQ(h->value(), h->singleStep());
  Wheel(120, Qt::NoModifier);
  EXPECT_EQ(v->value(), 0);
  EXPECT_EQ(Preview.OffsY(), 5);

  // Dragging: the page follows the mouse.
  h->setValue(100);
  v->setValue(100);
  const int ox = Preview.OffsX(), oy = Preview.OffsY();
  EXPECT_LT(ox, 5);
  Mouse(QEvent::MouseButtonPress, {200, 200}, Qt::LeftButton);
  Mouse(QEvent::MouseMove, {230, 210}, Qt::LeftButton);
  EXPECT_EQ(Preview.OffsX(), ox + 30);
  EXPECT_EQ(Preview.OffsY(), oy + 10);
  Mouse(QEvent::MouseButtonRelease, {230, 210}, Qt::NoButton);
  // With the button released, a move of 130 px to the left must not carry the page along.
  Mouse(QEvent::MouseMove, {100, 100}, Qt::NoButton);
  EXPECT_EQ(Preview.OffsX(), ox + 30);

  // Only the visible part of the page is drawn.
  QStringList log;
  Preview.OnLogInfo = [&](const QString &, const QString &t) { log << t; };
  Grab();
  // One drawn page writes eight lines, and the indices below depend on their order.
  ASSERT_EQ(log.size(), 8);
  EXPECT_EQ(log[0], QStringLiteral("ox=%1").arg(Preview.OffsX()));
  EXPECT_EQ(log[4], QStringLiteral("dx=%1").arg(Preview.OffsX()));
  EXPECT_EQ(log[6], QStringLiteral("bmp.Width=%1").arg(Preview.PageBox()->width()));
  EXPECT_EQ(log[7], QStringLiteral("bmp.Height=%1").arg(Preview.PageBox()->height()));
  // The page has to be wider than the box, or a bitmap of the box's width would not prove any
  // clipping.
  EXPECT_GT(Preview.PageWidthPx(), Preview.PageBox()->width());
}

TEST_F(PreviewTest, ShadowBorderAndTwoPages)
{
  Preview.SetColor(0x64C8FA); // R 250, G 200, B 100
  Show();
  Preview.SetScale(0.4);
  const QImage one = Grab();
  kwtest::SaveScreenshot(&Preview, "vrpreview-one-page");
  const int ox = Preview.OffsX(), oy = Preview.OffsY();
  const int pw = Preview.PageWidthPx(), ph = Preview.PageHeightPx();
  // Each channel of the field is divided by 50: 250, 200, 100 become 5, 4, 2.
  const QRgb shadow = qRgb(250 / 50, 200 / 50, 100 / 50), field = qRgb(250, 200, 100);
  EXPECT_EQ(one.pixel(ox + pw + 3, oy + 10), shadow);
  EXPECT_EQ(one.pixel(ox + 10, oy + ph + 3), shadow);
  EXPECT_EQ(one.pixel(ox + pw + 5, oy + ph + 5), shadow);
  // Right of the paper come one border column at ox + pw, then the shadow up to ox + pw + 5, then
  // the field again.
  EXPECT_EQ(one.pixel(ox + pw + 6, oy + ph + 5), field);
  EXPECT_EQ(one.pixel(ox + pw + 3, oy + 2), field); // the shadow starts 4 px down
  EXPECT_EQ(one.pixel(ox - 1, oy + 10), qRgb(0, 0, 0));
  EXPECT_EQ(one.pixel(ox + 10, oy - 1), qRgb(0, 0, 0));
  EXPECT_EQ(one.pixel(ox + pw, oy + 10), qRgb(0, 0, 0));
  EXPECT_EQ(one.pixel(ox + pw - 2, oy + ph - 2), qRgb(255, 255, 255)); // paper
  EXPECT_EQ(one.pixel(ox - 2, oy + 10), field);

  QStringList log;
  Preview.OnLogInfo = [&](const QString &, const QString &t) {
    if (t.startsWith(u"ox="))
      log << t;
  };
  Preview.TwoPagesMode();
  // The mode switch may have painted already, so only the lines of the grab are counted.
  log.clear();
  const QImage two = Grab();
  EXPECT_EQ(log.size(), 2);
  kwtest::SaveScreenshot(&Preview, "vrpreview-two-pages");
  const int pw2 = Preview.PageWidthPx();
  EXPECT_EQ(log.value(1), QStringLiteral("ox=%1").arg(Preview.OffsX() + pw2 + 9));
  EXPECT_EQ(two.pixel(Preview.OffsX() + pw2 + 9 - 1, Preview.OffsY() + 10), qRgb(0, 0, 0));
  log.clear();
  Preview.Last();
  // The third page has no neighbour, so one page is drawn, and Last() paints without a grab.
  EXPECT_EQ(log.size(), 1);
}

TEST_F(PreviewTest, KeepsItsPictureWhileTheReportPrints)
{
  Show();
  const QImage before = Grab();
  Report->Printing = true;
  Preview.Next();
  EXPECT_EQ(Grab(), before);
  Report->Printing = false;
  // No other move follows, so the new picture shows that Next() was remembered while the drawing
  // was held back.
  EXPECT_NE(Grab(), before);
  // Detached from a report the preview shows no pages.
  Report->SetPreview(nullptr);
  EXPECT_EQ(Preview.Report(), nullptr);
  EXPECT_EQ(Preview.AllPages(), 0);
}

} // namespace

namespace {

TEST_F(PreviewTest, LightFillsAreTonedDownOnThePreviewOnly)
{
  // A fill of lightness 0.95 on a field of lightness 0.5: drawn at 0.9 on
  // the preview (230 of 255), kept on paper.
  TvrMemoView *m = static_cast<TvrMemoView *>(Report->Bands().Items(0)->Views().Items(0));
  m->FillColor = 0xF2F2F2;
  Preview.SetColor(0x808080);
  Show();
  Preview.SetScale(1.0);
  const QImage shown = Grab();
  // The memo covers 10 to 138 mm across and 10 to 30 mm down; this point lies inside it, below the
  // text, and so meets only the fill.
  const int x = Preview.OffsX() + vrRound(50 * Preview.ScreenDpi() / 25.4);
  const int y = Preview.OffsY() + vrRound(25 * Preview.ScreenDpi() / 25.4);
  EXPECT_EQ(shown.pixel(x, y), qRgb(230, 230, 230));

  QImage paper(vrRound(148 * 96 / 25.4), vrRound(210 * 96 / 25.4), QImage::Format_RGB32);
  paper.fill(Qt::white);
  Report->SetPreview(nullptr);
  {
    // The painter's own block ends the drawing before the image is read.
    QPainter p(&paper);
    Report->PrintOnCanvas(&p, 0, 96);
  }
  EXPECT_EQ(paper.pixel(vrRound(50 * 96 / 25.4), vrRound(25 * 96 / 25.4)), qRgb(242, 242, 242));
}

} // namespace
