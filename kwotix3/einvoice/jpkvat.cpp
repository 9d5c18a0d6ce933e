#include "einvoice/jpkvat.h"

#include "core/helpers.h"
#include "core/storedcodes.h"
#include "core/vatcheck.h"
#include "documents/dokkorekta.h"
#include "documents/dokksefbase.h"
#include "documents/dokksefkorekta.h"
#include "documents/doktypes.h"
#include "documents/towary.h"
#include "einvoice/jpkfa.h"

#include <algorithm>
#include <initializer_list>

namespace {

using namespace jpkrate;

// An amount of one rate in złoty, as the document's FA(3) file states it.
Currency InZloty(Currency amount, const TDokSprzedazy &dok)
{
  return RoundMoney(dok.Waluta() != u"PLN" ? RoundMoneyMul(amount, dok.Kurs()) : amount);
}

QString Greece(QString code)
{
  return code == u"GR" ? QStringLiteral("EL") : code;
}

// The services part of an advance share at a rate: the share's net split as
// the ordered lines' net at that rate.
template <class Share>
Currency ServicesOfShare(const TTowary &lines, Currency rate, bool brutto, bool asSum, Share share)
{
  const Currency net = lines.ObrotNetto(rate, brutto, asSum, false);
  if (net == Currency())
    return Currency();
  const Currency services = lines.ObrotNetto(rate, brutto, asSum, true);
  return RoundMoneyFrac(Int128(share().Raw()) * services.Raw(), net.Raw());
}

// Services net at a rate, in złoty per list with zloty. The model totals
// advance and settlement kinds (and the correction of an advance) by their
// shares only, so theirs is worked out here from the share the document
// states at the rate; a settlement's correction has its own services total.
Currency ServicesNetAt(const TDokSprzedazy &dok, int64_t raw, bool zloty)
{
  if ((!dok.IsKsefZaliczka() && !dok.IsKsefRozliczeniowa()) ||
      dynamic_cast<const TDokKSeFKorektaRoz *>(&dok))
    return zloty ? JPKNetPLNAt(dok, {raw}, true) : JPKNetAt(dok, {raw}, true);
  const Currency r = Currency::FromRaw(raw);
  const bool brutto = dok.OdCenBrutto(), asSum = dok.PodatekJakoSuma();
  auto part = [&](const TTowary &l, auto share) {
    const Currency v = ServicesOfShare(l, r, brutto, asSum, share);
    return zloty ? l.ToPLN(v) : v;
  };
  auto listShare = [&](const TTowary &l) {
    return [&l, r, brutto, asSum] { return l.ObrotNettoZal(r, brutto, asSum); };
  };
  if (auto *k = dynamic_cast<const TDokKSeFKorekta *>(&dok))
    return part(dok.Towary(), listShare(dok.Towary())) -
           part(k->TowaryBylo(), listShare(k->TowaryBylo()));
  return part(dok.Towary(), [&] { return dok.ObrotNetto(r, false); });
}

// What a record reports of a document: its totals (advance and settlement
// kinds their shares, corrections after less before), the whole order or
// nothing.
enum class TBasis { Totals, WholeOrder, Nothing };

// The amounts of a document at a rate: in złoty as the document states them
// per rate with zloty, else in its currency.
class TV7Amounts
{
public:
  TV7Amounts(const TDokSprzedazy &dok, TBasis basis, bool zloty)
      : Dok(dok), Basis(basis), Zloty(zloty)
  {
    if (auto *k = dynamic_cast<const TDokKSeFKorekta *>(&dok))
      Before = &k->TowaryBylo();
  }
  // Net at a rate, of service lines only with services.
  Currency Net(int64_t rate, bool services) const
  {
    switch (Basis) {
    case TBasis::Totals:
      if (services)
        return ServicesNetAt(Dok, rate, Zloty);
      return Zloty ? JPKNetPLNAt(Dok, {rate}) : JPKNetAt(Dok, {rate});
    case TBasis::WholeOrder:
      return Lines(rate, [&](const TTowary &l, Currency r) {
        return l.ObrotNetto(r, Dok.OdCenBrutto(), Dok.PodatekJakoSuma(), services);
      });
    case TBasis::Nothing:
      break;
    }
    return Currency();
  }
  Currency Vat(int64_t rate) const
  {
    switch (Basis) {
    case TBasis::Totals:
      return Zloty ? JPKVatPLNAt(Dok, {rate}) : JPKVatAt(Dok, {rate});
    case TBasis::WholeOrder:
      return Lines(rate, [&](const TTowary &l, Currency r) {
        return l.KwotaVat(r, Dok.OdCenBrutto(), Dok.PodatekJakoSuma(), false);
      });
    case TBasis::Nothing:
      break;
    }
    return Currency();
  }

private:
  // The lines' total, a correction's before-lines (at their own rate) taken
  // off.
  template <class F> Currency Lines(int64_t rate, F total) const
  {
    const Currency r = Currency::FromRaw(rate);
    auto of = [&](const TTowary &l) {
      const Currency v = total(l, r);
      return Zloty ? l.ToPLN(v) : v;
    };
    Currency sum = of(Dok.Towary());
    if (Before)
      sum -= of(*Before);
    return sum;
  }

