#pragma once

#include <QString>

class QPrinter;

// The program's one printer: reports print on it, the printer set-up action
// edits it and the document windows take their page size from it. Made on
// first use (the application object must exist) and freed with it.
QPrinter &ProgramPrinter();

// "PrinterSetup.cfg" in the per-user data folder.
QString PrinterSetupFileName();
// Reads a set-up file (lines "key=value": printer, paper, orientation,
// margins, colour, duplex) into the printer. A missing file changes nothing;
// one that does not read is deleted and the printer keeps its defaults.
// A printer that is no longer installed leaves the default printer chosen.
bool LoadPrinterSetup(QPrinter &Printer, const QString &FileName);
// Writes the printer's set-up, replacing the file; false when it cannot.
bool SavePrinterSetup(const QPrinter &Printer, const QString &FileName);
