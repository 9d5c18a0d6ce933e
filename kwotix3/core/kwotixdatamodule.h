#pragma once

#include "core/dbf.h"

#include <QString>
#include <QStringList>
#include <QVariant>

#include <memory>
#include <vector>

// What a column of an older table holds, whatever dBase type stores it.
enum class TKwFieldKind { Text, Integer, AutoInc, Float, Logical, Date, Blob };

// One table of the older generation's dBase folder, read only. A table whose
// file is missing reads as empty. Deleted records are left out; rows count
// from 0 in file order.
class TKwotixTable
{
public:
  struct TColumn
  {
    const char *Name;
    TKwFieldKind Kind;
    int Length; // declared text length; 0 for the other kinds
  };

  TKwotixTable(const QString &FileName, std::vector<TColumn> Columns, bool Lenient);

  const QString &FileName() const { return FFileName; }
  const std::vector<TColumn> &Columns() const { return FColumns; }
  bool Active() const { return FActive; }
  // The file read; empty when the folder has none.
  const QString &FilePath() const { return FPath; }

  int RecordCount() const { return int(FRows.size()); }
  // Text: QString (empty when blank); Integer, AutoInc: int (a whole double
  // past int's range, never wrapped); Float: double;
  // Logical: bool; Date: QDate; Blob: QByteArray. Blank values and columns
  // the file lacks are null. An undeclared column raises.
  QVariant Value(int Row, const QString &Column) const;
  QString Text(int Row, const QString &Column) const { return Value(Row, Column).toString(); }
  // A memo's bytes as text, in the table's code page.
  QString DecodeText(const QByteArray &Bytes) const;
  // The next value of the table's auto-increment column; 0 when it has none.
  quint32 AutoIncNext() const { return FAutoIncNext; }

private:
  friend class TKwotixDataModule;
  void Open(const QString &Folder);
  void Close();
  int ColumnIndex(const QString &Column) const;

  QString FFileName;
  std::vector<TColumn> FColumns;
  // Columns the file may lack (the tables the older program brought to its
  // current layout itself).
  bool FLenient;
  bool FActive = false;
  QString FPath;
  std::unique_ptr<TDbf> FDbf;
  std::vector<int> FFieldOf;  // declared column -> field of the file, -1 when absent
  std::vector<int> FRows;     // live physical records
  std::vector<QVariant> FIds; // numer.dbf: the ID of each row as numbered on opening
  quint32 FAutoIncNext = 0;
};

// The older generation's data: the sixteen dBase tables of one folder. The
// folder is only read; the renumbering of "numer.dbf" and the counter of its
// IDs are kept in memory.
class TKwotixDataModule
{
public:
  TKwotixDataModule();
  ~TKwotixDataModule();
  TKwotixDataModule(const TKwotixDataModule &) = delete;
  TKwotixDataModule &operator=(const TKwotixDataModule &) = delete;

  // Opens the tables of the folder in their fixed order; the folder open
  // already does nothing. A table that cannot be read raises "Wystąpił błąd
  // w czasie otwierania pliku: …" with every table closed, and so does a
  // folder that holds none of the tables.
  void OpenDataBase(const QString &Path);
  void CloseDataBase();
  // Every table is open.
  bool Active() const;
  const QString &DBPath() const { return FDBPath; }

  // The table of a file name ("kontrahent.dbf"); an unknown name raises.
  const TKwotixTable &Table(const QString &FileName) const;
  // The file names in the order of opening.
  QStringList TableNames() const;

private:
  std::vector<std::unique_ptr<TKwotixTable>> FTables;
  QString FDBPath;
};

// The program's one instance.
TKwotixDataModule &KwotixDataModule();
