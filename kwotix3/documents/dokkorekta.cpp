/*
 * Correction documents hold two sets of lines, the inherited FTowary for the state after the
 * correction and FTowaryBylo for the state before it, and their amounts are the difference between
 * the two. Assign takes the before-lines and the reference to the corrected document from a source
 * sales document, and WriteData and ScanXml carry both through the body. GetValue turns the
 * differences and the separate before and after sums into template texts and leaves other names to
 * TDokSprzedazy. The kinds at the end add their titles, the wording of the reference and a few
 * fields, each calling its base first.
 */
#include "documents/dokkorekta.h"

#include "core/helpers.h"
#include "documents/bodyformat.h"
#include "documents/dokproste.h"
#include "documents/doktypes.h"
#include "documents/langtexts.h"
#include "documents/vatratenames.h"

namespace {

const QString Crlf = QStringLiteral("\r\n");
// Compared with the issue date by a strict "less than", so a document issued on 1 January 2013
// itself already follows the newer titles.
const QDate CutOff2013(2013, 1, 1);
enum { kNetto, kVat, kBrutto };

} // namespace

TDokKorekta::TDokKorekta(int32_t ADokTyp)
    : TDokSprzedazy(ADokTyp), FTowaryBylo(std::make_unique<TTowary>(this))
{
}

TDokKorekta::~TDokKorekta() = default;

int32_t TDokKorekta::TrybKorekty() const
{
  return StngOn(QStringLiteral("DokShowKorDwaPodsumowania")) ? 1 : 0;
}

Currency TDokKorekta::LinesNabywcaRabat(const TTowary &List) const
{
  // The before-list is recognised by its address, not its content. It gets a zero buyer's discount
  // because Assign passes the source buyer's discount to AssignAsBefore when the lines are taken
  // over; the discount of this document's buyer belongs to the after-lines only.
  return &List == FTowaryBylo.get() ? Currency() : TDokSprzedazy::LinesNabywcaRabat(List);
}

void TDokKorekta::Assign(const TDokument &Source)
{
  // Self-assignment is left out, as the document would otherwise come to refer to itself. A
  // correction is a sales document too, so correcting one refers to that correction's own number,
  // not to the invoice it corrected. Any other kind of source leaves the reference and the
  // before-lines as they were.
  if (const auto *s = dynamic_cast<const TDokSprzedazy *>(&Source); s && s != this) {
    FDotyczy = s->Numer();
    FDotyczyNr = s->Numer();
    FDotyczyTyp = s->DokTyp();
    FDotyczyData = s->DataWyst();
    FTowaryBylo->AssignAsBefore(s->Towary(), s->Nabywca().Rabat());
  }
  TDokSprzedazy::Assign(Source);
}

bool TDokKorekta::IsRabatActive() const
{
  if (TDokSprzedazy::IsRabatActive())
    return true;
  // A discount on a before-line is enough, even when no after-line has one.
  return FTowaryBylo->AnyOwnRabat();
}

Currency TDokKorekta::ObrotNetto(Currency Stawka, bool TylkoUslugi) const
{
  // After minus before: 1000.00 before and 800.00 after give -200.00. Both lists are calculated
  // with this document's current price and tax-sum flags, so changing a flag moves the before side
  // as well.
  return FTowary->ObrotNetto(Stawka, FOdCenBrutto, FPodatekJakoSuma, TylkoUslugi) -
         FTowaryBylo->ObrotNetto(Stawka, FOdCenBrutto, FPodatekJakoSuma, TylkoUslugi);
}

Currency TDokKorekta::KwotaVat(Currency Stawka) const
{
  return FTowary->KwotaVat(Stawka, FOdCenBrutto, FPodatekJakoSuma, false) -
         FTowaryBylo->KwotaVat(Stawka, FOdCenBrutto, FPodatekJakoSuma, false);
}

Currency TDokKorekta::ObrotBrutto(Currency Stawka) const
{
  return FTowary->ObrotBrutto(Stawka, FOdCenBrutto, FPodatekJakoSuma, false) -
         FTowaryBylo->ObrotBrutto(Stawka, FOdCenBrutto, FPodatekJakoSuma, false);
}

