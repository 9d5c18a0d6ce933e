#pragma once

#include <QByteArray>
#include <QString>

class TDokSprzedazy;

// The data file of the outside program that prints bank transfer and
// deposit forms (".bnk"): the amount due, both parties and the transfer
// title as little-endian fields with counted UTF-16 texts.
class TBlankietFile
{
public:
  // The whole file for a document.
  static QByteArray Content(TDokSprzedazy &Dok);
  // A free name in the per-user temporary folder made from the document's
  // number and a four-digit counter.
  static QString FileName(const TDokSprzedazy &Dok);
  // Writes the file; raises with the file name when it cannot be created or
  // written (a partly written file stays).
  static void Save(TDokSprzedazy &Dok, const QString &FileName);
};
