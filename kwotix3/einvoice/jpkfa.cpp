#include "einvoice/jpkfa.h"

#include "core/helpers.h"
#include "core/vatcheck.h"
#include "documents/dokkorekta.h"
#include "documents/dokksefbase.h"
#include "documents/dokksefkorekta.h"
#include "documents/dokproste.h"
#include "documents/doktypes.h"
#include "einvoice/jpkvat.h"

#include <initializer_list>
#include <span>

namespace {

// A line of the document, or of a correction's state before it, at the rate.
bool HasRate(const TDokSprzedazy &d, int64_t raw)
{
  const Currency r = Currency::FromRaw(raw);
  if (d.Towary().StawkaExists(r))
    return true;
  if (auto *k = dynamic_cast<const TDokKorekta *>(&d))
    return k->TowaryBylo().StawkaExists(r);
  if (auto *k = dynamic_cast<const TDokKSeFKorekta *>(&d); k && k->TowaryBylo().StawkaExists(r))
    return true;
  // A settlement deducts an advance at the rates its invoice stated, which
  // its own lines may no longer have.
  if (auto *k = dynamic_cast<const TDokKSeFBase *>(&d); k && d.IsKsefRozliczeniowa())
    for (int i = 0; i < k->FakturyZaliczkowe().Count(); ++i)
      for (const TUdzialZaliczki &u : k->FakturyZaliczkowe()[i].Udzialy)
        if (u.Stawka == r)
          return true;
  return false;
}

QString Bool(bool v)
{
  return v ? QStringLiteral("true") : QStringLiteral("false");
}

using namespace jpkrate;

// Lengths of the schema's text types: TZnakowyJPK and the tax numbers.
constexpr int kText = 256;
constexpr int kTaxNumber = 50;

bool IsKorekta(const TDokSprzedazy &d)
{
  return dynamic_cast<const TDokKorekta *>(&d) || dynamic_cast<const TDokKSeFKorekta *>(&d);
}

// The buyer's country for the EU test: the number's prefix, else the
// party's code; Greece as EL, none as PL.
QString BuyerEuCode(const TPodmiot &p)
{
  QString cc = p.NipCountryCode();
  if (cc.isEmpty())
    cc = p.CountryCode();
  if (cc == u"GR")
    cc = QStringLiteral("EL");
  if (cc.isEmpty())
    cc = QStringLiteral("PL");
  return cc;
}

// An OSS sale is taxed in the consumer's state at its rates, which the
// schema does not list: its lines are sales outside the country.
bool IsOss(const TDokSprzedazy &d)
{
  return JPKFamily(d) == 504;
}

QString P12Text(Currency rate, bool oss)
{
  const int64_t r = rate.Raw();
  if (r >= 0 && oss)
    return QStringLiteral("np");
  if (r >= 0)
    return QString::number((r + 50) / 100);
  switch (r) {
  case KR:
  case WDT:
  case EX:
    return QStringLiteral("0");
  case ZW:
    return QStringLiteral("zw");
  case NP:
  case NP1:
  case NP2:
    return QStringLiteral("np");
  case OO:
    return QStringLiteral("oo");
  default:
    return QString();
  }
}

// Name or unit of a line: the second language's text with the first in
// parentheses for a document in another language.
QString Bilingual(const QString &first, const QString &second, int32_t jezyk)
{
  if (jezyk != 0 && !second.isEmpty())
    return second + QStringLiteral(" (") + first + u')';
  return first;
}

// The rate groups of a record in the schema's order: the fields of net, VAT
// and VAT in złoty (none where the group has no such field) and the rates
// each sums. The first two hold "23 % albo 22 %" and "8 % albo 7 %"; the
// reverse charge shares the fourth with 4 %, whose VAT alone has a złoty
// field. An OSS sale is taxed in the consumer's state at its rates: all of
// it goes into the group of sales outside the country, its VAT that of the
// special procedure, and the other groups are not written.
constexpr int64_t k23[] = {R23, R22}, k8[] = {R8, R7}, k5[] = {R5}, k4OO[] = {OO, R4}, k4[] = {R4},
                  kZW[] = {ZW};

struct TRateGroup
{
  const char *Net, *Vat, *Pln;
  std::span<const int64_t> Rates, PlnRates;
  bool Oss = false;
};

const TRateGroup kRateGroups[] = {
    {"tns:P_13_1", "tns:P_14_1", "tns:P_14_1W", k23, k23},
    {"tns:P_13_2", "tns:P_14_2", "tns:P_14_2W", k8, k8},
    {"tns:P_13_3", "tns:P_14_3", "tns:P_14_3W", k5, k5},
    {"tns:P_13_4", "tns:P_14_4", "tns:P_14_4W", k4OO, k4},
    {"tns:P_13_5", "tns:P_14_5", nullptr, NotSubjectFamily, {}},
    {"tns:P_13_5", "tns:P_14_5", nullptr, {}, {}, true},
    {"tns:P_13_6", nullptr, nullptr, ZeroFamily, {}},
    {"tns:P_13_7", nullptr, nullptr, kZW, {}},
};

} // namespace

