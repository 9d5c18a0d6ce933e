/*
 * Carries the lines and currency of a goods document, writes and reads them as XML, answers the
 * template names for the currency and the current line, and builds a warehouse document from a
 * sales one. The rate, its table and its date live in the line list, so a second list can be
 * printed with its own rate. Printing shares the amount format set by ChangeLocales: code that
 * switches it to PLN or to a line's earlier currency puts the document currency back before
 * returning. Setters report a change through DoChange, while Clear, Assign and ScanXml write the
 * document's own fields directly.
 */
#include "documents/doktowarowy.h"

#include "core/formatsettings.h"
#include "core/helpers.h"
#include "core/settings.h"
#include "core/storedcodes.h"
#include "documents/bodyformat.h"
#include "documents/doksprzedazy.h"
#include "documents/doktypes.h"
#include "documents/langtexts.h"
#include "documents/vatratenames.h"

#include <algorithm>

// Names compared as strings of known length: values are asked for every cell.
using namespace Qt::Literals::StringLiterals;

namespace {

const QString Crlf = QStringLiteral("\r\n");
// The currency that rates lead to. FWaluta is compared with it exactly, so a code with stray
// spaces would count as foreign.
const QString PLN = QStringLiteral("PLN");

// The price form of the line values: two to four decimals, no symbol.
QString PriceText(Currency v)
{
  return FormatAmount(v, false, false, false);
}

} // namespace

TDokTowarowy::TDokTowarowy(int32_t ADokTyp)
    : TDokument(ADokTyp), FTowary(std::make_unique<TTowary>(this))
{
  // The handler keeps a plain pointer to the document, which is why the destructor has to take it
  // away before the list is destroyed.
  FTowary->OnChange = [this](TTowary *) { DoChange(); };
}

TDokTowarowy::~TDokTowarowy()
{
  // The lines may not reach a document that is going away.
  FTowary->OnChange = nullptr;
}

void TDokTowarowy::Clear()
{
  TDokument::Clear();
  FOdCenBrutto = false;
  FPodatekJakoSuma = false;
  FWaluta = PLN;
  FTowary->Clear();
}

void TDokTowarowy::Assign(const TDokument &Source)
{
  if (const auto *s = dynamic_cast<const TDokTowarowy *>(&Source); s && s != this) {
    FOdCenBrutto = s->FOdCenBrutto;
    FPodatekJakoSuma = s->FPodatekJakoSuma;
    FWaluta = s->FWaluta;
    FTowary->Assign(*s->FTowary);
  }
  // Runs for every source, also one without lines, which leaves the fields above as they were.
  TDokument::Assign(Source);
}

void TDokTowarowy::SetOdCenBrutto(bool Value)
{
  if (Value == FOdCenBrutto)
    return;
  FOdCenBrutto = Value;
  DoChange();
}

void TDokTowarowy::SetPodatekJakoSuma(bool Value)
{
  if (Value == FPodatekJakoSuma)
    return;
  FPodatekJakoSuma = Value;
  DoChange();
}

void TDokTowarowy::SetWaluta(const QString &Value)
{
  if (Value == FWaluta)
    return;
  FWaluta = Value;
  DoChange();
}

bool TDokTowarowy::IsCurrencyConvertOnFor(Currency ListKurs) const
{
  // Mode 4 is the printout without conversion.
  if (FWaluta == PLN || ListKurs <= Currency() || FPrintMode == 4 ||
      !StngOn(QStringLiteral("DokCurrEnableConvert")))
    return false;
  const TSettings *ps = ProgramSettings();
  // Mode 0 can be switched off separately by a program setting; any other mode that got this far
  // converts. Without program settings mode 0 converts too.
  return FPrintMode != 0 || !(ps && ps->DisableCurrencyConvertOneSheet);
}

// ---- Body ------------------------------------------------------------------

void TDokTowarowy::WriteData(QString &Body)
{
  TDokument::WriteData(Body);
  Body += QStringLiteral("  <OdCenBrutto>") + BoolToText(FOdCenBrutto) +
          QStringLiteral("</OdCenBrutto>") + Crlf;
  Body += QStringLiteral("  <PodatekJakoSuma>") + BoolToText(FPodatekJakoSuma) +
          QStringLiteral("</PodatekJakoSuma>") + Crlf;
  // All four values go into one arg call, so a percent sign with a digit inside a table name is
  // not taken for a placeholder.
  Body += QStringLiteral("  <Waluta kurs=\"%1\" tabela=\"%2\" data=\"%3\">%4</Waluta>")
              .arg(BodyMoney(Kurs()), EscapeXmlQuoted(TabelaWalut()), BodyDate(DataWaluty()),
                   EscapeXmlQuoted(FWaluta)) +
          Crlf;
  FTowary->WriteData(Body, QStringLiteral("Towar"));
}

