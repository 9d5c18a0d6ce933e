#pragma once

#include "core/exception.h"
#include "docwindows/dokloader.h"
#include "einvoice/importeddok.h"

#include <QString>
#include <QStringList>
#include <QVariant>

#include <functional>
#include <initializer_list>
#include <utility>
#include <vector>

class TAppDataModule;
class TDbConnection;
class TKwotixDataModule;
class TKwotixTable;
class TRegSettings;

// The transfer's own refusals of an older document.
class EDbTransferError : public Exception
{
public:
  using Exception::Exception;
};

// The run that takes the whole older generation's dBase folder into the
// current database in one transaction; the window shows its status, log and
// progress and sets Terminated to cancel.
class TDbTransfer
{
public:
  TDbTransfer(TAppDataModule &App, TKwotixDataModule &Older);

  // 1 when the older contractor ids start at 0, so that every id moves up.
  qint32 ShiftKontrId = 0;
  bool Terminated = false;
  TDokLoader DokLoader;

  // Every log line, also given to OnLogLine as it is added.
  QStringList LogLines;
  std::function<void(const QString &Line)> OnLogLine;
  // A rerun after another user's locks broke the run off puts the log back
  // to its lines before the first table (given here) and starts again.
  std::function<void(const QStringList &Lines)> OnLogReset;
  // Hears of each rerun (the attempt about to run, the server's text).
  std::function<void(int Attempt, const QString &)> OnRetry;
  std::function<void(const QString &Text)> OnStatus;
  std::function<void(int Position, int Max)> OnProgress;
  // Keeps the window alive between records (and lets "Anuluj" reach it).
  std::function<void()> ProcessMessages;
  // Where the time of a successful run is kept (ImportedKW2DbfBase).
  TRegSettings *RegMain = nullptr;
  // The file the whole log goes to at the end ("transferlog.txt").
  QString LogFileName;

  // Runs the transfer of the folder; true when it was committed. Nothing of
  // a failed run stays in the database; its error is logged, not raised. A
  // run broken off by another user's locks runs again from the first table;
  // once the reruns are spent, the Polish lock message is logged.
  bool Transfer(const QString &Folder);

  // Empty when the current database can take the transfer; otherwise the
  // Polish reason: the older ids are kept, so contractors, their groups and
  // goods already there would collide with them.
  QString NotEmptyError();

  void AddLogLine(const QString &Source, const QString &Text);

private:
  TDbConnection &Connection();
  void Step(int Position, int Count, const QString &Status);
  // Value when Table.Column holds it; otherwise null, and the log names the
  // record (Source, Record) and the field with the column's bounds.
  QVariant Fitting(const QString &Table, const char *Column, const QVariant &Value,
                   const QString &Source, const QString &Record);
  // True, and the log says so, when one of Values does not fit its column:
  // the record is left out.
  bool LeftOutOfBounds(const QString &Table,
                       std::initializer_list<std::pair<const char *, QVariant>> Values,
                       const QString &Source, const QString &Record);
  // One attempt's work: every table, inside the run's transaction.
  void TransferAttempt(bool MySql, const QVariant &SqlMode);
  void CopyKontrahent();
  void CopyGrupa();
  void CopyKontrGrupa();
  void CopyNumer();
  void CopyBank();
  void CopyWaluta();
  void CopyVat();
  void CopyUwaga();
  void CopyWithTranslations(const QString &Older, const QString &OlderL, const QString &Status,
                            const QString &Table, const QString &TableL, const QString &Key,
                            const QString &LogSource);
  void CopyTowar();
  void CopyDokumenty(int Pass);
  std::vector<bool> FStoredInPass1; // the records of dokument.dbf the first pass stored
  // SameGuid: the record names the GUID its document was read with.
  void InsertDocument(const TKwotixTable &t, int r, bool SameGuid);
  void WriteLogFile();

  TAppDataModule &FApp;
  TKwotixDataModule &FOlder;
};
