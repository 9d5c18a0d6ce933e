#pragma once

#include <QString>

// The one place where identifiers are quoted for SQL text. Backquotes work in
// both engines (SQLite accepts them for compatibility); a backquote inside the
// name is doubled, so no name can end the quoting early.
QString DbQuoteIdentifier(const QString &name);
