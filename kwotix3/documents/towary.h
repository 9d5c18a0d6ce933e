#pragma once

#include "core/currency.h"
#include "documents/listcursor.h"
#include "documents/storefield.h"
#include "documents/xmlparser.h"

#include <QDate>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

class TDokument;
class TTowary;

// All rates together, when passed to a total.
inline constexpr Currency StawkaWszystkie = Currency::FromInt(10);
// The reverse-charge rate code.
inline constexpr Currency StawkaOdwrotneObciazenie = Currency::FromInt(-4);

// What the lines ask of the sales document that owns their list; the sales
// document answers, other owners (a warehouse header) do not have it.
class TSalesLinesOwner
{
public:
  // How a discount is applied: 0 off the line value, 1 off the unit price,
  // anything else not at all.
  virtual int32_t LinesTypRabatu() const = 0;
  // The buyer's discount in percent that lines of this list without their
  // own take; 0 where it does not apply (the before-list of a correction).
  virtual Currency LinesNabywcaRabat(const TTowary &List) const = 0;

protected:
  ~TSalesLinesOwner() = default;
};

// One line of a document. Money, prices, rates and discounts are exact
// fixed point; the quantity is a floating-point value. Values are computed
// on every call from the stored fields (nothing is cached).
class TTowar
{
public:
  TTowar();
  virtual ~TTowar();
  TTowar(const TTowar &) = delete;
  TTowar &operator=(const TTowar &) = delete;

  // The element named Tag with its children, without its end tag (the list
  // writes that).
  virtual void WriteData(QString &Body, const QString &Tag) const;
  // Called with the parser on the line's start tag; reads up to an end tag
  // named "Towar" or "ByloTowar".
  void ScanXml(TXmlParser &AParser);
  // Copies every field but the list, the WZ number and the mark of a line
  // taken over from a corrected document (a copy is a line of its own), then
  // notifies.
  virtual void Assign(const TTowar *ATowar);

  // Unit prices before discount, to the grosz.
  Currency GetOrygCenaNetto() const;
  Currency GetOrygCenaBrutto() const;
  // Unit prices after a unit-price discount; four decimals kept for a price
  // entered with more than two.
  Currency GetCenaNetto() const;
  Currency GetCenaBrutto() const;
  Currency WartoscNetto(bool OdBrutto) const;
  Currency WartoscBrutto(bool OdBrutto) const;
  Currency KwotaVat(bool OdBrutto) const;
  // The discount per unit.
  Currency KwotaRabatu(bool OdBrutto) const;
  // The line's value, VAT and gross, by either kind of price, are within
  // what an amount holds (its price times its quantity may not be).
  bool AmountsInRange() const;
  Currency CenaNettoForJPK(bool OdBrutto) const;
  Currency CenaBruttoForJPK(bool OdBrutto) const;
  int32_t GetTypRabatu() const;
  // The line's own discount, or the buyer's for a line without one.
  Currency GetCurrentRabat() const;

  TTowary *Parent() const { return FParent; }
  void SetParent(TTowary *AParent)
  {
    FParent = AParent;
    Touch();
  }
  // A number every change of the line replaces with one no line had before:
  // an equal revision is the same line, unchanged.
  uint64_t Revision() const { return FRevision; }

  // Index 2 the second language, any other the first; unit 2 falls back to
  // unit 1 when empty. Writing ignores indexes other than 1 and 2.
  QString GetNazwa(int Index) const;
  void SetNazwa(int Index, const QString &Value);
  QString GetJM(int Index) const;
  void SetJM(int Index, const QString &Value);
  // Unit 2 as entered, without the fallback: what the line gives as the
  // unit's translation.
  const QString &JM2() const { return Rare().JM2; }

