/*
 * Supplies the sales summary's logic apart from its layout. The chosen period becomes a date
 * range, which goes with the other choices into one SQL statement with bound dates. The rows it
 * yields can be narrowed by the buyer's country, and each document's amounts are then added to two
 * turnover lists, by currency and by VAT rate. An unpaid remainder is known only per document, so
 * it is split over the rates by their gross.
 */
#include "printing/repsprzedaz.h"

#include "core/helpers.h"
#include "core/storedmoney.h"
#include "core/vatcheck.h"
#include "documents/doksprzedazy.h"
#include "documents/doktypes.h"
#include "documents/towary.h"
#include "printing/reporttools.h"

#include <algorithm>

namespace {

QDateTime Midnight(const QDate &d)
{
  return d.startOfDay();
}

QString Joined(const QStringList &parts, const char *sep)
{
  return parts.join(QLatin1String(sep));
}

} // namespace

TSalesPeriodRange SalesPeriodRange(TSalesPeriod period, int month, const QDateTime &pickerFrom,
                                   const QDateTime &pickerTo, const QDateTime &now)
{
  const QDate today = now.date();
  auto wholeMonth = [](int year, int m) {
    const QDate first(year, m, 1);
    // The end is midnight at the start of the month's last day; the statement compares dates only,
    // so that day is still included.
    return TSalesPeriodRange{Midnight(first), Midnight(first.addDays(first.daysInMonth() - 1))};
  };
  switch (period) {
  case TSalesPeriod::CurrentMonth:
    return wholeMonth(today.year(), today.month());
  case TSalesPeriod::Month: {
    const int m = month + 1;
    // The list index is zero-based: in March 2024, index 11 gives m = 12 > 3 and so December 2023,
    // while index 2 gives March 2024.
    return wholeMonth(m > today.month() ? today.year() - 1 : today.year(), m);
  }
  case TSalesPeriod::CurrentYear:
    return {Midnight(QDate(today.year(), 1, 1)), Midnight(today)};
  case TSalesPeriod::UserSelect:
    return {pickerFrom, pickerTo};
  case TSalesPeriod::All:
    break;
  }
  return {std::nullopt, Midnight(today.addDays(1000))};
}

const QList<std::pair<QString, QList<int>>> &SalesDokKinds()
{
  // Callers select kinds by position in this list, so reordering or inserting entries changes what
  // a given index means.
  static const QList<std::pair<QString, QList<int>>> kinds = {
      {QStringLiteral("Faktura"), {30, 22, 501, 651, 701}},
      {QStringLiteral("Faktura UE/WDT"), {31, 502, 652, 702}},
      {QStringLiteral("Faktura marża"), {32, 505, 655, 705}},
      {QStringLiteral("Faktura MOSS/OSS"), {35, 504, 654, 704}},
      {QStringLiteral("Faktura eksportowa"), {503, 653, 703}},
      {QStringLiteral("Faktura ŚUPTK"), {506, 656, 706}},
      {QStringLiteral("Rachunek"), {20}},
      {QStringLiteral("Paragon"), {10, 11}},
      {QStringLiteral("Faktura/rachunek kor."), {230, 231, 233, 220, 232, 235, 550, 551, 552}},
  };
  return kinds;
}

const QStringList &SalesLangs()
{
  // The position is compared with the jezyk column, so the order must match the stored values.
  static const QStringList langs = {
      QStringLiteral("Polski"),    QStringLiteral("Polski - Niemiecki"),
      QStringLiteral("Niemiecki"), QStringLiteral("Polski - Angielski"),
      QStringLiteral("Angielski"), QStringLiteral("Polski - Francuski"),
      QStringLiteral("Francuski")};
  return langs;
}

TSalesQuery BuildSalesStatement(const TSalesQueryOptions &o, const QDate &today)
{
  const QString col = o.BySaleDate ? QStringLiteral("datasprz") : QStringLiteral("datawyst");
  QList<int> chosen = o.Kinds;
  // Sorting and removing duplicates makes the statement independent of the order in which kinds
  // were selected.
  std::sort(chosen.begin(), chosen.end());
  chosen.erase(std::unique(chosen.begin(), chosen.end()), chosen.end());
  QStringList kinds;
  for (int i : chosen) {
    // Unknown indexes are dropped; if none remain, the statement falls back to the exclusion list
    // below, as with an empty selection.
    if (i < 0 || i >= SalesDokKinds().size())
      continue;
    QStringList codes;
    for (int code : SalesDokKinds()[i].second)
      codes << QStringLiteral("dok_typ=") + QString::number(code);
    kinds << Joined(codes, " OR ");
  }
  QString cond;
  if (kinds.isEmpty()) {
    // Nothing chosen: every kind but estimates, orders, pro formas, notes
    // and contracts.
    QStringList none;
    for (int code : {1, 3, 2, 40, 41, 42, 50, 60, 601, 602, 603, 604, 605, 606})
      none << QStringLiteral("dok_typ<>") + QString::number(code);
    cond = u'(' + Joined(none, " AND ") + u')';
  } else {
    // The parentheses are needed because AND binds tighter than OR, and further conditions are
    // appended with AND.
    cond = u'(' + Joined(kinds, " OR ") + u')';
  }
  TSalesQuery q;
  if (o.Period.From) {
    QString period = col + QStringLiteral(">=:od");
    q.Params << qMakePair(QStringLiteral("od"), QVariant(o.Period.From->date()));
    // A range ending at today's midnight gets no upper bound, as for the current year, so the :do
    // parameter is absent then. Without a start, neither date is bound and the range's end is
    // unused.
    if (Midnight(today) != o.Period.To) {
      period += QStringLiteral(" AND ") + col + QStringLiteral("<=:do");
      q.Params << qMakePair(QStringLiteral("do"), QVariant(o.Period.To.date()));
    }
    cond += QStringLiteral(" AND (") + period + u')';
  }
  QStringList langs;
  for (int i : o.Langs)
    langs << QStringLiteral("jezyk=") + QString::number(i);
  if (!langs.isEmpty())
    cond += QStringLiteral(" AND (") + Joined(langs, " OR ") + u')';
  if (o.OnlyUnpaid)
    cond += QStringLiteral(" AND ") + UnpaidRowCondition();
  if (o.KontrahentID >= 0)
    cond += QStringLiteral(" AND (kontr_id=") + QString::number(o.KontrahentID) + u')';
  q.Sql =
      QStringLiteral("select * from dokument where ") + cond + QStringLiteral(" order by ") + col;
  return q;
}

