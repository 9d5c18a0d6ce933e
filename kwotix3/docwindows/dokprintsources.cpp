/*
 * Feeds a report from the document that the getter returns at that moment. Each data source
 * forwards first, next and end-of-data calls to a cursor inside the document, and values are then
 * asked by name, so they depend on where those cursors stand. Lists resolves the document's lists
 * for all sources and keeps the result while a report is being prepared. Bind connects a report
 * and marks the span of a preparation, during which LineStamp can also tell the report that a line
 * would print as it did before.
 */
#include "docwindows/dokprintsources.h"

#include "documents/dokkorekta.h"
#include "documents/dokksefbase.h"
#include "documents/dokksefkorekta.h"
#include "documents/doknotaksiegowa.h"
#include "documents/doksprzedazy.h"
#include "documents/towary.h"
#include "printing/vrdataset.h"
#include "printing/vrreport.h"
#include "printing/vrvariables.h"

namespace {

TDokSprzedazy *Sales(TDokument &d)
{
  // Null for a document that is not a sales document; the helpers below pass that null on as an
  // empty list.
  return dynamic_cast<TDokSprzedazy *>(&d);
}

// The lines before a correction; a document that corrects nothing shows its
// own lines there.
TTowary *LinesBefore(TDokument &d)
{
  if (auto *k = dynamic_cast<TDokKorekta *>(&d))
    return &k->TowaryBylo();
  if (auto *k = dynamic_cast<TDokKSeFKorekta *>(&d))
    return &k->TowaryBylo();
  // Here the before-list is the same object as the one Lines returns, so both sources share a
  // single cursor and moving one moves the other.
  TDokSprzedazy *s = Sales(d);
  return s ? &s->Towary() : nullptr;
}

TTowary *Lines(TDokument &d)
{
  TDokSprzedazy *s = Sales(d);
  return s ? &s->Towary() : nullptr;
}

template <class L> void First(L *l)
{
  if (l)
    l->First();
}
template <class L> void Next(L *l)
{
  if (l)
    l->Next();
}
template <class L> bool Eof(L *l)
{
  // A missing list counts as already at its end, so a loop over it stops before the first record.
  return !l || l->Eof();
}

TPozycjeNK *Positions(TDokument &d)
{
  auto *n = dynamic_cast<TDokNotaKsiegowa *>(&d);
  return n ? &n->Pozycje() : nullptr;
}

auto *Advances(TDokument &d)
{
  auto *k = dynamic_cast<TDokKSeFBase *>(&d);
  return k ? &k->FakturyZaliczkowe() : nullptr;
}

} // namespace

TDokPrintSources::TDokPrintSources(QObject &Owner, TDokGetter Dok) : FDok(std::move(Dok))
{
  dtsTowary = Source(
      Owner, "dtsTowary", [](const TLists &l) { First(l.Lines); },
      [](const TLists &l) { Next(l.Lines); }, [](const TLists &l) { return Eof(l.Lines); });
  dtsTowaryBylo = Source(
      Owner, "dtsTowaryBylo", [](const TLists &l) { First(l.Before); },
      [](const TLists &l) { Next(l.Before); }, [](const TLists &l) { return Eof(l.Before); });
  // The summary has no list object: its cursor over the rates belongs to the sales document
  // itself.
  dtsSummary = Source(
      Owner, "dtsSummary",
      [](const TLists &l) {
        if (l.Sales)
          l.Sales->FirstStawka();
      },
      [](const TLists &l) {
        if (l.Sales)
          l.Sales->NextStawka();
      },
      [](const TLists &l) { return !l.Sales || l.Sales->EndOfSummary(); });
  dtsPozycjeNK = Source(
      Owner, "dtsPozycjeNK", [](const TLists &l) { First(l.Positions); },
      [](const TLists &l) { Next(l.Positions); }, [](const TLists &l) { return Eof(l.Positions); });
  dtsFakturyZal = Source(
      Owner, "dtsFakturyZal", [](const TLists &l) { First(l.Advances); },
      [](const TLists &l) { Next(l.Advances); }, [](const TLists &l) { return Eof(l.Advances); });
  // A line is placed again as last printed while it and what its values read
  // stay the same; the before-lines only of a correction (elsewhere the
  // before-table's names have no values).
  dtsTowary->OnRecordStamp = [this](TvrDataset *) {
    // The sales document goes along with the list because LineStamp asks it for the state the line
    // values depend on.
    const TLists *l = Lists();
    return l ? LineStamp(FLinesStamps, l->Sales, l->Lines) : TvrStamp{};
  };
  dtsTowaryBylo->OnRecordStamp = [this](TvrDataset *) {
    const TLists *l = Lists();
    const bool correction =
        l && (dynamic_cast<TDokKorekta *>(l->Dok) || dynamic_cast<TDokKSeFKorekta *>(l->Dok));
    return correction ? LineStamp(FBeforeStamps, l->Sales, l->Before) : TvrStamp{};
  };
  // A document that is no e-invoice has no advance invoices to name.
  dtsFakturyZal->OnGetValue = [this](TvrDataset *, const QString &field, QString &value) {
    const TLists *l = Lists();
    value = l && l->Advances ? l->Dok->GetValue(field) : QString();
  };
}

