#pragma once

#include <QDateTime>
#include <QList>
#include <QString>

#include <cstdint>

// JSON arrays of the third subjects as the invoice table keeps them: no
// blanks, every control character escaped.
QString KsefJsonArray(const QList<QString> &Items);
QString KsefJsonArray(const QList<int32_t> &Items);
// A point in time for govlink's command line: RFC 3339 with the offset of the
// time's own zone, so govlink does not take a local time for UTC.
QString KsefCommandDateTime(const QDateTime &Time);