void TDokTowarowy::ScanXml(TXmlParser &Parser, qsizetype Start)
{
  // The base reads its part first, and this class then scans again from the same Start.
  TDokument::ScanXml(Parser, Start);
  bool afterDataWyst = false;
  ScanElements(
      Parser, Start,
      [&](TXmlParser &p) {
        const QString &name = p.CurName;
        if (name == u"DataWyst") {
          afterDataWyst = true;
        } else if (name == u"Towar") {
          // Lines after the sales part are the before-lines of older
          // correction bodies: read, then dropped again.
          auto *t = new TTowar;
          const int index = FTowary->Add(t);
          // The line is read even when it will be dropped, since reading it is what moves the
          // parser past its element.
          t->ScanXml(p);
          if (afterDataWyst)
            FTowary->Delete(index);
          return TScanStep::Consumed;
        } else if (name == u"Waluta") {
          // An unreadable rate or date counts as none.
          const TXmlAttrList &a = p.CurAttr;
          // Stays zero when the conversion throws, and is stored all the same, so a rate left from
          // before does not survive.
          Currency kurs;
          try {
            kurs = BodyToMoney(a.Value(QStringLiteral("kurs")));
          } catch (const EConvertError &) {
          }
          FTowary->SetKurs(kurs);
          FTowary->SetTabelaWalut(a.Value(QStringLiteral("tabela")));
          QDate d;
          try {
            d = BodyToDate(a.Value(QStringLiteral("data")));
          } catch (const EConvertError &) {
          }
          FTowary->SetDataWaluty(d);
        }
        // Lets the scan go on into the element: the text of Waluta is picked up by the second
        // handler, after its attributes were taken here.
        return TScanStep::Continue;
      },
      [this](const QString &name, const TXmlAttrList &, const QString &text) {
        if (name == u"OdCenBrutto")
          FOdCenBrutto = TextToBool(text);
        else if (name == u"PodatekJakoSuma")
          FPodatekJakoSuma = TextToBool(text);
        else if (name == u"Waluta")
          FWaluta = TrimText(text);
      });
}

// ---- Template values -------------------------------------------------------

QString TDokTowarowy::GetPrevWalutaInfo(const TTowar &t, int Jezyk)
{
  if (!t.PrevPrintInTowar() || t.PrevWaluta().isEmpty())
    return {};
  QString r = QStringLiteral("\r\n[");
  // The earlier price needs its own currency's format. The rate below is an amount in the document
  // currency, so that format returns first: a price of 10 EUR at 4.25 in a PLN document gives a
  // line for 10 EUR and then 1 EUR = 4.25 PLN.
  ChangeLocales(t.PrevWaluta());
  r += QStringLiteral("%1: %2 %3.")
           .arg(LangText(t.IsCenaBrutto() ? QStringLiteral("CenaB") : QStringLiteral("CenaN"),
                         Jezyk),
                PriceText(t.PrevCena()), t.PrevWaluta());
  ChangeLocales(FWaluta);
  r += QStringLiteral("\r\n%1: 1 %2 = %3 %4.")
           .arg(LangText(QStringLiteral("Kurs"), Jezyk), t.PrevWaluta(), PriceText(t.PrevKurs()),
                FWaluta);
  if (!t.PrevNumerTabeli().isEmpty())
    r += QStringLiteral("\r\n%1: %2 (%3).")
             .arg(LangText(QStringLiteral("TabelaWalut"), Jezyk), t.PrevNumerTabeli(),
                  DateToStrFixed(t.PrevDataPublikacji()));
  return r + u']';
}

QString TDokTowarowy::WithPLN(const QString &own, Currency pln, bool twoDecimals, bool plnSymbol)
{
  // The caller formatted own before this call, still under the document currency; only pln is
  // formatted under PLN.
  ChangeLocales(PLN);
  const QString p = FormatAmount(pln, twoDecimals, plnSymbol, false);
  ChangeLocales(FWaluta);
  return own + QStringLiteral("\r\n(") + p + u')';
}

