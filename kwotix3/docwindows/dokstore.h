#pragma once

#include "core/exception.h"
#include "docwindows/dokloader.h"

#include <QDate>
#include <QList>
#include <QString>
#include <QVariant>

#include <functional>

class TAppDataModule;
class TDbConnection;
class TDbDataset;
class TDokSprzedazy;
class TFormyPlatn;
class TJMiar;
class TTowar;

// A store from a window whose document was read from a file, refused: the
// stored document is no longer the one the file was written from. The user
// may still replace it, knowing that: the window's loader then accepts
// StoredBody and stores again.
class EStoredChangedSinceFile : public Exception
{
public:
  EStoredChangedSinceFile(const QString &Changed, const QByteArray &StoredBody)
      : Exception(Changed + QStringLiteral(" Nic nie zapisano.")), Changed(Changed),
        StoredBody(StoredBody)
  {
  }
  QString Changed;       // what changed, in one sentence naming the document and the file
  QByteArray StoredBody; // the identity of the stored body found
};

// What a `dokument` row says of its document beyond the blob: the identity
// and what KSeF answered.
struct TDokRow
{
  int DokId = -1;
  QString Guid;
  QString KsefNr, KsefInvRef, KsefSesRef, KsefInvHash;
  QDate KsefInvDate;
  int StatusCode = 0;
  QString StatusDescr;
  int32_t DokTyp = 0;
  QString Numer;
};

// Those who show stored documents are told here when this program has
// stored, changed or deleted any (after the commit), so they read them anew.
class TDokChanges
{
public:
  using TListener = std::function<void()>;
  static int Add(TListener Listener);
  static void Remove(int Id);
  static void Notify();
};

// What storing a document moves out of stock for each of its lines (goods
// id, quantity; negative gives goods back). A correction moves what it
// changes against the line of the same place before correction; goods not
// from the catalogue (id below 0) and documents that leave stock move nothing.
struct TStockMove
{
  int32_t TowId = -1;
  double Ilosc = 0;
};
QList<TStockMove> StockMoves(const TDokSprzedazy &Dok, int Line);
QList<TStockMove> StockMoves(const TDokSprzedazy &Dok);

// Empty when issuing can store what the document's line Line (Count() for
// a new one) as Line would be makes it: the amounts due its row holds (in
// the document's currency and, with two, in złoty) and the price of goods
// issuing adds to the catalogue (PriceCaption names that field); else the
// Polish message of the first one that does not fit, naming its field.
QString DokStoredAmountsError(TDokSprzedazy &Dok, int Line, const TTowar &With,
                              const QString &PriceCaption);

