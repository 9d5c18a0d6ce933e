/*
 * Implements the base of the KSeF sales documents and the kinds built on it: domestic, WDT,
 * export, OSS, margin and SUPTK. PrepareForKSeF first fills the structured data from the document
 * and the settings, then validates it; the kinds extend either step by calling the base version
 * first. Totals take one of three paths: ordinary documents use the inherited sums, settlements
 * with stated advance shares subtract those rate by rate, and the remaining advances and
 * settlements use the line list's Zal sums. WriteData and ScanXml store and read back the KSeF
 * state and the list of settled advances, and loading refuses amounts that could not have been
 * issued. Sending state belongs to one document, so Assign drops the numbers, hash, link and
 * invoicing date.
 */
#include "documents/dokksefbase.h"

#include "core/datetimeconv.h"
#include "core/helpers.h"
#include "core/vatcheck.h"
#include "documents/bodyformat.h"
#include "documents/dokksefkorekta.h"
#include "documents/dokksefproforma.h"
#include "documents/dokproste.h"
#include "documents/doktypes.h"
#include "documents/ksefdocenv.h"
#include "documents/ksefqrlink.h"
#include "documents/langtexts.h"

#include <algorithm>

// Names compared as strings of known length: values are asked for every cell.
using namespace Qt::Literals::StringLiterals;

namespace {

const QString Crlf = QStringLiteral("\r\n");
// Used as the exemption basis whenever the seller is not a VAT payer, in place of whatever basis
// text the document holds.
const QString Art113 = QStringLiteral("Art. 113 ust. 1 i 9 ustawy o podatku od towarów i usług");

// Does not return, so a check written as "if (...) Fail(...)" needs no else branch: the lines
// after it may rely on the condition having been false.
[[noreturn]] void Fail(const QString &message)
{
  throw EDocumentError(message);
}

// The seller's EU VAT number is its tax number with the country prefix, as
// entered in the settings.
[[noreturn]] void FailSellerVatUe(const QString &kind)
{
  // Thrown as its own type, unlike Fail, so that a handler can tell a gap in the seller's settings
  // from an error in the document.
  throw ESellerSettingsError(
      QStringLiteral("Faktura %1 wymaga numeru VAT UE sprzedawcy, czyli NIP-u z prefiksem kraju "
                     "(np. PL5260250274). Wpisz go w ustawieniach: Plik -> Ustawienia -> "
                     "Sprzedawca -> Dane podstawowe, pole \"Numer VAT / NIP\".")
          .arg(kind));
}

} // namespace

const QString TDokKSeFBase::PozaKSeFMarker = QStringLiteral("Poza KSeF");

// The environment is fixed when the document is created and stays empty while KSeF is switched
// off; IsFakturaKsef then answers false. The call to InitRodzaj names this class because a
// constructor would not reach a derived override in any case.
TDokKSeFBase::TDokKSeFBase(int32_t ADokTyp) : TDokSprzedazy(ADokTyp)
{
  InitKSeF();
  TDokKSeFBase::InitRodzaj();
  const TKsefDocEnv &env = KsefDocEnv();
  FKSeFEnv = env.KsefEnable() ? env.KsefEnvironment() : QString();
}

TDokKSeFBase::~TDokKSeFBase() = default;

// Kind 0 is what FillKSeFData states as rfVAT. The seller's and buyer's KSeF parts are ensured
// here because later code dereferences KSeF() on both without a null test.
void TDokKSeFBase::InitRodzaj()
{
  FRodzaj = 0;
  FSprzedawca.EnsureKSeF();
  FNabywca.EnsureKSeF();
}

// Drops the sending state and the settled advances along with the inherited data. FKSeFEnv is not
// reset here, so the cleared document keeps its environment.
void TDokKSeFBase::Clear()
{
  TDokSprzedazy::Clear();
  for (QString *s : {&FNumerKSeF, &FStatusDescription, &FStatusDetails, &FInvoiceRefNum,
                     &FSessionRefNum, &FInvoiceHash, &FInvoiceLink, &FQRCode1File})
    s->clear();
  FStatusCode = 0;
  FInvoicingDate = QDateTime();
  SetWielkoscZaliczki(Currency());
  FFakturyZaliczkowe.Clear();
}

// Source may be a document of another class; the cast then gives null and no advances are taken
// over. The test against this keeps the advance list from being assigned to itself.
void TDokKSeFBase::Assign(const TDokument &Source)
{
  TDokSprzedazy::Assign(Source);
  // A settlement (or its correction) built from a settlement keeps the
  // advances it settles.
  if (const auto *k = dynamic_cast<const TDokKSeFBase *>(&Source);
      k && k != this && k->IsKsefRozliczeniowa() && IsKsefRozliczeniowa())
    FFakturyZaliczkowe.Assign(k->FFakturyZaliczkowe);
  // A copy is never a sent invoice.
  for (QString *s :
       {&FNumerKSeF, &FInvoiceRefNum, &FSessionRefNum, &FInvoiceHash, &FInvoiceLink, &FQRCode1File})
    s->clear();
  // An invalid date is also what makes UpdateQRCodeLink leave the link empty, so the copy has none
  // until it gets an invoicing date of its own.
  FInvoicingDate = QDateTime();
}

namespace {

// The distinct rates of the lists' lines, in line order.
std::vector<Currency> RatesOf(std::initializer_list<const TTowary *> Lists)
{
  // A linear search keeps the order of first appearance: lines at 23, 8, 23 give 23, 8. With
  // several lists, rates found only in a later list follow those of the earlier ones.
  std::vector<Currency> rates;
  for (const TTowary *l : Lists)
    for (int i = 0; i < l->Count(); ++i)
      if (const Currency r = l->Items(i)->StawkaVat();
          std::find(rates.begin(), rates.end(), r) == rates.end())
        rates.push_back(r);
  return rates;
}

// Net and VAT at each rate as Net and Vat give them; rates with neither
// are left out.
template <class N, class V>
std::vector<TUdzialZaliczki> Stated(const std::vector<Currency> &Rates, N Net, V Vat)
{
  // A share is dropped only when both amounts are zero; a rate with zero net but some VAT, or the
  // reverse, is kept.
  std::vector<TUdzialZaliczki> out;
  for (Currency r : Rates)
    if (const TUdzialZaliczki u{r, Net(r), Vat(r)}; u.Netto != Currency() || u.Vat != Currency())
      out.push_back(u);
  return out;
}

} // namespace