Currency TDokKorekta::ObrotNetto2Pods(Currency Stawka, int Podsumowanie) const
{
  // These three methods give one side of the correction instead of the difference; a Podsumowanie
  // that is neither of the two constants gives zero.
  if (Podsumowanie == kpBylo)
    return FTowaryBylo->ObrotNetto(Stawka, FOdCenBrutto, FPodatekJakoSuma, false);
  if (Podsumowanie == kpPowinno)
    return FTowary->ObrotNetto(Stawka, FOdCenBrutto, FPodatekJakoSuma, false);
  return {};
}

Currency TDokKorekta::KwotaVat2Pods(Currency Stawka, int Podsumowanie) const
{
  if (Podsumowanie == kpBylo)
    return FTowaryBylo->KwotaVat(Stawka, FOdCenBrutto, FPodatekJakoSuma, false);
  if (Podsumowanie == kpPowinno)
    return FTowary->KwotaVat(Stawka, FOdCenBrutto, FPodatekJakoSuma, false);
  return {};
}

Currency TDokKorekta::ObrotBrutto2Pods(Currency Stawka, int Podsumowanie) const
{
  if (Podsumowanie == kpBylo)
    return FTowaryBylo->ObrotBrutto(Stawka, FOdCenBrutto, FPodatekJakoSuma, false);
  if (Podsumowanie == kpPowinno)
    return FTowary->ObrotBrutto(Stawka, FOdCenBrutto, FPodatekJakoSuma, false);
  return {};
}

void TDokKorekta::FirstStawka()
{
  // Rates come from both lists, so one whose lines were all removed by the correction still gets
  // its row, with negative differences.
  BuildStawki({FTowary.get(), FTowaryBylo.get()});
}

// ---- Body --------------------------------------------------------------------

void TDokKorekta::WriteData(QString &Body)
{
  TDokSprzedazy::WriteData(Body);
  AppendElem(Body, "Dotyczy", EscapeXmlQuoted(FDotyczy));
  AppendElem(Body, "DotyczyNr", EscapeXmlQuoted(FDotyczyNr));
  AppendElem(Body, "DotyczyTyp", QString::number(FDotyczyTyp));
  AppendElem(Body, "DotyczyData", BodyDate(FDotyczyData));
  // A separate element name lets ScanXml tell the before-lines from the after-lines.
  FTowaryBylo->WriteData(Body, QStringLiteral("ByloTowar"));
}

void TDokKorekta::ScanXml(TXmlParser &Parser, qsizetype Start)
{
  // The base has to run first: the walk below goes over the same fragment again and compares with
  // the number of lines the base put in FTowary.
  TDokSprzedazy::ScanXml(Parser, Start);
  int towarNo = 0;
  ScanElements(
      Parser, Start,
      [&](TXmlParser &p) {
        const QString n = p.CurName;
        if (n == u"ByloTowar") {
          auto *t = new TTowarBylo;
          FTowaryBylo->Add(t);
          t->ScanXml(p);
        } else if (n == u"Towar") {
          // Older bodies carry the before-lines as further "Towar" elements.
          ++towarNo;
          auto t = std::make_unique<TTowar>();
          t->ScanXml(p);
          // With 3 lines in FTowary, the first three "Towar" elements are read and dropped and the
          // fourth onwards become before-lines.
          if (towarNo > FTowary->Count())
            FTowaryBylo->Add(std::move(t));
        } else
          return TScanStep::Continue;
        return TScanStep::Consumed;
      },
      [this](const QString &n, const TXmlAttrList &, const QString &text) {
        const QString t = TrimText(text);
        if (n == u"Dotyczy")
          FDotyczy = t;
        else if (n == u"DotyczyNr")
          FDotyczyNr = t;
        else if (n == u"DotyczyTyp")
          FDotyczyTyp = kwconv::StrToInt(t);
        else if (n == u"DotyczyData")
          FDotyczyData = BodyToDate(t);
        else if (n == u"TrybKorekty") {
          // The element ends up in the document's settings, under the name TrybKorekty() asks for;
          // the item is added when missing, and only 1 turns it on.
          const QString s = QStringLiteral("DokShowKorDwaPodsumowania");
          (FStngs->Exists(s) ? FStngs->GetItemByName(s) : FStngs->AddEmptyItem(s))
              .SetBoolean(kwconv::StrToInt(t) == 1);
        }
      });
}

