/*
 * Seeds a small fixed set of documents and compares what the list filter selects with lists worked
 * out by hand. SeedDocuments issues each entry of SeedDocs through the store and returns a map
 * from label to database id. ExpectFilterCases then runs each filter case as a real query and
 * turns the ids found back into labels, so order is compared as well as content. Seeding has to
 * come first, on the same connection, and changing a seed entry can change the expected labels of
 * many cases.
 */
#pragma once

// Stored documents for the documents-table tests, the same on SQLite and
// MariaDB: each issued through TDokStore::AddDok with a number typed by hand.

#include "core/appdatamodule.h"
#include "core/settings.h"
#include "documents/doksprzedazy.h"
#include "documents/doktypes.h"
#include "docwindows/doklistfilter.h"
#include "docwindows/dokloader.h"
#include "docwindows/dokstore.h"
#include "platform/dbquery.h"

#include <QMap>

#include <gtest/gtest.h>

namespace doklisttest {

struct TSeedDoc
{
  // Expected lists name documents by label because the database id is known only after storing.
  // Labels must be unique: they are the keys of the map SeedDocuments returns, and a repeated one
  // would overwrite an entry.
  int Label;
  int DokTyp;
  const char *Numer;
  QDate DataWyst;
  int KontrId;
  bool Paid;
};

// Label -> what the document is. Gross 123.00 each.
inline const QList<TSeedDoc> &SeedDocs()
{
  // Several dates sit on period edges on purpose of the cases below: 7 on the last day of
  // September and 6 on 1 October, so the previous quarter seen from February must take 6 and drop
  // 7; 5 falls on 31 December and 11 on 28 February. Document 8 has KontrId -1, meaning no buyer.
  static const QList<TSeedDoc> docs = {
      {1, 501, "FV/1/26", {2026, 1, 15}, 1, false},  {2, 501, "FV/2/26", {2026, 2, 3}, 2, true},
      {3, 601, "PF/1/26", {2026, 2, 5}, 1, false},   {4, 651, "ZAL/1/25", {2025, 11, 20}, 1, true},
      {5, 551, "KOR/1/25", {2025, 12, 31}, 2, true}, {6, 30, "F/9/25", {2025, 10, 1}, 2, true},
      {7, 10, "PAR/1/25", {2025, 9, 30}, 3, true},   {8, 501, "FV/3/26", {2026, 3, 2}, -1, false},
      {9, 50, "NK/1/26", {2026, 3, 10}, 1, true},    {10, 606, "PF/2/24", {2024, 6, 1}, 2, true},
      {11, 501, "FV/4/26", {2026, 2, 28}, 2, true}};
  return docs;
}

// One document of a kind, filled and issued; its id.
inline int IssueDocument(TDokStore &Store, const TSeedDoc &s)
{
  TDokLoader l;
  l.DokFactory = [](int32_t typ) { return CreateDokOfClass(*DokTypeClass(typ)); };
  auto blank = CreateDokOfClass(*DokTypeClass(s.DokTyp));
  blank->Clear();
  // The loader is fed a blank document of the right type, saved and compressed behind the short
  // prolog, so it builds its own copy through DokFactory. That copy, not blank, is filled in and
  // stored.
  l.OpenFromStream(
      TDokLoader::ZlibCompress(TDokLoader::ShortProlog() + blank->SaveToString().toUtf8()));
  auto *d = dynamic_cast<TDokSprzedazy *>(l.Dok());
  EXPECT_NE(d, nullptr) << s.DokTyp;
  if (!d)
    return -1;
  d->NewGUID();
  d->SetManualNum(true);
  d->SetNumer(QString::fromUtf8(s.Numer));
  d->SetNum_num(s.Label);
  d->SetDataWyst(s.DataWyst);
  d->SetDataSprz(s.DataWyst);
  d->SetTerminPlatnosci(s.DataWyst.addDays(14));
  d->SetFormaPl(1, "Przelew");
  d->Nabywca().SetID(s.KontrId);
  // One unit at net 100 with the rate 0.2300 gives the gross 123.00.
  d->Towary().NewTowar("U1", "Usługa", "", "", "szt.", "", "", -1, 1, Currency::FromInt(100), false,
                       true, 0, Currency::FromParts(0, 2300), {}, -1, {}, "", "", QDate(), {},
                       false);
  d->SetZaplaconoCalosc(s.Paid);
  Store.AddDok(l);
  return d->ID();
}

// Every seed document stored; label -> dok_id.
inline QMap<int, int> SeedDocuments(TDbConnection &C, TAppDataModule *App)
{
  TDokStore store(C, App);
  // The buyers keep the ids given; nothing is added to the dictionaries.
  TSettings *ps = ProgramSettings();
  // This alters the installed settings object itself, so the flags stay off after seeding for as
  // long as that object is in use.
  if (ps)
    ps->AutoAddKontrahent = ps->AutoAddTowar = ps->AutoAddOther = false;
  QMap<int, int> ids;
  for (const TSeedDoc &s : SeedDocs())
    ids.insert(s.Label, IssueDocument(store, s));
  return ids;
}

struct TFilterCase
{
  const char *What;
  QDate Today;
  // Sort is a position among the list's orders. The expected labels show 0 following the issue
  // date, 2 the numeric type and then the date, and 7 the order of seeding. KontrID matters to the
  // cases that filter by buyer; -1 means none is chosen.
  int Kind, Buyer, Period, Year, Sort, KontrID;
  QList<int> Labels; // expected, in the list's order
};

// Worked out by hand from SeedDocs.
inline const QList<TFilterCase> &FilterCases()
{
  using F = TDokListFilter;
  static const QDate feb10(2026, 2, 10);
  // Today is 10 February in the first case, yet 8, 9 and 11, dated later, are expected: with pAll
  // and year 0 the list has no upper date limit, although ComputeRange sets End to Today. Kinds
  // may overlap: 4 and 5 count both as invoices and as advances.
  static const QList<TFilterCase> cases = {
      {"everything by type, then issue date",
       feb10,
       F::kAll,
       F::bAll,
       F::pAll,
       0,
       2,
       -1,
       {7, 6, 9, 1, 2, 11, 8, 5, 3, 10, 4}},
      {"invoices leave out 601..606",
       feb10,
       F::kInvoices,
       F::bAll,
       F::pAll,
       0,
       7,
       -1,
       {1, 2, 4, 5, 6, 8, 11}},
      {"advances are 651..656 and 551", feb10, F::kAdvances, F::bAll, F::pAll, 0, 7, -1, {4, 5}},
      {"pro forma", feb10, F::kProForma, F::bAll, F::pAll, 0, 7, -1, {3, 10}},
      {"the other kinds", feb10, F::kOther, F::bAll, F::pAll, 0, 7, -1, {7, 9}},
      {"unpaid", feb10, F::kAll, F::bUnpaid, F::pAll, 0, 7, -1, {1, 3, 8}},
      {"unpaid of buyer 1", feb10, F::kAll, F::bUnpaidBuyer, F::pAll, 0, 7, 1, {1, 3}},
      {"unpaid without a buyer lists kontr_id -1",
       feb10,
       F::kAll,
       F::bUnpaidBuyer,
       F::pAll,
       0,
       7,
       -1,
       {8}},
      {"all of buyer 2", feb10, F::kAll, F::bBuyer, F::pAll, 0, 0, 2, {10, 6, 5, 2, 11}},
      {"all buyers without a buyer lists all",
       feb10,
       F::kAll,
       F::bBuyer,
       F::pAll,
       0,
       7,
       -1,
       {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}},
      {"previous quarter on 2026-02-10",
       feb10,
       F::kAll,
       F::bAll,
       F::pPrevQuarter,
       0,
       0,
       -1,
       {6, 4, 5}},
      {"previous month in January", {2026, 1, 5}, F::kAll, F::bAll, F::pPrevMonth, 0, 0, -1, {5}},
      {"last 30 days on 31 March from 28 February",
       {2026, 3, 31},
       F::kAll,
       F::bAll,
       F::pLast30,
       0,
       0,
       -1,
       {11, 8, 9}},
      {"this month", {2026, 3, 31}, F::kAll, F::bAll, F::pThisMonth, 0, 0, -1, {8, 9}},
      {"year 2025", feb10, F::kAll, F::bAll, F::pAll, 2, 0, -1, {7, 6, 4, 5}},
      {"unpaid invoices by buyer", feb10, F::kInvoices, F::bUnpaid, F::pAll, 0, 6, -1, {8, 1}},
  };
  return cases;
}

// The list's ids for one case, in the list's order.
inline QList<int> ListedLabels(TDbConnection &C, const TFilterCase &c, const QMap<int, int> &Ids)
{
  TDokListFilter f;
  f.Today = c.Today;
  f.Kind = c.Kind;
  f.Buyer = c.Buyer;
  f.Period = c.Period;
  f.Year = c.Year;
  f.Sort = c.Sort;
  f.KontrID = c.KontrID;
  // The fields are set directly here, so the range has to be computed before SQL and Params are
  // read.
  f.ComputeRange();
  // Dates must not appear in the text as ODBC {d ...} literals; values go in through the bound
  // parameters below.
  EXPECT_FALSE(f.SQL().contains("{d")) << c.What;
  TDbQuery q(&C);
  q.SetSQL(f.SQL());
  for (const auto &[n, v] : f.Params())
    q.Bind(n, v);
  q.Open();
  QList<int> labels;
  for (; !q.Eof(); q.Next())
    labels << Ids.key(int(q.AsInteger(q.FieldIndex("dok_id"))), -1);
  return labels;
}

inline void ExpectFilterCases(TDbConnection &C, const QMap<int, int> &Ids)
{
  for (const TFilterCase &c : FilterCases())
    EXPECT_EQ(ListedLabels(C, c, Ids), c.Labels) << c.What;
}

} // namespace doklisttest