// Adds one entry for a plain advance invoice and up to two for a correction of one: the advance as
// it stood before, then the change. The rates of the entries added here then decide which
// annotations are taken over from Zal, and the document's own advance amount is worked out again
// at the end.
void TDokKSeFBase::AddFakturaZaliczkowa(const TDokKSeFBase &Zal)
{
  // Builds one list entry. The new object is handed to the list and not deleted here. NrKSeFZN is
  // true exactly when the entry has no KSeF number.
  const auto add = [this](const QString &Numer, const QString &NumerKSeF, Currency Kwota,
                          int32_t ID, std::vector<TUdzialZaliczki> Udzialy) {
    auto *z = new TDaneFaZaliczkowej;
    z->NrFaZaliczkowej = Numer;
    z->NrKSeFFaZaliczkowej = NumerKSeF;
    z->NrKSeFZN = NumerKSeF.isEmpty();
    z->KwotaZaliczki = Kwota;
    z->ID = ID;
    z->Udzialy = std::move(Udzialy);
    FFakturyZaliczkowe.Add(z);
  };
  // The rates the advance is deducted at here.
  std::vector<Currency> deducted;
  // Passes the shares through unchanged while recording their rates in deducted. Both calls of add
  // must therefore come before the annotation checks below, which read that list.
  const auto note = [&deducted](const std::vector<TUdzialZaliczki> &Udzialy) {
    for (const TUdzialZaliczki &u : Udzialy)
      deducted.push_back(u.Stawka);
    return Udzialy;
  };
  // The correction states only the change of the advance; the advance as it
  // stood before it is the rest of what was paid, at the rates it was paid.
  const auto *k = dynamic_cast<const TDokKSeFKorekta *>(&Zal);
  // The corrected advance is added only if its number and KSeF number are not listed yet,
  // otherwise it would be deducted twice. Example: an advance of 1000 lowered to 800 gives the
  // entries 1000 and -200, which sum to 800; if the 1000 is already listed, only -200 is added.
  if (k && Zal.IsKsefZaliczka() && !k->DotyczyNr().isEmpty() &&
      !FFakturyZaliczkowe.Zawiera(k->DotyczyNr(), k->DotyczyKodKSeF())) {
    const TTowary &b = k->TowaryBylo();
    const bool ob = Zal.OdCenBrutto(), pjs = Zal.PodatekJakoSuma();
    // The shares come from the lines before the correction, with the correction's own pricing
    // flags. The ID is -1 because the correction names this invoice only by its numbers.
    add(k->DotyczyNr(), k->DotyczyKodKSeF(), k->WielkoscZaliczkiBylo(), -1,
        note(Stated(
            RatesOf({&b}), [&](Currency r) { return b.ObrotNettoZal(r, ob, pjs); },
            [&](Currency r) { return b.KwotaVatZal(r, ob, pjs); })));
  }
  // A settlement deducts an advance at the VAT its invoice stated.
  const std::vector<Currency> rates =
      k ? RatesOf({&Zal.Towary(), &k->TowaryBylo()}) : RatesOf({&Zal.Towary()});
  // For a correction the rates of the earlier lines count too. If it moves a line from 23 to 8,
  // rate 23 is gone from the current lines but still has a change to state, and leaving it out
  // would make the shares disagree with the gross amount.
  add(Zal.Numer(), Zal.NumerKSeF(), Zal.ObrotBrutto(StawkaWszystkie), Zal.ID(),
      note(Stated(
          rates, [&](Currency r) { return Zal.ObrotNetto(r, false); },
          [&](Currency r) { return Zal.KwotaVat(r); })));
  // Deducted at a rate that needs an annotation, the advance is stated with
  // the annotation its invoice gave, as by a settlement built from it: the
  // exemption basis where this document names none, the reverse charge.
  const auto at = [&deducted](Currency r) {
    return std::find(deducted.begin(), deducted.end(), r) != deducted.end();
  };
  // A basis counts as given only with both a kind and a text that is not blank; one without the
  // other is treated as none.
  const auto basisGiven = [](const TDokSprzedazy &d) {
    return d.RodzajPodstZwoln() != rpzBrak && !TextIsBlank(d.PodstawaZwoln());
  };
  // Rate -1 is the exempt rate. A basis already named in this document is kept, so with several
  // advances the first one that supplies a basis decides.
  if (at(Currency::FromInt(-1)) && basisGiven(Zal) && !basisGiven(*this)) {
    SetRodzajPodstZwoln(Zal.RodzajPodstZwoln());
    SetPodstawaZwoln(Zal.PodstawaZwoln());
  }
  // Only ever switches the flag on: an advance without reverse charge does not cancel one set
  // before.
  if (at(StawkaOdwrotneObciazenie) && Zal.ReverseCharge())
    SetReverseCharge(true);
  // Comes last so that the amount is worked out with the new entries already in the list.
  SetWielkoscZaliczki(PozostaloZPozycji(*this));
}

void TDokKSeFBase::ClearFakturyZaliczkowe()
{
  FFakturyZaliczkowe.Clear();
  SetWielkoscZaliczki(PozostaloZPozycji(*this));
}

int32_t TDokKSeFBase::KsefFamily() const
{
  return KsefFamilyType(FDokTyp);
}

// Family 0 on the advance fits a document of any family. The rule is not symmetric: an advance of
// a non-zero family does not fit a document whose own family is 0.
bool TDokKSeFBase::SameFamilyAs(const TDokKSeFBase &Zal) const
{
  return Zal.KsefFamily() == 0 || Zal.KsefFamily() == KsefFamily();
}

// Any one of the three identifiers locks the document, so it cannot be edited between being handed
// over and receiving its KSeF number. A document marked as outside KSeF follows only the inherited
// rule.
bool TDokKSeFBase::ReadOnly() const
{
  if (PozaKSeF())
    return TDokSprzedazy::ReadOnly();
  if (!FNumerKSeF.isEmpty() || !FInvoiceRefNum.isEmpty() || !FSessionRefNum.isEmpty())
    return true;
  return TDokSprzedazy::ReadOnly();
}

bool TDokKSeFBase::IsMetodaKasowa() const
{
  return StngOn(QStringLiteral("SprzedVATMP"));
}

// Kind 2 and documents marked as outside KSeF never qualify. In an environment other than PROD the
// issue date does not matter; in PROD it does, unless no start is set.
bool TDokKSeFBase::IsFakturaKsef() const
{
  if (FKSeFEnv.isEmpty() || FRodzaj == 2 || PozaKSeF())
    return false;
  if (FKSeFEnv != u"PROD")
    return true;
  const std::optional<QDateTime> start = KsefDocEnv().KsefProdStartDate();
  if (!start)
    return true;
  // The issue day is compared by its first moment. A start at midnight includes that day, while a
  // start at noon leaves the whole day out.
  return !(FDataWyst.startOfDay() < *start);
}