// ---- Template values ---------------------------------------------------------

QString TDokKorekta::GetValue(const QString &VarName)
{
  const bool convert = IsCurrencyConvertOn();
  const QString onlyVatName = QStringLiteral("DokCurrPLNOnlyVAT");
  const bool onlyVat = FStngs->Exists(onlyVatName) && !FStngs->IsEmpty(onlyVatName) &&
                       FStngs->GetBoolean(onlyVatName);
  const Currency kurs = Kurs();
  const auto pln = [&](Currency v) { return RoundMoneyMul(v, kurs); };
  // One of the three amounts with its złoty form computed from the document
  // currency amounts with the rate.
  const auto kor = [&](int what, Currency net, Currency vat, Currency gross) {
    // Two amounts are converted and the third is derived, so the printed złoty figures add up. At
    // a rate of 4.3333, net 10.01, VAT 2.30 and gross 12.31 convert to 43.38, 9.97 and 53.34,
    // which do not. Counting from net prices shows gross as 53.35; counting from gross prices
    // shows net as 43.37.
    switch (what) {
    case kNetto:
      return AmountWithPLN(net, FOdCenBrutto ? pln(gross) - pln(vat) : pln(net), false, convert);
    case kVat:
      return AmountWithPLN(vat, pln(vat), onlyVat, convert);
    default:
      return AmountWithPLN(gross, FOdCenBrutto ? pln(gross) : pln(net) + pln(vat), false, convert);
    }
  };
  QString r;
  if (VarName == u"Dotyczy") {
    r = FDotyczy;
    // With a number present this built text replaces FDotyczy, so the wording set by the kinds'
    // Assign shows only when FDotyczyNr is empty.
    if (!FDotyczyNr.isEmpty())
      r = DokTypeTitleOrName(FDotyczyTyp) + u' ' + FDotyczyNr + QStringLiteral(" (") +
          PrintTexts().DataWyst + QStringLiteral(": ") + BodyDate(FDotyczyData) + u')';
  } else if (VarName.startsWith(u"TB_") && FTowaryBylo->Count() > 0) {
    // "TB_X" is answered as "T_X" on the before-lines. With no before-lines the name falls through
    // to the base unchanged.
    if (VarName == u"TB_Tytul")
      r = PrintTexts().TabelaTowarow;
    else
      r = LineValueOf(*FTowaryBylo, QStringLiteral("T_") + VarName.mid(3), true);
  } else if (VarName == u"KorRazemStawkaVat1")
    r = VatRateNames().GetOpis(0, 10.0);
  else if (VarName == u"KorRazemStawkaVat2")
    r = VatRateNames().GetOpis(FJezyk, 10.0);
  else if (VarName.startsWith(u"KorRazem")) {
    // All three amounts are needed whichever is asked for, since kor may derive the złoty form of
    // one from the other two.
    const Currency all = StawkaWszystkie;
    const Currency net = ObrotNetto(all, false), vat = KwotaVat(all), gross = ObrotBrutto(all);
    if (VarName == u"KorRazemObrotNetto")
      r = kor(kNetto, net, vat, gross);
    else if (VarName == u"KorRazemKwotaVat")
      r = kor(kVat, net, vat, gross);
    else if (VarName == u"KorRazemObrotBrutto")
      r = kor(kBrutto, net, vat, gross);
  } else if (VarName.startsWith(u"S1_") || VarName.startsWith(u"S2_")) {
    const int pods = VarName.startsWith(u"S1_") ? kpBylo : kpPowinno;
    const Currency s = CurrentStawka();
    const Currency net = ObrotNetto2Pods(s, pods), vat = KwotaVat2Pods(s, pods),
                   gross = ObrotBrutto2Pods(s, pods);
    const QString rest = VarName.mid(3);
    if (rest == u"ObrotNetto")
      r = kor(kNetto, net, vat, gross);
    else if (rest == u"KwotaVat")
      r = s == Currency::FromInt(-3) ? QString() : kor(kVat, net, vat, gross);
    else if (rest == u"ObrotBrutto")
      r = kor(kBrutto, net, vat, gross);
  }
  // An empty text counts as no answer, even from a branch that matched, such as the VAT of rate
  // -3; the base is then asked for the same name.
  if (r.isEmpty())
    r = TDokSprzedazy::GetValue(VarName);
  return r;
}

