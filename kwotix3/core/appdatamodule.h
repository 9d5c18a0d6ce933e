#pragma once

#include "core/anydacmodule.h"
#include "core/appschema.h"
#include "core/currency.h"
#include "core/dbtools.h"
#include "core/kw2anydacconndata.h"
#include "core/numbering.h"
#include "platform/dbdataset.h"
#include "platform/dbscript.h"

#include <QMap>
#include <QSet>
#include <QString>

#include <functional>
#include <memory>

class TDbSettingsManager;

// What AddTowar needs of a document line (the line model lies above this
// library); TowID < 0 marks goods not yet in the table.
struct TAppTowar
{
  qint64 TowID = -1;
  QString Symbol;
  QString Nazwa1; // the name and unit the line reaches by index 1 and 2
  QString Nazwa2;
  QString JM1;
  bool IsService = false;
  QString PKWIU;
  int GTU = 0;
  Currency Cena;
  bool IsCenaBrutto = false;
  Currency StawkaVat;
};

// How a window's dataset search differs from the plain one: the goods
// catalogue does not look at the starting row again and ends with its own text;
// a window that words some columns itself gives the text it shows for them.
struct TDatasetSearchOptions
{
  bool StartRowCounts = true;
  QString EndText = QStringLiteral("Nie znaleziono.");
  QString *FoundField = nullptr; // the field of the hit
  // The text a field of the current row shows; empty: GridValueText.
  std::function<QString(const TDbDataset &, const QString &Field)> ShownText;
};