// An unchanged value returns early and reports no change. The link is rebuilt before DoChange, so
// whatever that call sets off already sees the link that matches the new hash.
void TDokKSeFBase::SetInvoiceHash(const QString &v)
{
  if (v == FInvoiceHash)
    return;
  FInvoiceHash = v;
  UpdateQRCodeLink();
  DoChange();
}

void TDokKSeFBase::SetInvoicingDate(const QDateTime &v)
{
  if (v == FInvoicingDate)
    return;
  FInvoicingDate = v;
  UpdateQRCodeLink();
  DoChange();
}

// Rebuilt at each request, because the link also depends on the issue date and the seller's tax
// number, which can change without passing through the two setters above.
QString TDokKSeFBase::InvoiceLink()
{
  UpdateQRCodeLink();
  return FInvoiceLink;
}

// A date at or before the epoch date counts as no date, the same test WriteData uses to leave the
// element out.
void TDokKSeFBase::UpdateQRCodeLink()
{
  const QString base = FKSeFEnv.isEmpty() ? QString() : KsefDocEnv().QrBaseUrl(FKSeFEnv);
  // Only an invoice KSeF has taken has a link; it names the issue date the
  // sent file states (P_1), whatever day that was.
  if (FInvoicingDate.isValid() && FInvoicingDate.date() > kwdt::EpochDate())
    FInvoiceLink = KsefInvoiceLink(base, FSprzedawca.NipNumber(), FDataWyst, FInvoiceHash);
  else
    FInvoiceLink.clear();
}

// ---- Totals ----------------------------------------------------------------

bool TDokKSeFBase::ZalTotals() const
{
  // The total methods below ask this first: false sends them to the inherited sums, true to the
  // advance and settlement calculations.
  return IsKsefZaliczka() || IsKsefRozliczeniowa();
}

// Decides whether a settlement subtracts the shares its advances stated. Corrections are excluded,
// as are lists with no shares and advances above the gross of the lines. Example: with lines worth
// 1230, advances of 615 or 1230 are deducted by share, while 1300 falls back to the Zal sums.
bool TDokKSeFBase::PotracaUdzialyZaliczek() const
{
  return IsKsefRozliczeniowa() && !IsKsefKorekta() && FFakturyZaliczkowe.AnyUdzialy() &&
         FFakturyZaliczkowe.SumaZaliczek() <=
             FTowary->ObrotBrutto(StawkaWszystkie, FOdCenBrutto, FPodatekJakoSuma, false);
}

// Hands the gross of the lines at each rate to PotraconeWgStawek, then turns each deducted share
// in place into what is left. Example: lines of 1000 net and 230 VAT at 23, less an advance of 400
// and 92, leave 600 and 138. A rate only the advances have comes out negative.
std::vector<TUdzialZaliczki> TDokKSeFBase::PozostaloDoZaplatyWgStawek() const
{
  const bool ob = FOdCenBrutto, pjs = FPodatekJakoSuma;
  std::vector<std::pair<Currency, Currency>> order;
  for (Currency r : RatesOf({FTowary.get()}))
    order.emplace_back(r, FTowary->ObrotBrutto(r, ob, pjs, false));
  std::vector<TUdzialZaliczki> left = FFakturyZaliczkowe.PotraconeWgStawek(order);
  for (TUdzialZaliczki &u : left) {
    u.Netto = FTowary->ObrotNetto(u.Stawka, ob, pjs, false) - u.Netto;
    u.Vat = FTowary->KwotaVat(u.Stawka, ob, pjs, false) - u.Vat;
  }
  return left;
}

// Sums the matching rates first and converts to PLN once, so rounding is not repeated for each
// rate. A rate that is not in the list gives zero.
Currency TDokKSeFBase::PozostaloDoZaplaty(TRodzajKwoty What, Currency Stawka, bool PLN) const
{
  Currency sum;
  for (const TUdzialZaliczki &u : PozostaloDoZaplatyWgStawek())
    if (Stawka == StawkaWszystkie || u.Stawka == Stawka)
      sum += u.Kwota(What);
  return PLN ? FTowary->ToPLN(sum) : sum;
}

void TDokKSeFBase::FirstStawka()
{
  TDokSprzedazy::FirstStawka();
  if (!PotracaUdzialyZaliczek())
    return;
  // A rate only the advances were paid at is deducted there too.
  for (const TUdzialZaliczki &u : PozostaloDoZaplatyWgStawek())
    DolaczStawke(u.Stawka);
}

// Keeps the rates descending and the last entry last, whatever its value; a rate already present
// is not added again. FStawki must not be empty, since the search starts from its final element.
// Example: adding 8 to 23, 5, X steps back past 5, stops at 23 and gives 23, 8, 5, X.
void TDokKSeFBase::DolaczStawke(Currency Stawka)
{
  if (std::find(FStawki.begin(), FStawki.end(), Stawka) != FStawki.end())
    return;
  auto pos = FStawki.end() - 1;
  while (pos != FStawki.begin() && *(pos - 1) < Stawka)
    --pos;
  FStawki.insert(pos, Stawka);
}

Currency TDokKSeFBase::ObrotNetto(Currency Stawka, bool TylkoUslugi) const
{
  if (!ZalTotals())
    return TDokSprzedazy::ObrotNetto(Stawka, TylkoUslugi);
  // Neither path below can restrict itself to services, so the request is refused instead of being
  // answered with a total for all lines.
  if (TylkoUslugi)
    Fail(QStringLiteral(
        "Nieobsługiwane na zaliczce i rozliczeniowej: ObrotNetto: TylkoUslugi=true"));
  if (PotracaUdzialyZaliczek())
    return PozostaloDoZaplaty(TRodzajKwoty::Netto, Stawka, false);
  return FTowary->ObrotNettoZal(Stawka, FOdCenBrutto, FPodatekJakoSuma);
}

Currency TDokKSeFBase::KwotaVat(Currency Stawka) const
{
  if (!ZalTotals())
    return TDokSprzedazy::KwotaVat(Stawka);
  if (PotracaUdzialyZaliczek())
    return PozostaloDoZaplaty(TRodzajKwoty::Vat, Stawka, false);
  return FTowary->KwotaVatZal(Stawka, FOdCenBrutto, FPodatekJakoSuma);
}

Currency TDokKSeFBase::ObrotBrutto(Currency Stawka) const
{
  if (!ZalTotals())
    return TDokSprzedazy::ObrotBrutto(Stawka);
  if (PotracaUdzialyZaliczek())
    return PozostaloDoZaplaty(TRodzajKwoty::Brutto, Stawka, false);
  return FTowary->ObrotBruttoZal(Stawka, FOdCenBrutto, FPodatekJakoSuma);
}