TDokPrintSources::~TDokPrintSources()
{
  // Deleting a source takes it out of its owner, where a later report
  // would otherwise find it by name.
  for (QPointer<TvrUserDataset> *ds :
       {&dtsTowary, &dtsTowaryBylo, &dtsSummary, &dtsPozycjeNK, &dtsFakturyZal})
    delete ds->data();
}

const TDokPrintSources::TLists *TDokPrintSources::Lists() const
{
  // The getter is called even during a preparation, so a replaced document is noticed: its pointer
  // differs from the one kept and the lists are looked up again.
  TDokument *d = FDok ? FDok() : nullptr;
  if (!d)
    return nullptr;
  if (FPreparing && FFound.Dok == d)
    return &FFound;
  // The result lives in one shared member, so a pointer returned earlier shows the new lists after
  // the next lookup.
  FFound = {d, Sales(*d), Lines(*d), LinesBefore(*d), Positions(*d), Advances(*d)};
  return &FFound;
}

TvrUserDataset *TDokPrintSources::Source(QObject &Owner, const char *Name,
                                         std::function<void(const TLists &)> First,
                                         std::function<void(const TLists &)> Next,
                                         std::function<bool(const TLists &)> Eof)
{
  // The source is owned by Owner, but its handlers capture this object; that is why the destructor
  // deletes the sources.
  auto *ds = new TvrUserDataset(&Owner, QString::fromLatin1(Name));
  ds->OnFirst = [this, First](TvrDataset *) {
    if (const TLists *l = Lists())
      First(*l);
  };
  ds->OnNext = [this, Next](TvrDataset *) {
    if (const TLists *l = Lists())
      Next(*l);
  };
  // Without a document the source reports its end at once, while first and next do nothing.
  ds->OnCheckEOF = [this, Eof](TvrDataset *, bool &e) {
    const TLists *l = Lists();
    e = !l || Eof(*l);
  };
  ds->OnGetValue = [this](TvrDataset *, const QString &field, QString &value) {
    value = GetValue(field);
  };
  return ds;
}

// Builds a stamp from a generation, which covers everything the lines have in common, and the
// line's own revision. Equal stamps mean the line can be placed as last printed; an empty stamp
// makes no such promise. For example, a line of revision 5 in generation 3 gets {3, 5}; after a
// change of format it gets {4, 5}, which no longer matches.
TvrStamp TDokPrintSources::LineStamp(TLineStamps &S, TDokTowarowy *Dok, TTowary *List)
{
  if (!FPreparing || !Dok || !List)
    return {};
  // The cursor may stand before the first line or past the last one, where there is no line to
  // stamp.
  const int cur = List->CurrentTowar();
  if (cur < 0 || cur >= List->Count())
    return {};
  // FScope is raised before a preparation starts, so the first one has number 1 and differs from
  // the initial 0: the state is compared at least once.
  if (S.CheckedScope != FScope) {
    // The document is not edited while a report is prepared: once.
    S.CheckedScope = FScope;
    TDokTowarowy::TLineValuesState state = Dok->LineValuesState(*List);
    // The list's address is compared too, since another list with an equal state still holds other
    // lines.
    if (S.List != List || !(state == S.State)) {
      S.List = List;
      S.State = std::move(state);
      ++S.Generation;
    }
  }
  // Values switch formats while they are asked: the one in force counts.
  if (!(FormatSettings() == S.Format)) {
    S.Format = FormatSettings();
    ++S.Generation;
  }
  const TTowar &t = *List->Items(cur);
  // The stamp covers only the common state and this line's revision. If the state is not known, or
  // the line's values are not its own, a change could go unnoticed, so no stamp is given.
  if (!S.State.Known || !TDokTowarowy::LineValuesOwn(t))
    return {};
  return {S.Generation, t.Revision()};
}

QString TDokPrintSources::GetValue(const QString &Name) const
{
  TDokument *d = FDok ? FDok() : nullptr;
  return d ? d->GetValue(Name) : QString();
}

void TDokPrintSources::Bind(TvrReport &Report)
{
  // The handlers capture this object, so it must still exist whenever the report calls them.
  Report.OnGetValue = [this](const QString &name, QString &value) { value = GetValue(name); };
  // The document is not edited while its pages are laid out: its totals and
  // lists are found once.
  Report.OnPrepareScope = [this] {
    // Lives as long as the report holds the returned pointer. Totals is a member, so it is in
    // place before the constructor body runs and is released after the destructor body.
    struct TScope
    {
      TDokPrintSources &Sources;
      TTowary::TTotalsScope Totals;
      explicit TScope(TDokPrintSources &s) : Sources(s)
      {
        Sources.FPreparing = true;
        ++Sources.FScope;
      }
      ~TScope()
      {
        Sources.FPreparing = false;
        // Dropping the kept lists leaves no pointers into a document that may be replaced or
        // deleted before the next report.
        Sources.FFound = {};
      }
    };
    return std::make_shared<TScope>(*this);
  };
  RegisterVariables(Report.Variables());
}

