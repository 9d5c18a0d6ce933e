#pragma once

#include "core/currency.h"
#include "documents/daneksefdokumentu.h"
#include "documents/storefield.h"
#include "documents/xmlparser.h"

#include <QString>

#include <cstdint>
#include <memory>

class TDokument;

// A party of a document: name, address, country code, tax number and e-mail,
// with the structured identification an e-invoice needs. Setters notify the
// owning document (none when the party has no document).
class TPodmiot
{
public:
  explicit TPodmiot(TDokument *AParent = nullptr) : FParent(AParent) {}
  virtual ~TPodmiot();
  TPodmiot(const TPodmiot &) = delete;
  TPodmiot &operator=(const TPodmiot &) = delete;

  // The child elements of the party.
  virtual void WriteFields(QString &Body) const;
  // The whole element named Tag.
  virtual void WriteData(QString &Body, const QString &Tag) const;
  // Called with the parser on the party's start tag; reads up to the end tag
  // named Tag.
  void ScanXml(TXmlParser &AParser, const QString &Tag);
  virtual bool DiffersFrom(const TPodmiot &Podmiot) const;
  virtual void Assign(const TPodmiot &Source);
  // Derives the e-invoice identification from the tax number and country.
  virtual void FillKSeFSpecificData();
  // Back to a new party's values, without notifying.
  virtual void Reset();

  TDokument *Parent() const { return FParent; }
  void SetParent(TDokument *AParent) { FParent = AParent; }

  const QString &Name() const { return FName; }
  void SetName(const QString &Value);
  const QString &Address() const { return FAddress; }
  void SetAddress(const QString &Value);
  const QString &CountryCode() const { return FCountryCode; }
  // Two or more characters: the first two of the trimmed text, upper case;
  // shorter: empty.
  void SetCountryCode(const QString &Value);
  const QString &NIP() const { return FNIP; }
  void SetNIP(const QString &Value);
  const QString &Email() const { return FEmail; }
  void SetEmail(const QString &Value);

  QString AddressWithCC() const;
  // The first line of the trimmed address, cleaned of control characters and
  // runs of blanks; and all later lines joined the same way.
  QString GetAddressL1() const;
  QString GetAddressL2() const;
  QString NipCountryCode() const;
  QString NipNumber() const;
  // Ten digits, a dash and five digits: an internal identifier.
  bool IsNipIdWewn() const;

  bool HasKSeFData() const { return FKSeF != nullptr; }
  TPodmiotKSeF &EnsureKSeF();
  // The e-invoice data, or null before EnsureKSeF.
  TPodmiotKSeF *KSeF() const { return FKSeF.get(); }

protected:
  void DoChange();
  // One child element read: its name and its text.
  virtual void ReadField(const QString &Name, const QString &Text);
  // The attributes of the party's start tag.
  virtual void ReadAttributes(const TXmlAttrList &Attrs);
  template <class T> void Set(T &field, const T &value)
  {
    if (!StoreField(field, value))
      return;
    DoChange();
  }

  TDokument *FParent = nullptr;
  QString FName;
  QString FAddress;
  QString FNIP;
  QString FEmail;
  QString FCountryCode;
  std::unique_ptr<TPodmiotKSeF> FKSeF;
};

// The seller, with a text printed under it.
class TSprzedawca : public TPodmiot
{
public:
  using TPodmiot::TPodmiot;

  void WriteFields(QString &Body) const override;
  bool DiffersFrom(const TPodmiot &Podmiot) const override;
  void Assign(const TPodmiot &Source) override;

  void Reset() override;

  const QString &InfoText() const { return FInfoText; }
  void SetInfoText(const QString &Value) { Set(FInfoText, Value); }
  bool PrintInfo() const { return FPrintInfo; }
  void SetPrintInfo(bool Value) { Set(FPrintInfo, Value); }

protected:
  void ReadField(const QString &Name, const QString &Text) override;

  QString FInfoText;
  bool FPrintInfo = false;
};

// The buyer: contractor id, discount, payment term and the two e-invoice
// flags (a unit of local government, a member of a VAT group).
class TKontrahent : public TPodmiot
{
public:
  using TPodmiot::TPodmiot;

  void WriteData(QString &Body, const QString &Tag) const override;
  void WriteFields(QString &Body) const override;
  bool DiffersFrom(const TPodmiot &Podmiot) const override;
  void Assign(const TPodmiot &Source) override;

  // The discount in percent that lines without their own take.
  Currency Rabat() const { return FRabat; }
  void SetRabat(Currency Value) { Set(FRabat, Value); }
  int32_t ID() const { return FID; }
  void SetID(int32_t Value) { Set(FID, Value); }
  int32_t AdrId() const { return FAdrId; }
  void SetAdrId(int32_t Value) { Set(FAdrId, Value); }
  int32_t Termin() const { return FTermin; }
  void SetTermin(int32_t Value) { Set(FTermin, Value); }
  bool IsJST() const { return FIsJST; }
  void SetIsJST(bool Value) { Set(FIsJST, Value); }
  bool IsGV() const { return FIsGV; }
  void SetIsGV(bool Value) { Set(FIsGV, Value); }

  // Empties name, address, country code, tax number, discount and id without
  // notifying (a new contractor group of the document).
  void ResetForGroup();
  void Reset() override;

protected:
  void ReadField(const QString &Name, const QString &Text) override;
  void ReadAttributes(const TXmlAttrList &Attrs) override;

  Currency FRabat;
  int32_t FID = -1;
  int32_t FAdrId = 0;
  int32_t FTermin = 0;
  bool FIsJST = false;
  bool FIsGV = false;
};

// The recipient or a further party: its role and share.
class TPodmiot3 : public TKontrahent
{
public:
  using TKontrahent::TKontrahent;

  void WriteFields(QString &Body) const override;
  bool DiffersFrom(const TPodmiot &Podmiot) const override;
  void Assign(const TPodmiot &Source) override;

  void Reset() override;

  TRolaPodmiotu3 Rola() const { return FRola; }
  void SetRola(TRolaPodmiotu3 Value) { Set(FRola, Value); }
  Currency Udzial() const { return FUdzial; }
  void SetUdzial(Currency Value) { Set(FUdzial, Value); }

protected:
  void ReadField(const QString &Name, const QString &Text) override;

  TRolaPodmiotu3 FRola = rp3Brak;
  Currency FUdzial;
};
