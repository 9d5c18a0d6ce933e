/*
 * Turns a sales document into its KSeF correction: the state before is kept beside the corrected
 * state, and the totals are the difference of the two. Assign fills the before side from the
 * source, the inherited side is then changed, and the summary rates, totals and printout values
 * are worked out from both. FillKSeFData has to run before ValidateForKSeF, which reads the record
 * it fills. The advance correction totals the shares of the advance received. The settlement
 * correction also tracks which advances the settlement had deducted, splits the deductions by VAT
 * rate and keeps the part left to pay in step with the lines.
 */
#include "documents/dokksefkorekta.h"

#include "core/helpers.h"
#include "documents/bodyformat.h"
#include "documents/dokkorekta.h"
#include "documents/doktypes.h"
#include "documents/ksefdocenv.h"
#include "documents/langtexts.h"
#include "documents/vatratenames.h"

#include <QScopedValueRollback>

#include <algorithm>

namespace {

const QString Crlf = QStringLiteral("\r\n");

} // namespace

// The margin procedure starts at the database setting, or at 1 when there is none. InitRodzaj is
// called by its qualified name because a virtual call in a constructor does not reach a derived
// class; the derived constructors therefore call their own version again and replace kind 3.
TDokKSeFKorekta::TDokKSeFKorekta(int32_t ADokTyp)
    : TDokKSeFBase(ADokTyp), FTowaryBylo(std::make_unique<TTowary>(this)),
      FProceduraMarzy(KsefDocEnv().DefProceduraMarzy().value_or(1))
{
  // The before-list's changes do not signal the document.
  TDokKSeFKorekta::InitRodzaj();
  FSprzedawcaBylo.EnsureKSeF();
  FNabywcaBylo.EnsureKSeF();
  FOdbiorcaBylo.EnsureKSeF();
}

TDokKSeFKorekta::~TDokKSeFKorekta() = default;

void TDokKSeFKorekta::InitRodzaj()
{
  TDokKSeFBase::InitRodzaj();
  // Set after the base call, which resets the kind to 0; in the other order the correction would
  // lose its kind.
  FRodzaj = 3;
}

int32_t TDokKSeFKorekta::TrybKorekty() const
{
  // The mode is not a field of its own but a view of a document setting. ScanXml puts a stored
  // TrybKorekty element into the same setting, so both have to use the same setting name.
  return StngOn(QStringLiteral("DokShowKorDwaPodsumowania")) ? 1 : 0;
}

// ---- Building a correction ---------------------------------------------------

void TDokKSeFKorekta::Assign(const TDokument &Source)
{
  const auto *s = dynamic_cast<const TDokSprzedazy *>(&Source);
  // Assigning a document to itself must not turn its current lines and parties into the state
  // before, so the before side is filled only from another sales document.
  const bool corrects = s && s != this;
  if (corrects) {
    FDotyczyDokTyp = s->DokTyp();
    FDotyczyNr = s->Numer();
    FDotyczyData = s->DataWyst();
    // The source's lines as they stand become the before side, together with the buyer's discount.
    // For a source that is itself a correction these are its corrected lines, so a second
    // correction starts where the first one ended.
    FTowaryBylo->AssignAsBefore(s->Towary(), s->Nabywca().Rabat());
    FSprzedawcaBylo.Assign(s->Sprzedawca());
    FNabywcaBylo.Assign(s->Nabywca());
    FOdbiorcaBylo.Assign(s->Odbiorca());
  }
  if (const auto *e = dynamic_cast<const TDokKSeFBase *>(&Source))
    FDotyczyNrKSeF = e->NumerKSeF();
  // The reference passes through to the document that this source corrects. The KSeF number is
  // emptied, which makes FillKSeFData set NrKSeFN on the corrected invoice's entry.
  if (const auto *k = dynamic_cast<const TDokKorekta *>(&Source)) {
    FDotyczyDokTyp = k->DotyczyTyp();
    FDotyczyNr = k->DotyczyNr();
    FDotyczyData = k->DotyczyData();
    FDotyczyNrKSeF.clear();
  }
  if (const auto *m = dynamic_cast<const TDokKSeFFakturaMarza *>(&Source))
    FProceduraMarzy = m->ProceduraMarzy();
  // Must come after the general cases above, which have just stored the source correction's own
  // number and date. They are replaced by those of the invoice it corrects, so a chain of
  // corrections keeps pointing at the same first invoice while the lines before come from the
  // latest correction.
  if (const auto *k = dynamic_cast<const TDokKSeFKorekta *>(&Source); k && k != this) {
    FDotyczyDokTyp = k->FDotyczyDokTyp;
    FDotyczyNr = k->FDotyczyNr;
    FDotyczyData = k->FDotyczyData;
    FDotyczyNrKSeF = k->FDotyczyNrKSeF;
    FProceduraMarzy = k->FProceduraMarzy;
  }
  TDokKSeFBase::Assign(Source);
  // Every line starts as the corrected document's.
  for (int i = 0; corrects && i < FTowary->Count(); ++i)
    FTowary->Items(i)->SetPrzejeta(true);
  // What was paid for the corrected invoice is not paid for its correction.
  FZaplacono = FZaplaconoB = Currency();
  FZaplaconoCalosc = FZaplaconoCaloscB = false;
}

bool TDokKSeFKorekta::KorektaMarzy() const
{
  // The corrected type alone is not enough: a margin line in either list, marked by the rate code
  // -3, also makes this a margin correction.
  const Currency marza = Currency::FromInt(-3);
  return IsKsefMarzaType(FDotyczyDokTyp) || FTowary->StawkaExists(marza) ||
         FTowaryBylo->StawkaExists(marza);
}

// ---- What was corrected ------------------------------------------------------

bool TDokKSeFKorekta::CorrectedSprzedawca() const
{
  // Bodies of version 3001 and below hold no parties before the correction (see WriteData), so
  // there is nothing to compare with and the seller counts as unchanged. The buyer and recipient
  // checks below follow the same rule.
  return FWersja > 3001 && FSprzedawca.DiffersFrom(FSprzedawcaBylo);
}

bool TDokKSeFKorekta::CorrectedNabywca() const
{
  return FWersja > 3001 && FNabywca.DiffersFrom(FNabywcaBylo);
}

bool TDokKSeFKorekta::CorrectedOdbiorca() const
{
  return FWersja > 3001 && FOdbiorca.DiffersFrom(FOdbiorcaBylo);
}

