// The printouts' vocabulary of every sales document.

#include "core/amountinwords.h"
#include "core/formatsettings.h"
#include "core/helpers.h"
#include "core/settings.h"
#include "documents/bodyformat.h"
#include "documents/doksprzedazy.h"
#include "documents/dokzwrot.h"
#include "documents/langtexts.h"
#include "documents/vatratenames.h"

#include <algorithm>

// Names compared as strings of known length: values are asked for every cell.
using namespace Qt::Literals::StringLiterals;

namespace {

const QString PLN = QStringLiteral("PLN");

// Formats with the currency settings in force at the call, so a złoty amount has to go through
// PLNAmount, which switches them first.
QString Amount(Currency v)
{
  return FormatAmount(v, true, true, false);
}

} // namespace

// Formats a złoty amount by switching the formatting to PLN and back. It ends on the document's
// currency, not on whatever was set before, so calling it inside a block that has itself switched
// to PLN would undo that block's switch.
QString TDokSprzedazy::PLNAmount(Currency pln)
{
  ChangeLocales(PLN);
  const QString r = Amount(pln);
  ChangeLocales(FWaluta);
  return r;
}

// Without conversion pln is ignored, so callers may pass an empty Currency for it, and plnOnly has
// no effect either. With conversion, 100 and 430 give the first amount, a line break and the
// second in brackets, or the second alone under plnOnly.
QString TDokSprzedazy::AmountWithPLN(Currency amount, Currency pln, bool plnOnly, bool convert)
{
  if (!convert)
    return Amount(amount);
  if (plnOnly)
    return PLNAmount(pln);
  return Amount(amount) + QStringLiteral("\r\n(") + PLNAmount(pln) + u')';
}

