#pragma once

#include "core/currency.h"

#include <optional>

class TAppDataModule;
class TDbConnection;
class TDokLoader;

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
void InsertImportedDok(TDbConnection &Connection, TAppDataModule *App, TDokLoader &Loader,
                       const TImportedDokRow &Row, bool WrapAll);