bool TDokKSeFKorekta::CorrectedTowData() const
{
  const TTowary &b = *FTowaryBylo, &a = *FTowary;
  // Unequal counts return here, which keeps b[i] in range in the loop below: with 3 lines before
  // and 4 now, index 3 would have no counterpart.
  if (b.Kurs() != a.Kurs() || b.TabelaWalut() != a.TabelaWalut() ||
      b.DataWaluty() != a.DataWaluty() || WielkoscZaliczkiBylo() != WielkoscZaliczki() ||
      b.Count() != a.Count())
    return true;
  for (int i = 0; i < a.Count(); ++i) {
    // Lines are paired by position, so swapping two different lines counts as a correction.
    // FirstStawka builds the summary from no list when this method finds no difference, so a line
    // field whose change has to show in the summary belongs in this comparison.
    const TTowar &x = *b[i], &y = *a[i];
    if (x.Symbol() != y.Symbol() || x.GetNazwa(1) != y.GetNazwa(1) ||
        x.IsService() != y.IsService() || x.WZ() != y.WZ() || x.GetJM(1) != y.GetJM(1) ||
        x.PKWIU() != y.PKWIU() || x.Ilosc() != y.Ilosc() || x.Cena() != y.Cena() ||
        x.IsCenaBrutto() != y.IsCenaBrutto() || x.Rabat() != y.Rabat() ||
        x.StawkaVat() != y.StawkaVat() || x.GetTypRabatu() != y.GetTypRabatu() ||
        x.GTU() != y.GTU() || x.UU_ID() != y.UU_ID() || x.Indeks() != y.Indeks() ||
        x.GTIN() != y.GTIN() || x.CN() != y.CN() || x.PKOB() != y.PKOB() || x.P_6A() != y.P_6A() ||
        x.KwotaAkcyzy() != y.KwotaAkcyzy() || x.KursWaluty() != y.KursWaluty())
      return true;
  }
  return false;
}

void TDokKSeFKorekta::FirstStawka()
{
  // Both lists are needed because a rate may remain on one side only. Moving a line of net 100
  // from 23 % to 8 % has to give two rows, -100 at 23 % and +100 at 8 %. With nothing corrected in
  // the lines there are no rates to show.
  if (CorrectedTowData())
    BuildStawki({FTowary.get(), FTowaryBylo.get()});
  else
    BuildStawki({});
}

bool TDokKSeFKorekta::IsRabatActive() const
{
  if (TDokKSeFBase::IsRabatActive())
    return true;
  // A discount that the correction removed still counts, because the line before it has to be
  // shown with its discount.
  return FTowaryBylo->AnyOwnRabat();
}

// ---- Totals ------------------------------------------------------------------

Currency TDokKSeFKorekta::ByloTotal(TRodzajKwoty What, Currency Stawka, bool TylkoUslugi, bool Zal,
                                    bool PLN) const
{
  const TTowary &b = *FTowaryBylo;
  // The price mode and the tax-as-sum mode are the current document's, also for the lines before.
  // Both sides are thus counted by one method, and their difference does not pick up a change of
  // method.
  const bool ob = FOdCenBrutto, pjs = FPodatekJakoSuma;
  // The advance totals take no services-only argument, so TylkoUslugi has no effect in this
  // branch; below it matters for the net amounts only.
  if (Zal) {
    switch (What) {
    case TRodzajKwoty::Netto:
      return PLN ? b.ObrotNettoZalPLN(Stawka, ob, pjs) : b.ObrotNettoZal(Stawka, ob, pjs);
    case TRodzajKwoty::Vat:
      return PLN ? b.KwotaVatZalPLN(Stawka, ob, pjs) : b.KwotaVatZal(Stawka, ob, pjs);
    default:
      return PLN ? b.ObrotBruttoZalPLN(Stawka, ob, pjs) : b.ObrotBruttoZal(Stawka, ob, pjs);
    }
  }
  switch (What) {
  case TRodzajKwoty::Netto:
    return PLN ? b.ObrotNettoPLN(Stawka, ob, pjs, TylkoUslugi)
               : b.ObrotNetto(Stawka, ob, pjs, TylkoUslugi);
  case TRodzajKwoty::Vat:
    return PLN ? b.KwotaVatPLN(Stawka, ob, pjs, false) : b.KwotaVat(Stawka, ob, pjs, false);
  default:
    return PLN ? b.ObrotBruttoPLN(Stawka, ob, pjs, false) : b.ObrotBrutto(Stawka, ob, pjs, false);
  }
}

// The after-side is the base's total, so the before-side is the same kind of
// total.
Currency TDokKSeFKorekta::ObrotNetto(Currency Stawka, bool TylkoUslugi) const
{
  // The result is the corrected total less the total before, so a reduction is negative: net 500
  // before and 300 now give -200. Code that needs one side by itself has to ask the line list
  // directly, as SummaryValue does.
  return TDokKSeFBase::ObrotNetto(Stawka, TylkoUslugi) -
         ByloTotal(TRodzajKwoty::Netto, Stawka, TylkoUslugi, ZalTotals(), false);
}

Currency TDokKSeFKorekta::KwotaVat(Currency Stawka) const
{
  return TDokKSeFBase::KwotaVat(Stawka) -
         ByloTotal(TRodzajKwoty::Vat, Stawka, false, ZalTotals(), false);
}

Currency TDokKSeFKorekta::ObrotBrutto(Currency Stawka) const
{
  return TDokKSeFBase::ObrotBrutto(Stawka) -
         ByloTotal(TRodzajKwoty::Brutto, Stawka, false, ZalTotals(), false);
}

Currency TDokKSeFKorekta::ObrotNettoPLN(Currency Stawka, bool TylkoUslugi) const
{
  // The before amount is converted by the before-list, which holds its own exchange rate.
  // Converting the difference in currency instead would lose a correction of the rate alone.
  return TDokKSeFBase::ObrotNettoPLN(Stawka, TylkoUslugi) -
         ByloTotal(TRodzajKwoty::Netto, Stawka, TylkoUslugi, ZalTotals(), true);
}

Currency TDokKSeFKorekta::KwotaVatPLN(Currency Stawka) const
{
  return TDokKSeFBase::KwotaVatPLN(Stawka) -
         ByloTotal(TRodzajKwoty::Vat, Stawka, false, ZalTotals(), true);
}

Currency TDokKSeFKorekta::ObrotBruttoPLN(Currency Stawka) const
{
  return TDokKSeFBase::ObrotBruttoPLN(Stawka) -
         ByloTotal(TRodzajKwoty::Brutto, Stawka, false, ZalTotals(), true);
}

// ---- Preparing for KSeF --------------------------------------------------------