namespace {

Currency NetAt(const TDokSprzedazy &dok, std::span<const int64_t> rates, bool services = false)
{
  Currency sum;
  for (int64_t r : rates)
    if (HasRate(dok, r))
      sum += dok.ObrotNetto(Currency::FromRaw(r), services);
  return sum;
}

Currency VatAt(const TDokSprzedazy &dok, std::span<const int64_t> rates)
{
  Currency sum;
  for (int64_t r : rates)
    if (HasRate(dok, r))
      sum += dok.KwotaVat(Currency::FromRaw(r));
  return sum;
}

// In złoty: the sum of what the document states at each rate (its FA(3)
// file converts each rate on its own), never the rates' total converted.
template <class Total, class TotalPLN>
Currency InZloty(const TDokSprzedazy &dok, std::span<const int64_t> rates, Total total,
                 TotalPLN totalPLN)
{
  if (dok.Waluta() == u"PLN")
    return total(rates);
  const bool own = JPKZlotyPerRate(dok);
  Currency sum;
  for (int64_t r : rates)
    if (HasRate(dok, r))
      sum += own ? RoundMoney(totalPLN(Currency::FromRaw(r)))
                 : RoundMoneyMul(total(std::span<const int64_t>(&r, 1)), dok.Kurs());
  return sum;
}

Currency NetPLNAt(const TDokSprzedazy &dok, std::span<const int64_t> rates, bool services)
{
  return InZloty(
      dok, rates, [&](std::span<const int64_t> r) { return NetAt(dok, r, services); },
      [&](Currency r) { return dok.ObrotNettoPLN(r, services); });
}

Currency VatPLNAt(const TDokSprzedazy &dok, std::span<const int64_t> rates)
{
  return InZloty(
      dok, rates, [&](std::span<const int64_t> r) { return VatAt(dok, r); },
      [&](Currency r) { return dok.KwotaVatPLN(r); });
}

} // namespace

Currency JPKNetAt(const TDokSprzedazy &dok, std::initializer_list<int64_t> rates, bool services)
{
  return NetAt(dok, rates, services);
}

Currency JPKVatAt(const TDokSprzedazy &dok, std::initializer_list<int64_t> rates)
{
  return VatAt(dok, rates);
}

bool JPKZlotyPerRate(const TDokSprzedazy &dok)
{
  return dok.Waluta() != u"PLN" && dynamic_cast<const TDokKSeFKorekta *>(&dok);
}

Currency JPKNetPLNAt(const TDokSprzedazy &dok, std::initializer_list<int64_t> rates, bool services)
{
  return NetPLNAt(dok, rates, services);
}

Currency JPKVatPLNAt(const TDokSprzedazy &dok, std::initializer_list<int64_t> rates)
{
  return VatPLNAt(dok, rates);
}

int32_t JPKProceduraMarzy(const TDokSprzedazy &dok)
{
  if (auto *m = dynamic_cast<const TDokFakturaMarza *>(&dok))
    return m->ProceduraMarzy();
  if (auto *m = dynamic_cast<const TDokFakturaMarzaKor *>(&dok))
    return m->ProceduraMarzy();
  if (auto *m = dynamic_cast<const TDokKSeFFakturaMarza *>(&dok))
    return m->ProceduraMarzy();
  // A correction of a margin invoice is under the invoice's procedure.
  if (auto *k = dynamic_cast<const TDokKSeFKorekta *>(&dok); k && JPKFamily(*k) == 505)
    return k->ProceduraMarzy();
  return -1;
}

