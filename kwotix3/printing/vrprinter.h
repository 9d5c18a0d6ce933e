#pragma once

#include <QList>
#include <QPair>
#include <QString>

class QPainter;

// The printer a report prints on. The windows put the program's printer
// behind it; the engine itself links no printing module.
class TvrPrinter
{
public:
  virtual ~TvrPrinter() = default;
  // Whether there is a device to print on at all.
  virtual bool Installed() const = 0;
  virtual int DpiX() const = 0;
  virtual int DpiY() const = 0;
  virtual void SetTitle(const QString &Title) = 0;
  virtual QString Title() const = 0;
  virtual void SetCopies(int Copies) = 0;
  // Device values for the print log: name and value, in a fixed order.
  virtual QList<QPair<QString, int>> DeviceValues() const = 0;
  // Starts a job on the whole sheet (millimetres count from the paper's
  // edge); raises with the device's reason when it cannot.
  virtual QPainter *BeginDoc() = 0;
  virtual void NewPage() = 0;
  virtual void EndDoc() = 0;
  // Ends a started job without printing it.
  virtual void Abort() = 0;
};

// The printer in force; none until the program (or a test) sets one.
TvrPrinter *vrPrinter();
void vrSetPrinter(TvrPrinter *Printer);
