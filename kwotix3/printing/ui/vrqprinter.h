#pragma once

#include "printing/vrprinter.h"

#include <QPainter>

class QPrinter;

// A QPrinter behind the engine's printer: a CUPS queue, or a file when the
// printer has an output file name (PDF).
class TvrQPrinter : public TvrPrinter
{
public:
  explicit TvrQPrinter(QPrinter *APrinter) : FPrinter(APrinter) {}
  QPrinter *Printer() const { return FPrinter; }

  bool Installed() const override;
  int DpiX() const override;
  int DpiY() const override;
  void SetTitle(const QString &Title) override;
  QString Title() const override;
  void SetCopies(int Copies) override;
  QList<QPair<QString, int>> DeviceValues() const override;
  QPainter *BeginDoc() override;
  void NewPage() override;
  void EndDoc() override;
  void Abort() override;

private:
  QPrinter *FPrinter;
  QPainter FPainter;
  bool FWasFullPage = false;
};

// Makes a QPrinter the printer in force for the whole run (none: no printer),
// replacing the one set before.
void vrUseQPrinter(QPrinter *APrinter);
