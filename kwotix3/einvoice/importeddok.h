#pragma once

#include "core/currency.h"

#include <QString>
#include <QVariant>

#include <exception>
#include <functional>
#include <optional>

class TAppDataModule;
class TDbConnection;
class TDokLoader;
class TDokument;

// Stores a document read from the older generation's table as it is: a
// `dokument` row of its own values (its number, GUID and buyer kept), then
// its blob under the new id. Runs under a savepoint of the caller's
// transaction, so a failure leaves neither row. A failure of the row raises
// "Wystąpił błąd podczas wprowadzania dokumentu do tabeli. Treść błędu: …";
// so does a failure of the blob when WrapAll, otherwise that error passes.
struct TImportedDokRow
{
  std::optional<int> KontrId;        // the buyer's id to store
  std::optional<Currency> PozDoZapl; // instead of the document's own remainder
};
// The remainder an older table's POZDOZAPL gives instead of the document's
// own: none when the field is empty (a blank value is no amount, and 0 would
// make an unpaid document paid).
std::optional<Currency> TableRemainder(const QVariant &Value);

void InsertImportedDok(TDbConnection &Connection, TAppDataModule *App, TDokLoader &Loader,
                       const TImportedDokRow &Row, bool WrapAll);

// The texts of a document read from an older table, cleaned as its body's
// setters and reader clean them (ColumnText), so that its row and its body
// hold the same number, currency and GUID.
void CleanImportedTexts(TDokument &Dok);

// A document read without a GUID would pass for any other document stored
// without one. It gets a GUID derived from what identifies it (kind, number,
// dates, buyer, currency and amount), so that the same record gets the same
// GUID in every pass and every later import, and is stored once. True when
// the document had none.
bool FillImportGuid(TDokument &Dok);
QString DerivedImportGuid(TDokument &Dok);

// An import's whole transaction: Work runs in a transaction that is
// committed, or rolled back and the error passed on; one broken off by
// another user's locks runs again as a whole (RunRetryingLockConflicts, which
// OnRetry hears of) and ends with the Polish lock message once the reruns
// are spent. Work puts back what an attempt changed in memory.
void RunImportTransaction(TDbConnection &Connection, const std::function<void()> &Work,
                          const std::function<void(int Attempt, const QString &)> &OnRetry);

// A lock conflict inside an import is no fault of the record: it ends the
// attempt, which the import runs again as a whole.
bool IsLockConflictError(TDbConnection &Connection, const std::exception &e);

// What the log says of a document stored with a GUID of the import's own or
// without a number; empty when neither.
QString ImportedDokNote(const TDokument &Dok, bool GuidGiven);
