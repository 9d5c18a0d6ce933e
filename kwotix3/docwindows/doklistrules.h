#pragma once

#include <QColor>
#include <QDate>
#include <QList>
#include <QString>
#include <QVariant>

#include <functional>

class TDbConnection;

// Rules of the documents table that hold without its window: colours,
// deleting, the KSeF print lock, print marks and similar documents.
namespace doklist {

// What the user is told of a stored document gone while a window or dialog
// held it: another user deleted it.
QString DeletedMeanwhile(int DokId);

// The background of a row by its document type; invalid when the type has none.
QColor DokTypeColor(int DokTyp);

// "Pozostało" shows red: something left to pay and the term passed (a row
// without a term counts as overdue).
bool PozostaloOverdue(const QVariant &PozDoZapl, const QVariant &Termin, const QDate &Today);

// What KSeF knows of a row, and the settings that decide what is sent.
struct TKsefRow
{
  int DokTyp = 0;
  QDate DataWyst;
  QString InvRef, KsefNr;
  int StatusCode = 0;
};
struct TKsefSettings
{
  bool Enable = false;
  QDate ProdStart; // e-invoices issued from this day on go to KSeF
};

// An e-invoice other than a pro forma.
bool IsKsefInvoiceType(int DokTyp);
// Sent to KSeF: KSeF on, an e-invoice issued on or after the start, not kept
// outside KSeF.
bool IsSendable(const TKsefRow &Row, const TKsefSettings &S);
// The "Numer" cell's mark: #8855FF not sent, #5577FF sent without a KSeF
// number yet; invalid otherwise.
QColor NumerKsefColor(const TKsefRow &Row, const TKsefSettings &S);
// A sendable invoice prints only once it has its KSeF number.
bool PrintLocked(const TKsefRow &Row, const TKsefSettings &S);
// Sent to KSeF and not rejected: it stays.
bool DeleteRefused(const TKsefRow &Row);

// The print marks of one print choice, one printing each: 0 original,
// 1 copy, 2 both on carbonless paper.
struct TPrintCopySelection
{
  bool Original = true;
  bool SelfCopy = false;
  int Copies = 1;
  QString Pages;
};
QList<int> PrintModes(const TPrintCopySelection &S);

// The types older than the e-invoices that "Ten sam typ" does not make again.
bool IsLegacyDokTyp(int DokTyp);
// Whether a similar-document action is enabled for the current row;
// ActionTyp 0 is "Ten sam typ", else the type the action makes (1 for
// "Kosztorys").
bool SimilarEnabled(int ActionTyp, int RowTyp, bool HasRows, bool SprzedVAT);

// The order in which every transaction takes a stored document's rows:
// goods first (by id), then its `dokument` row, then the rows that hang on
// it (`dokblob`, `dokmag`, `dokzal`, `payment`). Two users saving and
// deleting one document then wait for each other instead of deadlocking.
// Appended to a select of a `dokument` row that is to be written in this
// transaction: the row is locked (and read as it stands now) at once.
QString ForUpdate(const TDbConnection &Connection);

// Deletes a stored document with its blob and payments in one transaction,
// in which BeforeRow runs first (before the document's row is locked: the
// goods) and WithRow once the `dokument` row is locked (the other rows that
// hang on it); raises on failure after the rollback.
void DeleteDok(TDbConnection &Connection, int DokId,
               const std::function<void(const QString &Source, const QString &Text)> &Log,
               const std::function<void()> &BeforeRow = {},
               const std::function<void()> &WithRow = {});

} // namespace doklist
