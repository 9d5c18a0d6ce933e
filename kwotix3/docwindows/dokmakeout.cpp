/*
 * Takes the document held by a loader through issuing: a chain of checks, the user's confirmation,
 * then storing as a new document or over the stored one. Execute is the entry point; it settles
 * the amount left to pay, prepares e-invoices, runs Check and CheckKsefInvoice, and hands the
 * loader to a TDokStore. The check methods share one convention: they return true to go on, or
 * show a warning and return false, which ends the whole attempt. Some of them also change the
 * document on the way, filling in seller data, a VAT number prefix or the next free number, so a
 * refused attempt can leave it altered.
 */
#include "docwindows/dokmakeout.h"

#include "core/appdatamodule.h"
#include "core/helpers.h"
#include "core/settings.h"
#include "core/storedcodes.h"
#include "core/storednumbers.h"
#include "core/variablelist.h"
#include "core/vatcheck.h"
#include "documents/documenterror.h"
#include "documents/dokksefbase.h"
#include "documents/dokksefkorekta.h"
#include "documents/dokksefproforma.h"
#include "documents/doknotaksiegowa.h"
#include "documents/dokproste.h"
#include "documents/doksprzedazy.h"
#include "documents/doktypes.h"
#include "documents/ksefdocenv.h"
#include "docwindows/dokloader.h"
#include "docwindows/dokstore.h"
#include "docwindows/ksefdoctasks.h"
#include "docwindows/paymentorderfile.h"
#include "platform/dbconnection.h"
#include "shell/messagedlg.h"

#include <algorithm>

namespace {

// Rates that are not percentages are held as negative Currency codes, so they are matched by exact
// equality and must not be used in arithmetic.
const Currency KRateZW = Currency::FromRaw(-10000);
const Currency KRateNPI = Currency::FromRaw(-21000);
const Currency KRateNPII = Currency::FromRaw(-22000);
const Currency KRateOO = Currency::FromRaw(-40000);

QString ErrorText(const std::exception &e)
{
  return TDokument::ErrorText(e);
}

// The rates a document states: those of its lines, and those its summary
// gives an amount at (a settlement and its correction deduct an advance at
// a rate no line may carry).
std::vector<Currency> StatedRates(TDokSprzedazy &d)
{
  std::vector<Currency> out;
  // Keeps each rate once, in the order it is first met.
  const auto add = [&out](Currency r) {
    if (std::find(out.begin(), out.end(), r) == out.end())
      out.push_back(r);
  };
  const TTowary &lines = d.Towary();
  for (int i = 0; i < lines.Count(); ++i)
    add(lines[i]->StawkaVat());
  // This walk moves the document's own summary position, which is why the document is not const
  // here. The total over all rates is skipped, and so is a rate whose net and VAT amounts are both
  // zero.
  for (d.FirstStawka(); !d.EndOfSummary(); d.NextStawka())
    if (const Currency r = d.CurrentStawka();
        r != StawkaWszystkie &&
        (d.ObrotNetto(r, false) != Currency() || d.KwotaVat(r) != Currency()))
      add(r);
  return out;
}

// True as soon as one of the rates is stated; a document stating no rates gives false.
bool HasRate(const std::vector<Currency> &stated, std::initializer_list<Currency> rates)
{
  for (Currency r : rates)
    if (std::find(stated.begin(), stated.end(), r) != stated.end())
      return true;
  return false;
}

// Types issued without a buyer (cost estimates, orders, receipts).
bool NoBuyerType(int t)
{
  return t == 1 || t == 2 || t == 3 || t == 10 || t == 11;
}

// The -1 for anything but a correction matches no document type, so callers can compare the result
// directly with 502 or 504.
int32_t CorrectedType(const TDokument &d)
{
  auto *k = dynamic_cast<const TDokKSeFKorekta *>(&d);
  return k ? k->DotyczyDokTyp() : -1;
}

} // namespace

// Without a way to open the settings the user gets a plain warning, otherwise the same message as
// a question. Nothing is resumed afterwards: Execute returns, and the user has to start issuing
// again once the settings are filled in.
void OfferSellerSettings(const ESellerSettingsError &E, const QString &Caption,
                         const std::function<void()> &Open)
{
  if (!Open) {
    MessageDlgs().bsMessageDlg(E.Message(), TMsgDlgType::mtWarning, {TMsgDlgBtn::mbOK}, Caption);
    return;
  }
  if (MessageDlgs().bsMessageDlg(
          E.Message() + QStringLiteral("\r\n\r\nCzy otworzyć teraz ustawienia "
                                       "sprzedawcy?"),
          TMsgDlgType::mtWarning, {TMsgDlgBtn::mbYes, TMsgDlgBtn::mbNo}, Caption) == mrYes)
    Open();
}