// The PLN totals choose their path in the same order as the currency totals above. A change to one
// set must be made in the other, or the two would describe different amounts.
Currency TDokKSeFBase::ObrotNettoPLN(Currency Stawka, bool TylkoUslugi) const
{
  if (!ZalTotals())
    return TDokSprzedazy::ObrotNettoPLN(Stawka, TylkoUslugi);
  if (TylkoUslugi)
    Fail(QStringLiteral(
        "Nieobsługiwane na zaliczce i rozliczeniowej: ObrotNettoPLN: TylkoUslugi=true"));
  if (PotracaUdzialyZaliczek())
    return PozostaloDoZaplaty(TRodzajKwoty::Netto, Stawka, true);
  return FTowary->ObrotNettoZalPLN(Stawka, FOdCenBrutto, FPodatekJakoSuma);
}

Currency TDokKSeFBase::KwotaVatPLN(Currency Stawka) const
{
  if (!ZalTotals())
    return TDokSprzedazy::KwotaVatPLN(Stawka);
  if (PotracaUdzialyZaliczek())
    return PozostaloDoZaplaty(TRodzajKwoty::Vat, Stawka, true);
  return FTowary->KwotaVatZalPLN(Stawka, FOdCenBrutto, FPodatekJakoSuma);
}

Currency TDokKSeFBase::ObrotBruttoPLN(Currency Stawka) const
{
  if (!ZalTotals())
    return TDokSprzedazy::ObrotBruttoPLN(Stawka);
  if (PotracaUdzialyZaliczek())
    return PozostaloDoZaplaty(TRodzajKwoty::Brutto, Stawka, true);
  return FTowary->ObrotBruttoZalPLN(Stawka, FOdCenBrutto, FPodatekJakoSuma);
}

// ---- Preparing for KSeF ------------------------------------------------------

void TDokKSeFBase::FillKSeFData()
{
  // Must come first: the reference to *FDaneKSeF below needs the object to exist. The parties are
  // then refilled, so repeated preparation picks up later edits to the document.
  InitKSeF();
  FSprzedawca.FillKSeFSpecificData();
  FSprzedawca.KSeF()->StatusInfo =
      TStatusInfoPodatnika(FStngs->GetInteger(QStringLiteral("SprzedStatus")));
  FNabywca.FillKSeFSpecificData();
  FOdbiorca.FillKSeFSpecificData();
  TDaneKSeFDokumentu &d = *FDaneKSeF;
  // Kind 2 is stated like kind 0, although IsFakturaKsef excludes it. A value not listed leaves
  // RodzajFaktury as it was.
  switch (FRodzaj) {
  case 0:
  case 2:
    d.RodzajFaktury = rfVAT;
    break;
  case 1:
    d.RodzajFaktury = rfZAL;
    break;
  case 3:
    d.RodzajFaktury = rfKOR;
    break;
  case 4:
    d.RodzajFaktury = rfKOR_ZAL;
    break;
  case 5:
    d.RodzajFaktury = rfROZ;
    break;
  case 6:
    d.RodzajFaktury = rfKOR_ROZ;
    break;
  default:
    break;
  }
  TAdnotacjeKSeF &a = d.Adnotacje;
  a.P_16_MetKas = StngOn(QStringLiteral("SprzedVATMP"));
  a.P_17_Samofakt = false;
  a.P_18_OdwrObc = FReverseCharge;
  a.P_18A_MPP = FMechPodzielPlatn;
  // One legal basis only: what an earlier preparation wrote goes first.
  TAdnZwolnienie &z = a.Zwolnienie;
  z.P_19 = false;
  z.P_19A.clear();
  z.P_19B.clear();
  z.P_19C.clear();
  // Exactly one of P_19 and P_19N ends up true: this branch sets P_19N and leaves the basis fields
  // empty, while the path below sets P_19 and clears P_19N.
  if (!PodajePodstaweZwolnienia()) {
    z.P_19N = true;
    return;
  }
  z.P_19 = true;
  const QString basis = PodstawaZwolnieniaKSeF();
  // A seller who is not a VAT payer lands in P_19A whatever kind the document holds, because the
  // basis is then the fixed article. For a VAT payer the kind picks the field: rpzWspolnotowe
  // fills P_19B and leaves P_19A and P_19C empty.
  if (!IsVatPayer() || FRodzajPodstZwoln == rpzKrajowe)
    z.P_19A = basis;
  else if (FRodzajPodstZwoln == rpzWspolnotowe)
    z.P_19B = basis;
  else if (FRodzajPodstZwoln == rpzInne)
    z.P_19C = basis;
  z.P_19N = false;
}

// Serves both the KSeF data and the printed subtitle, which keeps the two texts identical. It is
// empty when no basis has to be stated.
QString TDokKSeFBase::PodstawaZwolnieniaKSeF() const
{
  if (!PodajePodstaweZwolnienia())
    return {};
  return IsVatPayer() ? FPodstawaZwoln : Art113;
}

// A missing or empty setting counts as a VAT payer; only a value that reads as false makes the
// seller exempt.
bool TDokKSeFBase::IsVatPayer() const
{
  const QString vat = QStringLiteral("SprzedVAT");
  return !FStngs->Exists(vat) || FStngs->IsEmpty(vat) || FStngs->GetBoolean(vat);
}

// One line at the exempt rate is enough, even if its amount is zero. For a correction the earlier
// lines count as well, since the exemption may have been removed by it.
bool TDokKSeFBase::MaKwotyZwolnione() const
{
  const Currency zw = Currency::FromInt(-1);
  const auto anyLine = [zw](const TTowary &l) {
    for (int i = 0; i < l.Count(); ++i)
      if (l.Items(i)->StawkaVat() == zw)
        return true;
    return false;
  };
  if (anyLine(*FTowary))
    return true;
  if (const auto *k = dynamic_cast<const TDokKSeFKorekta *>(this); k && anyLine(k->TowaryBylo()))
    return true;
  // A settlement deducts an advance at its rates, also where no line is.
  return ObrotNetto(zw, false) != Currency() || KwotaVat(zw) != Currency();
}

// A seller who is not a VAT payer states a basis on each document. A VAT payer does so only with a
// kind chosen and something exempt on the document, so a leftover basis on a fully taxed invoice
// is not stated.
bool TDokKSeFBase::PodajePodstaweZwolnienia() const
{
  if (!IsVatPayer())
    return true;
  return FRodzajPodstZwoln != rpzBrak && MaKwotyZwolnione();
}