QString TDokTowarowy::LineValueOf(TTowary &List, const QString &VarName, bool OwnRabat)
{
  const int cur = List.CurrentTowar();
  if (cur < 0 || cur >= List.Count())
    return {};
  TTowar &t = *List.Items(cur);
  const Currency kurs = List.Kurs();
  const bool convert = IsCurrencyConvertOnFor(kurs);
  // When convert is true but this option is off, only T_KwotaVAT can differ; prices and amounts
  // get their PLN form just when both hold.
  const bool all = convert && StngOn(QStringLiteral("DokCurrConvertAll"));
  const auto gtu = [&] {
    return t.GTU() >= 1 ? QStringLiteral(" (%1)").arg(GtuCodeText(t.GTU())) : QString();
  };
  // In the converted form a unit price takes the plain product with the rate and may show more
  // than two decimals, while value below rounds the product as money and shows two.
  const auto price = [&](Currency v) {
    if (!all)
      return PriceText(v);
    const bool two = StngOn(QStringLiteral("DokCurrConvertForce2"));
    return WithPLN(FormatAmount(v, two, true, false), v * kurs, two, true);
  };
  const auto value = [&](Currency v) {
    if (!all)
      return PriceText(v);
    return WithPLN(FormatAmount(v, true, true, false), RoundMoneyMul(v, kurs), true, true);
  };

  if (VarName == u"T_Numer"_s)
    return QString::number(cur + 1);
  if (VarName == u"T_Symbol"_s)
    return t.Symbol();
  if (VarName == u"T_Nazwa1"_s)
    return t.GetNazwa(1) + gtu() + GetPrevWalutaInfo(t, 0);
  if (VarName == u"T_Nazwa2"_s) {
    const QString n = t.GetNazwa(2).isEmpty() ? t.GetNazwa(1) : t.GetNazwa(2);
    return n + gtu() + GetPrevWalutaInfo(t, FJezyk);
  }
  if (VarName == u"T_WZ"_s)
    return t.WZ();
  if (VarName == u"T_PKWIU"_s)
    return t.PKWIU();
  if (VarName == u"T_JM1"_s)
    return t.GetJM(1);
  if (VarName == u"T_JM2"_s)
    return t.GetJM(2);
  if (VarName == u"T_Rabat"_s)
    return (OwnRabat ? t.Rabat() : t.GetCurrentRabat())
               .ToString(FormatSettings().DecimalSeparator) +
           u'%';
  if (VarName == u"T_Ilosc"_s)
    return FloatToStrGeneral(t.Ilosc());
  if (VarName == u"T_CenaBrutto"_s)
    return price(t.GetOrygCenaBrutto());
  if (VarName == u"T_CenaNetto"_s)
    return price(t.GetOrygCenaNetto());
  if (VarName == u"T_CenaBruttoRab"_s)
    return price(t.CenaBrutto());
  if (VarName == u"T_CenaNettoRab"_s)
    return price(t.CenaNetto());
  if (VarName == u"T_WartoscBrutto"_s)
    return value(t.WartoscBrutto(FOdCenBrutto));
  if (VarName == u"T_WartoscNetto"_s)
    return value(t.WartoscNetto(FOdCenBrutto));
  if (VarName == u"T_StawkaVAT"_s)
    return VatRateNames().GetSkrot(double(t.StawkaVat().ToDouble()));
  if (VarName == u"T_KwotaVAT"_s) {
    if (t.StawkaVat() == Currency::FromInt(-3))
      return {};
    const Currency vat = t.KwotaVat(FOdCenBrutto);
    // This option wins over DokCurrConvertAll: tax of 23.00 EUR at 4.25 prints as 97.75 alone,
    // where the other branch would print 23.00 with 97.75 in brackets on the next line.
    if (convert && StngOn(QStringLiteral("DokCurrPLNOnlyVAT"))) {
      ChangeLocales(PLN);
      const QString p = FormatAmount(RoundMoneyMul(vat, kurs), true, false, false);
      ChangeLocales(FWaluta);
      return p;
    }
    if (all)
      return WithPLN(FormatAmount(vat, true, true, false), RoundMoneyMul(vat, kurs), true, true);
    return FormatAmount(vat, true, false, false);
  }
  return {};
}

TDokTowarowy::TLineValuesState TDokTowarowy::LineValuesState(const TTowary &List) const
{
  TLineValuesState s;
  s.Known = !IsCurrencyConvertOnFor(List.Kurs());
  s.OdCenBrutto = FOdCenBrutto;
  s.Waluta = FWaluta;
  s.Jezyk = FJezyk;
  s.PrintMode = FPrintMode;
  if (const TSalesLinesOwner *owner = List.SalesOwner()) {
    s.TypRabatu = owner->LinesTypRabatu();
    s.NabywcaRabat = owner->LinesNabywcaRabat(List);
  }
  // Collects each distinct rate once, in order of first use, so lines at 23, 8 and 23 give two
  // entries. Renaming a rate or changing which comes first makes two states unequal.
  for (int i = 0; i < List.Count(); ++i) {
    const Currency rate = List.Items(i)->StawkaVat();
    if (std::none_of(s.RateNames.begin(), s.RateNames.end(),
                     [&](const auto &r) { return r.first == rate; }))
      s.RateNames.emplace_back(rate, VatRateNames().GetSkrot(double(rate.ToDouble())));
  }
  return s;
}