void TDokKSeFKorekta::FillKSeFData()
{
  TDokKSeFBase::FillKSeFData();
  FSprzedawcaBylo.FillKSeFSpecificData();
  FNabywcaBylo.FillKSeFSpecificData();
  FOdbiorcaBylo.FillKSeFSpecificData();
  // Without both a number and a valid date no entry is made here, and ValidateForKSeF refuses a
  // document whose list of corrected invoices is empty.
  if (!FDotyczyNr.isEmpty() && FDotyczyData.isValid()) {
    TDaneFaKorygowanychList &l = FDaneKSeF->FakturyKorygowane;
    // Emptied first, so that preparing the same document again leaves one corrected invoice in the
    // record and not two.
    l.Clear();
    auto *r = new TDaneFaKorygowanej;
    r->NrFaKorygowanej = FDotyczyNr;
    r->DataWystFaKorygowanej = FDotyczyData;
    r->NrKSeFFaKorygowanej = FDotyczyNrKSeF;
    r->NrKSeFN = FDotyczyNrKSeF.isEmpty();
    l.Add(r);
  }
}

void TDokKSeFKorekta::ValidateForKSeF()
{
  TDokKSeFBase::ValidateForKSeF();
  // This check can change the document. On a yes the before-lines at rate 0 get the "0 KR" code,
  // so a later run finds no 0 rate there and does not ask again. A matching line that stays at 0
  // in the corrected list then differs in its rate, so CorrectedTowData reports a correction.
  if (FTowaryBylo->StawkaExists(Currency()) &&
      AskDocQuestion(QStringLiteral("Czy prezentować pozycje przed korektą ze stawką \"0%\" jako "
                                    "ze stawką \"0 KR\" (0% inne)?"))) {
    for (int i = 0; i < FTowaryBylo->Count(); ++i)
      if (FTowaryBylo->Items(i)->StawkaVat() == Currency())
        FTowaryBylo->Items(i)->SetStawkaVat(Currency::FromParts(0, -1000));
  }
  if (FPrzyczynaKorekty.isEmpty())
    throw EDocumentError(QStringLiteral(
        "Nie podano przyczyny korekty. Aby uzupełnić przejdź na Dane dokumentu -> Korekta."));
  // The list is filled by FillKSeFData, so this check makes sense only after it; PrepareForKSeF
  // keeps that order.
  if (FDaneKSeF->FakturyKorygowane.Count() == 0)
    throw EDocumentError(QStringLiteral("Brak faktury korygowanej"));
  // The intra-EU rate fields of FA(3) need the buyer's EU number as the
  // corrected invoice needed it.
  if (IsKsefWDTType(FDotyczyDokTyp))
    ValidateNabywcaWDT();
}

// ---- Body --------------------------------------------------------------------

void TDokKSeFKorekta::WriteData(QString &Body)
{
  TDokKSeFBase::WriteData(Body);
  AppendElem(Body, "DotyczyTyp", QString::number(FDotyczyDokTyp));
  AppendElem(Body, "DotyczyNr", EscapeXmlQuoted(FDotyczyNr));
  // An unknown date is written empty, so the body reads back.
  AppendElem(Body, "DotyczyData", BodyDate(FDotyczyData));
  AppendElem(Body, "DotyczyNrKSeF", EscapeXmlQuoted(FDotyczyNrKSeF));
  AppendElem(Body, "TypKorekty", QString::number(int(FTypKorekty)));
  AppendElem(Body, "PrzyczynaKorekty", EscapeXmlQuoted(FPrzyczynaKorekty));
  if (IsKsefMarzaType(FDotyczyDokTyp))
    AppendElem(Body, "ProceduraMarzy", QString::number(FProceduraMarzy));
  // The version decides what the body holds: the currency data before the correction from above
  // 3000, the parties before it from above 3001. The element's text is the document's own
  // currency, as the before-list adds only the rate, the table and the date.
  if (FWersja > 3000)
    // Stored documents close this element with "</Waluta>".
    Body += QStringLiteral("  <ByloWaluta kurs=\"%1\" tabela=\"%2\" data=\"%3\">%4</Waluta>")
                .arg(BodyMoney(FTowaryBylo->Kurs()), EscapeXmlQuoted(FTowaryBylo->TabelaWalut()),
                     BodyDate(FTowaryBylo->DataWaluty()), EscapeXmlQuoted(FWaluta)) +
            Crlf;
  AppendElem(Body, "ByloWielkoscZaliczki", BodyMoney(WielkoscZaliczkiBylo(), 2));
  // The element names given here and for the parties below are the ones ScanXml matches, so the
  // two methods have to change together.
  FTowaryBylo->WriteData(Body, QStringLiteral("ByloTowar"));
  if (FWersja > 3001) {
    FSprzedawcaBylo.WriteData(Body, QStringLiteral("ByloSprzedawca"));
    FNabywcaBylo.WriteData(Body, QStringLiteral("ByloNabywca"));
    FOdbiorcaBylo.WriteData(Body, QStringLiteral("ByloOdbiorca"));
  }
}

void TDokKSeFKorekta::ScanXml(TXmlParser &Parser, qsizetype Start)
{
  // The base reads the same range first and this class then scans it again for its own elements.
  // The corrected lines have to be loaded by then, because the end of this method marks which of
  // them were taken over.
  TDokKSeFBase::ScanXml(Parser, Start);
  ScanElements(
      Parser, Start,
      [this](TXmlParser &p) {
        // A copy of the name is kept, since reading the nested element moves the parser on.
        // Elements read here are reported as consumed, so their inner fields are not offered to
        // the text handler as fields of the document.
        const QString n = p.CurName;
        if (n == u"ByloTowar") {
          auto *t = new TTowarBylo;
          FTowaryBylo->Add(t);
          t->ScanXml(p);
        } else if (n == u"ByloSprzedawca")
          FSprzedawcaBylo.ScanXml(p, n);
        else if (n == u"ByloNabywca")
          FNabywcaBylo.ScanXml(p, n);
        else if (n == u"ByloOdbiorca")
          FOdbiorcaBylo.ScanXml(p, n);
        else
          return TScanStep::Continue;
        return TScanStep::Consumed;
      },
      [this](const QString &n, const TXmlAttrList &attrs, const QString &text) {
        const QString t = TrimText(text);
        if (n == u"DotyczyTyp")
          FDotyczyDokTyp = kwconv::StrToInt(t);
        else if (n == u"DotyczyNr")
          FDotyczyNr = text;
        else if (n == u"DotyczyData") {
          // An unreadable date of the corrected document stops the load, unlike the currency date
          // further down, which is then just left unset.
          try {
            FDotyczyData = BodyToDate(t);
          } catch (const EConvertError &) {
            throw EDocumentError(QStringLiteral("Błąd. Nie można odczytać poprawnej daty "
                                                "dokumentu korygowanego. Skontaktuj się z "
                                                "serwisem."));
          }
        } else if (n == u"DotyczyNrKSeF")
          FDotyczyNrKSeF = text;
        else if (n == u"TypKorekty") {
          // Any integer, as the older program reads it: a type the list lacks is
          // kept, shown as itself and refused only by the FA(3) check.
          FTypKorekty = TTypKorekty(kwconv::StrToInt(t));
        } else if (n == u"PrzyczynaKorekty")
          FPrzyczynaKorekty = text;
        else if (n == u"ProceduraMarzy")
          // As the corrected margin invoice holds it.
          FProceduraMarzy = TDokKSeFFakturaMarza::ProceduraFromBody(t);
        else if (n == u"TrybKorekty") {
          // Kept as the setting that TrybKorekty reads, and added when the document lacks it: 1
          // turns it on, another integer turns it off.
          const QString s = QStringLiteral("DokShowKorDwaPodsumowania");
          (FStngs->Exists(s) ? FStngs->GetItemByName(s) : FStngs->AddEmptyItem(s))
              .SetBoolean(kwconv::StrToInt(t) == 1);
        } else if (n == u"ByloWielkoscZaliczki")
          SetWielkoscZaliczkiBylo(
              WielkoscZaliczkiFromBody(QStringLiteral("wielkość zaliczki przed korektą"), t));
        else if ((n == u"ByloWaluta" || n == u"Waluta") && !text.isEmpty()) {
          // Either element name sets the same three values, so the later one in the body wins. A
          // rate that cannot be read stays 0, and WalutaKursBylo then prints the currency without
          // a rate.
          Currency kurs;
          try {
            kurs = BodyToMoney(attrs.Value(QStringLiteral("kurs")));
          } catch (const EConvertError &) {
          }
          FTowaryBylo->SetKurs(kurs);
          FTowaryBylo->SetTabelaWalut(attrs.Value(QStringLiteral("tabela")));
          QDate d;
          try {
            d = BodyToDate(attrs.Value(QStringLiteral("data")));
          } catch (const EConvertError &) {
          }
          FTowaryBylo->SetDataWaluty(d);
        }
      });
  // Bodies written before lines carried their origin hold the lines taken
  // over first, as many as the corrected document had.
  bool marked = false;
  for (int i = 0; i < FTowary->Count() && !marked; ++i)
    marked = FTowary->Items(i)->Przejeta();
  // One marked line is enough to show that the body carries origins, and nothing is changed then.
  // Otherwise, with 3 lines before and 4 now, the first three are marked and the fourth counts as
  // added by the correction.
  if (!marked)
    for (int i = 0; i < FTowary->Count() && i < FTowaryBylo->Count(); ++i)
      FTowary->Items(i)->SetPrzejeta(true);
}