// ---- Kinds -------------------------------------------------------------------

void TDokRachunekKor::SetLangData()
{
  TDokKorekta::SetLangData();
  SetTytul(PrintTexts().RachunekKor);
}

void TDokRachunekKor::Assign(const TDokument &Source)
{
  TDokKorekta::Assign(Source);
  // Runs after the base, which has set FDotyczy to the bare number; a source of another kind keeps
  // that.
  if (const auto *s = dynamic_cast<const TDokRachunek *>(&Source))
    FDotyczy = QStringLiteral("rachunku ") + s->Numer();
}

void TDokFakturaNoVatKor::SetLangData()
{
  TDokKorekta::SetLangData();
  SetTytul(PrintTexts().FakturaKor);
}

void TDokFakturaNoVatKor::Assign(const TDokument &Source)
{
  TDokKorekta::Assign(Source);
  if (const auto *s = dynamic_cast<const TDokFakturaNoVat *>(&Source))
    FDotyczy = QStringLiteral("faktury ") + s->Numer();
}

void TDokFakturaKor::SetLangData()
{
  TDokKorekta::SetLangData();
  SetTytul(FIsMP && FDataWyst < CutOff2013 ? PrintTexts().FakturaKorMP : PrintTexts().FakturaKor);
}

void TDokFakturaKor::Assign(const TDokument &Source)
{
  TDokKorekta::Assign(Source);
  if (const auto *s = dynamic_cast<const TDokFakturaVAT *>(&Source)) {
    FDotyczyMP = s->IsMP();
    FDotyczy =
        (s->IsMP() ? QStringLiteral("faktury MP ") : QStringLiteral("faktury ")) + s->Numer();
  }
}

void TDokFakturaKor::WriteData(QString &Body)
{
  TDokKorekta::WriteData(Body);
  AppendElem(Body, "JestMP", BoolToText(FIsMP));
  AppendElem(Body, "DotyczyMP", BoolToText(FDotyczyMP));
}

void TDokFakturaKor::ScanXml(TXmlParser &Parser, qsizetype Start)
{
  TDokKorekta::ScanXml(Parser, Start);
  ScanElementTexts(Parser, Start, [this](const QString &n, const QString &text) {
    if (n == u"JestMP")
      FIsMP = TextToBool(text);
    else if (n == u"DotyczyMP")
      FDotyczyMP = TextToBool(text);
  });
  // The title depends on FIsMP and the issue date, so it is set again once both have been read.
  SetLangData();
}

void TDokFakturaMarzaKor::SetLangData()
{
  TDokFakturaKor::SetLangData();
  if (FDataWyst < CutOff2013)
    return;
  AppendProceduraMarzy(FPodtytul, FJezyk, FProceduraMarzy);
}

void TDokFakturaMarzaKor::Assign(const TDokument &Source)
{
  TDokFakturaKor::Assign(Source);
  if (const auto *s = dynamic_cast<const TDokFakturaMarza *>(&Source)) {
    FDotyczy = QStringLiteral("faktury marża ") + s->Numer();
    FProceduraMarzy = s->ProceduraMarzy();
    // The base set the texts before the procedure was copied, so they are built once more.
    SetLangData();
  }
}

void TDokFakturaMarzaKor::WriteData(QString &Body)
{
  TDokFakturaKor::WriteData(Body);
  AppendElem(Body, "ProceduraMarzy", QString::number(FProceduraMarzy));
}

void TDokFakturaMarzaKor::ScanXml(TXmlParser &Parser, qsizetype Start)
{
  TDokFakturaKor::ScanXml(Parser, Start);
  ScanElementTexts(Parser, Start, [this](const QString &n, const QString &text) {
    if (n == u"ProceduraMarzy")
      FProceduraMarzy = kwconv::StrToInt(TrimText(text));
  });
  // Repeated for the same reason as in Assign: the procedure is read only after the base has set
  // its texts.
  SetLangData();
}
