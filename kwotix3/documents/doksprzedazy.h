#pragma once

#include "documents/daneksefdokumentu.h"
#include "documents/doktowarowy.h"
#include "documents/storefield.h"

#include <memory>
#include <vector>

// Kind of the VAT-exemption basis; the body stores it as a decimal integer.
enum TRodzajPodstZwoln : int32_t { rpzBrak, rpzKrajowe, rpzWspolnotowe, rpzInne };

// The base of every sales document: dates, the three parties, payment, two
// bank accounts, remarks, the VAT notes under the title, the e-invoice data,
// its part of the body, the totals in the document currency and in złoty,
// the amounts due and the cursor over the summary by VAT rate. Its template
// values are the printouts' vocabulary of every sales document.
class TDokSprzedazy : public TDokTowarowy, public TSalesLinesOwner
{
public:
  explicit TDokSprzedazy(int32_t ADokTyp);
  ~TDokSprzedazy() override;

  void DoChange() override;
  void SetLangData() override;
  void WriteData(QString &Body) override;
  void ScanXml(TXmlParser &Parser, qsizetype Start) override;
  void Clear() override;
  void Assign(const TDokument &Source) override;
  bool ReadOnly() const override;
  QString GetValue(const QString &VarName) override;
  QString GetValue2(const QString &VarName) override;
  void ClearAfterFailedLoad() override;

  // Creates the e-invoice data (and the parties' data) when missing.
  virtual void InitKSeF();
  virtual bool IsRabatActive() const;
  virtual Currency ObrotNetto(Currency Stawka, bool TylkoUslugi) const;
  virtual Currency KwotaVat(Currency Stawka) const;
  virtual Currency ObrotBrutto(Currency Stawka) const;
  virtual Currency ObrotNettoPLN(Currency Stawka, bool TylkoUslugi) const;
  virtual Currency KwotaVatPLN(Currency Stawka) const;
  virtual Currency ObrotBruttoPLN(Currency Stawka) const;
  // Starts the summary by rate: the distinct rates of the lines in
  // descending order, then StawkaWszystkie.
  virtual void FirstStawka();
  void NextStawka() { ++FStawkaCounter; }
  bool EndOfSummary() const { return FStawkaCounter >= int(FStawki.size()); }
  Currency CurrentStawka() const;

  Currency DoZaplaty();
  Currency DoZaplatyB();
  Currency DoZaplCenyBrutto() const;
  Currency PozostaloDoZapl();
  Currency PozostaloDoZaplB();

  bool OdbiorcaActive() const { return !FOdbiorca.Name().isEmpty(); }
  QString AddressWithCC(const TPodmiot &p) const;
  // A domestic e-invoice (the e-invoice kinds answer).
  virtual bool Krajowy() const { return false; }
  bool EU_WDT() const;
  bool Eksportowy() const;
  bool HasKSeFData() const { return FDaneKSeF != nullptr; }
  TDaneKSeFDokumentu *DaneKSeF() const { return FDaneKSeF.get(); }
  // The printable bank accounts.
  QString KontoText() const;
  QString KontoTextB() const;

  // TSalesLinesOwner
  int32_t LinesTypRabatu() const override { return FTypRabatu; }
  Currency LinesNabywcaRabat(const TTowary &List) const override;

