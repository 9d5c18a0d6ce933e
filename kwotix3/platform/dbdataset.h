#pragma once

#include "platform/dbconnection.h"

#include <QAbstractTableModel>
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVector>

#include <functional>
#include <memory>

class TDbQuery;

// An in-memory dataset over the database layer: the rows of a table (or of
// a query) with a current row, a local filter, a master it follows, computed
// fields, and editing that writes back to its table by key. Grids show it
// through TDbDatasetModel.
class TDbDataset
{
public:
  enum TState { dsInactive, dsBrowse, dsEdit, dsInsert };
  using TCalc = std::function<QVariant(const TDbDataset &)>;

  explicit TDbDataset(const QString &name = QString());
  ~TDbDataset();
  TDbDataset(const TDbDataset &) = delete;
  TDbDataset &operator=(const TDbDataset &) = delete;

  QString Name;
  TDbConnection *Connection = nullptr;
  // A table dataset reads its whole table ordered by IndexFieldNames ("a;b");
  // a query dataset runs SQL with Params. Updates go to UpdateTable (the
  // table itself for a table dataset) by KeyFields.
  QString TableName;
  QString SQL;
  TDbParams Params;
  QString UpdateTable;
  QString IndexFieldNames;
  QStringList KeyFields;
  bool ReadOnly = false;
  bool AllowInsert = true;
  bool AllowDelete = true;
  // Whether the data source that shows it lets windows see it.
  bool DataSourceEnabled = false;
  // A query dataset without master or filter may read its rows as they are
  // asked for, FetchBlock at a time, rather than all when it opens; whatever
  // needs rows not read yet (Locate, MoveTo, Next, editing) reads on.
  bool FetchOnDemand = false;
  int FetchBlock = 500;
  bool AllFetched() const { return !FPending && !FMoreAfter; }
  // Reads the next block; false when every row was read already.
  bool FetchMore();
  void FetchAll();

  // Reading by keys: with KeysetOrder set (the order's columns, "name" or
  // "name DESC", the last one unique in the table), SQL ends with its WHERE
  // clause and has no ORDER BY, and every block is a statement of its own
  // taking FetchBlock rows after the last row read or before the first. So
  // neither the whole result nor an open statement is held (a server sends a
  // statement's result whole), the dataset may open at its end or around a
  // row at the cost of a block, and it reads on in both directions. What may
  // be NULL in the order is read from KeysetTable's columns.
  QStringList KeysetOrder;
  QString KeysetTable;
  enum TOpenAt { oaFirst, oaLast };
  void OpenAt(TOpenAt At);
  // Opens on the row whose key (the order's last column) is Key, with half a
  // block read on either side; false, opened at Otherwise, when the result
  // has no such row. Open on that row already, with other SQL, Params or
  // order set, it opens around it as the rows now stand.
  bool OpenAround(const QVariant &Key, TOpenAt Otherwise);
  bool AllFetchedBefore() const { return !FMoreBefore; }
  // Reads the block before the first row read: the rows held move down by
  // the number read (the current row with them), which it returns.
  int FetchBefore();
  // The last row; by keys, the end is read when rows after are not.
  void Last();

  // Master/detail: only rows whose DetailField equals the master's current
  // MasterField are visible; they follow the master when it moves.
  void SetMaster(TDbDataset *master, const QString &masterField, const QString &detailField);
  TDbDataset *Master() const { return FMaster; }
  // Local filter on the loaded rows (the dataset stands on a row to test).
  std::function<bool(const TDbDataset &)> Filter;
  void SetFiltered(bool on);
  bool Filtered() const { return FFiltered; }

  // Computed and lookup fields, evaluated for the row being read.
  void AddCalcField(const QString &name, TCalc calc);
  QHash<QString, QString> DisplayLabels;
  QSet<QString> HiddenFields;
  std::function<void(TDbDataset &)> AfterInsert;
  // Checks each value Post is about to write (table, column, value) and
  // raises to keep the row unwritten; the program sets it once for all
  // datasets, so a value its column cannot hold never reaches the server.
  static std::function<void(const QString &, const QString &, const QVariant &)> CheckValue;
  // Cleans each value Post is about to write (table, column, value -> value
  // written and kept in the row); set once for all datasets like CheckValue.
  static std::function<QVariant(const QString &, const QString &, const QVariant &)> CleanValue;
  // The message of a row Post could not write because another row holds its
  // key (table, the row's values by field); set once for all datasets.
  static std::function<QString(const QString &, const QVariantHash &)> DuplicateMessage;

  void Open();
  void Close();
  bool Active() const { return FState != dsInactive; }
  TState State() const { return FState; }
  // Reads the rows again, keeping the current key where it still exists.
  void Refresh();
  // Set by a caller that knows the rows held are the table's as it stood
  // when the database showed this mark (see DbUnchangedMark); emptied by
  // every Open and Close.
  QVariant CurrentAtMark;

