/*
 * Keeps a row in `dokzal` for the advances that settlements and their corrections deduct, and
 * reads them back joined to the documents. Two routes lead to the same insert: Record takes the
 * entries from a loaded document, while FillFromBodies scans the stored bodies. Both delete before
 * they insert, so either can be repeated. For a correction both leave out the leading entries that
 * belong to the settlement it corrects.
 */
#include "docwindows/doksettled.h"

#include "core/appdatamodule.h"
#include "core/exception.h"
#include "documents/dokksefbase.h"
#include "documents/dokksefkorekta.h"
#include "documents/xmlparser.h"
#include "docwindows/dokloader.h"
#include "platform/dbconnection.h"
#include "platform/dbquery.h"

#include <QSet>

#include <algorithm>
#include <optional>

namespace doksettled {

namespace {

const QString KTable = QStringLiteral("dokzal");

// The documents that deduct advances: settlements, and their corrections
// (a correction may deduct further advances).
bool DeductsZaliczki(int32_t Typ)
{
  return (Typ >= 701 && Typ <= 706) || Typ == 552;
}

// The same in a statement over dokument d.
const QString KDeductsZaliczki =
    QStringLiteral("((d.dok_typ >= 701 and d.dok_typ <= 706) or d.dok_typ = 552)");

QVariant TextOrNull(const QString &s)
{
  return s.isEmpty() ? QVariant() : QVariant(s);
}

// The query must already hold KInsert and is bound anew for each row. An id of 0 or less goes in
// as NULL, which Entries gives back as -1.
void Insert(TDbQuery &q, int DokId, int ZalId, const QString &Numer, const QString &NumerKSeF)
{
  q.Bind(QStringLiteral("d"), DokId);
  q.Bind(QStringLiteral("z"), ZalId > 0 ? QVariant(ZalId) : QVariant());
  q.Bind(QStringLiteral("n"), TextOrNull(Numer));
  q.Bind(QStringLiteral("k"), TextOrNull(NumerKSeF));
  q.Execute();
}

const QString KInsert =
    QStringLiteral("insert into dokzal (dok_id, zal_id, numer, ksef_nr) values (:d, :z, :n, :k)");

// The advance entries of a body that the document deducts itself, read by
// their names alone: what stands in an entry's amount does not matter here.
// A settlement's correction deducts those after the settlement's own.
QList<TEntry> EntriesOfBody(const QByteArray &Xml, bool Korekta)
{
  TXmlParser p;
  p.LoadFromBuffer(Xml);
  QList<TEntry> out;
  std::optional<QString> count;
  QString name;
  // `name` holds the tag opened last, so that a content part can be told by it; an end tag clears
  // it, and text between elements then matches nothing.
  while (p.Scan()) {
    switch (p.CurPartType) {
    case TXmlPartType::ptStartTag:
    case TXmlPartType::ptEmptyTag:
      name = p.CurName;
      if (name == FakturaZaliczkowaTag && p.CurPartType == TXmlPartType::ptStartTag) {
        TDaneFaZaliczkowej z;
        // The entry is read on from the same parser, which moves past the tag remembered here, so
        // the name is dropped afterwards.
        z.ScanNazwy(p, FakturaZaliczkowaTag);
        out.append({-1, {}, z.ID, z.NrFaZaliczkowej, z.NrKSeFFaZaliczkowej});
        name.clear();
      }
      break;
    case TXmlPartType::ptContent:
    case TXmlPartType::ptCData:
      if (Korekta && name == TDokKSeFKorektaRoz::ZaliczkiRozliczeniaTag)
        count = p.CurContent;
      break;
    case TXmlPartType::ptEndTag:
      name.clear();
      break;
    default:
      break;
    }
  }
  // A count that does not read (the document does not load) tells
  // nothing: every entry is given, as by a body without it.
  int own = 0;
  if (count) {
    try {
      own = TDokKSeFKorektaRoz::ZaliczkiRozliczeniaZTekstu(*count, int(out.size()));
    } catch (const EConvertError &) {
      own = 0;
    }
  }
  // With five entries listed and a count of 3, mid(3) leaves the last two, those the correction
  // added. With a count of 0 the whole list is returned.
  return out.mid(own);
}

void InsertEntries(TDbQuery &q, int DokId, const QList<TEntry> &Entries)
{
  // One row an advance a document names; entries of older bodies name none.
  QSet<int> ids;
  for (const TEntry &e : Entries) {
    // A repeated id is skipped, while entries without an id are all inserted, since nothing here
    // tells two of them apart.
    if (e.ZalId > 0 && ids.contains(e.ZalId))
      continue;
    if (e.ZalId > 0)
      ids.insert(e.ZalId);
    Insert(q, DokId, e.ZalId, e.Numer, e.NumerKSeF);
  }
}

} // namespace

void Record(TDbConnection &Connection, const TDokument &Dok)
{
  // Done before the type is looked at, so a document that deducts nothing also loses rows left
  // under its id.
  Remove(Connection, Dok.ID());
  const auto *k = dynamic_cast<const TDokKSeFBase *>(&Dok);
  if (!k || !DeductsZaliczki(Dok.DokTyp()))
    return;
  const auto *kr = dynamic_cast<const TDokKSeFKorektaRoz *>(&Dok);
  const TDaneFaZaliczkowychList &list = k->FakturyZaliczkowe();
  QList<TEntry> entries;
  // A settlement starts at its first entry, a correction at the first one of its own.
  for (int i = kr ? kr->PierwszaZaliczkaKorekty() : 0; i < list.Count(); ++i) {
    const TDaneFaZaliczkowej &z = list.GetItem(i);
    entries.append({-1, {}, z.ID, z.NrFaZaliczkowej, z.NrKSeFFaZaliczkowej});
  }
  TDbQuery q(&Connection);
  q.SetSQL(KInsert);
  InsertEntries(q, Dok.ID(), entries);
}

void Remove(TDbConnection &Connection, int DokId)
{
  Connection.ExecSQL(QStringLiteral("delete from dokzal where dok_id = :d"),
                     {{QStringLiteral("d"), DokId}});
}

void FillFromBodies(TDbConnection &Connection, const std::function<void(const QString &)> &Log)
{
  // Every body is read again: rows a program wrote meanwhile are among them.
  Connection.ExecSQL(QStringLiteral("delete from dokzal"));
  // The left join keeps documents without a body in the result, so that they reach the loop and
  // are reported instead of being passed over.
  TDbQuery q(&Connection);
  q.SetSQL(QStringLiteral("select d.dok_id, d.numer, b.fileblob, d.dok_typ from dokument d left "
                          "join dokblob b on b.dok_id = d.dok_id where ") +
           KDeductsZaliczki + QStringLiteral(" order by d.dok_id"));
  TDbQuery ins(&Connection);
  ins.SetSQL(KInsert);
  for (q.Open(); !q.Eof(); q.Next()) {
    const int id = int(q.AsInteger(0));
    QList<TEntry> entries;
    // One unreadable body is logged and the loop goes on. The entries are collected before the
    // first insert, so such a body leaves no partial rows; an error of the insert itself is
    // outside this block and ends the fill.
    try {
      const QByteArray blob = q.AsBytes(2);
      if (blob.isEmpty())
        throw Exception(QStringLiteral("brak treści dokumentu"));
      entries = EntriesOfBody(TDokLoader::ZlibInflate(blob), q.AsInteger(3) == 552);
    } catch (const std::exception &e) {
      if (Log)
        Log(QStringLiteral("Nie odczytano zaliczek rozliczanych dokumentem %1 (ID = %2): %3. "
                           "Zaliczki te mogą być proponowane do rozliczenia ponownie.")
                .arg(q.AsString(1), QString::number(id), TDokument::ErrorText(e)));
      continue;
    }
    InsertEntries(ins, id, entries);
  }
  q.Close();
}

void FillWhenMade(TAppDataModule &App)
{
  // The stored function keeps this pointer, so App must still exist whenever the fill runs.
  TAppDataModule *app = &App;
  App.SetTableFill(KTable, [app](TDbConnection &c) {
    FillFromBodies(
        c, [app](const QString &text) { app->LogInfo(QStringLiteral("doksettled"), text); });
  });
}

QList<TEntry> Entries(TDbConnection &Connection, int32_t KontrId)
{
  TDbQuery q(&Connection);
  q.SetSQL(QStringLiteral("select z.dok_id, d.numer, coalesce(z.zal_id, -1), z.numer, z.ksef_nr "
                          "from dokzal z "
                          "join dokument d on d.dok_id = z.dok_id where ") +
           KDeductsZaliczki +
           (KontrId > 0 ? QStringLiteral(" and d.kontr_id = :kontr") : QString()) +
           QStringLiteral(" order by d.datawyst, d.dok_id"));
  // The parameter stands in the statement under this same condition; the two tests must stay
  // alike.
  if (KontrId > 0)
    q.Bind(QStringLiteral("kontr"), KontrId);
  QList<TEntry> out;
  for (q.Open(); !q.Eof(); q.Next())
    out.append(
        {int(q.AsInteger(0)), q.AsString(1), int(q.AsInteger(2)), q.AsString(3), q.AsString(4)});
  q.Close();
  return out;
}

} // namespace doksettled