bool TDokTowarowy::LineValuesOwn(const TTowar &t)
{
  // The exact opposite of the test that makes GetPrevWalutaInfo return early; the two have to
  // change together.
  return !t.PrevPrintInTowar() || t.PrevWaluta().isEmpty();
}

QString TDokTowarowy::GetValue(const QString &VarName)
{
  const bool hasKurs = Kurs() > Currency();
  if (VarName == u"Waluta"_s)
    return FWaluta;
  if (VarName == u"WalutaKurs"_s) {
    if (FWaluta != PLN && hasKurs)
      return FWaluta + QStringLiteral("  (1 ") + FWaluta + QStringLiteral(" = ") +
             BodyMoney(Kurs()) + QStringLiteral(" PLN)");
    return FWaluta;
  }
  // Depends on the rate only, so it also appears for a PLN document with a rate, unlike the
  // bracketed part of WalutaKurs.
  if (VarName == u"SlowoKurs"_s)
    return hasKurs ? PrintTexts().Kurs + u':' : QString();
  if (VarName == u"SlowoKursKurs"_s)
    return hasKurs ? PrintTexts().Kurs + QStringLiteral(":   ") + BodyMoney(Kurs()) : QString();
  if (VarName == u"Kurs"_s)
    return hasKurs ? BodyMoney(Kurs()) : QString();
  if (VarName == u"TabelaWalut"_s) {
    if (hasKurs && !TabelaWalut().isEmpty() && FWersja >= 2007)
      return TabelaWalut() + QStringLiteral(" (") + DateToStrFixed(DataWaluty()) + u')';
    return {};
  }
  QString r;
  if (VarName.startsWith(u"T_"_s) && FTowary->Count() > 0)
    r = LineValueOf(*FTowary, VarName, false);
  // An empty line value, whether from an unknown name or a blank field such as T_WZ, is passed on
  // to the base class.
  if (r.isEmpty())
    r = TDokument::GetValue(VarName);
  return r;
}

// ---- Warehouse -------------------------------------------------------------

void TMagazyn::Assign(const TMagazyn &Source)
{
  FID = Source.FID;
  FName = Source.FName;
  FSymbol = Source.FSymbol;
  FAddress = Source.FAddress;
}

void TMagazyn::DoChange()
{
  if (FParent)
    FParent->DoChange();
}

TDokMagazynowy::TDokMagazynowy()
    : TDokTowarowy(DokTypMagazynowy), FKontrahent(this), FWystawca(this), FMagazyn(this)
{
}

void TDokMagazynowy::Clear()
{
  TDokTowarowy::Clear();
  FMiejsceWyst.clear();
  FDataWyst = QDate::currentDate();
  FDataCzynnosci = QDate::currentDate();
}

QString TDokMagazynowy::AddressWithCC(const TPodmiot &p) const
{
  return StngOn(QStringLiteral("DokKodKrajuWAdresie")) ? p.AddressWithCC() : p.Address();
}

void TDokMagazynowy::Assign(const TDokument &Source)
{
  TDokTowarowy::Assign(Source);
  if (const auto *s = dynamic_cast<const TDokSprzedazy *>(&Source)) {
    FDokumentPotwID = s->ID();
    FDokumentPotw = s->DokCaption();
    FDataCzynnosci = s->DataSprz();
    FKontrahent.Assign(s->Nabywca());
    FUwagi = s->Uwagi();
    FNumerZamow = s->NumerZamow();
    FOdebral = s->Odebral();
    FTowary->Clear();
    for (int i = 0; i < s->Towary().Count(); ++i) {
      const TTowar *line = s->Towary()[i];
      // The warehouse has to be set before this call, as a sales source does not supply it: with
      // ID 2, lines stored in 2, 1 and 2 give the first and the third.
      if (line->StoreID() != FMagazyn.ID())
        continue;
      auto *m = new TTowarMag;
      FTowary->Add(m);
      m->Assign(line);
    }
    FTowary->First();
  } else if (const auto *m = dynamic_cast<const TDokMagazynowy *>(&Source); m && m != this) {
    // Date and place of issue, issuer and confirming document are not taken over and keep their
    // present values.
    FDataCzynnosci = m->FDataCzynnosci;
    FKontrahent.Assign(m->FKontrahent);
    FMagazyn.Assign(m->FMagazyn);
    FUwagi = m->FUwagi;
    FNumerZamow = m->FNumerZamow;
    FOdebral = m->FOdebral;
  }
}
