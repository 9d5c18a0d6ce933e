#pragma once

#include "documents/doksprzedazy.h"

#include <memory>

// Which summary of a legacy correction: before or after.
enum TKorPodsumowanie : int32_t { kpBylo, kpPowinno };

// A legacy correction (220, 230-235): the lines as they were on the
// corrected document beside the lines as they should be; its totals are the
// differences. Built from its source by Assign; opened and printed, never
// edited.
class TDokKorekta : public TDokSprzedazy
{
public:
  explicit TDokKorekta(int32_t ADokTyp);
  ~TDokKorekta() override;

  void WriteData(QString &Body) override;
  void ScanXml(TXmlParser &Parser, qsizetype Start) override;
  void Assign(const TDokument &Source) override;
  QString GetValue(const QString &VarName) override;
  bool IsRabatActive() const override;
  Currency ObrotNetto(Currency Stawka, bool TylkoUslugi) const override;
  Currency KwotaVat(Currency Stawka) const override;
  Currency ObrotBrutto(Currency Stawka) const override;
  void FirstStawka() override;
  // Only the current lines take the buyer's discount.
  Currency LinesNabywcaRabat(const TTowary &List) const override;

  // The before (kpBylo) or after (kpPowinno) total; 0 for another value.
  Currency ObrotNetto2Pods(Currency Stawka, int Podsumowanie) const;
  Currency KwotaVat2Pods(Currency Stawka, int Podsumowanie) const;
  Currency ObrotBrutto2Pods(Currency Stawka, int Podsumowanie) const;

  TTowary &TowaryBylo() { return *FTowaryBylo; }
  const TTowary &TowaryBylo() const { return *FTowaryBylo; }
  const QString &Dotyczy() const { return FDotyczy; }
  const QString &DotyczyNr() const { return FDotyczyNr; }
  int32_t DotyczyTyp() const { return FDotyczyTyp; }
  const QDate &DotyczyData() const { return FDotyczyData; }
  int32_t TrybKorekty() const;

protected:
  std::unique_ptr<TTowary> FTowaryBylo;
  QString FDotyczy;
  QString FDotyczyNr;
  int32_t FDotyczyTyp = 0;
  QDate FDotyczyData;
};

class TDokRachunekKor : public TDokKorekta
{
public:
  TDokRachunekKor() : TDokKorekta(220) {}
  void SetLangData() override;
  void Assign(const TDokument &Source) override;
};

class TDokFakturaNoVatKor : public TDokKorekta
{
public:
  TDokFakturaNoVatKor() : TDokKorekta(233) {}
  void SetLangData() override;
  void Assign(const TDokument &Source) override;
};

class TDokFakturaKor : public TDokKorekta
{
public:
  TDokFakturaKor() : TDokFakturaKor(230) {}
  void SetLangData() override;
  void Assign(const TDokument &Source) override;
  void WriteData(QString &Body) override;
  void ScanXml(TXmlParser &Parser, qsizetype Start) override;

  bool IsMP() const { return FIsMP; }
  bool DotyczyMP() const { return FDotyczyMP; }

protected:
  explicit TDokFakturaKor(int32_t ADokTyp) : TDokKorekta(ADokTyp) {}
  bool IsMetodaKasowa() const override { return FIsMP; }
  bool FIsMP = false;
  bool FDotyczyMP = false;
};

class TDokFakturaUeKor : public TDokFakturaKor
{
public:
  TDokFakturaUeKor() : TDokFakturaKor(231) {}
};

class TDokFakturaMOSSKor : public TDokFakturaKor
{
public:
  TDokFakturaMOSSKor() : TDokFakturaKor(235) {}
};

class TDokFakturaMarzaKor : public TDokFakturaKor
{
public:
  TDokFakturaMarzaKor() : TDokFakturaKor(232) {}
  void SetLangData() override;
  void Assign(const TDokument &Source) override;
  void WriteData(QString &Body) override;
  void ScanXml(TXmlParser &Parser, qsizetype Start) override;

  int32_t ProceduraMarzy() const { return FProceduraMarzy; }

protected:
  int32_t FProceduraMarzy = 0;
};