// Raises in Polish, naming the field, when a new `dokument` row's number,
// GUID or currency code is longer than its column holds, the same on both
// engines (SQLite would keep it whole, MariaDB refuse it in English).
void CheckDokRowTexts(const QString &Numer, const QString &Guid, const QString &Waluta);
// The same for a line being edited: line Line (Count() for a new one) with
// those goods in that quantity.
double StockTakenOut(const TDokSprzedazy &Dok, int Line, int32_t TowId, double Ilosc);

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
  // and the document is as before. A transaction the server broke off for
  // another user's locks is run again from the start (as DeleteDok's is).
  void AddDok(TDokLoader &ADokLoader);
  // The number a new document numbered by its scheme was confirmed under:
  // when set, AddDok stores it under no other (another user may take it
  // between the question and the storing).
  QString ConfirmedNumer;
  // Stores an issued document again: its `dokument` row and blob; stock
  // stays as it is. The document's paid amounts become what its payments
  // say, and one paid in full has the part of a larger amount due recorded
  // as paid. Run again when broken off for another
  // user's locks, as AddDok. Refused, under the row's lock, when the row's
  // body is no longer the one the loader was read from or last stored as
  // (another user stored the document since); AsSent stores what was just
  // sent to KSeF even then (KSeF holds that text), logging it. The KSeF
  // status stored stays, and the document takes it, unless WithStatus: as
  // Checked, writing the status a query to KSeF just gave the document.
  enum class TAgain { Checked, AsSent, WithStatus };
  void UpdateDok(TDokLoader &ADokLoader, TAgain Mode = TAgain::Checked);
  // The same refusal without storing: before a document is sent, so that
  // what is sent is what is stored.
  void CheckStoredBody(const TDokLoader &ADokLoader);
  // A change made without a user between: the stored document read under
  // its row's lock, Edit applied to it and, when Edit says it changed it,
  // stored again as UpdateDok stores it, in one transaction; this store's
  // loader holds it afterwards.
  bool EditStored(int DokId, const std::function<bool(TDokSprzedazy &)> &Edit);
  // Deletes a stored document with its blob and payments in one
  // transaction, giving back the stock its storing took (also when it was
  // stored again with other lines since).
  void DeleteDok(int DokId);

  // Writes the loader's document (nullptr: this store's own loader) as the
  // `fileblob` of the `dokblob` row of its id, adding the row when missing;
  // with aXml that text exactly instead.
  void WriteDokToBlob(TDokLoader *ADokLoader = nullptr, const QString &aXml = {});
  // The stored text of a document (its prolog included); with ForUpdate
  // read under the lock of its rows for the open transaction.
  QString OpenDokXml(int DokId, bool ForUpdate = false);
  // Stores an edited text as the document's blob, exactly as given, in one
  // transaction that also checks that the current user is still the
  // administrator. The text must be a document's well-formed XML as
  // DokXmlTextError asks, at most MaxDokXmlChars characters, and load as a
  // document of the row's type, number and GUID; the `dokument` row is not
  // changed.
  // Refused when the stored text is no longer ShownXml, the one the editor
  // showed (another user stored the document since).
  void StoreDokXml(int DokId, const QString &Xml, const QString &ShownXml);
  // Far above the largest body the program writes (some 500 characters a
  // line: this is about 16 000 lines): an edited text beyond it is no
  // document of ours.
  static constexpr qsizetype MaxDokXmlChars = 8 * 1024 * 1024;
  // The permission to change stored texts.
  static constexpr int KAdministratorPermission = 1;
  // KSeF references typed by hand for the e-invoice in this store's loader,
  // cleaned as the body's texts: the document as stored now (read again
  // under the row's lock) takes them and its blob and row are written in one
  // transaction; refused when the row no longer holds the Shown references.
  // The old and new values are logged.
  struct TKsefRef
  {
    QString NumerKSeF, InvoiceRefNum, SessionRefNum, InvoiceHash;
  };
  void UpdateKsefRef(const TKsefRef &Typed, const TKsefRef &Shown);
  // Loads a stored document into this store's loader (replacing the one
  // read before) and brings it in line with its `dokument` row.
  TDokument *OpenDokToMemory(int DokId);
  // Checks the row's GUID and takes the row's id; an e-invoice takes what
  // KSeF answered where it holds nothing of its own.
  void UpdateDokDataFromDokRow(TDokument &Dok, const TDokRow &Row);
  // An editor's OK: the row of a stored document locked for the open
  // transaction; refused, saying so, when another user deleted it.
  TDokRow LockForEdit(int DokId);
  // The row of a stored document (DokId -1 when there is none); with
  // ForUpdate locked for the open transaction.
  TDokRow ReadDokRow(int DokId, bool ForUpdate = false);
  // What the confirmed payments recorded for the stored document leave to
  // pay, taken into its paid amounts (payments are kept in the table, not in
  // the document's text); true when that changed them. Modified stays as it
  // was.
  bool TakeStoredPayments(TDokSprzedazy &Dok);
  // The same for the document a window holds, noted as what the window
  // shows paid: storing it again records a payment only for what the user
  // changed since.
  bool TakeStoredPayments(TDokLoader &Loader);
  // What an older program's table says was paid on a document just stored
  // by an import (its id set), recorded as one confirmed payment and taken
  // into its paid amount, so that what is left follows its payments.
  void RecordPaidBefore(TDokSprzedazy &Dok, Currency Paid);
  // What is left to pay written into the stored document's row: its amount
  // due less its confirmed payments; a kind that records no payments (an
  // order, a receipt, ...) counts what the document says it paid.
  void WriteDokRemainder(TDokSprzedazy &Dok);

  // Runs just before the commit of AddDok (tests make a failure there).
  std::function<void()> FailAfterStoring;

  TDokLoader DokLoader;
  int UpdatedDokID = -1;
  std::function<void(const QString &Source, const QString &Text)> OnLogInfo;

