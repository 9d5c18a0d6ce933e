#pragma once

#include "core/currency.h"
#include "platform/dbconnection.h"

#include <QDateTime>
#include <QList>
#include <QString>

#include <optional>
#include <utility>

class TDokSprzedazy;
class TObroty;

// Choices of the sales summary's period.
enum class TSalesPeriod { CurrentMonth, Month, CurrentYear, UserSelect, All };

// The period's bounds; no start for the whole history (the statement then
// has no lower bound), whose end lies 1000 days after today. Month is the
// month list's index (0 = January): a month after the current one belongs to
// the previous year. Picker values keep their time of day.
struct TSalesPeriodRange
{
  std::optional<QDateTime> From;
  QDateTime To;
};
TSalesPeriodRange SalesPeriodRange(TSalesPeriod period, int month, const QDateTime &pickerFrom,
                                   const QDateTime &pickerTo, const QDateTime &now);

// The document kinds of the summary's list and their type codes.
const QList<std::pair<QString, QList<int>>> &SalesDokKinds();
// The print languages of the summary's list; the index is the stored one.
const QStringList &SalesLangs();

struct TSalesQueryOptions
{
  QList<int> Kinds; // selected indexes of SalesDokKinds(), in any order
  QList<int> Langs; // selected language indexes
  TSalesPeriodRange Period;
  bool OnlyUnpaid = false;
  bool BySaleDate = false;
  int KontrahentID = -1; // -1: all buyers
};

struct TSalesQuery
{
  QString Sql;
  TDbParams Params; // the period's dates
};
// The summary's statement on dokument; only integers of the program's own
// lists are written into it, the dates are bound.
TSalesQuery BuildSalesStatement(const TSalesQueryOptions &o, const QDate &today);

// Buyer-country filter of the summary (0 none, 1 ... 5 as its list) on the
// buyer's and the seller's country codes; GR counts as EL.
bool SalesCountryMatches(int filter, const QString &buyer, const QString &seller);

// The amount shared in proportion to the weights, each part to 0.01; the
// rounding rest goes to the largest weight, so the parts sum to the amount.
// With weights summing to 0 the first part takes it all.
QList<Currency> ShareByWeights(Currency amount, const QList<Currency> &weights);

// One listed document added to the turnover by currency (its whole
// remainder) and by VAT rate (the remainder shared by the rates' gross).
void AddDocumentTurnover(TDokSprzedazy &d, int dokTyp, Currency pozDoZapl, TObroty &waluty,
                         TObroty &stawki);