  QStringList FieldNames() const; // stored fields, then computed ones
  bool HasField(const QString &name) const;
  int RecordCount() const { return int(FView.size()); }
  int RecNo() const { return FCursor; } // 0-based, -1 when empty
  bool Eof() const { return FCursor < 0 || FCursor >= FView.size() || FEofFlag; }
  bool IsEmpty() const { return FView.isEmpty(); }
  void First();
  void Next();
  void MoveTo(int recNo);
  // Finds the first visible row whose field equals value (texts without
  // letter case when asked); the dataset moves there when found.
  bool Locate(const QString &field, const QVariant &value, bool caseInsensitive = false);

  // The current row's field (a computed field included); raises for an
  // unknown name.
  QVariant Field(const QString &name) const;
  bool IsNull(const QString &name) const { return Field(name).isNull(); }
  QVariant FieldAt(int recNo, const QString &name) const;

  void Append();
  void Edit();
  void SetField(const QString &name, const QVariant &value);
  // Writes the new or changed row; an insert takes the generated key.
  void Post();
  // The key of the row the last Post wrote (the generated one of an
  // insert), whether or not the filter or the master shows that row.
  QVariantList PostedKey() const { return FPostedKey; }
  void Cancel();
  void Delete();

private:
  friend class TDbDatasetModel;
  int Column(const QString &name) const;
  void Rebuild(const QVariantList &keepKey = {});
  QVariantList CurrentKey() const;
  bool RowMatches(int row) const;
  bool RowMatches(int row, int detailColumn, const QVariant &masterValue) const;
  void MasterMoved();
  void Changed();
  void ReadRows(TDbQuery &q, int count);
  struct TKeyColumn
  {
    QString Name;
    bool Desc = false, Nullable = true;
  };
  bool ByKeys() const
  {
    return FetchOnDemand && !KeysetOrder.isEmpty() && !SQL.isEmpty() && !FMaster &&
           !(FFiltered && Filter);
  }
  QList<TKeyColumn> KeyColumns();
  // Up to Limit rows in the order (Forward) or against it, after Anchor (at
  // it too when Inclusive; from the end without one), in the order read.
  // A Condition given stands for Anchor's (Extra its values).
  QList<QVector<QVariant>> ReadKeyBlock(const QVector<QVariant> *Anchor, bool Forward,
                                        bool Inclusive, int Limit, bool &More,
                                        const QString &Condition = {}, const TDbParams &Extra = {});
  void ForgetRows();
  void TakeFields(const TDbQuery &q);
  void OpenKeyed(TOpenAt At, const QList<QVector<QVariant>> &Before,
                 const QList<QVector<QVariant>> &After, bool MoreBefore, bool MoreAfter,
                 int Current);
  void FetchFor(int recNo);
  TDbConnection &Conn() const;
  QString Target() const;

  TState FState = dsInactive;
  QStringList FFields;
  QHash<QString, int> FIndex;
  QList<QPair<QString, TCalc>> FCalc;
  QList<QVector<QVariant>> FRows;
  QList<int> FView;
  int FCursor = -1;
  bool FEofFlag = false;
  QVector<QVariant> FBuffer;
  QVariantList FPostedKey;
  QSet<int> FChangedCols;
  int FEditRow = -1;
  bool FFiltered = false;
  TDbDataset *FMaster = nullptr;
  QString FMasterField, FDetailField;
  QList<TDbDataset *> FDetails;
  QList<class TDbDatasetModel *> FModels;
  // While a row is being tested or a calc reads a row other than the current one.
  mutable int FProbe = -1;
  // The open query of rows not read yet.
  std::unique_ptr<TDbQuery> FPending;
  bool FMoreBefore = false, FMoreAfter = false;
  QString FKeyColumnsFor;
  QList<TKeyColumn> FKeyColumns;
};

// The dataset's visible rows for a QTableView: one column a shown field,
// captions from the display labels.
class TDbDatasetModel : public QAbstractTableModel
{
public:
  explicit TDbDatasetModel(TDbDataset *dataset, QObject *parent = nullptr);
  ~TDbDatasetModel() override;
  int rowCount(const QModelIndex &parent = QModelIndex()) const override;
  int columnCount(const QModelIndex &parent = QModelIndex()) const override;
  QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
  QVariant headerData(int section, Qt::Orientation orientation,
                      int role = Qt::DisplayRole) const override;
  void Reset();
  bool canFetchMore(const QModelIndex &parent) const override;
  void fetchMore(const QModelIndex &parent) override;
  QString ColumnField(int column) const { return FColumns.value(column); }
  TDbDataset *Dataset() const { return FDataset; }

private:
  friend class TDbDataset;
  TDbDataset *FDataset;
  QStringList FColumns;
};
