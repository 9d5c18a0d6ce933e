#pragma once

#include "platform/dbconnection.h"

#include <QHash>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <memory>
#include <type_traits>
#include <utility>

// A statement or query on a connection with ":name" parameters. The
// statement is prepared once and reused while its text stays the same, so
// a loop of Bind/Execute costs one engine step per row. Values are always
// bound; text macros are for the program's own identifiers only.
class TDbQuery
{
public:
  template <class V>
  static constexpr bool IsPlainValue =
      std::is_same_v<V, int> || std::is_same_v<V, qint64> || std::is_same_v<V, double> ||
      std::is_same_v<V, bool> || std::is_same_v<V, QString> || std::is_same_v<V, QByteArray>;

  explicit TDbQuery(TDbConnection *connection = nullptr, const QString &name = QString());
  ~TDbQuery();
  TDbQuery(const TDbQuery &) = delete;
  TDbQuery &operator=(const TDbQuery &) = delete;

  QString Name;

  void SetConnection(TDbConnection *connection);
  TDbConnection *Connection() const { return FConnection; }

  void SetSQL(const QString &sql);
  const QString &SQL() const { return FSql; }
  void SetMacro(const QString &name, const QString &text);

  // Values of parameters, kept until changed or cleared. A QByteArray is a
  // BLOB, a QString text, an invalid QVariant NULL.
  TDbQuery &Bind(const QString &name, const QVariant &value);
  TDbQuery &Bind(const QString &name, QVariant &&value);
  // The kinds a loop binds most, stored as the QVariant overloads store them
  // but in place: no QVariant is made and dropped per value.
  template <class T>
  requires TDbQuery::IsPlainValue<std::remove_cvref_t<T>> TDbQuery &Bind(const QString &name,
                                                                         T &&value)
  {
    using V = std::remove_cvref_t<T>;
    const qsizetype i = FindValue(name);
    if (i < 0)
      return Bind(name, QVariant::fromValue<V>(std::forward<T>(value)));
    QVariant &slot = FValues[i].Value;
    if (slot.metaType() == QMetaType::fromType<V>() && !slot.data_ptr().is_null)
      *static_cast<V *>(slot.data()) = std::forward<T>(value);
    else
      slot = QVariant::fromValue<V>(std::forward<T>(value));
    return *this;
  }
  void ClearParams()
  {
    FValues.clear();
    FSlotsValid = false;
  }
  QStringList ParamNames() const;

  // Runs a query; the first row is current, Eof when there is none.
  void Open();
  // Runs a statement; the rows it changed.
  qint64 Execute();
  void Next();
  bool Eof() const { return FEof; }
  bool Active() const { return FActive; }
  void Close();

  int FieldCount() const;
  QString FieldName(int i) const;
  int FieldIndex(const QString &name) const; // -1 when absent
  QVariant Field(int i) const;
  // Raises when the query has no such column.
  QVariant Field(const QString &name) const;
  bool IsNull(const QString &name) const { return Field(name).isNull(); }
  // Typed reads of the current row by position, without a QVariant; NULL
  // reads as 0 or empty.
  qint64 AsInteger(int i) const { return Readable(i) ? FStmt->ColumnInt64(i) : 0; }
  double AsFloat(int i) const { return Readable(i) ? FStmt->ColumnDouble(i) : 0.0; }
  QString AsString(int i) const { return Readable(i) ? FStmt->ColumnText(i) : QString(); }
  QByteArray AsBytes(int i) const { return Readable(i) ? FStmt->ColumnBytes(i) : QByteArray(); }

  qint64 RowsAffected() const { return FRowsAffected; }
  qint64 LastInsertId() const { return FLastInsertId; }

private:
  friend class TDbConnection;
  bool Readable(int i) const { return !FEof && i >= 0 && i < FColumnCount; }
  qsizetype FindValue(const QString &name);
  void Unprepare();
  void Detach();
  void Run();

  TDbConnection *FConnection = nullptr;
  QString FSql;
  QMap<QString, QString> FMacros;
  struct TParamValue
  {
    QString Name;
    QVariant Value;
  };
  // Few names each: a linear search without allocation beats hashing them.
  QList<TParamValue> FValues;
  qsizetype FBindCursor = 0;
  QList<int> FSlots; // value index of each marker
  bool FSlotsValid = false;
  std::unique_ptr<TDbStatementImpl> FStmt;
  QStringList FPositional;
  void KnowFields() const;
  mutable bool FFieldsKnown = false;
  mutable QHash<QString, int> FFieldIndex; // upper-case name -> first column of that name
  struct TFieldName
  {
    QString Name;
    int Index;
  };
  mutable QList<TFieldName> FFieldExact; // the same columns by their own spelling
  int FColumnCount = 0;
  bool FActive = false;
  bool FEof = true;
  qint64 FRowsAffected = 0;
  qint64 FLastInsertId = 0;
};
