#pragma once

#include <QString>
#include <QVariant>

#include <optional>

class TDbConnection;

// Keys compared as the database's own uniqueness compares them, the same on
// both engines. MariaDB's text columns (utf8mb4_unicode_ci) tell neither
// letter case nor accents apart and ignore blanks at the end; SQLite is made
// to compare the same way, so a second workstation on either engine meets
// the same refusal in Polish, never the server's own error.

// The number of the stored document whose GUID is Guid in any letter case;
// nothing when no document has it.
std::optional<QString> StoredDokNumberByGuid(TDbConnection &c, const QString &Guid);

// Text as MariaDB's column collation compares it: two texts are the same
// entry when their keys are equal ("MAGAZYN GŁÓWNY" and "Magazyn Główny",
// "ÚSD" and "USD", "straße" and "STRASSE"; "Ł" stays apart from "L", as "ø"
// from "o").
QString DictionaryKey(const QString &Text);

// The entry of Table.Column stored as the same as Text by that rule, as it
// is stored, leaving out the row whose KeyColumn holds Except exactly (the
// row being changed; none when KeyColumn is empty); nothing when there is
// none. Table, Column and KeyColumn are the program's own names. On MariaDB
// the server compares, on SQLite DictionaryKey does.
std::optional<QString> StoredDictionaryEntry(TDbConnection &c, const QString &Table,
                                             const QString &Column, const QString &Text,
                                             const QString &KeyColumn = {},
                                             const QVariant &Except = {});
