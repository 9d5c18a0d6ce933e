#pragma once

#include <QString>

class TDbConnection;

// Document numbers compared by one rule on both engines, whatever the
// column's collation: two numbers are the same number when their texts are
// equal but for blanks at their end by the one blank rule (TrimBlank: a
// space, a zero width space, a byte order mark; a number typed by hand is
// stored without them, DokNumberForm). Letter case, accents and every other character
// count: "f0001/12/26" is not "F0001/12/26", nor "FS/1" "FŚ/1".

// The number as the rule compares it.
QString DokNumberKey(const QString &Numer);

// Whether a stored document has number Numer by that rule: of type Typ only
// when Typ >= 0, leaving out the document ExceptId when it is >= 0. Served
// by the index on the number on both engines.
bool DokNumberStored(TDbConnection &c, const QString &Numer, int Typ = -1, qint64 ExceptId = -1);