const QList<QPair<QString, QString>> &TDokPrintSources::VariableList()
{
  // Built on the first call and kept, so every report registers the same names in the same order.
  static const QList<QPair<QString, QString>> list = [] {
    QList<QPair<QString, QString>> l;
    const auto plain = [&l](const QStringList &names) {
      for (const QString &n : names)
        l.append({n, QString()});
    };
    const auto fields = [&l](const QString &ds, const QStringList &names) {
      for (const QString &n : names)
        l.append({n, ds});
    };
    const QStringList line = {
        "Numer",         "Symbol",       "Nazwa1",        "Nazwa2",       "WZ",         "PKWIU",
        "JM1",           "JM2",          "Ilosc",         "Rabat",        "CenaBrutto", "CenaNetto",
        "CenaBruttoRab", "CenaNettoRab", "WartoscBrutto", "WartoscNetto", "StawkaVAT",  "KwotaVAT"};
    plain({"MiejsceWyst",    "DataWyst",      "DataSprz",      "Waluta",        "WalutaKurs",
           "WalutaKursBylo", "SlowoKurs",     "SlowoKursKurs", "Kurs",          "TabelaWalut",
           "Tytul",          "Numer",         "Dotyczy",       "oryg_kopia",    "Podtytul",
           "SprzedNazwa",    "SprzedAdres",   "SprzedNIP",     "NIP_Sp_Label",  "NabNazwa",
           "NabAdres",       "NabNIP",        "NIP_Nab_Label", "OdbNazwa",      "OdbAdres",
           "OdbNIP",         "NIP_Odb_Label", "SprzByloNazwa", "SprzByloAdres", "SprzByloNIP",
           "NabByloNazwa",   "NabByloAdres",  "NabByloNIP",    "OdbByloNazwa",  "OdbByloAdres",
           "OdbByloNIP",     "T_Tytul1",      "T_Tytul2"});
    QStringList t, tb;
    // Each line field yields two names, one per table: "Numer" becomes "T_Numer" for the current
    // lines and "TB_Numer" for the lines before the correction.
    for (const QString &n : line) {
      t << "T_" + n;
      tb << "TB_" + n;
    }
    fields("dtsTowary", t);
    plain({"TB_Tytul1", "TB_Tytul2"});
    fields("dtsTowaryBylo", tb);
    fields("dtsFakturyZal", {"Zal_LP", "Zal_Numer", "Zal_NrKSeF", "Zal_KwotaZal"});
    fields("dtsSummary", {"S_StawkaVat1", "S_StawkaVat2", "S_ObrotNetto", "S_KwotaVat",
                          "S_ObrotBrutto", "S1_ObrotNetto", "S1_KwotaVat", "S1_ObrotBrutto",
                          "S2_ObrotNetto", "S2_KwotaVat", "S2_ObrotBrutto"});
    plain({"KorRazemStawkaVat1",
           "KorRazemStawkaVat2",
           "KorRazemObrotNetto",
           "KorRazemKwotaVat",
           "KorRazemObrotBrutto",
           "PrzyczynaKorekty",
           "TypKorekty",
           "DoZaplaty",
           "DoZaplCenyBrutto",
           "Slownie1",
           "Slownie2",
           "Slownie1CenyBrutto",
           "Slownie2CenyBrutto",
           "DoZwrotu",
           "Slownie1DoZwrotu",
           "Slownie2DoZwrotu",
           "FormaPl1",
           "FormaPl2",
           "Zaplacono",
           "TerminPl1",
           "TerminPl2",
           "PozDoZapl",
           "KontoBankowe1",
           "KontoBankowe2",
           "KontoBankoweB1",
           "KontoBankoweB2",
           "UwagiSp",
           "StalaUwaga",
           "SlowoUwagi",
           "Uwagi",
           "NaglUmowy",
           "TekstUmowy",
           "NumerZamow",
           "WystLabel",
           "OdebrLabel",
           "Wystawil",
           "Odebral",
           "Info",
           "KsefQRCode1",
           "KsefQRCode1Label"});
    fields("dtsPozycjeNK", {"PNK_Tresc", "PNK_Tresc2", "PNK_KwotaObc", "PNK_KwotaUzn"});
    return l;
  }();
  return list;
}

void TDokPrintSources::RegisterVariables(TvrVariables &Variables)
{
  // A name with a data source is registered with itself as the field, so "T_Numer" is read through
  // dtsTowary. A document value such as "Tytul" gets neither source nor field and goes to the
  // report's own value lookup.
  for (const auto &[name, ds] : VariableList())
    Variables.Add(name, ds, ds.isEmpty() ? QString() : name);
}
