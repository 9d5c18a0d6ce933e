#pragma once

#include "core/currency.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <memory>

class TDokLoader;
class TDokSprzedazy;
class TDokument;

// The laboratory billing file of a dental laboratory's invoice for German
// dental practices: one XML file a document.
class TKzbvExport
{
public:
  // What the export dialog shows and the user may correct.
  struct TParams
  {
    QString FileName;
    QString LaborID;
    QString Region; // an entry of Regions()
    QString CenaNEM, WartoscNEM;
    QString NumerZlecenia;
  };

  static const QStringList &Regions();
  // The values a document gives: file name, Labor-ID, order number and the
  // two NEM values found in its remarks ("0" when none).
  static TParams Preset(const TDokSprzedazy &Dok);
  // The trimmed text after Phrase (any letter case) and the one character
  // behind it; empty when Text does not hold Phrase.
  static QString TextAfter(const QString &Text, const QString &Phrase);
  // The same cut at the first character that is not a blank, a comma or a
  // digit.
  static QString NumberAfter(const QString &Text, const QString &Phrase);

  // A copy of the document for the export alone.
  static std::unique_ptr<TDokLoader> Copy(TDokument &Dok);
  // Every line priced net at one rate (a gross-priced line keeps its net
  // price).
  static void ForceRate(TDokSprzedazy &Dok, Currency Stawka);

  // The file's text (UTF-8 without byte-order mark, CR LF), written with the
  // currency format in force.
  static QByteArray Content(TDokSprzedazy &Dok, const TParams &P);
  // Writes the text into the folder (made when missing) under the trimmed
  // file name, replacing a file there; raises when it was not written.
  static QString Write(const QString &Folder, const QString &FileName, const QByteArray &Text);
};
