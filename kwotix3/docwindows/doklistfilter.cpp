/*
 * Turns the choices made for a document list into one query with named parameters. ComputeRange
 * first works the period or year out into Start and End; SQL then adds a condition for each choice
 * in force, and Params supplies the values. These two belong together: a placeholder added in one
 * needs its value in the other under the same condition.
 */
#include "docwindows/doklistfilter.h"

#include "core/dokbuyer.h"
#include "core/storedmoney.h"

// An item's position is the Sort value that OrderBy uses as an index, so both lists must keep the
// same order.
QStringList TDokListFilter::SortItems()
{
  return {QStringLiteral("Data wystawienia"),
          QStringLiteral("Numer"),
          QStringLiteral("Typ"),
          QStringLiteral("Kwota brutto"),
          QStringLiteral("Termin zapłaty"),
          QStringLiteral("Pozostało do zapłaty"),
          QStringLiteral("Nabywca"),
          QStringLiteral("Kolejność dodania (ID)")};
}

QStringList TDokListFilter::KindItems()
{
  return {QStringLiteral("<Wszystkie>"), QStringLiteral("Faktury"), QStringLiteral("Zaliczki"),
          QStringLiteral("Pro forma"), QStringLiteral("Pozostałe")};
}

QStringList TDokListFilter::BuyerItems()
{
  return {QStringLiteral("<Wszystkie>"), QStringLiteral("Wszystkie nabywcy"),
          QStringLiteral("Niezapłacone"), QStringLiteral("Niezapłacone nabywcy")};
}

QStringList TDokListFilter::PeriodItems()
{
  return {QStringLiteral("<Wszystkie dni>"),   QStringLiteral("Ostatnie 7 dni"),
          QStringLiteral("Ostatnie 30 dni"),   QStringLiteral("Bieżący miesiąc"),
          QStringLiteral("Poprzedni miesiąc"), QStringLiteral("Bieżący kwartał"),
          QStringLiteral("Poprzedni kwartał")};
}

// Position 0 stands for no year, 1 for this year and 2 for the last, as YearAt counts them back.
// The date given must fall in the same year as the filter's own Today, or texts and range
// disagree.
QStringList TDokListFilter::YearItems(const QDate &Today)
{
  QStringList r{QStringLiteral("<Wszystkie>")};
  for (int y = Today.year(); y >= 2004; --y)
    r << QString::number(y);
  return r;
}

// On days 1 to 7 the month before is chosen, from day 8 the current one.
int TDokListFilter::DefaultPeriod(const QDate &Today)
{
  return Today.day() <= 7 ? pPrevMonth : pThisMonth;
}

int TDokListFilter::YearAt(int Y) const
{
  // With Today in 2024, position 3 gives 2024 - 2 = 2022.
  return Y > 0 ? Today.year() - (Y - 1) : 0;
}

// Has to run again whenever Period, Year or Today changes. An invalid Start means no date limit:
// SQL and Params both test it, and End then has no effect.
void TDokListFilter::ComputeRange()
{
  End = Today;
  Start = QDate();
  const QDate month(Today.year(), Today.month(), 1);
  // The integer division rounds down to the quarter: August gives (8 - 1) / 3 * 3 + 1 = 7, so 1
  // July.
  const QDate quarter(Today.year(), (Today.month() - 1) / 3 * 3 + 1, 1);
  switch (Period) {
  case pLast7:
    Start = Today.addDays(-7);
    break;
  case pLast30:
    Start = Today.addMonths(-1); // a shorter month ends on its last day
    break;
  case pThisMonth:
    Start = month;
    break;
  case pPrevMonth:
    // For 15 March this runs from 1 February to the day before 1 March, which is right in leap
    // years too.
    Start = month.addMonths(-1);
    End = month.addDays(-1);
    break;
  case pThisQuarter:
    Start = quarter;
    break;
  case pPrevQuarter:
    Start = quarter.addMonths(-3);
    End = quarter.addDays(-1);
    break;
  default:
    // No period range applies here, so the year decides; year 0 leaves Start invalid.
    if (Year > 0) {
      Start = QDate(YearAt(Year), 1, 1);
      End = QDate(YearAt(Year), 12, 31);
    }
    break;
  }
}

// Period and year exclude each other. Choosing all days sets the year to position 1, so the list
// is held to the current year; YearChosen(0) then lifts that limit.
void TDokListFilter::PeriodChosen(int P)
{
  Period = P;
  Year = P == pAll ? 1 : 0;
  ComputeRange();
}

void TDokListFilter::YearChosen(int Y)
{
  Year = Y;
  // Set directly, because PeriodChosen would put the year back to 1.
  if (Y > 0)
    Period = pAll;
  ComputeRange();
}

