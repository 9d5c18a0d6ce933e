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

namespace {

// A line of the document, or of a correction's state before it, at the rate.
bool HasRate(const TDokSprzedazy &d, int64_t raw)
{
  const Currency r = Currency::FromRaw(raw);
  if (d.Towary().StawkaExists(r))
    return true;
  if (auto *k = dynamic_cast<const TDokKorekta *>(&d))
    return k->TowaryBylo().StawkaExists(r);
  if (auto *k = dynamic_cast<const TDokKSeFKorekta *>(&d))
    return k->TowaryBylo().StawkaExists(r);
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

} // namespace

Currency JPKNetAt(const TDokSprzedazy &dok, std::initializer_list<int64_t> rates, bool services)
{
  Currency sum;
  for (int64_t r : rates)
    if (HasRate(dok, r))
      sum += dok.ObrotNetto(Currency::FromRaw(r), services);
  return sum;
}

Currency JPKVatAt(const TDokSprzedazy &dok, std::initializer_list<int64_t> rates)
{
  Currency sum;
  for (int64_t r : rates)
    if (HasRate(dok, r))
      sum += dok.KwotaVat(Currency::FromRaw(r));
  return sum;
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
    const Currency kurs = dok.Kurs();
    const TKontrahent &buyer = dok.Nabywca();
    const TSprzedawca &seller = dok.Sprzedawca();

    el("tns:KodWaluty", dok.Waluta());
    el("tns:P_1", JPKDate(dok.DataWyst()));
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
    el("tns:P_6", JPKDate(dok.DataSprzKonc()));

    // One rate group: net, VAT and, for another currency, the VAT in złoty.
    auto group = [&](const char *n, const char *v, const char *w, Currency net, Currency vat,
                     Currency vatForW) {
      money(n, net);
      money(v, vat);
      if (!pln)
        money(w, RoundMoneyMul(vatForW, kurs));
    };
    if (IsOss(dok)) {
      // All of it in the group of sales outside the country, its VAT that
      // of the special procedure.
      const Currency n = dok.ObrotNetto(StawkaWszystkie, false), v = dok.KwotaVat(StawkaWszystkie);
      if (n != Currency() || v != Currency()) {
        money("tns:P_13_5", n);
        money("tns:P_14_5", v);
      }
    } else {
      // The schema's first two groups hold "23 % albo 22 %" and "8 % albo 7 %".
      const Currency n23 = JPKNetAt(dok, {R23, R22}), v23 = JPKVatAt(dok, {R23, R22});
      if (n23 != Currency())
        group("tns:P_13_1", "tns:P_14_1", "tns:P_14_1W", n23, v23, v23);
      const Currency n8 = JPKNetAt(dok, {R8, R7}), v8 = JPKVatAt(dok, {R8, R7});
      if (n8 != Currency())
        group("tns:P_13_2", "tns:P_14_2", "tns:P_14_2W", n8, v8, v8);
      const Currency n5 = JPKNetAt(dok, {R5}), v5 = JPKVatAt(dok, {R5});
      if (n5 != Currency())
        group("tns:P_13_3", "tns:P_14_3", "tns:P_14_3W", n5, v5, v5);
      const Currency nOO = JPKNetAt(dok, {OO}), n4 = JPKNetAt(dok, {R4});
      if (nOO != Currency() || n4 != Currency())
        group("tns:P_13_4", "tns:P_14_4", "tns:P_14_4W", nOO + n4, JPKVatAt(dok, {OO, R4}),
              JPKVatAt(dok, {R4}));
      const Currency nNP = JPKNetAt(dok, {NP, NP1, NP2}), vNP = JPKVatAt(dok, {NP, NP1, NP2});
      if (nNP != Currency() || vNP != Currency()) {
        money("tns:P_13_5", nNP);
        money("tns:P_14_5", vNP);
      }
      const Currency n0 = JPKNetAt(dok, {R0, KR, WDT, EX});
      if (n0 != Currency())
        money("tns:P_13_6", n0);
      const Currency nZW = JPKNetAt(dok, {ZW});
      if (nZW != Currency())
        money("tns:P_13_7", nZW);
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
    else if (dynamic_cast<const TDokKSeFBase *>(&dok))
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
        JPKText(ShortenText(Bilingual(line.GetJM(1), line.GetJM(2), dok.Jezyk()), 252));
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
    const QString p12 = P12Text(line.StawkaVat(), IsOss(dok));
    if (!p12.isEmpty()) {
      JPKLog(ctx, src, QStringLiteral("..................Pole P_12: Stawka vat: ") + p12);
      el("tns:P_12", p12);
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