// Answers one template name by comparing it down a chain where the first match returns; a name not
// found goes to TDokTowarowy. Names starting with T_ leave at once, before the settings are read
// and the helpers below are set up.
QString TDokSprzedazy::GetValue(const QString &VarName)
{
  // Line fields are all below; the settings read here are not needed for them.
  if (VarName.startsWith(u"T_"_s))
    return TDokTowarowy::GetValue(VarName);
  const TPrintTexts &pt = PrintTexts();
  const bool convert = IsCurrencyConvertOn();
  const bool all = StngOn(QStringLiteral("DokCurrConvertAll"));
  const bool signatures = StngOn(QStringLiteral("DokAlwaysShowSignatures"));
  // The pseudo-rate that closes the summary by rate; passed to the turnover methods it asks for
  // the total of the whole document.
  const Currency all10 = StawkaWszystkie;
  // The label disappears together with the number, so a party without one leaves no bare caption
  // on the printout.
  const auto nipLabel = [&](const TPodmiot &p) {
    return p.NIP().isEmpty() ? QString() : pt.Nip + QStringLiteral(": ");
  };
  const auto words = [&](const QString &waluta, int jezyk, Currency v) {
    return AmountInWords(v, waluta, jezyk);
  };
  // A refund is printed under "Do zwrotu": the amounts due without their sign.
  const auto sign = [](Currency v, bool refund) { return refund ? -v : v; };
  // The amount due in words, in one language; joined by "oraz" (Polish) or
  // "+" (the document's language) with the VAT due in złoty.
  const auto slownie = [&](int jezyk, const QString &join, bool refund) {
    // In two currencies the buyer owes the net in the document's currency and the VAT in złoty, so
    // the gross amount due is not used here. A net of 100 and a VAT of 92 złoty read as the words
    // for 100, a line break, join, then the words for 92.
    if (convert && FDwieWaluty) {
      QString r = words(FWaluta, jezyk, sign(RoundMoney(ObrotNetto(all10, false)), refund));
      ChangeLocales(PLN);
      r += QStringLiteral("\r\n") + join + words(PLN, jezyk, sign(KwotaVatPLN(all10), refund));
      // Every switch to PLN is undone before returning, because the values asked for next are
      // formatted in the document's currency.
      ChangeLocales(FWaluta);
      return r;
    }
    QString r = words(FWaluta, jezyk, sign(DoZaplaty(), refund));
    // The bracketed words come from the document's gross total in złoty, not from the amount due
    // multiplied by the rate.
    if (convert && all) {
      ChangeLocales(PLN);
      r += QStringLiteral("\r\n(") + words(PLN, jezyk, sign(ObrotBruttoPLN(all10), refund)) + u')';
      ChangeLocales(FWaluta);
    }
    return r;
  };
  // The figures matching slownie, with the same choice between two currencies and one. For a
  // refund of -123 the sign is turned and 123 is printed; the złoty part is turned the same way.
  const auto doZaplaty = [&](bool refund) {
    if (convert && FDwieWaluty)
      return Amount(sign(RoundMoney(ObrotNetto(all10, false)), refund)) + QStringLiteral(" + ") +
             PLNAmount(sign(KwotaVatPLN(all10), refund));
    QString r = Amount(sign(RoundMoney(DoZaplaty()), refund));
    if (convert && all)
      r += QStringLiteral(" / ") + PLNAmount(sign(ObrotBruttoPLN(all10), refund));
    return r;
  };
  // Without a valid date the label is dropped too.
  const auto terminPl = [&](const QString &label) {
    if (!FTerminPl.isValid())
      return QString();
    return label + QStringLiteral(":  ") + DateToStrFixed(FTerminPl);
  };
  // With the setting on, an empty name becomes a single space, so the value is never an empty
  // string.
  const auto signature = [&](const QString &v) {
    return v.isEmpty() && signatures ? QStringLiteral(" ") : v;
  };

  if (VarName == u"MiejsceWyst"_s)
    return FMiejsceWyst;
  if (VarName == u"DataWyst"_s)
    return DateToStrFixed(FDataWyst);
  if (VarName == u"DataSprz"_s) {
    if (FSprzedazCiagla)
      return DateToStrFixed(FDataSprz) + QStringLiteral(" - ") + DateToStrFixed(FDataSprzKonc);
    return DateToStrFixed(FDataSprz);
  }
  if (VarName == u"SprzedNazwa"_s) {
    if (FSprzedawca.Name().isEmpty())
      return QStringLiteral("Wejdź na ustawienia programu aby wprowadzić dane sprzedawcy. \r\n"
                            "Wybierz z menu: Plik → Ustawienia.");
    return FSprzedawca.Name();
  }
  if (VarName == u"SprzedAdres"_s)
    return AddressWithCC(FSprzedawca);
  if (VarName == u"NabAdres"_s)
    return AddressWithCC(FNabywca);
  if (VarName == u"OdbAdres"_s)
    return AddressWithCC(FOdbiorca);
  if (VarName == u"SprzedNIP"_s)
    return FSprzedawca.NIP();
  if (VarName == u"NabNIP"_s)
    return FNabywca.NIP();
  if (VarName == u"OdbNIP"_s)
    return FOdbiorca.NIP();
  if (VarName == u"NabNazwa"_s)
    return FNabywca.Name();
  if (VarName == u"OdbNazwa"_s)
    return FOdbiorca.Name();
  if (VarName == u"NIP_Sp_Label"_s)
    return nipLabel(FSprzedawca);
  if (VarName == u"NIP_Nab_Label"_s)
    return nipLabel(FNabywca);
  if (VarName == u"NIP_Odb_Label"_s)
    return nipLabel(FOdbiorca);
  // The S_ values describe the rate under the summary cursor, so the caller has to start it with
  // FirstStawka and move it with NextStawka until EndOfSummary.
  if (VarName == u"S_StawkaVat1"_s)
    return VatRateNames().GetOpis(0, double(CurrentStawka().ToDouble()));
  if (VarName == u"S_StawkaVat2"_s)
    return VatRateNames().GetOpis(FJezyk, double(CurrentStawka().ToDouble()));
  if (VarName == u"S_ObrotNetto"_s) {
    const Currency s = CurrentStawka();
    return AmountWithPLN(ObrotNetto(s, false), convert ? ObrotNettoPLN(s, false) : Currency(),
                         false);
  }
  if (VarName == u"S_KwotaVat"_s) {
    const Currency s = CurrentStawka();
    // The row whose rate is -3 gets an empty VAT cell, while its net and gross are still printed.
    if (s == Currency::FromInt(-3))
      return {};
    // This setting replaces the VAT amount by its złoty form instead of adding it in brackets, and
    // only when conversion is on.
    return AmountWithPLN(KwotaVat(s), convert ? KwotaVatPLN(s) : Currency(),
                         StngOn(QStringLiteral("DokCurrPLNOnlyVAT")));
  }
  if (VarName == u"S_ObrotBrutto"_s) {
    const Currency s = CurrentStawka();
    return AmountWithPLN(ObrotBrutto(s), convert ? ObrotBruttoPLN(s) : Currency(), false);
  }
  if (VarName == u"DoZaplaty"_s)
    return doZaplaty(false);
  if (VarName == u"DoZwrotu"_s)
    return doZaplaty(true);
  if (VarName == u"Slownie1"_s)
    return slownie(0, QStringLiteral("oraz  "), false);
  if (VarName == u"Slownie2"_s)
    return slownie(FJezyk, QStringLiteral("+  "), false);
  if (VarName == u"Slownie1DoZwrotu"_s)
    return slownie(0, QStringLiteral("oraz  "), true);
  if (VarName == u"Slownie2DoZwrotu"_s)
    return slownie(FJezyk, QStringLiteral("+  "), true);
  if (VarName == u"DoZaplCenyBrutto"_s)
    return Amount(DoZaplCenyBrutto());
  if (VarName == u"Slownie1CenyBrutto"_s)
    return words(FWaluta, 0, DoZaplCenyBrutto());
  if (VarName == u"Slownie2CenyBrutto"_s)
    return words(FWaluta, FJezyk, DoZaplCenyBrutto());
  if (VarName == u"FormaPl1"_s)
    return FFormaPl1;
  // A payment form missing in the document's language falls back to the first one.
  if (VarName == u"FormaPl2"_s)
    return FFormaPl2.isEmpty() ? FFormaPl1 : FFormaPl2;
  if (VarName == u"TerminPl1"_s)
    return terminPl(LangListValue(0, QStringLiteral("TerminPl")));
  if (VarName == u"TerminPl2"_s)
    return terminPl(pt.TerminPl);
  if (VarName == u"Zaplacono"_s) {
    // Read through the paid-in-full flag, as "PozDoZapl" is: the stored amount
    // alone lags one change behind and prints paid 0,00 beside nothing left.
    const Currency paid = Zaplacono();
    QString r = Amount(paid);
    // With two currencies the second payment is a separate złoty amount, printed as stored and not
    // converted. Otherwise the bracket holds the paid amount times the rate: 100 at 4.30 gives
    // 430.
    if (convert && FDwieWaluty)
      r += QStringLiteral(" + ") + PLNAmount(ZaplaconoB());
    else if (convert && all)
      r += QStringLiteral(" (") + PLNAmount(RoundMoneyMul(paid, Kurs())) + u')';
    return r;
  }
  if (VarName == u"PozDoZapl"_s) {
    // A refund leaves the buyer nothing to pay, whatever was paid back.
    const bool zwrot = IsZwrot(*this);
    // For a refund -50 becomes 0 and a positive amount stays. On an ordinary sale a negative
    // remainder passes through unchanged.
    const auto due = [zwrot](Currency v) { return zwrot ? std::max(v, Currency()) : v; };
    const Currency left = due(PozostaloDoZapl());
    if (convert && FDwieWaluty)
      return Amount(left) + QStringLiteral(" + ") + PLNAmount(due(PozostaloDoZaplB()));
    QString r = Amount(left);
    if (convert && all)
      r += QStringLiteral(" (") + PLNAmount(RoundMoneyMul(left, Kurs())) + u')';
    return r;
  }
  // The account number alone decides: without it neither the label nor the bank's other details
  // are printed.
  if (VarName == u"KontoBankowe1"_s)
    return FKontoBankowe.isEmpty() ? QString()
                                   : LangListValue(0, QStringLiteral("KontoBankowe")) +
                                         QStringLiteral(":\r\n") + KontoText();
  if (VarName == u"KontoBankowe2"_s)
    return FKontoBankowe.isEmpty() ? QString()
                                   : pt.KontoBankowe + QStringLiteral(":\r\n") + KontoText();
  if (VarName == u"KontoBankoweB1"_s)
    return FKontoBankoweB.isEmpty() ? QString()
                                    : LangListValue(0, QStringLiteral("KontoBankowe")) +
                                          QStringLiteral(":\r\n") + KontoTextB();
  if (VarName == u"KontoBankoweB2"_s)
    return FKontoBankoweB.isEmpty() ? QString()
                                    : pt.KontoBankowe + QStringLiteral(" 2:\r\n") + KontoTextB();
  if (VarName == u"UwagiSp"_s)
    return FUwagiSp;
  if (VarName == u"StalaUwaga"_s)
    return FStalaUwaga;
  if (VarName == u"Uwagi"_s)
    return FUwagi;
  if (VarName == u"NaglUmowy"_s)
    return FNaglUmowy;
  if (VarName == u"TekstUmowy"_s)
    return FTekstUmowy;
  if (VarName == u"NumerZamow"_s)
    return FNumerZamow;
  if (VarName == u"SlowoUwagi"_s)
    return FUwagi.isEmpty() ? QString() : pt.Uwagi + u':';
  // A configured signature file also brings out the label, even when no name is entered and the
  // setting is off.
  if (VarName == u"WystLabel"_s) {
    const TSettings *ps = ProgramSettings();
    const bool sign = ps && !ps->SignFileName.isEmpty();
    return signatures || !FWystawil.isEmpty() || sign ? pt.Wystawil + u':' : QString();
  }
  if (VarName == u"OdebrLabel"_s)
    return signatures || !FOdebral.isEmpty() ? pt.Odebral + u':' : QString();
  if (VarName == u"Wystawil"_s)
    return signature(FWystawil);
  if (VarName == u"Odebral"_s)
    return signature(FOdebral);
  if (VarName == u"Info"_s)
    return FSprzedawca.PrintInfo() ? FSprzedawca.InfoText() : QString();
  return TDokTowarowy::GetValue(VarName);
}