  const QString &Symbol() const { return FSymbol; }
  void SetSymbol(const QString &v) { Set(FSymbol, v); }
  bool IsService() const { return FIsService; }
  void SetIsService(bool v) { Set(FIsService, v); }
  const QString &WZ() const { return Rare().WZ; }
  void SetWZ(const QString &v) { SetRare(&TRare::WZ, v); }
  const QString &PKWIU() const { return Rare().PKWIU; }
  void SetPKWIU(const QString &v) { SetRare(&TRare::PKWIU, v); }
  double Ilosc() const { return FIlosc; }
  // Taken to the scale this kind of line keeps a quantity with (KeptQuantity).
  void SetIlosc(double v);
  // A quantity at that scale: six decimals at most (StoredQuantity), so that
  // every amount is computed from what the document stores.
  virtual double KeptQuantity(double v) const;
  // The price as entered (net or gross by IsCenaBrutto).
  Currency Cena() const { return FCena; }
  void SetCena(Currency v) { Set(FCena, v); }
  bool IsCenaBrutto() const { return FIsCenaBrutto; }
  void SetIsCenaBrutto(bool v)
  {
    FIsCenaBrutto = v;
    Touch();
  }
  Currency CenaNetto() const { return GetCenaNetto(); }
  Currency CenaBrutto() const { return GetCenaBrutto(); }
  // Store the price as net or as gross.
  void SetCenaNetto(Currency v) { SetCenaKind(v, false); }
  void SetCenaBrutto(Currency v) { SetCenaKind(v, true); }
  Currency StawkaVat() const { return FStawkaVat; }
  void SetStawkaVat(Currency v) { Set(FStawkaVat, v); }
  Currency Rabat() const { return FRabat; }
  void SetRabat(Currency v) { Set(FRabat, v); }
  int32_t TowID() const { return FTowID; }
  void SetTowID(int32_t v)
  {
    FTowID = v;
    Touch();
  }
  int32_t StoreID() const { return FStoreID; }
  void SetStoreID(int32_t v)
  {
    FStoreID = v;
    Touch();
  }
  Currency PrevKurs() const { return Rare().PrevKurs; }
  void SetPrevKurs(Currency v) { SetRare(&TRare::PrevKurs, v); }
  const QString &PrevWaluta() const { return Rare().PrevWaluta; }
  void SetPrevWaluta(const QString &v) { SetRare(&TRare::PrevWaluta, v); }
  const QString &PrevNumerTabeli() const { return Rare().PrevNumerTabeli; }
  void SetPrevNumerTabeli(const QString &v) { SetRare(&TRare::PrevNumerTabeli, v); }
  const QDate &PrevDataPublikacji() const { return Rare().PrevDataPublikacji; }
  void SetPrevDataPublikacji(const QDate &v) { SetRare(&TRare::PrevDataPublikacji, v); }
  Currency PrevCena() const { return Rare().PrevCena; }
  void SetPrevCena(Currency v) { SetRare(&TRare::PrevCena, v); }
  bool PrevPrintInTowar() const { return Rare().PrevPrintInTowar; }
  void SetPrevPrintInTowar(bool v) { SetRare(&TRare::PrevPrintInTowar, v); }
  int32_t GTU() const { return FGTU; }
  void SetGTU(int32_t v) { Set(FGTU, v); }
  const QString &UU_ID() const { return Rare().UU_ID; }
  void SetUU_ID(const QString &v) { SetRare(&TRare::UU_ID, v); }
  const QString &Indeks() const { return Rare().Indeks; }
  void SetIndeks(const QString &v) { SetRare(&TRare::Indeks, v); }
  const QString &GTIN() const { return Rare().GTIN; }
  void SetGTIN(const QString &v) { SetRare(&TRare::GTIN, v); }
  const QString &CN() const { return Rare().CN; }
  void SetCN(const QString &v) { SetRare(&TRare::CN, v); }
  const QString &PKOB() const { return Rare().PKOB; }
  void SetPKOB(const QString &v) { SetRare(&TRare::PKOB, v); }
  // The line's delivery date; not set: none.
  const QDate &P_6A() const { return Rare().P_6A; }
  void SetP_6A(const QDate &v) { SetRare(&TRare::P_6A, v); }
  Currency KwotaAkcyzy() const { return Rare().KwotaAkcyzy; }
  void SetKwotaAkcyzy(Currency v) { SetRare(&TRare::KwotaAkcyzy, v); }
  Currency KursWaluty() const { return Rare().KursWaluty; }
  void SetKursWaluty(Currency v) { SetRare(&TRare::KursWaluty, v); }
  // A line of a correction taken over from the corrected document, wherever
  // it has been moved to: it stays, only lines the correction added go.
  bool Przejeta() const { return FPrzejeta; }
  void SetPrzejeta(bool v)
  {
    FPrzejeta = v;
    Touch();
  }

protected:
  friend class TTowary;
  // Every change of the line, notified or not, passes here.
  void Touch();
  void DoChange();
  // One child element read: its name and its text (texts other than the
  // symbol and names already trimmed).
  virtual void ReadField(const QString &Name, const QString &Text);
  template <class T> void Set(T &field, const T &value)
  {
    if (!StoreField(field, value))
      return;
    DoChange();
  }
  void SetCenaKind(Currency v, bool brutto);

