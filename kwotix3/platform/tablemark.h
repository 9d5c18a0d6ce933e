#pragma once

#include <QString>

class TDbConnection;
class TDbDataset;

// A text that changes whenever a row of the table is written, by this
// connection or another, whatever writes it (TDbEngine::TableMark); empty
// where the engine tells none.
QString DbTableMark(TDbConnection &c, const QString &Table);

// Opens the dataset, or reads its rows again when its table's mark moved
// since they were read; a row being edited is left alone. Inside a
// transaction it only opens: a mark read there could outlive a rollback or
// stand for a newer state than the rows read.
void ReadIfChanged(TDbDataset &ds);
