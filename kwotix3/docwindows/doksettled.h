#pragma once

#include <QList>
#include <QString>

#include <cstdint>
#include <functional>

class TAppDataModule;
class TDbConnection;
class TDokument;

// The advances each stored settlement (701 to 706) deducts, kept in table
// `dokzal` beside the documents, so that asking which advances are settled
// reads no document bodies.
namespace doksettled {

// Writes what a stored document (its id set) deducts, replacing what its id
// had: a settlement's advance entries; any other document none. Runs inside
// the caller's transaction.
void Record(TDbConnection &Connection, const TDokument &Dok);
// Drops the rows of a document being deleted, inside the caller's
// transaction.
void Remove(TDbConnection &Connection, int DokId);

// Fills the table, just made in a database that already holds documents,
// from the bodies of its settlements. The entries are read from the text
// itself, so a body that no longer loads as a document still gives them; one
// that cannot be read at all is reported to Log by its number and id.
void FillFromBodies(TDbConnection &Connection, const std::function<void(const QString &)> &Log);
// Has the data module fill the table whenever its missing-table step makes it.
void FillWhenMade(TAppDataModule &App);

// One advance entry of a stored settlement.
struct TEntry
{
  int DokId = -1; // the settlement
  QString DokNumer;
  int ZalId = -1; // the advance or correction, when the entry names it
  QString Numer, NumerKSeF;
};
// The entries of the stored settlements of a buyer (every buyer for
// KontrId <= 0), the settlements in the order issued.
QList<TEntry> Entries(TDbConnection &Connection, int32_t KontrId);

} // namespace doksettled
