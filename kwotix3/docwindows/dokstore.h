#pragma once

#include "docwindows/dokloader.h"

#include <QString>

#include <functional>

class TAppDataModule;
class TDbConnection;

// The storing operations of the documents table, without its window: the
// compressed document of a `dokument` row in `dokblob`, read back into a
// loader of its own. The window and the issuing action delegate here.
class TDokStore
{
public:
  TDokStore(TDbConnection &Connection, TAppDataModule *App = nullptr);

  // Stores the loader's document, not yet issued, as a new document in one
  // transaction: number, `dokument` row, blob, payments, stock and the
  // dictionary entries added automatically. On failure nothing is stored
  // and the document is as before.
  void AddDok(TDokLoader &ADokLoader);
  // Stores an issued document again: its `dokument` row and blob; payments
  // and stock stay as they are.
  void UpdateDok(TDokLoader &ADokLoader);

  // Writes the loader's document (nullptr: this store's own loader) as the
  // `fileblob` of the `dokblob` row of its id, adding the row when missing.
  void WriteDokToBlob(TDokLoader *ADokLoader = nullptr);
  // Loads a stored document into this store's loader (replacing the one
  // read before) and brings it in line with its `dokument` row.
  TDokument *OpenDokToMemory(int DokId);
  // Checks the row's GUID and takes the row's id.
  void UpdateDokDataFromDokRow(TDokument &Dok, int RowDokId, const QString &RowGuid);

  // Runs just before the commit of AddDok (tests make a failure there).
  std::function<void()> FailAfterStoring;

  TDokLoader DokLoader;
  int UpdatedDokID = -1;
  std::function<void(const QString &Source, const QString &Text)> OnLogInfo;

private:
  int PaymentFormId(const QString &Tekst);
  TDbConnection &FConnection;
  TAppDataModule *FApp;
};
