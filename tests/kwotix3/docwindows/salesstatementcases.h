/*
 * Builds the summary's SQL for a range of options, runs it on seeded documents and compares which
 * rows come back and in what order. SeedDocuments maps its labels to the ids stored, and each row
 * found is mapped back, so the expected lists do not depend on the ids a database hands out. A
 * fixed "today" goes into BuildSalesStatement.
 */
#pragma once

// The sales summary's statement run on the documents-table seed, the same on
// SQLite and MariaDB.

#include "kwotix3/docwindows/doklistfixture.h"
#include "printing/repsprzedaz.h"

namespace salestest {

inline void ExpectSalesStatementCases(TDbConnection &C, TAppDataModule *App)
{
  auto At = [](int y, int m, int d) { return QDateTime(QDate(y, m, d), QTime(0, 0)); };

  const QMap<int, int> ids = doklisttest::SeedDocuments(C, App);
  ASSERT_FALSE(ids.values().contains(-1));
  struct Case
  {
    const char *What;
    TSalesQueryOptions O;
    QList<int> Labels; // seed labels in date order, worked from the seed list
  };
  const QDate today(2026, 2, 10);
  auto opt = [](QList<int> kinds, std::optional<QDateTime> from, QDateTime to) {
    TSalesQueryOptions o;
    o.Kinds = kinds;
    o.Period = {from, to};
    return o;
  };
  // 1000 days after today, so late enough to leave the period open at its end.
  const QDateTime end = At(2028, 11, 6);
  std::vector<Case> cases = {
      {"no kind: no pro forma, note or estimate",
       opt({}, std::nullopt, end),
       {7, 6, 4, 5, 1, 2, 11, 8}},
      {"invoices", opt({0}, std::nullopt, end), {6, 4, 1, 2, 11, 8}},
      {"receipts and corrections", opt({8, 7}, std::nullopt, end), {7, 5}},
      {"February", opt({}, At(2026, 2, 1), At(2026, 2, 28)), {2, 11}},
      {"this year up to today", opt({}, At(2026, 1, 1), At(2026, 2, 10)), {1, 2, 11, 8}},
  };
  {
    // Options that opt does not take are set on a finished case before it joins the list.
    Case c{"unpaid", opt({}, std::nullopt, end), {1, 8}};
    c.O.OnlyUnpaid = true;
    cases.push_back(c);
    Case k{"one contractor", opt({}, std::nullopt, end), {6, 5, 2, 11}};
    k.O.KontrahentID = 2;
    cases.push_back(k);
    Case l{"a language nobody used", opt({}, std::nullopt, end), {}};
    l.O.Langs = {3};
    cases.push_back(l);
  }
  for (const Case &c : cases) {
    const TSalesQuery s = BuildSalesStatement(c.O, today);
    TDbQuery q(&C);
    q.SetSQL(s.Sql);
    for (const auto &[n, v] : s.Params)
      q.Bind(n, v);
    q.Open();
    QList<int> labels;
    // A row that is not from the seed becomes -1 and fails the comparison.
    for (; !q.Eof(); q.Next())
      labels << ids.key(int(q.AsInteger(q.FieldIndex("dok_id"))), -1);
    EXPECT_EQ(labels, c.Labels) << c.What;
  }
}

} // namespace salestest