// Current means there was nothing to settle, Recomputed that the document was changed with the
// user's consent, Stopped that the user declined and the caller must not go on.
TLeftToPay ConfirmLeftToPay(TDokSprzedazy &Dok, const QString &Caption)
{
  auto *roz = dynamic_cast<TDokKSeFBase *>(&Dok);
  const std::optional<TPozostaloRozbiezne> r = roz ? PozostaloRozbiezne(*roz) : std::nullopt;
  // A document that is no TDokKSeFBase leaves r empty and returns here, so roz is not null below.
  if (!r)
    return TLeftToPay::Current;
  const auto amount = [&Dok](Currency v) {
    return FormatAmount(v, true, false, false) + u' ' + Dok.Waluta();
  };
  // Both amounts go into one arg call, which fills every occurrence of %2; the computed amount
  // appears twice in the question.
  if (MessageDlgs().bsMessageDlg(
          QStringLiteral("Faktura rozliczeniowa ma zapisaną kwotę pozostałą do zapłaty %1, a "
                         "wartość jej pozycji pomniejszona o zaliczki wynosi %2.\r\n\r\nCzy "
                         "przeliczyć dokument (pozostaje do zapłaty %2) i kontynuować?")
              .arg(amount(r->Zapisane), amount(r->Wyliczone)),
          TMsgDlgType::mtWarning, {TMsgDlgBtn::mbYes, TMsgDlgBtn::mbNo}, Caption) != mrYes)
    return TLeftToPay::Stopped;
  // The new amount stays in the document even if a later check stops the issuing, so it is marked
  // as modified right away.
  roz->SetWielkoscZaliczki(r->Wyliczone);
  Dok.SetModified(true);
  return TLeftToPay::Recomputed;
}

// The loader cannot be copied, so it is held by reference and must outlive this object. App may be
// null: the steps that need number schemes are then skipped.
TDokMakeOut::TDokMakeOut(TDokLoader &Loader, TDbConnection &Connection, TAppDataModule *App)
    : FLoader(Loader), FConnection(Connection), FApp(App)
{
}

// Returns false in every case, so that a check can show its message and fail in one statement.
bool TDokMakeOut::Warn(const QString &Msg)
{
  MessageDlgs().bsMessageDlg(Msg, TMsgDlgType::mtWarning, {TMsgDlgBtn::mbOK}, Caption);
  return false;
}

// No settings store, a missing entry and an empty entry all give an empty string.
QString TDokMakeOut::DbString(const char *Name) const
{
  const QString n = QLatin1String(Name);
  return Db && Db->Exists(n) && !Db->IsEmpty(n) ? Db->GetString(n) : QString();
}

// A value that cannot be read as a boolean counts as false. Execute asks this after the document
// has been stored, when an exception would make a finished issuing look failed.
bool TDokMakeOut::DbBool(const char *Name) const
{
  const QString n = QLatin1String(Name);
  try {
    return Db && Db->Exists(n) && !Db->IsEmpty(n) && Db->GetBoolean(n);
  } catch (const std::exception &) {
    return false;
  }
}

// Keeps values of this document as defaults for later ones. Execute calls it before storing, so
// they are remembered even if storing then fails.
void TDokMakeOut::RememberIssueDefaults()
{
  auto *d = dynamic_cast<TDokSprzedazy *>(FLoader.Dok());
  if (!d)
    return;
  TSettings *ps = ProgramSettings();
  // An empty place or issuer never replaces the remembered one.
  auto remember = [this](const char *Name, const QString &Value) {
    if (Db && !TextIsBlank(Value))
      Db->SetString(QLatin1String(Name), Value);
  };
  remember("DokMiejsceWyst", d->MiejsceWyst());
  const int t = d->DokTyp();
  // Only these four types write the reverse-charge default; issuing another type leaves the
  // remembered choice as it was.
  if (ps && (t == 30 || t == 31 || t == 230 || t == 231))
    ps->ReverseCharge = d->ReverseCharge();
  remember("SprzedWystawil", d->Wystawil());
  if (auto *m = dynamic_cast<TDokFakturaMarza *>(d); m && ps)
    ps->ProceduraMarzy = m->ProceduraMarzy();
}

