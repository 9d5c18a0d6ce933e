// Stores settlements (701) of as many advances (651) with TDokStore::AddDok,
// spread over 50 buyers, then times the advances chooser's filter as the
// documents table applies it: the advances already settled (from the
// settled-advances table) and the list of advances left, for every buyer and
// for one. For comparison it also times what answering the same from the
// settlements' bodies costs (each one loaded). Median of 9 runs each.
//   bench_docwindows_settledfilter [settlements] [folder]

#include "core/settings.h"
#include "documents/dokksefbase.h"
#include "documents/doktypes.h"
#include "documents/langtexts.h"
#include "docwindows/dokderive.h"
#include "docwindows/doklistfilter.h"
#include "docwindows/dokstore.h"
#include "platform/dbquery.h"
#include "support/benchdb.h"
#include "support/stopwatch.h"

#include <QCoreApplication>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

constexpr int KBuyers = 50;

double Ms(qint64 ns)
{
  return double(ns) / 1e6;
}

// One stored document of a type for a buyer: one line of 1 000.00 at 23 %.
int Issue(TDokStore &store, int32_t typ, int n, int buyer, const TDokument *from)
{
  TDokLoader l;
  l.DokFactory = [](int32_t t) { return CreateDokOfClass(*DokTypeClass(t)); };
  auto blank = CreateDokOfClass(*DokTypeClass(typ));
  blank->Clear();
  l.OpenFromStream(
      TDokLoader::ZlibCompress(TDokLoader::ShortProlog() + blank->SaveToString().toUtf8()));
  auto *d = dynamic_cast<TDokKSeFBase *>(l.Dok());
  if (from) {
    d->Towary().Clear();
    d->Assign(*from);
  } else {
    d->Towary().NewTowar("U1", "Usługa", "", "", "szt.", "", "", -1, 1, Currency::FromInt(1000),
                         false, true, 0, Currency::FromParts(0, 2300), {}, -1, {}, "", "", QDate(),
                         {}, false);
    d->SetWielkoscZaliczki(Currency::FromInt(300));
  }
  d->NewGUID();
  d->SetManualNum(true);
  d->SetNumer(QStringLiteral("%1 %2/2026").arg(typ == 651 ? u"FZ" : u"FR").arg(n));
  d->SetDataWyst(QDate(2026, 1, 1).addDays(n % 300));
  d->SetFormaPl(1, QStringLiteral("Przelew"));
  d->Nabywca().SetName(QStringLiteral("Nabywca %1").arg(buyer));
  d->Nabywca().SetID(buyer);
  store.AddDok(l);
  return d->ID();
}

template <class F> TSpan Median(F &&f)
{
  std::vector<TSpan> runs;
  for (int i = 0; i < 9; ++i) {
    TStopwatch w;
    w.Start();
    f();
    runs.push_back(w.Stop());
  }
  std::sort(runs.begin(), runs.end(),
            [](const TSpan &a, const TSpan &b) { return a.Wall < b.Wall; });
  return runs[runs.size() / 2];
}

// The chooser's list: advances of the buyer (every buyer for 0) that no
// stored settlement deducts; the rows it shows.
int Chooser(TDbConnection &c, int buyer)
{
  TDokListFilter f;
  f.Kind = TDokListFilter::kAdvances;
  f.Buyer = buyer > 0 ? TDokListFilter::bBuyer : TDokListFilter::bAll;
  f.KontrID = buyer;
  f.ExceptIds = dokderive::SettledZaliczkaIds(c, buyer);
  TDbQuery q(&c);
  q.SetSQL(f.SQL());
  for (const auto &[n, v] : f.Params())
    q.Bind(n, v);
  int rows = 0;
  for (q.Open(); !q.Eof(); q.Next())
    ++rows;
  q.Close();
  return rows;
}

} // namespace

int main(int argc, char **argv)
{
  QCoreApplication app(argc, argv);
  const int count = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5000;
  TBenchDb bench(QStringLiteral("settledfilter"),
                 argc > 2 ? QString::fromLocal8Bit(argv[2]) : QString());
  SetLangTexts(0);
  TSettings settings(TSettings::DefaultsOnly);
  settings.AutoAddKontrahent = settings.AutoAddTowar = settings.AutoAddOther = false;
  SetProgramSettings(&settings);
  TDokStore store(bench.C(), bench.Data.get());

  TStopwatch seeding;
  seeding.Start();
  std::vector<int> settlements;
  for (int i = 1; i <= count; ++i) {
    const int buyer = 1 + i % KBuyers;
    const int zal = Issue(store, 651, i, buyer, nullptr);
    TDokStore opened(bench.C(), bench.Data.get());
    settlements.push_back(Issue(store, 701, i, buyer, opened.OpenDokToMemory(zal)));
  }
  // A tenth of the advances not settled yet: the chooser offers them.
  for (int i = count + 1; i <= count + count / 10; ++i)
    Issue(store, 651, i, 1 + i % KBuyers, nullptr);
  const TSpan seeded = seeding.Stop();

  int allRows = 0, oneRows = 0;
  const TSpan all = Median([&] { allRows = Chooser(bench.C(), 0); });
  const TSpan one = Median([&] { oneRows = Chooser(bench.C(), 1); });
  int settledCount = 0;
  const TSpan ids =
      Median([&] { settledCount = int(dokderive::SettledZaliczkaIds(bench.C(), 0).size()); });
  // What it cost before: every settlement body read to learn what it deducts.
  TStopwatch bodies;
  bodies.Start();
  int entries = 0;
  for (int id : settlements) {
    TDokStore s(bench.C(), bench.Data.get());
    if (const auto *r = dynamic_cast<const TDokKSeFBase *>(s.OpenDokToMemory(id)))
      entries += r->FakturyZaliczkowe().Count();
  }
  const TSpan read = bodies.Stop();

  std::printf("settlements: %d over %d buyers (stored in %.1f s)\n", count, KBuyers,
              Ms(seeded.Wall) / 1000);
  std::printf("chooser, every buyer: %.1f ms wall, %.1f ms CPU (%d advances offered)\n",
              Ms(all.Wall), Ms(all.Cpu), allRows);
  std::printf("chooser, one buyer: %.1f ms wall, %.1f ms CPU (%d advances offered)\n", Ms(one.Wall),
              Ms(one.Cpu), oneRows);
  std::printf("of which the settled advances, every buyer: %.1f ms wall (%d)\n", Ms(ids.Wall),
              settledCount);
  std::printf("goal: under 50 ms\n");
  std::printf("every settlement body loaded instead: %.1f ms wall (%d entries)\n", Ms(read.Wall),
              entries);
  SetProgramSettings(nullptr);
  return 0;
}
