#pragma once

#include "documents/dokksefbase.h"
#include "documents/doktypes.h"

#include <optional>
#include <vector>

// The correcting e-invoice (550; 551 corrects an advance invoice, 552 a
// settlement invoice). Beside the document's own lines and parties (the state
// after the correction) it keeps the state before: lines, parties, currency
// data and advance size. Its totals are after minus before.
class TDokKSeFKorekta : public TDokKSeFBase
{
public:
  TDokKSeFKorekta() : TDokKSeFKorekta(550) {}
  ~TDokKSeFKorekta() override;

  void WriteData(QString &Body) override;
  void ScanXml(TXmlParser &Parser, qsizetype Start) override;
  // Builds the correction of Source.
  void Assign(const TDokument &Source) override;
  QString GetValue(const QString &VarName) override;
  bool IsRabatActive() const override;
  Currency ObrotNetto(Currency Stawka, bool TylkoUslugi) const override;
  Currency KwotaVat(Currency Stawka) const override;
  Currency ObrotBrutto(Currency Stawka) const override;
  Currency ObrotNettoPLN(Currency Stawka, bool TylkoUslugi) const override;
  Currency KwotaVatPLN(Currency Stawka) const override;
  Currency ObrotBruttoPLN(Currency Stawka) const override;
  // The rates of both lists when a line changed; then all rates.
  void FirstStawka() override;
  void InitRodzaj() override;
  void FillKSeFData() override;
  void ValidateForKSeF() override;
  bool Krajowy() const override { return FDotyczyDokTyp == 501; }
  int32_t KsefFamily() const override { return KsefFamilyType(FDotyczyDokTyp); }

  bool CorrectedTowData() const;
  bool CorrectedSprzedawca() const;
  bool CorrectedNabywca() const;
  bool CorrectedOdbiorca() const;

  TTowary &TowaryBylo() { return *FTowaryBylo; }
  const TTowary &TowaryBylo() const { return *FTowaryBylo; }
  TPodmiot &SprzedawcaBylo() { return FSprzedawcaBylo; }
  TKontrahent &NabywcaBylo() { return FNabywcaBylo; }
  TPodmiot3 &OdbiorcaBylo() { return FOdbiorcaBylo; }
  int32_t DotyczyDokTyp() const { return FDotyczyDokTyp; }
  void SetDotyczyDokTyp(int32_t v) { FDotyczyDokTyp = v; }
  const QString &DotyczyNr() const { return FDotyczyNr; }
  void SetDotyczyNr(const QString &v) { Set(FDotyczyNr, v); }
  // Not set: the corrected document's date is unknown.
  const QDate &DotyczyData() const { return FDotyczyData; }
  void SetDotyczyData(const QDate &v) { Set(FDotyczyData, v); }
  const QString &DotyczyKodKSeF() const { return FDotyczyNrKSeF; }
  void SetDotyczyKodKSeF(const QString &v) { Set(FDotyczyNrKSeF, v); }
  // The margin procedure of the corrected invoice (as on a margin invoice).
  int32_t ProceduraMarzy() const { return FProceduraMarzy; }
  void SetProceduraMarzy(int32_t v) { Set(FProceduraMarzy, v); }
  // The corrected invoice is a margin invoice, or lines carry the margin code.
  bool KorektaMarzy() const;
  TTypKorekty TypKorekty() const { return FTypKorekty; }
  void SetTypKorekty(TTypKorekty v) { Set(FTypKorekty, v); }
  const QString &PrzyczynaKorekty() const { return FPrzyczynaKorekty; }
  void SetPrzyczynaKorekty(const QString &v) { Set(FPrzyczynaKorekty, v); }
  virtual Currency WielkoscZaliczkiBylo() const { return FTowaryBylo->WielkoscZaliczki(); }
  virtual void SetWielkoscZaliczkiBylo(Currency v) { FTowaryBylo->SetWielkoscZaliczki(v); }
  // 1 when two summaries (before and after) are printed.
  int32_t TrybKorekty() const;

protected:
  explicit TDokKSeFKorekta(int32_t ADokTyp);
  // The before-list's total of a kind (plain or advance sum), in the
  // document currency or in złoty.
  Currency ByloTotal(TRodzajKwoty What, Currency Stawka, bool TylkoUslugi, bool Zal,
                     bool PLN) const;
  // One summary value (S1 before, S2 after) of a list at a rate.
  QString SummaryValue(const TTowary &List, TRodzajKwoty What, Currency Stawka);

  std::unique_ptr<TTowary> FTowaryBylo;
  TPodmiot FSprzedawcaBylo;
  TKontrahent FNabywcaBylo;
  TPodmiot3 FOdbiorcaBylo;
  int32_t FDotyczyDokTyp = 500;
  QString FDotyczyNr;
  QDate FDotyczyData;
  QString FDotyczyNrKSeF;
  TTypKorekty FTypKorekty = tkBrak;
  QString FPrzyczynaKorekty;
  int32_t FProceduraMarzy = 1;
};

