#pragma once

#include "core/currency.h"
#include "core/exception.h"
#include "documents/listcursor.h"
#include "documents/xmlparser.h"

#include <QDate>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <memory>
#include <vector>

// The data an invoice sent to KSeF carries beyond the sales document's own
// fields: the FA(3) kind, annotations, corrected and advance invoices, and
// the structured identification of each party. Plain value holders; the
// party and document classes decide when they are filled, the FA(3) writer
// reads them. Field names follow the FA(3) element names where they match.

// A fixed underlying type each: a body, a setting or a window's kept item may
// hold a number past the names, which such an enum holds as it is.
enum TTypIdentyfikacjiPodmiotu : int32_t { tidNIP, tidWewn, tidVATUE, tidKrajID, tidBrakID };
enum TRodzajFaktury : int32_t { rfVAT, rfKOR, rfZAL, rfROZ, rfUPR, rfKOR_ZAL, rfKOR_ROZ };
// The non-zero members equal the FA(3) codes; 0: the element is not given.
enum TTypKorekty : int32_t { tkBrak, tkDataOryginal, tkDataKorekty, tkInna };
enum TStatusInfoPodatnika : int32_t {
  sipBezStatusu,
  sipLikwidacja,
  sipRestrukturyzacja,
  sipUpadlosc,
  sipWSpadku
};
enum TRolaPodmiotu3 : int32_t {
  rp3Brak,
  rp3Faktor,
  rp3Odbiorca,
  rp3PodmiotPierwotny,
  rp3DodatkowyNabywca,
  rp3Wystawca,
  rp3DokonujacyPlatnosci,
  rp3JSTWystawca,
  rp3JSTOdbiorca,
  rp3GVWystawca,
  rp3GVOdbiorca,
  rp3Pracownik
};

// "VAT", "KOR", ...; a value outside the enumeration gives "VAT".
QString RodzajFakturyToStr(TRodzajFaktury r);
// Trimmed and upper-cased, compared with the seven texts; no match: rfVAT.
TRodzajFaktury StrToRodzajFaktury(const QString &s);

// A list that owns its items; Assign makes a deep copy through the items'
// own Assign.
template <class T> class TOwnedList
{
public:
  TOwnedList() = default;
  TOwnedList(const TOwnedList &) = delete;
  TOwnedList &operator=(const TOwnedList &) = delete;

  int Count() const { return int(FItems.size()); }
  // Takes ownership; returns the index.
  int Add(std::unique_ptr<T> Item)
  {
    FItems.push_back(std::move(Item));
    return Count() - 1;
  }
  int Add(T *Item) { return Add(std::unique_ptr<T>(Item)); }
  // Throws EListError for an index outside the list.
  T &GetItem(int Index) const
  {
    if (Index < 0 || Index >= Count())
      throw EListError(QStringLiteral("Indeks listy poza zakresem (%1)").arg(Index));
    return *FItems[size_t(Index)];
  }
  T &operator[](int Index) const { return GetItem(Index); }
  void Delete(int Index)
  {
    GetItem(Index);
    FItems.erase(FItems.begin() + Index);
  }
  void Clear() { FItems.clear(); }
  void Assign(const TOwnedList &Source)
  {
    if (&Source == this)
      return;
    Clear();
    for (const auto &item : Source.FItems) {
      auto copy = std::make_unique<T>();
      copy->Assign(*item);
      FItems.push_back(std::move(copy));
    }
  }

private:
  std::vector<std::unique_ptr<T>> FItems;
};

struct TAdresKSeF
{
  QString KodKraju;
  QString AdresL1;
  QString AdresL2;
  QString GLN;

  void Clear() { *this = TAdresKSeF(); }
  void Assign(const TAdresKSeF &Source) { *this = Source; }
  bool IsEmpty() const;
  // The trimmed first line, then ", " and the trimmed second line when that
  // is not empty (the separator only after a non-empty first line).
  QString ToSingleLineAddress() const;
};

struct TDaneKontaktowe
{
  QString Email;
  QString Telefon;

  void Clear() { *this = TDaneKontaktowe(); }
  void Assign(const TDaneKontaktowe &Source) { *this = Source; }
  bool IsEmpty() const { return Email.isEmpty() && Telefon.isEmpty(); }
};
using TDaneKontaktoweList = TOwnedList<TDaneKontaktowe>;

struct TRachunekBankowyKSeF
{
  QString NrRB;
  QString BankName;
  QString SWIFT;

  void Clear() { *this = TRachunekBankowyKSeF(); }
  void Assign(const TRachunekBankowyKSeF &Source) { *this = Source; }
  // Only the account number counts.
  bool IsEmpty() const { return NrRB.isEmpty(); }
};
using TRachunkiBankoweList = TOwnedList<TRachunekBankowyKSeF>;

