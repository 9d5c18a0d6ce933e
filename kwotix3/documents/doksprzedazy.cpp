/*
 * Holds what the sales documents share: dates, parties, payments, accounts, the notes under the
 * title, totals by VAT rate, and the saving and loading of all this. The setters that compare
 * values first return on an unchanged one and otherwise end in a change notification, where a
 * reverse-charge line can switch the whole document to reverse charge. Totals are worked out from
 * the goods list at each call, and an amount marked as paid in full is refreshed when it is read.
 * SetLangData derives the subtitle from the flags and the issue date, so it has to run again after
 * these change. Loading reads the goods part first, then passes over the same body again for the
 * elements kept here.
 */
#include "documents/doksprzedazy.h"
#include "documents/dokzwrot.h"

#include "core/datetimeconv.h"
#include "core/helpers.h"
#include "core/vatcheck.h"
#include "documents/bodyformat.h"
#include "documents/doktypes.h"
#include "documents/langtexts.h"

#include <algorithm>

namespace {

const QString Crlf = QStringLiteral("\r\n");
// From this day on the cash method and the reverse charge are printed as notes under the title.
const QDate CutOff2013(2013, 1, 1);

} // namespace

TDokSprzedazy::TDokSprzedazy(int32_t ADokTyp)
    : TDokTowarowy(ADokTyp), FSprzedawca(this), FNabywca(this), FOdbiorca(this)
{
}

TDokSprzedazy::~TDokSprzedazy() = default;

// ---- Setters ---------------------------------------------------------------

void TDokSprzedazy::SetDataWyst(const QDate &v)
{
  if (v == FDataWyst)
    return;
  FDataWyst = v;
  // The notes under the title, and in some kinds the title, depend on the issue date, so they are
  // rebuilt before the change is announced.
  SetLangData();
  DoChange();
}

void TDokSprzedazy::SetDataSprz(const QDate &v)
{
  if (v == FDataSprz)
    return;
  FDataSprz = v;
  // A later start may overtake the end of the period, so the end is checked again.
  FDataSprzKonc = KeptPeriodEnd(FDataSprzKonc);
  DoChange();
}

void TDokSprzedazy::SetDataSprzKonc(const QDate &v)
{
  // An end that is too early is moved, not refused, so the stored date may differ from the one
  // passed in.
  Set(FDataSprzKonc, KeptPeriodEnd(v));
}

void TDokSprzedazy::SetSprzedazCiagla(bool v)
{
  if (v == FSprzedazCiagla)
    return;
  FSprzedazCiagla = v;
  // Switching continuous sale on brings the rule for the end into force; switching it off leaves
  // the end as it stands.
  FDataSprzKonc = KeptPeriodEnd(FDataSprzKonc);
  DoChange();
}

QDate TDokSprzedazy::KeptPeriodEnd(const QDate &End) const
{
  // In a continuous sale the end must lie after the start. With a start on 10 May, an end of 12
  // May is kept, while 10 May or earlier becomes 11 May. An end that is not set compares as
  // earlier and is replaced as well. Without continuous sale or a valid start, the end is returned
  // unchanged.
  if (!FSprzedazCiagla || !FDataSprz.isValid() || End > FDataSprz)
    return End;
  // A period from the last day a document holds ends that day.
  const QDate next = kwdt::DocDateAfter(FDataSprz, 1);
  return next.isValid() ? next : FDataSprz;
}

bool TDokSprzedazy::SalePeriodEndsBeforeStart() const
{
  // Loading stores the dates without KeptPeriodEnd, so such a period can occur. Equal dates are
  // not reported.
  return FSprzedazCiagla && FDataSprz.isValid() && FDataSprzKonc.isValid() &&
         FDataSprzKonc < FDataSprz;
}

void TDokSprzedazy::SetGrupID(int32_t v)
{
  if (v == FGrupID)
    return;
  FGrupID = v;
  // Only a real change of group resets the buyer; setting the same group again leaves the buyer
  // untouched.
  FNabywca.ResetForGroup();
  DoChange();
}

