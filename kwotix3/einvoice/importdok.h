#pragma once

#include "core/dbf.h"
#include "docwindows/dokloader.h"
#include "einvoice/importeddok.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <vector>

class TAppDataModule;

// Stored documents recovered from a dBase table of documents: the table,
// its current record and the import of the records from there to the end,
// each document only when no stored one has its GUID.
class TImportDok
{
public:
  explicit TImportDok(TAppDataModule &App);

  TDokLoader DokLoader;
  // The log as the window shows it; OnLogLine hears every line added.
  QStringList LogLines;
  std::function<void(const QString &Line)> OnLogLine;
  // Hears of each rerun of an import another user's locks broke off.
  std::function<void(int Attempt, const QString &)> OnRetry;
  // Where the import writes the whole log ("import_log.txt").
  QString LogFileName;

  // Opens the table (closing the one open); a file that is no table of
  // documents raises "Wystąpił błąd podczas otwierania tabeli dokumentów. …".
  void OpenTable(const QString &FileName);
  void CloseTable();
  bool Active() const { return FTable.Active(); }
  const TDbf &Table() const { return FTable; }

  // The records not deleted, by their physical number; the current one is
  // an index into them (-1 when there is none).
  const std::vector<int> &Rows() const { return FRows; }
  int Current() const { return FCurrent; }
  void SetCurrent(int Row);
  bool HasCurrent() const { return FCurrent >= 0 && FCurrent < int(FRows.size()); }
  QString CurrentGuid() const;
  // The stored document of the current record; "Nie można otworzyć
  // dokumentu" when it has none.
  QByteArray CurrentBlob() const;
  // Marks the current record deleted in the file.
  void DeleteCurrent();

  // Imports from the current record to the end in one transaction: a strict
  // pass, then a normal one. An error outside a record rolls it all back
  // and is raised; the log keeps its lines. One broken off by another
  // user's locks runs again from the start (its lines put back), and ends
  // with the Polish lock message once the reruns are spent.
  void Import();

  void AddLogLine(const QString &Line);

private:
  void Pass(bool Strict, int From);
  void SaveLog();
  void ShowAttemptLines();
  int RecordId(int Row) const;

  TAppDataModule &FApp;
  TDbf FTable;
  std::vector<int> FRows;
  int FCurrent = -1;
  bool FRunning = false;
  QStringList FAttemptLines; // the running attempt's, shown when it is over
};
