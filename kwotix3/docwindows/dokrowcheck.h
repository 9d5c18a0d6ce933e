#pragma once

#include <QString>
#include <QVariantMap>

class TDokument;

// Compares a stored document with its `dokument` row, and the seller-text
// correction the maintenance run makes on the consistent ones.
namespace dokrowcheck {

// The row's columns that are compared.
const QStringList &ComparedColumns();
// The message of the first value in which the document differs from the
// row, or an empty text. An empty date compares as none, an empty amount
// as 0.
QString Compare(TDokument &Dok, const QVariantMap &Row);
// Removes, from the last line up, empty lines at the end and lines that
// begin with "ING" or "62"; true when a line went.
bool RemoveBankLines(QString &InfoText);

} // namespace dokrowcheck