// Stops at the first problem, so the user sees one message at a time. It reads what FillKSeFData
// wrote and therefore has to run after it.
void TDokKSeFBase::ValidateForKSeF()
{
  if (!FDaneKSeF)
    Fail(QStringLiteral("Brak danych KSeF - wywołaj InitKSeF"));
  // Both an earlier and a later issue date are refused, by the computer's local calendar.
  if (FDataWyst != QDate::currentDate())
    Fail(QStringLiteral("Data wystawienia musi być dzisiejsza. Nie można przesłać faktury w sesji "
                        "online.\r\nProszę poprawić datę wystawienia (Dane dokumentu -> Ogólne) "
                        "oraz ewentualnie kurs waluty."));
  if (!FSprzedawca.HasKSeFData())
    Fail(QStringLiteral("Brak danych sprzedawcy."));
  if (FSprzedawca.NIP().trimmed().isEmpty())
    Fail(QStringLiteral("Sprzedawca musi mieć NIP."));
  if (!FNabywca.HasKSeFData())
    Fail(QStringLiteral("Brak danych nabywcy."));
  if (!FOdbiorca.HasKSeFData())
    Fail(QStringLiteral("Brak danych odbiorcy."));
  // The role matters only when a recipient is named; an empty name passes without one.
  if (!FOdbiorca.Name().isEmpty() && FOdbiorca.Rola() == rp3Brak)
    Fail(QStringLiteral("Nie określono roli odbiorcy (roli podmiotu 3)."));
  if (FTowary->Count() == 0)
    Fail(QStringLiteral("Faktura musi zawierać przynajmniej jedną pozycję."));
  for (int i = 0; i < FTowary->Count(); ++i) {
    // The length is counted in UTF-16 units, so a character outside the basic plane counts as two.
    // A name of 512 passes and 513 is refused; the message numbers the lines from 1.
    const qsizetype n = FTowary->Items(i)->GetNazwa(1).size();
    if (n > 512)
      Fail(QStringLiteral("Nazwa towaru lub usługi nr %1 jest zbyt długa. Dopuszczalne %2 znaków. "
                          "Aktualnie: %3")
               .arg(i + 1)
               .arg(512)
               .arg(n));
  }
  const QString tail = QStringLiteral(" Sprawdź ustawienia kont bankowych (Tabele -> Konta "
                                      "bankowe) i załaduj ponownie do dokumentu.");
  // The length is that of the stored text, including any spaces in it. Account numbers and SWIFT
  // codes may be empty; only what has been entered is checked.
  if (FKontoBankowe.size() > 34)
    Fail(QStringLiteral("Numer rachunku bankowego 1 jest za długi.") + tail);
  if (FKontoBankoweB.size() > 34)
    Fail(QStringLiteral("Numer rachunku bankowego 2 jest za długi.") + tail);
  if (!FKontoSwift.isEmpty() && !IsValidSwiftCode(FKontoSwift))
    Fail(QStringLiteral("Kod SWIFT konta bankowego 1 jest niepoprawny.") + tail);
  if (!FKontoSwiftB.isEmpty() && !IsValidSwiftCode(FKontoSwiftB))
    Fail(QStringLiteral("Kod SWIFT konta bankowego 2 jest niepoprawny.") + tail);
  ValidateZaliczkaWZamowieniu();
  ValidateSumaZaliczek();
}

void TDokKSeFBase::ValidateZaliczkaWZamowieniu() const
{
  // Both amounts named, as the settlement's refusal names them. An advance
  // equal to its order (paid in full before delivery) is sound. Another kind
  // states 0, or what its settlement leaves, which never exceeds its lines.
  const Currency order =
      FTowary->ObrotBrutto(StawkaWszystkie, FOdCenBrutto, FPodatekJakoSuma, false);
  // With an order of 1230.00, an advance of 1230.00 passes and 1230.01 is refused. The three texts
  // go into a single arg call, so a percent sign inside one is not taken for another placeholder.
  if (WielkoscZaliczki() > order)
    Fail(QStringLiteral("Wielkość zaliczki (%1 %3) przewyższa wartość zamówienia (%2 %3).")
             .arg(FormatAmount(WielkoscZaliczki(), true, false, false),
                  FormatAmount(order, true, false, false), FWaluta));
}

void TDokKSeFBase::ValidateSumaZaliczek() const
{
  // A correction of a settlement may bring the order under its advances:
  // that is a return, and the advance is paid back.
  if (!IsKsefRozliczeniowa() || IsKsefKorekta())
    return;
  // Compares the same two figures as PotracaUdzialyZaliczek. A settlement that passes here and has
  // stated shares is therefore totalled by them; advances equal to the order pass and leave
  // nothing to pay.
  const Currency suma = FFakturyZaliczkowe.SumaZaliczek();
  const Currency order =
      FTowary->ObrotBrutto(StawkaWszystkie, FOdCenBrutto, FPodatekJakoSuma, false);
  if (suma > order)
    Fail(QStringLiteral("Suma zaliczek (%1 %3) przewyższa wartość zamówienia (%2 %3).")
             .arg(FormatAmount(suma, true, false, false), FormatAmount(order, true, false, false),
                  FWaluta));
}

// The order is fixed: validation reads party identifiers, such as the type and the country prefix,
// that filling has just set.
void TDokKSeFBase::PrepareForKSeF()
{
  FillKSeFData();
  ValidateForKSeF();
}

// ---- Values and body ---------------------------------------------------------

QString TDokKSeFBase::GetValue(const QString &VarName)
{
  // The basis of the exemption is printed exactly when the FA(3) states it.
  if (VarName == u"Podtytul"_s) {
    QString t = TDokSprzedazy::GetValue(VarName);
    if (PodajePodstaweZwolnienia())
      AppendSentence(
          t, PrintTexts().PodstawaZwoln + QStringLiteral(": ") + PodstawaZwolnieniaKSeF(), true);
    return t;
  }
  if (VarName == u"KsefQRCode1"_s)
    return FQRCode1File;
  // A KSeF number takes precedence. Without one, the label reads OFFLINE if there is a code image
  // and is empty otherwise.
  if (VarName == u"KsefQRCode1Label"_s) {
    if (!FNumerKSeF.isEmpty())
      return PrintTexts().NumerKSeF + QStringLiteral(": ") + FNumerKSeF;
    return FQRCode1File.isEmpty() ? QString() : QStringLiteral("OFFLINE");
  }
  // These values describe the advance at the list's current position, so the caller must move that
  // position between rows. Zal_LP answers even when the position is out of range (-1 gives 0);
  // other names then fall through to the inherited lookup.
  if (VarName.startsWith(u"Zal_"_s)) {
    const int i = FFakturyZaliczkowe.CurrentIndex();
    const bool valid = i >= 0 && i < FFakturyZaliczkowe.Count();
    if (VarName == u"Zal_LP"_s)
      return QString::number(i + 1);
    if (valid) {
      const TDaneFaZaliczkowej &z = FFakturyZaliczkowe[i];
      if (VarName == u"Zal_Numer"_s)
        return z.NrFaZaliczkowej;
      if (VarName == u"Zal_NrKSeF"_s)
        return z.NrKSeFFaZaliczkowej;
      if (VarName == u"Zal_KwotaZal"_s)
        return FormatAmount(z.KwotaZaliczki, false, true, false);
    }
  }
  return TDokSprzedazy::GetValue(VarName);
}