  const TDokSprzedazy &Dok;
  const TBasis Basis;
  const bool Zloty;
  const TTowary *Before = nullptr;
};

// The net fields of a record, in the schema's order.
enum TKField { K10, K11, K13, K15, K17, K19, K21, K22, K31, KCount, KNone = KCount };
const char *const kKNames[KCount] = {"K_10", "K_11", "K_13", "K_15", "K_17",
                                     "K_19", "K_21", "K_22", "K_31"};

// The rates a record reports. Others (4 %, a foreign state's rate) have no
// field in the register.
constexpr int64_t kRates[] = {R23, R22, R8, R7, R5, R0, KR, WDT, EX, ZW, NP, NP1, NP2, BEZ, OO};

// The field a rate's net belongs in by what the rate means: taxed at home by
// its rate, 0 % at home, the intra-EU supply, the export, and the sales not
// taxed at home, which for a buyer abroad are sales outside the country.
TKField RateField(int64_t rate, bool pl)
{
  switch (rate) {
  case R23:
  case R22:
    return K19;
  case R8:
  case R7:
    return K17;
  case R5:
    return K15;
  case R0:
    return pl ? K13 : K11;
  case KR:
    return K13;
  case WDT:
    return K21;
  case EX:
    return K22;
  case ZW:
  case NP:
  case NP1:
  case NP2:
  case BEZ:
    return pl ? K10 : K11;
  case OO:
    return pl ? K31 : K11;
  default:
    return KNone;
  }
}

// The rates at which an intra-EU invoice's goods are its intra-EU supply.
bool IntraEuGoodsRate(int64_t rate)
{
  return rate == ZW || rate == BEZ || rate == NP || rate == OO || rate == R0;
}

} // namespace

int32_t JPKFamily(const TDokSprzedazy &dok)
{
  int32_t typ = dok.DokTyp();
  if (auto *k = dynamic_cast<const TDokKSeFKorekta *>(&dok))
    typ = k->DotyczyDokTyp();
  if (const int32_t f = KsefFamilyType(typ))
    return f;
  switch (typ) {
  case 31:
  case 231:
    return 31;
  case 32:
  case 232:
    return 32;
  default:
    return 0;
  }
}

QString MakeJPKVATField(const QString &name, Currency amount, TDokExportContext &ctx)
{
  const QString value = JPKMoney(ctx, amount);
  JPKLog(ctx, QStringLiteral("MakeJPKVATDokRecord"),
         QStringLiteral("......................... Pole: ") + name + QStringLiteral(": ") + value);
  return JPKElement(ctx, QStringLiteral("tns:") + name, value);
}

