#pragma once

#include <QtGlobal>

class QComboBox;

// Fills the box with the stores of the data module's storage table (opened
// when closed), in the table's order: "[id] name", each item carrying its id.
void PrepareStorageCombo(QComboBox *Combo);
// Selects the store's item; a store the list lacks is kept as an item of
// its own carrying its id; with no store (0) the first item, or nothing in
// an empty list. The box's owner hears of the selection as of a user's
// choice.
void SetCmbStore(QComboBox *Combo, qint64 StoreId);
