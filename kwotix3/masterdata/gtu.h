#pragma once

#include <QStringList>

// The GTU group codes of goods and lines (1 to 13, 0 for none) as the GTU
// boxes list them: the item index is the code.
void FillGtuList(QStringList &Strings);
int GtuCodeToItemIndex(int Code);
int ItemIndexToGtuCode(int Index);
