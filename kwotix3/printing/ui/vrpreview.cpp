/*
 * Draws the pages of a prepared report at a chosen or fitted zoom and lets the user move over
 * them. Changes of size, mode or scale go through ComputeScale, which sets the page size in
 * pixels, then UpdateScrollBars, then ComputeOffsets, which turns the bar positions into the
 * page's origin inside the box. The box reads that state from the preview when it paints, and its
 * drag and wheel input goes back as bar moves or a new scale. The report's Printing and Drawing
 * flags keep painting from entering the report while it is busy.
 */
#include "printing/ui/vrpreview.h"

#include "printing/vrmeasure.h"
#include "printing/vrreport.h"

#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStyle>
#include <QWheelEvent>

#include <algorithm>

// ------------------------------------------------------------- TvrPrevBox

TvrPrevBox::TvrPrevBox(TvrPreview *APreview) : QWidget(APreview), FPreview(APreview)
{
  setObjectName(QStringLiteral("vrPrevBox"));
  // Every pixel is painted from the off-screen picture: no erasing first.
  setAttribute(Qt::WA_OpaquePaintEvent);
}

void TvrPrevBox::paintEvent(QPaintEvent *)
{
  QPainter screen(this);
  TvrReport *r = FPreview->FReport;
  // The report is in use, either by a print job or by a paint already under way, so the last
  // finished picture is shown instead of entering the report again.
  if (r && (r->Printing || r->Drawing)) {
    screen.drawImage(0, 0, FPicture);
    return;
  }
  QImage pic(size(), QImage::Format_RGB32);
  pic.fill(ColorToQColor(FPreview->FColor));
  if (r && r->Pages().Count() > 0) {
    r->Drawing = true;
    try {
      QPainter p(&pic);
      const TColor c = FPreview->FColor;
      // Each colour channel is divided by 50, lowest byte first as red: the default field 0xF0F0F0
      // gives 240 / 50 = 4, an almost black shadow.
      const QColor shadow(int(c & 0xFF) / 50, int((c >> 8) & 0xFF) / 50,
                          int((c >> 16) & 0xFF) / 50);
      const int pw = FPreview->FPageW, ph = FPreview->FPageH;
      auto frame = [&](int ox, int oy) {
        // A QRect made from two points includes both corners, so the strip covers columns pw + 1
        // to pw + 5, five pixels. It starts 4 pixels below the page top to look cast.
        p.fillRect(QRect(QPoint(ox + pw + 1, oy + 4), QPoint(ox + pw + 5, oy + ph + 5)), shadow);
        p.fillRect(QRect(QPoint(ox + 4, oy + ph + 1), QPoint(ox + pw + 5, oy + ph + 5)), shadow);
        p.setPen(Qt::black);
        p.setBrush(Qt::NoBrush);
        // drawRect with a thin pen paints one pixel more than the given size, so the border falls
        // on ox - 1 and ox + pw, just outside the page area that DrawPage fills afterwards.
        p.drawRect(QRect(ox - 1, oy - 1, pw + 1, ph + 1));
      };
      int ox = FPreview->FOffsX;
      const int oy = FPreview->FOffsY;
      frame(ox, oy);
      DrawPage(p, FPreview->FPage, ox, oy);
      if (FPreview->FMode == mdTwoPages && FPreview->FPage < r->Pages().Count()) {
        // The first page's shadow ends at pw + 5 and the second page's border begins at pw + 8,
        // which leaves two columns of field colour between them. The last page stands alone.
        ox += pw + 9;
        frame(ox, oy);
        DrawPage(p, FPreview->FPage + 1, ox, oy);
      }
    } catch (const std::exception &e) {
      // A drawing error must not leave paintEvent: it is only logged, and control goes on to clear
      // Drawing. A flag left set would freeze the box on its old picture.
      if (FPreview->OnLogInfo)
        FPreview->OnLogInfo(objectName(), QString::fromUtf8(e.what()));
    }
    r->Drawing = false;
  }
  FPicture = pic;
  screen.drawImage(0, 0, FPicture);
}