// ---- Template values -----------------------------------------------------------

QString TDokKSeFKorekta::SummaryValue(const TTowary &List, TRodzajKwoty What, Currency Stawka)
{
  const bool ob = FOdCenBrutto, pjs = FPodatekJakoSuma;
  // These are the amounts of one list, not a difference, so whether to convert depends on that
  // list's own exchange rate.
  const bool convert = IsCurrencyConvertOnFor(List.Kurs());
  const QString onlyVat = QStringLiteral("DokCurrPLNOnlyVAT");
  const bool plnOnly = What == TRodzajKwoty::Vat && FStngs->Exists(onlyVat) &&
                       !FStngs->IsEmpty(onlyVat) && FStngs->GetBoolean(onlyVat);
  switch (What) {
  case TRodzajKwoty::Netto: {
    // With gross prices the net in PLN is the gross less the VAT, each already in PLN, so that the
    // printed amounts add up: 123.00 less 23.00 gives 100.00. With net prices the gross below is
    // the sum instead. A separately rounded third amount could be off by a grosz.
    const Currency pln =
        ob ? List.ObrotBruttoPLN(Stawka, ob, pjs, false) - List.KwotaVatPLN(Stawka, ob, pjs, false)
           : List.ObrotNettoPLN(Stawka, ob, pjs, false);
    return AmountWithPLN(List.ObrotNetto(Stawka, ob, pjs, false), pln, false, convert);
  }
  case TRodzajKwoty::Vat:
    // No VAT is stated at the margin code. The empty text also makes GetValue pass the name on to
    // the base.
    if (Stawka == Currency::FromInt(-3))
      return {};
    return AmountWithPLN(List.KwotaVat(Stawka, ob, pjs, false),
                         List.KwotaVatPLN(Stawka, ob, pjs, false), plnOnly, convert);
  default: {
    const Currency pln =
        ob ? List.ObrotBruttoPLN(Stawka, ob, pjs, false)
           : List.ObrotNettoPLN(Stawka, ob, pjs, false) + List.KwotaVatPLN(Stawka, ob, pjs, false);
    return AmountWithPLN(List.ObrotBrutto(Stawka, ob, pjs, false), pln, false, convert);
  }
  }
}

