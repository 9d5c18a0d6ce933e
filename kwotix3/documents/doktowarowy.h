#pragma once

#include "documents/dokument.h"
#include "documents/podmiot.h"
#include "documents/storefield.h"
#include "documents/towary.h"

#include <memory>
#include <utility>
#include <vector>

// A document with lines: the line list, the currency with its rate, table
// and date, the gross-price and VAT-as-sum modes, its part of the body and
// the template values of the currency and the current line (T_*).
class TDokTowarowy : public TDokument
{
public:
  explicit TDokTowarowy(int32_t ADokTyp);
  ~TDokTowarowy() override;

  void Clear() override;
  void Assign(const TDokument &Source) override;
  void WriteData(QString &Body) override;
  void ScanXml(TXmlParser &Parser, qsizetype Start) override;
  QString GetValue(const QString &VarName) override;

  // The note printed under a line whose price was converted from another
  // currency; puts the document currency's format in force.
  QString GetPrevWalutaInfo(const TTowar &t, int Jezyk);
  virtual bool ZawieraTowaryZMagazynu() const { return false; }
  // The document shows złoty amounts beside its own.
  bool IsCurrencyConvertOn() const { return IsCurrencyConvertOnFor(Kurs()); }
  // The same for a list with its own rate (a correction's before-list).
  bool IsCurrencyConvertOnFor(Currency ListKurs) const;

  // What the values of a list's lines (LineValueOf, the T_ names and a
  // correction's TB_ names) read besides the line, its place in the list and
  // the formats in force: an unchanged line gives the same values under an
  // equal state. Not Known while the lines show złoty amounts beside their
  // own (other currencies' formats come in). Kept beside LineValueOf: a new
  // input of the one is an input of the other.
  struct TLineValuesState
  {
    bool Known = false;
    bool OdCenBrutto = false;
    QString Waluta;
    int32_t Jezyk = 0, PrintMode = 0, TypRabatu = 0;
    Currency NabywcaRabat;
    std::vector<std::pair<Currency, QString>> RateNames; // the lines' rates as printed
    bool operator==(const TLineValuesState &) const = default;
  };
  TLineValuesState LineValuesState(const TTowary &List) const;
  // Whether a line's values read only the line and that state: not the note
  // of a price converted from another currency, which uses its format.
  static bool LineValuesOwn(const TTowar &t);

  TTowary &Towary() { return *FTowary; }
  const TTowary &Towary() const { return *FTowary; }
  bool OdCenBrutto() const { return FOdCenBrutto; }
  void SetOdCenBrutto(bool Value);
  bool PodatekJakoSuma() const { return FPodatekJakoSuma; }
  void SetPodatekJakoSuma(bool Value);
  const QString &Waluta() const { return FWaluta; }
  void SetWaluta(const QString &Value);
  Currency Kurs() const { return FTowary->Kurs(); }
  void SetKurs(Currency Value) { FTowary->SetKurs(Value); }
  const QString &TabelaWalut() const { return FTowary->TabelaWalut(); }
  void SetTabelaWalut(const QString &Value) { FTowary->SetTabelaWalut(Value); }
  const QDate &DataWaluty() const { return FTowary->DataWaluty(); }
  void SetDataWaluty(const QDate &Value) { FTowary->SetDataWaluty(Value); }

protected:
  // A value of the current line of a list (names "T_..."), with that list's
  // rate; OwnRabat prints the line's own discount, not the one in effect.
  // Empty for an unknown name.
  QString LineValueOf(TTowary &List, const QString &VarName, bool OwnRabat);
  // Formats an amount of the document currency and, under the złoty format,
  // its złoty form; the document currency's format is put back.
  QString WithPLN(const QString &own, Currency pln, bool twoDecimals, bool plnSymbol);

  std::unique_ptr<TTowary> FTowary;
  bool FOdCenBrutto = false;
  bool FPodatekJakoSuma = false;
  QString FWaluta = QStringLiteral("PLN");
};

// The warehouse a warehouse document refers to.
class TMagazyn
{
public:
  explicit TMagazyn(TDokument *AParent = nullptr) : FParent(AParent) {}
  // Copies without notifying.
  void Assign(const TMagazyn &Source);

  const QString &Name() const { return FName; }
  void SetName(const QString &v) { Set(FName, v); }
  int32_t ID() const { return FID; }
  void SetID(int32_t v) { Set(FID, v); }
  const QString &Address() const { return FAddress; }
  void SetAddress(const QString &v) { Set(FAddress, v); }
  const QString &Symbol() const { return FSymbol; }
  void SetSymbol(const QString &v) { Set(FSymbol, v); }

private:
  void DoChange();
  template <class T> void Set(T &field, const T &value)
  {
    if (!StoreField(field, value))
      return;
    DoChange();
  }
  TDokument *FParent;
  QString FName;
  int32_t FID = 0;
  QString FAddress;
  QString FSymbol;
};

// The in-memory header of a warehouse document (code 100), built and stored
// by the warehouse module; no body part of its own.
class TDokMagazynowy : public TDokTowarowy
{
public:
  TDokMagazynowy();

  void Clear() override;
  // From a sales document: its caption and id as the confirming document,
  // its buyer, dates and texts, and only the lines of this warehouse; from a
  // warehouse document: its contractor, warehouse and texts.
  void Assign(const TDokument &Source) override;
  QString AddressWithCC(const TPodmiot &p) const;

  const QDate &DataWyst() const { return FDataWyst; }
  void SetDataWyst(const QDate &v) { Set(FDataWyst, v); }
  const QString &MiejsceWyst() const { return FMiejsceWyst; }
  void SetMiejsceWyst(const QString &v) { Set(FMiejsceWyst, v); }
  const QDate &DataCzynnosci() const { return FDataCzynnosci; }
  void SetDataCzynnosci(const QDate &v) { Set(FDataCzynnosci, v); }
  TKontrahent &Kontrahent() { return FKontrahent; }
  TSprzedawca &Wystawca() { return FWystawca; }
  TMagazyn &Magazyn() { return FMagazyn; }
  const QString &NumerZamow() const { return FNumerZamow; }
  void SetNumerZamow(const QString &v) { Set(FNumerZamow, v); }
  const QString &Odebral() const { return FOdebral; }
  void SetOdebral(const QString &v) { Set(FOdebral, v); }
  const QString &Wystawil() const { return FWystawil; }
  void SetWystawil(const QString &v) { Set(FWystawil, v); }
  const QString &Uwagi() const { return FUwagi; }
  void SetUwagi(const QString &v) { Set(FUwagi, v); }
  int32_t MagDokTyp() const { return FMagDokTyp; }
  void SetMagDokTyp(int32_t v) { Set(FMagDokTyp, v); }
  const QString &DokumentPotw() const { return FDokumentPotw; }
  void SetDokumentPotw(const QString &v) { Set(FDokumentPotw, v); }
  int32_t DokumentPotwID() const { return FDokumentPotwID; }
  void SetDokumentPotwID(int32_t v) { Set(FDokumentPotwID, v); }

private:
  template <class T> void Set(T &field, const T &value)
  {
    if (!StoreField(field, value))
      return;
    DoChange();
  }
  QDate FDataWyst;
  QString FMiejsceWyst;
  QDate FDataCzynnosci;
  TKontrahent FKontrahent;
  TSprzedawca FWystawca;
  QString FNumerZamow;
  QString FOdebral;
  QString FWystawil;
  QString FUwagi;
  TMagazyn FMagazyn;
  int32_t FMagDokTyp = 0;
  QString FDokumentPotw;
  int32_t FDokumentPotwID = 0;
};
