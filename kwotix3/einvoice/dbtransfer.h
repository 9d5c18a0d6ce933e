#pragma once

#include "core/exception.h"
#include "docwindows/dokloader.h"
#include "einvoice/importeddok.h"

#include <QString>
#include <QStringList>

#include <functional>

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
  std::function<void(const QString &Text)> OnStatus;
  std::function<void(int Position, int Max)> OnProgress;
  // Keeps the window alive between records (and lets "Anuluj" reach it).
  std::function<void()> ProcessMessages;
  // Where the time of a successful run is kept (ImportedKW2DbfBase).
  TRegSettings *RegMain = nullptr;
  // The file the whole log goes to at the end ("transferlog.txt").
  QString LogFileName;

  // Runs the transfer of the folder; true when it was committed. Nothing of
  // a failed run stays in the database; its error is logged, not raised.
  bool Transfer(const QString &Folder);

  // Empty when the current database can take the transfer; otherwise the
  // Polish reason: the older ids are kept, so contractors, their groups and
  // goods already there would collide with them.
  QString NotEmptyError();

  void AddLogLine(const QString &Source, const QString &Text);

private:
  TDbConnection &Connection();
  void Step(int Position, int Count, const QString &Status);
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
  // SameGuid: the record names the GUID its document was read with.
  void InsertDocument(const TKwotixTable &t, int r, bool SameGuid);
  TImportGuids FGuids; // by record, for both passes of a run
  void WriteLogFile();

  TAppDataModule &FApp;
  TKwotixDataModule &FOlder;
};
