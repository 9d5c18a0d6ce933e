/*
 * Judges a row of the documents table by its type number, dates and KSeF fields, and deletes a
 * stored document. The rules keep no state and build on each other: IsKsefInvoiceType feeds
 * IsSendable, which feeds PrintLocked, while NumerKsefColor repeats the same type and date
 * conditions negated, so the two have to change together. DeleteDok is the one function here that
 * writes, and it works inside its own transaction on the connection it is given.
 */
#include "docwindows/doklistrules.h"

#include "core/exception.h"
#include "core/storedmoney.h"
#include "documents/dokksefbase.h"
#include "platform/dbconnection.h"

#include <functional>

namespace doklist {

QColor DokTypeColor(int t)
{
  auto in = [t](int a, int b) { return t >= a && t <= b; };
  QRgb c = 0;
  if (t == 1 || t == 3)
    c = 0xFDD9D2;
  else if (t == 2)
    c = 0xCDF2FF;
  else if (t == 10 || t == 11)
    c = 0xD5F7EE;
  else if (t == 20 || t == 22 || t == 30)
    c = 0xFCFCFB;
  else if (t == 31 || t == 502)
    c = 0xCDD5FF;
  else if (t == 32 || t == 503 || t == 505)
    c = 0xEADFD4;
  else if (t == 34)
    c = 0x9CDDFB;
  else if (t == 35 || t == 504 || t == 506)
    c = 0x77F3D4;
  else if (in(40, 42) || in(601, 606))
    c = 0xFDF8D2;
  else if (t == 50 || t == 60)
    c = 0xD5CDFF;
  else if (t == 220 || in(230, 233) || t == 235 || t == 550)
    c = 0xFDD6F7;
  else if (t == 501)
    c = 0xFAFAF9;
  else if (in(651, 656))
    c = 0xFFCCCC;
  // Zero stands for "no colour of its own", so a type's colour in this chain must not be plain
  // black.
  return c ? QColor(c) : QColor();
}

bool PozostaloOverdue(const QVariant &PozDoZapl, const QVariant &Termin, const QDate &Today)
{
  // A remainder of zero or less ends the test, so an overpaid row is not overdue.
  if (StoredRowMoney(PozDoZapl) <= Currency())
    return false;
  const QDate due = Termin.isNull() ? QDate() : Termin.toDate();
  // The term day itself is still in time: a term of 10 May turns overdue on 11 May.
  return !due.isValid() || Today > due;
}

bool IsKsefInvoiceType(int t)
{
  // By number, 505 passes, while 500 and 603 do not; a new type above 500 counts as an e-invoice
  // unless it is excluded here.
  return t > 500 && !(t >= 601 && t <= 606);
}

bool IsSendable(const TKsefRow &Row, const TKsefSettings &S)
{
  // Without a start day any valid issue date will do; with one, an invoice issued on that very day
  // is included.
  return S.Enable && IsKsefInvoiceType(Row.DokTyp) && Row.DataWyst.isValid() &&
         (!S.ProdStart.isValid() || Row.DataWyst >= S.ProdStart) &&
         Row.InvRef != TDokKSeFBase::PozaKSeFMarker;
}

QColor NumerKsefColor(const TKsefRow &Row, const TKsefSettings &S)
{
  if (!S.Enable || !IsKsefInvoiceType(Row.DokTyp) || !Row.DataWyst.isValid() ||
      (S.ProdStart.isValid() && Row.DataWyst < S.ProdStart))
    return QColor();
  if (Row.InvRef.isEmpty())
    return QColor(0x8855FF);
  if (Row.InvRef != TDokKSeFBase::PozaKSeFMarker && Row.KsefNr.isEmpty())
    return QColor(0x5577FF);
  return QColor();
}

bool PrintLocked(const TKsefRow &Row, const TKsefSettings &S)
{
  return IsSendable(Row, S) && Row.KsefNr.trimmed().isEmpty();
}

bool DeleteRefused(const TKsefRow &Row)
{
  // The settings are not asked, so the refusal holds with KSeF switched off too. A status still at
  // 0 counts as not rejected.
  return Row.DokTyp > 500 && !Row.InvRef.isEmpty() && Row.InvRef != TDokKSeFBase::PozaKSeFMarker &&
         Row.StatusCode < 400;
}

QList<int> PrintModes(const TPrintCopySelection &S)
{
  QList<int> r;
  // SelfCopy wins over Original, and the number of copies is not in the list: SelfCopy with Copies
  // = 3 gives 2, 1.
  if (S.Original || S.SelfCopy)
    r << (S.SelfCopy ? 2 : 0);
  if (S.Copies > 0)
    r << 1;
  return r;
}

bool IsLegacyDokTyp(int t)
{
  return t == 20 || t == 22 || (t >= 30 && t <= 32) || t == 34 || t == 35 || t == 220 ||
         (t >= 230 && t <= 233) || t == 235;
}

bool SimilarEnabled(int ActionTyp, int RowTyp, bool HasRows, bool SprzedVAT)
{
  if (!HasRows || (RowTyp >= 200 && RowTyp <= 300) || (RowTyp >= 550 && RowTyp <= 552))
    return false;
  if (ActionTyp == 0)
    return !IsLegacyDokTyp(RowTyp) && (SprzedVAT || !(RowTyp >= 502 && RowTyp <= 506));
  if (!SprzedVAT)
    return !(ActionTyp == 502 || ActionTyp == 503 || ActionTyp == 504 || ActionTyp == 505 ||
             ActionTyp == 34);
  return true;
}

QString DeletedMeanwhile(int DokId)
{
  return QStringLiteral("Dokument (ID: %1) został usunięty przez innego użytkownika.").arg(DokId);
}

QString ForUpdate(const TDbConnection &c)
{
  // A SQLite writer holds the whole file.
  return c.Dialect() == TSqlDialect::MySQL ? QStringLiteral(" for update") : QString();
}

void DeleteDok(TDbConnection &c, int DokId,
               const std::function<void(const QString &Source, const QString &Text)> &Log,
               const std::function<void()> &BeforeRow, const std::function<void()> &WithRow)
{
  const QString source = QStringLiteral("TfrmDokumenty2/DeleteExecute");
  const TDbParams id{{QStringLiteral("id"), DokId}};
  QStringList lines;
  c.StartTransaction();
  try {
    if (BeforeRow)
      BeforeRow();
    // Raised inside the try block, so whatever BeforeRow changed is rolled back too.
    if (!c.ExecSQLScalar(
              QStringLiteral("select dok_id from dokument where dok_id = :id") + ForUpdate(c), id)
             .isValid())
      throw Exception(DeletedMeanwhile(DokId));
    if (c.ExecSQL(QStringLiteral("delete from dokblob where dok_id = :id"), id) == 0)
      lines << QStringLiteral("Brak pliku dokumentu w bazie - plik nie jest zapisany. ID = %1")
                   .arg(DokId);
    if (WithRow)
      WithRow();
    // A document gone leaves no payments behind.
    c.ExecSQL(QStringLiteral("delete from payment where doc_id = :id"), id);
    c.ExecSQL(QStringLiteral("delete from dokument where dok_id = :id"), id);
    lines << QStringLiteral("Dokument w tabeli usunięty. ID = %1").arg(DokId);
    c.Commit();
  } catch (...) {
    c.Rollback();
    throw;
  }
  // Logged after the commit, so a deletion that was rolled back leaves no entry.
  if (Log)
    for (const QString &l : lines)
      Log(source, l);
}

} // namespace doklist
