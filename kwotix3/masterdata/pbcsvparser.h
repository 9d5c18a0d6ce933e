#pragma once

#include <QChar>
#include <QString>

#include <functional>

class TPbCSVParser;

enum class TPbCSVOption { pbFirstRowIsHeader = 1 };

using TPbCSVParseEvent =
    std::function<void(TPbCSVParser &ASender, int ARowNr, int AColumnNr, const QString &AValue)>;

// Reads a delimited text file (UTF-8 when it is, otherwise the Polish Windows
// code page) and reports every cell, row by row. Quotes are ordinary
// characters.
class TPbCSVParser
{
public:
  TPbCSVParser() = default;

  QChar Seperator = u';';
  QChar DecimalSeperator = u','; // for the owner; cells are delivered as text
  bool FirstRowIsHeader = true;  // the option pbFirstRowIsHeader
  QString Source;                // read when Parse is given no name

  TPbCSVParseEvent OnNewColumnHeader;
  TPbCSVParseEvent OnValue;
  TPbCSVParseEvent OnNewRow;
  std::function<void(TPbCSVParser &)> OnProgress;

  // Raises before any event when the file cannot be read; an error of an
  // event handler ends the parse and reaches the caller.
  void Parse(const QString &AFileName = QString());

private:
  void Deliver(int Row, int Column, const QString &Buffer);
};