bool TDokMakeOut::Check()
{
  auto *d = dynamic_cast<TDokSprzedazy *>(FLoader.Dok());
  if (!d)
    return false;
  // The first failing check ends the chain, so later ones may rely on earlier ones: CheckBuyer
  // compares the buyer's country with the seller country that CheckSeller has made sure is there.
  return CheckSeller(*d) && CheckBuyer(*d) && CheckAdvance(*d) && CheckContent(*d) &&
         CheckSalePeriod(*d) && CheckNumber(*d) && CheckRates(*d);
}

bool TDokMakeOut::CheckSeller(TDokSprzedazy &d)
{
  TSprzedawca &sp = d.Sprzedawca();
  // Evaluated twice: before the offer to fill in the data and again after it, because the settings
  // may lack the same fields.
  auto sellerMissing = [&sp] {
    return TextIsBlank(sp.Name()) || TextIsBlank(sp.Address()) ||
           sp.CountryCode().trimmed().isEmpty();
  };
  if (sellerMissing()) {
    // Only a document already issued gets the offer to take the data from the settings; a new one
    // goes straight to the warning.
    if (d.Wystawiony() &&
        MessageDlgs().bsMessageDlg(
            QStringLiteral("Nie określono danych sprzedawcy: nazwy, adresu lub kraju. Czy pobrać "
                           "brakujące dane z ustawień programu? "),
            TMsgDlgType::mtWarning, {TMsgDlgBtn::mbYes, TMsgDlgBtn::mbNo}, Caption) == mrYes) {
      // Each field is filled only when blank, so seller data already in the document is kept.
      if (TextIsBlank(sp.Name()))
        sp.SetName(DbString("SprzedNazwa"));
      if (TextIsBlank(sp.Address()))
        sp.SetAddress(DbString("SprzedAdres"));
      if (sp.CountryCode().trimmed().isEmpty())
        sp.SetCountryCode(DbString("SprzedKodKraju"));
    }
    if (sellerMissing())
      return Warn(QStringLiteral("Nie podano danych sprzedawcy: nazwy, adresu lub kraju. Proszę "
                                 "uzupełnić ustawienia (wybierz Plik → Ustawienia)."));
  }
  return true;
}

bool TDokMakeOut::CheckBuyer(TDokSprzedazy &d)
{
  const int typ = d.DokTyp();
  auto *ksef = dynamic_cast<TDokKSeFBase *>(&d);
  const TSprzedawca &sp = d.Sprzedawca();
  TKontrahent &nab = d.Nabywca();
  // The types without a buyer may lack a name and address, but the country code below is required
  // of them too.
  if ((TextIsBlank(nab.Name()) || TextIsBlank(nab.Address())) && !NoBuyerType(typ))
    return Warn(QStringLiteral("Nie podano danych kontrahenta. Dokument nie może być wystawiony."));
  if (nab.CountryCode().isEmpty())
    return Warn(QStringLiteral("Nie podano kraju kontrahenta. Dokument nie może być wystawiony."));

  const QString euMsg = QStringLiteral("Kod kraju nabywcy spoza Unii Europejskiej lub taki sam jak "
                                       "kod kraju sprzedawcy. Dokument nie może być wystawiony.");
  const bool korekta = d.IsKsefKorekta();
  // A correction has a type of its own, so the type of the invoice it corrects decides whether the
  // same country rules apply.
  if (d.IsKsefOSS() || (korekta && CorrectedType(d) == 504)) {
    if (!IsEuCountryCode(nab.CountryCode(), true) || nab.CountryCode() == sp.CountryCode())
      return Warn(euMsg);
  }
  if (d.IsKsefWDT() || (korekta && CorrectedType(d) == 502)) {
    // A VAT number without a country prefix gets the buyer's country: "123" with country DE
    // becomes "DE123". The change stays in the document even if a check below refuses it.
    if (!nab.NIP().trimmed().isEmpty() && nab.NipCountryCode().isEmpty())
      nab.SetNIP(nab.CountryCode() + nab.NIP().trimmed());
    const QString country = nab.CountryCode();
    const QString prefix = nab.NipCountryCode();
    // Northern Ireland is the exception: the country is GB, outside the EU, but its VAT numbers
    // for trade in goods with the EU start with XI.
    if (!(IsEuCountryCode(country, true) || (country == u"GB" && prefix == u"XI")))
      return Warn(euMsg);
    if (!IsEuCountryCode(prefix, false) || country == sp.CountryCode())
      return Warn(euMsg);
    // Only a positive VAT total is refused; a correction that lowers VAT has a negative one and
    // passes.
    if (d.KwotaVat(StawkaWszystkie) > Currency())
      return Warn(QStringLiteral("Faktura UE (WDT) nie powinna naliczać podatku VAT."));
    // Two VAT prefixes differ from the country code and are mapped before comparing. A Greek buyer
    // has country GR and prefix EL: EL becomes GR and the two agree. XI becomes GB in the same
    // way.
    QString nipCountry = prefix;
    if (nipCountry == u"EL")
      nipCountry = QStringLiteral("GR");
    else if (nipCountry == u"XI")
      nipCountry = QStringLiteral("GB");
    if (nipCountry != country)
      return Warn(QStringLiteral("Kod kraju nabywcy nie odpowiada krajowi numeru VAT. Dokument nie "
                                 "może być wystawiony."));
  }
  // Also for what KSeF never checks: a pro forma, an invoice kept outside.
  if (ksef && d.IsKsefEksport()) {
    try {
      ksef->ValidateNabywcaEksport();
    } catch (const std::exception &e) {
      return Warn(ErrorText(e));
    }
  }
  return true;
}