QString MakeJPKFADokRecord(TDokSprzedazy &dok, int variant, TDokExportContext &ctx)
{
  Q_UNUSED(variant);
  return JPKRecord(ctx, QStringLiteral("tns:Faktura"), [&](QString &s) {
    auto el = [&](const char *tag, const QString &value) {
      JPKAppendElement(s, ctx, QLatin1StringView(tag), value);
    };
    // Free text is escaped already.
    auto text = [&](const char *tag, const QString &escaped) {
      JPKAppendElement(s, ctx, QLatin1StringView(tag), escaped, true);
    };
    auto money = [&](const char *tag, Currency v) { el(tag, JPKMoney(ctx, v)); };
    const bool pln = dok.Waluta() == u"PLN";
    const TKontrahent &buyer = dok.Nabywca();
    const TSprzedawca &seller = dok.Sprzedawca();

    el("tns:KodWaluty", dok.Waluta());
    el("tns:P_1",
       JPKDocDate("P_1", "data wystawienia", dok.DataWyst(), TDokExportFileType::ftJPKFA, 4));
    el("tns:P_2A", JPKRequiredText("P_2A", dok.Numer(), kText));
    // Optional: left out when nothing the schema takes is left of them.
    auto optional = [&](const char *tag, const QString &value) {
      const QString t = JPKFreeText(ctx, value, kText);
      if (!JPKTextBlank(t))
        text(tag, t);
    };
    if (!buyer.Name().isEmpty())
      optional("tns:P_3A", buyer.Name());
    if (!buyer.Address().isEmpty())
      optional("tns:P_3B", dok.AddressWithCC(buyer));
    el("tns:P_3C", JPKRequiredText("P_3C", seller.Name(), kText));
    el("tns:P_3D", JPKRequiredText("P_3D", dok.AddressWithCC(seller), kText));
    QString p4a = seller.NipCountryCode();
    if (p4a.isEmpty() && seller.CountryCode() == u"PL")
      p4a = QStringLiteral("PL");
    // The schema refuses an empty code; the element is optional.
    if (!p4a.isEmpty())
      el("tns:P_4A", p4a);
    el("tns:P_4B", JPKText(seller.NipNumber(), kTaxNumber));
    const QString p5a = BuyerEuCode(buyer);
    const QString p5b = JPKText(buyer.NipNumber(), kTaxNumber);
    if (!JPKTextBlank(p5b) && IsEuCountryCode(p5a, false)) {
      el("tns:P_5A", p5a);
      el("tns:P_5B", p5b);
    }
    el("tns:P_6",
       JPKDocDate("P_6", "data sprzedaży", dok.DataSprzKonc(), TDokExportFileType::ftJPKFA, 4));

    // A group is written when any amount it holds is not 0.
    const bool oss = IsOss(dok);
    for (const TRateGroup &g : kRateGroups) {
      if (g.Oss != oss)
        continue;
      const Currency net = g.Oss ? dok.ObrotNetto(StawkaWszystkie, false) : NetAt(dok, g.Rates);
      const Currency vat = !g.Vat  ? Currency()
                           : g.Oss ? dok.KwotaVat(StawkaWszystkie)
                                   : VatAt(dok, g.Rates);
      const Currency vatPLN = g.Pln && !pln ? VatPLNAt(dok, g.PlnRates) : Currency();
      if (net == Currency() && vat == Currency() && vatPLN == Currency())
        continue;
      money(g.Net, net);
      if (g.Vat)
        money(g.Vat, vat);
      if (g.Pln && !pln)
        money(g.Pln, vatPLN);
    }
    money("tns:P_15", dok.ObrotBrutto(StawkaWszystkie));

    bool mp = false;
    if (auto *f = dynamic_cast<const TDokFakturaVAT *>(&dok))
      mp = f->IsMP();
    else if (auto *k = dynamic_cast<const TDokFakturaKor *>(&dok))
      mp = k->IsMP();
    else if (dynamic_cast<const TDokKSeFBase *>(&dok))
      mp = dok.StngOn(QStringLiteral("SprzedVATMP"));
    el("tns:P_16", Bool(mp));
    el("tns:P_17", Bool(false));
    el("tns:P_18", Bool(dok.ReverseCharge() && !dok.IsKsefSUPTK()));
    el("tns:P_18A", Bool(dok.MechPodzielPlatn()));

    QString p19a;
    if (dynamic_cast<const TDokFakturaNoVat *>(&dok) || dynamic_cast<const TDokRachunek *>(&dok) ||
        dynamic_cast<const TDokFakturaNoVatKor *>(&dok))
      p19a = QStringLiteral("Art. 113 ust. 1 i 9 ustawy");
    else if (dynamic_cast<const TDokFakturaVATUE *>(&dok))
      p19a = QStringLiteral("Art. 41 ust. 3 ustawy");
    else if (auto *k = dynamic_cast<const TDokKSeFBase *>(&dok); k && k->PodajePodstaweZwolnienia())
      // As its FA(3) states it: only a document holding an exempt amount.
      p19a = dok.PodstawaZwoln();
    p19a = JPKText(p19a, kText);
    el("tns:P_19", Bool(!JPKTextBlank(p19a)));
    if (!JPKTextBlank(p19a))
      el("tns:P_19A", p19a);
    for (const char *tag : {"tns:P_20", "tns:P_21", "tns:P_22", "tns:P_23"})
      el(tag, Bool(false));

    const int32_t proc = JPKProceduraMarzy(dok);
    el("tns:P_106E_2", Bool(proc == 0));
    el("tns:P_106E_3", Bool(proc >= 1 && proc <= 3));
    if (proc == 1)
      el("tns:P_106E_3A", QStringLiteral("procedura marży - towary używane"));
    else if (proc == 2)
      el("tns:P_106E_3A", QStringLiteral("procedura marży - dzieła sztuki"));
    else if (proc == 3)
      el("tns:P_106E_3A", QStringLiteral("procedura marży - przedmioty kolekcjonerskie i antyki"));

    if (!IsKorekta(dok)) {
      el("tns:RodzajFaktury", QStringLiteral("VAT"));
      // A settlement names the advance invoices it settles.
      if (auto *k = dynamic_cast<const TDokKSeFBase *>(&dok); k && k->IsKsefRozliczeniowa()) {
        QStringList numbers;
        for (int i = 0; i < k->FakturyZaliczkowe().Count(); ++i)
          numbers << k->FakturyZaliczkowe()[i].NrFaZaliczkowej;
        const QString text = JPKText(numbers.join(QStringLiteral(", ")), kText);
        if (!JPKTextBlank(text))
          el("tns:NrFaZaliczkowej", text);
      }
      return;
    }
    el("tns:RodzajFaktury", QStringLiteral("KOREKTA"));
    if (auto *k = dynamic_cast<TDokKSeFKorekta *>(&dok)) {
      // An empty reason is refused by the schema; the element is optional.
      if (const QString why = JPKText(k->PrzyczynaKorekty(), kText); !JPKTextBlank(why))
        el("tns:PrzyczynaKorekty", why);
      el("tns:NrFaKorygowanej", JPKRequiredText("NrFaKorygowanej", k->DotyczyNr(), kText));
    } else {
      el("tns:PrzyczynaKorekty", QStringLiteral("/nie określono lub podano w polu uwag/"));
      el("tns:NrFaKorygowanej",
         JPKRequiredText("NrFaKorygowanej", dok.GetValue(QStringLiteral("Dotyczy")), kText));
    }
  });
}

