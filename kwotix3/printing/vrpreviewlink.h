#pragma once

#include "printing/vrtypes.h"

class TvrReport;

// What a report needs of the preview it is shown in.
class TvrPreviewLink
{
public:
  virtual ~TvrPreviewLink() = default;
  // Set by the report when it attaches or detaches the preview.
  virtual void SetReport(TvrReport *Report) = 0;
  virtual int Page() const = 0;
  virtual void SetPage(int Page) = 0;
  virtual void SetScale(double Scale) = 0;
  // The field colour the pages lie on; fills are kept readable against it.
  virtual TColor Color() const = 0;
  virtual void PageWidthMode() = 0;
  virtual void OnePageMode() = 0;
  virtual void TwoPagesMode() = 0;
  // Recomputes the zoom for the current mode and paints again.
  virtual void RedrawAll() = 0;
};