TJPKVATFields JPKVATDokFields(const TDokSprzedazy &dok)
{
  TJPKVATFields out;
  // A correction fills the fields of the family of what it corrects.
  const int32_t family = JPKFamily(dok);
  const QString cc = dok.Nabywca().CountryCode();
  const bool pl = cc == u"PL";
  const bool euBuyer = !pl && IsEuCountryCode(cc, true);
  // An advance for an intra-EU supply is no tax event: the supply is
  // reported whole when it is invoiced.
  TBasis basis = TBasis::Totals;
  if (family == 502 && dok.IsKsefZaliczka())
    basis = TBasis::Nothing;
  else if (family == 502 && dok.IsKsefRozliczeniowa())
    basis = TBasis::WholeOrder;
  if (basis == TBasis::Nothing)
    return out;
  // The złoty amounts are those the document states per rate (as its FA(3)
  // file does: a KSeF correction's its own, another's each rate converted
  // on its own), a field of several rates their sum.
  const bool perRate = JPKZlotyPerRate(dok);
  const TV7Amounts amounts(dok, basis, perRate);
  auto zloty = [](Currency v) { return RoundMoney(v); };
  auto atRate = [&](Currency v) { return perRate ? v : InZloty(v, dok); };
  // The goods of an intra-EU invoice at its untaxed rates are its supply.
  const bool euGoods = family == 31 || (family == 502 && euBuyer);
  const bool margin = family == 505 || family == 32;

  Currency net[KCount], services11, marza;
  for (int64_t r : kRates) {
    const TKField home = RateField(r, pl);
    if (home == KNone)
      continue;
    const Currency whole = amounts.Net(r, false);
    const bool split = home == K11 || (euGoods && IntraEuGoodsRate(r));
    const Currency part = split ? amounts.Net(r, true) : Currency();
    const Currency all = atRate(whole);
    const Currency services = atRate(part);
    // Goods of a field apart from their services are converted on their
    // own, as the whole rate is where they share one.
    if (const TKField goods = euGoods && IntraEuGoodsRate(r) ? K21 : home; goods != home) {
      net[goods] += atRate(whole - part);
      net[home] += services;
    } else {
      net[home] += all;
    }
    if (home == K11)
      services11 += services;
    if (margin && r == BEZ)
      marza += all;
  }
  for (Currency &n : net)
    n = zloty(n);

  const Currency zero;
  auto field = [&](const char *name, Currency v, bool tax = false) {
    out.Fields.push_back({name, v, tax});
  };
  auto written = [&](TKField k) {
    if (net[k] != zero)
      field(kKNames[k], net[k]);
  };
  written(K10);
  written(K11);
  // Services to a taxable person in another member state, also where the
  // goods taken out leave nothing outside the country in all.
  if (euBuyer && zloty(services11) != zero)
    field("K_12", zloty(services11));
  written(K13);
  auto pair = [&](TKField k, const char *v, std::initializer_list<int64_t> rates) {
    Currency vat;
    for (int64_t r : rates)
      vat += atRate(amounts.Vat(r));
    vat = zloty(vat);
    if (net[k] == zero && vat == zero)
      return;
    field(kKNames[k], net[k]);
    field(v, vat, true);
  };
  pair(K15, "K_16", {R5});
  pair(K17, "K_18", {R8, R7});
  pair(K19, "K_20", {R23, R22});
  // An intra-EU supply or an export invoice names its field, also at 0.
  if (family == 502)
    field("K_21", net[K21]);
  else
    written(K21);
  if (family == 503)
    field("K_22", net[K22]);
  else
    written(K22);
  if (net[K31] != zero) {
    field("K_31", net[K31]);
    // The schemas take K_31 only with its tax, K_32; reverse charge has none here.
    field("K_32", zero, true);
  }
  if (margin && zloty(marza) != zero)
    field("SprzedazVAT_Marza", zloty(marza));

  // Rates the register has no field for, said rather than lost silently.
  std::vector<Currency> rates;
  auto collect = [&](const TTowary &l) {
    for (int i = 0; i < l.Count(); ++i)
      if (const Currency r = l.Items(i)->StawkaVat();
          RateField(r.Raw(), pl) == KNone &&
          std::find(rates.begin(), rates.end(), r) == rates.end())
        rates.push_back(r);
  };
  collect(dok.Towary());
  if (auto *k = dynamic_cast<const TDokKSeFKorekta *>(&dok))
    collect(k->TowaryBylo());
  else if (auto *k = dynamic_cast<const TDokKorekta *>(&dok))
    collect(k->TowaryBylo());
  const TV7Amounts own(dok, basis, false);
  for (Currency r : rates)
    if (const Currency n = own.Net(r.Raw(), false); n != zero)
      out.Skipped.push_back({r, n});
  return out;
}

QString MakeJPKVATDokRecord(TDokSprzedazy &dok, TDokExportFileType fileType, int variant,
                            int rowNumber, TDokExportContext &ctx)
{
  return MakeJPKVATDokRecord(dok, JPKVATDokFields(dok), fileType, variant, rowNumber, ctx);
}

