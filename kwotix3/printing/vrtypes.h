#pragma once

#include "core/exception.h"

#include <QColor>
#include <QString>

#include <cstdint>

// Colours are kept as the stored settings hold them: 0x00BBGGRR, with clNone
// meaning "no colour".
using TColor = uint32_t;
constexpr TColor clNone = 0x1FFFFFFF;
constexpr TColor clBlack = 0x000000;
constexpr TColor clWhite = 0xFFFFFF;
constexpr TColor clRed = 0x0000FF;
constexpr TColor clSilver = 0xC0C0C0;

QColor ColorToQColor(TColor c);
TColor QColorToColor(const QColor &c);

enum TBandType {
  btReportTitle,
  btReportSummary,
  btPageHeader,
  btPageFooter,
  btDataHeader,
  btData,
  btDataFooter,
  btOverlay,
  btNone
};
enum TViewType { vtMemo, vtPicture, vtLine };
enum THAlign { haLeft, haRight, haCenter, haJustify };
enum TVAlign { vaTop, vaBottom, vaCenter };
enum TFrameEdge { feLeft = 1, feTop = 2, feRight = 4, feBottom = 8 };
using TFrameEdges = int; // a set of TFrameEdge
constexpr TFrameEdges feAll = feLeft | feTop | feRight | feBottom;
enum TvrVarType { vtDBField, vtInternal, vtUser };
enum TvrScaleMode { mdNone, mdPageWidth, mdOnePage, mdTwoPages };
enum TvrPreviewZoom { pzDefault, pzPageWidth, pzOnePage, pzTwoPages };
enum TRangeBegin { rbFirst, rbCurrent };
enum TRangeEnd { reLast, reCurrent, reCount };

// Page margins in millimetres.
struct TPageMargin
{
  double lt = 20;
  double tp = 20;
  double rt = 20;
  double bm = 20;
};

// A font as layouts name it; the face is mapped to an installed
// metric-compatible one when drawn or measured (vrmeasure.h).
struct TvrFont
{
  QString Name = QStringLiteral("Arial");
  double Size = 10; // points
  TColor Color = clBlack;
  bool Bold = false;
  bool Italic = false;
  bool Underline = false;
  bool StrikeOut = false;

  bool operator==(const TvrFont &) const = default;
};

// Errors of the engine; the caller decides what the user sees.
class EReportError : public Exception
{
public:
  using Exception::Exception;
};

// A preparation stopped on the user's request.
class ETerminate : public EReportError
{
public:
  using EReportError::EReportError;
};

// A colour kept readable against a preview background: one that is much
// lighter than the background is brought down to 0.4 above its lightness.
TColor FilterColorAgainstBackground(TColor Background, TColor Color);