private:
  // OpenDokToMemory into another loader; with ForUpdate read under the
  // lock of its rows for the open transaction.
  TDokument *LoadStored(int DokId, TDokLoader &Into, bool ForUpdate = false);
  // The steps of AddDok, in the order they run inside its transaction.
  void StoreNewDok(TDokLoader &ADokLoader, TDokSprzedazy &Dok);
  QList<TStockMove> TakeStock(const TDokSprzedazy &Dok);
  void AddDictionaryEntries(TDokSprzedazy &Dok);
  void NumberDok(TDokSprzedazy &Dok);
  void CheckGuidFree(const TDokSprzedazy &Dok);
  void InsertDokRow(TDokSprzedazy &Dok);
  void WriteNewDokBlob(TDokLoader &ADokLoader);
  void AddPayments(TDokSprzedazy &Dok);
  // A payment of the document as issuing records it; with a form id given,
  // that one (0: none known).
  void InsertPayment(const TDokSprzedazy &Dok, Currency Amount, const QString &Waluta,
                     bool Confirmed);
  void InsertPayment(const TDokSprzedazy &Dok, int Forma, Currency Amount, const QString &Waluta,
                     bool Confirmed);
  // Storing again: a payment recorded for what the user did in the window
  // (Loader's ShownPaid against the document's paid fields), compared with
  // the payments stored now; then the document's paid amounts made what
  // its payments say.
  void SettlePayments(const TDokLoader &Loader, TDokSprzedazy &Dok);
  // The steps of UpdateDok inside its transaction: the row locked and
  // checked, the row's columns, what KSeF gave, a number typed by hand, then
  // the blob.
  void StoreDokAgain(TDokLoader &ADokLoader, TDokSprzedazy &Dok, TAgain Mode);
  // Raises when the row's body (read under its lock) is not the one the
  // loader was shown: KChangedMeanwhile, or EStoredChangedSinceFile for a
  // document read from a file. Nothing for a loader shown none, or a row
  // without a body.
  void RefuseBodyNotShown(const TDokLoader &ADokLoader, int DokId);
  // UpdateDok's whole run: Store inside the retried transaction, then what
  // the loader and the log are told.
  void RunStoreAgain(TDokLoader &ADokLoader, const std::function<void()> &Store);
  // The `update dokument` being built; its parameter "i" is the row's id.
  struct TRowUpdate
  {
    QString Sql;
    QList<QPair<QString, QVariant>> Params;
  };
  TDokRow LockStoredRow(const TDokLoader &ADokLoader, const TDokSprzedazy &Dok);
  void SetDokColumns(TDokSprzedazy &Dok, TRowUpdate &Update);
  void SetKsefColumns(const TDokLoader &ADokLoader, TDokSprzedazy &Dok, const TDokRow &Stored,
                      TRowUpdate &Update, TAgain Mode);
  void SetManualNumber(const TDokSprzedazy &Dok, const QString &StoredNumer, TRowUpdate &Update);
  // Runs Work in a transaction of its own, committed at its end; one the
  // server broke off for another user's locks is run again from the start,
  // after Undo has put back what the failed attempt changed in memory.
  void RunTransaction(const std::function<void()> &Work, const std::function<void()> &Undo = {});
  void LogRetry(int Attempt, const QString &Why);
  // Lowers the stock by the moves (Sign -1: gives it back), goods by goods
  // in the order of their ids.
  void MoveStock(const QList<TStockMove> &Moves, int Sign);
  // Keeps in `dokmag` what a stored document took, by goods.
  void RecordStockMoves(int DokId, const QList<TStockMove> &Moves);
  // What a document's storing took; false when it was stored before any
  // record was kept.
  bool RecordedStockMoves(int DokId, QList<TStockMove> &Moves);
  int PaymentFormId(const TDokSprzedazy &Dok);
  // The form of the document's payment form text in the dictionary, -1 none.
  int StoredPaymentFormId(const TDokSprzedazy &Dok);
  // ReadInTransaction: as TJMiar's and TFormyPlatn's.
  TFormyPlatn FormyPlatn(bool ReadInTransaction = false);
  TJMiar JMiar(bool ReadInTransaction = false);
  // The units' and payment forms' datasets as AddDok's transaction sees
  // their tables (left so by an earlier store with nothing written to the
  // database since, or read by this one), and the database's mark at its end.
  struct TDictsSeen
  {
    bool Units = false, Forms = false;
    QVariant Mark;
  };
  TDictsSeen FDicts;
  void SeeDictionaries();
  void MarkDictionaries(bool Committed);
  void Bind(TDbDataset &ds);
  // Writes the blob of the document, a new `dokblob` row when Exists is
  // false.
  void WriteBlob(TDokLoader &Loader, const QString &aXml, bool Exists);
  TDbConnection &FConnection;
  TAppDataModule *FApp;
  // The blob WriteDokToBlob wrote last: what a loader is marked with once
  // its transaction is committed.
  QByteArray FLastBlob;
};