  // Properties.
  const QString &MiejsceWyst() const { return FMiejsceWyst; }
  void SetMiejsceWyst(const QString &v) { Set(FMiejsceWyst, v); }
  const QDate &DataWyst() const { return FDataWyst; }
  void SetDataWyst(const QDate &v);
  const QDate &DataSprz() const { return FDataSprz; }
  // The sale period follows one rule whichever of its parts changes: a
  // continuous sale ends after it starts (the day after, when the end set
  // is not later).
  void SetDataSprz(const QDate &v);
  // DataSprz unless the sale runs over a period.
  QDate DataSprzKonc() const { return FSprzedazCiagla ? FDataSprzKonc : FDataSprz; }
  const QDate &StoredDataSprzKonc() const { return FDataSprzKonc; }
  void SetDataSprzKonc(const QDate &v);
  bool SprzedazCiagla() const { return FSprzedazCiagla; }
  void SetSprzedazCiagla(bool v);
  // A continuous sale stored ending before it starts (an older body; the
  // setters never make one): issuing refuses it.
  bool SalePeriodEndsBeforeStart() const;
  int32_t TypRabatu() const { return FTypRabatu; }
  void SetTypRabatu(int32_t v) { Set(FTypRabatu, v); }
  bool ReverseCharge() const { return FReverseCharge; }
  void SetReverseCharge(bool v) { SetNote(FReverseCharge, v); }
  TSprzedawca &Sprzedawca() { return FSprzedawca; }
  const TSprzedawca &Sprzedawca() const { return FSprzedawca; }
  TKontrahent &Nabywca() { return FNabywca; }
  const TKontrahent &Nabywca() const { return FNabywca; }
  TPodmiot3 &Odbiorca() { return FOdbiorca; }
  const TPodmiot3 &Odbiorca() const { return FOdbiorca; }
  int32_t GrupID() const { return FGrupID; }
  // A new group empties the buyer.
  void SetGrupID(int32_t v);
  // Index 2 the document's language, any other the first.
  QString FormaPl(int Index) const { return Index == 2 ? FFormaPl2 : FFormaPl1; }
  void SetFormaPl(int Index, const QString &v);
  const QDate &TerminPlatnosci() const { return FTerminPl; }
  void SetTerminPlatnosci(const QDate &v) { Set(FTerminPl, v); }
  // With ZaplaconoCalosc the amount due is stored as paid first.
  Currency Zaplacono();
  Currency StoredZaplacono() const { return FZaplacono; }
  void SetZaplacono(Currency v) { Set(FZaplacono, v); }
  bool ZaplaconoCalosc() const { return FZaplaconoCalosc; }
  void SetZaplaconoCalosc(bool v);
  Currency ZaplaconoB();
  Currency StoredZaplaconoB() const { return FZaplaconoB; }
  void SetZaplaconoB(Currency v) { Set(FZaplaconoB, v); }
  bool ZaplaconoCaloscB() const { return FZaplaconoCaloscB; }
  void SetZaplaconoCaloscB(bool v);
  bool DwieWaluty() const { return FDwieWaluty; }
  void SetDwieWaluty(bool v) { Set(FDwieWaluty, v); }
  const QString &KontoBankowe() const { return FKontoBankowe; }
  void SetKontoBankowe(const QString &v) { Set(FKontoBankowe, v); }
  int32_t KontoBankoweId() const { return FKontoBankoweId; }
  void SetKontoBankoweId(int32_t v) { FKontoBankoweId = v; }
  const QString &KontoSWIFT() const { return FKontoSwift; }
  void SetKontoSWIFT(const QString &v) { FKontoSwift = v; }
  const QString &KontoNazwaBanku() const { return FKontoNazwaBanku; }
  void SetKontoNazwaBanku(const QString &v) { FKontoNazwaBanku = v; }
  const QString &KontoOpis() const { return FKontoOpis; }
  void SetKontoOpis(const QString &v) { FKontoOpis = v; }
  const QString &KontoBankoweB() const { return FKontoBankoweB; }
  void SetKontoBankoweB(const QString &v) { Set(FKontoBankoweB, v); }
  int32_t KontoBankoweBId() const { return FKontoBankoweBId; }
  void SetKontoBankoweBId(int32_t v) { FKontoBankoweBId = v; }
  const QString &KontoSWIFTB() const { return FKontoSwiftB; }
  void SetKontoSWIFTB(const QString &v) { FKontoSwiftB = v; }
  const QString &KontoNazwaBankuB() const { return FKontoNazwaBankuB; }
  void SetKontoNazwaBankuB(const QString &v) { FKontoNazwaBankuB = v; }
  const QString &KontoOpisB() const { return FKontoOpisB; }
  void SetKontoOpisB(const QString &v) { FKontoOpisB = v; }
  const QString &Wystawil() const { return FWystawil; }
  void SetWystawil(const QString &v) { Set(FWystawil, v); }
  const QString &Odebral() const { return FOdebral; }
  void SetOdebral(const QString &v) { Set(FOdebral, v); }
  const QString &UwagiSp() const { return FUwagiSp; }
  void SetUwagiSp(const QString &v) { Set(FUwagiSp, v); }
  const QString &Uwagi() const { return FUwagi; }
  void SetUwagi(const QString &v) { Set(FUwagi, v); }
  const QString &StalaUwaga() const { return FStalaUwaga; }
  void SetStalaUwaga(const QString &v) { Set(FStalaUwaga, v); }
  const QString &NaglUmowy() const { return FNaglUmowy; }
  void SetNaglUmowy(const QString &v) { Set(FNaglUmowy, v); }
  const QString &TekstUmowy() const { return FTekstUmowy; }
  void SetTekstUmowy(const QString &v) { Set(FTekstUmowy, v); }
  const QString &NumerZamow() const { return FNumerZamow; }
  // Stored trimmed.
  void SetNumerZamow(const QString &v);
  const QString &VatInfo2() const { return FVatInfo2; }
  void SetVatInfo2(const QString &v) { Set(FVatInfo2, v); }
  const QString &VatInfo() const { return FVatInfo; }
  // Emptying it empties VatInfo2 too.
  void SetVatInfo(const QString &v);
  bool SprzedazWysylkowa() const { return FSprzedazWysylkowa; }
  void SetSprzedazWysylkowa(bool v) { SetNote(FSprzedazWysylkowa, v); }
  bool MechPodzielPlatn() const { return FMechPodzielPlatn; }
  void SetMechPodzielPlatn(bool v) { SetNote(FMechPodzielPlatn, v); }
  bool PowiazaniaNabSprz() const { return FPowiazaniaNabSprz; }
  void SetPowiazaniaNabSprz(bool v) { SetNote(FPowiazaniaNabSprz, v); }
  bool UslugiElektronicz() const { return FUslugiElektronicz; }
  void SetUslugiElektronicz(bool v) { SetNote(FUslugiElektronicz, v); }
  TRodzajPodstZwoln RodzajPodstZwoln() const { return FRodzajPodstZwoln; }
  void SetRodzajPodstZwoln(TRodzajPodstZwoln v) { SetNote(FRodzajPodstZwoln, v); }
  const QString &PodstawaZwoln() const { return FPodstawaZwoln; }
  void SetPodstawaZwoln(const QString &v) { SetNote(FPodstawaZwoln, v); }

protected:
  // Whether the cash-accounting note applies (the VAT invoice, the legacy
  // correction and the e-invoices answer).
  virtual bool IsMetodaKasowa() const { return false; }
  // The e-invoice kinds add the exemption note and its basis.
  virtual bool IsEFaktura() const { return false; }
  // An amount and, with conversion, its złoty form (or that alone).
  QString AmountWithPLN(Currency amount, Currency pln, bool plnOnly, bool convert);
  QString AmountWithPLN(Currency amount, Currency pln, bool plnOnly)
  {
    return AmountWithPLN(amount, pln, plnOnly, IsCurrencyConvertOn());
  }
  // The summary's rates: those of the lists' lines, each once, descending,
  // then StawkaWszystkie; the cursor on the first.
  void BuildStawki(std::initializer_list<const TTowary *> Lists);
  QString PLNAmount(Currency pln);