void TDokSprzedazy::SetFormaPl(int Index, const QString &v)
{
  // An index other than 1 or 2 is ignored.
  if (Index == 1)
    Set(FFormaPl1, v);
  else if (Index == 2)
    Set(FFormaPl2, v);
}

void TDokSprzedazy::SetNumerZamow(const QString &v)
{
  if (v == FNumerZamow)
    return;
  FNumerZamow = v.trimmed();
  DoChange();
}

void TDokSprzedazy::SetVatInfo(const QString &v)
{
  if (v == FVatInfo)
    return;
  FVatInfo = v;
  // The second text does not stand without the first: emptying VatInfo empties VatInfo2 too.
  if (v.isEmpty())
    FVatInfo2.clear();
  DoChange();
}

Currency TDokSprzedazy::Zaplacono()
{
  // Paid in full means the amount follows the total, so reading it also stores it. If the total
  // grows from 123.00 to 246.00, the next call returns 246.00; without the flag the entered amount
  // stays.
  if (FZaplaconoCalosc)
    FZaplacono = DoZaplaty();
  return FZaplacono;
}

Currency TDokSprzedazy::ZaplaconoB()
{
  // The same rule for the second payment, which follows DoZaplatyB.
  if (FZaplaconoCaloscB)
    FZaplaconoB = DoZaplatyB();
  return FZaplaconoB;
}

void TDokSprzedazy::SetZaplaconoCalosc(bool v)
{
  if (v == FZaplaconoCalosc)
    return;
  FZaplaconoCalosc = v;
  // Taking the flag off starts again from nothing paid, not from the former full amount. Putting
  // it on needs no amount here, since Zaplacono() works it out.
  if (!v)
    FZaplacono = Currency();
  DoChange();
}

void TDokSprzedazy::SetZaplaconoCaloscB(bool v)
{
  if (v == FZaplaconoCaloscB)
    return;
  FZaplaconoCaloscB = v;
  if (!v)
    FZaplaconoB = Currency();
  DoChange();
}

// ---- Life cycle ------------------------------------------------------------

void TDokSprzedazy::DoChange()
{
  // This works one way only: one reverse-charge line switches the document over, but removing that
  // line does not switch it back here. The texts are rebuilt before the base announces the change.
  if (!FReverseCharge && FTowary->AnyReverseCharge()) {
    FReverseCharge = true;
    SetLangData();
  }
  TDokTowarowy::DoChange();
}

void TDokSprzedazy::Clear()
{
  TDokTowarowy::Clear();
  FMiejsceWyst.clear();
  // Read once, so the dates below agree even when the call runs over midnight.
  const QDate today = QDate::currentDate();
  FDataWyst = today;
  FDataSprz = today;
  FDataSprzKonc = today;
  FTerminPl = FDataWyst;
  FRodzajPodstZwoln = rpzBrak;
  FPodstawaZwoln.clear();
  // Finds the setting or creates it, so the lines below can set a value in either case.
  const auto item = [this](const char *name) -> TData & {
    const QString n = QLatin1String(name);
    return FStngs->Exists(n) ? FStngs->GetItemByName(n) : FStngs->AddEmptyItem(n);
  };
  item("SprzedVATMP").SetBoolean(false);
  // Must be set before the SetLangData call below: on an e-invoice a false value there would put
  // in an exemption basis.
  item("SprzedVAT").SetBoolean(true);
  item("SprzedStatus").SetInteger(0);
  // The notes under the title follow the new dates.
  SetLangData();
}

