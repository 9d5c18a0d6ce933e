/*
 * Works out which correction, settlement or similar document can be made from a given one, and
 * which advances stored settlements already deduct. The type functions map document type numbers
 * by ranges and give 0 for none; KorektaEnabled and RozliczenieEnabled also ask whether the
 * document is issued and numbered. SettledBy and TakeOverStoredZaliczki first reduce a source to
 * the key of its advance with ZaliczkaOf, then look for that key among the settled entries or the
 * stored documents.
 */
#include "docwindows/dokderive.h"

#include "documents/dokksefbase.h"
#include "documents/dokksefkorekta.h"
#include "documents/dokksefproforma.h"
#include "documents/doktypes.h"
#include "docwindows/doklistrules.h"
#include "docwindows/doksettled.h"
#include "docwindows/dokstore.h"
#include "platform/dbquery.h"

#include <QSet>

namespace dokderive {

namespace {

bool In(int32_t t, int32_t from, int32_t to)
{
  return t >= from && t <= to;
}

// Issued, and when it goes to KSeF, numbered there.
bool IssuedAndNumbered(const TDokument &d)
{
  if (!d.Wystawiony())
    return false;
  // A document outside the TDokKSeFBase family has no KSeF number to wait for, so being issued is
  // enough.
  const auto *k = dynamic_cast<const TDokKSeFBase *>(&d);
  return !k || !k->IsFakturaKsef() || !k->NumerKSeF().isEmpty();
}

// The advance a source is or corrects.
struct TZaliczkaKey
{
  int32_t Typ = 0;
  QString Numer, NumerKSeF;
  int32_t KontrId = -1;
};

// A correction of type 551 yields the document it corrects, an advance (651 to 656) yields itself,
// and anything else leaves the numbers empty, which the callers take as nothing to look for.
TZaliczkaKey ZaliczkaOf(const TDokument &Source)
{
  TZaliczkaKey z;
  if (const auto *k = dynamic_cast<const TDokKSeFKorekta *>(&Source); k && Source.DokTyp() == 551) {
    // Assigning the list also sets KontrId back to -1, so the buyer has to be filled in after
    // this.
    z = {k->DotyczyDokTyp(), k->DotyczyNr(), k->DotyczyKodKSeF()};
  } else if (const auto *e = dynamic_cast<const TDokKSeFBase *>(&Source);
             e && In(Source.DokTyp(), 651, 656)) {
    z = {e->DokTyp(), e->Numer(), e->NumerKSeF()};
  }
  if (const auto *s = dynamic_cast<const TDokSprzedazy *>(&Source))
    z.KontrId = s->Nabywca().ID();
  return z;
}

// The stored documents of the types (from, to), of the buyer when known, in
// the order issued.
QList<int> StoredIds(TDbConnection &Connection, int32_t From, int32_t To, int32_t KontrId)
{
  TDbQuery q(&Connection);
  q.SetSQL(QStringLiteral("select dok_id from dokument where dok_typ>=:od and dok_typ<=:do") +
           (KontrId > 0 ? QStringLiteral(" and kontr_id=:kontr") : QString()) +
           QStringLiteral(" order by datawyst, dok_id"));
  q.Bind(QStringLiteral("od"), From);
  q.Bind(QStringLiteral("do"), To);
  // Must hang on the same test as the :kontr condition in the text above, or the query and its
  // bindings disagree.
  if (KontrId > 0)
    q.Bind(QStringLiteral("kontr"), KontrId);
  QList<int> ids;
  for (q.Open(); !q.Eof(); q.Next())
    ids << int(q.AsInteger(0));
  q.Close();
  return ids;
}

} // namespace

QString SettledBy(const TDokument &Source, TDbConnection &Connection)
{
  const TZaliczkaKey z = ZaliczkaOf(Source);
  if (z.Numer.isEmpty() && z.NumerKSeF.isEmpty())
    return {};
  // The first entry that matches by either number wins. Empty numbers are not compared, since two
  // documents without a KSeF number would otherwise count as the same.
  for (const doksettled::TEntry &e : doksettled::Entries(Connection, z.KontrId))
    if ((!z.Numer.isEmpty() && e.Numer == z.Numer) ||
        (!z.NumerKSeF.isEmpty() && e.NumerKSeF == z.NumerKSeF))
      return e.DokNumer;
  return {};
}

// Gathers what the entries name, then reads the advance rows once and keeps those that match by
// id, number or KSeF number.
QList<int> SettledZaliczkaIds(TDbConnection &Connection, int32_t KontrId)
{
  QSet<int> ids;
  // Entries that name no row are matched as SettledBy matches them: by the
  // number, else by the KSeF number.
  QSet<QString> numbers, ksefNumbers;
  for (const doksettled::TEntry &e : doksettled::Entries(Connection, KontrId)) {
    // An entry with a row id is matched by that id alone; its numbers stay out of the sets, so
    // they cannot catch another row.
    if (e.ZalId > 0)
      ids.insert(e.ZalId);
    else {
      if (!e.Numer.isEmpty())
        numbers.insert(e.Numer);
      if (!e.NumerKSeF.isEmpty())
        ksefNumbers.insert(e.NumerKSeF);
    }
  }
  QList<int> result;
  // With nothing to match, the document table is not read at all.
  if (ids.isEmpty() && numbers.isEmpty() && ksefNumbers.isEmpty())
    return result;
  TDbQuery q(&Connection);
  q.SetSQL(QStringLiteral("select dok_id, numer, ksef_nr from dokument where ((dok_typ>=651 and "
                          "dok_typ<=656) or dok_typ=551)") +
           (KontrId > 0 ? QStringLiteral(" and kontr_id=:kontr") : QString()) +
           QStringLiteral(" order by dok_id"));
  if (KontrId > 0)
    q.Bind(QStringLiteral("kontr"), KontrId);
  for (q.Open(); !q.Eof(); q.Next())
    if (const int id = int(q.AsInteger(0));
        ids.contains(id) || numbers.contains(q.AsString(1)) ||
        (!q.AsString(2).isEmpty() && ksefNumbers.contains(q.AsString(2))))
      result << id;
  q.Close();
  return result;
}

// Finds the stored advance by type, number and buyer, then adds its corrections in the order
// issued. A source whose advance is known just by its KSeF number changes nothing.
void TakeOverStoredZaliczki(TDokKSeFBase &Roz, const TDokument &Source, TDbConnection &Connection,
                            TAppDataModule *App)
{
  const TZaliczkaKey z = ZaliczkaOf(Source);
  if (z.Numer.isEmpty())
    return;
  TDokStore store(Connection, App);
  bool found = false;
  // A row that cannot be opened gives null and is passed over, so one unreadable document does not
  // stop the search.
  const auto open = [&store](int id) -> const TDokument * {
    try {
      return store.OpenDokToMemory(id);
    } catch (const std::exception &) {
      return nullptr;
    }
  };
  for (int id : StoredIds(Connection, z.Typ, z.Typ, z.KontrId)) {
    const TDokument *d = open(id);
    if (!d || d->Numer() != z.Numer)
      continue;
    // Cleared only once the stored advance is at hand; until then Roz has to keep what it holds.
    Roz.ClearFakturyZaliczkowe();
    TakeOverZaliczka(Roz, *d);
    found = true;
    break;
  }
  if (!found)
    return;
  // The query brings corrections of other advances too, so each is checked for the type and number
  // it corrects. Zawiera keeps one that Roz already lists from being taken over twice.
  for (int id : StoredIds(Connection, 551, 551, z.KontrId)) {
    const auto *k = dynamic_cast<const TDokKSeFKorekta *>(open(id));
    if (k && k->DotyczyDokTyp() == z.Typ && k->DotyczyNr() == z.Numer &&
        !Roz.FakturyZaliczkowe().Zawiera(k->Numer(), k->NumerKSeF()))
      TakeOverZaliczka(Roz, *k);
  }
}

// For example 503 gives 550, 653 gives 551 and 704 gives 552. Types 550 and 551 can be corrected
// again by their own type; 552 gives 0.
int32_t KorektaTyp(int32_t t)
{
  if (t == 22 || In(t, 30, 32) || t == 35 || In(t, 230, 233) || t == 235 || In(t, 501, 506) ||
      t == 550)
    return 550;
  if (t == 551 || In(t, 651, 656))
    return 551;
  if (In(t, 701, 706))
    return 552;
  return 0;
}

// A 551 that corrects a 653 is treated as a 653; one that corrects a type outside 651 to 656 gives
// 0.
int32_t RozliczenieTyp(const TDokument &Source)
{
  int32_t t = Source.DokTyp();
  if (t == 551)
    if (const auto *k = dynamic_cast<const TDokKSeFKorekta *>(&Source))
      t = k->DotyczyDokTyp();
  return In(t, 651, 656) ? KsefKindType(t, TKsefKind::Rozliczeniowa) : 0;
}

bool KorektaEnabled(const TDokument *d)
{
  // The bill stays enabled so that running it tells the user why not.
  return d && (KorektaTyp(d->DokTyp()) != 0 || d->DokTyp() == 20) && IssuedAndNumbered(*d);
}

// Looks at the source's own type; what a 551 corrects is examined in RozliczenieTyp.
bool RozliczenieEnabled(const TDokument *d)
{
  return d && (In(d->DokTyp(), 651, 656) || d->DokTyp() == 551) && IssuedAndNumbered(*d);
}

// Built at the first call and kept until the program ends, so the reference may be held. Typ has
// to go through SimilarTyp and is not always the type made: kind 1 gives 3 without SprzedVAT.
const std::vector<TSimilarKind> &SimilarKinds()
{
  static const std::vector<TSimilarKind> kinds = {
      {"actSimFaktura", QStringLiteral("&Faktura"), 501, false},
      {"actSimFakturaWDT", QStringLiteral("Faktura &WDT"), 502, false},
      {"actSimFakturaEksport", QStringLiteral("Faktura &eksportowa"), 503, false},
      {"actSimFakturaMarza", QStringLiteral("Faktura &marża"), 505, false},
      {"actSimFakturaOSS", QStringLiteral("Faktura &OSS"), 504, false},
      {"actSimProforma", QStringLiteral("&Pro forma"), 601, false},
      {"actSimFakturaWewn", QStringLiteral("Faktura &wewnętrzna"), 34, true},
      {"actSimRachunek", QStringLiteral("&Rachunek"), 20, true},
      {"actSimKosztorys", QStringLiteral("&Kosztorys"), 1, false},
      {"actSimNotaKsiegowa", QStringLiteral("&Nota księgowa"), 50, false},
      {"actSimTymWZ", QStringLiteral("W&Z"), 199, false},
  };
  return kinds;
}

int32_t SimilarTyp(int32_t KindTyp, int32_t SourceTyp, bool SprzedVAT)
{
  switch (KindTyp) {
  case 504:
    return SprzedVAT ? 504 : 0;
  case 601:
    // The pro forma of the source's own family: its rates stay.
    if (const int32_t pf = KsefKindType(SourceTyp, TKsefKind::ProForma))
      return pf;
    // Reached when KsefKindType gives 0 for the source type.
    return 601;
  case 1:
    return SprzedVAT ? 1 : 3;
  default:
    return KindTyp;
  }
}

// The rule itself is kept in doklist::SimilarEnabled; its third argument is fixed to true here.
bool SimilarEnabled(int32_t KindTyp, int32_t SourceTyp, bool SprzedVAT)
{
  return doklist::SimilarEnabled(KindTyp, SourceTyp, true, SprzedVAT);
}

// False for a document that is not a TDokSprzedazy, as it has no VAT texts to search.
bool HasOldVatMarker(const TDokument &Dok)
{
  const auto *s = dynamic_cast<const TDokSprzedazy *>(&Dok);
  return s && s->VatInfo().contains(QLatin1String("#old#"));
}

} // namespace dokderive
