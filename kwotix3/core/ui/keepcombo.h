#pragma once

#include <QVariant>

class QComboBox;
class QString;

// Selects item Index of a box filled from a list. When Index is -1 and a value
// is stored (Stored not empty), the value the list lacks is offered as an item
// of its own, carrying Data, and selected, so that the box shows it and writes
// it back as it was. An item added so for an earlier value is taken away
// first, unless Index is that item (a caller that looked the value up in the
// box found it): it stays selected. Nothing stored and nothing found leaves
// no item selected.
void SelectKeeping(QComboBox *Box, int Index, const QString &Stored,
                   const QVariant &Data = QVariant());

// Whether item Index of the box is a stored value the list lacks.
bool IsKeptItem(const QComboBox *Box, int Index);

// The same for a box whose items stand for the numbers 0, 1, 2...: a stored
// number past the list is shown as an item of its own and reads back as it
// was; -1 selects nothing, as a box with nothing selected reads.
void SelectNumberKeeping(QComboBox *Box, int Value);
// The number the selected item stands for: its index, a kept number, or -1.
int NumberKeeping(const QComboBox *Box);
