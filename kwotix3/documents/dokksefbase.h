#pragma once

#include "documents/doksprzedazy.h"

#include <QDateTime>

// The base of every e-invoice: the KSeF environment, the e-invoice kind, what
// KSeF answered (number, status, references, hash, invoicing date), the
// verification link, and for settlement invoices the advances they settle.
// It prepares a document for sending (fills the e-invoice record and checks
// the document), decides whether it goes to KSeF and makes a sent document
// read-only.
class TDokKSeFBase : public TDokSprzedazy
{
public:
  // The marker of an invoice kept outside KSeF.
  static const QString PozaKSeFMarker;

  explicit TDokKSeFBase(int32_t ADokTyp);
  ~TDokKSeFBase() override;

  void WriteData(QString &Body) override;
  void ScanXml(TXmlParser &Parser, qsizetype Start) override;
  void Clear() override;
  void Assign(const TDokument &Source) override;
  bool ReadOnly() const override;
  QString GetValue(const QString &VarName) override;
  Currency ObrotNetto(Currency Stawka, bool TylkoUslugi) const override;
  Currency KwotaVat(Currency Stawka) const override;
  Currency ObrotBrutto(Currency Stawka) const override;
  Currency ObrotNettoPLN(Currency Stawka, bool TylkoUslugi) const override;
  Currency KwotaVatPLN(Currency Stawka) const override;
  Currency ObrotBruttoPLN(Currency Stawka) const override;
  // A settlement's summary holds the rates advances were paid at too.
  void FirstStawka() override;

  // Kind 0; the seller and buyer get their e-invoice data. The pro forma,
  // advance and settlement kinds set their own kind after it.
  virtual void InitRodzaj();
  // Fills the e-invoice record from the document.
  virtual void FillKSeFData();
  // Raises EDocumentError with the message of the first rule that fails.
  virtual void ValidateForKSeF();
  // FillKSeFData, then ValidateForKSeF; gives the same record each time.
  virtual void PrepareForKSeF();

  // The invoice code of the family the document sells in (501 to 506), 0
  // for none; a correction is of the family of the invoice it corrects.
  virtual int32_t KsefFamily() const;
  // Whether an advance invoice may be settled here: one of another family
  // would be settled at the wrong rates (a correction whose invoice is
  // unknown is let through).
  bool SameFamilyAs(const TDokKSeFBase &Zal) const;

  // The buyer of an export: outside Poland and the EU, as the 0 % export
  // rate of FA(3) allows it. Raises EDocumentError naming the buyer.
  void ValidateNabywcaEksport() const;
  // The advance stated (of an advance invoice or its correction, 651 to 656
  // and 551) is not above the order its lines state. Raises EDocumentError
  // naming both amounts.
  void ValidateZaliczkaWZamowieniu() const;
  // A settlement deducts no more advances than its lines are worth. Raises
  // EDocumentError naming both amounts.
  void ValidateSumaZaliczek() const;

  // Whether the document is to be sent to KSeF.
  bool IsFakturaKsef() const;
  bool PozaKSeF() const { return FInvoiceRefNum == PozaKSeFMarker; }
  void UpdateQRCodeLink();

