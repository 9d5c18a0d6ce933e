#pragma once

#include "printing/vrpreviewlink.h"
#include "printing/vrreport.h"
#include "printing/vrtypes.h"

#include <QImage>
#include <QPointer>
#include <QWidget>

#include <functional>

class QScrollBar;
class TvrPreview;

enum TBevelCut { bvNone, bvLowered, bvRaised, bvSpace };

// The field between the scroll bars on which the pages are shown.
class TvrPrevBox : public QWidget
{
public:
  explicit TvrPrevBox(TvrPreview *APreview);
  TvrPreview *Preview() const { return FPreview; }
  // The picture last put on the screen (kept while the report prints).
  const QImage &Picture() const { return FPicture; }

protected:
  void paintEvent(QPaintEvent *event) override;
  void mousePressEvent(QMouseEvent *event) override;
  void mouseMoveEvent(QMouseEvent *event) override;
  void mouseReleaseEvent(QMouseEvent *event) override;
  void mouseDoubleClickEvent(QMouseEvent *event) override;
  void wheelEvent(QWheelEvent *event) override;

private:
  friend class TvrPreview;
  void DrawPage(QPainter &Target, int PageNo, int ox, int oy);
  TvrPreview *FPreview;
  QImage FPicture;
  QImage FPageBmp;
  QPoint FLast;
  bool FDragging = false;
};

// Shows a prepared report: one page or two side by side on a field of the
// control's colour, with a shadow, zoom modes, scroll bars, dragging and
// Ctrl+wheel zoom. Pages are drawn by the report's page drawing; only the
// part of a page inside the field is drawn.
class TvrPreview : public QWidget, public TvrPreviewLink
{
public:
  explicit TvrPreview(QWidget *parent = nullptr);
  ~TvrPreview() override;

  TvrReport *Report() const { return FReport; }
  void SetReport(TvrReport *AReport) override;

  TvrScaleMode Mode() const { return FMode; }
  void SetMode(TvrScaleMode AMode);
  double Scale() const { return FScale; }
  void SetScale(double AScale) override;
  int Page() const override { return FPage; }
  void SetPage(int APage) override;
  int AllPages() const;
  int OffsX() const { return FOffsX; }
  int OffsY() const { return FOffsY; }

  TColor PageColor = clWhite;
  TColor Color() const override { return FColor; }
  void SetColor(TColor AColor);
  TBevelCut BevelInner = bvNone;
  TBevelCut BevelOuter = bvRaised;
  int BevelWidth = 1;
  TFrameEdges BevelEdges = feAll;

  std::function<void(TvrPreview *)> OnScaleChange, OnModeChange, OnDblClick;
  std::function<void(const QString &sender, const QString &text)> OnLogInfo;

  void First() { SetPage(1); }
  void Next() { SetPage(FPage + 1); }
  void Prev() { SetPage(FPage - 1); }
  void Last() { SetPage(AllPages()); }
  void OnePageMode() override { SetMode(mdOnePage); }
  void TwoPagesMode() override { SetMode(mdTwoPages); }
  void PageWidthMode() override { SetMode(mdPageWidth); }
  void RedrawAll() override;

  TvrPrevBox *PageBox() const { return FBox; }
  QScrollBar *HorzScrollBar() const { return FHorz; }
  QScrollBar *VertScrollBar() const { return FVert; }
  // Page size in pixels at the current zoom.
  int PageWidthPx() const { return FPageW; }
  int PageHeightPx() const { return FPageH; }
  // Pixels per inch of the screen the pages are drawn for.
  int ScreenDpi() const;

protected:
  void resizeEvent(QResizeEvent *event) override;
  void paintEvent(QPaintEvent *event) override;
  void wheelEvent(QWheelEvent *event) override;

private:
  friend class TvrPrevBox;
  int BevelInset() const;
  void Arrange();
  void ComputeScale(double Factor);
  void UpdateScrollBars();
  void UpdateBar(QScrollBar *Bar, int Box, int Full, int &Max, int &Large);
  void ComputeOffsets();
  void MoveBar(QScrollBar *Bar, int By);

  // A report given here need not know its preview; it may go first.
  QPointer<TvrReport> FReport;
  TvrScaleMode FMode = mdNone;
  double FScale = 1.0;
  int FPage = 0;
  int FOffsX = 5, FOffsY = 5;
  TColor FColor = 0xF0F0F0;
  int FPageW = 0, FPageH = 0, FFullW = 0, FFullH = 0;
  // The bars' range as the layout counts it: maximum and large change.
  int FHMax = 0, FHLarge = 0, FVMax = 0, FVLarge = 0;
  TvrPrevBox *FBox = nullptr;
  QScrollBar *FHorz = nullptr;
  QScrollBar *FVert = nullptr;
  bool FArranging = false;
};