void TDokKSeFBase::WriteData(QString &Body)
{
  TDokSprzedazy::WriteData(Body);
  // Written even when empty, because on loading this element replaces the environment the
  // constructor took from the current settings. An old document thus keeps the environment it was
  // made in.
  AppendElem(Body, "KSeFEnv", EscapeXmlQuoted(FKSeFEnv));
  if (!FNumerKSeF.isEmpty())
    AppendElem(Body, "NumerKSeF", EscapeXmlQuoted(FNumerKSeF));
  AppendElem(Body, "StatusCode", QString::number(FStatusCode));
  if (!FStatusDescription.isEmpty())
    AppendElem(Body, "StatusDescription", EscapeXmlQuoted(FStatusDescription));
  if (!FStatusDetails.isEmpty())
    AppendElem(Body, "StatusDetails", EscapeXmlQuoted(FStatusDetails));
  if (!FInvoiceRefNum.isEmpty())
    AppendElem(Body, "InvoiceRefNum", EscapeXmlQuoted(FInvoiceRefNum));
  if (!FSessionRefNum.isEmpty())
    AppendElem(Body, "SessionRefNum", EscapeXmlQuoted(FSessionRefNum));
  if (!FInvoiceHash.isEmpty())
    AppendElem(Body, "InvoiceHash", EscapeXmlQuoted(FInvoiceHash));
  // Only the day is stored. The time of day is lost, and ScanXml restores the start of that day.
  if (FInvoicingDate.isValid() && FInvoicingDate.date() > kwdt::EpochDate())
    AppendElem(Body, "InvoicingDate", DateToStrFixed(FInvoicingDate.date()));
  if (WielkoscZaliczki() != Currency())
    AppendElem(Body, "WielkoscZaliczki", BodyMoney(WielkoscZaliczki(), 2));
  if (IsKsefRozliczeniowa())
    FFakturyZaliczkowe.WriteData(Body, FakturaZaliczkowaTag);
}

// Names the document in loading errors. Trimming removes the trailing space left when the number
// has not been read or is empty.
QString TDokKSeFBase::LoadName() const
{
  return (DokTypeName(FDokTyp) + u' ' + FNumer).trimmed();
}

namespace {

QString OutOfRange(const QString &Dok, const QString &What, Currency v)
{
  return QStringLiteral("Dokument %1: %2 ma kwotę %3 poza dopuszczalnym zakresem (od "
                        "-99 999 999 999 999,99 do 99 999 999 999 999,99).")
      .arg(Dok, What, v.ToString());
}

} // namespace

// Refuses an amount out of range while reading it, before it can enter any calculation. Element is
// the wording shown to the user, not the tag name.
Currency TDokKSeFBase::ZaliczkaFromBody(const QString &Element, const QString &Text) const
{
  const Currency v = BodyToMoney(Text);
  if (!KwotaZaliczkiWZakresie(v))
    throw EConvertError(OutOfRange(LoadName(), Element, v));
  return v;
}

// A negative amount is refused only on an advance invoice; on other kinds, such as a correction,
// it can be a real decrease.
Currency TDokKSeFBase::WielkoscZaliczkiFromBody(const QString &Element, const QString &Text) const
{
  const Currency v = ZaliczkaFromBody(Element, Text);
  if (v < Currency() && IsKsefZaliczka())
    throw EConvertError(QStringLiteral("Dokument %1: %2 ma ujemną kwotę %3, a nie może być ujemna.")
                            .arg(LoadName(), Element, v.ToString()));
  return v;
}

void TDokKSeFBase::ScanXml(TXmlParser &Parser, qsizetype Start)
{
  // The inherited scan goes over the same range first, so the number is already known when
  // LoadName is used in messages below.
  TDokSprzedazy::ScanXml(Parser, Start);
  // Remembers how many advances were there before, so the checks at the end cover only those read
  // now and can match each to its position in the source.
  const int first = FFakturyZaliczkowe.Count();
  QList<qsizetype> starts;
  ScanElements(
      Parser, Start,
      [this, &starts](TXmlParser &p) {
        if (p.CurName != FakturaZaliczkowaTag)
          return TScanStep::Continue;
        auto *z = new TDaneFaZaliczkowej;
        // Added before it is read, so that an exception leaves the entry in the list and not
        // without a holder.
        FFakturyZaliczkowe.Add(z);
        starts << p.CurStart;
        try {
          // A returned reason is not fatal: the advance stays with its amount, only its shares by
          // rate are dropped, and a note is logged. An exception does end the load and is rethrown
          // with the document and, if already read, the advance number.
          if (const QString why = z->ScanXml(p, FakturaZaliczkowaTag); !why.isEmpty())
            LogDocNote(QStringLiteral("Dokument %1: kwoty zaliczki %2 przy stawkach VAT pominięte "
                                      "(%3); zaliczka jest potrącana w proporcji zamówienia.")
                           .arg(LoadName(), z->NrFaZaliczkowej, why));
        } catch (const std::exception &e) {
          throw EDocumentError(
              (z->NrFaZaliczkowej.isEmpty()
                   ? QStringLiteral("Dokument %1: błędna zaliczka.").arg(LoadName())
                   : QStringLiteral("Dokument %1: błędna zaliczka %2.")
                         .arg(LoadName(), z->NrFaZaliczkowej)) +
              Crlf + ErrorText(e));
        }
        // The entry has read its own children, so the scan must go on after the element and not
        // inside it.
        return TScanStep::Consumed;
      },
      [this](const QString &n, const TXmlAttrList &, const QString &text) {
        const QString t = TrimText(text);
        if (n == u"KSeFEnv")
          FKSeFEnv = t;
        else if (n == u"NumerKSeF")
          FNumerKSeF = t;
        else if (n == u"StatusDescription")
          FStatusDescription = t;
        else if (n == u"StatusDetails")
          FStatusDetails = t;
        else if (n == u"InvoiceRefNum")
          FInvoiceRefNum = t;
        else if (n == u"SessionRefNum")
          FSessionRefNum = t;
        else if (n == u"InvoiceHash")
          FInvoiceHash = t;
        else if (n == u"StatusCode")
          FStatusCode = kwconv::StrToInt(t);
        else if (n == u"InvoicingDate") {
          // A date that cannot be used becomes an invalid one, which the link and WriteData treat
          // as not invoiced.
          const QDate d = BodyToDate(t);
          FInvoicingDate = d.isValid() ? d.startOfDay() : QDateTime();
        } else if (n == u"WielkoscZaliczki")
          SetWielkoscZaliczki(WielkoscZaliczkiFromBody(QStringLiteral("wielkość zaliczki"), t));
      });
  // Checked over the whole list, as issuing writes it: each advance, then
  // the corrections of it, which may lower it but never below zero. An
  // entry that takes the sum so far below zero corrects no advance listed.
  Currency sum;
  for (int i = first; i < FFakturyZaliczkowe.Count(); ++i) {
    const TDaneFaZaliczkowej &z = FFakturyZaliczkowe.GetItem(i);
    const qsizetype at = starts.value(i - first);
    if (!KwotaZaliczkiWZakresie(z.KwotaZaliczki))
      throw ElementError(
          Parser, at,
          OutOfRange(LoadName(), QStringLiteral("zaliczka ") + z.NrFaZaliczkowej, z.KwotaZaliczki));
    const Currency before = sum;
    sum += z.KwotaZaliczki;
    // Example: 1000 followed by -200 gives the sums 1000 and 800 and passes; 1000 followed by
    // -1200 would reach -200 and is refused, with 1000 named as the sum before it. Since the sum
    // runs in list order, a correction placed ahead of its advance is refused too.
    if (z.KwotaZaliczki < Currency() && sum < Currency())
      throw ElementError(
          Parser, at,
          QStringLiteral("Dokument %1: zaliczka %2 ma ujemną kwotę %3, a zaliczki "
                         "przed nią wynoszą razem tylko %4.")
              .arg(LoadName(), z.NrFaZaliczkowej, z.KwotaZaliczki.ToString(), before.ToString()));
  }
}

