// The gradient panel's bands, probed pixel by pixel on a red-to-blue panel.
#include "core/ui/gradpnl.h"
#include "support/screenshot.h"

#include <QApplication>
#include <QImage>

#include <gtest/gtest.h>

namespace {

using D = TGradientPanel::TDirection;

// Pure colours with no part in common: red and blue show at once which end of the range a pixel
// came from.
const QColor Red(255, 0, 0), Blue(0, 0, 255);

struct Probe
{
  int X, Y;
  QColor Want;
};

// Paints a panel of the given size into an image. grab() renders a widget that was never shown, so
// no window appears.
QImage Picture(D dir, int n, int w, int h)
{
  TGradientPanel p;
  p.resize(w, h);
  p.SetColorFrom(Red);
  p.SetColorTo(Blue);
  p.SetColorCount(n);
  p.SetDirection(dir);
  return p.grab().toImage();
}

// Compares names such as #ff0000, which leave out transparency and make a failed check readable;
// the position is printed with it.
void ExpectProbes(const QImage &img, const std::vector<Probe> &probes, const char *what)
{
  for (const Probe &pr : probes)
    EXPECT_EQ(QColor(img.pixel(pr.X, pr.Y)).name(), pr.Want.name())
        << what << " at " << pr.X << "," << pr.Y;
}

// One band on 100 x 100: it and the rest take the start and end colours,
// which half of the directions swap.
TEST(GradientPanel, OneBandInEveryDirection)
{
  struct Row
  {
    D Dir;
    const char *Name;
    std::vector<Probe> Probes;
  };
  // One band shares the length with the rest: 100 / 2 = 50. The rest starts on the band's last
  // row, so the colour changes at 49 and not at 50. For the two-sided directions half the length
  // counts: 50 / 2 = 25, with the change at 24.
  const Row rows[] = {
      {D::TopToBottom,
       "TopToBottom",
       {{50, 10, Red}, {50, 48, Red}, {50, 49, Blue}, {50, 99, Blue}}},
      {D::BottomToTop,
       "BottomToTop",
       {{50, 10, Blue}, {50, 48, Blue}, {50, 49, Red}, {50, 99, Red}}},
      {D::LeftToRight,
       "LeftToRight",
       {{10, 50, Red}, {48, 50, Red}, {49, 50, Blue}, {99, 50, Blue}}},
      {D::RightToLeft,
       "RightToLeft",
       {{10, 50, Blue}, {48, 50, Blue}, {49, 50, Red}, {99, 50, Red}}},
      {D::EdgesToCenter, "EdgesToCenter", {{0, 0, Red}, {50, 50, Red}, {99, 99, Red}}},
      {D::CenterToEdges, "CenterToEdges", {{0, 0, Blue}, {50, 50, Blue}, {99, 99, Blue}}},
      // The band's lower half lies under the rest.
      {D::HCenterToEdges,
       "HCenterToEdges",
       {{50, 0, Blue}, {50, 23, Blue}, {50, 24, Red}, {50, 99, Red}}},
      {D::EdgesToHCenter,
       "EdgesToHCenter",
       {{50, 0, Red}, {50, 23, Red}, {50, 24, Blue}, {50, 99, Blue}}},
      {D::VCenterToEdges,
       "VCenterToEdges",
       {{0, 50, Blue}, {23, 50, Blue}, {24, 50, Red}, {99, 50, Red}}},
      {D::EdgesToVCenter,
       "EdgesToVCenter",
       {{0, 50, Red}, {23, 50, Red}, {24, 50, Blue}, {99, 50, Blue}}},
      {D::TopLeft, "TopLeft", {{0, 0, Blue}, {99, 99, Blue}}},
      {D::BottomLeft, "BottomLeft", {{0, 0, Blue}, {99, 99, Blue}}},
      {D::TopRight, "TopRight", {{0, 0, Blue}, {99, 99, Blue}}},
      {D::BottomRight, "BottomRight", {{0, 0, Blue}, {99, 99, Blue}}},
      {D::EllipticIn, "EllipticIn", {{0, 0, Red}, {50, 50, Red}, {99, 99, Red}}},
      {D::EllipticOut, "EllipticOut", {{0, 0, Blue}, {50, 50, Blue}, {99, 99, Blue}}},
  };
  for (const Row &r : rows)
    ExpectProbes(Picture(r.Dir, 1, 100, 100), r.Probes, r.Name);
}

// 32 bands of 109 / 33 pixels: band i is red 255 - round(i * 255 / 31); the
// last band and the rest (from y 105) are blue.
TEST(GradientPanel, ThirtyTwoBandsTopToBottom)
{
  // The bands run across the whole width, so 20 pixels are enough and all probes use x = 5. Band 1
  // gives 255 / 31 = 8.2, rounded to 8, so its red is 247.
  const QImage img = Picture(D::TopToBottom, 32, 20, 109);
  img.save(QString::fromStdString((kwtest::ArtefactDir() / "gradpnl_32.png").string()));
  ExpectProbes(img,
               {{5, 0, Red},
                {5, 1, Red},
                {5, 2, QColor(247, 0, 8)},
                {5, 5, QColor(247, 0, 8)},
                {5, 6, QColor(239, 0, 16)}, // each band starts on the last row of the one before
                {5, 8, QColor(239, 0, 16)},
                {5, 99, QColor(8, 0, 247)},
                {5, 100, QColor(8, 0, 247)},
                {5, 101, Blue},
                {5, 105, Blue},
                {5, 108, Blue}},
               "32 bands");
}

// Three bands from the top left corner: blue, the middle (128, 0, 127) and red.
TEST(GradientPanel, ThreeBandsFromACorner)
{
  // The step is 100 / 4 = 25, and the greater of x and y picks the band: blue from 76, the middle
  // from 51 to 75, red up to 50. So (75, 10) is still the middle and (99, 0) is blue.
  ExpectProbes(Picture(D::TopLeft, 3, 100, 100),
               {{10, 10, Red},
                {50, 50, Red},
                {51, 51, QColor(128, 0, 127)},
                {75, 10, QColor(128, 0, 127)},
                {76, 76, Blue},
                {99, 0, Blue}},
               "TopLeft");
}

TEST(GradientPanel, DefaultsAndRepaintOnlyOnAChange)
{
  TGradientPanel p;
  EXPECT_EQ(p.size(), QSize(100, 100));
  EXPECT_EQ(p.ColorFrom(), QColor(0, 0, 255));
  EXPECT_EQ(p.ColorTo(), QColor(0, 0, 0));
  EXPECT_EQ(p.ColorCount(), 64);
  EXPECT_EQ(p.Direction(), D::TopToBottom);
  struct Counter : QObject
  {
    int Paints = 0;
    // Returning false lets the event go on to the panel, so counting does not stop the painting.
    bool eventFilter(QObject *, QEvent *e) override
    {
      if (e->type() == QEvent::Paint)
        ++Paints;
      return false;
    }
  } counter;
  p.show();
  // The first painting has to be over before the filter is installed, or it would be counted.
  QApplication::processEvents();
  p.installEventFilter(&counter);
  p.SetColorFrom(QColor(0, 0, 255));
  p.SetColorTo(QColor(0, 0, 0));
  p.SetColorCount(64);
  p.SetDirection(D::TopToBottom);
  // Runs any repaint the setters might have put off, so the 0 below covers delayed painting as
  // well.
  QApplication::processEvents();
  EXPECT_EQ(counter.Paints, 0);
  p.SetColorFrom(Red);
  // No events are processed in between: the setter itself has painted before returning.
  EXPECT_EQ(counter.Paints, 1) << "painted at once";
  // A count above the limit is cut, not refused: 300 becomes 255.
  p.SetColorCount(300);
  EXPECT_EQ(p.ColorCount(), 255);
}

} // namespace
