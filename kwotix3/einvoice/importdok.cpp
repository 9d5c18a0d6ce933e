/*
 * Reads a dBase table of stored documents and adds to the database those whose GUID isn't there
 * yet. OpenTable checks the fields and lists the undeleted records in FRows; FCurrent is an index
 * into that list, not a physical record number. Import then runs Pass twice inside one
 * transaction, from the current record to the end: first for records whose number agrees with
 * their document, then for the rest. While it runs, log lines collect in FAttemptLines, so that a
 * rerun can discard them, and reach LogLines and the window only when the run is over.
 */
#include "einvoice/importdok.h"

#include "platform/usertext.h"

#include "core/appdatamodule.h"
#include "core/appschema.h"
#include "core/exception.h"
#include "core/helpers.h"
#include "core/storedkeys.h"
#include "core/userfile.h"
#include "documents/doksprzedazy.h"
#include "einvoice/importeddok.h"
#include "platform/dbconnection.h"
#include "platform/dbquery.h"

#include <cmath>
#include <cstring>
#include <utility>

namespace {

// The fields the import reads, with the dBase types that can hold them.
struct TNeeded
{
  // Types lists the accepted field types, one letter each, so "NFOI" allows four of them.
  const char *Name;
  const char *Types;
};
const TNeeded KNeeded[] = {
    {"ID", "I+NFO"}, {"NUMER", "C"}, {"POZDOZAPL", "NFOI"}, {"FILEBLOB", "BM"}, {"GUID", "C"}};

} // namespace

TImportDok::TImportDok(TAppDataModule &App) : FApp(App)
{
}

void TImportDok::AddLogLine(const QString &Line)
{
  if (FRunning) {
    FAttemptLines << Line;
    return;
  }
  LogLines << Line;
  if (OnLogLine)
    OnLogLine(Line);
}

// FRunning has to be cleared first, or AddLogLine would put the lines straight back into the
// buffer instead of showing them.
void TImportDok::ShowAttemptLines()
{
  FRunning = false;
  const QStringList lines = std::exchange(FAttemptLines, {});
  for (const QString &l : lines)
    AddLogLine(l);
}

// The row list and the current index go together with the table, since they mean nothing for
// another file.
void TImportDok::CloseTable()
{
  FTable.Close();
  FRows.clear();
  FCurrent = -1;
}

void TImportDok::OpenTable(const QString &FileName)
{
  CloseTable();
  try {
    FTable.Open(FileName);
    for (const TNeeded &n : KNeeded) {
      const int f = FTable.FieldIndex(QLatin1String(n.Name));
      if (f < 0)
        throw Exception(QStringLiteral("Tabela nie ma pola %1.").arg(QLatin1String(n.Name)));
      const char type = FTable.Fields()[size_t(f)].Type;
      // The zero test comes first because strchr also finds the string's terminating null, so a
      // type of 0 would otherwise pass as accepted.
      if (type == 0 || !std::strchr(n.Types, type))
        throw Exception(QStringLiteral("Pole %1 ma nieprawidłowy typ.").arg(QLatin1String(n.Name)));
    }
    for (int r = 0; r < FTable.RecordCount(); ++r)
      if (!FTable.IsDeleted(r))
        FRows.push_back(r);
  } catch (const std::exception &e) {
    // Closes a table that failed a check halfway, so that a failed open leaves no table, rows or
    // current record behind.
    CloseTable();
    throw Exception(QStringLiteral("Wystąpił błąd podczas otwierania tabeli dokumentów. "
                                   "Prawdopodobnie nieprawidłowy lub uszkodzony plik. Treść "
                                   "błędu:\r\n") +
                    DbErrorText(e));
  }
  FCurrent = FRows.empty() ? -1 : 0;
  AddLogLine(QStringLiteral("Plik ") + FileName + QStringLiteral(" otwarty."));
}

void TImportDok::SetCurrent(int Row)
{
  // An index outside the list clears the current record rather than being moved to the nearest
  // one.
  FCurrent = Row >= 0 && Row < int(FRows.size()) ? Row : -1;
}

// Row is an index into FRows and isn't checked here. The ID is read as a double, as the field may
// be of a floating type, and rounded to the nearest integer.
int TImportDok::RecordId(int Row) const
{
  return int(std::lround(FTable.Value(FRows[size_t(Row)], QStringLiteral("ID")).toDouble()));
}

QString TImportDok::CurrentGuid() const
{
  return HasCurrent() ? FTable.Value(FRows[size_t(FCurrent)], QStringLiteral("GUID")).toString()
                      : QString();
}

QByteArray TImportDok::CurrentBlob() const
{
  const QByteArray blob =
      HasCurrent() ? FTable.Value(FRows[size_t(FCurrent)], QStringLiteral("FILEBLOB")).toByteArray()
                   : QByteArray();
  // Both a missing current record and a null field end here; a blob that is empty but not null is
  // returned.
  if (blob.isNull())
    throw Exception(QStringLiteral("Nie można otworzyć dokumentu"));
  return blob;
}

void TImportDok::DeleteCurrent()
{
  if (!HasCurrent())
    return;
  FTable.SetDeleted(FRows[size_t(FCurrent)], true);
  // The next record moves into the same index and becomes current. With rows 0, 2, 5 and index 2,
  // the list becomes 0, 2 and the index 1; deleting the only record gives -1.
  FRows.erase(FRows.begin() + FCurrent);
  if (FCurrent >= int(FRows.size()))
    FCurrent = int(FRows.size()) - 1;
}

