#pragma once

class TDbDataset;
class TDbConnection;
#include <QtGlobal>
class QString;
class QVariant;

// Opens a dataset of the data module on the main connection when it is not
// open yet; false (and nothing opened) while no database is connected.
bool NeedDataset(TDbDataset &ds);
// The same for a whole list shown or offered: read again when another
// workstation or this program changed its table since (ReadIfChanged).
bool NeedCurrentDataset(TDbDataset &ds);

// A dictionary about to be added to, as the open transaction sees its
// table: opened, or read again (another client may have added to it
// meanwhile) unless ReadInTransaction says it holds the table as the open
// transaction sees it (read in it already, or known unchanged since).
// Raises when no database is connected.
void ReadDictionary(TDbDataset &ds, bool ReadInTransaction);

// A value that stays the same exactly while nothing is written to the
// connection's database, by it or by another connection (SQLite: the
// connection's total_changes() with its data_version); null where the
// engine tells no such thing (MariaDB), so nothing passes as unchanged.
QVariant DbUnchangedMark(TDbConnection &c);
// Whether the dataset holds its table as it is now: marked current at
// Mark (not null), open on c, browsing and read whole.
bool DatasetCurrent(const TDbDataset &ds, const TDbConnection &c, const QVariant &Mark);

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
