#pragma once

class QPrinter;

// The program's one printer: reports print on it, the printer set-up action
// edits it and the document windows take their page size from it. Made on
// first use (the application object must exist) and freed with it.
QPrinter &ProgramPrinter();
