#include "einvoice/jpkvat.h"

#include "core/helpers.h"
#include "core/vatcheck.h"
#include "documents/dokksefbase.h"
#include "einvoice/jpkfa.h"

#include <initializer_list>

namespace {

using namespace jpkrate;

QString Greece(QString code)
{
  return code == u"GR" ? QStringLiteral("EL") : code;
}

} // namespace

QString MakeJPKVATField(const QString &name, Currency amount, const TDokSprzedazy &dok,
                        TDokExportContext &ctx)
{
  if (dok.Waluta() != u"PLN")
    amount = RoundMoneyMul(amount, dok.Kurs());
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
      s += ctx.Indent;
      s += QLatin1StringView("<tns:");
      s += tag;
      s += u'>';
      s += EscapeXmlQuoted(value);
      s += QLatin1StringView("</tns:");
      s += tag;
      s += QLatin1StringView(">\r\n");
    };
    auto field = [&](const char *name, Currency amount) {
      s += MakeJPKVATField(QString::fromLatin1(name), amount, dok, ctx);
    };
    const TKontrahent &buyer = dok.Nabywca();
    QString nr = StripToAlphanumeric(buyer.NipNumber()).toUpper();
    if (nr.isEmpty())
      nr = QStringLiteral("brak");
    el(QStringLiteral("LpSprzedazy"), QString::number(rowNumber));
    if (nr != u"brak") {
      const QString cc = buyer.NipCountryCode();
      el(QStringLiteral("KodKrajuNadaniaTIN"), Greece(cc.isEmpty() ? buyer.CountryCode() : cc));
    }
    el(QStringLiteral("NrKontrahenta"), nr);
    // The schema needs at least one character, as for the number.
    const QString name = JPKFreeText(ctx, buyer.Name());
    s += JPKLine(ctx, QStringLiteral("<tns:NazwaKontrahenta>") +
                          (name.isEmpty() ? QStringLiteral("brak") : name) +
                          QStringLiteral("</tns:NazwaKontrahenta>"));
    el(QStringLiteral("DowodSprzedazy"), dok.Numer());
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
    const bool ue = typ == 31 || typ == 231;
    const QString cc = buyer.CountryCode();
    const bool pl = cc == u"PL";
    const bool euBuyer = IsEuCountryCode(cc, true);
    const Currency zero;

    const Currency k10 = JPKNetAt(dok, {ZW, BEZ, NP, NP1});
    if (pl && k10 != zero)
      field("K_10", k10);
    const Currency services = JPKNetAt(dok, {ZW, BEZ, NP, OO, R0, NP2}, true);
    Currency k11 = JPKNetAt(dok, {ZW, BEZ, NP, OO, R0, NP2});
    if ((ue || typ == 502) && euBuyer)
      k11 = services;
    if (!pl && k11 != zero) {
      field("K_11", k11);
      const Currency k12 = euBuyer ? services : zero;
      if (k12 != zero)
        field("K_12", k12);
    }
    const Currency k13 = JPKNetAt(dok, {R0, KR});
    if (!ue && pl && k13 != zero)
      field("K_13", k13);
    auto pair = [&](const char *n, const char *v, std::initializer_list<int64_t> rates) {
      const Currency net = JPKNetAt(dok, rates);
      if (net == zero)
        return;
      field(n, net);
      field(v, JPKVatAt(dok, rates));
    };
    pair("K_15", "K_16", {R5});
    pair("K_17", "K_18", {R8, R7});
    pair("K_19", "K_20", {R23, R22});
    if (ue) {
      const Currency goods =
          JPKNetAt(dok, {ZW, BEZ, NP, OO, R0}) - JPKNetAt(dok, {ZW, BEZ, NP, OO, R0}, true);
      if (goods != zero)
        field("K_21", goods);
    } else if (typ == 502) {
      field("K_21", JPKNetAt(dok, {WDT}));
    }
    if (typ == 503)
      field("K_22", JPKNetAt(dok, {EX}));
    const Currency k31 = JPKNetAt(dok, {OO});
    if (!ue && pl && k31 != zero) {
      field("K_31", k31);
      // The schemas take K_31 only with its tax, K_32; reverse charge has none here.
      field("K_32", zero);
    }
    const Currency marza = JPKNetAt(dok, {BEZ});
    if ((typ == 32 || typ == 232 || typ == 505) && marza != zero)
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
