#pragma once

#include "platform/dbconnection.h"
#include "platform/dbscript.h"

#include <QString>
#include <QStringList>

#include <functional>

class TVariableList;

// Brings the application's tables from the stored AppDbVersion to the
// program's one, one numbered step at a time, each in its own transaction.
// SQLite tables are rebuilt (renamed or copied, created anew, rows copied
// back); MySQL-family tables are altered. MySQL commits every DDL statement
// on its own, so each of its steps checks the catalogue before adding or
// dropping anything: a step cut short is completed by the next opening.
class TAppDataUpdater
{
public:
  TAppDataUpdater(TDbConnection &ADCommand, const QString &DriverBaseId, TVariableList &DBSettings);

  // The SQLite create script (whose sections the rebuilds take) and the
  // scripts of the tables that steps create anew.
  TDbScript *CreateScript = nullptr;
  TDbScript *UpdateScript = nullptr;
  // Backup of the database before the first step.
  std::function<void()> MakeBackup;
  // Fills empty symbols of the numbering schemes (step 2).
  std::function<void()> FillEmptySymbols;
  // Log lines (source, text).
  std::function<void(const QString &, const QString &)> OnLog;
  // Called before each statement a step runs; a trace for the console.
  std::function<void(const QString &)> BeforeStatement;
  int TargetVersion;

  // Runs the missing steps; the last step run, 0 when none.
  int CallNeededUpdates(bool DoBackup);
  // One step: n when it ran, 0 when n is out of range.
  int RunUpdate(int n);
  int RunUpdates(int first, int last);

  // MySQL: widens the document columns to LONGBLOB where an older layout
  // left a 64 KiB BLOB, and turns the currency separators into VARCHAR (a
  // CHAR column gives a blank back as empty, so an empty one was a blank).
  // Needs no version of its own.
  // Also turns the stock and its warning level (towar.ilosc, towar.limit)
  // from a 4-byte FLOAT into DOUBLE, each value kept as it was typed, and
  // widens a received invoice's number to the 256 characters FA(3) allows
  // and a payment's amount to the digits of a document's amount due.
  static void WidenColumns(TDbConnection &c);
  static void WidenStockColumns(TDbConnection &c);
  // A stock stored as a float, as the decimal it stands for (the shortest
  // one that reads back as the same float); any other value unchanged.
  static double StockValueAsTyped(double v);
  // Both engines: the unique indexes of the warehouse counters and numbers
  // and of the documents' GUIDs, added where missing, also while other
  // programs open the same database. Needs no version either; a table
  // already holding duplicates keeps going without its index (the GUIDs
  // with one not unique), and the log says so; Notice gets the Polish text
  // for the user about GUIDs on several documents.
  // On SQLite also the GUIDs' index in their letter-case-blind order.
  static void AddUniqueIndexes(TDbConnection &c, bool Sqlite,
                               const std::function<void(const QString &)> &Log,
                               const std::function<void(const QString &)> &Notice = {});
  static void AddDokGuidIndex(TDbConnection &c, bool Sqlite,
                              const std::function<void(const QString &)> &Log,
                              const std::function<void(const QString &)> &Notice);
  static void AddGuidIndex(TDbConnection &c, const std::function<void(const QString &)> &Log);
  // Both engines, no version: the indexes the KSeF invoice browser reads
  // each of its orders by, added where missing (a database made before them).
  static void AddKsefListIndexes(TDbConnection &c, bool Sqlite,
                                 const std::function<void(const QString &)> &Log);
  // Both engines, no version: removes the goods-group links to goods that
  // do not exist (an older window linked the id 0); logs what it removed.
  static void DropDanglingGroupLinks(TDbConnection &c,
                                     const std::function<void(const QString &)> &Log);

private:
  void Log(const QString &text, const QString &source = QStringLiteral("AppDataUpdater"));
  void Exec(const QString &sql);
  bool Sqlite() const { return FSqlite; }

  // SQLite rebuilds.
  QString SectionText(const QString &table, const QList<QPair<int, QString>> &inserts);
  void RunScriptText(const QString &text);
  void RebuildRenamed(const QString &table, const QStringList &dropIndexes,
                      const QList<QPair<int, QString>> &inserts,
                      const QList<QPair<QString, QString>> &extra);
  void RebuildCopied(const QString &table, const QString &createText, const QStringList &columns,
                     const QList<QPair<QString, QString>> &extra);
  void RunUpdateSection(const QString &section);
  void CheckForeignKeys();
  QString ForeignKeysValue();

  // MySQL catalogue checks.
  bool MyColumnExists(const QString &table, const QString &column);
  bool MyIndexExists(const QString &table, const QString &index);
  void MyAddColumn(const QString &table, const QString &column, const QString &definition);
  // A column of MySqlStepColumns, placed after the column After.
  void MyAddStepColumn(const QString &table, const QString &column, const QString &after = {});
  void MyDropColumn(const QString &table, const QString &column);
  void MoveFileBlobs();

  void Update_1();
  void Update_2();
  void Update_3();
  void Update_4();
  void Update_5();
  void Update_6();
  void Update_7();
  void Update_8();
  void Update_9();
  void Update_10();
  void Update_11();
  void Update_12();
  void Update_13();
  void Update_14();
  void Update_15();

  TDbConnection &FCommand;
  QString FDriverBaseId;
  TVariableList &FSettings;
  bool FSqlite;
  bool FDdlRun = false;
};

// Text of "Aktualna baza danych została utworzona przez aplikację w nowszej
// wersji..." for a database of a newer program.
QString NewerAppDbVersionMessage();