// What AddKontrahent needs of a buyer.
struct TAppKontrahent
{
  qint64 ID = -1;
  QString Name;
  QString Address;
  QString CountryCode;
  QString NIP;
  Currency Rabat;
};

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
  // Fill sets how Table is filled from what the database already holds when
  // the missing-table step makes it (after its seed rows, inside the same
  // transaction); the layers above this library set them. The table counts
  // as filled only by a mark in the settings table written in that same
  // transaction: one made by an opening that ended before it committed is
  // filled again by the next opening.
  void SetTableFill(const QString &Table, std::function<void(TDbConnection &)> Fill);
  // The tables among Existing with a fill whose mark is missing.
  QStringList UnfilledTables(TDbConnection &c, const QStringList &Existing);
  // Drops the marks of the tables about to be made.
  void ForgetFilled(TDbConnection &c, const QStringList &Made);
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

  // Whether the older generation kept its data in a database: its registry
  // names a connection definition that its definitions file holds. The
  // definition is copied into the record (by default the program's one).
  bool CheckKW2AnyDacConn();
  bool CheckKW2AnyDacConn(TKW2AnyDacConnData &Data);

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

  // ---- datasets on the main connection.
  TDbDataset qTowar{QStringLiteral("qTowar")};
  TDbDataset adtTowCena{QStringLiteral("adtTowCena")};
  TDbDataset adtTowNazwa{QStringLiteral("adtTowNazwa")};
  TDbDataset adtJM{QStringLiteral("adtJM")};
  TDbDataset adtJML{QStringLiteral("adtJML")};
  TDbDataset adtWaluta{QStringLiteral("adtWaluta")};
  TDbDataset adtVat{QStringLiteral("adtVat")};
  TDbDataset adtBank{QStringLiteral("adtBank")};
  TDbDataset adtUwaga{QStringLiteral("adtUwaga")};
  TDbDataset adtNumer{QStringLiteral("adtNumer")};
  TDbDataset adtFormaPlatn{QStringLiteral("adtFormaPlatn")};
  TDbDataset adtFormaPlatnL{QStringLiteral("adtFormaPlatnL")};
  TDbDataset adtKontrahent{QStringLiteral("adtKontrahent")};
  TDbDataset adtGrupa{QStringLiteral("adtGrupa")};
  TDbDataset adtKontrGrupa{QStringLiteral("adtKontrGrupa")};
  TDbDataset adtStorage{QStringLiteral("adtStorage")};
  TDbDataset qDokument{QStringLiteral("qDokument")};
  TDbDataset qDokBlob{QStringLiteral("qDokBlob")};
  TDbDataset qKsefInvoices{QStringLiteral("qKsefInvoices")};
  // The tables OpenStaticDatasets opens, in its order.
  QList<TDbDataset *> StaticTables();

  // Binds every dataset to the main connection and opens the tables; a
  // failure closes them all and raises. Closed connection: bound, none open.
  void OpenStaticDatasets();
  void CloseStaticDatasets();
  // What the layers above keep open alongside them (the currency table that
  // formats amounts); a failure there is theirs to report.
  std::function<void(TDbConnection &)> OnStaticDatasetsOpened;
  std::function<void()> OnStaticDatasetsClosed;
  // Whether a dokument row meets the conditions (qDokument stays on them).
  bool DokumentExists(const std::vector<TFilterRecord> &Filter);
  // qTowar on the goods (TowarId <= 0: all, filtered by the text found in
  // the name, symbol or PKWiU without letter case; otherwise that item, in
  // a store with its stock there), with prices and names under it.
  void OpenTowarDatasetAndFilter(const QString &filterText, qint64 TowarId, qint64 StoreId);
  // Adds the goods of a line not in the table yet; reports its own
  // failure and leaves TowID at -1. Inside a transaction (a document being
  // issued) what it reports is told once that transaction has committed.
  void AddTowar(TAppTowar &aTowar, const QString &aWaluta, int aLang);
  // Shows a notice of what a store did once the transaction open on the
  // main connection has committed (now when none is); the notices of one
  // transaction are shown together, those of one rolled back never.
  void NoticeWhenCommitted(const QString &Text, TMsgDlgType Type);
  bool AddTowNazwa(const QString &aNazwa, qint64 TowID, int aLang);
  void AddTowCena(Currency aCena, qint64 TowID, bool IsBrutto, const QString &aWaluta,
                  Currency aStawka);
  void AddTowarTransl(qint64 TowID, const QString &Jezyk, const QString &Tekst);
  qint64 AddKontrahent(TAppKontrahent &aKontr);
  QString GetKontrahentEmail(qint64 ID);
  void SetKontrahentEmail(qint64 ID, const QString &Email);
  // "code (name)" of every currency in code order.
  void GetAllWal(QStringList &Strings);
  QString GetJMTranslation(const QString &JM_PL, int Lang);
  QString GetTowNazwaTranslation(int Lang);
  // Links goods to a goods group once; a failure is raised after the
  // rollback.
  void LinkTowarToGroup(qint64 id, qint64 group);
  using TSearchOptions = TDatasetSearchOptions;
  // Finds the next row holding the text (trimmed, without letter case) in any
  // field as the grid shows it, wrapping once to the first row; the label gets the progress and
  // "Nie znaleziono." when no row holds it (the starting row is current again).
  static bool SearchDataset(const QString &aText,
                            const std::function<void(const QString &)> &aLabel,
                            const QString &IdField, TDbDataset &aDataset,
                            const TSearchOptions &Options = TSearchOptions());
  // The language code of a print-language index: "PL", "DE", "EN", "FR", or empty.
  static QString LangCode(int Lang);
  // Gross and net of a price at a VAT rate (rate codes below 0 count as 0).
  static Currency CenaBrutto(Currency Cena, bool JestBrutto, Currency Stawka);
  static Currency CenaNetto(Currency Cena, bool JestBrutto, Currency Stawka);
  static Currency ToCurrency(const QVariant &v);
  // Days past the due date of an unpaid document; empty when none.
  static QVariant DaysOverdue(const QVariant &Termin, const QVariant &PozDoZapl,
                              const QDateTime &Now = QDateTime::currentDateTime());
  // The scheme on adtNumer's current row (or of a row read into one).
  static TNumerScheme SchemeOf(const TDbDataset &ds);
  void AutoUpdateEmptySymbolInTableRowNumer(TDbDataset &aDataset);

protected:
  void SetUpDatasets();
  TDbSettingsManager *SettingsManager() const;
  void CheckNotNewer(TDbConnection &c);
  // The settings table when the database has one (empty otherwise).
  QString SettingsTableIn(const QStringList &Existing) const;
  void MarkFilled(TDbConnection &c, const QString &Table);

  TDbSettingsManager *FSettings;
  TAnyDacModule *FManager = nullptr;
  QSet<QString> FCreatedTables;
  QMap<QString, std::function<void(TDbConnection &)>> FFills; // by lower-case name
  // The notices waiting for the open transaction's commit; gone with it
  // when it is rolled back.
  std::weak_ptr<QStringList> FPendingNotices;
  void ShowNotice(const QString &Text, TMsgDlgType Type);
};

TAppDataModule *AppDataModule();
void SetAppDataModule(TAppDataModule *module);
