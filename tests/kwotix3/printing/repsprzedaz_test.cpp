// The sales summary's selection: its period, its statement on dokument and
// the buyer-country filter (run on stored documents with the documents
// table's tests).
#include "printing/repsprzedaz.h"

#include <gtest/gtest.h>

namespace {

// Hour and minute default to zero, so a call with three numbers means midnight. The cases depend
// on this, because the time is compared along with the date.
QDateTime At(int y, int m, int d, int h = 0, int min = 0)
{
  return QDateTime(QDate(y, m, d), QTime(h, min));
}

TEST(SalesPeriod, Bounds)
{
  struct Case
  {
    const char *What;
    TSalesPeriod Period;
    // Counted from zero: with Now in May 2026, 4 gives May 2026, while 10 gives November 2025, as
    // November 2026 is still ahead.
    int Month;
    QDateTime Now;
    std::optional<QDateTime> From;
    QDateTime To;
  } cases[] = {
      {"February of a leap year", TSalesPeriod::CurrentMonth, 0, At(2028, 2, 10, 9, 30),
       At(2028, 2, 1), At(2028, 2, 29)},
      {"February of another year", TSalesPeriod::CurrentMonth, 0, At(2026, 2, 10), At(2026, 2, 1),
       At(2026, 2, 28)},
      {"a month before the current one", TSalesPeriod::Month, 2, At(2026, 5, 3), At(2026, 3, 1),
       At(2026, 3, 31)},
      {"the current month chosen", TSalesPeriod::Month, 4, At(2026, 5, 3), At(2026, 5, 1),
       At(2026, 5, 31)},
      {"a month after the current one is last year's", TSalesPeriod::Month, 10, At(2026, 5, 3),
       At(2025, 11, 1), At(2025, 11, 30)},
      {"current year ends today at midnight", TSalesPeriod::CurrentYear, 0, At(2026, 5, 3, 14),
       At(2026, 1, 1), At(2026, 5, 3)},
      {"the pickers as they are", TSalesPeriod::UserSelect, 0, At(2026, 5, 3, 14),
       At(2026, 4, 2, 8), At(2026, 5, 3, 14)},
      {"all: open start, 1000 days ahead", TSalesPeriod::All, 0, At(2026, 5, 3, 14), std::nullopt,
       At(2029, 1, 27)},
  };
  for (const Case &c : cases) {
    // The pickers hold the same two times in every case. Only the UserSelect row expects them
    // back, so the other rows also show that their periods ignore the pickers.
    const TSalesPeriodRange r =
        SalesPeriodRange(c.Period, c.Month, At(2026, 4, 2, 8), At(2026, 5, 3, 14), c.Now);
    EXPECT_EQ(r.From, c.From) << c.What;
    // Apart from the pickers' own time, an end is the midnight that starts its last day. All
    // counts 1000 days from 3 May 2026 and drops the 14:00, which gives 27 January 2029 at 0:00.
    EXPECT_EQ(r.To, c.To) << c.What;
  }
}

TEST(SalesStatement, Conditions)
{
  const QDate today(2026, 5, 3);
  // With no kind chosen the condition is turned round, not left out: the exclusions are joined by
  // AND, so a document passes when its type is none of these.
  const QString noKind = QStringLiteral(
      "(dok_typ<>1 AND dok_typ<>3 AND dok_typ<>2 AND dok_typ<>40 AND dok_typ<>41 AND "
      "dok_typ<>42 AND dok_typ<>50 AND dok_typ<>60 AND dok_typ<>601 AND dok_typ<>602 AND "
      "dok_typ<>603 AND dok_typ<>604 AND dok_typ<>605 AND dok_typ<>606)");
  struct Case
  {
    const char *What;
    TSalesQueryOptions O;
    QString Sql;
    TDbParams Params;
  };
  const auto sel = [](QList<int> kinds, std::optional<QDateTime> from, QDateTime to) {
    TSalesQueryOptions o;
    o.Kinds = kinds;
    o.Period = {from, to};
    return o;
  };
  const QString p = QStringLiteral("select * from dokument where ");
  // The bounds are bound as dates without a time; a picker at 2 April 8:00 becomes plain 2 April.
  const QDate may1(2026, 5, 1), may31(2026, 5, 31);
  const TDbParams may{{"od", may1}, {"do", may31}};
  // The texts are compared whole, so the order of types and conditions counts too. Without a start
  // neither bound is written, even though the corrections case passes an end in 2029.
  std::vector<Case> cases = {
      {"no kind, a month", sel({}, At(2026, 5, 1), At(2026, 5, 31)),
       p + noKind + " AND (datawyst>=:od AND datawyst<=:do) order by datawyst", may},
      {"two kinds in list order", sel({7, 0}, At(2026, 5, 1), At(2026, 5, 31)),
       p + "(dok_typ=30 OR dok_typ=22 OR dok_typ=501 OR dok_typ=651 OR dok_typ=701 OR "
           "dok_typ=10 OR dok_typ=11) AND (datawyst>=:od AND datawyst<=:do) order by datawyst",
       may},
      {"corrections",
       sel({8}, std::nullopt, At(2029, 1, 27)),
       p + "(dok_typ=230 OR dok_typ=231 OR dok_typ=233 OR dok_typ=220 OR dok_typ=232 OR "
           "dok_typ=235 OR dok_typ=550 OR dok_typ=551 OR dok_typ=552) order by datawyst",
       {}},
      {"current year: today at midnight has no upper bound",
       sel({6}, At(2026, 1, 1), At(2026, 5, 3)),
       p + "(dok_typ=20) AND (datawyst>=:od) order by datawyst",
       {{"od", QDate(2026, 1, 1)}}},
      {"a picker ending today keeps its bound",
       sel({6}, At(2026, 4, 2, 8), At(2026, 5, 3, 14)),
       p + "(dok_typ=20) AND (datawyst>=:od AND datawyst<=:do) order by datawyst",
       {{"od", QDate(2026, 4, 2)}, {"do", today}}},
  };
  {
    Case c{
        "languages, unpaid, one contractor, by sale date",
        sel({6}, std::nullopt, {}),
        p + "(dok_typ=20) AND (jezyk=0 OR jezyk=4) AND ((pozdozapl <= -0.005 OR pozdozapl >= "
            "0.005) OR "
            "(pozdozapl_b <= -0.005 OR pozdozapl_b >= 0.005)) AND (kontr_id=17) order by datasprz",
        {}};
    c.O.Langs = {0, 4};
    // The limit is half a hundredth on both sides: 0.01 still due and an overpayment of -0.01 both
    // pass, 0.004 does not. Either of the two columns is enough.
    c.O.OnlyUnpaid = true;
    c.O.BySaleDate = true;
    c.O.KontrahentID = 17;
    cases.push_back(c);
  }
  for (const Case &c : cases) {
    const TSalesQuery q = BuildSalesStatement(c.O, today);
    EXPECT_EQ(q.Sql, c.Sql) << c.What;
    EXPECT_EQ(q.Params, c.Params) << c.What;
  }
}

TEST(SalesCountryFilter, BuyerAgainstSeller)
{
  struct Case
  {
    // As the cases have it, 0 lists everything, 1 the seller's own country, and 2 a known country
    // other than the seller's. 3 takes Poland or no country, whoever sells. 4 takes the other EU
    // countries, with Greece as GR or EL, and 5 those outside the EU, but not the seller's own.
    int Filter;
    const char *Buyer, *Seller;
    bool Listed;
  } cases[] = {
      {0, "", "PL", true},    {1, "PL", "PL", true},  {1, "DE", "PL", false},
      {2, "DE", "PL", true},  {2, "", "PL", false},   {2, "PL", "PL", false},
      {3, "", "PL", true},    {3, "PL", "DE", true},  {3, "DE", "PL", false},
      {4, "DE", "PL", true},  {4, "GR", "PL", true},  {4, "EL", "PL", true},
      {4, "PL", "PL", false}, {4, "US", "PL", false}, {4, "", "PL", false},
      {5, "US", "PL", true},  {5, "GR", "PL", false}, {5, "DE", "PL", false},
      {5, "", "PL", false},   {5, "CH", "CH", false},
  };
  for (const Case &c : cases)
    EXPECT_EQ(
        SalesCountryMatches(c.Filter, QString::fromLatin1(c.Buyer), QString::fromLatin1(c.Seller)),
        c.Listed)
        << c.Filter << ' ' << c.Buyer << ' ' << c.Seller;
}

// A document's remainder over its rates, by their gross; worked by hand.
TEST(SalesRemainderShare, PartsSumToTheAmount)
{
  auto C = [](const char *t) { return Currency::Parse(QString::fromLatin1(t)); };
  struct Case
  {
    const char *Amount;
    // Rounded parts may miss the amount, and the first of equal weights takes the difference.
    // 10.00 by three equal weights is 3.33 each, 9.99 together, so the first becomes 3.34. 0.01 by
    // two is half a cent each, rounded up to 0.02 together, so the first falls to 0. Weights that
    // are all zero leave the whole amount on the first part.
    QList<const char *> Weights, Parts;
  } cases[] = {
      {"100.00", {"123.00", "54.00"}, {"69.49", "30.51"}},
      {"10.00", {"1", "1", "1"}, {"3.34", "3.33", "3.33"}},
      {"10.00", {"1", "5", "1"}, {"1.43", "7.14", "1.43"}},
      {"0.01", {"1", "1"}, {"0", "0.01"}},
      {"-10.00", {"-1.00", "-2.00"}, {"-3.33", "-6.67"}},
      {"5.00", {"0", "0"}, {"5.00", "0"}},
      {"0", {"10", "20"}, {"0", "0"}},
      {"7.00", {"33.00"}, {"7.00"}},
  };
  for (const Case &c : cases) {
    QList<Currency> w, expected;
    for (const char *x : c.Weights)
      w << C(x);
    for (const char *x : c.Parts)
      expected << C(x);
    EXPECT_EQ(ShareByWeights(C(c.Amount), w), expected) << c.Amount << " by " << c.Weights.size();
  }
}

} // namespace
