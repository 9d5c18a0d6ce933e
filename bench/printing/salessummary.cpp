// Prepares the sales summary over stored invoices on SQLite, against its
// floor: the same statement read with every row's document opened from its
// stored body. Prints both times and their ratio, by wall time and by the
// thread's CPU time. One run.
//   bench_printing_salessummary [documents] [folder]

#include "core/anydacmodule.h"
#include "core/appdatamodule.h"
#include "core/dbsettingsmanager.h"
#include "core/settings.h"
#include "documents/doksprzedazy.h"
#include "documents/doktypes.h"
#include "documents/langtexts.h"
#include "docwindows/dokloader.h"
#include "docwindows/dokstore.h"
#include "masterdata/walutytable.h"
#include "platform/dbconnection.h"
#include "platform/dbdataset.h"
#include "printing/reportcommon.h"
#include "printing/repsprzedaz.h"

#include "support/benchdb.h"
#include "support/stopwatch.h"

#include <QDir>
#include <QGuiApplication>
#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>

namespace {

// Prices, tax rates and the exchange rate are all given as decimal text, so none of them passes
// through a double on the way to Currency.
Currency M(const char *t)
{
  return Currency::Parse(QString::fromLatin1(t));
}

double Ms(qint64 ns)
{
  return double(ns) / 1e6;
}

} // namespace

