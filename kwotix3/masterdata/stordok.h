#pragma once

#include <QString>

#include <functional>

class TDbConnection;
class TDokMagazynowy;
class TTowarMag;

// Warehouse document kinds: receipts add a batch per line, issues take
// stock from the oldest batches first.
bool StorDokIsReceipt(int Typ);
bool StorDokIsIssue(int Typ);
bool StorDokHasKontrahent(int Typ);
// An unknown type leaves Result as it was.
void StorDokTypeSymbol(int Typ, QString &Result);
void StorDokTypeName(int Typ, QString &Result);

// Reads, numbers and saves warehouse documents on one connection.
class TStorDokStore
{
public:
  TStorDokStore(TDbConnection &Conn, int UserId) : FConn(Conn), FUserId(UserId) {}

  // The store's symbol, name and currency and the counter of the document's
  // store, type and year (made when missing). A failed counter read keeps
  // the members unless Strict, when it raises.
  void ReadStorageData(TDokMagazynowy &Dok, QString *StoreCurrency = nullptr, bool Strict = false);
  static void UpdateStorDokNumber(TDokMagazynowy &Dok);
  // Empty when the document may be saved, else the Polish message.
  static QString CheckStorDok(TDokMagazynowy &Dok);
  // Stores header, counter advance, batches and items in one transaction;
  // raises on any failure with nothing written. The new stordoc_id.
  qint64 SaveStorDok(TDokMagazynowy &Dok);

  int GetKontrAdrId(TDokMagazynowy &Dok);
  // Called after the header is written; a test hook for failures.
  std::function<void()> AfterHeader;
  // Called when no counter row was found, before it is made; a test hook
  // for two first preparations at once.
  std::function<void()> BeforeCounterInsert;
  // Hears of each rerun of a save the server broke off for another user's
  // locks (the attempt about to run, the server's text).
  std::function<void(int Attempt, const QString &)> OnRetry;

private:
  void LockForCounter(TDokMagazynowy &Dok);
  qint64 InsertStorDok(TDokMagazynowy &Dok);
  void IncStorDokNum(TDokMagazynowy &Dok);
  void InsertStoreProd(TDokMagazynowy &Dok, TTowarMag &t);
  void InsertStorDokItem(TDokMagazynowy &Dok, qint64 DokId, TTowarMag &t, qint64 Qty);
  void ConsumeStockFifo(TDokMagazynowy &Dok, qint64 DokId, TTowarMag &t);

  TDbConnection &FConn;
  int FUserId;
};
