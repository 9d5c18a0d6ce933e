#pragma once

#include "core/currency.h"

#include <QHash>
#include <QString>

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
void InsertImportedDok(TDbConnection &Connection, TAppDataModule *App, TDokLoader &Loader,
                       const TImportedDokRow &Row, bool WrapAll);

// A document read without a GUID would pass for any other document stored
// without one. It gets a new GUID, kept for its record, so that every pass of
// an import finds it again and it arrives once.
class TImportGuids
{
public:
  // True when the document had no GUID and now has the one of its record.
  bool Fill(int Record, TDokument &Dok);
  void Clear() { FGuids.clear(); }

private:
  QHash<int, QString> FGuids;
};

// What the log says of a document stored with a GUID of the import's own or
// without a number; empty when neither.
QString ImportedDokNote(const TDokument &Dok, bool GuidGiven);
