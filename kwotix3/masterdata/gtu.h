#pragma once

#include <QStringList>

// The GTU group codes of goods and lines (1 to 13, 0 for none) as the GTU
// boxes list them: the item index is the code. A stored code the list lacks
// (older data, another program) is never read as "Brak": a box shows and
// gives back the code as it is through SelectNumberKeeping / NumberKeeping.
void FillGtuList(QStringList &Strings);
// The item of a code (the number a keeping box is set to).
int GtuCodeToItemIndex(int Code);
// The code of an item (the number a keeping box reads).
int ItemIndexToGtuCode(int Index);
