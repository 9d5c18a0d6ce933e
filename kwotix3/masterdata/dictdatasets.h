#pragma once

class TDbDataset;
class TDbConnection;
#include <QtGlobal>
class QString;

// Opens a dataset of the data module on the main connection when it is not
// open yet; false (and nothing opened) while no database is connected.
bool NeedDataset(TDbDataset &ds);

// The connection the dictionaries write through: the dataset's, else the data
// module's main connection; raises when none is connected.
TDbConnection &DictConnection(TDbDataset &ds);

// Deletes the row of a dictionary with its translation rows in one
// transaction, then reads both datasets again (the cursor stays near).
void DeleteWithTranslations(TDbDataset &Main, TDbDataset &Translations, const QString &Table,
                            const QString &TranslTable, const QString &KeyField, qint64 Id);

// A Boolean of the database settings list; false when it is missing, empty
// or no database is open.
bool DbMainFlag(const QString &Name);