  // Fields most lines leave empty, held apart: a line without them carries
  // none (a document keeps all its lines in memory, imports thousands).
  struct TRare
  {
    QString PKWIU, Nazwa2, WZ, JM2;
    Currency PrevKurs;
    QString PrevWaluta, PrevNumerTabeli;
    QDate PrevDataPublikacji;
    Currency PrevCena;
    bool PrevPrintInTowar = false;
    QString UU_ID, Indeks, GTIN, CN, PKOB;
    QDate P_6A;
    Currency KwotaAkcyzy, KursWaluty;
  };
  const TRare &Rare() const;
  // Stores a value, making the fields only for one other than the default;
  // true when it changed.
  template <class T> bool StoreRare(T TRare::*Field, const T &Value)
  {
    const T v = FieldValue(Value);
    if (Rare().*Field == v)
      return false;
    if (!FRare)
      FRare = std::make_unique<TRare>();
    (*FRare).*Field = v;
    Touch();
    return true;
  }
  template <class T> void SetRare(T TRare::*Field, const T &Value)
  {
    if (StoreRare(Field, Value))
      DoChange();
  }
  // The unit price after a unit-price discount, net or gross.
  Currency CenaPoRabacie(bool brutto) const;
  // A line value after a value discount.
  Currency PoRabacieWartosci(Currency v) const;

  TTowary *FParent = nullptr;
  uint64_t FRevision = 0;
  std::unique_ptr<TRare> FRare;
  QString FSymbol;
  QString FNazwa1;
  bool FIsService = false;
  QString FJM1;
  double FIlosc = 0;
  Currency FCena;
  bool FIsCenaBrutto = false;
  bool FPrzejeta = false;
  Currency FStawkaVat;
  Currency FRabat;
  int32_t FTowID = -1;
  int32_t FStoreID = 0;
  int32_t FGTU = 0;
};

// A line of a correction's state before the correction.
class TTowarBylo : public TTowar
{
public:
  void WriteData(QString &Body, const QString &Tag) const override;
  void Assign(const TTowar *ATowar) override;

  bool Deleted() const { return FDeleted; }
  void SetDeleted(bool v) { Set(FDeleted, v); }
  bool Changed() const { return FChanged; }
  void SetChanged(bool v) { Set(FChanged, v); }

protected:
  void ReadField(const QString &Name, const QString &Text) override;

  bool FDeleted = false;
  bool FChanged = false;
};

// A warehouse line: the stock batch it comes from and its batch data.
class TTowarMag : public TTowar
{
public:
  TTowarMag();
  void Assign(const TTowar *ATowar) override;
  // Four decimals: what a warehouse document's line and batch store.
  double KeptQuantity(double v) const override;

  int32_t StoreProdID() const { return FStoreProdID; }
  void SetStoreProdID(int32_t v) { Set(FStoreProdID, v); }
  const QString &Package() const { return FPackage; }
  void SetPackage(const QString &v) { Set(FPackage, v); }
  const QString &SerialNum() const { return FSerialNum; }
  void SetSerialNum(const QString &v) { Set(FSerialNum, v); }
  const QString &Place() const { return FPlace; }
  void SetPlace(const QString &v) { Set(FPlace, v); }
  const QDate &ProdDate() const { return FProdDate; }
  void SetProdDate(const QDate &v) { Set(FProdDate, v); }
  const QDate &TermDate() const { return FTermDate; }
  void SetTermDate(const QDate &v) { Set(FTermDate, v); }

protected:
  int32_t FStoreProdID = -1;
  QString FPackage;
  QString FSerialNum;
  QString FPlace;
  QDate FProdDate;
  QDate FTermDate;
};

// The lines of a document, with the totals per VAT rate and in złoty, the
// advance shares and the cursor printouts walk the lines with.
class TTowary
{
public:
  using TNotifyEvent = std::function<void(TTowary *Sender)>;

  explicit TTowary(TDokument *AParent = nullptr);
  virtual ~TTowary();
  TTowary(const TTowary &) = delete;
  TTowary &operator=(const TTowary &) = delete;