void TDokSprzedazy::ClearAfterFailedLoad()
{
  // A body that failed to read leaves nothing of itself: the parties, texts,
  // payments and accounts go back to a new document's.
  FSprzedawca.Reset();
  FNabywca.Reset();
  FOdbiorca.Reset();
  FSprzedazCiagla = false;
  FTypRabatu = 0;
  FReverseCharge = false;
  FGrupID = -1;
  FFormaPl1.clear();
  FFormaPl2.clear();
  FZaplacono = FZaplaconoB = Currency();
  FZaplaconoCalosc = FZaplaconoCaloscB = FDwieWaluty = false;
  for (QString *s :
       {&FKontoBankowe, &FKontoSwift, &FKontoNazwaBanku, &FKontoOpis, &FKontoBankoweB,
        &FKontoSwiftB, &FKontoNazwaBankuB, &FKontoOpisB, &FWystawil, &FOdebral, &FUwagiSp, &FUwagi,
        &FStalaUwaga, &FNaglUmowy, &FTekstUmowy, &FNumerZamow, &FVatInfo2, &FVatInfo})
    s->clear();
  FKontoBankoweId = FKontoBankoweBId = 0;
  FSprzedazWysylkowa = FMechPodzielPlatn = FPowiazaniaNabSprz = FUslugiElektronicz = false;
  // The record is dropped whole; InitKSeF makes a new one when it is next needed.
  FDaneKSeF.reset();
  TDokTowarowy::ClearAfterFailedLoad();
}

void TDokSprzedazy::Assign(const TDokument &Source)
{
  // The sales fields come only from another sales document, while the base call at the end runs
  // for every source. The issue date and place and the group are not among the fields taken here.
  if (const auto *s = dynamic_cast<const TDokSprzedazy *>(&Source); s && s != this) {
    FDataSprz = s->FDataSprz;
    FDataSprzKonc = s->FDataSprzKonc;
    FSprzedazCiagla = s->FSprzedazCiagla;
    // The lines are copied as they are, so they keep their discount mode.
    FTypRabatu = s->FTypRabatu;
    FReverseCharge = s->FReverseCharge;
    FSprzedawca.Assign(s->FSprzedawca);
    FNumerZamow = s->FNumerZamow;
    FNabywca.Assign(s->FNabywca);
    FOdbiorca.Assign(s->FOdbiorca);
    FFormaPl1 = s->FFormaPl1;
    FFormaPl2 = s->FFormaPl2;
    FTerminPl = s->FTerminPl;
    FDwieWaluty = s->FDwieWaluty;
    FZaplacono = s->FZaplacono;
    FZaplaconoCalosc = s->FZaplaconoCalosc;
    FStalaUwaga = s->FStalaUwaga;
    FUwagi = s->FUwagi;
    FUwagiSp = s->FUwagiSp;
    FNaglUmowy = s->FNaglUmowy;
    FTekstUmowy = s->FTekstUmowy;
    FVatInfo = s->FVatInfo;
    FVatInfo2 = s->FVatInfo2;
    FKontoBankowe = s->FKontoBankowe;
    FKontoBankoweId = s->FKontoBankoweId;
    FKontoSwift = s->FKontoSwift;
    FKontoNazwaBanku = s->FKontoNazwaBanku;
    FKontoOpis = s->FKontoOpis;
    FKontoBankoweB = s->FKontoBankoweB;
    FKontoBankoweBId = s->FKontoBankoweBId;
    FKontoSwiftB = s->FKontoSwiftB;
    FKontoNazwaBankuB = s->FKontoNazwaBankuB;
    FKontoOpisB = s->FKontoOpisB;
    FSprzedazWysylkowa = s->FSprzedazWysylkowa;
    FMechPodzielPlatn = s->FMechPodzielPlatn;
    FPowiazaniaNabSprz = s->FPowiazaniaNabSprz;
    FUslugiElektronicz = s->FUslugiElektronicz;
    FRodzajPodstZwoln = s->FRodzajPodstZwoln;
    FPodstawaZwoln = s->FPodstawaZwoln;
    // The record is copied by content into this document's own, which is created if needed. A
    // source without one leaves this document's record as it is.
    if (s->FDaneKSeF) {
      InitKSeF();
      FDaneKSeF->Assign(*s->FDaneKSeF);
    }
  }
  TDokTowarowy::Assign(Source);
}

bool TDokSprzedazy::ReadOnly() const
{
  return IsReadOnlyType(FDokTyp);
}

void TDokSprzedazy::InitKSeF()
{
  // Calling it again is harmless to the data: an existing record is kept. This matters because
  // SetLangData calls it for an e-invoice each time.
  if (FDaneKSeF)
    return;
  FDaneKSeF = std::make_unique<TDaneKSeFDokumentu>();
  // The parties get their KSeF part together with the document, so the two are present from the
  // same moment.
  FSprzedawca.EnsureKSeF();
  FNabywca.EnsureKSeF();
  FOdbiorca.EnsureKSeF();
}