// The structured identification of one party.
class TPodmiotKSeF
{
public:
  TPodmiotKSeF() { TPodmiotKSeF::Clear(); }
  virtual ~TPodmiotKSeF() = default;
  TPodmiotKSeF(const TPodmiotKSeF &) = delete;
  TPodmiotKSeF &operator=(const TPodmiotKSeF &) = delete;

  virtual void Clear();
  virtual void Assign(const TPodmiotKSeF &Source);
  // By TypID: the NIP, the internal identifier, KodUE + NrVatUE,
  // KodKraju + ":" + NrID, or empty.
  QString GetIdentyfikator() const;

  TTypIdentyfikacjiPodmiotu TypID = tidNIP;
  QString NIP;
  QString PrefiksPodatnika;
  QString IDWew;
  QString KodUE;
  QString NrVatUE;
  QString KodKraju;
  QString NrID;
  QString NrEORI;
  QString Nazwa;
  TAdresKSeF Adres;
  TAdresKSeF AdresKoresp;
  TDaneKontaktoweList Kontakty;
  TStatusInfoPodatnika StatusInfo = sipBezStatusu;
  QString NrKlienta;
  QString IDNabywcy;
};

// A third party: its role and share survive Clear.
class TPodmiot3KSeF : public TPodmiotKSeF
{
public:
  TPodmiot3KSeF() = default;
  void Assign(const TPodmiotKSeF &Source) override;

  TRolaPodmiotu3 Rola = rp3Odbiorca;
  Currency Udzial;
};
using TPodmioty3List = TOwnedList<TPodmiot3KSeF>;

struct TAdnZwolnienie
{
  bool P_19 = false;
  QString P_19A; // basis in national law
  QString P_19B; // basis in the EU directive
  QString P_19C; // other basis
  bool P_19N = false;
};

struct TAdnotacjeKSeF
{
  bool P_16_MetKas = false;
  bool P_17_Samofakt = false;
  bool P_18_OdwrObc = false;
  bool P_18A_MPP = false;
  TAdnZwolnienie Zwolnienie;
  bool NoweSrodkiTransportu_P_22N = false;
  QString P_23;
  // 0 travel agencies, 1 used goods, 2 works of art, 3 collector's items and
  // antiques; -1 none.
  int32_t PMarzy = -1;

  void Clear() { *this = TAdnotacjeKSeF(); }
  void Assign(const TAdnotacjeKSeF &Source) { *this = Source; }
};

struct TDaneFaKorygowanej
{
  QDate DataWystFaKorygowanej;
  QString NrFaKorygowanej;
  QString NrKSeFFaKorygowanej;
  bool NrKSeFN = false; // the corrected invoice has no KSeF number

  void Clear() { *this = TDaneFaKorygowanej(); }
  void Assign(const TDaneFaKorygowanej &Source) { *this = Source; }
};
using TDaneFaKorygowanychList = TOwnedList<TDaneFaKorygowanej>;

// Which amount of a rate a total asks for.
enum class TRodzajKwoty { Netto, Vat, Brutto };

// What an advance invoice stated at one VAT rate.
struct TUdzialZaliczki
{
  Currency Stawka;
  Currency Netto;
  Currency Vat;
  Currency Brutto() const { return Netto + Vat; }
  Currency Kwota(TRodzajKwoty What) const
  {
    return What == TRodzajKwoty::Netto ? Netto : What == TRodzajKwoty::Vat ? Vat : Brutto();
  }
};

// The element of a settlement's advance entry in a body.
extern const QString FakturaZaliczkowaTag;
// An advance amount (or a part of one) within the money range: beyond
// 99 999 999 999 999.99 either way, once rounded to the grosz as it is
// stated, no order reaches, and a list of them would leave the money type.
bool KwotaZaliczkiWZakresie(Currency v);

// A reference to an advance invoice that a settlement invoice settles.
struct TDaneFaZaliczkowej
{
  QString NrFaZaliczkowej;
  QString NrKSeFFaZaliczkowej;
  bool NrKSeFZN = false; // the advance invoice has no KSeF number
  Currency KwotaZaliczki;
  int32_t ID = -1;
  // The advance's net and VAT at each rate as its invoice stated them, kept
  // when it is taken over; entries stored before have none.
  std::vector<TUdzialZaliczki> Udzialy;