// ---- Kinds -------------------------------------------------------------------

void TDokKSeFBase::SetAllRates(Currency Stawka)
{
  // Changes the current lines only; the earlier lines of a correction are not touched here.
  for (int i = 0; i < FTowary->Count(); ++i)
    FTowary->Items(i)->SetStawkaVat(Stawka);
}

// Used by the kinds that replace the copied rates with their own, where a basis from the source
// would no longer apply. A seller who is not a VAT payer still states the fixed article, since
// that does not depend on these fields.
void TDokKSeFBase::ClearExemption()
{
  FPodstawaZwoln.clear();
  FRodzajPodstZwoln = rpzBrak;
}

void TDokKSeFFakturaKrajowa::SetLangData()
{
  TDokKSeFBase::SetLangData();
  SetTytul(PrintTexts().Faktura);
}

void TDokKSeFFakturaKrajowa::Assign(const TDokument &Source)
{
  TDokKSeFBase::Assign(Source);
  // Both conditions are needed: the source is an invoice without VAT and the seller is not a VAT
  // payer. Otherwise the exemption copied by the base stays.
  if (dynamic_cast<const TDokFakturaNoVat *>(&Source) && !KsefDocEnv().SprzedVAT()) {
    FRodzajPodstZwoln = rpzKrajowe;
    FPodstawaZwoln = Art113;
  }
  // 0 % WDT is no domestic rate; 0 % export is one (a line sold for export
  // on a domestic invoice) and stays.
  const Currency wdt = Currency::FromParts(0, -2000);
  // Lines at the WDT code -2000 move to -1000; lines at other codes, such as -3000 for export,
  // keep theirs.
  for (int i = 0; i < FTowary->Count(); ++i) {
    TTowar *t = FTowary->Items(i);
    if (t->StawkaVat() == wdt)
      t->SetStawkaVat(Currency::FromParts(0, -1000));
  }
}

void TDokKSeFFakturaKrajowa::FillKSeFData()
{
  TDokKSeFBase::FillKSeFData();
  // Runs after the base has filled the party, since it rewrites that result: a Polish seller is
  // identified by the national number alone, and the EU fields are emptied so that two identifiers
  // are not stated at once.
  if (FSprzedawca.NipCountryCode() == u"PL") {
    TPodmiotKSeF &k = *FSprzedawca.KSeF();
    k.TypID = tidNIP;
    k.PrefiksPodatnika.clear();
    k.KodUE.clear();
    k.NrVatUE.clear();
    k.NIP = FSprzedawca.NipNumber();
  }
}

void TDokKSeFFakturaKrajowa::ValidateForKSeF()
{
  TDokKSeFBase::ValidateForKSeF();
  const TPodmiotKSeF &k = *FSprzedawca.KSeF();
  // Accepts a national number, or an EU number with the PL prefix; any other identification is
  // refused.
  if (!(k.TypID == tidNIP || (k.TypID == tidVATUE && k.PrefiksPodatnika == u"PL")))
    Fail(QStringLiteral("Sprzedawca musi mieć krajowy NIP"));
}

void TDokKSeFFakturaWDT::Assign(const TDokument &Source)
{
  TDokKSeFBase::Assign(Source);
  ClearExemption();
  // Overrides the rates copied from the source, so a line that came in at 23 ends at 0 % WDT.
  SetAllRates(Currency::FromParts(0, -2000));
}

void TDokKSeFFakturaWDT::ValidateForKSeF()
{
  TDokKSeFBase::ValidateForKSeF();
  // Checked before the buyer, because ValidateNabywcaWDT compares the buyer's country with this
  // prefix and an empty one would match no country.
  if (FSprzedawca.KSeF()->PrefiksPodatnika.isEmpty())
    FailSellerVatUe(QStringLiteral("WDT"));
  ValidateNabywcaWDT();
  if (KwotaVat(StawkaWszystkie) > Currency())
    Fail(QStringLiteral("Faktura WDT nie powinna naliczać podatku VAT"));
}