void TDokSprzedazy::SetLangData()
{
  TDokTowarowy::SetLangData();
  const TPrintTexts &t = PrintTexts();
  const bool asLine = IsBilingualLang(FJezyk);
  // Only the cash method and the reverse charge wait for this date; the three notes after them are
  // added whatever the date. An issue date that is not set compares as earlier than 2013.
  const bool from2013 = !(FDataWyst < CutOff2013);
  if (IsMetodaKasowa() && from2013)
    AppendSentence(FPodtytul, t.MetodaKasowa, asLine);
  if (from2013 && FReverseCharge)
    AppendSentence(FPodtytul, t.OdwrotneObciaz, asLine);
  if (FSprzedazWysylkowa)
    AppendSentence(FPodtytul, t.SprzedWysylkowa, asLine);
  if (FMechPodzielPlatn)
    AppendSentence(FPodtytul, t.MechPodzielPlat, asLine);
  if (FPowiazaniaNabSprz)
    AppendSentence(FPodtytul, t.PowiazNabSprz, asLine);
  if (IsEFaktura()) {
    InitKSeF();
    const QString vat = QStringLiteral("SprzedVAT");
    // Only a setting that is present, filled and false counts as a sale without VAT. A missing or
    // empty one leaves the exemption basis alone, while a false one overwrites it on each call.
    if (FStngs->Exists(vat) && !FStngs->IsEmpty(vat) && !FStngs->GetBoolean(vat)) {
      FRodzajPodstZwoln = rpzKrajowe;
      FPodstawaZwoln = QStringLiteral("Art. 113 ust. 1 i 9 ustawy o podatku od towarów i usług");
    }
    // The basis of the exemption is added as printed (TDokKSeFBase::GetValue).
  }
}

// ---- Totals ----------------------------------------------------------------

bool TDokSprzedazy::IsRabatActive() const
{
  // One discount is enough, either the buyer's or a single line's own.
  return FNabywca.Rabat() > Currency() || FTowary->AnyOwnRabat();
}

Currency TDokSprzedazy::LinesNabywcaRabat(const TTowary & /*List*/) const
{
  // The buyer's discount is the same for whichever list is asked about.
  return FNabywca.Rabat();
}

Currency TDokSprzedazy::ObrotNetto(Currency Stawka, bool TylkoUslugi) const
{
  // The two mode flags go along with each question to the list, so a change of mode shows in the
  // next total without any recalculation step.
  return FTowary->ObrotNetto(Stawka, FOdCenBrutto, FPodatekJakoSuma, TylkoUslugi);
}

Currency TDokSprzedazy::KwotaVat(Currency Stawka) const
{
  return FTowary->KwotaVat(Stawka, FOdCenBrutto, FPodatekJakoSuma, false);
}

Currency TDokSprzedazy::ObrotBrutto(Currency Stawka) const
{
  return FTowary->ObrotBrutto(Stawka, FOdCenBrutto, FPodatekJakoSuma, false);
}

Currency TDokSprzedazy::KwotaVatPLN(Currency Stawka) const
{
  return FTowary->KwotaVatPLN(Stawka, FOdCenBrutto, FPodatekJakoSuma, false);
}

Currency TDokSprzedazy::ObrotNettoPLN(Currency Stawka, bool TylkoUslugi) const
{
  // In złoty the two amounts that carry the mode are converted and the third
  // is their difference, so net + VAT = gross holds exactly.
  if (FOdCenBrutto)
    return FTowary->ObrotBruttoPLN(Stawka, true, FPodatekJakoSuma, TylkoUslugi) -
           FTowary->KwotaVatPLN(Stawka, true, FPodatekJakoSuma, TylkoUslugi);
  // The net is one of the two converted amounts in this mode, so it is taken directly.
  return FTowary->ObrotNettoPLN(Stawka, false, FPodatekJakoSuma, TylkoUslugi);
}