  // Totals. A line counts when its rate equals Stawka exactly or Stawka is
  // StawkaWszystkie, and when it is a service or TylkoUslugi is off.
  virtual Currency ObrotNetto(Currency Stawka, bool OdCenBrutto, bool PodatekJakoSuma,
                              bool TylkoUslugi) const;
  virtual Currency KwotaVat(Currency Stawka, bool OdCenBrutto, bool PodatekJakoSuma,
                            bool TylkoUslugi) const;
  virtual Currency ObrotBrutto(Currency Stawka, bool OdCenBrutto, bool PodatekJakoSuma,
                               bool TylkoUslugi) const;
  virtual Currency ObrotNettoPLN(Currency Stawka, bool OdCenBrutto, bool PodatekJakoSuma,
                                 bool TylkoUslugi) const;
  virtual Currency KwotaVatPLN(Currency Stawka, bool OdCenBrutto, bool PodatekJakoSuma,
                               bool TylkoUslugi) const;
  virtual Currency ObrotBruttoPLN(Currency Stawka, bool OdCenBrutto, bool PodatekJakoSuma,
                                  bool TylkoUslugi) const;
  // The share of the advance payment (WielkoscZaliczki) per rate.
  virtual Currency ObrotNettoZal(Currency Stawka, bool OdCenBrutto, bool PodatekJakoSuma) const;
  virtual Currency KwotaVatZal(Currency Stawka, bool OdCenBrutto, bool PodatekJakoSuma) const;
  virtual Currency ObrotBruttoZal(Currency Stawka, bool OdCenBrutto, bool PodatekJakoSuma) const;
  virtual Currency ObrotNettoZalPLN(Currency Stawka, bool OdCenBrutto, bool PodatekJakoSuma) const;
  virtual Currency KwotaVatZalPLN(Currency Stawka, bool OdCenBrutto, bool PodatekJakoSuma) const;
  virtual Currency ObrotBruttoZalPLN(Currency Stawka, bool OdCenBrutto, bool PodatekJakoSuma) const;
  // The sum of the lines' gross unit prices (after a value discount).
  virtual Currency CenyBrutto() const;

  int Count() const { return int(FItems.size()); }
  TTowar *Items(int Index) const;
  TTowar *operator[](int Index) const { return Items(Index); }
  // Appends (taking ownership), sets the line's list, notifies; the index.
  int Add(TTowar *ATowar);
  int Add(std::unique_ptr<TTowar> ATowar);
  int IndexOf(const TTowar *ATowar) const;
  void Move(int CurIndex, int NewIndex);
  // An index outside the list is ignored.
  void Delete(int Index);
  TTowar *NewTowar(const QString &aSymbol, const QString &aNazwa1, const QString &aNazwa2,
                   const QString &aWZ, const QString &aJM1, const QString &aJM2,
                   const QString &aPKWIU, int32_t aID, double aIlosc, Currency aCena,
                   bool aIsCenaBrutto, bool aIsService, int32_t aGTU, Currency aStawkaVat,
                   Currency aRabat, int32_t aStoreID, Currency aPrevKurs,
                   const QString &aPrevWaluta, const QString &aPrevNumerTabeli,
                   const QDate &aPrevDataPublikacji, Currency aPrevCena, bool aPrevPrintInTowar);
  // Rate, table and date reset, all lines deleted, cursor reset; the advance
  // amount stays.
  void Clear();
  // Plain lines (before-lines with AsBylo) copied from any list, with its
  // currency data and advance.
  void Assign(const TTowary &Source, bool AsBylo = false);
  // The before-list of a correction of Source: before-lines, each without a
  // discount of its own taking the source buyer's.
  void AssignAsBefore(const TTowary &Source, Currency BuyerRabat);

  // Cursor.
  void First();
  void Next();
  int CurrentTowar() const { return FCursor.Current; }
  // At the end (EOF is a C library macro).
  bool Eof() const { return FCursor.Eof; }

  bool AllPKWIUEmpty() const;
  // The distinct non-empty WZ numbers in line order; whether there is any.
  bool AllWZ(QStringList &List) const;
  bool StawkaExists(Currency sv) const;
  bool AnyReverseCharge() const;
  bool AnyGTUCode(int32_t GTU) const;
  // Some line has its own discount above 0.
  bool AnyOwnRabat() const;
  bool CanConvertCurrency() const { return FKurs > Currency(); }

  // Every line followed by its end tag.
  void WriteData(QString &Body, const QString &Tag) const;

