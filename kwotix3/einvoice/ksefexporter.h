#pragma once

#include "core/currency.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

class QIODevice;
class TDokument;
class TDokSprzedazy;
class TDokKSeFBase;
class TPodmiot;
class TTowar;
class TTowary;

// The element names that take one VAT rate's net amount, VAT and VAT in
// złoty; empty: the rate has no such element.
struct TVatFieldInfo
{
  QString NettoField;
  QString VatField;
  QString VatPLNField;
};

// Writes an e-invoice document as FA(3) XML. Numbers are formed from the
// exact money values, never through the locale. A build either completes or
// raises; a file is replaced only by a complete document.
class TKsefExporter
{
public:
  TKsefExporter() = default;

  // Builds and writes at the stream's position; no stream: nothing.
  void ExportToKsef(QIODevice *Stream, TDokument &ADokument);
  // Builds, then replaces the file atomically; an empty name: false, nothing
  // built.
  bool ExportToKsef(const QString &FileName, TDokument &ADokument);
  // The XML of the last build (also of a failed one, never saved).
  const QByteArray &Xml() const { return FXML; }

  const QString &SchemaFileName() const { return FSchemaFileName; }
  void SetSchemaFileName(const QString &v) { FSchemaFileName = v; }

  // The messages of the FA(3) schema check of an XML text against the
  // shipped schema (offline); empty when it is valid.
  static QStringList SchemaErrors(const QByteArray &Xml);

private:
  void BuildXml(TDokument &ADokument);
  void AddNaglowek();
  void AddPodmioty();
  void AddPodmiot(const QString &Name, const TPodmiot &P, const QString &IDNabywcy, bool Buyer,
                  const QString &What);
  void AddPodmiot1K();
  void AddPodmiot2K();
  void AddFa();
  TVatFieldInfo GetVatFields(Currency Stawka) const;
  void AddKwotyStawek();
  // Refuses an advance deducted at a rate the settlement's kind cannot state.
  void CheckZaliczkiStawki() const;
  void AddDodatkowyOpis();
  void AddFakturyZaliczkowe();
  void AddWarunkiTransakcji();
  void AddFaWiersze();
  void AddZamowienie();
  // Every line of a list, each in its own element, numbered from 1.
  void AddWiersze(const char *Element, const TTowary &List, bool Zam, bool Przed, int32_t TypOSS);
  void AddWiersz(const TTowar &T, const TTowary &List, bool Zam, bool Przed, int32_t TypOSS,
                 int Nr);
  void AddPlatnosc();
  void AddStopka();
  static QString GetGTU(const TTowar &T);

  // Writing.
  void Open(const char *Name);
  void Close(const char *Name);
  void Leaf(const char *Name, const QString &Text);
  void Leaf(const QString &Name, const QString &Text);

  QString FOut;
  QByteArray FXML;
  TDokSprzedazy *FDokument = nullptr;
  TDokKSeFBase *FKsef = nullptr;
  QString FSchemaFileName;
};

// The one instance the program uses.
TKsefExporter &KsefExporter();

// Number forms of FA(3), independent of the locale.
namespace kwfa3 {
// Rounded half away from zero to 0.01: 1234.50, -12.30, 0.00.
QString Amount(Currency c);
// Four decimals with trailing zeros dropped down to two: 12.50, 0.1234.
QString UnitPrice(Currency c);
// Exactly four decimals: 4.2500.
QString Rate4(Currency c);
// Up to 15 significant digits and at most 6 decimals, never in exponent
// form: 1, 2.5, 0.000001.
QString Quantity(double v);
} // namespace kwfa3