QString TDokKSeFKorekta::GetValue(const QString &VarName)
{
  // An empty result means "not answered here" and sends the name to the base at the end. A name
  // handled below whose value happens to be empty goes there too.
  QString r;
  const TPrintTexts &pt = PrintTexts();
  const auto bylo = [&](const TPodmiot &p, const QString &field) {
    if (field == u"Nazwa")
      return p.Name();
    if (field == u"Adres")
      return AddressWithCC(p);
    return p.NIP();
  };
  static const struct
  {
    const char16_t *prefix;
    int party;
  } parties[] = {{u"SprzBylo", 0}, {u"NabBylo", 1}, {u"OdbBylo", 2}};
  if (VarName == u"Dotyczy") {
    if (!FDotyczyNr.isEmpty()) {
      // Gives the title, the number and, in brackets, the issue date followed by the KSeF number
      // if there is one. The closing bracket is added last for that reason.
      r = DokTypeTitleOrName(FDotyczyDokTyp) + u' ' + FDotyczyNr + QStringLiteral(" (") +
          pt.DataWyst + QStringLiteral(": ") + BodyDate(FDotyczyData);
      if (!FDotyczyNrKSeF.isEmpty())
        r += QStringLiteral(". KSeF: ") + FDotyczyNrKSeF;
      r += u')';
    }
  } else if (VarName == u"DotyczyNr")
    r = FDotyczyNr;
  else if (VarName == u"DotyczyData")
    r = BodyDate(FDotyczyData);
  else if (VarName == u"DotyczyNrKsef")
    r = FDotyczyNrKSeF;
  else if (VarName == u"PrzyczynaKorekty")
    r = FPrzyczynaKorekty;
  else if (VarName == u"TypKorekty")
    r = QString::number(int(FTypKorekty));
  else if (VarName == u"WalutaKursBylo") {
    r = FWaluta;
    if (FWaluta != u"PLN" && FTowaryBylo->Kurs() > Currency())
      r += QStringLiteral("  (1 ") + FWaluta + QStringLiteral(" = ") +
           BodyMoney(FTowaryBylo->Kurs()) + QStringLiteral(" PLN)");
  } else if (VarName.startsWith(u"TB_") && FTowaryBylo->Count() > 0) {
    // The rest of the name is looked up as a T_ name in the before-list, so TB_Nazwa is read as
    // T_Nazwa. Without lines before, this branch is skipped and the name ends up at the base.
    if (VarName == u"TB_Tytul")
      r = pt.TabelaTowarow;
    else
      r = LineValueOf(*FTowaryBylo, QStringLiteral("T_") + VarName.mid(3), true);
  } else if (VarName == u"KorRazemStawkaVat1")
    r = VatRateNames().GetOpis(0, 10.0);
  else if (VarName == u"KorRazemStawkaVat2")
    r = VatRateNames().GetOpis(FJezyk, 10.0);
  else if (VarName == u"KorRazemObrotNetto")
    r = AmountWithPLN(ObrotNetto(StawkaWszystkie, false), ObrotNettoPLN(StawkaWszystkie, false),
                      false, IsCurrencyConvertOn());
  else if (VarName == u"KorRazemKwotaVat") {
    // The setting counts only when it exists and is not empty, the same test as in SummaryValue;
    // the two have to agree for the VAT total to match the rows above it.
    const QString n = QStringLiteral("DokCurrPLNOnlyVAT");
    const bool only = FStngs->Exists(n) && !FStngs->IsEmpty(n) && FStngs->GetBoolean(n);
    r = AmountWithPLN(KwotaVat(StawkaWszystkie), KwotaVatPLN(StawkaWszystkie), only,
                      IsCurrencyConvertOn());
  } else if (VarName == u"KorRazemObrotBrutto")
    r = AmountWithPLN(ObrotBrutto(StawkaWszystkie), ObrotBruttoPLN(StawkaWszystkie), false,
                      IsCurrencyConvertOn());
  else if (VarName.startsWith(u"S1_") || VarName.startsWith(u"S2_")) {
    // S1_ is the summary before the correction and S2_ the one after, both at the rate the summary
    // currently stands on. The KorRazem names above give the difference over all rates instead.
    const TTowary &list = VarName.startsWith(u"S1_") ? *FTowaryBylo : *FTowary;
    const QString rest = VarName.mid(3);
    if (rest == u"ObrotNetto")
      r = SummaryValue(list, TRodzajKwoty::Netto, CurrentStawka());
    else if (rest == u"KwotaVat")
      r = SummaryValue(list, TRodzajKwoty::Vat, CurrentStawka());
    else if (rest == u"ObrotBrutto")
      r = SummaryValue(list, TRodzajKwoty::Brutto, CurrentStawka());
  } else {
    for (const auto &p : parties)
      if (VarName.startsWith(QStringView(p.prefix))) {
        // The cast to TPodmiot gives the nested conditional one common reference type, so the
        // party is read in place and not through a converted copy.
        const TPodmiot &party = p.party == 0   ? FSprzedawcaBylo
                                : p.party == 1 ? static_cast<const TPodmiot &>(FNabywcaBylo)
                                               : FOdbiorcaBylo;
        const QString field = VarName.mid(qsizetype(std::char_traits<char16_t>::length(p.prefix)));
        // The field names are checked here because the lambda answers with the NIP to whatever is
        // neither a name nor an address.
        if (field == u"Nazwa" || field == u"Adres" || field == u"NIP")
          r = bylo(party, field);
      }
  }
  if (r.isEmpty())
    r = TDokKSeFBase::GetValue(VarName);
  return r;
}

// ---- Advance and settlement corrections ------------------------------------------

TDokKSeFKorektaZal::TDokKSeFKorektaZal() : TDokKSeFKorekta(551)
{
  TDokKSeFKorektaZal::InitRodzaj();
}

void TDokKSeFKorektaZal::InitRodzaj()
{
  TDokKSeFKorekta::InitRodzaj();
  // Replaces the 3 set by the call above; the settlement correction does the same with 6.
  FRodzaj = 4;
}

void TDokKSeFKorektaZal::SetLangData()
{
  TDokKSeFKorekta::SetLangData();
  SetTytul(PrintTexts().FakturaKor);
}

Currency TDokKSeFKorektaZal::ObrotNetto(Currency Stawka, bool TylkoUslugi) const
{
  // Both sides are the advance split over the order's rates, not the worth of the lines. Raising
  // an advance from 123 to 246 on an order wholly at 23 % gives net 200 - 100 = 100 and VAT 46 -
  // 23 = 23.
  return FTowary->ObrotNettoZal(Stawka, FOdCenBrutto, FPodatekJakoSuma) -
         ByloTotal(TRodzajKwoty::Netto, Stawka, TylkoUslugi, true, false);
}

Currency TDokKSeFKorektaZal::KwotaVat(Currency Stawka) const
{
  return FTowary->KwotaVatZal(Stawka, FOdCenBrutto, FPodatekJakoSuma) -
         ByloTotal(TRodzajKwoty::Vat, Stawka, false, true, false);
}

Currency TDokKSeFKorektaZal::ObrotBrutto(Currency Stawka) const
{
  return FTowary->ObrotBruttoZal(Stawka, FOdCenBrutto, FPodatekJakoSuma) -
         ByloTotal(TRodzajKwoty::Brutto, Stawka, false, true, false);
}

Currency TDokKSeFKorektaZal::ObrotNettoPLN(Currency Stawka, bool TylkoUslugi) const
{
  // The advance totals in PLN have no services-only split, so the request is refused and not
  // answered with the whole net.
  if (TylkoUslugi)
    throw EDocumentError(
        QStringLiteral("Nieobsługiwane na zaliczce: ObrotNettoPLN: TylkoUslugi=true"));
  return FTowary->ObrotNettoZalPLN(Stawka, FOdCenBrutto, FPodatekJakoSuma) -
         ByloTotal(TRodzajKwoty::Netto, Stawka, false, true, true);
}

Currency TDokKSeFKorektaZal::KwotaVatPLN(Currency Stawka) const
{
  return FTowary->KwotaVatZalPLN(Stawka, FOdCenBrutto, FPodatekJakoSuma) -
         ByloTotal(TRodzajKwoty::Vat, Stawka, false, true, true);
}

Currency TDokKSeFKorektaZal::ObrotBruttoPLN(Currency Stawka) const
{
  return FTowary->ObrotBruttoZalPLN(Stawka, FOdCenBrutto, FPodatekJakoSuma) -
         ByloTotal(TRodzajKwoty::Brutto, Stawka, false, true, true);
}

TDokKSeFKorektaRoz::TDokKSeFKorektaRoz() : TDokKSeFKorekta(552)
{
  TDokKSeFKorektaRoz::InitRodzaj();
}

const QString TDokKSeFKorektaRoz::ZaliczkiRozliczeniaTag = QStringLiteral("ZaliczkiRozliczenia");

void TDokKSeFKorektaRoz::Clear()
{
  TDokKSeFKorekta::Clear();
  // A known count of none. It differs from an unset count, which makes ZaliczkiRozliczenia guess
  // from the amounts.
  FZaliczkiRozliczenia = 0;
}

