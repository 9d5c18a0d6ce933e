#pragma once

#include "documents/doksprzedazy.h"

// Appends the margin procedure's print text to a subtitle: after a line
// break (bilingual language) or ".  " when the subtitle is not empty; a
// procedure outside 0..3 appends only the separator.
void AppendProceduraMarzy(QString &Podtytul, int32_t Jezyk, int32_t Procedura);

// The classic sales document kinds: each fixes its type code and printed
// title, a few carry a flag of their own.

class TDokKosztorys : public TDokSprzedazy
{
public:
  TDokKosztorys() : TDokSprzedazy(1) {}
  void SetLangData() override;
};

class TDokKosztorysNoVat : public TDokSprzedazy
{
public:
  TDokKosztorysNoVat() : TDokSprzedazy(3) {}
  void SetLangData() override;
};

class TDokZamowienie : public TDokSprzedazy
{
public:
  TDokZamowienie() : TDokSprzedazy(2) {}
  void SetLangData() override;
};

// A receipt; may be issued without a buyer ("DokParagonBezNabywcy").
class TDokParagon : public TDokSprzedazy
{
public:
  TDokParagon() : TDokSprzedazy(10) {}
  void SetLangData() override;
  void Clear() override;
};

class TDokParagonNoVat : public TDokSprzedazy
{
public:
  TDokParagonNoVat();
  void SetLangData() override;
  void Clear() override;
};

class TDokRachunek : public TDokSprzedazy
{
public:
  TDokRachunek() : TDokSprzedazy(20) {}
  void SetLangData() override;
};

class TDokFakturaNoVat : public TDokSprzedazy
{
public:
  explicit TDokFakturaNoVat(int32_t ADokTyp = 22) : TDokSprzedazy(ADokTyp) {}
  void SetLangData() override;
};

class TDokFakturaPFNoVat : public TDokFakturaNoVat
{
public:
  TDokFakturaPFNoVat() : TDokFakturaNoVat(41) {}
  void SetLangData() override;
};

// The VAT invoice, with the cash-accounting method ("MP").
class TDokFakturaVAT : public TDokSprzedazy
{
public:
  explicit TDokFakturaVAT(int32_t ADokTyp = 30) : TDokSprzedazy(ADokTyp) {}
  void SetLangData() override;
  void Assign(const TDokument &Source) override;
  void WriteData(QString &Body) override;
  void ScanXml(TXmlParser &Parser, qsizetype Start) override;

  bool IsMP() const { return FIsMP; }
  void SetIsMP(bool Value) { SetNote(FIsMP, Value); }

protected:
  bool IsMetodaKasowa() const override { return FIsMP; }
  // Faktura, or FakturaMP for a cash-method invoice before 2013.
  void SetInvoiceTitle(const QString &normal, const QString &mp);

  bool FIsMP = false;
};

class TDokFakturaVATUE : public TDokFakturaVAT
{
public:
  TDokFakturaVATUE();
};

class TDokFakturaVATMOSS : public TDokFakturaVAT
{
public:
  TDokFakturaVATMOSS();
};

class TDokFakturaWewn : public TDokFakturaVAT
{
public:
  TDokFakturaWewn() : TDokFakturaVAT(34) {}
  void SetLangData() override;
};

class TDokFakturaPF : public TDokFakturaVAT
{
public:
  TDokFakturaPF() : TDokFakturaVAT(40) {}
  void SetLangData() override;
};

class TDokFakturaPFMar : public TDokFakturaVAT
{
public:
  TDokFakturaPFMar() : TDokFakturaVAT(42) {}
  void SetLangData() override;
};

// The margin invoice with its procedure: 0 travel agencies, 1 second-hand
// goods, 2 works of art, 3 collector's items and antiques.
class TDokFakturaMarza : public TDokFakturaVAT
{
public:
  TDokFakturaMarza();
  void SetLangData() override;
  void WriteData(QString &Body) override;
  void ScanXml(TXmlParser &Parser, qsizetype Start) override;

  int32_t ProceduraMarzy() const { return FProceduraMarzy; }
  void SetProceduraMarzy(int32_t Value) { SetNote(FProceduraMarzy, Value); }

protected:
  int32_t FProceduraMarzy = 0;
};

class TDokUmowaKS : public TDokFakturaVAT
{
public:
  TDokUmowaKS() : TDokFakturaVAT(60) {}
  void SetLangData() override;
};

// The temporary goods-issue note: goods only.
class TDokTymWZ : public TDokFakturaVAT
{
public:
  TDokTymWZ() : TDokFakturaVAT(199) {}
  void SetLangData() override;
  void Assign(const TDokument &Source) override;
};