Currency TDokSprzedazy::ObrotBruttoPLN(Currency Stawka) const
{
  if (FOdCenBrutto)
    return FTowary->ObrotBruttoPLN(Stawka, true, FPodatekJakoSuma, false);
  // The reverse of ObrotNettoPLN: with a net of 100.37 and VAT of 23.08 in złoty, the gross is
  // 123.45 by addition and is not converted by itself.
  return FTowary->ObrotNettoPLN(Stawka, false, FPodatekJakoSuma, false) +
         FTowary->KwotaVatPLN(Stawka, false, FPodatekJakoSuma, false);
}

Currency TDokSprzedazy::DoZaplaty()
{
  // With two currencies this part covers the net only; the VAT is asked for in DoZaplatyB.
  return FDwieWaluty ? ObrotNetto(StawkaWszystkie, false) : ObrotBrutto(StawkaWszystkie);
}

Currency TDokSprzedazy::DoZaplatyB()
{
  if (!FDwieWaluty)
    return Currency();
  // With a net of 100.00, VAT of 23.00 and a rate of 4.30, DoZaplaty gives 100.00 and this 98.90.
  // In one currency DoZaplaty gives 123.00 and this part is zero.
  return RoundMoneyMul(KwotaVat(StawkaWszystkie), Kurs());
}

Currency TDokSprzedazy::DoZaplCenyBrutto() const
{
  return FTowary->CenyBrutto();
}

Currency TDokSprzedazy::PozostaloDoZapl()
{
  // Zero when marked as paid in full, because Zaplacono() then returns the same total; below zero
  // when more was entered than is due.
  return DoZaplaty() - Zaplacono();
}

Currency TDokSprzedazy::PozostaloDoZaplB()
{
  return DoZaplatyB() - ZaplaconoB();
}

bool IsZwrot(TDokSprzedazy &Dok)
{
  // A refund is a correction with an amount below zero; zero is not one. Advance invoices are left
  // out even when their amount is negative.
  return !Dok.IsKsefZaliczka() && (Dok.IsKorekta() || Dok.IsKsefKorekta()) &&
         Dok.DoZaplaty() < Currency();
}

void TDokSprzedazy::FirstStawka()
{
  // Starts a walk over the VAT rates. It has to be called again after the lines change, since the
  // rates are collected only here and not followed.
  BuildStawki({FTowary.get()});
}

void TDokSprzedazy::BuildStawki(std::initializer_list<const TTowary *> Lists)
{
  // Collects each rate once, from the highest to the lowest, over all the lists given.
  FStawki.clear();
  for (const TTowary *list : Lists)
    for (int i = 0; i < list->Count(); ++i) {
      const Currency s = list->Items(i)->StawkaVat();
      if (std::find(FStawki.begin(), FStawki.end(), s) != FStawki.end())
        continue;
      auto pos = FStawki.end();
      // Steps back past the lower rates to find the place. Lines at 8, 23, 5 and 23 give 8, then
      // 23 8, then 23 8 5, and the second 23 has already been skipped above.
      while (pos != FStawki.begin() && *(pos - 1) < s)
        --pos;
      FStawki.insert(pos, s);
    }
  // Added outside the sorting, so the entry for all rates comes last whatever its value. A
  // document without lines has just this one.
  FStawki.push_back(StawkaWszystkie);
  FStawkaCounter = 0;
}

Currency TDokSprzedazy::CurrentStawka() const
{
  // Before the first walk or past its end the answer is all rates, so the index below stays within
  // the list.
  if (FStawkaCounter < 0 || FStawkaCounter >= int(FStawki.size()))
    return StawkaWszystkie;
  return FStawki[size_t(FStawkaCounter)];
}

// ---- Parties and accounts --------------------------------------------------

QString TDokSprzedazy::AddressWithCC(const TPodmiot &p) const
{
  const QString n = QStringLiteral("DokKodKrajuWAdresie");
  // A missing or empty setting counts as off.
  const bool cc = FStngs->Exists(n) && !FStngs->IsEmpty(n) && FStngs->GetBoolean(n);
  return cc ? p.AddressWithCC() : p.Address();
}

