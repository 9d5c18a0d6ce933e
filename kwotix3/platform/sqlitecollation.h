#pragma once

#include <QStringView>

struct sqlite3;

// The collation "UTF16NoCase": Polish alphabetical order that ignores letter
// case, punctuation and symbols ("a-b" sorts and compares as "AB").
int CompareUTF16NoCase(QStringView a, QStringView b);
// Registers it on a SQLite handle; returns the sqlite3 result code.
int RegisterUTF16NoCase(sqlite3 *db);