QString MakeJPKFADokTotal(int count, Currency grossSum, TDokExportContext &ctx)
{
  const QString src = QStringLiteral("MakeJPKFADokTotal");
  JPKLog(ctx, src, QStringLiteral("......Pole: LiczbaFaktur: ") + QString::number(count));
  JPKLog(ctx, src, QStringLiteral("......Pole: WartoscFaktur: ") + JPKGeneral(ctx, grossSum));
  return JPKRecord(ctx, QStringLiteral("tns:FakturaCtrl"), [&](QString &s) {
    s += JPKElement(ctx, QStringLiteral("tns:LiczbaFaktur"), QString::number(count));
    s += JPKElement(ctx, QStringLiteral("tns:WartoscFaktur"), JPKGeneral(ctx, grossSum));
  });
}

namespace {

// A line record appended to out; lineNet gets the P_11 value it holds before
// negation (0 without one), which the rows sum adds.
void Row(QString &out, const TTowar &line, bool negate, TDokSprzedazy &dok, TDokExportContext &ctx,
         Currency &lineNet)
{
  const QString src = QStringLiteral("MakeJPKFADokRow");
  JPKAppendRecord(out, ctx, QStringLiteral("tns:FakturaWiersz"), [&](QString &s) {
    auto el = [&](const char *tag, const QString &value) {
      JPKAppendElement(s, ctx, QLatin1StringView(tag), value);
    };
    const bool brutto = dok.OdCenBrutto();
    el("tns:P_2B", JPKRequiredText("P_2B", dok.Numer(), kText));
    // Both are optional and refused empty: a line without a name or unit
    // leaves them out.
    const QString name =
        JPKText(ShortenText(Bilingual(line.GetNazwa(1), line.GetNazwa(2), dok.Jezyk()), 252));
    if (!JPKTextBlank(name))
      el("tns:P_7", name);
    const QString unit =
        JPKText(ShortenText(Bilingual(line.GetJM(1), line.JM2(), dok.Jezyk()), 252));
    if (!JPKTextBlank(unit))
      el("tns:P_8A", unit);
    el("tns:P_8B", JPKGeneral(ctx, negate ? -line.Ilosc() : line.Ilosc()));
    if (brutto) {
      // The rows sum is that of the P_11 column, which these lines leave out.
      lineNet = Currency();
      el("tns:P_9B", JPKGeneral(ctx, line.CenaBruttoForJPK(true)));
      Currency v = line.WartoscBrutto(true);
      if (negate)
        v = -v;
      const QString text = JPKGeneral(ctx, v);
      JPKLog(ctx, src, QStringLiteral("..................Pole P_11A: Wartosc brutto: ") + text);
      el("tns:P_11A", text);
    } else {
      el("tns:P_9A", JPKGeneral(ctx, line.CenaNettoForJPK(false)));
      Currency v = line.WartoscNetto(false);
      lineNet = v;
      if (negate)
        v = -v;
      const QString text = JPKGeneral(ctx, v);
      JPKLog(ctx, src, QStringLiteral("..................Pole P_11: Wartosc netto: ") + text);
      el("tns:P_11", text);
    }
    const bool oss = IsOss(dok);
    const QString p12 = P12Text(line.StawkaVat(), oss);
    if (!p12.isEmpty()) {
      JPKLog(ctx, src, QStringLiteral("..................Pole P_12: Stawka vat: ") + p12);
      el("tns:P_12", p12);
    }
    // The rate of the consumer's state, as the invoice's FA(3) states it.
    if (oss && line.StawkaVat() >= Currency()) {
      const QString xii = JPKGeneral(ctx, Currency::FromRaw(line.StawkaVat().Raw() * 100));
      JPKLog(ctx, src, QStringLiteral("..................Pole P_12_XII: Stawka vat: ") + xii);
      el("tns:P_12_XII", xii);
    }
  });
}

} // namespace