void TImportDok::Import()
{
  AddLogLine(QStringLiteral("Rozpoczynam importowanie dokumentów do aktualnej bazy danych. "
                            "Ewentualne nieprawidłowości zostaną wyświetlone."));
  if (!HasCurrent())
    throw Exception(QStringLiteral("Tabela dokumentów nie ma bieżącej pozycji."));
  TDbConnection &c = FApp.Connection();
  // Pass moves FCurrent as it goes, so the starting index is kept for every attempt to return to.
  const int start = FCurrent;
  // An attempt's lines are shown once it is over: a rerun starts afresh,
  // and the lines of one that failed stay.
  FRunning = true;
  try {
    RunImportTransaction(
        c,
        [&] {
          FAttemptLines.clear();
          FCurrent = start;
          // Remembered before the strict pass, which leaves FCurrent on the last record; the
          // search below uses it to find where the normal pass begins, taking the first row with
          // this ID.
          const int id = RecordId(FCurrent);
          Pass(true, FCurrent);
          int from = -1;
          for (int r = 0; r < int(FRows.size()) && from < 0; ++r)
            if (RecordId(r) == id)
              from = r;
          if (from < 0)
            throw Exception(QStringLiteral("Nie znaleziono pozycji o ID %1.").arg(id));
          FCurrent = from;
          Pass(false, from);
          // Still inside the transaction, so an error raised while writing the log counts as an
          // error of the attempt.
          SaveLog();
        },
        OnRetry);
  } catch (...) {
    ShowAttemptLines();
    throw;
  }
  ShowAttemptLines();
}

// Strict stores only documents whose number equals the table's NUMER; the normal pass also takes
// the others, under the document's own number. Say a record has 5 and its document 6: the first
// pass logs a skip, the second adds it as 6. Since the agreeing records go first, they win when
// two records share a GUID. A record that can't be read is logged in both passes.
void TImportDok::Pass(bool Strict, int From)
{
  TDbConnection &c = FApp.Connection();
  for (int r = From; r < int(FRows.size()); ++r) {
    FCurrent = r;
    const int rec = FRows[size_t(r)];
    QString line;
    bool dropped = false;
    // A record that cannot be read is logged like one whose document cannot.
    try {
      const QString numer = ColumnText(FTable.Value(rec, QStringLiteral("NUMER")).toString());
      line = QString::number(RecordId(r)) + QStringLiteral(": Dokument  [") + numer +
             QStringLiteral("]: ");
      DokLoader.OpenFromStream(FTable.Value(rec, QStringLiteral("FILEBLOB")).toByteArray());
      TDokument *dok = DokLoader.Dok();
      CleanImportedTexts(*dok);
      line = QString::number(RecordId(r)) + QStringLiteral(": Dokument ") + dok->Numer() +
             QStringLiteral("  [") + numer + QStringLiteral("]: ");
      // Has to run before the lookup: a document without a GUID gets one here, and the search then
      // uses it. The result tells the two cases apart in the log.
      const bool guidGiven = FillImportGuid(*dok);
      // In any letter case, as the key on the column compares on MariaDB.
      const bool found = StoredDokNumberByGuid(c, dok->GUID()).has_value();
      const bool otherNumber = dok->Numer() != numer;
      if (found) {
        line += QStringLiteral(" Dokument o takim GUID już jest w bazie. Pomijam.");
        if (otherNumber)
          line += QStringLiteral(" Inny numer: ") + dok->Numer();
        else if (guidGiven && Strict)
          // Without a GUID of its own it is found by what identifies it:
          // named once, the normal pass finds it again.
          line += QStringLiteral(" Dokument bez GUID, rozpoznany po GUID ") + dok->GUID() +
                  QStringLiteral(" wyznaczonym z jego danych.");
        else
          dropped = true;
      } else if (Strict && otherNumber) {
        line += QStringLiteral(" Inny numer. Pomijam.");
      } else {
        // KontrId is filled only for a sales document whose buyer has an ID of zero or more;
        // otherwise the row keeps its default.
        TImportedDokRow row;
        if (auto *s = dynamic_cast<TDokSprzedazy *>(dok)) {
          if (s->Nabywca().ID() >= 0)
            row.KontrId = s->Nabywca().ID();
        }
        // The table's remainder where its number agrees; an empty one says
        // nothing, and the document's own stands.
        if (!otherNumber)
          row.PozDoZapl = TableRemainder(FTable.Value(rec, QStringLiteral("POZDOZAPL")));
        InsertImportedDok(c, &FApp, DokLoader, row, false);
        const QString note = ImportedDokNote(*dok, guidGiven);
        if (otherNumber)
          line += QStringLiteral(" Inny numer. Dodano jako: ") + dok->Numer() + note;
        else if (!note.isEmpty())
          line += note;
        else
          dropped = true;
      }
    } catch (const std::exception &e) {
      // A lock conflict must leave the loop so that the whole transaction can be run again. Other
      // errors are added to this record's line and the pass goes on with the next record.
      if (IsLockConflictError(c, e))
        throw;
      line += DbErrorText(e);
      dropped = false;
    }
    // Records with nothing to report stay out of the log: those stored under their own number
    // without a note, and those found again with the same number.
    if (!dropped)
      AddLogLine(line);
  }
}

// Writes the earlier lines and the running attempt's together, because at this point the latter
// haven't reached LogLines yet. Without a file name nothing is written.
void TImportDok::SaveLog()
{
  if (LogFileName.isEmpty())
    return;
  // Plain text in the system's ANSI code page, as older programs read it.
  SaveUserFile(LogFileName,
               EncodeInCodePage((LogLines + FAttemptLines).join(QStringLiteral("\r\n")) +
                                QStringLiteral("\r\n")));
}