int main(int argc, char **argv)
{
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication app(argc, argv);
  const int count = argc > 1 ? std::max(1, std::atoi(argv[1])) : 20000;
  // An empty second argument makes the home in the system's temporary folder. The database is
  // private to this run and starts without the program's own data.
  TBenchDb bench(QStringLiteral("sales"), argc > 2 ? QString::fromLocal8Bit(argv[2]) : QString(),
                 [](TAppDataModule &d) { d.DokTypeNameOf = [](int t) { return DokTypeName(t); }; });
  TAppDataModule &data = *bench.Data;
  TDbConnection &c = bench.C();
  SetAppDataModule(&data);
  TSettings programSettings(TSettings::DefaultsOnly);
  SetProgramSettings(&programSettings);
  SetLangTexts(0);
  data.OpenStaticDatasets();
  OpenSharedWalutyTable(c);

  // Invoices of one year: most in PLN at two rates, every fifth in EUR.
  TDokLoader l;
  l.DokFactory = [](int32_t t) { return CreateDokOfClass(*DokTypeClass(t)); };
  {
    // A blank 501 is saved, compressed and opened again through the loader, so the loader holds a
    // document of its own. SaveToBlob later writes that same document in its stored form.
    auto blank = CreateDokOfClass(*DokTypeClass(501));
    blank->Clear();
    l.OpenFromStream(
        TDokLoader::ZlibCompress(TDokLoader::ShortProlog() + blank->SaveToString().toUtf8()));
  }
  // This points at the loader's document, so a change made through d is what the next SaveToBlob
  // stores. The cast gives null if the loader holds another class.
  auto *d = dynamic_cast<TDokSprzedazy *>(l.Dok());
  if (!d)
    Fail("no invoice");
  d->Sprzedawca().SetName(QStringLiteral("Nasza Firma"));
  d->Sprzedawca().SetCountryCode(QStringLiteral("PL"));
  d->Nabywca().SetName(QStringLiteral("Nabywca sp. z o.o."));
  d->Nabywca().SetAddress(QStringLiteral("ul. Długa 1, 00-001 Warszawa"));
  d->Nabywca().SetNIP(QStringLiteral("5210000000"));
  d->Nabywca().SetCountryCode(QStringLiteral("PL"));
  d->SetFormaPl(1, QStringLiteral("Przelew"));
  // Two lines, taxed at 23% and 8%, are shared by all the invoices. The loop below changes just
  // the identity, dates, currency and rate.
  for (const auto &[cena, stawka] : {std::pair{"100.00", "0.23"}, std::pair{"40.00", "0.08"}})
    d->Towary().NewTowar("U1", "Usługa", "", "", "szt.", "", "", -1, 3, M(cena), false, true, 0,
                         M(stawka), {}, -1, {}, "", "", QDate(), {}, false);
  const QDate first(2026, 1, 1);
  // One transaction spans all the inserts. Without it SQLite would commit after each statement,
  // which is far slower for thousands of rows.
  c.StartTransaction();
  for (int i = 0; i < count; ++i) {
    const bool eur = i % 5 == 0;
    // The offset runs from 0 to 359, so the days lie between 1 January and 26 December 2026. They
    // must stay in that year, or the report's period would miss rows and the final count check
    // would fail.
    const QDate day = first.addDays(i % 360);
    // The one document is reused, so each round gives it a new GUID, id and number. The id i + 1
    // also ties the dokument row to its dokblob row.
    d->NewGUID();
    d->SetIDHard(i + 1);
    d->SetNumer(QStringLiteral("FV %1/2026").arg(i + 1));
    d->SetDataWyst(day);
    d->SetDataSprz(day);
    d->SetWaluta(eur ? QStringLiteral("EUR") : QStringLiteral("PLN"));
    d->SetKurs(eur ? M("4.2500") : Currency());
    // Taken after the currency and rate are set, so it belongs to this round's invoice.
    const Currency gross = d->ObrotBrutto(StawkaWszystkie);
    // Here :d fills both dates and :z both dozaplaty and pozdozapl. The month key is year * 100 +
    // month, so March 2026 gives 202603.
    c.ExecSQL(QStringLiteral("insert into dokument (dok_id, dok_typ, numer, num_rok_mies, "
                             "datasprz, datawyst, kontr_id, waluta, jezyk, dozaplaty, pozdozapl, "
                             "pozdozapl_b, guid) values (:i, 501, :n, :rm, :d, :d, 1, :w, 0, :z, "
                             ":z, 0, :g)"),
              {{QStringLiteral("i"), i + 1},
               {QStringLiteral("n"), d->Numer()},
               {QStringLiteral("rm"), day.year() * 100 + day.month()},
               {QStringLiteral("d"), day},
               {QStringLiteral("w"), d->Waluta()},
               {QStringLiteral("z"), double(gross.ToDouble())},
               {QStringLiteral("g"), d->GUID()}});
    // Saved after all the setters, so the stored body agrees with the row inserted above.
    c.ExecSQL(QStringLiteral("insert into dokblob (dok_id, fileblob) values (:i, :b)"),
              {{QStringLiteral("i"), i + 1}, {QStringLiteral("b"), l.SaveToBlob(false)}});
  }
  c.Commit();

  // "Bieżący rok", every kind and language selected.
  TSalesQueryOptions o;
  for (int k = 0; k < SalesDokKinds().size(); ++k)
    o.Kinds << k;
  for (int k = 0; k < SalesLangs().size(); ++k)
    o.Langs << k;
  // A fixed moment instead of the clock keeps the selected year at 2026 whenever the benchmark
  // runs.
  const QDateTime now(QDate(2026, 12, 31), QTime(12, 0));
  o.Period = SalesPeriodRange(TSalesPeriod::CurrentYear, 0, now, now, now);
  // Both sides run this one statement with the same parameters, so they read the same rows.
  const TSalesQuery q = BuildSalesStatement(o, now.date());

  TDokStore store(c, &data);
  TStopwatch sw;

  // The floor: the statement read, every document opened.
  sw.Start();
  TDbDataset floorQuery(QStringLiteral("floor"));
  floorQuery.Connection = &c;
  floorQuery.SQL = q.Sql;
  floorQuery.Params = q.Params;
  floorQuery.Open();
  floorQuery.FetchAll();
  int opened = 0;
  // Just the documents that open are counted, so a body that fails to load shows up in the check
  // further down.
  for (floorQuery.First(); !floorQuery.Eof(); floorQuery.Next())
    if (store.OpenDokToMemory(floorQuery.Field(QStringLiteral("dok_id")).toInt()))
      ++opened;
  const TSpan floor = sw.Stop();

  // The report as the dialog prepares it.
  TReportCommon report;
  report.Query = &data.qDokument;
  // The report opens documents through the same store as the floor. The lambda holds a reference,
  // so the store is declared first and outlives the report.
  report.OpenDok = [&store](int id) { return store.OpenDokToMemory(id); };
  sw.Start();
  // The data module's shared dataset is closed before it gets a new statement. Fetching everything
  // and returning to the first row are timed here as well, as the fetch is in the floor.
  data.qDokument.Close();
  data.qDokument.SQL = q.Sql;
  data.qDokument.Params = q.Params;
  data.qDokument.Open();
  data.qDokument.FetchAll();
  data.qDokument.First();
  // These variables live outside the report object and are set before PrepareReport. The row count
  // is taken after FetchAll, when all rows are in, and From is dereferenced, so the period must
  // have a start.
  ReportKind = 2;
  ReportFromDate = o.Period.From->date();
  ReportToDate = o.Period.To.date();
  ReportRowCount = data.qDokument.RecordCount();
  report.PrepareReport();
  const TSpan prepared = sw.Stop();
  // The report, the floor and the inserted rows must agree in number; otherwise the ratio would
  // compare different amounts of work, and the run ends with exit code 1.
  if (report.IleDok != opened || opened != count)
    Fail("the row counts differ",
         QStringLiteral("%1/%2/%3").arg(report.IleDok).arg(opened).arg(count));

  std::printf("documents: %d, pages: %d\n", count, report.vrReport1->Pages().Count());
  std::printf("report: %.1f ms wall, %.1f ms CPU\n", Ms(prepared.Wall), Ms(prepared.Cpu));
  std::printf("floor:  %.1f ms wall, %.1f ms CPU\n", Ms(floor.Wall), Ms(floor.Cpu));
  // The stopwatch uses its default clock, so the CPU figures cover this thread alone; work done on
  // other threads shows in the wall time at most.
  std::printf("ratio:  %.2f wall, %.2f CPU (goal: at most 1.5)\n",
              double(prepared.Wall) / double(floor.Wall), double(prepared.Cpu) / double(floor.Cpu));
  // The tables are closed while the connection still exists; bench takes the modules down when
  // main returns.
  CloseSharedWalutyTable();
  data.CloseStaticDatasets();
  return 0;
}
