#pragma once

#include "core/currency.h"

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QIODevice;

// Type tag of a stored value. The numbers are kept in the registry, the
// database and the XML form, so they never change.
enum TDataType : uint8_t {
  stEmpty = 0,    // no payload
  stString = 1,   // UTF-16LE code units, no terminator, no length
  stInteger = 2,  // int32 little-endian
  stCurrency = 3, // Currency raw value (x 10 000), int64 little-endian
  stDouble = 4,   // IEEE double little-endian
  stBool = 5,     // one byte 0 or 1
  stBinary = 6,   // any bytes
  stDateTime = 7, // IEEE double: days since 1899-12-30 (core/datetimeconv.h)
};

class TDataList;
class TVariableList;

// One named, typed value with its change mark. An item of size 0 is always
// stEmpty: storing an empty text empties the item. Stores may put a type
// number outside the enumeration into an item (read from outside); getters
// then raise the type error.
class TData
{
public:
  explicit TData(const QString &AName = QString());
  TData(const TData &) = delete;
  TData &operator=(const TData &) = delete;

  const QString &Name() const { return FName; }
  TDataType DataType() const { return FType; }
  int Size() const { return static_cast<int>(FData.size()); }
  const QByteArray &Payload() const { return FData; }
  bool Changed() const { return FChanged; }
  // For stores: set or clear the change mark without notifying.
  void SetChanged(bool value) { FChanged = value; }
  bool IsEmpty() const { return FType == stEmpty; }

  // Every store below marks the item changed and notifies its list.
  void SetData(TDataType AType, int ASize, const void *Buffer);
  void SetData(TDataType AType, const QByteArray &APayload);
  // No-ops on an empty item.
  void Clear();
  void SetEmpty() { Clear(); }
  void SetString(const QString &Value);
  void SetInteger(int32_t Value);
  void SetCurrency(Currency Value);
  void SetDouble(double Value);
  void SetBoolean(bool Value);
  void SetDateTime(double Value);
  // Parses a text with the formats in force; on failure raises and keeps the
  // previous value. An unknown type number does nothing.
  void SetFromString(int AType, const QString &Text);
  // The whole stream (from its start) is the payload; sizes of fixed types are
  // checked. SetFromBytes is the same for bytes already in memory.
  void SetFromStream(int AType, QIODevice &Stream);
  void SetFromBytes(int AType, const QByteArray &Bytes);
  // Copies name and payload.
  void Assign(const TData &Source);
  // For stores: empties the item without marking or notifying.
  void ClearSilently();

  QString GetAsString() const;
  int32_t GetAsInteger() const;
  Currency GetAsCurrency() const;
  double GetAsDouble() const;
  double GetAsDateTime() const;
  bool GetAsBoolean() const;
  // Copies the payload, all of it when MaxSize < 0 or >= size, else the first
  // MaxSize bytes; returns the number of bytes copied.
  int GetAsBinary(void *Buffer, int MaxSize) const;
  QByteArray GetAsBinary() const { return FData; }

private:
  friend class TDataList;
  void Store(TDataType AType, QByteArray APayload);
  void Notify(bool nameChanged = false);
  [[noreturn]] void TypeError(const char *op) const;
  [[noreturn]] void SizeError(const char *op) const;
  void NeedSize(const char *op, int size) const;

  QString FName;
  TDataType FType = stEmpty;
  QByteArray FData;
  bool FChanged = false;
  TDataList *FOwner = nullptr;
};

// Name index: 388 chained buckets over the upper-cased names.
class TStringHash
{
public:
  static constexpr int BucketCount = 388;
  static uint32_t Hash(const QString &key);
  void Clear();
  void Add(const QString &key, int value); // key already upper-cased
  int ValueOf(const QString &key) const;   // key already upper-cased; -1 when absent
  // As ValueOf of the upper-cased key, for a key of ASCII letters only
  // (false for any other, which the caller upper-cases itself).
  bool ValueOfAscii(QStringView key, int &value) const;

private:
  struct Entry
  {
    QString Key;
    int Value;
  };
  std::vector<Entry> FBuckets[BucketCount];
};

// Owning list of items in insertion order with the list's change mark.
class TDataList
{
public:
  TDataList() = default;
  TDataList(const TDataList &) = delete;
  TDataList &operator=(const TDataList &) = delete;

  int Count() const { return static_cast<int>(FItems.size()); }
  TData &Item(int index) const { return *FItems.at(index); }
  int IndexOf(const QString &name) const;
  TData *Find(const QString &name) const;
  // Raises the missing-name error with "TDataList.GetItemByName".
  TData &GetItemByName(const QString &name) const;
  TData &Add(const QString &name); // empty, not marked changed
  void Insert(int index, const QString &name);
  void RemoveAt(int index);
  void Clear();

  bool Changed() const { return FChanged; }
  void SetChanged(bool value) { FChanged = value; }

  std::function<void(TDataList &)> FOnChange;

private:
  friend class TData;
  void ItemChanged(bool nameChanged);
  void MembershipChanged();

  std::vector<std::unique_ptr<TData>> FItems;
  bool FChanged = false;
  mutable TStringHash FNameHash;
  mutable bool FNameHashValid = false;
};