bool TDokMakeOut::CheckAdvance(TDokSprzedazy &d)
{
  // Whether or not it goes to KSeF, as the check before sending makes them.
  auto *ksef = dynamic_cast<TDokKSeFBase *>(&d);
  if (!ksef)
    return true;
  // The validations report by exception; the first one that throws gives the warning and the
  // second is then not run.
  try {
    ksef->ValidateZaliczkaWZamowieniu();
    ksef->ValidateSumaZaliczek();
  } catch (const std::exception &e) {
    return Warn(ErrorText(e));
  }
  return true;
}

bool TDokMakeOut::CheckContent(TDokSprzedazy &d)
{
  const int typ = d.DokTyp();
  const QString empty =
      QStringLiteral("Dokument nie zawiera żadnych pozycji i nie może być wystawiony.");
  // Each line by the rules its editor keeps: a line of a file or an older
  // body that shows no name (or no unit) is not issued as one.
  const QString blankLine = QStringLiteral(
      "Pozycja %1: pole \"%2\" nie może być puste. Dokument nie może być wystawiony.");
  // An accounting note keeps its lines in Pozycje, not in Towary, so it must be recognised before
  // the count of Towary is tested.
  if (auto *nk = dynamic_cast<TDokNotaKsiegowa *>(&d)) {
    if (nk->Pozycje().Count() == 0)
      return Warn(empty);
    for (int i = 0; i < nk->Pozycje().Count(); ++i)
      if (TextIsBlank(nk->Pozycje()[i]->Tresc()))
        return Warn(blankLine.arg(i + 1).arg(QStringLiteral("Treść")));
  } else if (d.Towary().Count() == 0) {
    return Warn(empty);
  } else {
    for (int i = 0; i < d.Towary().Count(); ++i) {
      const TTowar *t = d.Towary()[i];
      // Only the first-language name and unit are required; the message counts lines from 1.
      if (TextIsBlank(t->GetNazwa(1)))
        return Warn(blankLine.arg(i + 1).arg(QStringLiteral("Nazwa")));
      if (TextIsBlank(t->GetJM(1)))
        return Warn(blankLine.arg(i + 1).arg(QStringLiteral("Jednostka Miary")));
    }
  }

  if (!IsBezPlatnosciType(typ) && TextIsBlank(d.FormaPl(1)))
    return Warn(QStringLiteral("Nie podano formy płatności. Dokument nie może być wystawiony."));

  // A SWIFT code is optional, but one that is given must be valid, for each of the two accounts.
  if (!d.KontoSWIFT().isEmpty() && !IsValidSwiftCode(d.KontoSWIFT()))
    return Warn(QStringLiteral("Kod SWIFT konta bankowego (1) nie jest poprawny. Dokument nie "
                               "może być wystawiony."));
  if (!d.KontoSWIFTB().isEmpty() && !IsValidSwiftCode(d.KontoSWIFTB()))
    return Warn(QStringLiteral("Kod SWIFT konta bankowego (2) nie jest poprawny. Dokument nie "
                               "może być wystawiony."));
  return true;
}