  int32_t Rodzaj() const { return FRodzaj; }
  void SetRodzaj(int32_t v) { Set(FRodzaj, v); }
  const QString &KSeFEnv() const { return FKSeFEnv; }
  const QString &NumerKSeF() const { return FNumerKSeF; }
  void SetNumerKSeF(const QString &v) { Set(FNumerKSeF, v); }
  int32_t StatusCode() const { return FStatusCode; }
  void SetStatusCode(int32_t v) { FStatusCode = v; }
  const QString &StatusDescription() const { return FStatusDescription; }
  void SetStatusDescription(const QString &v) { FStatusDescription = v; }
  const QString &StatusDetails() const { return FStatusDetails; }
  void SetStatusDetails(const QString &v) { FStatusDetails = v; }
  const QString &InvoiceRefNum() const { return FInvoiceRefNum; }
  void SetInvoiceRefNum(const QString &v) { FInvoiceRefNum = v; }
  const QString &SessionRefNum() const { return FSessionRefNum; }
  void SetSessionRefNum(const QString &v) { FSessionRefNum = v; }
  const QString &InvoiceHash() const { return FInvoiceHash; }
  void SetInvoiceHash(const QString &v);
  const QDateTime &InvoicingDate() const { return FInvoicingDate; }
  void SetInvoicingDate(const QDateTime &v);
  // Rebuilt on every read.
  QString InvoiceLink();
  void SetInvoiceLink(const QString &v) { Set(FInvoiceLink, v); }
  const QString &QRCode1File() const { return FQRCode1File; }
  void SetQRCode1File(const QString &v) { FQRCode1File = v; }
  TDaneFaZaliczkowychList &FakturyZaliczkowe() { return FFakturyZaliczkowe; }
  const TDaneFaZaliczkowychList &FakturyZaliczkowe() const { return FFakturyZaliczkowe; }
  // The advance received (advance invoice) or the part left to pay
  // (settlement), as the line list keeps it.
  virtual Currency WielkoscZaliczki() const { return FTowary->WielkoscZaliczki(); }
  virtual void SetWielkoscZaliczki(Currency v) { FTowary->SetWielkoscZaliczki(v); }
  // Appends an advance invoice to those this one settles; what is left to
  // settle becomes the gross total of the lines less all the advances. A
  // correction of an advance whose advance is not listed yet brings the
  // advance along, so that what was paid is deducted.
  void AddFakturaZaliczkowa(const TDokKSeFBase &Zal);
  // Settles no advance: the whole order is left to pay.
  void ClearFakturyZaliczkowe();
  // Whether the document states an amount exempt from VAT ("zw"): a line at
  // it (before or after a correction) or an advance deducted there. Only
  // such a document states its exemption basis; a copy or a correction
  // that holds none states none, whatever basis it took over.
  bool MaKwotyZwolnione() const;
  // Whether the e-invoice states an exemption basis: a seller who is not a
  // VAT payer always does, another one when it names a basis kind and the
  // document holds an exempt amount.
  bool PodajePodstaweZwolnienia() const;
  // The basis text the FA(3) states (P_19A/B/C), and the printout with it;
  // empty when it states none.
  QString PodstawaZwolnieniaKSeF() const;

protected:
  bool IsMetodaKasowa() const override;
  bool IsEFaktura() const override { return true; }
  // The advance and settlement families total the advance shares.
  bool ZalTotals() const;
  // Whether the totals deduct the advances at the amounts their invoices
  // stated: a settlement whose advances carry them totals at each rate its
  // lines less those amounts (the rest of the advances split by the order);
  // one without them, or deducting more than its lines, totals the part
  // left split by the order.
  bool PotracaUdzialyZaliczek() const;
  // The net and VAT left to pay at each rate: the lines less what the
  // advances deduct there.
  std::vector<TUdzialZaliczki> PozostaloDoZaplatyWgStawek() const;
  // One amount of what is left to pay, at one rate or all.
  Currency PozostaloDoZaplaty(TRodzajKwoty What, Currency Stawka, bool PLN) const;
  // Adds a rate the summary lacks (one only advances are deducted at), in
  // its descending order before all rates.
  void DolaczStawke(Currency Stawka);
  // Sets every line's rate (a code for the kinds whose lines all carry one).
  void SetAllRates(Currency Stawka);
  void ClearExemption();
  // The seller pays VAT (the document's setting "SprzedVAT", on unless it says no).
  bool IsVatPayer() const;
  // The buyer of an intra-EU supply: an EU VAT number with the prefix of
  // another member state.
  void ValidateNabywcaWDT() const;
  // An advance amount read from the body, within the money range
  // (KwotaZaliczkiWZakresie).
  Currency ZaliczkaFromBody(const QString &Element, const QString &Text) const;
  // An advance size read from the body: an advance received (an advance
  // invoice's, before and after its correction) is never below 0; what a
  // settlement leaves to pay is read as it stands.
  Currency WielkoscZaliczkiFromBody(const QString &Element, const QString &Text) const;
  // "<type name> <number>" as the load errors name a document.
  QString LoadName() const;

