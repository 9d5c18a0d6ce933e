#pragma once

#include "docwindows/dokloader.h"

#include <QString>

#include <functional>

class TDbConnection;

// The storing operations of the documents table, without its window: the
// compressed document of a `dokument` row in `dokblob`, read back into a
// loader of its own. The window and the issuing action delegate here.
class TDokStore
{
public:
  explicit TDokStore(TDbConnection &Connection);

  // Writes the loader's document (nullptr: this store's own loader) as the
  // `fileblob` of the `dokblob` row of its id, adding the row when missing.
  void WriteDokToBlob(TDokLoader *ADokLoader = nullptr);
  // Loads a stored document into this store's loader (replacing the one
  // read before) and brings it in line with its `dokument` row.
  TDokument *OpenDokToMemory(int DokId);
  // Checks the row's GUID and takes the row's id.
  void UpdateDokDataFromDokRow(TDokument &Dok, int RowDokId, const QString &RowGuid);

  TDokLoader DokLoader;
  int UpdatedDokID = -1;
  std::function<void(const QString &Source, const QString &Text)> OnLogInfo;

private:
  TDbConnection &FConnection;
};