// Cuts the page down to the part inside the box and draws just that into a bitmap. With ox = -100,
// pw = 600 and a box 400 wide, left is 0, w is min(500, 400) = 400 and dx is -100, so the page is
// drawn shifted left and its first 100 columns are lost.
void TvrPrevBox::DrawPage(QPainter &Target, int PageNo, int ox, int oy)
{
  const int pw = FPreview->FPageW, ph = FPreview->FPageH;
  const int left = std::max(ox, 0), top = std::max(oy, 0);
  const int w = std::min(ox + pw, width()) - left;
  const int h = std::min(oy + ph, height()) - top;
  const int dx = std::min(ox, 0), dy = std::min(oy, 0);
  if (w <= 0 || h <= 0)
    return;
  FPageBmp = QImage(w, h, QImage::Format_RGB32);
  FPageBmp.fill(ColorToQColor(FPreview->PageColor));
  if (FPreview->OnLogInfo) {
    const QString me = objectName();
    const std::pair<const char *, int> values[] = {{"ox", ox},       {"oy", oy},       {"pw", pw},
                                                   {"ph", ph},       {"dx", dx},       {"dy", dy},
                                                   {"bmp.Width", w}, {"bmp.Height", h}};
    for (const auto &[name, v] : values)
      FPreview->OnLogInfo(me, QStringLiteral("%1=%2").arg(QLatin1String(name)).arg(v));
  }
  {
    // The inner block ends this painter before the bitmap is drawn onto the target.
    QPainter p(&FPageBmp);
    // Page numbers count from 1 in the preview and from 0 in the report's page list.
    FPreview->FReport->Pages().Draw(&p, PageNo - 1, dx, dy, FPreview->FScale,
                                    FPreview->ScreenDpi());
  }
  Target.drawImage(left, top, FPageBmp);
}

void TvrPrevBox::mousePressEvent(QMouseEvent *event)
{
  if (event->button() == Qt::LeftButton) {
    FLast = event->position().toPoint();
    FDragging = true;
  }
}

void TvrPrevBox::mouseMoveEvent(QMouseEvent *event)
{
  if (!FDragging)
    return;
  const QPoint now = event->position().toPoint();
  // Moving the mouse right lowers the bar value, so the page follows the hand. FLast advances with
  // each event, which makes every step relative to the previous one.
  FPreview->MoveBar(FPreview->FHorz, FLast.x() - now.x());
  FPreview->MoveBar(FPreview->FVert, FLast.y() - now.y());
  FLast = now;
}

void TvrPrevBox::mouseReleaseEvent(QMouseEvent *)
{
  FDragging = false;
}

void TvrPrevBox::mouseDoubleClickEvent(QMouseEvent *)
{
  // QWidget's own double-click handler would call mousePressEvent and begin a drag; this one does
  // not.
  FDragging = false;
  if (FPreview->OnDblClick)
    FPreview->OnDblClick(FPreview);
}

void TvrPrevBox::wheelEvent(QWheelEvent *event)
{
  FPreview->wheelEvent(event);
}

// ------------------------------------------------------------- TvrPreview

TvrPreview::TvrPreview(QWidget *parent) : QWidget(parent)
{
  setObjectName(QStringLiteral("vrPreview"));
  setAttribute(Qt::WA_OpaquePaintEvent);
  setFocusPolicy(Qt::StrongFocus);
  FBox = new TvrPrevBox(this);
  FHorz = new QScrollBar(Qt::Horizontal, this);
  FVert = new QScrollBar(Qt::Vertical, this);
  for (QScrollBar *b : {FHorz, FVert}) {
    b->setEnabled(false);
    b->setFocusPolicy(Qt::NoFocus);
    b->setRange(0, 0);
    // Any change of a bar's value, by the user or by MoveBar, leads to new offsets and a repaint
    // of the box.
    connect(b, &QScrollBar::valueChanged, this, [this] { ComputeOffsets(); });
  }
  resize(150, 100);
  Arrange();
}

TvrPreview::~TvrPreview()
{
  // The report may be linked to another preview, or to none, so the link is cut only when it
  // points here. FReport reads as null if the report was destroyed first.
  if (FReport && FReport->Preview() == this)
    FReport->SetPreview(nullptr);
}

void TvrPreview::SetReport(TvrReport *AReport)
{
  FReport = AReport;
  // Page 0 means no page chosen yet; the caller selects one afterwards with First() or SetPage().
  FPage = 0;
  ComputeScale(FScale);
}

int TvrPreview::AllPages() const
{
  return FReport ? FReport->Pages().Count() : 0;
}

int TvrPreview::ScreenDpi() const
{
  return logicalDpiX();
}

void TvrPreview::SetColor(TColor AColor)
{
  FColor = AColor;
  update();
  FBox->update();
}

void TvrPreview::SetMode(TvrScaleMode AMode)
{
  if (AMode == FMode)
    return;
  FMode = AMode;
  ComputeScale(FScale);
  FBox->repaint();
  if (OnModeChange)
    OnModeChange(this);
}

