/*
 * Builds a list whose item positions equal the GTU codes, which is why both conversions return
 * their argument unchanged.
 */
#include "masterdata/gtu.h"

namespace {

const char *const KNames[] = {
    "Alkohol", "Paliwa", "Oleje, smary", "Tytoń",  "Odpady",   "Elektroniczne", "Pojazdy i części",
    "Metale",  "Leki",   "Budynki",      "Emisja", "Księgowe", "Transport"};

} // namespace

void FillGtuList(QStringList &Strings)
{
  Strings.clear();
  Strings << QStringLiteral("Brak");
  // Code 1 gives "01 - Alkohol" from KNames[0]; the bound must match the number of names.
  for (int code = 1; code <= 13; ++code)
    Strings << QStringLiteral("%1 - %2")
                   .arg(code, 2, 10, QLatin1Char('0'))
                   .arg(QString::fromUtf8(KNames[code - 1]));
}

int GtuCodeToItemIndex(int Code)
{
  return Code;
}

int ItemIndexToGtuCode(int Index)
{
  return Index;
}
