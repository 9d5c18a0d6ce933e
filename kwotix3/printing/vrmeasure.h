#pragma once

#include "printing/vrtypes.h"

#include <QFont>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

class TvrBand;

// State shared by every report of the process: only one report is prepared,
// measured or drawn at a time (all on the GUI thread).
struct TvrEngineState
{
  int PrinterDpiX = 600;
  int PrinterDpiY = 600;
  int DrawingDpi = 96;
  QStringList LineList;           // laid-out lines of the memo being formatted
  QList<TvrBand *> RepeatHeaders; // open repeated data headers, in opening order
  int Progress = 0;
  int ProgressMax = 0;
};
TvrEngineState &vrEngine();

// Where the printer resolution comes from: a provider when one is set, else
// the printer in force (vrprinter.h); without either (or when the provider
// gives false, or the printer is not installed) layout measures at
// 600 x 600 dpi, so a layout is the same on every machine.
using TvrPrinterDpiProvider = std::function<bool(int &dpiX, int &dpiY)>;
void vrSetPrinterDpiProvider(TvrPrinterDpiProvider provider);
void vrReadPrinterDpi();

// The installed face asked for in place of a face a layout names: the
// Liberation faces have the metrics of Arial, Times New Roman and Courier New.
QString vrFontFamily(const QString &name);
// A font at a pixel size (the em height), without kerning or hinting so that
// widths scale linearly and match between measuring and drawing.
QFont vrMakeFont(const TvrFont &font, int pixelSize);

// Millimetres and pixels. Rounding is to the nearest pixel, halves to even.
int vrRound(double v);
int vrPrnMmToPxX(double mm);
int vrPrnMmToPxY(double mm);
double vrPrnPxToMm(double px);
int vrScrMmToPx(double mm, double scale);

// Text measured at the printer resolution: a font at its point size on the
// printer's X resolution, with an extra spacing (printer pixels) after every
// character.
class TvrMeasure
{
public:
  TvrMeasure(const TvrFont &font, double characterSpacingMm);
  int PixelSize() const { return FPixelSize; }
  // Character height (ascent + descent) in printer pixels.
  int HeightPx() const { return FHeightPx; }
  double Advance(QChar c) const;
  double ExtraPx() const { return FExtraPx; }
  // Width of a text in printer pixels, rounded to whole pixels.
  int WidthPx(QStringView text) const;

  struct Cache;

private:
  std::shared_ptr<Cache> FCache;
  int FPixelSize;
  int FHeightPx;
  double FExtraPx;
};