void TvrPreview::SetScale(double AScale)
{
  // The fitted mode has to be left first, or ComputeScale would replace the asked factor with the
  // fitted one.
  if (FMode != mdNone) {
    FMode = mdNone;
    if (OnModeChange)
      OnModeChange(this);
  }
  ComputeScale(AScale);
  FBox->repaint();
  if (OnScaleChange)
    OnScaleChange(this);
}

void TvrPreview::SetPage(int APage)
{
  const int n = AllPages();
  // Page 0 is kept for an empty report; otherwise the number is held in 1..n, so Next() on the
  // last page changes nothing and does not repaint.
  const int p = n == 0 ? 0 : std::clamp(APage, 1, n);
  if (p == FPage)
    return;
  FPage = p;
  FBox->repaint();
}

void TvrPreview::RedrawAll()
{
  vrEngine().DrawingDpi = ScreenDpi();
  ComputeScale(FScale);
  FBox->update();
}

int TvrPreview::BevelInset() const
{
  return BevelWidth * ((BevelInner != bvNone ? 1 : 0) + (BevelOuter != bvNone ? 1 : 0));
}

// Places the bars and the box inside the bevels. Room for both bars is kept even when they are
// disabled, so the box size does not depend on the zoom and fitting cannot run in circles. In a
// fitted mode the new box size gives a new scale; otherwise only the bars are updated.
void TvrPreview::Arrange()
{
  const int in = BevelInset();
  const int l = BevelEdges & feLeft ? in : 0, t = BevelEdges & feTop ? in : 0;
  const int r = BevelEdges & feRight ? in : 0, b = BevelEdges & feBottom ? in : 0;
  const int ext = style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, this);
  const int w = std::max(0, width() - ext - l - r);
  const int h = std::max(0, height() - ext - t - b);
  FHorz->setGeometry(l, height() - b - ext, w, ext);
  FVert->setGeometry(width() - r - ext, t, ext, h);
  FBox->setGeometry(l, t, w, h);
  if (FMode != mdNone)
    ComputeScale(FScale);
  else
    UpdateScrollBars();
}

void TvrPreview::ComputeScale(double Factor)
{
  FScale = Factor;
  if (AllPages() > 0) {
    const double dpi = ScreenDpi();
    // Report sizes are in millimetres, hence the 25.4. A 210 mm page at 96 dpi is about 794
    // pixels; page width mode in a box 1000 wide gives 985 / 794 = 1.24, a page of 985 pixels and
    // a full width of 1000, so no horizontal bar is needed.
    const double pw = FReport->Width * dpi / 25.4, ph = FReport->Height * dpi / 25.4;
    const double bw = FBox->width(), bh = FBox->height();
    switch (FMode) {
    case mdPageWidth:
      FScale = (bw - 15) / pw;
      break;
    case mdOnePage:
      FScale = (bh - 15) / ph;
      break;
    case mdTwoPages:
      FScale = std::min((bh - 15) / ph, (bw - 25) / (2 * pw));
      break;
    case mdNone:
      break;
    }
    // The limits hold for fitted scales too: a box smaller than the margins would otherwise give a
    // negative scale.
    FScale = std::clamp(FScale, 0.2, 4.0);
    FPageW = vrRound(FReport->Width * FScale * dpi / 25.4);
    FPageH = vrRound(FReport->Height * FScale * dpi / 25.4);
  } else {
    FScale = std::clamp(FScale, 0.2, 4.0);
    FPageW = FPageH = 0;
  }
  FFullW = FPageW + 15;
  FFullH = FPageH + 15;
  UpdateScrollBars();
}

void TvrPreview::UpdateBar(QScrollBar *Bar, int Box, int Full, int &Max, int &Large)
{
  // Setting range and value would emit valueChanged and compute offsets from half-updated numbers;
  // UpdateScrollBars does that once, after both bars are ready.
  const QSignalBlocker quiet(Bar);
  const bool on = AllPages() > 0 && Box + 5 < Full;
  Bar->setEnabled(on);
  if (!on) {
    Bar->setRange(0, 0);
    Bar->setValue(0);
    // Makes Max - Large zero, which ComputeOffsets treats as nothing to scroll.
    Large = Max;
    return;
  }
  const int client = Bar->orientation() == Qt::Horizontal ? Bar->width() : Bar->height();
  const int thumb = style()->pixelMetric(QStyle::PM_ScrollBarSliderMin, nullptr, Bar);
  Max = Full;
  const int page = std::min(client, Full);
  Large = std::max(Box * Max / Full, thumb);
  // Read before setRange, which may clamp the value. A position beyond the new limit goes back to
  // 0 rather than to the end.
  const int pos = Bar->value();
  // A range ending at the maximum less the page size keeps the position there.
  Bar->setRange(0, std::max(0, Max - page));
  Bar->setPageStep(std::max(1, page));
  Bar->setSingleStep(Large / 10 + 1);
  Bar->setValue(Max - Large < pos ? 0 : pos);
}

