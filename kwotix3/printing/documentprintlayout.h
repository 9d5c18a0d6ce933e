#pragma once

#include "printing/vrtypes.h"

#include <QString>

#include <array>

class TDokSprzedazy;
class TvrReport;

// The settings a printout is built with, read once per build from the
// program settings and the database settings (defaults where either is
// missing).
struct TPrintLayoutSettings
{
  std::array<double, 4> PageMargin{15, 15, 15, 15};
  QString FontName = QStringLiteral("Arial");
  int FontSize = 10;
  int FontCharset = 0;
  int DocTemplate = 0;
  int PageNumbering = 0;
  bool PageHeaderOnFirst = false;
  int ElementsDist = 0;
  TColor LinesColor = clBlack;
  TColor HdrFillColor = 12511194;
  TColor HdrTextColor = clBlack;
  int RowAlignment = 0;
  bool FrameOverLogo = false;
  bool SellerOnRight = false;
  bool EnvelopePrint = false;
  int TranslationLayout = 0;
  bool ZamowDoZaplCenaBrutto = false;
  // Database settings.
  QString BGFileName;
  QString LogoFileName;
  int LogoWidth = 50;
  bool WystawilZPrawej = false;

  static TPrintLayoutSettings Read();
};

// What of a printout's layout follows the document's amounts and lines
// rather than its settings: a refund prints under its own label, a correction
// whose lines did not change prints no goods tables. A layout built for
// another shape is built again before it is shown.
struct TPrintLayoutShape
{
  bool Refund = false;
  bool SkipGoods = false;
  bool operator==(const TPrintLayoutShape &) const = default;
};
TPrintLayoutShape PrintLayoutShape(TDokSprzedazy &Dok);

// Rebuilds the report's bands, margins and font as the printout of one
// document. The caller has set the report's page size and registered the
// variables and data sources the placeholders name. Raises EReportError when
// the background picture named in the settings is not a JPEG file.
void BuildDocumentPrintLayout(TvrReport *Report, TDokSprzedazy *Dok, bool OdCenBrutto);
void BuildDocumentPrintLayout(TvrReport *Report, TDokSprzedazy *Dok, bool OdCenBrutto,
                              const TPrintLayoutSettings &Settings);