bool TDokMakeOut::CheckSalePeriod(TDokSprzedazy &d)
{
  // The dialog never makes one; an older body may hold it.
  if (!d.SalePeriodEndsBeforeStart())
    return true;
  return Warn(QStringLiteral("Data sprzedaży \"Do\" (%1) jest wcześniejsza niż data sprzedaży "
                             "\"Od\" (%2). Dokument nie może być wystawiony.")
                  .arg(d.StoredDataSprzKonc().toString(QStringLiteral("yyyy-MM-dd")),
                       d.DataSprz().toString(QStringLiteral("yyyy-MM-dd"))));
}

bool TDokMakeOut::CheckNumber(TDokSprzedazy &d)
{
  const QString badNumber =
      QStringLiteral("Nie podano poprawnego numeru. Dokument nie może być wystawiony.");
  // A negative result means the scheme can give no number for the issue date. This is tested
  // before ProposeTempNumer is asked for one below.
  if (!d.Wystawiony() && d.NumerId() >= 0 && !d.ManualNum() && FApp) {
    for (const TNumerScheme &s : FApp->LoadNumeracje(FConnection))
      if (s.NumId == d.NumerId()) {
        if (s.CalcNumer(d.DataWyst().startOfDay()) < 0)
          return Warn(badNumber);
        break;
      }
  }
  // A number typed by hand is stored as it stands: blank, it would be none.
  if (d.ManualNum() && TextIsBlank(d.Numer()))
    return Warn(badNumber);
  const QString taken =
      QStringLiteral("Dokument o takim samym numerze był już wystawiony. Dokument nie może być "
                     "wystawiony.");
  // The number the window shows is the one storing gives, or nothing is
  // stored: a proposed number another window or user has taken since is
  // refused, and the scheme's next number is shown for the next "Gotowe".
  if (!d.Wystawiony() && d.NumerId() >= 0 && !d.ManualNum() && FApp) {
    // Saved first because ProposeTempNumer overwrites the number. If the window shows 12 and 12
    // has been taken, the document now holds 13 and the user is warned; at the next attempt 13 is
    // both shown and proposed, so it passes.
    const QString shown = d.Numer();
    ProposeTempNumer(*FApp, d, d.NumerId(), d.DataWyst().startOfDay());
    // With no number shown yet there is nothing the user could be misled by, so the proposal is
    // taken without a warning.
    if (!shown.trimmed().isEmpty() && d.Numer() != shown) {
      const QString next = QStringLiteral("W dokumencie podano następny wolny numer %1; "
                                          "\"Gotowe\" wystawi dokument pod tym numerem.")
                               .arg(d.Numer());
      // Tells a number used by another document from one that is free but no longer the scheme's
      // next.
      if (NumerStored(shown))
        return Warn(taken + QStringLiteral("\r\n\r\nNumer %1 ma już inny dokument. ").arg(shown) +
                    next);
      return Warn(QStringLiteral("Numer %1 nie jest już następnym numerem numeracji dokumentu. "
                                 "Dokument nie może być wystawiony pod tym numerem.\r\n\r\n")
                      .arg(shown) +
                  next);
    }
  }
  // Storing trims a number typed by hand: compared as it will be stored.
  if (!d.Wystawiony() && NumerStored(d.ManualNum() ? DokNumberForm(d.Numer()) : d.Numer()))
    return Warn(taken);
  return true;
}

bool TDokMakeOut::NumerStored(const QString &Numer) const
{
  return DokNumberStored(FConnection, Numer);
}