bool SalesCountryMatches(int filter, const QString &buyer, const QString &seller)
{
  // Filters 4 and 5 divide the matches of filter 2 into EU and non-EU buyers. An empty buyer code
  // fails all three but counts as PL in filter 3. Values outside 1 to 5 let every document
  // through.
  switch (filter) {
  case 1:
    return buyer == seller;
  case 2:
    return !buyer.isEmpty() && buyer != seller;
  case 3:
    return buyer.isEmpty() || buyer == u"PL";
  case 4:
    return !buyer.isEmpty() && IsEuCountryCode(buyer, true) && buyer != seller;
  case 5:
    return !buyer.isEmpty() && !IsEuCountryCode(buyer, true) && buyer != seller;
  default:
    return true;
  }
}

QList<Currency> ShareByWeights(Currency amount, const QList<Currency> &weights)
{
  QList<Currency> parts(weights.size());
  if (weights.isEmpty())
    return parts;
  // The sum and the products below are taken in 128 bits, because multiplying two raw amounts can
  // exceed 64.
  Int128 total = 0;
  qsizetype largest = 0;
  for (qsizetype i = 0; i < weights.size(); ++i) {
    total += weights[i].Raw();
    // Magnitudes are compared so that negative weights, too, can be the largest; on a tie the
    // first one stays.
    const auto mag = [](Currency c) { return c < Currency() ? -c : c; };
    if (mag(weights[i]) > mag(weights[largest]))
      largest = i;
  }
  // Guards the division below, also when weights cancel out, such as 50 and -50.
  if (total == 0) {
    parts[0] = amount;
    return parts;
  }
  Currency rest = amount;
  for (qsizetype i = 0; i < weights.size(); ++i) {
    parts[i] = RoundMoneyFrac(Int128(amount.Raw()) * weights[i].Raw(), total);
    rest -= parts[i];
  }
  // For 100.00 over weights 1, 1, 1 each part is 33.33, the rest is 0.01, and the result is 33.34,
  // 33.33, 33.33.
  parts[largest] += rest;
  return parts;
}

void AddDocumentTurnover(TDokSprzedazy &d, int dokTyp, Currency pozDoZapl, TObroty &waluty,
                         TObroty &stawki)
{
  const QString waluta = d.Waluta();
  const Currency kurs = d.Kurs();
  // Documents without VAT have no rate breakdown to walk: gross doubles as net, tax is zero, and
  // the whole remainder goes under the rate code -3.
  if (IsBezVatType(dokTyp)) {
    const Currency brutto = d.ObrotBrutto(StawkaWszystkie);
    waluty.AddToSymbol(waluta, brutto, brutto, Currency(), pozDoZapl, kurs);
    stawki.AddToStawka(waluta, Currency::FromInt(-3), brutto, brutto, Currency(), pozDoZapl, kurs);
    return;
  }
  waluty.AddToSymbol(waluta, d.ObrotBrutto(StawkaWszystkie), d.ObrotNetto(StawkaWszystkie, false),
                     d.KwotaVat(StawkaWszystkie), pozDoZapl, kurs);
  QList<Currency> rates, grosses;
  // This moves the document's own summary cursor. Rates and grosses are gathered first, because
  // the shares can be computed only once all the weights are known.
  for (d.FirstStawka(); !d.EndOfSummary(); d.NextStawka()) {
    const Currency s = d.CurrentStawka();
    // The code for all rates together is not a rate of its own; letting it in would count the
    // document twice.
    if (s >= StawkaWszystkie)
      continue;
    rates << s;
    grosses << d.ObrotBrutto(s);
  }
  // A remainder of 50.00 over grosses 123.00 and 77.00 is shared as 30.75 and 19.25. With no rates
  // the loop adds nothing, and the remainder appears only under the currency.
  const QList<Currency> shares = ShareByWeights(pozDoZapl, grosses);
  for (qsizetype i = 0; i < rates.size(); ++i)
    stawki.AddToStawka(waluta, rates[i], grosses[i], d.ObrotNetto(rates[i], false),
                       d.KwotaVat(rates[i]), shares[i], kurs);
}