void TDokKSeFKorektaRoz::Assign(const TDokument &Source)
{
  TDokKSeFKorekta::Assign(Source);
  // Every advance the source lists was deducted in the state before this
  // correction: the settlement's own, and those a correction copied here
  // had added (its lines after are the lines before here).
  FZaliczkiRozliczenia = FFakturyZaliczkowe.Count();
  // The lines before are the source's lines, so is the part left to pay
  // (a correction's own may be below 0).
  if (const auto *e = dynamic_cast<const TDokKSeFBase *>(&Source); e && e != this) {
    SetWielkoscZaliczkiBylo(e->WielkoscZaliczki());
    // Has to follow the copying of the lines, because the setter works out the deducted sum from
    // their gross. With lines worth 1000 and 400 left it stores 600 as deducted.
    SetWielkoscZaliczki(e->WielkoscZaliczki());
  }
  FollowOrder();
}

void TDokKSeFKorektaRoz::SetWielkoscZaliczki(Currency v)
{
  // Compared with this class's own value, which may be below 0, and not with the list's. Both
  // FPozostalo and FPotracone are set before the list is touched, so if a change signal runs
  // FollowOrder in between, it arrives at the same amount.
  const bool changed = v != FPozostalo;
  FPozostalo = v;
  // Set from outside (taken over, advances added or cleared), it fixes what
  // the advances deduct; the lines' changes then move only what is left.
  if (!FFollowing)
    FPotracone = Brutto(*FTowary) - v;
  // The line list keeps it as a list may (not below 0).
  FTowary->SetWielkoscZaliczki(v);
  if (changed)
    DoChange();
}

void TDokKSeFKorektaRoz::SetWielkoscZaliczkiBylo(Currency v)
{
  FPozostaloBylo = v;
  FTowaryBylo->SetWielkoscZaliczki(v);
}

void TDokKSeFKorektaRoz::WriteData(QString &Body)
{
  TDokKSeFKorekta::WriteData(Body);
  // Written only when known. A count that was merely guessed is not stored, so an older body saved
  // again is still treated as one without it.
  if (FZaliczkiRozliczenia)
    AppendElem(Body, ZaliczkiRozliczeniaTag.toLatin1().constData(),
               QString::number(*FZaliczkiRozliczenia));
}

int TDokKSeFKorektaRoz::ZaliczkiRozliczeniaZTekstu(const QString &Text, int Wpisy)
{
  // Written as decimal digits only: a sign, a prefix or an exponent is no
  // count this program wrote.
  const QString t = TrimText(Text);
  // Checked by hand because toInt would also accept a sign. With 3 advances listed, "2" gives 2,
  // while "+2", an empty text and "4" all raise an error; a number too large for int leaves ok
  // false and raises one as well.
  bool digits = !t.isEmpty();
  for (QChar c : t)
    digits = digits && c >= u'0' && c <= u'9';
  bool ok = false;
  const int v = digits ? t.toInt(&ok, 10) : -1;
  if (!ok)
    throw EConvertError(
        QStringLiteral("nieprawidłowa liczba zaliczek rozliczenia \"%1\"").arg(Text));
  if (v > Wpisy)
    throw EConvertError(QStringLiteral("liczba zaliczek rozliczenia %1 przewyższa liczbę zaliczek "
                                       "dokumentu (%2)")
                            .arg(v)
                            .arg(Wpisy));
  return v;
}

void TDokKSeFKorektaRoz::ScanXml(TXmlParser &Parser, qsizetype Start)
{
  // The advances have to be loaded first, since the count read below is checked against their
  // number.
  TDokKSeFKorekta::ScanXml(Parser, Start);
  // A body stored without the count is read as it was.
  FZaliczkiRozliczenia.reset();
  ScanElementTexts(Parser, Start, [this](const QString &n, const QString &text) {
    if (n != ZaliczkiRozliczeniaTag)
      return;
    try {
      FZaliczkiRozliczenia = ZaliczkiRozliczeniaZTekstu(text, FFakturyZaliczkowe.Count());
    } catch (const EConvertError &e) {
      throw EConvertError(QStringLiteral("Dokument %1: %2.").arg(LoadName(), e.Message()));
    }
  });
  // Taken only now that the lines and the part left are complete; worked out from a partly read
  // list, the deducted sum would be wrong and later line changes would carry the error on.
  FPotracone = Brutto(*FTowary) - FPozostalo;
}

void TDokKSeFKorektaRoz::DoChange()
{
  // Done before the change is passed on, so whoever reacts to it sees the part left that belongs
  // to the new lines.
  FollowOrder();
  TDokKSeFKorekta::DoChange();
}

Currency TDokKSeFKorektaRoz::Brutto(const TTowary &l) const
{
  return l.ObrotBrutto(StawkaWszystkie, FOdCenBrutto, FPodatekJakoSuma, false);
}

void TDokKSeFKorektaRoz::FollowOrder()
{
  // The flag stops the recursion: SetWielkoscZaliczki signals a change, which comes back here
  // through DoChange. With no advances listed, the part left is not tied to the lines and stays as
  // set.
  if (FFollowing || FFakturyZaliczkowe.Count() == 0)
    return;
  const QScopedValueRollback following(FFollowing, true);
  // What the advances deduct stays fixed and the rest moves. With 600 deducted, an order raised
  // from 1000 to 1200 leaves 600 to pay, and one cut to 500 leaves -100.
  SetWielkoscZaliczki(Brutto(*FTowary) - FPotracone);
}

namespace {

// Net and VAT of gross amounts at each rate.
std::vector<TUdzialZaliczki> AtGross(const std::vector<Currency> &Stawki,
                                     const std::vector<Currency> &Gross)
{
  // Both vectors run in parallel, one entry for a rate. The net is what remains after the VAT, so
  // the two add up to the gross exactly: 123 at 23 % gives VAT 23 and net 100. Passing zero
  // amounts gives the empty entries that callers add to.
  std::vector<TUdzialZaliczki> out;
  for (size_t i = 0; i < Gross.size(); ++i) {
    const Currency vat = kwmoney::VatInGross(Gross[i], Stawki[i]);
    out.push_back({Stawki[i], Gross[i] - vat, vat});
  }
  return out;
}

} // namespace

Currency TDokKSeFKorektaRoz::PotraconeBylo() const
{
  // The sum the settlement itself deducted: its lines' gross less the part it left to pay, so 1000
  // with 400 left gives 600.
  return Brutto(*FTowaryBylo) - FPozostaloBylo;
}