// Serves layouts with numbered party slots: the first two hold seller and buyer in the order the
// settings choose, the third always the recipient. Without program settings the seller comes
// first.
QString TDokSprzedazy::GetValue2(const QString &VarName)
{
  const TSettings *ps = ProgramSettings();
  const bool right = ps && ps->SellerOnRight;
  // The cast gives both branches one common base type, so the reference binds to the document's
  // own party and nothing is copied.
  const TPodmiot &p1 = right ? static_cast<const TPodmiot &>(FNabywca) : FSprzedawca;
  const TPodmiot &p2 = right ? static_cast<const TPodmiot &>(FSprzedawca) : FNabywca;
  if (VarName == u"Waluta"_s) {
    // The rate is added only for a foreign currency with a positive rate and an issue date from 1
    // January 2013 on. An unset date sorts before every valid one, so it prints the currency code
    // alone.
    if (!(FDataWyst < QDate(2013, 1, 1)) && FWaluta != PLN && Kurs() > Currency())
      return FWaluta + QStringLiteral("  (1 ") + FWaluta + QStringLiteral(" = ") +
             BodyMoney(Kurs()) + QStringLiteral(" PLN)");
    return FWaluta;
  }
  if (VarName == u"Podmiot1Nazwa"_s)
    return p1.Name();
  if (VarName == u"Podmiot1Adres"_s)
    return AddressWithCC(p1);
  if (VarName == u"Podmiot1Nip"_s)
    return p1.NIP();
  // The seller's remarks follow the seller: they fill this slot when the seller is first and
  // Podmiot2uwagi when the order is swapped. The buyer's slot stays empty.
  if (VarName == u"Podmiot1uwagi"_s)
    return right ? QString() : FUwagiSp;
  if (VarName == u"Podmiot2Nazwa"_s)
    return p2.Name();
  if (VarName == u"Podmiot2Adres"_s)
    return AddressWithCC(p2);
  if (VarName == u"Podmiot2Nip"_s)
    return p2.NIP();
  if (VarName == u"Podmiot2uwagi"_s)
    return right ? FUwagiSp : QString();
  if (VarName == u"Podmiot3Nazwa"_s)
    return FOdbiorca.Name();
  if (VarName == u"Podmiot3Adres"_s)
    return AddressWithCC(FOdbiorca);
  if (VarName == u"Podmiot3Nip"_s)
    return FOdbiorca.NIP();
  // Answered here as empty, so the name does not go on to the base class.
  if (VarName == u"Podmiot3uwagi"_s)
    return {};
  return TDokTowarowy::GetValue2(VarName);
}
