/*
 * Lets a test print a sales document with no window behind it. The constructor does all the work:
 * casts tell which kind of document it was given, the data sources are created under the owner,
 * the report gets its value handler, and the variable names are registered last. After that the
 * report drives the printing through the callbacks. Those move cursors kept in the document's own
 * lists, while a value is asked for by name alone, with no row passed, so the cursors are state
 * shared by all who walk the same document.
 */
#pragma once

// Binds a report to a sales document the way a document window does: the
// printout's variables, five data sources walking the document's lists, and
// every value asked of the document's GetValue.

#include "documents/dokkorekta.h"
#include "documents/dokksefbase.h"
#include "documents/dokksefkorekta.h"
#include "documents/doknotaksiegowa.h"
#include "documents/doksprzedazy.h"
#include "printing/vrreport.h"

#include <QObject>
#include <QStringList>

#include <functional>

namespace kwtest {

// The callbacks hold pointers to the document and its lists, not to this object. The binding may
// therefore go before the report prints, but the document must outlive every use of the report and
// its data sources.
class PrintoutBinding
{
public:
  // The report's owner must be Owner: the engine finds the data sources
  // among the owner's children.
  PrintoutBinding(QObject &Owner, TvrReport &Report, TDokSprzedazy &Dok) : FDok(Dok)
  {
    TDokSprzedazy *d = &Dok;
    // A document that is no correction has no separate earlier list, so dtsTowaryBylo walks the
    // current goods, the same list and cursor as dtsTowary. With three goods lines, both sources
    // then give three rows, and moving one moves the other.
    TTowary *bylo = &Dok.Towary();
    if (auto *k = dynamic_cast<TDokKorekta *>(d))
      bylo = &k->TowaryBylo();
    else if (auto *k = dynamic_cast<TDokKSeFKorekta *>(d))
      bylo = &k->TowaryBylo();
    TTowary *towary = &Dok.Towary();
    // Both pointers are null for other kinds of document. The callbacks below capture them and
    // test them at each call, so the sources can be created for every document.
    auto *ksef = dynamic_cast<TDokKSeFBase *>(d);
    auto *nota = dynamic_cast<TDokNotaKsiegowa *>(d);

    Source(
        Owner, "dtsTowary", [=] { towary->First(); }, [=] { towary->Next(); },
        [=] { return towary->Eof(); });
    Source(
        Owner, "dtsTowaryBylo", [=] { bylo->First(); }, [=] { bylo->Next(); },
        [=] { return bylo->Eof(); });
    // The summary has no list object here; the document itself keeps the position among its rates.
    Source(
        Owner, "dtsSummary", [=] { d->FirstStawka(); }, [=] { d->NextStawka(); },
        [=] { return d->EndOfSummary(); });
    // Without a nota the end is reported at once and First and Next do nothing, so the source
    // exists under its name but has no rows.
    Source(
        Owner, "dtsPozycjeNK",
        [=] {
          if (nota)
            nota->Pozycje().First();
        },
        [=] {
          if (nota)
            nota->Pozycje().Next();
        },
        [=] { return !nota || nota->Pozycje().Eof(); });
    Source(
        Owner, "dtsFakturyZal",
        [=] {
          if (ksef)
            ksef->FakturyZaliczkowe().First();
        },
        [=] {
          if (ksef)
            ksef->FakturyZaliczkowe().Next();
        },
        [=] { return !ksef || ksef->FakturyZaliczkowe().Eof(); });

    // This answers for variables asked of the report itself; each data source gets a handler of
    // its own in Source, leading to the same GetValue.
    Report.OnGetValue = [d](const QString &name, QString &value) { value = d->GetValue(name); };
    RegisterVariables(Report.Variables());
  }

  // Needs no document, so a test can fill a variable list without making a binding.
  static void RegisterVariables(TvrVariables &v)
  {
    const auto plain = [&](const QStringList &names) {
      for (const QString &n : names)
        v.Add(n);
    };
    // The name is given twice, as the variable and as the field of its data source, so the field
    // name that reaches GetValue is the variable's full name, prefix included.
    const auto fields = [&](const QString &ds, const QStringList &names) {
      for (const QString &n : names)
        v.Add(n, ds, n);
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
    // One list of columns serves both tables of goods: "Numer" becomes T_Numer for the current
    // lines and TB_Numer for the earlier ones. The prefix also keeps them apart from the
    // document's plain "Numer".
    QStringList t, tb;
    for (const QString &n : line) {
      t << "T_" + n;
      tb << "TB_" + n;
    }
    fields("dtsTowary", t);
    // These carry the row prefix but belong to no data source, like T_Tytul1 and T_Tytul2 above.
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
  }

private:
  void Source(QObject &Owner, const char *name, std::function<void()> first,
              std::function<void()> next, std::function<bool()> eof)
  {
    // The owner is the parent and deletes the source, so no pointer to it is kept here.
    auto *ds = new TvrUserDataset(&Owner, QString::fromLatin1(name));
    ds->OnFirst = [first](TvrDataset *) { first(); };
    ds->OnNext = [next](TvrDataset *) { next(); };
    ds->OnCheckEOF = [eof](TvrDataset *, bool &e) { e = eof(); };
    // A local copy of the pointer is captured because using FDok in the lambda would capture this,
    // and tie the source to the binding's life.
    TDokSprzedazy *d = &FDok;
    ds->OnGetValue = [d](TvrDataset *, const QString &field, QString &value) {
      value = d->GetValue(field);
    };
  }

  TDokSprzedazy &FDok;
};

} // namespace kwtest