int TDokKSeFKorektaRoz::ZaliczkiRozliczenia() const
{
  // A stored count is used only if the amounts confirm it. With advances of 300, 300 and 200 and a
  // count of 2, a settlement that deducted 600 gives 2, while one that deducted 550 gives -1. The
  // callers then split the sums by rate without using the advances' own amounts.
  if (!FZaliczkiRozliczenia)
    return ZgadnijZaliczkiRozliczenia();
  const TDaneFaZaliczkowychList &list = FFakturyZaliczkowe;
  const int n = PierwszaZaliczkaKorekty();
  Currency sum;
  for (int i = 0; i < n; ++i)
    sum += list.GetItem(i).KwotaZaliczki;
  return sum == PotraconeBylo() ? n : -1;
}

int TDokKSeFKorektaRoz::ZgadnijZaliczkiRozliczenia() const
{
  const TDaneFaZaliczkowychList &list = FFakturyZaliczkowe;
  const Currency bylo = PotraconeBylo();
  Currency sum;
  // Looks for the shortest run of advances from the start whose sum is what was deducted: for 300,
  // 300, 200 and 600 deducted it is 2, and for nothing deducted it is 0. The loop goes one step
  // past the last entry so that the sum of the whole list is compared too.
  for (int i = 0; i <= list.Count(); ++i) {
    if (sum == bylo)
      return i;
    if (i < list.Count())
      sum += list.GetItem(i).KwotaZaliczki;
  }
  return -1;
}

int TDokKSeFKorektaRoz::PierwszaZaliczkaKorekty() const
{
  // Limited to the list's length, because the advances may have been removed after the count was
  // set. An unset count gives 0.
  return FZaliczkiRozliczenia ? std::min(*FZaliczkiRozliczenia, FFakturyZaliczkowe.Count()) : 0;
}

std::vector<TUdzialZaliczki> TDokKSeFKorektaRoz::ZaliczkiWgStawek(const TPotraceniaKorekty &p,
                                                                  int From, int To) const
{
  std::vector<std::pair<Currency, Currency>> order;
  for (size_t i = 0; i < p.Stawki.size(); ++i)
    order.emplace_back(p.Stawki[i], p.Zamowienie[i]);
  std::vector<TUdzialZaliczki> out = AtGross(p.Stawki, std::vector<Currency>(p.Stawki.size()));
  for (const TUdzialZaliczki &u : FFakturyZaliczkowe.PotraconeWgStawek(order, From, To)) {
    // The position is used without a check, so p.Stawki has to hold the rate of each returned
    // share. PotraceniaPrzedIPoKorekcie ensures it by collecting the rates of both line lists and
    // of the advances' shares before calling this.
    const size_t i =
        size_t(std::find(p.Stawki.begin(), p.Stawki.end(), u.Stawka) - p.Stawki.begin());
    out[i].Netto += u.Netto;
    out[i].Vat += u.Vat;
  }
  return out;
}

std::vector<TUdzialZaliczki> TDokKSeFKorektaRoz::PotraconeWRozliczeniu(const TPotraceniaKorekty &p,
                                                                       int Rozliczenia) const
{
  // It deducted them at the amounts their invoices stated.
  if (Rozliczenia >= 0 && FFakturyZaliczkowe.AnyUdzialy(0, Rozliczenia))
    return ZaliczkiWgStawek(p, 0, Rozliczenia);
  // The settlement stated its part left at each rate; the rest of the
  // order at that rate is what the advances took there.
  const auto left = FTowaryBylo->UdzialyKwoty(FPozostaloBylo, FOdCenBrutto, FPodatekJakoSuma);
  // If the order is 600 at one rate and 400 at another, and the part left falls there as 240 and
  // 160, the advances took 360 and 240. At a rate with no part left, share stays 0 and the whole
  // order there counts as deducted.
  std::vector<Currency> bylo;
  for (size_t i = 0; i < p.Stawki.size(); ++i) {
    Currency share;
    for (const auto &s : left)
      if (s.first == p.Stawki[i])
        share = s.second;
    bylo.push_back(p.Zamowienie[i] - share);
  }
  return AtGross(p.Stawki, bylo);
}

std::vector<TUdzialZaliczki> TDokKSeFKorektaRoz::DodanePrzezKorekte(const TPotraceniaKorekty &p,
                                                                    int Rozliczenia) const
{
  const TDaneFaZaliczkowychList &list = FFakturyZaliczkowe;
  const Currency zalBylo = PotraconeBylo();
  const Currency zal = Brutto(*FTowary) - FPozostalo;
  // Equal sums mean that the correction deducts nothing more, so a zero entry is returned for each
  // rate and the later sums need no special case.
  if (zal == zalBylo)
    return AtGross(p.Stawki, std::vector<Currency>(p.Stawki.size()));
  // The advances the correction adds are deducted at what they stated.
  if (Rozliczenia >= 0 && zal == list.SumaZaliczek() && list.AnyUdzialy(Rozliczenia))
    return ZaliczkiWgStawek(p, Rozliczenia, -1);
  // Otherwise what it deducts in all is split as the settlement deducted,
  // or, where that deducted nothing, as the order.
  std::vector<Currency> bylo;
  for (const TUdzialZaliczki &u : p.Bylo)
    bylo.push_back(u.Brutto());
  std::vector<Currency> jest;
  // Splits the new sum in all, not just the increase. If 360 and 240 were deducted before and the
  // sum is now 900, the split is 540 and 360, so 180 and 120 are added.
  if (zalBylo != Currency())
    jest = kwmoney::Split(zal, bylo);
  else {
    // An order before with no worth cannot serve as weights, so the corrected lines take its
    // place.
    Currency all;
    for (Currency g : p.Zamowienie)
      all += g;
    std::vector<Currency> after;
    for (Currency r : p.Stawki)
      after.push_back(FTowary->ObrotBrutto(r, FOdCenBrutto, FPodatekJakoSuma, false));
    jest = kwmoney::Split(zal, all != Currency() ? p.Zamowienie : after);
  }
  std::vector<TUdzialZaliczki> out = AtGross(p.Stawki, jest);
  for (size_t i = 0; i < out.size(); ++i) {
    // The net and VAT before are taken off the split of the whole sum. The caller adds them back
    // and gets exactly that split, with no rounding difference; the results can be below 0 when
    // less is deducted than before.
    out[i].Netto -= p.Bylo[i].Netto;
    out[i].Vat -= p.Bylo[i].Vat;
  }
  return out;
}