bool TDokSprzedazy::EU_WDT() const
{
  // Only these two type codes can be an intra-EU supply. The seller must then be in Poland and the
  // buyer in another EU country: DE passes, PL does not.
  if (FDokTyp != 31 && FDokTyp != 231)
    return false;
  const QString nab = FNabywca.CountryCode();
  return FSprzedawca.CountryCode() == u"PL" && nab != u"PL" && IsEuCountryCode(nab, true);
}

bool TDokSprzedazy::Eksportowy() const
{
  // None of these codes is accepted by EU_WDT, so a document is never both. With a Polish seller,
  // a buyer in US makes an export and one in DE does not.
  static const int32_t kinds[] = {20, 22, 30, 220, 230, 233};
  if (std::find(std::begin(kinds), std::end(kinds), FDokTyp) == std::end(kinds))
    return false;
  return FSprzedawca.CountryCode() == u"PL" && !IsEuCountryCode(FNabywca.CountryCode(), true);
}

QString TDokSprzedazy::KontoOf(const QString &nr, const QString &opis, const QString &bank,
                               const QString &swift) const
{
  // Without a number there is no account to print, even if the bank or description is filled.
  if (nr.isEmpty())
    return {};
  // The description takes a line of its own; bank, BIC and number share the next, as in "Bank
  // (BIC/SWIFT: CODE) number". Empty parts leave no gap.
  QString r;
  if (!opis.isEmpty())
    r += opis + Crlf;
  if (!bank.isEmpty())
    r += bank + u' ';
  if (!swift.isEmpty())
    r += QStringLiteral("(BIC/SWIFT: ") + swift + QStringLiteral(") ");
  return r + nr;
}

QString TDokSprzedazy::KontoText() const
{
  return KontoOf(FKontoBankowe, FKontoOpis, FKontoNazwaBanku, FKontoSwift);
}

QString TDokSprzedazy::KontoTextB() const
{
  return KontoOf(FKontoBankoweB, FKontoOpisB, FKontoNazwaBankuB, FKontoSwiftB);
}

// ---- Body ------------------------------------------------------------------

