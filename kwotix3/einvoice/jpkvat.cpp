#include "einvoice/jpkvat.h"

#include "core/helpers.h"
#include "core/vatcheck.h"
#include "documents/dokksefbase.h"
#include "documents/dokksefkorekta.h"
#include "documents/towary.h"
#include "einvoice/jpkfa.h"

#include <initializer_list>

namespace {

using namespace jpkrate;

QString Greece(QString code)
{
  return code == u"GR" ? QStringLiteral("EL") : code;
}

// The fields a kind fills beyond the rate groups; kinds of a family join here.
bool UeKind(int32_t typ)
{
  return typ == 31 || typ == 231;
}
bool WdtKind(int32_t typ)
{
  return typ == 502 || typ == 702;
}
bool ExportKind(int32_t typ)
{
  return typ == 503 || typ == 703;
}
bool MarginKind(int32_t typ)
{
  return typ == 32 || typ == 232 || typ == 505 || typ == 705;
}

// An amount in złoty, as the record writes it.
Currency InZloty(Currency amount, const TDokSprzedazy &dok)
{
  return RoundMoney(dok.Waluta() != u"PLN" ? RoundMoneyMul(amount, dok.Kurs()) : amount);
}

// The services part of an advance share at a rate: the share's net split as
// the ordered lines' net at that rate.
Currency ServicesOfShare(const TTowary &lines, Currency rate, bool brutto, bool asSum)
{
  const Currency net = lines.ObrotNetto(rate, brutto, asSum, false);
  if (net == Currency())
    return Currency();
  const Currency services = lines.ObrotNetto(rate, brutto, asSum, true);
  return RoundMoneyFrac(Int128(lines.ObrotNettoZal(rate, brutto, asSum).Raw()) * services.Raw(),
                        net.Raw());
}

// Services net at the rates. The model totals advance and settlement kinds
// (and their corrections) by their shares only, so theirs is worked out here.
Currency ServicesNetAt(const TDokSprzedazy &dok, std::initializer_list<int64_t> rates)
{
  if (!dok.IsKsefZaliczka() && !dok.IsKsefRozliczeniowa())
    return JPKNetAt(dok, rates, true);
  const TTowary *before = nullptr;
  if (auto *k = dynamic_cast<const TDokKSeFKorekta *>(&dok))
    before = &k->TowaryBylo();
  const bool brutto = dok.OdCenBrutto(), asSum = dok.PodatekJakoSuma();
  Currency sum;
  for (int64_t raw : rates) {
    const Currency r = Currency::FromRaw(raw);
    sum += ServicesOfShare(dok.Towary(), r, brutto, asSum);
    if (before)
      sum -= ServicesOfShare(*before, r, brutto, asSum);
  }
  return sum;
}

} // namespace

QString MakeJPKVATField(const QString &name, Currency amount, const TDokSprzedazy &dok,
                        TDokExportContext &ctx)
{
  amount = InZloty(amount, dok);
  const QString value = JPKMoney(ctx, amount);
  JPKLog(ctx, QStringLiteral("MakeJPKVATDokRecord"),
         QStringLiteral("......................... Pole: ") + name + QStringLiteral(": ") + value);
  return JPKElement(ctx, QStringLiteral("tns:") + name, value);
}

QString MakeJPKVATDokRecord(TDokSprzedazy &dok, TDokExportFileType fileType, int variant,
                            int rowNumber, TDokExportContext &ctx)
{
  Q_UNUSED(fileType);
  return JPKRecord(ctx, QStringLiteral("tns:SprzedazWiersz"), [&](QString &s) {
    auto el = [&](const QString &tag, const QString &value) {
      s += JPKElement(ctx, QStringLiteral("tns:") + tag, value);
    };
    auto field = [&](const char *name, Currency amount) {
      s += MakeJPKVATField(QString::fromLatin1(name), amount, dok, ctx);
    };
    // A tax field also adds to the control sum, as written.
    auto tax = [&](const char *name, Currency amount) {
      field(name, amount);
      ctx.V7TaxSum += InZloty(amount, dok);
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
    el(QStringLiteral("DataWystawienia"), JPKDate(dok.DataWyst()));
    el(QStringLiteral("DataSprzedazy"), JPKDate(dok.DataSprzKonc()));
    if (variant == 3) {
      auto *k = dynamic_cast<const TDokKSeFBase *>(&dok);
      if (k && !k->NumerKSeF().isEmpty())
        el(QStringLiteral("NrKSeF"), k->NumerKSeF());
      else
        el(QStringLiteral("OFF"), QStringLiteral("1"));
    }
    for (int k = 1; k <= 13; ++k)
      if (dok.Towary().AnyGTUCode(k))
        el(QStringLiteral("GTU_%1").arg(k, 2, 10, QChar(u'0')), QStringLiteral("1"));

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

    const int32_t typ = dok.DokTyp();
    const bool ue = UeKind(typ);
    const QString cc = buyer.CountryCode();
    const bool pl = cc == u"PL";
    const bool euBuyer = IsEuCountryCode(cc, true);
    const Currency zero;

    const Currency k10 = JPKNetAt(dok, {ZW, BEZ, NP, NP1});
    if (pl && k10 != zero)
      field("K_10", k10);
    if (!pl) {
      // Services count only for a buyer abroad.
      const Currency services = ServicesNetAt(dok, {ZW, BEZ, NP, OO, R0, NP2});
      Currency k11 = JPKNetAt(dok, {ZW, BEZ, NP, OO, R0, NP2});
      if ((ue || WdtKind(typ)) && euBuyer)
        k11 = services;
      if (k11 != zero) {
        field("K_11", k11);
        const Currency k12 = euBuyer ? services : zero;
        if (k12 != zero)
          field("K_12", k12);
      }
    }
    const Currency k13 = JPKNetAt(dok, {R0, KR});
    if (!ue && pl && k13 != zero)
      field("K_13", k13);
    auto pair = [&](const char *n, const char *v, std::initializer_list<int64_t> rates) {
      const Currency net = JPKNetAt(dok, rates);
      if (net == zero)
        return;
      field(n, net);
      tax(v, JPKVatAt(dok, rates));
    };
    pair("K_15", "K_16", {R5});
    pair("K_17", "K_18", {R8, R7});
    pair("K_19", "K_20", {R23, R22});
    if (ue) {
      const Currency goods =
          JPKNetAt(dok, {ZW, BEZ, NP, OO, R0}) - ServicesNetAt(dok, {ZW, BEZ, NP, OO, R0});
      if (goods != zero)
        field("K_21", goods);
    } else if (WdtKind(typ)) {
      field("K_21", JPKNetAt(dok, {WDT}));
    }
    if (ExportKind(typ))
      field("K_22", JPKNetAt(dok, {EX}));
    const Currency k31 = JPKNetAt(dok, {OO});
    if (!ue && pl && k31 != zero) {
      field("K_31", k31);
      // The schemas take K_31 only with its tax, K_32; reverse charge has none here.
      tax("K_32", zero);
    }
    const Currency marza = JPKNetAt(dok, {BEZ});
    if (MarginKind(typ) && marza != zero)
      field("SprzedazVAT_Marza", marza);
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
