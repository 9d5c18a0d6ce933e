#pragma once

#include <QString>

#include <cstdint>

class TDokSprzedazy;

// The result file an outside ordering system waits for: a document opened
// from "invoice_<payment>_<order>.kw3" tells, once issued, under which
// number, date and amount it was issued, in "invoice_<payment>_<order>.json"
// beside the document file.
class TPaymentOrderFile
{
public:
  struct TIds
  {
    int64_t PaymentId = 0;
    int64_t OrderId = 0;
  };
  // The ids a document file's name carries; false when the name does not
  // begin with "invoice_" (any letter case).
  static bool ParseIds(const QString &FileName, TIds &Ids);
  // The result file's path for a document file; empty when none is written.
  static QString ResultFileName(const QString &DokFileName);
  // A JSON string's contents (RFC 8259): backslash, quote and control
  // characters escaped.
  static QString JsonEscape(const QString &Text);
  // The file's whole text (UTF-8 with a byte-order mark, CR LF).
  static QByteArray Content(const TIds &Ids, const QString &Amount, const QString &Number,
                            const QString &IssueDate, bool Success, const QString &Message);
  // Writes the file for an issued document; nothing for a document without a
  // file name or with another name. Raises when the file cannot be written.
  static void Write(TDokSprzedazy &Dok);
};