QString MakeJPKFADokRows(TDokSprzedazy &dok, int variant, int &rowCount, Currency &rowsSum,
                         TDokExportContext &ctx)
{
  Q_UNUSED(variant);
  const QString src = QStringLiteral("MakeJPKFADokRows");
  QString s;
  const TTowary *before = nullptr;
  if (IsKorektaType(dok.DokTyp()) || IsKsefKorektaType(dok.DokTyp())) {
    if (auto *k = dynamic_cast<const TDokKorekta *>(&dok))
      before = &k->TowaryBylo();
    else if (auto *k = dynamic_cast<const TDokKSeFKorekta *>(&dok))
      before = &k->TowaryBylo();
  }
  if (before) {
    for (int i = 0; i < before->Count(); ++i) {
      JPKLog(ctx, src, QStringLiteral("............Pozycja korygowana ") + QString::number(i + 1));
      const TTowar &t = *before->Items(i);
      Currency net;
      Row(s, t, true, dok, ctx, net);
      ++rowCount;
      rowsSum -= net;
    }
  }
  const TTowary &lines = dok.Towary();
  for (int i = 0; i < lines.Count(); ++i) {
    JPKLog(ctx, src, QStringLiteral("............Pozycja ") + QString::number(i + 1));
    const TTowar &t = *lines.Items(i);
    Currency net;
    Row(s, t, false, dok, ctx, net);
    ++rowCount;
    rowsSum += net;
  }
  return s;
}

QString MakeJPKFADokRow(const TTowar &line, bool negate, TDokSprzedazy &dok, TDokExportContext &ctx)
{
  Currency net;
  QString s;
  Row(s, line, negate, dok, ctx, net);
  return s;
}

QString MakeJPKFADokRowsTotal(int rowCount, Currency rowsSum, TDokExportContext &ctx)
{
  const QString src = QStringLiteral("MakeJPKFADokRowsTotal");
  JPKLog(ctx, src, QStringLiteral("......Pole: LiczbaWierszyFaktur: ") + QString::number(rowCount));
  JPKLog(ctx, src, QStringLiteral("......Pole: WartoscWierszyFaktur: ") + JPKGeneral(ctx, rowsSum));
  return JPKRecord(ctx, QStringLiteral("tns:FakturaWierszCtrl"), [&](QString &s) {
    s += JPKElement(ctx, QStringLiteral("tns:LiczbaWierszyFaktur"), QString::number(rowCount));
    s += JPKElement(ctx, QStringLiteral("tns:WartoscWierszyFaktur"), JPKGeneral(ctx, rowsSum));
  });
}
