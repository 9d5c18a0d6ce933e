#pragma once

#include "core/currency.h"

#include <QByteArray>
#include <QString>

#include <memory>
#include <vector>

// The first generation's data files "kontrahenci.db" and "towary.db" and the
// record lists that read and write them. Their own namespace keeps them apart
// from the document model's goods list and party of the same names.
namespace DataImp {

// Texts of the files are in the Windows ANSI code page of Polish systems,
// which the format fixes: they are never read as anything else.
QString AnsiToUnicode(const QByteArray &Text);
QByteArray UnicodeToAnsi(const QString &Text);

struct TKontrahent
{
  QString Imie, Nazwisko, Nazwa, Adres1, Adres2, NIP, Telefon, Email, WWW, Uwagi;
  Currency Rabat;
  QString Osoba;
};

// Texts stay in the file's code page; AnsiToUnicode turns them into text.
struct TLTowar
{
  QByteArray Nazwa, PKWIU, JM, NazwaDE, NazwaEN, JMDE, JMEN;
  Currency Cena, CenaObca, StawkaVat;
  bool IsCenaBrutto = false;
  bool IsCenaObcaBrutto = false;
};

// A list of records read from one file. The file is read whole on opening
// and only read; Save writes a new file beside it and puts it in place, so a
// failure leaves the old one as it was.
class TRecordList
{
public:
  TRecordList() = default;
  virtual ~TRecordList() = default;
  TRecordList(const TRecordList &) = delete;
  TRecordList &operator=(const TRecordList &) = delete;

  // A missing file leaves the list closed and empty, without a message; one
  // that does not read shows why and leaves it closed and empty as well.
  void LoadFromFile(const QString &AFileName);
  // Why the last LoadFromFile read nothing from a file that was there;
  // empty when it read the file or found none.
  const QString &LoadError() const { return FLoadError; }
  void Save();
  bool Opened() const { return FOpened; }
  const QString &FileName() const { return FFileName; }
  virtual int Count() const = 0;
  int Current() const { return FCurrent; }
  QString Filter;
  virtual void Delete(int Index) = 0;
  void ReSort() { DoSort(); }

  // Positions; one outside 0..Count-1 becomes -1.
  virtual int First();
  virtual int Last();
  virtual int Next();
  virtual int Previous();

protected:
  virtual void DoSort() = 0;
  virtual void Clear() = 0;
  // Raise Exception on a fault; false when the file is empty.
  virtual bool ReadData(const QByteArray &Data) = 0;
  virtual QByteArray WriteData() = 0;
  int FCurrent = -1;

private:
  void Close();
  QString FFileName;
  QString FLoadError;
  bool FOpened = false;
};

template <class T> class TRecordListOf : public TRecordList
{
public:
  ~TRecordListOf() override = default;
  int Count() const override { return int(FList.size()); }
  T *Item(int Index) const
  {
    return Index >= 0 && Index < Count() ? FList[size_t(Index)].get() : nullptr;
  }
  int IndexOf(const T *Record) const
  {
    for (int i = 0; i < Count(); ++i)
      if (FList[size_t(i)].get() == Record)
        return i;
    return -1;
  }
  void Delete(int Index) override
  {
    if (Index >= 0 && Index < Count())
      FList.erase(FList.begin() + Index);
  }
  // A new empty record; its index after sorting.
  int Add() { return Add(std::make_unique<T>()); }
  int Add(std::unique_ptr<T> Record)
  {
    const T *r = Record.get();
    FList.push_back(std::move(Record));
    DoSort();
    return IndexOf(r);
  }

protected:
  void Clear() override { FList.clear(); }
  std::vector<std::unique_ptr<T>> FList;
};

enum class TKonCol { kcName, kcNIP };
enum class TTowCol { tcName, tcPrice };

// "kontrahenci.db": versions 0 to 4 are read, 4 is written.
class TKontrahenci : public TRecordListOf<TKontrahent>
{
public:
  TKonCol SortCol() const { return FSortCol; }
  void SetSortCol(TKonCol Col);
  // The last record (in sort order) whose name is Value, exactly.
  bool FindbyName(const QString &Value, int &Index) const;
  // These four skip records the filter does not match.
  int First() override;
  int Last() override;
  int Next() override;
  int Previous() override;
  bool Matches(int Index) const;

protected:
  void DoSort() override;
  bool ReadData(const QByteArray &Data) override;
  QByteArray WriteData() override;

private:
  TKonCol FSortCol = TKonCol::kcName;
};

// "towary.db": versions 0 to 3 are read, 3 is written.
class TTowary : public TRecordListOf<TLTowar>
{
public:
  TTowCol SortCol() const { return FSortCol; }
  void SetSortCol(TTowCol Col);
  bool FindbyName(const QByteArray &Value, int &Index) const;
  // The gross unit price a record sorts by.
  static Currency GrossPrice(const TLTowar &T);

protected:
  void DoSort() override;
  bool ReadData(const QByteArray &Data) override;
  QByteArray WriteData() override;

private:
  TTowCol FSortCol = TTowCol::tcName;
};

} // namespace DataImp
