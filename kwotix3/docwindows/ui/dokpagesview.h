#pragma once

#include "printing/vrpreviewlink.h"

#include <QWidget>

#include <functional>

class TvrReport;

// The pages of a prepared report drawn one at a time, fitted to the width,
// to one page or two pages, or at a zoom.
class TDokPagesView : public QWidget, public TvrPreviewLink
{
  Q_OBJECT
public:
  enum TMode { mdNone, mdPageWidth, mdOnePage, mdTwoPages };
  explicit TDokPagesView(QWidget *parent = nullptr);

  void SetReport(TvrReport *Report) override { FReport = Report; }
  int Page() const override { return FPage; }
  void SetPage(int Page) override;
  void SetScale(double Scale) override;
  TColor Color() const override;
  void PageWidthMode() override { SetMode(mdPageWidth); }
  void OnePageMode() override { SetMode(mdOnePage); }
  void TwoPagesMode() override { SetMode(mdTwoPages); }
  void RedrawAll() override;

  TMode Mode() const { return FMode; }
  void SetMode(TMode Mode);
  double Scale() const { return FScale; }
  int PageCount() const;

  std::function<void()> OnScaleChange, OnModeChange, OnDblClick;

protected:
  void paintEvent(QPaintEvent *event) override;
  void resizeEvent(QResizeEvent *event) override;
  void mouseDoubleClickEvent(QMouseEvent *event) override;

private:
  void Fit();
  TvrReport *FReport = nullptr;
  int FPage = 1;
  double FScale = 1.0;
  TMode FMode = mdPageWidth;
};
