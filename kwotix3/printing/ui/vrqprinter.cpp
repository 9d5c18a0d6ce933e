/*
 * Lets the report print on a QPrinter. A job runs from BeginDoc through NewPage to EndDoc, or to
 * Abort when it is given up. The whole-sheet setting is saved at the start and put back at the
 * end, so the QPrinter keeps its own setting between jobs.
 */
#include "printing/ui/vrqprinter.h"

#include "printing/vrtypes.h"

#include <QPrinter>
#include <QPrinterInfo>

#include <cmath>
#include <memory>

// Output to a file needs no installed printer, so a file name is enough. The methods below use
// FPrinter unchecked, so a null printer has to be ruled out here first.
bool TvrQPrinter::Installed() const
{
  if (!FPrinter)
    return false;
  return !FPrinter->outputFileName().isEmpty() || !QPrinterInfo::availablePrinterNames().isEmpty();
}

int TvrQPrinter::DpiX() const
{
  return FPrinter->logicalDpiX();
}

int TvrQPrinter::DpiY() const
{
  return FPrinter->logicalDpiY();
}

void TvrQPrinter::SetTitle(const QString &Title)
{
  FPrinter->setDocName(Title);
}

QString TvrQPrinter::Title() const
{
  return FPrinter->docName();
}

void TvrQPrinter::SetCopies(int Copies)
{
  FPrinter->setCopyCount(Copies);
}

QList<QPair<QString, int>> TvrQPrinter::DeviceValues() const
{
  // Measured as the printer gives them before the job takes the whole sheet.
  const QRect paper = FPrinter->paperRect(QPrinter::DevicePixel).toRect();
  // The page rectangle leaves out the margins; with the whole sheet in use it would equal the
  // paper and both offsets would be 0.
  const QRect page = FPrinter->pageRect(QPrinter::DevicePixel).toRect();
  const QRectF pageMm = FPrinter->pageRect(QPrinter::Millimeter);
  return {
      {QStringLiteral("HORZRES"), page.width()},
      {QStringLiteral("VERTRES"), page.height()},
      {QStringLiteral("LOGPIXELSX"), FPrinter->logicalDpiX()},
      {QStringLiteral("LOGPIXELSY"), FPrinter->logicalDpiY()},
      {QStringLiteral("PHYSICALWIDTH"), paper.width()},
      {QStringLiteral("PHYSICALHEIGHT"), paper.height()},
      {QStringLiteral("PHYSICALOFFSETX"), page.left() - paper.left()},
      {QStringLiteral("PHYSICALOFFSETY"), page.top() - paper.top()},
      {QStringLiteral("HORZSIZE"), int(std::lround(pageMm.width()))},
      {QStringLiteral("VERTSIZE"), int(std::lround(pageMm.height()))},
  };
}

// The returned painter is a member and stays owned by this object. A failed start restores the
// sheet setting before raising.
QPainter *TvrQPrinter::BeginDoc()
{
  FWasFullPage = FPrinter->fullPage();
  FPrinter->setFullPage(true);
  if (!FPainter.begin(FPrinter)) {
    FPrinter->setFullPage(FWasFullPage);
    const QString where =
        FPrinter->outputFileName().isEmpty() ? FPrinter->printerName() : FPrinter->outputFileName();
    throw EReportError(QStringLiteral("Nie można rozpocząć wydruku na „%1”.").arg(where));
  }
  return &FPainter;
}

void TvrQPrinter::NewPage()
{
  if (!FPrinter->newPage())
    throw EReportError(QStringLiteral("Drukarka nie przyjęła następnej strony."));
}

void TvrQPrinter::EndDoc()
{
  const bool ok = FPainter.end();
  // Restored before the check, so a failed job does not leave the printer changed.
  FPrinter->setFullPage(FWasFullPage);
  if (!ok || FPrinter->printerState() == QPrinter::Error)
    throw EReportError(QStringLiteral("Drukarka nie zakończyła wydruku."));
}

void TvrQPrinter::Abort()
{
  // The job is dropped before the painter ends, since ending it is what completes a normal job.
  FPrinter->abort();
  if (FPainter.isActive())
    FPainter.end();
  FPrinter->setFullPage(FWasFullPage);
}

// Installs an adapter for the given printer, or none for null. The new one is set before the old
// one is freed by the move, so the installed pointer does not dangle in between.
void vrUseQPrinter(QPrinter *APrinter)
{
  static std::unique_ptr<TvrQPrinter> current;
  auto next = APrinter ? std::make_unique<TvrQPrinter>(APrinter) : nullptr;
  vrSetPrinter(next.get());
  current = std::move(next);
}
