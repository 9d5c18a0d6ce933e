#pragma once

#include "core/anydacmodule.h"
#include "core/appschema.h"
#include "core/numbering.h"
#include "platform/dbscript.h"

#include <QSet>
#include <QString>

#include <functional>

class TDbSettingsManager;

// The application's data module: its schema scripts, the callbacks through
// which the database manager creates, seeds and upgrades the application's
// tables, and the operations on them. It owns no connection; it works on
// the manager's main connection.
class TAppDataModule
{
public:
  explicit TAppDataModule(TDbSettingsManager *Settings = nullptr);
  virtual ~TAppDataModule();
  TAppDataModule(const TAppDataModule &) = delete;
  TAppDataModule &operator=(const TAppDataModule &) = delete;

  // The create scripts of the two engines, one section a table, and the
  // tables the SQLite upgrade steps create anew.
  TDbScript scrCreate;
  TDbScript scrCreateMysql;
  TDbScript scrUpdate;
  // Both create scripts in one, each section keeping its engine's text, as
  // the manager takes one script for every connection.
  TDbScript scrCreateAll;

  // The create script of an engine; another engine raises "Nieprawidłowy
  // typ połączenia.".
  TDbScript &CreateScriptFor(const QString &DriverBaseId);

  // Hands the manager the create script and this module's callbacks.
  void Attach(TAnyDacModule &Manager);
  TAnyDacModule *Manager() const { return FManager; }

  void CreateTableCallback(TDbConnection &ADCommand, const QString &aSql, const QString &aTable);
  void UpdateTablesCallback(TDbConnection &ADCommand, bool IsMain, const QString &DriverBaseId,
                            bool &BackupMade);

  // The version upgrades stop at (fixtures of older layouts stop early).
  int TargetVersion = KAppDbVersion;

  // Log lines of the module and its upgrade (source, text); the shell sends
  // them to the program log.
  std::function<void(const QString &, const QString &)> OnLogInfo;
  // Traces every statement an upgrade step runs (tests cut a step short).
  std::function<void(const QString &)> OnUpdateStatement;

  void LogInfo(const QString &Source, const QString &Text);

  // Names and number prefixes of document types (the document model's
  // table, which lies above this library; the shell sets them).
  std::function<QString(int)> DokTypeNameOf;
  std::function<QString(int)> DokTypePrefixOf;
  // The symbol a scheme of a type gets when it has none: the type's name,
  // with " (bez VAT)" for the kinds without VAT.
  QString DefaultSchemeSymbol(int DokTyp) const;

  // Fills empty symbols of every numbering scheme on the connection.
  virtual void AutoUpdateEmptySymbolsInTableNumer(TDbConnection &c);

  // The manager's main connection (raises without a manager).
  TDbConnection &Connection() const;
  bool Connected() const;

  // ---- numbering. The computations use the current scheme, which the
  // schemes window and the new-document code set.
  TNumerScheme CurrentNumer;
  QString FormatNumer(const QDateTime &d) const { return CurrentNumer.FormatNumer(d); }
  int CalcNumer(const QDateTime &d) const { return CurrentNumer.CalcNumer(d); }
  bool LastMonthExists() const { return CurrentNumer.LastMonthExists(); }
  int LastMonthDifference(const QDateTime &d) const { return CurrentNumer.LastMonthDifference(d); }
  bool UsePrevMonthNumber(const QDateTime &d) const { return CurrentNumer.UsePrevMonthNumber(d); }
  // Schemes in num_id order; an empty filter gives all.
  QList<TNumerScheme> LoadNumeracje(TDbConnection &c, int DokTyp = -1);
  // The provisional number of a new document; the default scheme of a
  // named type is made when the type has none. Empty for type 0 or an
  // unnamed type without a scheme (the var parameters keep their values).
  QString GetTempNumer(int DokTyp, const QDateTime &d, qint64 &NumerId, int &Num, int &Size,
                       QString &Prefix, QString &Sufix);
  // The schemes offered for a type, "symbol [number]" with the scheme id,
  // then the hand-typed entry (id 0). Untouched when not connected.
  void GetNumeracje(QList<QPair<QString, qint64>> &Strings, int DokTyp, const QDateTime &d);

  struct TNumberTaken
  {
    QString Numer;
    int NumNum = 0;
    int NumRokMies = 0;
    qint64 NumId = 0;
  };
  // Numbers an issued document inside the caller's transaction: the scheme
  // (by id, else the first of the type) is read under a row lock, so two
  // clients of one server never get the same counter, and moved on.
  TNumberTaken TakeDocumentNumber(TDbConnection &c, qint64 NumId, int DokTyp,
                                  const QDateTime &IssueDate);

protected:
  TDbSettingsManager *SettingsManager() const;
  void CheckNotNewer(TDbConnection &c);

  TDbSettingsManager *FSettings;
  TAnyDacModule *FManager = nullptr;
  QSet<QString> FCreatedTables;
};

TAppDataModule *AppDataModule();
void SetAppDataModule(TAppDataModule *module);
