#pragma once

#include <QString>

class TDBSettings;
class TDbQuery;

// DbMain as the database holds it now: read again when its table's mark
// moved since it was read (another workstation, plain SQL), keeping this
// program's own changes not saved yet; for a use that takes its values into
// a document or a request. Null when no list is open. Nothing is read
// inside a transaction.
TDBSettings *CurrentDbMain();
// Moves each time CurrentDbMain read a value that differs from the one held.
quint64 DbMainVersion();

// Reads the list's table again into every item but those this program
// changed and has not saved yet; whether a value read differs.
bool LoadSettingsAgain(TDBSettings &List);
// The mark of the settings table on the query's connection; empty inside a
// transaction or where the engine tells none.
QString DbSettingsMark(TDbQuery &Query, const QString &Table);
// For the settings manager: DbMain was read whole, its table at Mark.
void NoteDbMainRead(const TDBSettings &List, const QString &Mark);
