/*
 * Shows short texts in balloons, a new TBaloonWindow for each text, with the one before hidden
 * first. Activate measures the text, composes the whole picture in Underground (the screen
 * beneath, shadow, body, tail, text) and shows the window; paintEvent only copies that picture.
 * Deactivate is reached from TXBaloon::Hide and from the window's own mouse handlers, so the
 * window's FShowing flag, not the FBaloon pointer, tells whether a balloon is up.
 */
#include "core/ui/xbaloon.h"

#include <QCursor>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPalette>
#include <QPixmap>
#include <QScreen>

#include <vector>

namespace {

const QColor kTransparent(255, 255, 0);

// Fills the 4-connected region of the seed's colour, when that colour is black.
void FillBlackSurface(QImage &img, QPoint seed, const QColor &with)
{
  // Only opaque black matches, as the comparison includes alpha. A black fill colour is refused
  // because filled pixels would still match and the loop would never end.
  const QRgb black = qRgb(0, 0, 0);
  if (!img.rect().contains(seed) || img.pixel(seed) != black || with.rgb() == black)
    return;
  // A stack of points instead of recursion, so a large region cannot exhaust the call stack.
  // Neighbours are pushed unchecked; points outside the image or already filled are dropped when
  // popped.
  std::vector<QPoint> todo{seed};
  while (!todo.empty()) {
    const QPoint p = todo.back();
    todo.pop_back();
    if (!img.rect().contains(p) || img.pixel(p) != black)
      continue;
    img.setPixel(p, with.rgb());
    todo.push_back({p.x() + 1, p.y()});
    todo.push_back({p.x() - 1, p.y()});
    todo.push_back({p.x(), p.y() + 1});
    todo.push_back({p.x(), p.y() - 1});
  }
}

} // namespace

QImage TBaloonWindow::TailPicture(TBaloonAlign align)
{
  QImage img(15, 21, QImage::Format_RGB32);
  img.fill(kTransparent);
  {
    QPainter p(&img);
    p.setPen(Qt::black);
    p.setBrush(Qt::white);
    // A narrow wedge: tip at the bottom left, 5 pixels wide at the top right.
    const QPolygon wedge{{QPoint(0, 20), QPoint(10, 0), QPoint(14, 0)}};
    p.drawPolygon(wedge);
  }
  // Mirrored, the tip is at the bottom right, (14, 20), for a balloon that stands to the left of
  // its point.
  return align == alLeft ? img.mirrored(true, false) : img;
}

TBaloonWindow::TBaloonWindow(const QFont &font, const QColor &color, TBaloonAlign align,
                             bool hideIfMouseMove, bool hideIfMouseClick)
    : QWidget(nullptr, Qt::ToolTip | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint |
                           Qt::WindowDoesNotAcceptFocus),
      Align(align), HideIfMouseMove(hideIfMouseMove), HideIfMouseClick(hideIfMouseClick),
      FColor(color)
{
  setObjectName(QStringLiteral("BaloonWindow"));
  setFont(font);
  setAttribute(Qt::WA_ShowWithoutActivating);
  setAttribute(Qt::WA_TranslucentBackground);
  setFocusPolicy(Qt::NoFocus);
  // Without tracking, move events come only while a button is held, and HideIfMouseMove would miss
  // plain movement.
  setMouseTracking(true);
}