  // Every line's amounts and the list's totals, by either kind of price and
  // in złoty, are within what an amount holds: a document holding more would
  // fail on every later look at it.
  bool AmountsInRange() const;
  // The same for the list with Line in place of line At, or added to it when
  // At is no line's index; the list itself stays as it is.
  bool AmountsInRangeWith(const TTowar &Line, int At = -1) const;

  TDokument *Parent() const { return FParent; }
  // The owner as the sales document the lines ask (nullptr for other owners).
  const TSalesLinesOwner *SalesOwner() const;
  Currency WielkoscZaliczki() const { return FWielkoscZaliczki; }
  // A negative amount is stored as 0.
  void SetWielkoscZaliczki(Currency Value);
  // A gross amount split over the rates of the lines (rate, gross share) in
  // proportion to their gross totals: each share to the grosz from the exact
  // value, the rounding rest on the largest, so the shares add up to the
  // amount. A gross total of 0 gives each rate its whole total.
  std::vector<std::pair<Currency, Currency>> UdzialyKwoty(Currency Kwota, bool OdCenBrutto,
                                                          bool PodatekJakoSuma) const;
  // An amount in złoty at the list's rate (0 without one).
  Currency ToPLN(Currency Total) const;
  Currency Kurs() const { return FKurs; }
  // A negative rate is stored as 0.
  void SetKurs(Currency Value);
  const QString &TabelaWalut() const { return FTabelaWalut; }
  void SetTabelaWalut(const QString &Value);
  const QDate &DataWaluty() const { return FDataWaluty; }
  void SetDataWaluty(const QDate &Value);

  TNotifyEvent OnChange;
  void DoChange();

  // While one lives (on this thread), a list that does not change works each
  // total out once: a printout asks for the same sums for many of its cells.
  // Any change of the list forgets them; the scope ends before the document
  // may be edited again.
  class TTotalsScope
  {
  public:
    TTotalsScope();
    ~TTotalsScope();
    TTotalsScope(const TTotalsScope &) = delete;
    TTotalsScope &operator=(const TTotalsScope &) = delete;
  };

protected:
  bool Counts(const TTowar &t, Currency Stawka, bool TylkoUslugi) const;
  // The VAT of one rate's total, not as the sum of the lines.
  Currency VatOfRate(Currency Stawka, bool OdCenBrutto, bool PodatekJakoSuma,
                     bool TylkoUslugi) const;
  Currency SumKwotaVat(Currency Stawka, bool OdCenBrutto, bool PodatekJakoSuma,
                       bool TylkoUslugi) const;
  // The advance received split over the rates (UdzialyKwoty).
  std::vector<std::pair<Currency, Currency>> UdzialyZaliczki(bool OdCenBrutto,
                                                             bool PodatekJakoSuma) const;

  enum class TTotal : uint8_t { Netto, Brutto, Vat };
  bool Remembered(TTotal Kind, Currency Stawka, bool OdCenBrutto, bool PodatekJakoSuma,
                  bool TylkoUslugi, Currency &Value) const;
  Currency Remember(TTotal Kind, Currency Stawka, bool OdCenBrutto, bool PodatekJakoSuma,
                    bool TylkoUslugi, Currency Value) const;

  std::vector<std::unique_ptr<TTowar>> FItems;
  TDokument *FParent = nullptr;
  mutable const TSalesLinesOwner *FSalesOwner = nullptr;
  TListCursor FCursor;
  struct TRememberedTotal
  {
    TTotal Kind;
    uint8_t Flags;
    Currency Stawka;
    Currency Value;
  };
  mutable std::vector<TRememberedTotal> FTotals;
  mutable uint64_t FTotalsScope = 0;
  Currency FWielkoscZaliczki;
  Currency FKurs;
  QString FTabelaWalut;
  QDate FDataWaluty;
};

// Exact steps of the line arithmetic, shared with the documents' totals.
namespace kwmoney {
// A price times a quantity, to the grosz from the exact product; the quantity
// is taken as the decimal it was entered as (15 significant digits).
Currency MulQty(Currency a, double q);
// An amount divided by a quantity, to the grosz from the exact quotient.
Currency DivQty(Currency a, double q);
// The VAT held in a gross amount at a rate (none at a rate of 0 or less).
Currency VatInGross(Currency Brutto, Currency Stawka);
// Total split in proportion to Weights: each part to the grosz from the exact
// value, the rounding rest on the largest, so the parts add up to Total.
// Weights that add up to 0 give no parts (all 0).
std::vector<Currency> Split(Currency Total, const std::vector<Currency> &Weights);
} // namespace kwmoney