  // The stated amounts are there and add up to the advance.
  bool MaUdzialy() const;
  // Why the stated amounts cannot be the advance's: a rate the rate table
  // does not know, an amount outside the money range, VAT of the other sign
  // than the net, at a rate without VAT or not the net times a real rate
  // (within the figures' rounding), or amounts that do not add up to the
  // advance; empty when they can (or there are none).
  QString BladUdzialow() const;
  void Clear() { *this = TDaneFaZaliczkowej(); }
  void Assign(const TDaneFaZaliczkowej &Source) { *this = Source; }
  // The element with its children, without its end tag.
  void WriteData(QString &Body, const QString &Tag) const;
  // Called right after the parser delivered the start tag; reads up to the
  // end tag named Tag (or the end of the text). Stated amounts that do not
  // read, or read outside their bounds (BladUdzialow), are dropped, so that
  // the advance is split by the order as an entry stored without them; the
  // reason is returned, empty when nothing was dropped.
  QString ScanXml(TXmlParser &AParser, const QString &Tag);
  // The same walk taking only what names the advance (its numbers and id,
  // -1 for one that does not read); never fails on what stands in the rest.
  void ScanNazwy(TXmlParser &AParser, const QString &Tag);
};

class TDaneFaZaliczkowychList : public TOwnedList<TDaneFaZaliczkowej>
{
public:
  int CurrentIndex() const { return FCursor.Current; }
  // At the end (EOF is a C library macro).
  bool Eof() const { return FCursor.Eof; }
  void First();
  void Next();
  Currency SumaZaliczek() const;
  // Some advance of the items From to To (exclusive; -1 the end) carries
  // the amounts its invoice stated.
  bool AnyUdzialy(int From = 0, int To = -1) const;
  // What the advances From to To deduct at each rate: each at the amounts
  // its invoice stated, one without them split with the others like it in
  // proportion to Zamowienie (the order's gross at each rate), as its
  // invoice would have split it. The rates of Zamowienie first, then those
  // only advances have.
  std::vector<TUdzialZaliczki>
  PotraconeWgStawek(const std::vector<std::pair<Currency, Currency>> &Zamowienie, int From = 0,
                    int To = -1) const;
  // Some item has that number (looked at when not empty) or that KSeF number
  // (likewise); exact comparison.
  bool Zawiera(const QString &Numer, const QString &NumerKSef) const;
  // Each item followed by its end tag.
  void WriteData(QString &Body, const QString &Tag) const;

private:
  TListCursor FCursor;
};

struct TZaplataCzesciowa
{
  Currency Kwota;
  QDate Data;
  // FA(3) payment form: 1 cash, 2 card, 3 voucher, 4 cheque, 5 credit,
  // 6 transfer, 7 mobile.
  uint8_t FormaPlatnosci = 6;
  QString OpisPlatnosci;

  void Clear() { *this = TZaplataCzesciowa(); }
  void Assign(const TZaplataCzesciowa &Source) { *this = Source; }
};
using TZaplatyCzescioweList = TOwnedList<TZaplataCzesciowa>;

class TPlatnoscKSeF
{
public:
  TPlatnoscKSeF() = default;
  TPlatnoscKSeF(const TPlatnoscKSeF &) = delete;
  TPlatnoscKSeF &operator=(const TPlatnoscKSeF &) = delete;
  void Clear();
  void Assign(const TPlatnoscKSeF &Source);

  bool Zaplacono = false;
  QDate DataZaplaty;
  TZaplatyCzescioweList ZaplatyCzesciowe;
  QDate TerminPlatnosci;
  uint8_t FormaPlatnosci = 6;
  QString OpisPlatnosci;
  TRachunkiBankoweList RachunkiBankowe;
  TRachunkiBankoweList RachunkiFaktora;
  QString LinkDoPlatnosci;
  QString IPKSeF;
};

// The e-invoice data a sales document holds (created on first need).
class TDaneKSeFDokumentu
{
public:
  TDaneKSeFDokumentu() = default;
  TDaneKSeFDokumentu(const TDaneKSeFDokumentu &) = delete;
  TDaneKSeFDokumentu &operator=(const TDaneKSeFDokumentu &) = delete;

  // Leaves FakturyZaliczkowe alone (the document keeps its own advance list).
  void Clear();
  void Assign(const TDaneKSeFDokumentu &Source);
  // The kind (when not VAT), WZ numbers, OkresFa and the additional
  // description, each line prefixed with Indent.
  void WriteData(QString &Body, const QString &Indent) const;
  // Reads the fragment from the position Final to the end of the text.
  void ScanXml(TXmlParser &AParser, qsizetype Final);

  TRodzajFaktury RodzajFaktury = rfVAT;
  QStringList WZ;
  bool OkresFa = false;
  TAdnotacjeKSeF Adnotacje;
  TPodmioty3List Podmioty3;
  TPlatnoscKSeF Platnosc;
  TDaneFaKorygowanychList FakturyKorygowane;
  QStringList DodatkowyOpis;
  TDaneFaZaliczkowychList FakturyZaliczkowe;
};