void TDokSprzedazy::WriteData(QString &Body)
{
  // The element names below must match those in ScanElement, or the field is lost on loading.
  TDokTowarowy::WriteData(Body);
  FSprzedawca.WriteData(Body, QStringLiteral("Sprzedawca"));
  FNabywca.WriteData(Body, QStringLiteral("Nabywca"));
  FOdbiorca.WriteData(Body, QStringLiteral("Odbiorca"));
  AppendEscElem(Body, "MiejsceWyst", FMiejsceWyst);
  AppendElem(Body, "DataWyst", BodyDate(FDataWyst));
  AppendElem(Body, "DataSprz", BodyDate(FDataSprz));
  AppendElem(Body, "DataSprzKonc", BodyDate(FDataSprzKonc));
  AppendElem(Body, "SprzCiagla", BoolToText(FSprzedazCiagla));
  AppendElem(Body, "TypRabatu", QString::number(FTypRabatu));
  AppendElem(Body, "ReverseCharge", BoolToText(FReverseCharge));
  AppendElem(Body, "GrupID", QString::number(FGrupID));
  AppendEscElem(Body, "FormaPl1", FFormaPl1);
  AppendEscElem(Body, "FormaPl2", FFormaPl2);
  AppendElem(Body, "TerminPl", BodyDate(FTerminPl));
  // Read through the flags, as the row and the payments were written.
  AppendElem(Body, "Zaplacono", BodyMoney(Zaplacono(), 2));
  AppendElem(Body, "ZaplaconoCalosc", BoolToText(FZaplaconoCalosc));
  AppendElem(Body, "ZaplaconoB", BodyMoney(ZaplaconoB(), 2));
  AppendElem(Body, "ZaplaconoCaloscB", BoolToText(FZaplaconoCaloscB));
  AppendElem(Body, "DwieWaluty", BoolToText(FDwieWaluty));
  AppendEscElem(Body, "Wystawil", FWystawil);
  AppendEscElem(Body, "Odebral", FOdebral);
  AppendEscElem(Body, "Uwagi", FUwagi);
  AppendEscElem(Body, "UwagiSp", FUwagiSp);
  AppendEscElem(Body, "StalaUwaga", FStalaUwaga);
  AppendEscElem(Body, "NaglUmowy", FNaglUmowy);
  AppendEscElem(Body, "TekstUmowy", FTekstUmowy);
  AppendEscElem(Body, "NumerZamow", FNumerZamow);
  AppendEscElem(Body, "VatInfo", FVatInfo);
  AppendEscElem(Body, "VatInfo2", FVatInfo2);
  AppendElem(Body, "SprzedazWysylkowa", BoolToText(FSprzedazWysylkowa));
  AppendElem(Body, "MechPodzielPlatn", BoolToText(FMechPodzielPlatn));
  AppendElem(Body, "PowiazaniaNabSprz", BoolToText(FPowiazaniaNabSprz));
  AppendElem(Body, "UslugiElektronicz", BoolToText(FUslugiElektronicz));
  // Stored as a plain number, so a kind unknown to the list survives saving and loading.
  AppendElem(Body, "RodzajPodstZwoln", QString::number(int(FRodzajPodstZwoln)));
  AppendEscElem(Body, "PodstawaZwoln", FPodstawaZwoln);
  // The account's details are stored only along with its number, just as KontoOf prints nothing
  // without one.
  if (!FKontoBankowe.isEmpty()) {
    AppendEscElem(Body, "KontoBankowe", FKontoBankowe);
    AppendElem(Body, "KontoBankoweId", QString::number(FKontoBankoweId));
    AppendEscElem(Body, "KontoSwift", FKontoSwift);
    AppendEscElem(Body, "KontoNazwaBanku", FKontoNazwaBanku);
    AppendEscElem(Body, "KontoOpis", FKontoOpis);
  }
  if (!FKontoBankoweB.isEmpty()) {
    AppendEscElem(Body, "KontoBankoweB", FKontoBankoweB);
    AppendElem(Body, "KontoBankoweBId", QString::number(FKontoBankoweBId));
    AppendEscElem(Body, "KontoSwiftB", FKontoSwiftB);
    AppendEscElem(Body, "KontoNazwaBankuB", FKontoNazwaBankuB);
    AppendEscElem(Body, "KontoOpisB", FKontoOpisB);
  }
}

