/*
 * Paints a gradient as FColorCount bands of one flat colour each. A setter stores a changed value
 * and repaints, which leads through paintEvent to Paint. Paint picks the end colours and band
 * steps by direction, then draws the bands in order, later ones over earlier ones. The linear and
 * mirrored directions are closed with a strip in the end colour.
 */
#include "core/ui/gradpnl.h"

#include <QPainter>

#include <cmath>

namespace {

// Nearest whole number, ties to even.
int R(double x)
{
  return int(std::nearbyint(x));
}

// The rectangle between two corners, in either order; the far edges are
// not filled.
QRect Between(int x1, int y1, int x2, int y2)
{
  // QRect's two-corner constructor includes both corners, hence the -1; equal coordinates give an
  // empty rectangle.
  return QRect(QPoint(std::min(x1, x2), std::min(y1, y2)),
               QPoint(std::max(x1, x2) - 1, std::max(y1, y2) - 1));
}

// Linear step i of n between two channel values; n must be at least 2 because of the divisor. From
// 255 to 0 with n = 64, i = 1 gives 255 - 4 = 251, and i = 63 gives exactly 0.
int Channel(int from, int to, int i, int n)
{
  return from + int(std::round(double(i) * (to - from) / (n - 1)));
}

} // namespace

TGradientPanel::TGradientPanel(QWidget *parent) : QWidget(parent)
{
  resize(100, 100);
  update();
}

void TGradientPanel::SetColorFrom(const QColor &c)
{
  if (c == FColorFrom)
    return;
  FColorFrom = c;
  repaint();
}

void TGradientPanel::SetColorTo(const QColor &c)
{
  if (c == FColorTo)
    return;
  FColorTo = c;
  repaint();
}

void TGradientPanel::SetColorCount(int n)
{
  n = std::clamp(n, 1, 255);
  if (n == FColorCount)
    return;
  FColorCount = n;
  repaint();
}

void TGradientPanel::SetDirection(TDirection d)
{
  if (d == FDirection)
    return;
  FDirection = d;
  repaint();
}

void TGradientPanel::paintEvent(QPaintEvent *)
{
  QPainter p(this);
  Paint(p, width(), height());
}

void TGradientPanel::Paint(QPainter &p, int W, int H) const
{
  const int n = FColorCount;
  const TDirection d = FDirection;
  // These directions draw the bands from the same side with the colours swapped.
  const bool reversed = d == BottomToTop || d == RightToLeft || d == CenterToEdges ||
                        d == HCenterToEdges || d == VCenterToEdges || d == TopLeft ||
                        d == BottomLeft || d == TopRight || d == BottomRight || d == EllipticOut;
  // Nested shapes are drawn from the outside in, so CenterToEdges starts with FColorTo at the
  // edges and reaches FColorFrom in the centre.
  const QColor start = reversed ? FColorTo : FColorFrom, end = reversed ? FColorFrom : FColorTo;
  double a = 0, b = 0;
  switch (d) {
  case TopToBottom:
  case BottomToTop:
    // The n bands leave one share for the closing strip: H = 100 and n = 64 give a step of about
    // 1.54, and the strip fills rows 97 to 99.
    b = double(H) / (n + 1);
    break;
  case LeftToRight:
  case RightToLeft:
    a = double(W) / (n + 1);
    break;
  case EdgesToCenter:
  case CenterToEdges:
  case EllipticIn:
  case EllipticOut:
    // Bands lie on both sides of the centre, so the step is half as large.
    a = double(W) / (2 * n + 2);
    b = double(H) / (2 * n + 2);
    break;
  case HCenterToEdges:
  case EdgesToHCenter:
    b = double(H) / (2 * n + 2);
    break;
  case VCenterToEdges:
  case EdgesToVCenter:
    a = double(W) / (2 * n + 2);
    break;
  default:
    a = double(W) / (n + 1);
    b = double(H) / (n + 1);
  }
  const int midH = R(H / 2.0), midW = R(W / 2.0);
  p.setPen(Qt::NoPen);
  p.setRenderHint(QPainter::Antialiasing, false);
  const bool elliptic = d == EllipticIn || d == EllipticOut;
  // The ellipses do not reach the corners, which keep this colour.
  if (elliptic)
    p.fillRect(QRect(0, 0, W, H), start);
  for (int i = 0; i < n; ++i) {
    // A single band would make Channel divide by zero.
    const QColor c = n < 2 ? start
                           : QColor(Channel(start.red(), end.red(), i, n),
                                    Channel(start.green(), end.green(), i, n),
                                    Channel(start.blue(), end.blue(), i, n));
    const int ia = R(i * a), ib = R(i * b), ja = R((i + 1) * a), jb = R((i + 1) * b);
    switch (d) {
    case TopToBottom:
    case BottomToTop:
      // Each band begins one pixel before the previous one's end; the first begins at -1, outside
      // the panel, and is clipped.
      p.fillRect(Between(0, ib - 1, W, jb), c);
      break;
    case LeftToRight:
    case RightToLeft:
      p.fillRect(Between(ia - 1, 0, ja, H), c);
      break;
    case EdgesToCenter:
    case CenterToEdges:
      // Each rectangle covers all but a frame of the one before, so the order of the loop matters.
      p.fillRect(Between(ia - 1, ib - 1, W - ia, H - ib), c);
      break;
    case HCenterToEdges:
    case EdgesToHCenter:
      p.fillRect(Between(0, ib - 1, W, jb), c);
      p.fillRect(Between(0, H - ib + 1, W, H - jb), c);
      break;
    case VCenterToEdges:
    case EdgesToVCenter:
      p.fillRect(Between(ia - 1, 0, ja, H), c);
      p.fillRect(Between(W - ia + 1, 0, W - ja, H), c);
      break;
    case TopLeft:
      // The first rectangle covers the panel and later ones shrink towards the named corner.
      p.fillRect(Between(0, 0, W - ia + 1, H - ib + 1), c);
      break;
    case BottomLeft:
      p.fillRect(Between(0, ib - 1, W - ia + 1, H), c);
      break;
    case TopRight:
      p.fillRect(Between(ia - 1, 0, W, H - ib + 1), c);
      break;
    case BottomRight:
      p.fillRect(Between(ia - 1, ib - 1, W, H), c);
      break;
    case EllipticIn:
    case EllipticOut: {
      p.setBrush(c);
      p.drawEllipse(Between(ia - 1, ib - 1, W - ia, H - ib));
      break;
    }
    }
  }
  const int nb = R(n * b), na = R(n * a);
  switch (d) {
  case TopToBottom:
  case BottomToTop:
    p.fillRect(Between(0, nb - 1, W, H), end);
    break;
  case LeftToRight:
  case RightToLeft:
    p.fillRect(Between(na - 1, 0, W, H), end);
    break;
  case HCenterToEdges:
  case EdgesToHCenter:
    p.fillRect(Between(0, nb - 1, W, midH), end);
    p.fillRect(Between(0, midH - 1, W, H - R((n - 1) * b)), end);
    break;
  case VCenterToEdges:
  case EdgesToVCenter:
    p.fillRect(Between(na - 1, 0, midW, H), end);
    p.fillRect(Between(midW - 1, 0, W - R((n - 1) * a), H), end);
    break;
  default:
    // Nested shapes need no strip: with two or more bands the last already has the end colour.
    break;
  }
}