// Named typed values compared without regard to case, with change tracking.
// The base of every settings store: a store implements DeleteValue, Save and
// Load, and its destructor calls SaveOnDestroy() (a base destructor cannot
// reach the store's Save).
//
// The contract the stores keep:
//  - every store into an item marks it changed and the list changed (OnChange);
//  - adding or removing items marks the list changed, a new empty item is not
//    itself marked;
//  - Save writes only marked items and clears their marks, and does nothing
//    when TakeSaveNeed() is false;
//  - Load clears the mark of every item it reads.
// A store's Load typically does, per stored value:
//   TData &d = AddItemIfDoesntExists(name);  // or skip unknown names when
//                                            // ValueMustExists() is set
//   d.SetFromBytes(type, bytes);             // raises EListError on a bad size
//   d.SetChanged(false);
// and on a bad size d.ClearSilently(), which keeps the item's mark as it was.
// A store's Save writes the items whose Changed() is set, calls SetChanged(false)
// on each written one (or ClearChangeMarks() after a whole commit).
class TVariableList
{
public:
  TVariableList();
  virtual ~TVariableList();
  TVariableList(const TVariableList &) = delete;
  TVariableList &operator=(const TVariableList &) = delete;

  // Store operations.
  virtual void DeleteValue(const QString &Name) = 0;
  virtual void Save() = 0;
  virtual void Load() = 0;

  int Count() const { return FList.Count(); }
  void Clear(); // the store is not touched
  int IndexOf(const QString &Name) const { return FList.IndexOf(Name); }
  bool Exists(const QString &Name) const { return IndexOf(Name) >= 0; }
  TData &AddItemIfDoesntExists(const QString &Name);
  TData &GetVariable(const QString &Name) { return AddItemIfDoesntExists(Name); }
  TData &AddEmptyItem(const QString &Name);
  void AddEmptyItems(const QString &Names, QChar Separator = QChar(' '));
  // Removes the store's copy first, then the item; a missing name is ignored.
  void Delete(const QString &Name);
  void DeleteItems(const QString &Names, QChar Separator = QChar(' '));
  void Assign(const TVariableList &Source);
  TData &GetItem(int Index) const { return FList.Item(Index); }
  QString GetName(int Index) const { return FList.Item(Index).Name(); }
  // Missing names raise the list error.
  TData &GetItemByName(const QString &Name) const { return FList.GetItemByName(Name); }
  // nullptr for a missing name.
  TData *FindItem(const QString &Name) const { return FList.Find(Name); }

  QString GetString(const QString &Name) const;
  int32_t GetInteger(const QString &Name) const;
  Currency GetCurrency(const QString &Name) const;
  double GetDouble(const QString &Name) const;
  double GetDateTime(const QString &Name) const;
  bool GetBoolean(const QString &Name) const;
  // The flag, or none when the name is missing, empty or unreadable (settings
  // that were never set read as their default).
  std::optional<bool> FindBoolean(const QString &Name) const;
  bool IsEmpty(const QString &Name) const;
  int GetBinary(const QString &Name, void *Buffer, int MaxSize) const;
  QByteArray GetBinary(const QString &Name) const;

  void SetString(const QString &Name, const QString &Value);
  void SetInteger(const QString &Name, int32_t Value);
  void SetCurrency(const QString &Name, Currency Value);
  void SetDouble(const QString &Name, double Value);
  void SetDateTime(const QString &Name, double Value);
  void SetBoolean(const QString &Name, bool Value);
  void SetBinary(const QString &Name, const void *Value, int Size);
  void SetBinary(const QString &Name, const QByteArray &Value);

  // Whether the list changed since the last call; clears that mark.
  bool NeedSave();
  // Whether a store's Save has anything to do: NeedSave(), or an item still
  // marked from an earlier save that was skipped or failed.
  bool TakeSaveNeed();
  // Clears the mark of every item (and of the list).
  void ClearChangeMarks();

  // One line per item: Intend, <name type="n">value</name>, CR LF.
  QString FormatAsXml(const QString &Intend) const;
  // The FormatAsXml text as UTF-16LE code units, no byte-order mark.
  void WriteAsXml(QIODevice &Stream, const QString &Intend) const;
  // The XML form is read by the document reader, not here.
  void ReadFromXml(QIODevice &) {}

  bool ValueMustExists() const { return FValueMustExists; }
  void SetValueMustExists(bool value) { FValueMustExists = value; }
  std::function<void(TVariableList &)> OnChange;

protected:
  // Called by every store's destructor: saves what is still changed and
  // swallows failures (a destructor must not throw).
  void SaveOnDestroy() noexcept;

  TDataList FList;

private:
  bool FValueMustExists = false;
};

// A list that lives only in memory.
class TMemorySettings : public TVariableList
{
public:
  void DeleteValue(const QString &) override {}
  void Save() override {}
  void Load() override {}
};

// Text conversions of the values, with the formats in force (core/formatsettings.h).
// They raise EConvertError with a Polish message on a text that does not convert.
namespace kwconv {
QString IntToStr(int32_t v);
int32_t StrToInt(const QString &s);
QString CurrToStr(Currency v);
Currency StrToCurr(const QString &s);
QString FloatToStr(double v); // up to 15 significant digits
double StrToFloat(const QString &s);
QString DateTimeToStr(double v);
double StrToDateTime(const QString &s);
bool StrToBool(const QString &s);
// Uppercase hex pairs separated by single blanks.
QString BinaryToStr(const QByteArray &bytes);
// Accepts the pairs with or without blanks between them.
QByteArray StrToBinary(const QString &s);
} // namespace kwconv