void TDokSprzedazy::ScanElement(const QString &n, const QString &text)
{
  // Most texts are taken trimmed. The place of issue, both remarks and both VAT texts use the
  // untrimmed text, so their outer spaces and line breaks stay.
  const QString t = TrimText(text);
  const auto date = [&](QDate &field) { field = BodyToDate(t); };
  const auto flag = [&](bool &field) { field = TextToBool(t); };
  // An empty element leaves the number as it was, and the same holds for amounts below. Dates and
  // flags are assigned even from an empty text.
  const auto integer = [&](int32_t &field) {
    if (!t.isEmpty())
      field = kwconv::StrToInt(t);
  };
  const auto money = [&](Currency &field) {
    if (!t.isEmpty())
      field = BodyToMoney(t);
  };
  // The fields are set directly, not through the setters, so loading announces no change and does
  // not move the period's end. Unknown names are passed over.
  if (n == u"MiejsceWyst")
    FMiejsceWyst = text;
  else if (n == u"DataWyst")
    date(FDataWyst);
  else if (n == u"DataSprz")
    date(FDataSprz);
  else if (n == u"DataSprzKonc")
    date(FDataSprzKonc);
  else if (n == u"SprzCiagla")
    flag(FSprzedazCiagla);
  else if (n == u"TypRabatu")
    integer(FTypRabatu);
  else if (n == u"ReverseCharge") {
    flag(FReverseCharge);
    // The reverse-charge note depends on this flag. The issue date is written earlier in the body,
    // so it is already in place for the 2013 test.
    SetLangData();
  } else if (n == u"GrupID")
    integer(FGrupID);
  else if (n == u"FormaPl1")
    FFormaPl1 = t;
  else if (n == u"FormaPl2")
    FFormaPl2 = t;
  else if (n == u"TerminPl")
    date(FTerminPl);
  else if (n == u"Zaplacono")
    money(FZaplacono);
  else if (n == u"ZaplaconoCalosc")
    flag(FZaplaconoCalosc);
  else if (n == u"ZaplaconoB")
    money(FZaplaconoB);
  else if (n == u"ZaplaconoCaloscB")
    flag(FZaplaconoCaloscB);
  else if (n == u"DwieWaluty")
    flag(FDwieWaluty);
  else if (n == u"Wystawil")
    FWystawil = t;
  else if (n == u"Odebral")
    FOdebral = t;
  else if (n == u"Uwagi")
    FUwagi = text;
  else if (n == u"UwagiSp")
    FUwagiSp = text;
  else if (n == u"StalaUwaga")
    FStalaUwaga = t;
  else if (n == u"NaglUmowy")
    FNaglUmowy = t;
  else if (n == u"TekstUmowy")
    FTekstUmowy = t;
  else if (n == u"NumerZamow")
    FNumerZamow = t;
  else if (n == u"VatInfo")
    FVatInfo = text;
  else if (n == u"VatInfo2")
    FVatInfo2 = text;
  else if (n == u"SprzedazWysylkowa")
    flag(FSprzedazWysylkowa);
  else if (n == u"MechPodzielPlatn")
    flag(FMechPodzielPlatn);
  else if (n == u"PowiazaniaNabSprz")
    flag(FPowiazaniaNabSprz);
  else if (n == u"UslugiElektronicz")
    flag(FUslugiElektronicz);
  else if (n == u"RodzajPodstZwoln") {
    // Any integer, as the older program reads it: a kind the list lacks is
    // kept, shown as itself and refused only where the FA(3) needs a kind.
    int32_t r = 0;
    // Starting from 0, an empty element gives kind 0 and not the kind held before.
    integer(r);
    FRodzajPodstZwoln = TRodzajPodstZwoln(r);
  } else if (n == u"PodstawaZwoln")
    FPodstawaZwoln = t;
  else if (n == u"KontoBankowe")
    FKontoBankowe = t;
  else if (n == u"KontoBankoweId")
    integer(FKontoBankoweId);
  else if (n == u"KontoSwift")
    FKontoSwift = t;
  else if (n == u"KontoNazwaBanku")
    FKontoNazwaBanku = t;
  else if (n == u"KontoOpis")
    FKontoOpis = t;
  else if (n == u"KontoBankoweB")
    FKontoBankoweB = t;
  else if (n == u"KontoBankoweBId")
    integer(FKontoBankoweBId);
  else if (n == u"KontoSwiftB")
    FKontoSwiftB = t;
  else if (n == u"KontoNazwaBankuB")
    FKontoNazwaBankuB = t;
  else if (n == u"KontoOpisB")
    FKontoOpisB = t;
}

void TDokSprzedazy::ScanXml(TXmlParser &Parser, qsizetype Start)
{
  // The base makes its own pass first; the scan below starts again from the same place.
  TDokTowarowy::ScanXml(Parser, Start);
  ScanElements(
      Parser, Start,
      [this](TXmlParser &p) {
        // A copy, because the parser's current name changes while the party is read and the party
        // needs its own element's name.
        const QString n = p.CurName;
        if (n == u"Sprzedawca")
          FSprzedawca.ScanXml(p, n);
        else if (n == u"Nabywca")
          FNabywca.ScanXml(p, n);
        else if (n == u"Odbiorca")
          FOdbiorca.ScanXml(p, n);
        else if (n == u"DaneKSeF") {
          // The record reads the rest of the body; this level reads no more.
          InitKSeF();
          FDaneKSeF->ScanXml(p, p.CurStart);
          // Nothing after DaneKSeF reaches this class, so its own elements have to come earlier in
          // the body.
          return TScanStep::Stop;
        } else
          return TScanStep::Continue;
        // The party has read its own children, so they do not turn up in ScanElement as fields of
        // the document.
        return TScanStep::Consumed;
      },
      [this](const QString &name, const TXmlAttrList &, const QString &text) {
        ScanElement(name, text);
      });
}
