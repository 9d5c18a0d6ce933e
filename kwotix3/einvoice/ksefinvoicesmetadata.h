#pragma once

#include <QDateTime>
#include <QList>
#include <QString>

#include <cstdint>

class TDbQuery;
struct TInvoicesMetadataInfo;

// JSON arrays of the third subjects as the invoice table keeps them: no
// blanks, every control character escaped.
QString KsefJsonArray(const QList<QString> &Items);
QString KsefJsonArray(const QList<int32_t> &Items);
// A point in time for govlink's command line: RFC 3339 with the offset of the
// time's own zone, so govlink does not take a local time for UTC.
QString KsefCommandDateTime(const QDateTime &Time);
// One page of metadata into ksef_invoices in one transaction on the query's
// connection; invoices already stored are skipped; a failure rolls the page back.
void StoreKsefInvoicesMetadata(TDbQuery &Query, const TInvoicesMetadataInfo &Page);