  int32_t FRodzaj = 0;
  QString FKSeFEnv;
  QString FNumerKSeF;
  int32_t FStatusCode = 0;
  QString FStatusDescription;
  QString FStatusDetails;
  QString FInvoiceRefNum;
  QString FSessionRefNum;
  QString FInvoiceHash;
  QDateTime FInvoicingDate;
  QString FInvoiceLink;
  QString FQRCode1File;
  TDaneFaZaliczkowychList FFakturyZaliczkowe;
};

// 501: the domestic invoice; its pro forma, advance and settlement kinds
// derive from it.
class TDokKSeFFakturaKrajowa : public TDokKSeFBase
{
public:
  TDokKSeFFakturaKrajowa() : TDokKSeFFakturaKrajowa(501) {}
  void SetLangData() override;
  void Assign(const TDokument &Source) override;
  void FillKSeFData() override;
  void ValidateForKSeF() override;
  bool Krajowy() const override { return true; }

protected:
  explicit TDokKSeFFakturaKrajowa(int32_t ADokTyp) : TDokKSeFBase(ADokTyp) {}
};

// 502: intra-EU supply.
class TDokKSeFFakturaWDT : public TDokKSeFBase
{
public:
  TDokKSeFFakturaWDT() : TDokKSeFFakturaWDT(502) {}
  void Assign(const TDokument &Source) override;
  void ValidateForKSeF() override;

protected:
  explicit TDokKSeFFakturaWDT(int32_t ADokTyp) : TDokKSeFBase(ADokTyp) {}
};

// 503: export.
class TDokKSeFFakturaEksport : public TDokKSeFBase
{
public:
  TDokKSeFFakturaEksport() : TDokKSeFFakturaEksport(503) {}
  void Assign(const TDokument &Source) override;
  void ValidateForKSeF() override;

protected:
  explicit TDokKSeFFakturaEksport(int32_t ADokTyp) : TDokKSeFBase(ADokTyp) {}
};

// 504: OSS.
class TDokKSeFFakturaOSS : public TDokKSeFBase
{
public:
  TDokKSeFFakturaOSS() : TDokKSeFFakturaOSS(504) {}
  void Assign(const TDokument &Source) override;
  void ValidateForKSeF() override;

protected:
  explicit TDokKSeFFakturaOSS(int32_t ADokTyp) : TDokKSeFBase(ADokTyp) {}
};

// 505: margin, with its procedure (0 travel agencies, 1 used goods, 2 works
// of art, 3 collector's items and antiques).
class TDokKSeFFakturaMarza : public TDokKSeFBase
{
public:
  // Procedure 1, or the database setting "DefProceduraMarzy".
  TDokKSeFFakturaMarza();
  void SetLangData() override;
  void Assign(const TDokument &Source) override;
  void FillKSeFData() override;
  void WriteData(QString &Body) override;
  void ScanXml(TXmlParser &Parser, qsizetype Start) override;

  int32_t ProceduraMarzy() const { return FProceduraMarzy; }
  void SetProceduraMarzy(int32_t v) { SetNote(FProceduraMarzy, v); }
  // The procedure as a body holds it: any integer, 1 for text that is none.
  static int32_t ProceduraFromBody(const QString &Text);

protected:
  explicit TDokKSeFFakturaMarza(int32_t ADokTyp) : TDokKSeFBase(ADokTyp) {}
  int32_t FProceduraMarzy = 0;
};

// 506: supply outside the territory (ŚUPTK), reverse charge on.
class TDokKSeFFakturaSUPTK : public TDokKSeFBase
{
public:
  TDokKSeFFakturaSUPTK();
  void SetLangData() override;

protected:
  explicit TDokKSeFFakturaSUPTK(int32_t ADokTyp);
};