bool TDokMakeOut::CheckRates(TDokSprzedazy &d)
{
  auto *ksef = dynamic_cast<TDokKSeFBase *>(&d);
  const std::vector<Currency> stated = StatedRates(d);
  // The two reverse-charge rules are not symmetrical: the flag is satisfied by an OO or an NP
  // rate, but only OO demands the flag, so NP lines may stand without it.
  if (d.ReverseCharge() && !HasRate(stated, {KRateOO, KRateNPI, KRateNPII}))
    return Warn(QStringLiteral("Dokument ma włączoną informację \"Odwrotne obciążenie\", lecz nie "
                               "zawiera żadnej pozycji towarowej ze stawką \"OO\" lub \"NP\". "
                               "Dokument nie może być wystawiony."));
  if (!d.ReverseCharge() && HasRate(stated, {KRateOO}))
    return Warn(QStringLiteral("Dokument zawiera pozycje towarowe ze stawką \"OO\" lecz nie ma "
                               "włączonej informacji \"Odwrotne obciążenie\". Dokument nie może "
                               "być wystawiony."));
  // Both the text of the exemption and its kind must be given; either one alone is refused.
  if (ksef && HasRate(stated, {KRateZW}) &&
      (TextIsBlank(d.PodstawaZwoln()) || d.RodzajPodstZwoln() == rpzBrak))
    return Warn(QStringLiteral("Dokument zawiera pozycje towarowe ze stawką \"ZW\" lecz brakuje "
                               "informacji o podstawie zwolnienia. Dokument nie może być "
                               "wystawiony."));
  return true;
}

// Runs the registered KSeF checker on the document as it would be issued. Other documents pass,
// and so does an invoice when no checker is registered.
bool TDokMakeOut::CheckKsefInvoice()
{
  auto *d = dynamic_cast<TDokSprzedazy *>(FLoader.Dok());
  auto *ksef = dynamic_cast<TDokKSeFBase *>(d);
  if (!ksef || !ksef->IsFakturaKsef() || !KsefDocChecker())
    return true;
  // The number set below serves the checker only, so the number and the modified flag are saved
  // here and put back on both ways out.
  const QString numer = d->Numer();
  const bool modified = d->Modified();
  if (!d->Wystawiony() && !d->ManualNum() && numer.trimmed().isEmpty() && FApp) {
    // What the scheme gives at storing, unless another document takes it first.
    const QDateTime when(d->DataWyst(), QTime(12, 0));
    // The list must stay alive while chosen is used, as chosen points into it.
    const QList<TNumerScheme> schemes = FApp->LoadNumeracje(FConnection);
    const TNumerScheme *chosen = nullptr;
    for (const TNumerScheme &s : schemes)
      if (d->NumerId() > 0 && s.NumId == d->NumerId())
        chosen = &s;
    // Used only when no scheme matched by id: the first scheme of the document's type is taken,
    // since chosen is then set and ends further matching.
    for (const TNumerScheme &s : schemes)
      if (!chosen && s.DokTyp == d->DokTyp())
        chosen = &s;
    if (chosen)
      d->SetNumer(chosen->FormatNumer(when));
  }
  QString refusal;
  try {
    refusal = KsefDocChecker()(*d);
  } catch (...) {
    // An exception must not leave the provisional number in the document, so it is undone before
    // the exception goes on.
    d->SetNumer(numer);
    d->SetModified(modified);
    throw;
  }
  d->SetNumer(numer);
  d->SetModified(modified);
  if (refusal.isEmpty())
    return true;
  return Warn(refusal + QStringLiteral("\r\n\r\nDokument nie może być wystawiony."));
}