  template <class T> void Set(T &field, const T &value)
  {
    if (!StoreField(field, value))
      return;
    DoChange();
  }
  // A field the notes under the title depend on.
  template <class T> void SetNote(T &field, const T &value)
  {
    if (!StoreField(field, value))
      return;
    SetLangData();
    DoChange();
  }

  QString FMiejsceWyst;
  QDate FDataWyst;
  QDate FDataSprz;
  QDate FDataSprzKonc;
  bool FSprzedazCiagla = false;
  int32_t FTypRabatu = 0;
  bool FReverseCharge = false;
  TSprzedawca FSprzedawca;
  TKontrahent FNabywca;
  TPodmiot3 FOdbiorca;
  int32_t FGrupID = -1;
  int FStawkaCounter = 0;
  std::vector<Currency> FStawki;
  QString FFormaPl1;
  QString FFormaPl2;
  QDate FTerminPl;
  Currency FZaplacono;
  bool FZaplaconoCalosc = false;
  Currency FZaplaconoB;
  bool FZaplaconoCaloscB = false;
  bool FDwieWaluty = false;
  QString FKontoBankowe;
  int32_t FKontoBankoweId = 0;
  QString FKontoSwift;
  QString FKontoNazwaBanku;
  QString FKontoOpis;
  QString FKontoBankoweB;
  int32_t FKontoBankoweBId = 0;
  QString FKontoSwiftB;
  QString FKontoNazwaBankuB;
  QString FKontoOpisB;
  QString FWystawil;
  QString FOdebral;
  QString FUwagiSp;
  QString FUwagi;
  QString FStalaUwaga;
  QString FNaglUmowy;
  QString FTekstUmowy;
  QString FNumerZamow;
  QString FVatInfo2;
  QString FVatInfo;
  bool FSprzedazWysylkowa = false;
  bool FMechPodzielPlatn = false;
  bool FPowiazaniaNabSprz = false;
  bool FUslugiElektronicz = false;
  std::unique_ptr<TDaneKSeFDokumentu> FDaneKSeF;
  TRodzajPodstZwoln FRodzajPodstZwoln = rpzBrak;
  QString FPodstawaZwoln;

private:
  // The end of the sale period the rule keeps for End.
  QDate KeptPeriodEnd(const QDate &End) const;
  void ScanElement(const QString &name, const QString &text);
  QString KontoOf(const QString &nr, const QString &opis, const QString &bank,
                  const QString &swift) const;
};
