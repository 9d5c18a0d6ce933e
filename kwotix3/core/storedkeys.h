#pragma once

#include <QString>

#include <optional>

class TDbConnection;

// Keys compared as the database's own uniqueness compares them, the same on
// both engines: MariaDB's columns compare without regard to letter case
// (utf8mb4_unicode_ci), so SQLite is asked the same way.

// The number of the stored document whose GUID is Guid in any letter case;
// nothing when no document has it.
std::optional<QString> StoredDokNumberByGuid(TDbConnection &c, const QString &Guid);