void TBaloonWindow::Activate(QPoint Point, const QString &Text, TPShape Shape, TTextAlign TextAlign,
                             QChar DivChar)
{
  // Hidden first, since a window still on the screen could get into the grab of what lies beneath
  // it.
  if (FShowing)
    Deactivate();
  const QFontMetrics fm(font());
  // Empty parts are kept and take a full line's height: with '@' as DivChar, "a@@b" makes three
  // lines.
  const QStringList lines = Text.split(DivChar);
  int S = 0, M = 0;
  for (const auto &line : lines) {
    S += fm.height();
    M = std::max(M, fm.horizontalAdvance(line));
  }
  const int W = M + 23, H = S + 20;
  int X = Point.x();
  const int Y1 = Point.y() - 15;
  int tailX, bodyL, bodyR, margin, fillX, e;
  if (Align == alRight) {
    tailX = 0, bodyL = 10, bodyR = M + 21, margin = 15, fillX = 12, e = 3;
  } else {
    X -= W;
    tailX = W - 15, bodyL = 2, bodyR = M + 13, margin = 8, fillX = W - 12, e = W - 4;
  }
  const QPoint origin(X, Y1 - S - 2);

  Underground = QImage(W, H, QImage::Format_ARGB32);
  // When the grab gives nothing, the surroundings stay transparent instead of holding random
  // memory.
  Underground.fill(Qt::transparent);
  // What lies beneath shows around the outline.
  if (QScreen *screen = QGuiApplication::screenAt(origin) ? QGuiApplication::screenAt(origin)
                                                          : QGuiApplication::primaryScreen()) {
    // grabWindow counts from the screen's own corner: on a screen that starts at x 1920, a global
    // 2000 becomes 80.
    const QPoint rel = origin - screen->geometry().topLeft();
    const QPixmap under = screen->grabWindow(0, rel.x(), rel.y(), W, H);
    if (!under.isNull()) {
      QPainter p(&Underground);
      p.drawPixmap(0, 0, under);
    }
  }
  {
    QPainter p(&Underground);
    const auto shape = [&](const QRect &r) {
      if (Shape == sRoundRect)
        p.drawRoundedRect(r, 7.5, 7.5);
      else
        p.drawRect(r);
    };
    p.setPen(Qt::black);
    p.setBrush(Qt::black);
    // Drawn before the body and two pixels lower and further right, so what the body leaves
    // uncovered looks like a shadow.
    shape(QRect(QPoint(bodyL + 2, 2), QPoint(bodyR + 1, S + 4)));
    p.setBrush(FColor);
    shape(QRect(QPoint(bodyL, 0), QPoint(bodyR - 1, S + 2)));
    QImage tail = TailPicture(Align).convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < tail.height(); ++y)
      for (int x = 0; x < tail.width(); ++x)
        if (tail.pixel(x, y) == kTransparent.rgb())
          tail.setPixel(x, y, qRgba(0, 0, 0, 0));
    p.drawImage(tailX, S - 2, tail);
  }
  FillBlackSurface(Underground, QPoint(fillX, S - 3), FColor);
  for (const QPoint px : {QPoint(e, S + 13), QPoint(e, S + 14), QPoint(e + 1, S + 15)})
    if (Underground.rect().contains(px))
      Underground.setPixel(px, FColor.rgb());
  {
    QPainter p(&Underground);
    p.setFont(font());
    p.setPen(palette().color(QPalette::WindowText));
    int y = 1;
    for (const auto &line : lines) {
      const int w = fm.horizontalAdvance(line);
      int x = margin;
      if (TextAlign == taRight)
        x = margin + M - w;
      else if (TextAlign == taCenter)
        x = margin + M / 2 - w / 2;
      // drawText takes the baseline, so the ascent is added to the line's top.
      p.drawText(x, y + fm.ascent(), line);
      y += fm.height();
    }
  }
  setGeometry(origin.x(), origin.y(), W, H);
  show();
  raise();
  FShowing = true;
}

void TBaloonWindow::Deactivate()
{
  FShowing = false;
  hide();
}

void TBaloonWindow::paintEvent(QPaintEvent *)
{
  QPainter p(this);
  // Source replaces the window's pixels, alpha included, instead of blending the picture over
  // them.
  p.setCompositionMode(QPainter::CompositionMode_Source);
  p.drawImage(0, 0, Underground);
}

void TBaloonWindow::mouseMoveEvent(QMouseEvent *event)
{
  if (HideIfMouseMove)
    Deactivate();
  QWidget::mouseMoveEvent(event);
}

void TBaloonWindow::mousePressEvent(QMouseEvent *event)
{
  if (HideIfMouseClick && event->button() == Qt::LeftButton)
    Deactivate();
  QWidget::mousePressEvent(event);
}

TXBaloon::TXBaloon(QObject *parent)
    : QObject(parent), Color(QPalette().color(QPalette::Base)),
      Font(QStringLiteral("MS Sans Serif"), 8)
{
}

TXBaloon::~TXBaloon()
{
  Hide();
}

void TXBaloon::Show(const QString &Text)
{
  ShowAt(QCursor::pos(), Text);
}

void TXBaloon::ShowAt(QPoint Point, const QString &Text)
{
  // An empty text leaves a balloon that is already showing as it is.
  if (Text.isEmpty())
    return;
  Hide();
  // Font, colour, alignment and the hide flags are fixed when a window is made, so each text gets
  // a new one. FBaloon stays valid when the vector grows, as only the owning pointers move.
  FWindows.push_back(
      std::make_unique<TBaloonWindow>(Font, Color, Align, HideIfMouseMove, HideIfMouseClick));
  FBaloon = FWindows.back().get();
  LastX = Point.x();
  LastY = Point.y();
  FBaloon->Activate(Point, Text, Shape, TextAlign, DivisionChar);
}

void TXBaloon::Hide()
{
  if (FBaloon)
    FBaloon->Deactivate();
}

bool TXBaloon::IsShowing() const
{
  return FBaloon && FBaloon->Showing();
}

int TXBaloon::GetX() const
{
  // -1 can also be a real coordinate on a screen left of or above the primary one, so only
  // IsShowing tells the two apart.
  return IsShowing() ? LastX : -1;
}

int TXBaloon::GetY() const
{
  return IsShowing() ? LastY : -1;
}