TDokKSeFKorektaRoz::TPotraceniaKorekty TDokKSeFKorektaRoz::PotraceniaPrzedIPoKorekcie() const
{
  const TDaneFaZaliczkowychList &list = FFakturyZaliczkowe;
  // The vectors of this record share one index, that of Stawki. The order of filling matters: the
  // rates first, then the order's gross at them, then Bylo, which DodanePrzezKorekte reads to work
  // out Jest.
  TPotraceniaKorekty p;
  const auto add = [&p](Currency r) {
    if (std::find(p.Stawki.begin(), p.Stawki.end(), r) == p.Stawki.end())
      p.Stawki.push_back(r);
  };
  for (const TTowary *l : {FTowaryBylo.get(), FTowary.get()})
    for (int i = 0; i < l->Count(); ++i)
      add(l->Items(i)->StawkaVat());
  // An advance may state a rate that no line carries; it needs an entry here too, with an order of
  // 0 if the lines before lack it.
  for (int i = 0; i < list.Count(); ++i)
    for (const TUdzialZaliczki &u : list.GetItem(i).Udzialy)
      add(u.Stawka);
  for (Currency r : p.Stawki)
    p.Zamowienie.push_back(FTowaryBylo->ObrotBrutto(r, FOdCenBrutto, FPodatekJakoSuma, false));
  const int rozliczenia = ZaliczkiRozliczenia();
  p.Bylo = PotraconeWRozliczeniu(p, rozliczenia);
  p.Jest = DodanePrzezKorekte(p, rozliczenia);
  // Turns what the correction adds into what is deducted after it in all, so that Bylo and Jest
  // can be used alike in AtRates.
  for (size_t i = 0; i < p.Jest.size(); ++i) {
    p.Jest[i].Netto += p.Bylo[i].Netto;
    p.Jest[i].Vat += p.Bylo[i].Vat;
  }
  return p;
}

template <class F> Currency TDokKSeFKorektaRoz::AtRates(Currency Stawka, F Part) const
{
  // Worked out anew on each call from the current lines and advances, so there is no stored split
  // to refresh after a change. Part is applied to each side with that side's own list and
  // deduction, and the sum over all rates is the sum of the single rates.
  const TPotraceniaKorekty p = PotraceniaPrzedIPoKorekcie();
  Currency sum;
  for (size_t i = 0; i < p.Stawki.size(); ++i)
    if (Stawka == StawkaWszystkie || p.Stawki[i] == Stawka)
      sum += Part(*FTowary, p.Stawki[i], p.Jest[i]) - Part(*FTowaryBylo, p.Stawki[i], p.Bylo[i]);
  return sum;
}

Currency TDokKSeFKorektaRoz::Total(TRodzajKwoty What, Currency Stawka, bool PLN) const
{
  const bool ob = FOdCenBrutto, pjs = FPodatekJakoSuma;
  // One list's part at a rate: its lines less the advances deducted there.
  const auto part = [&](const TTowary &l, Currency r, const TUdzialZaliczki &Zal) {
    // With lines of gross 1230 before and 1353 now, and 615 deducted on both sides, the total is
    // (1353 - 615) - (1230 - 615) = 123.
    const Currency zal = Zal.Kwota(What);
    Currency lines;
    switch (What) {
    case TRodzajKwoty::Netto:
      lines = l.ObrotNetto(r, ob, pjs, false);
      break;
    case TRodzajKwoty::Vat:
      lines = l.KwotaVat(r, ob, pjs, false);
      break;
    default:
      lines = l.ObrotBrutto(r, ob, pjs, false);
    }
    // Each side is converted by its own list. With 100 on both sides, no deduction, and a rate
    // corrected from 4.00 to 4.20, the difference is 0 in currency but 420 - 400 = 20 in PLN.
    return PLN ? l.ToPLN(lines) - l.ToPLN(zal) : lines - zal;
  };
  return AtRates(Stawka, part);
}

// The advances were paid for the order as it was settled, and reported split
// as its lines at each rate split between services and goods; so is the
// advance deducted at a rate split here on both sides. The settled order's
// lines at a rate have no net only when the correction brings in the rate:
// then the corrected lines split it.
Currency TDokKSeFKorektaRoz::TotalUslugi(Currency Stawka, bool PLN) const
{
  const bool ob = FOdCenBrutto, pjs = FPodatekJakoSuma;
  const auto part = [&](const TTowary &l, Currency r, const TUdzialZaliczki &Zal) {
    const TTowary &order =
        FTowaryBylo->ObrotNetto(r, ob, pjs, false) != Currency() ? *FTowaryBylo : *FTowary;
    const Currency net = order.ObrotNetto(r, ob, pjs, false);
    Currency zal;
    // The test avoids dividing by zero, and the product is taken in 128 bits because two raw
    // amounts multiplied may not fit in 64. For an order of net 1000 with 400 in services, a
    // deducted net of 500 gives 500 * 400 / 1000 = 200 for the services.
    if (net != Currency())
      zal = RoundMoneyFrac(Int128(Zal.Netto.Raw()) * order.ObrotNetto(r, ob, pjs, true).Raw(),
                           net.Raw());
    const Currency lines = l.ObrotNetto(r, ob, pjs, true);
    return PLN ? l.ToPLN(lines) - l.ToPLN(zal) : lines - zal;
  };
  return AtRates(Stawka, part);
}

Currency TDokKSeFKorektaRoz::ObrotNetto(Currency Stawka, bool TylkoUslugi) const
{
  // Both helpers already return the corrected side less the side before, so the parent's override,
  // which would subtract the before side itself, is not called.
  return TylkoUslugi ? TotalUslugi(Stawka, false) : Total(TRodzajKwoty::Netto, Stawka, false);
}

Currency TDokKSeFKorektaRoz::KwotaVat(Currency Stawka) const
{
  return Total(TRodzajKwoty::Vat, Stawka, false);
}

Currency TDokKSeFKorektaRoz::ObrotBrutto(Currency Stawka) const
{
  return Total(TRodzajKwoty::Brutto, Stawka, false);
}

Currency TDokKSeFKorektaRoz::ObrotNettoPLN(Currency Stawka, bool TylkoUslugi) const
{
  return TylkoUslugi ? TotalUslugi(Stawka, true) : Total(TRodzajKwoty::Netto, Stawka, true);
}

Currency TDokKSeFKorektaRoz::KwotaVatPLN(Currency Stawka) const
{
  return Total(TRodzajKwoty::Vat, Stawka, true);
}

Currency TDokKSeFKorektaRoz::ObrotBruttoPLN(Currency Stawka) const
{
  return Total(TRodzajKwoty::Brutto, Stawka, true);
}

void TDokKSeFKorektaRoz::FirstStawka()
{
  // Builds the rates of the lines first; the loop then adds those that only the deductions need.
  // Without them, the amounts at such a rate would count in the total over all rates but have no
  // row. An unchanged document keeps its empty summary.
  TDokKSeFKorekta::FirstStawka();
  // An advance it adds may be deducted at a rate no line carries.
  if (CorrectedTowData())
    for (Currency r : PotraceniaPrzedIPoKorekcie().Stawki)
      DolaczStawke(r);
}

void TDokKSeFKorektaRoz::InitRodzaj()
{
  TDokKSeFKorekta::InitRodzaj();
  FRodzaj = 6;
}

void TDokKSeFKorektaRoz::SetLangData()
{
  TDokKSeFKorekta::SetLangData();
  SetTytul(PrintTexts().FakturaKor);
}
