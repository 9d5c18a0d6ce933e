#pragma once

#include "documents/doksprzedazy.h"
#include "documents/listcursor.h"
#include "documents/storefield.h"

#include <functional>
#include <memory>
#include <vector>

class TPozycjeNK;

// A free-text position of an accounting note: an amount charged to the
// addressee or credited to it.
class TPozycjaNK
{
public:
  TPozycjaNK() = default;
  virtual ~TPozycjaNK() = default;
  TPozycjaNK(const TPozycjaNK &) = delete;
  TPozycjaNK &operator=(const TPozycjaNK &) = delete;

  // The element with its children, without its end tag.
  virtual void WriteData(QString &Body, const QString &Tag) const;
  // Called with the parser on the start tag; reads up to the end tag
  // "Pozycja". The attribute "pozid" is required.
  virtual void ScanXml(TXmlParser &AParser);
  virtual void Assign(const TPozycjaNK *APoz);

  TPozycjeNK *Parent() const { return FParent; }
  const QString &Tresc() const { return FTresc; }
  void SetTresc(const QString &v) { Set(FTresc, v); }
  const QString &Tresc2() const { return FTresc2; }
  void SetTresc2(const QString &v) { Set(FTresc2, v); }
  Currency KwotaObc() const { return FKwotaObc; }
  void SetKwotaObc(Currency v) { Set(FKwotaObc, v); }
  Currency KwotaUzn() const { return FKwotaUzn; }
  void SetKwotaUzn(Currency v) { Set(FKwotaUzn, v); }
  int32_t ID() const { return FID; }

private:
  friend class TPozycjeNK;
  void DoChange();
  template <class T> void Set(T &field, const T &value)
  {
    if (!StoreField(field, value))
      return;
    DoChange();
  }
  TPozycjeNK *FParent = nullptr;
  QString FTresc;
  QString FTresc2;
  Currency FKwotaObc;
  Currency FKwotaUzn;
  int32_t FID = -1;
};

class TPozycjeNK
{
public:
  using TNotifyEvent = std::function<void(TPozycjeNK *Sender)>;

  explicit TPozycjeNK(TDokument *AParent = nullptr) : FParent(AParent) {}
  virtual ~TPozycjeNK() = default;
  TPozycjeNK(const TPozycjeNK &) = delete;
  TPozycjeNK &operator=(const TPozycjeNK &) = delete;

  int Count() const { return int(FItems.size()); }
  // Throws EListError for an index outside the list.
  TPozycjaNK *GetPozycja(int Index) const;
  TPozycjaNK *operator[](int Index) const { return GetPozycja(Index); }
  int Add(TPozycjaNK *APoz);
  TPozycjaNK *NewPoz(const QString &aTresc, const QString &aTresc2, int32_t aID, Currency aKwotaObc,
                     Currency AKwotaUzn);
  // An index outside the list is ignored.
  void Delete(int Index);
  int IndexOf(const TPozycjaNK *APoz) const;
  void Move(int CurIndex, int NewIndex);
  void Clear();
  void Assign(const TPozycjeNK &Source);
  void First();
  void Next();
  int CurrentPoz() const { return FCursor.Current; }
  // At the end (EOF is a C library macro).
  bool Eof() const { return FCursor.Eof; }
  // The sum of the charged amounts, to the grosz.
  virtual Currency Obrot() const;
  // Every position followed by its end tag.
  void WriteData(QString &Body, const QString &Tag) const;

  TDokument *Parent() const { return FParent; }
  TNotifyEvent OnChange;
  void DoChange();

private:
  std::vector<std::unique_ptr<TPozycjaNK>> FItems;
  TDokument *FParent;
  TListCursor FCursor;
};

// The accounting note (code 50): positions instead of goods, always in PLN.
class TDokNotaKsiegowa : public TDokSprzedazy
{
public:
  TDokNotaKsiegowa();
  ~TDokNotaKsiegowa() override;

  void Clear() override;
  void Assign(const TDokument &Source) override;
  void SetLangData() override;
  void WriteData(QString &Body) override;
  void ScanXml(TXmlParser &Parser, qsizetype Start) override;
  QString GetValue(const QString &VarName) override;

  TPozycjeNK &Pozycje() { return *FPozycje; }
  const TPozycjeNK &Pozycje() const { return *FPozycje; }

private:
  std::unique_ptr<TPozycjeNK> FPozycje;
};
