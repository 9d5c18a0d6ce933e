/*
 * Draws the report's pages on a grey ground, scaled by a fixed zoom or by a fitting mode. Setting
 * a mode, resizing and RedrawAll go through Fit, which recalculates the scale and asks for a
 * repaint. The report is only pointed to, so it must outlive its use here.
 */
#include "docwindows/ui/dokpagesview.h"

#include "printing/vrreport.h"

#include <QPainter>

namespace {
constexpr int KGap = 10;
}

TDokPagesView::TDokPagesView(QWidget *parent) : QWidget(parent)
{
  setObjectName(QStringLiteral("vrPreview1"));
  setAutoFillBackground(true);
  setBackgroundRole(QPalette::Mid);
  setMinimumSize(200, 200);
}

int TDokPagesView::PageCount() const
{
  return FReport ? FReport->Pages().Count() : 0;
}

void TDokPagesView::SetPage(int Page)
{
  // Pages count from 1, and the page stays 1 even without a report.
  FPage = std::clamp(Page, 1, std::max(1, PageCount()));
  update();
}

void TDokPagesView::SetScale(double Scale)
{
  if (Scale <= 0)
    return;
  // Leaving the fitting modes keeps a later resize from overwriting the chosen zoom.
  FMode = mdNone;
  FScale = Scale;
  update();
  if (OnScaleChange)
    OnScaleChange();
}

TColor TDokPagesView::Color() const
{
  const QColor c = palette().color(QPalette::Mid);
  // Red goes in the lowest byte, blue in the third.
  return TColor(c.red()) | TColor(c.green()) << 8 | TColor(c.blue()) << 16;
}

void TDokPagesView::SetMode(TMode Mode)
{
  FMode = Mode;
  Fit();
  if (OnModeChange)
    OnModeChange();
}

void TDokPagesView::RedrawAll()
{
  FPage = std::clamp(FPage, 1, std::max(1, PageCount()));
  Fit();
}

void TDokPagesView::Fit()
{
  if (FReport && FMode != mdNone) {
    const double dpi = logicalDpiX();
    // Millimetres become pixels at scale 1: 210 mm at 96 dpi is about 794, so 1000 usable pixels
    // give a page-width scale of about 1.26.
    const double w = FReport->Width / 25.4 * dpi, h = FReport->Height / 25.4 * dpi;
    const double aw = std::max(1, width() - 2 * KGap), ah = std::max(1, height() - 2 * KGap);
    if (FMode == mdPageWidth)
      FScale = aw / w;
    else if (FMode == mdOnePage)
      FScale = std::min(aw / w, ah / h);
    else
      FScale = std::min((aw - KGap) / (2 * w), ah / h);
  }
  update();
}

void TDokPagesView::paintEvent(QPaintEvent *)
{
  if (!FReport || PageCount() == 0)
    return;
  QPainter p(this);
  const int dpi = logicalDpiX();
  const int w = int(FReport->Width / 25.4 * dpi * FScale);
  const int h = int(FReport->Height / 25.4 * dpi * FScale);
  const int pages = FMode == mdTwoPages ? 2 : 1;
  for (int i = 0; i < pages && FPage - 1 + i < PageCount(); ++i) {
    const int x = KGap + i * (w + KGap), y = KGap;
    p.fillRect(x, y, w, h, Qt::white);
    p.setPen(Qt::darkGray);
    p.drawRect(x, y, w, h);
    FReport->Pages().Draw(&p, FPage - 1 + i, x, y, FScale, dpi);
  }
}

void TDokPagesView::resizeEvent(QResizeEvent *event)
{
  QWidget::resizeEvent(event);
  Fit();
}

void TDokPagesView::mouseDoubleClickEvent(QMouseEvent *)
{
  if (OnDblClick)
    OnDblClick();
}
