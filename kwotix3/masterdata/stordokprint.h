#pragma once

#include "core/currency.h"

#include <QList>
#include <QPair>
#include <QString>

class TDokMagazynowy;
class TVariableList;

// One printed line of a warehouse document.
struct TStorDokPrintRow
{
  int LP;
  QString Symbol, Nazwa;
  Currency Ilosc; // four decimals
  QString JM;
  Currency Cena, Wartosc; // net
};

// The printout's parameters by name, in a fixed order: the seller and the
// place of issue from the database settings (none without them), the second
// party only for PZ and WZ.
QList<QPair<QString, QString>> StorDokPrintParams(TDokMagazynowy &Dok, TVariableList *DbMain);
QList<TStorDokPrintRow> StorDokPrintRows(TDokMagazynowy &Dok);