QString TDokListFilter::OrderBy(int Sort)
{
  static const char *const orders[] = {"datawyst ASC, num_num",
                                       "num_rok_mies, num_num",
                                       "dok_typ, datawyst ASC, num_num",
                                       "dozaplaty ASC, dozaplaty_b",
                                       "termin ASC",
                                       "pozdozapl ASC, pozdozapl_b",
                                       "kontr_id, datawyst ASC",
                                       "dok_id ASC"};
  // A value outside the table falls back to the issue date.
  const int i = Sort >= 0 && Sort < 8 ? Sort : 0;
  // Rows equal in the chosen order keep the order they were added in, on
  // every engine.
  return QLatin1String(orders[i]) + (i == 7 ? QString() : QStringLiteral(", dok_id"));
}

QString TDokListFilter::SQL() const
{
  // The 1=1 lets each condition below begin with AND, whichever comes first.
  QString s = QStringLiteral("SELECT * FROM dokument WHERE 1=1");
  if (Start.isValid())
    s += QStringLiteral(" AND datawyst>=:start AND datawyst<=:end");
  switch (Kind) {
  case kInvoices:
    // With the numbers from Params this is 20 to 35, 220 to 235 and 500 to 706 without 601 to 606.
    // A 653 is therefore listed here as well as under advances.
    s += QStringLiteral(" AND ((dok_typ>=:t1 AND dok_typ<=:t2) OR (dok_typ>=:t3 AND dok_typ<=:t4)"
                        " OR (dok_typ>=:t5 AND dok_typ<=:t6 AND NOT (dok_typ>=:t7 AND "
                        "dok_typ<=:t8)))");
    break;
  case kAdvances:
    s += QStringLiteral(" AND ((dok_typ>=:t1 AND dok_typ<=:t2) OR (dok_typ=:t3))");
    break;
  case kProForma:
  case kOther:
    // One text serves both kinds and Params makes the difference: 40 to 42 and 601 to 606 for pro
    // forma, 1 to 11 and 50 to 199 for the others.
    s += QStringLiteral(" AND ((dok_typ>=:t1 AND dok_typ<=:t2) OR (dok_typ>=:t3 AND "
                        "dok_typ<=:t4))");
    break;
  default:
    break;
  }
  const QString unpaid = QStringLiteral(" AND ") + UnpaidRowCondition();
  // This choice without a buyer id adds no condition, so all buyers are listed. The unpaid choice
  // for a buyer adds its condition whatever the id, and Params binds kontr for it each time.
  if (Buyer == bBuyer && KontrID > 0)
    s += QStringLiteral(" AND (kontr_id = :kontr)");
  else if (Buyer == bUnpaid)
    s += unpaid;
  else if (Buyer == bUnpaidBuyer)
    s += QStringLiteral(" AND ") + KontrIdCondition(KontrID) + unpaid;
  // Skipped for an empty list, since NOT IN () with nothing inside is not standard SQL.
  if (!ExceptIds.isEmpty()) {
    // Row ids of our own, written as numbers: thousands of them bound by
    // name cost far more than the list itself.
    QStringList ids;
    ids.reserve(ExceptIds.size());
    for (int id : ExceptIds)
      ids << QString::number(id);
    s += QStringLiteral(" AND dok_id NOT IN (") + ids.join(u',') + u')';
  }
  return s + QStringLiteral(" ORDER BY ") + OrderBy(Sort);
}

TDbParams TDokListFilter::Params() const
{
  TDbParams p;
  if (Start.isValid())
    p << qMakePair(QStringLiteral("start"), QVariant(Start))
      << qMakePair(QStringLiteral("end"), QVariant(End));
  QList<int> types;
  switch (Kind) {
  case kInvoices:
    types = {20, 35, 220, 235, 500, 706, 601, 606};
    break;
  case kAdvances:
    types = {651, 656, 551};
    break;
  case kProForma:
    types = {40, 42, 601, 606};
    break;
  case kOther:
    types = {1, 11, 50, 199};
    break;
  default:
    break;
  }
  // The place in types gives the name: 651, 656, 551 become t1, t2, t3, so their order must follow
  // the placeholders in SQL.
  for (int i = 0; i < types.size(); ++i)
    p << qMakePair(QStringLiteral("t%1").arg(i + 1), QVariant(types[i]));
  if ((Buyer == bBuyer && KontrID > 0) || Buyer == bUnpaidBuyer)
    p << qMakePair(QStringLiteral("kontr"), QVariant(KontrID));
  return p;
}
