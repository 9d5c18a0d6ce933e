#pragma once

#include "core/currency.h"

#include <QChar>
#include <QList>
#include <QString>

class TTowar;
class TTowary;

// Goods lines read from a CSV file: the first row names the columns, every
// further row with a name, a quantity and a price becomes one line; a row
// with only some of them becomes a line "Błędna pozycja", and so does one
// whose rate is not in the VAT dictionary, is written with the other decimal
// separator, or whose value is out of the money range, or whose cells do not
// line up with the header (named with its row number), and so does one whose
// symbol or unit is wider than the narrowest column it is also written into
// (named with its row, the field and the length it may have).
class TDokTowaryCsvImport
{
public:
  explicit TDokTowaryCsvImport(TTowary &Lines) : FLines(Lines) {}

  // Parses the file with the list separator and the decimal separator given
  // and appends the lines. An error (a file that does not open, a line that
  // cannot be appended) is raised; the lines appended before it stay. Lines
  // that together take the document's totals beyond what an amount holds
  // are all left out, and that is raised.
  void Import(const QString &FileName, QChar ListSeparator, QChar DecimalSeparator);
  int Added() const { return FAdded; }

  // The parser's events.
  void NewColumnHeader(int Column, const QString &Value);
  void Value(int Row, int Column, const QString &Value);
  void NewRow(int Row);

  int ColSymbol = -1, ColNazwa = -1, ColCena = -1, ColIlosc = -1, ColStawkaVat = -1, ColJM = -1;
  bool ValCenaBrutto = false;
  QString ValSymbol, ValNazwa, ValJM;
  Currency ValCena, ValStawkaVat;
  double ValIlosc = 0;

private:
  void Reset();
  void ResetRow();
  bool ReadNumber(const QString &Text, Currency &Out) const;
  bool ReadQuantity(const QString &Text, double &Out) const;
  void AddBadLine(const QString &Name);

  TTowary &FLines;
  QChar FDecimal = u',';
  int FAdded = 0;
  // The row whose cells arrived after the last end of a row (-1: none).
  int FOpenRow = -1;
  // The cells of the header row.
  int FHeaderColumns = 0;
  // The current row holds a rate that does not read as one, or a cell past
  // the header's last column (a separator inside a value split it).
  bool FRowBad = false;
  // The unit of the last line added, shared by the next ones with the same.
  QString FLastJM;
  // The rate codes of the VAT dictionary (none known: any rate is taken).
  QList<Currency> FRates;
};

// The list separator that stands for the system's: ";" where the decimal
// separator is ",", else ",".
QChar ListSeparatorFor(QChar DecimalSeparator);