// The order matters: amounts are settled and the e-invoice prepared before the checks, so that the
// checks see the document as it will be stored. Nothing is written to the database until the user
// has confirmed.
void TDokMakeOut::Execute()
{
  auto *d = dynamic_cast<TDokSprzedazy *>(FLoader.Dok());
  if (!d)
    return;
  auto show = [this] {
    if (ShowSavedDialog)
      ShowSavedDialog();
  };
  // An issued or read-only document without changes needs no storing; only the saved dialog is
  // shown.
  if ((d->Wystawiony() || d->ReadOnly()) && !d->Modified()) {
    show();
    return;
  }
  // A contractor-group template is not issued: its defaults are remembered and the user is told
  // the function is off.
  if (d->GrupID() >= 0) {
    RememberIssueDefaults();
    MessageDlgs().bsMessageDlg(QStringLiteral("Aktualnie wyłączone"), TMsgDlgType::mtInformation,
                               {TMsgDlgBtn::mbOK}, Caption);
    return;
  }
  if (ConfirmLeftToPay(*d, Caption) == TLeftToPay::Stopped)
    return;
  auto *ksef = dynamic_cast<TDokKSeFBase *>(d);
  if (ksef && ksef->IsFakturaKsef()) {
    try {
      ksef->PrepareForKSeF();
    } catch (const ESellerSettingsError &e) {
      OfferSellerSettings(e, Caption, OpenSellerSettings);
      return;
    } catch (const std::exception &e) {
      Warn(ErrorText(e));
      return;
    }
  }
  if (!Check() || !CheckKsefInvoice())
    return;

  auto ask = [this](const QString &q) {
    return MessageDlgs().bsMessageDlg(q, TMsgDlgType::mtConfirmation,
                                      {TMsgDlgBtn::mbYes, TMsgDlgBtn::mbNo}, Caption) == mrYes;
  };
  TDokStore store(FConnection, FApp);
  if (!d->Wystawiony()) {
    if (!ask(QStringLiteral("Czy dokument jest już na pewno przygotowany i chcesz go teraz "
                            "wystawić?")))
      return;
    RememberIssueDefaults();
    // Set only after the confirmation, so a document the user declines to issue keeps its old
    // identifier.
    d->NewGUID();
    // Passes on the number the user has just confirmed; it is left unset for a number typed by
    // hand or a document without a scheme.
    if (d->NumerId() >= 0 && !d->ManualNum())
      store.ConfirmedNumer = d->Numer();
    // An exception here leaves Execute with the document still marked as modified and no saved
    // dialog shown.
    store.AddDok(FLoader);
    // The document is stored: a result file that cannot be written must not
    // keep the user from the saved dialog and KSeF.
    try {
      TPaymentOrderFile::Write(*d);
    } catch (const std::exception &e) {
      Warn(QStringLiteral("Dokument został zapisany, ale nie udało się zapisać pliku wyniku "
                          "płatności:\r\n") +
           ErrorText(e));
    }
    d->ChangeFileName(d->DokTitleCaption());
    d->SetModified(false);
    show();
    // After a first issuing the window closes only if the setting asks for it; after storing an
    // issued document again, further below, it closes regardless.
    if (DbBool("ItfAutoCloseMadeDok") && CloseWindow)
      CloseWindow();
    return;
  }
  if (KsefDocEnv().KsefEnable() && ksef && ksef->IsFakturaKsef()) {
    // Any one of the three references is enough to treat the invoice as sent, so one whose sending
    // has begun but has no KSeF number yet is locked as well.
    if (!ksef->InvoiceRefNum().isEmpty() || !ksef->SessionRefNum().isEmpty() ||
        !ksef->NumerKSeF().isEmpty()) {
      MessageDlgs().bsMessageDlg(QStringLiteral("Ten dokument był już wystawiony i przesłany do "
                                                "KSeF. Nie można zmieniać treści tego dokumentu."),
                                 TMsgDlgType::mtInformation, {TMsgDlgBtn::mbOK}, Caption);
      return;
    }
    if (!ask(QStringLiteral("Ten dokument był już wystawiony ale nie został przesłany do KSeF. "
                            "Kliknięcie \"Tak\" umożliwi ponowną próbę wysłania dokumentu. "
                            "Kontynuować?")))
      return;
  } else if (!ask(QStringLiteral("Ten dokument był już wystawiony. Czy mimo to chcesz zapisać "
                                 "dokument pod tą samą pozycją z uwzględnieniem wszystkich "
                                 "zmian?"))) {
    return;
  }
  // False means the user kept the stored document; the window then stays open with its changes
  // still marked as modified.
  if (!StoreAgain(store))
    return;
  d->SetModified(false);
  show();
  if (CloseWindow)
    CloseWindow();
}

// Repeats the store until it succeeds or the user declines to replace a stored body that has
// changed; other exceptions pass to the caller.
bool TDokMakeOut::StoreAgain(TDokStore &Store)
{
  for (;;) {
    try {
      Store.UpdateDok(FLoader);
      return true;
    } catch (const EStoredChangedSinceFile &e) {
      // Replacing is the user's choice, made knowing what is lost.
      if (MessageDlgs().bsMessageDlg(
              e.Changed +
                  QStringLiteral("\r\n\r\nZapisanie dokumentu z tego okna zastąpi dokument "
                                 "zapisany w bazie danych, a zmiany wprowadzone w nim od tamtej "
                                 "chwili zostaną utracone. Czy zastąpić dokument zapisany w "
                                 "bazie danych?"),
              TMsgDlgType::mtWarning, {TMsgDlgBtn::mbYes, TMsgDlgBtn::mbNo}, Caption) != mrYes)
        return false;
      // The next round is checked against the body the user agreed to replace. If yet another body
      // has been stored meanwhile, the store is refused again and the question is asked anew.
      FLoader.AcceptStoredBody(e.StoredBody);
    }
  }
}