// The checks narrow step by step: kind of identifier, number, country code, member state, and last
// a country other than the seller's. With a seller prefix of PL, a buyer under DE passes and one
// under PL fails at the final check.
void TDokKSeFBase::ValidateNabywcaWDT() const
{
  const TPodmiotKSeF &s = *FSprzedawca.KSeF();
  const TPodmiotKSeF &b = *FNabywca.KSeF();
  if (b.TypID != tidVATUE)
    Fail(QStringLiteral("Faktura WDT wymaga VAT UE nabywcy z prefiksem kraju (np. DE123456789)"));
  if (b.NrVatUE.isEmpty())
    Fail(QStringLiteral("Faktura WDT wymaga podania VAT UE nabywcy"));
  if (b.KodUE.isEmpty())
    Fail(QStringLiteral(
        "Faktura WDT wymaga podania VAT UE nabywcy z prefiksem kraju (np. DE123456789)"));
  if (!IsEuCountryCode(b.KodUE, false))
    Fail(QStringLiteral(
        "Faktura WDT wymaga podania VAT UE nabywcy z prefiksem kraju członkowskiego (np. DE)"));
  if (b.KodUE == s.PrefiksPodatnika)
    Fail(QStringLiteral("Faktura WDT wymaga podania VAT UE nabywcy z prefiksem kraju "
                        "członkowskiego innego niż kraj sprzedawcy"));
}

void TDokKSeFFakturaEksport::Assign(const TDokument &Source)
{
  TDokKSeFBase::Assign(Source);
  ClearExemption();
  SetAllRates(Currency::FromParts(0, -3000));
}

void TDokKSeFFakturaEksport::ValidateForKSeF()
{
  TDokKSeFBase::ValidateForKSeF();
  ValidateNabywcaEksport();
}

void TDokKSeFBase::ValidateNabywcaEksport() const
{
  // The country as FA(3) states it: GR stands for Greece's EL.
  const QString cc = FNabywca.CountryCode();
  const QString rule = QStringLiteral("Faktura eksportowa (stawka 0% EX) dotyczy tylko nabywcy "
                                      "spoza Unii Europejskiej.");
  // Poland is tested before the EU list so that a Polish buyer is directed to a domestic invoice
  // and not to a WDT one.
  if (cc == u"PL")
    Fail(QStringLiteral("Nabywca \"%1\" jest z Polski (kod kraju PL). ")
             .arg(FNabywca.Name().trimmed()) +
         rule + QStringLiteral(" Sprzedaż w kraju dokumentuje faktura krajowa."));
  if (IsEuCountryCode(cc, true))
    Fail(QStringLiteral("Nabywca \"%1\" jest z kraju Unii Europejskiej (kod kraju %2). ")
             .arg(FNabywca.Name().trimmed(), cc) +
         rule + QStringLiteral(" Dostawę do innego kraju UE dokumentuje faktura WDT."));
}

void TDokKSeFFakturaOSS::Assign(const TDokument &Source)
{
  TDokKSeFBase::Assign(Source);
  ClearExemption();
  // Negative values are codes, not percentages, and are replaced by 0, while real rates stay.
  // Example: an exempt line at -1 becomes 0 and a line at 23 remains 23.
  for (int i = 0; i < FTowary->Count(); ++i) {
    TTowar *t = FTowary->Items(i);
    if (t->StawkaVat() < Currency())
      t->SetStawkaVat(Currency());
  }
}

void TDokKSeFFakturaOSS::ValidateForKSeF()
{
  TDokKSeFBase::ValidateForKSeF();
  const QString nab = FNabywca.CountryCode();
  if (FSprzedawca.KSeF()->PrefiksPodatnika.isEmpty())
    FailSellerVatUe(QStringLiteral("OSS"));
  // The buyer's country decides here, not a VAT number: unlike WDT, no EU number is asked of the
  // buyer.
  if (!IsEuCountryCode(nab, true))
    Fail(QStringLiteral(
        "Faktura OSS wymaga podania kraju nabywcy z terenu Unii Europejskiej (np. DE)"));
  if (nab == FSprzedawca.CountryCode())
    Fail(QStringLiteral("Faktura OSS wymaga podania kraju nabywcy innego niż kraj sprzedawcy"));
}

TDokKSeFFakturaMarza::TDokKSeFFakturaMarza() : TDokKSeFBase(505)
{
  // Falls back to 1 when no default is set, the same value ProceduraFromBody uses for unreadable
  // text.
  FProceduraMarzy = KsefDocEnv().DefProceduraMarzy().value_or(1);
}

void TDokKSeFFakturaMarza::SetLangData()
{
  TDokKSeFBase::SetLangData();
  SetTytul(PrintTexts().FakturaMarza);
  AppendProceduraMarzy(FPodtytul, FJezyk, FProceduraMarzy);
}

void TDokKSeFFakturaMarza::Assign(const TDokument &Source)
{
  TDokKSeFBase::Assign(Source);
  ClearExemption();
  // Each line gets the margin code -3, whatever rate the source had.
  SetAllRates(Currency::FromInt(-3));
}

void TDokKSeFFakturaMarza::FillKSeFData()
{
  TDokKSeFBase::FillKSeFData();
  // Relies on the base call above, which makes sure that FDaneKSeF exists.
  FDaneKSeF->Adnotacje.PMarzy = FProceduraMarzy;
}

void TDokKSeFFakturaMarza::WriteData(QString &Body)
{
  TDokKSeFBase::WriteData(Body);
  Body += QStringLiteral("<ProceduraMarzy>%1</ProceduraMarzy>").arg(FProceduraMarzy) + Crlf;
}

void TDokKSeFFakturaMarza::ScanXml(TXmlParser &Parser, qsizetype Start)
{
  // The base scan ignores this element, so the range is read a second time for it. If it is
  // absent, the value set by the constructor stays.
  TDokKSeFBase::ScanXml(Parser, Start);
  ScanElementTexts(Parser, Start, [this](const QString &n, const QString &text) {
    if (n == u"ProceduraMarzy")
      FProceduraMarzy = ProceduraFromBody(text);
  });
}

// Text that is not a whole number does not stop the load: "2" gives 2, while "x" or an empty
// element gives 1.
int32_t TDokKSeFFakturaMarza::ProceduraFromBody(const QString &Text)
{
  bool ok = false;
  const int v = TrimText(Text).toInt(&ok);
  return ok ? v : 1;
}

TDokKSeFFakturaSUPTK::TDokKSeFFakturaSUPTK() : TDokKSeFFakturaSUPTK(506)
{
}

// FillKSeFData passes this flag on as P_18_OdwrObc. The type number is a parameter so that derived
// kinds share the same setting.
TDokKSeFFakturaSUPTK::TDokKSeFFakturaSUPTK(int32_t ADokTyp) : TDokKSeFBase(ADokTyp)
{
  // Its pro forma and advance invoices too: the buyer settles the tax.
  FReverseCharge = true;
}

void TDokKSeFFakturaSUPTK::SetLangData()
{
  TDokKSeFBase::SetLangData();
  SetTytul(PrintTexts().Faktura);
}
