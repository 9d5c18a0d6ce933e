#pragma once

#include "core/variablelist.h"

#include <QDate>
#include <QString>
#include <QTime>

// What the settings inspector shows of a value and how its editor stores one.

// The grid text of a value: "<EMPTY>", the text, the number, "0"/"-1" for a
// Boolean, hex pairs for bytes, the date (and time unless midnight).
QString InspectValueText(const TData &d);

// The editor's input for one value.
struct TInspectInput
{
  TDataType Type = stEmpty;
  QString Text;      // string, integer, currency and double inputs
  bool Bool = false; // the "Prawda" box
  QDate Date;        // date picker
  QTime Time;        // time picker
  bool UseTime = false;
};
// Stores the input into the item by its type; binary stores nothing. A text
// that does not convert raises an Exception "Nie można zapisać zmiennej.
// Treść błędu: ..." and leaves the item as it was.
void StoreInspectInput(TData &d, const TInspectInput &in);
