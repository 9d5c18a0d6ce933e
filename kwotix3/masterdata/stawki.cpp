/*
 * Turns the VAT table into rate lists and rate texts. Rows() reads the dataset afresh at each call
 * and sorts it by rate, and the list builder, Rates() and the text lookups all work from that
 * result, so nothing is cached here. Codes below 0 stand for special rates and are compared as
 * exact Currency values. A rate missing from the table gets its text from the base class.
 */
#include "masterdata/stawki.h"

#include "core/appdatamodule.h"
#include "documents/langtexts.h"
#include "masterdata/dictdatasets.h"

#include <algorithm>

namespace {

// Takes a magnitude, with the sign put on outside: -Code(2, 2000) is -2.2, and Code(0, 2300) is
// 0.23.
Currency Code(int units, int tenThousandths)
{
  return Currency::FromParts(units, tenThousandths);
}

const Currency K0 = Currency();
const Currency KWdt = -Code(0, 2000);      // -0.2
const Currency KExport = -Code(0, 3000);   // -0.3
const Currency KMarza = -Code(3, 0);       // -3
const Currency KNpOld = -Code(2, 0);       // -2
const Currency KNpUslugi = -Code(2, 2000); // -2.2

} // namespace

TStawki::TStawki(TDbDataset *Vat) : FVat(Vat)
{
}

QList<TStawki::TRow> TStawki::Rows() const
{
  QList<TRow> rows;
  TDbDataset *ds = FVat;
  // The data module is looked up at each call, so an object without its own dataset may be built
  // before the module exists.
  if (!ds) {
    TAppDataModule *m = AppDataModule();
    if (!m)
      return rows;
    ds = &m->adtVat;
  }
  if (!NeedCurrentDataset(*ds))
    return rows;
  for (int i = 0; i < ds->RecordCount(); ++i)
    rows.append({TAppDataModule::ToCurrency(ds->FieldAt(i, QStringLiteral("stawka"))),
                 ds->FieldAt(i, QStringLiteral("skrot")).toString(),
                 ds->FieldAt(i, QStringLiteral("opis")).toString(),
                 ds->FieldAt(i, QStringLiteral("enabled")).toInt() != 0});
  // Rows appended since the last read stand at the end of the dataset.
  std::stable_sort(rows.begin(), rows.end(),
                   [](const TRow &a, const TRow &b) { return a.Stawka < b.Stawka; });
  return rows;
}

QList<Currency> TStawki::Rates() const
{
  QList<Currency> rates;
  for (const TRow &r : Rows())
    rates.append(r.Stawka);
  return rates;
}

bool TStawki::Find(Currency Stawka, TRow &Row) const
{
  // The sort is stable, so of two rows with the same rate the one earlier in the dataset wins.
  for (const TRow &r : Rows())
    if (r.Stawka == Stawka) {
      Row = r;
      return true;
    }
  return false;
}

bool TStawki::DokTypOffers(int DokTyp, Currency s)
{
  switch (DokTyp) {
  case 501:
  case 601:
  case 651:
    return s != KWdt && s != KMarza && s != K0;
  case 502:
  case 602:
  case 652:
    return s == KWdt;
  case 503:
  case 603:
  case 653:
    return s == KExport;
  case 504:
  case 604:
  case 654:
    return s >= K0;
  case 505:
  case 605:
  case 655:
    return s == KMarza;
  case 506:
  case 606:
  case 656:
    return s == KNpUslugi;
  default:
    // Types outside the groups above, 0 included, offer every rate.
    return true;
  }
}

void TStawki::PrepareStawkaItems(TStawkaItems &Items, bool IgnoreEnabled, int DokTyp,
                                 int Year) const
{
  ClearStawkaStrings(Items);
  const QList<TRow> rows = Rows();
  // Rows run from the lowest rate up; walking them backwards puts 0.23 before 0.08 and the codes
  // below 0 last.
  for (auto it = rows.crbegin(); it != rows.crend(); ++it) {
    if (!it->Enabled && !IgnoreEnabled)
      continue;
    // The code -2 stays out of every list, even with IgnoreEnabled.
    if (it->Stawka == KNpOld || !DokTypOffers(DokTyp, it->Stawka))
      continue;
    Items.append({it->Opis, it->Stawka});
  }
  auto moveToEnd = [&Items](Currency v) {
    const int i = StawkaToItemsIndex(Items, v);
    if (i >= 0)
      Items.move(i, Items.size() - 1);
  };
  // For 2011 on, 23, 22, 8, 7, 5, 3, 0 becomes 23, 8, 5, 0, 22, 7, 3. Rates not in the list are
  // skipped.
  if (Year > 2010)
    for (int pct : {22, 7, 3})
      moveToEnd(Code(0, pct * 100));
  else
    for (int pct : {23, 8, 5})
      moveToEnd(Code(0, pct * 100));
  // Done last, because the moves above shift the positions. In a list of three or fewer, zero goes
  // to the end.
  if (const int zero = StawkaToItemsIndex(Items, K0); zero >= 0)
    Items.move(zero, Items.size() > 3 ? 3 : Items.size() - 1);
}

int TStawki::StawkaToItemsIndex(const TStawkaItems &Items, Currency Stawka)
{
  for (int i = 0; i < Items.size(); ++i)
    if (Items[i].Stawka == Stawka)
      return i;
  return -1;
}

Currency TStawki::ItemIndexToStawka(const TStawkaItems &Items, int Index)
{
  // The -1 of a failed search gives 0 here, the same value as a real zero rate.
  return Index >= 0 && Index < Items.size() ? Items[Index].Stawka : Currency();
}

QString TStawki::GetSkrot(double Stawka) const
{
  TRow r;
  const Currency s = Rate(Stawka);
  if (Find(s, r))
    return s == KMarza ? QString() : r.Skrot;
  return TVatRateNames::GetSkrot(Stawka);
}

QString TStawki::GetOpis(int Jezyk, double Stawka) const
{
  TRow r;
  const Currency s = Rate(Stawka);
  if (Find(s, r)) {
    if (s >= K0)
      return r.Skrot;
    if (s == KMarza)
      return QString();
    // Language 0 takes the table's own description, the others the fixed translation.
    const QString t = Jezyk != 0 ? GetTlumaczenie(Stawka, Jezyk) : r.Opis;
    return r.Skrot + QStringLiteral(" (") + t + QLatin1Char(')');
  }
  return TVatRateNames::GetOpis(Jezyk, Stawka);
}

QString TStawki::GetTlumaczenie(double Stawka, int Jezyk)
{
  const int list = IsBilingualLang(Jezyk) ? Jezyk + 1 : Jezyk;
  const Currency s = Rate(Stawka);
  if (s == -Code(1, 0))
    return LangListValue(list, QStringLiteral("Zwoln"));
  if (s == KNpOld || s == -Code(2, 1000) || s == KNpUslugi)
    return LangListValue(list, QStringLiteral("NiePodlega"));
  if (s == -Code(0, 1000) || s == KWdt || s == KExport)
    return QStringLiteral("0%");
  if (s == -Code(4, 0))
    return LangListValue(list, QStringLiteral("OdwrotneObciaz"));
  return QString();
}

TStawki &Stawki()
{
  static TStawki instance;
  return instance;
}