// 551: the correction of an advance invoice; its totals are the advance
// shares, after minus before.
class TDokKSeFKorektaZal : public TDokKSeFKorekta
{
public:
  TDokKSeFKorektaZal();
  void InitRodzaj() override;
  void SetLangData() override;
  Currency ObrotNetto(Currency Stawka, bool TylkoUslugi) const override;
  Currency KwotaVat(Currency Stawka) const override;
  Currency ObrotBrutto(Currency Stawka) const override;
  Currency ObrotNettoPLN(Currency Stawka, bool TylkoUslugi) const override;
  Currency KwotaVatPLN(Currency Stawka) const override;
  Currency ObrotBruttoPLN(Currency Stawka) const override;
};

// 552: the correction of a settlement invoice. It carries the corrected
// invoice's advances, and while it has them the part left to pay after the
// correction follows the corrected lines; it goes below 0 when returns bring
// the order under the advances. At each rate it states the change of the
// lines less the change of the advances deducted there, the advances split
// over the rates as the corrected settlement split them.
class TDokKSeFKorektaRoz : public TDokKSeFKorekta
{
public:
  // The element of its body that counts the advances at the head of its
  // list that the corrected settlement deducted itself.
  static const QString ZaliczkiRozliczeniaTag;
  // That element's text as the count: decimal digits, at most Wpisy (the
  // advance entries of the body). Raises EConvertError otherwise. Whatever
  // reads the count from a body reads it here.
  static int ZaliczkiRozliczeniaZTekstu(const QString &Text, int Wpisy);

  TDokKSeFKorektaRoz();
  void Clear() override;
  void WriteData(QString &Body) override;
  void Assign(const TDokument &Source) override;
  void DoChange() override;
  void ScanXml(TXmlParser &Parser, qsizetype Start) override;
  void InitRodzaj() override;
  void SetLangData() override;
  Currency ObrotNetto(Currency Stawka, bool TylkoUslugi) const override;
  Currency KwotaVat(Currency Stawka) const override;
  Currency ObrotBrutto(Currency Stawka) const override;
  Currency ObrotNettoPLN(Currency Stawka, bool TylkoUslugi) const override;
  Currency KwotaVatPLN(Currency Stawka) const override;
  Currency ObrotBruttoPLN(Currency Stawka) const override;
  // The rates of both lists, and those its advances are deducted at.
  void FirstStawka() override;
  // The part left to pay after and before the correction; either may be
  // below 0. Set, it fixes what the advances deduct: the corrected lines
  // move what is left by their own change, so a correction that changes no
  // amount states none, even of a settlement that deducted less than its
  // advances.
  Currency WielkoscZaliczki() const override { return FPozostalo; }
  void SetWielkoscZaliczki(Currency v) override;
  Currency WielkoscZaliczkiBylo() const override { return FPozostaloBylo; }
  void SetWielkoscZaliczkiBylo(Currency v) override;
  // The index of the first advance of the list that this correction
  // deducts itself (those before it the corrected settlement deducted); 0
  // for a body stored without the count, whose advances are all its own.
  int PierwszaZaliczkaKorekty() const;

private:
  // The order's gross total less what the advances deduct becomes the
  // amount left.
  void FollowOrder();
  Currency Brutto(const TTowary &l) const;
  // The rates of both lists, and the advances deducted at each (net and
  // VAT) before and after the correction.
  struct TPotraceniaKorekty
  {
    std::vector<Currency> Stawki;
    // The settled order's gross at each rate.
    std::vector<Currency> Zamowienie;
    std::vector<TUdzialZaliczki> Bylo, Jest;
  };
  TPotraceniaKorekty PotraceniaPrzedIPoKorekcie() const;
  // What the settlement deducted in all: its lines less what it left.
  Currency PotraconeBylo() const;
  // How many advances at the head of the list the settlement deducted: the
  // count the correction keeps, or for a body stored without it the guess
  // below; -1 when their sum is not what it deducted.
  int ZaliczkiRozliczenia() const;
  // The guess for a body stored without the count: the fewest advances at
  // the head of the list whose running sum is what the settlement deducted;
  // -1 when no such head.
  int ZgadnijZaliczkiRozliczenia() const;
  // What the advances From to To (-1 the end) deduct at each rate of p.
  std::vector<TUdzialZaliczki> ZaliczkiWgStawek(const TPotraceniaKorekty &p, int From,
                                                int To) const;
  // The first step: what the corrected settlement deducted at each rate.
  std::vector<TUdzialZaliczki> PotraconeWRozliczeniu(const TPotraceniaKorekty &p,
                                                     int Rozliczenia) const;
  // The second: what this correction deducts beyond that at each rate, the
  // advances it added at the amounts they stated (p.Bylo taken).
  std::vector<TUdzialZaliczki> DodanePrzezKorekte(const TPotraceniaKorekty &p,
                                                  int Rozliczenia) const;
  // Part(lines, rate, advances deducted at the rate) after less before,
  // summed over the rates (one rate, or all for StawkaWszystkie).
  template <class F> Currency AtRates(Currency Stawka, F Part) const;
  Currency Total(TRodzajKwoty What, Currency Stawka, bool PLN) const;
  // The services part of the net total: the service lines less the services
  // part of the advances deducted.
  Currency TotalUslugi(Currency Stawka, bool PLN) const;
  bool FFollowing = false;
  // The count of ZaliczkiRozliczeniaTag; none for a body stored without it.
  std::optional<int> FZaliczkiRozliczenia = 0;
  Currency FPotracone;
  Currency FPozostalo;
  Currency FPozostaloBylo;
};
