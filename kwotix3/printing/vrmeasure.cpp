/*
 * Turns millimetres and font sizes into device pixels and measures text at the printer's
 * resolution. vrReadPrinterDpi stores that resolution in the one engine state, and the printer
 * conversions and each new TvrMeasure read it from there, so it has to run first for a change of
 * printer to count. A measure fixes its pixel size when built and shares its character advances
 * with other measures of the same face, size and styles.
 */
#include "printing/vrmeasure.h"

#include "printing/vrprinter.h"

#include <QFontMetricsF>
#include <QHash>

#include <cmath>
#include <memory>

TvrEngineState &vrEngine()
{
  static TvrEngineState state;
  return state;
}

static TvrPrinterDpiProvider &PrinterDpiProvider()
{
  static TvrPrinterDpiProvider provider;
  return provider;
}

void vrSetPrinterDpiProvider(TvrPrinterDpiProvider provider)
{
  PrinterDpiProvider() = std::move(provider);
}

void vrReadPrinterDpi()
{
  int x = 600, y = 600;
  auto &provider = PrinterDpiProvider();
  bool known = false;
  // A provider that is set has the only say: when it fails, the printer is not asked and both axes
  // fall back to 600.
  if (provider) {
    known = provider(x, y);
  } else if (const TvrPrinter *p = vrPrinter(); p && p->Installed()) {
    x = p->DpiX();
    y = p->DpiY();
    known = true;
  }
  if (!known || x <= 0 || y <= 0) {
    x = 600;
    y = 600;
  }
  vrEngine().PrinterDpiX = x;
  vrEngine().PrinterDpiY = y;
}

QString vrFontFamily(const QString &name)
{
  const QString n = name.trimmed().toLower();
  if (n == u"arial" || n == u"helvetica" || n == u"tahoma" || n == u"verdana" ||
      n == u"ms sans serif" || n.isEmpty())
    return QStringLiteral("Liberation Sans");
  if (n == u"times new roman" || n == u"times")
    return QStringLiteral("Liberation Serif");
  if (n == u"courier new" || n == u"courier")
    return QStringLiteral("Liberation Mono");
  return name;
}

QFont vrMakeFont(const TvrFont &font, int pixelSize)
{
  QFont f(vrFontFamily(font.Name));
  // Qt takes only pixel sizes above zero, and a tiny font can round to 0.
  f.setPixelSize(std::max(1, pixelSize));
  f.setBold(font.Bold);
  f.setItalic(font.Italic);
  f.setUnderline(font.Underline);
  f.setStrikeOut(font.StrikeOut);
  // WidthPx adds up characters measured one at a time, so kerning between pairs would make drawn
  // text differ from its measured width.
  f.setKerning(false);
  f.setHintingPreference(QFont::PreferNoHinting);
  f.setStyleStrategy(QFont::PreferOutline);
  return f;
}

// For example, 2.5 gives 2 * round(1.25) = 2 and 3.5 gives 2 * round(1.75) = 4.
int vrRound(double v)
{
  // Halves to even, whatever rounding mode the process runs in.
  if (std::fabs(v - std::trunc(v)) == 0.5)
    return static_cast<int>(2.0 * std::round(v / 2.0));
  return static_cast<int>(std::round(v));
}

int vrPrnMmToPxX(double mm)
{
  return vrRound(mm * vrEngine().PrinterDpiX / 25.4);
}
int vrPrnMmToPxY(double mm)
{
  return vrRound(mm * vrEngine().PrinterDpiY / 25.4);
}
double vrPrnPxToMm(double px)
{
  return px * 25.4 / vrEngine().PrinterDpiX;
}
int vrScrMmToPx(double mm, double scale)
{
  return vrRound(mm * scale * vrEngine().DrawingDpi / 25.4);
}

// Advances of one font at one size, shared by every measure of that font.
struct TvrMeasure::Cache
{
  explicit Cache(const QFont &f) : Metrics(f) {}
  QFontMetricsF Metrics;
  mutable QHash<char16_t, double> Advances;
};

namespace {
// What decides the advances: the face asked for, the pixel size and the
// styles (not the colour).
struct TMeasureKey
{
  QString Name;
  int PixelSize;
  int Styles;
  bool operator==(const TMeasureKey &) const = default;
};
size_t qHash(const TMeasureKey &k, size_t seed = 0)
{
  return qHashMulti(seed, k.Name, k.PixelSize, k.Styles);
}
} // namespace

static QHash<TMeasureKey, std::shared_ptr<TvrMeasure::Cache>> &MeasureCaches()
{
  static QHash<TMeasureKey, std::shared_ptr<TvrMeasure::Cache>> caches;
  return caches;
}

TvrMeasure::TvrMeasure(const TvrFont &font, double characterSpacingMm)
{
  auto &eng = vrEngine();
  // A 10 point font at 600 dpi gives 10 * 600 / 72 = 83.3, so 83 pixels.
  FPixelSize = static_cast<int>(std::lround(font.Size * eng.PrinterDpiX / 72.0));
  FExtraPx = vrRound(characterSpacingMm * eng.PrinterDpiX / 25.4);
  // Looked up without building the font: layouts measure thousands of cells.
  const TMeasureKey key{font.Name, FPixelSize,
                        int(font.Bold) | int(font.Italic) << 1 | int(font.Underline) << 2 |
                            int(font.StrikeOut) << 3};
  auto &caches = MeasureCaches();
  auto it = caches.find(key);
  if (it == caches.end()) {
    // Emptied whole once it holds 65 entries; measures still in use keep their cache alive through
    // the shared pointer.
    if (caches.size() > 64)
      caches.clear();
    it = caches.insert(key, std::make_shared<Cache>(vrMakeFont(font, FPixelSize)));
  }
  FCache = *it;
  FHeightPx = static_cast<int>(std::lround(FCache->Metrics.ascent() + FCache->Metrics.descent()));
}

double TvrMeasure::Advance(QChar c) const
{
  auto it = FCache->Advances.constFind(c.unicode());
  if (it != FCache->Advances.constEnd())
    return *it;
  const double a = FCache->Metrics.horizontalAdvance(c);
  FCache->Advances.insert(c.unicode(), a);
  return a;
}

int TvrMeasure::WidthPx(QStringView text) const
{
  double w = 0;
  for (QChar c : text)
    w += Advance(c) + FExtraPx;
  // Rounded once at the end, so that rounding errors don't pile up over a long text; the extra
  // spacing counts after the last character too.
  return static_cast<int>(std::lround(w));
}
