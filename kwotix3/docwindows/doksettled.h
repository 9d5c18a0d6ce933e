#pragma once

#include <QList>
#include <QString>

#include <cstdint>
#include <functional>

class TAppDataModule;
class TDbConnection;
class TDokument;

// The advances each stored settlement (701 to 706) deducts, and those a
// settlement's correction (552) deducts beyond the settlement's own, kept in
// table `dokzal` beside the documents, so that asking which advances are
// settled reads no document bodies.
namespace doksettled {

// Writes what a stored document (its id set) deducts, replacing what its id
// had: a settlement's advance entries, those a settlement's correction added;
// any other document none. Runs inside the caller's transaction.
void Record(TDbConnection &Connection, const TDokument &Dok);
// Drops the rows of a document being deleted, inside the caller's
// transaction.
void Remove(TDbConnection &Connection, int DokId);

// Fills the table, just made in a database that already holds documents or
// left unfilled by an opening that ended, from the bodies of its settlements
// and their corrections, replacing what it held (one stored
// without the count of the settlement's own advances gives all it lists). The entries are read from
// the text itself, so a body that no longer loads as a document still gives them; one that cannot
// be read at all is reported to Log by its number and id.
void FillFromBodies(TDbConnection &Connection, const std::function<void(const QString &)> &Log);
// Has the data module fill the table whenever its missing-table step makes it
// or finds it unfilled.
void FillWhenMade(TAppDataModule &App);

// One advance entry of a stored settlement or correction.
struct TEntry
{
  int DokId = -1; // the settlement or correction
  QString DokNumer;
  int ZalId = -1; // the advance or correction, when the entry names it
  QString Numer, NumerKSeF;
};
// The entries of the stored settlements and corrections of a buyer (every
// buyer for KontrId <= 0), the documents in the order issued.
QList<TEntry> Entries(TDbConnection &Connection, int32_t KontrId);

} // namespace doksettled