QString MakeJPKVATDokRecord(TDokSprzedazy &dok, const TJPKVATFields &fields,
                            TDokExportFileType fileType, int variant, int rowNumber,
                            TDokExportContext &ctx)
{
  return JPKRecord(ctx, QStringLiteral("tns:SprzedazWiersz"), [&](QString &s) {
    auto el = [&](const QString &tag, const QString &value) {
      s += JPKElement(ctx, QStringLiteral("tns:") + tag, value);
    };
    const TKontrahent &buyer = dok.Nabywca();
    QString nr = JPKText(StripToAlphanumeric(buyer.NipNumber()).toUpper(), 50);
    if (nr.isEmpty())
      nr = QStringLiteral("brak");
    el(QStringLiteral("LpSprzedazy"), QString::number(rowNumber));
    if (nr != u"brak") {
      const QString cc = buyer.NipCountryCode();
      el(QStringLiteral("KodKrajuNadaniaTIN"), Greece(cc.isEmpty() ? buyer.CountryCode() : cc));
    }
    el(QStringLiteral("NrKontrahenta"), nr);
    // The schema needs at least one character, as for the number.
    const QString name = JPKFreeText(ctx, buyer.Name(), variant >= 3 ? 512 : 256);
    s += JPKLine(ctx, QStringLiteral("<tns:NazwaKontrahenta>") +
                          (JPKTextBlank(name) ? QStringLiteral("brak") : name) +
                          QStringLiteral("</tns:NazwaKontrahenta>"));
    el(QStringLiteral("DowodSprzedazy"), JPKRequiredText("DowodSprzedazy", dok.Numer(), 256));
    el(QStringLiteral("DataWystawienia"),
       JPKDocDate("DataWystawienia", "data wystawienia", dok.DataWyst(), fileType, variant));
    el(QStringLiteral("DataSprzedazy"),
       JPKDocDate("DataSprzedazy", "data sprzedaży", dok.DataSprzKonc(), fileType, variant));
    if (variant == 3) {
      auto *k = dynamic_cast<const TDokKSeFBase *>(&dok);
      if (k && !k->NumerKSeF().isEmpty())
        el(QStringLiteral("NrKSeF"), k->NumerKSeF());
      else
        el(QStringLiteral("OFF"), QStringLiteral("1"));
    }
    for (int k = 1; k <= 13; ++k)
      if (dok.Towary().AnyGTUCode(k))
        el(GtuCodeText(k), QStringLiteral("1"));

    const QString one = QStringLiteral("1");
    if (variant == 1) {
      if (dok.SprzedazWysylkowa())
        el(QStringLiteral("SW"), one);
      if (dok.UslugiElektronicz())
        el(QStringLiteral("EE"), one);
    } else if (dok.SprzedazWysylkowa() || dok.UslugiElektronicz()) {
      el(QStringLiteral("WSTO_EE"), one);
    }
    if (dok.PowiazaniaNabSprz())
      el(QStringLiteral("TP"), one);
    const int32_t proc = JPKProceduraMarzy(dok);
    if (proc == 0)
      el(QStringLiteral("MR_T"), one);
    else if (proc >= 1 && proc <= 3)
      el(QStringLiteral("MR_UZ"), one);
    if (variant == 1 && dok.MechPodzielPlatn())
      el(QStringLiteral("MPP"), one);

    for (const TJPKVATField &f : fields.Fields) {
      s += MakeJPKVATField(QString::fromLatin1(f.Name), f.Amount, ctx);
      // A tax field also adds to the control sum, as written.
      if (f.Tax)
        ctx.V7TaxSum += f.Amount;
    }
  });
}

QString MakeJPKVATSprzTotal(int count, Currency vatSum, TDokExportContext &ctx)
{
  const QString src = QStringLiteral("MakeJPKVATSprzTotal");
  JPKLog(ctx, src, QStringLiteral("......Pole: LiczbaWierszySprzedazy: ") + QString::number(count));
  JPKLog(ctx, src, QStringLiteral("......Pole: PodatekNalezny: ") + JPKGeneral(ctx, vatSum));
  return JPKRecord(ctx, QStringLiteral("tns:SprzedazCtrl"), [&](QString &s) {
    s += JPKElement(ctx, QStringLiteral("tns:LiczbaWierszySprzedazy"), QString::number(count));
    s += JPKElement(ctx, QStringLiteral("tns:PodatekNalezny"), JPKGeneral(ctx, vatSum));
  });
}

QString MakeJPKVATZakTotal(TDokExportContext &ctx)
{
  return JPKRecord(ctx, QStringLiteral("tns:ZakupCtrl"), [&](QString &s) {
    s += JPKElement(ctx, QStringLiteral("tns:LiczbaWierszyZakupow"), QStringLiteral("0"));
    s += JPKElement(ctx, QStringLiteral("tns:PodatekNaliczony"), QStringLiteral("0"));
  });
}