void TvrPreview::UpdateScrollBars()
{
  UpdateBar(FHorz, FBox->width(), FFullW, FHMax, FHLarge);
  UpdateBar(FVert, FBox->height(), FFullH, FVMax, FVLarge);
  ComputeOffsets();
}

// Maps a bar's position to the page origin, 5 pixels being the resting margin. With Full 1000, Box
// 400, Max 1000 and Large 400, value 0 gives 5 and value 600 gives 5 - 600 * 600 / 600 = -595. The
// zero check also guards the division.
void TvrPreview::ComputeOffsets()
{
  auto offs = [](const QScrollBar *b, int Full, int Box, int Max, int Large) {
    if (!b->isEnabled() || Max - Large <= 0)
      return 5;
    return 5 - (Full - Box) * b->value() / (Max - Large);
  };
  FOffsX = offs(FHorz, FFullW, FBox->width(), FHMax, FHLarge);
  FOffsY = offs(FVert, FFullH, FBox->height(), FVMax, FVLarge);
  FBox->update();
}

void TvrPreview::MoveBar(QScrollBar *Bar, int By)
{
  // The bar clamps the sum to its range, so a drag past the edge simply stops there.
  if (Bar->isEnabled() && By != 0)
    Bar->setValue(Bar->value() + By);
}

void TvrPreview::resizeEvent(QResizeEvent *)
{
  Arrange();
}

void TvrPreview::paintEvent(QPaintEvent *)
{
  QPainter p(this);
  const QColor face = ColorToQColor(FColor);
  // Only the square between the bars and the bevels show through.
  p.fillRect(QRect(FVert->x(), FHorz->y(), FVert->width(), FHorz->height()), face);
  QRect r = rect();
  auto bevel = [&](TBevelCut cut) {
    if (cut == bvNone)
      return;
    const QColor hi = cut == bvRaised  ? QColor(Qt::white)
                      : cut == bvSpace ? face
                                       : face.darker(150);
    const QColor lo = cut == bvRaised  ? face.darker(150)
                      : cut == bvSpace ? face
                                       : QColor(Qt::white);
    // Each pass draws a ring one pixel wide and shrinks r on the enabled edges, so the inner bevel
    // continues where the outer one ended.
    for (int i = 0; i < BevelWidth; ++i) {
      if (BevelEdges & feTop)
        p.fillRect(r.left(), r.top(), r.width(), 1, hi);
      if (BevelEdges & feLeft)
        p.fillRect(r.left(), r.top(), 1, r.height(), hi);
      if (BevelEdges & feBottom)
        p.fillRect(r.left(), r.bottom(), r.width(), 1, lo);
      if (BevelEdges & feRight)
        p.fillRect(r.right(), r.top(), 1, r.height(), lo);
      r.adjust(BevelEdges & feLeft ? 1 : 0, BevelEdges & feTop ? 1 : 0,
               BevelEdges & feRight ? -1 : 0, BevelEdges & feBottom ? -1 : 0);
    }
  };
  bevel(BevelOuter);
  bevel(BevelInner);
}

void TvrPreview::wheelEvent(QWheelEvent *event)
{
  // Accepted before anything else, so the event does not travel on to a parent that might scroll
  // as well, even when there is no movement.
  event->accept();
  const QPoint d = event->angleDelta();
  const int delta = d.y() != 0 ? d.y() : d.x();
  if (delta == 0)
    return;
  const bool up = delta > 0;
  const auto mods = event->modifiers();
  if (mods & Qt::ControlModifier) {
    // The two factors are not exact inverses: one step up and one down from 1.0 ends at 0.9975.
    SetScale(FScale * (up ? 1.05 : 0.95));
    return;
  }
  QScrollBar *bar = (mods & Qt::ShiftModifier) || d.y() == 0 ? FHorz : FVert;
  MoveBar(bar, up ? -bar->singleStep() : bar->singleStep());
}
