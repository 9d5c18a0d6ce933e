// The KSeF invoice table on SQLite, one run:
//  1. 1 000 pages of 100 invoice records stored through StoreKsefInvoicesMetadata
//     against the same rows through bare parameterised inserts, one transaction
//     a page (goal: at most 1.5 times);
//  2. the invoice browser over 10 000 and 100 000 rows: its first screen's read
//     at the start, at the end and around a row against a bare read of one
//     screen's rows (goal: at most 2 times), flat from one size to the other
//     (goal: at most 1.5 times); the window shown and painted, for reference.
//   bench_einvoice_ksef_invoices [pages] [rows]

#include "core/anydacmodule.h"
#include "core/appdatamodule.h"
#include "core/datetimeconv.h"
#include "core/dbsettingsmanager.h"
#include "einvoice/ksefclient.h"
#include "einvoice/ksefinvoicesmetadata.h"
#include "einvoice/ui/frmksefinvoices.h"
#include "platform/dbquery.h"

#include "support/benchdb.h"
#include "support/stopwatch.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTableView>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

TInvoicesMetadataInfo Page(int p, int size, const QDate &issued)
{
  TInvoicesMetadataInfo page;
  page.SubjectType = QStringLiteral("Subject1");
  const double at = kwdt::FromQDateTime(QDateTime(issued, QTime(10, 0)));
  for (int i = 0; i < size; ++i) {
    TInvoiceMetadata m;
    const int n = p * size + i;
    m.AcquisitionDate = m.InvoicingDate = m.PermanentStorageDate = at;
    m.BuyerIdentifierType = QStringLiteral("Nip");
    m.BuyerIdentifierValue = QStringLiteral("1111111111");
    m.BuyerName = QStringLiteral("Nabywca %1").arg(n % 500);
    m.Currency = QStringLiteral("PLN");
    m.FormCodeSchemaVersion = QStringLiteral("1-0E");
    m.FormCodeSystemCode = QStringLiteral("FA (3)");
    m.FormCodeValue = QStringLiteral("FA");
    m.GrossAmount = 123.45 + n;
    m.NetAmount = 100.37 + n;
    m.VatAmount = 23.08;
    m.InvoiceHash = QStringLiteral("aA==");
    m.InvoiceNumber = QStringLiteral("FV/%1/2026").arg(n);
    m.InvoiceType = QStringLiteral("VAT");
    m.InvoicingMode = QStringLiteral("Online");
    m.IssueDate = kwdt::FromQDate(issued);
    m.KsefNumber = QStringLiteral("5265877635-20260301-%1-26").arg(n, 12, 16, QLatin1Char('0'));
    m.SellerName = QStringLiteral("Sprzedawca");
    m.SellerNip = QStringLiteral("2222222222");
    page.Invoices.append(m);
  }
  return page;
}

void BareStore(TDbConnection &c, TDbQuery &q, const TInvoicesMetadataInfo &page)
{
  c.StartTransaction();
  for (const TInvoiceMetadata &m : page.Invoices) {
    q.Bind(QStringLiteral("a"), kwdt::ToQDateTime(m.AcquisitionDate))
        .Bind(QStringLiteral("bt"), m.BuyerIdentifierType)
        .Bind(QStringLiteral("bv"), m.BuyerIdentifierValue)
        .Bind(QStringLiteral("bn"), m.BuyerName)
        .Bind(QStringLiteral("cu"), m.Currency)
        .Bind(QStringLiteral("fv"), m.FormCodeSchemaVersion)
        .Bind(QStringLiteral("fs"), m.FormCodeSystemCode)
        .Bind(QStringLiteral("fc"), m.FormCodeValue)
        .Bind(QStringLiteral("g"), m.GrossAmount)
        .Bind(QStringLiteral("ha"), m.HasAttachment)
        .Bind(QStringLiteral("h"), m.InvoiceHash)
        .Bind(QStringLiteral("n"), m.InvoiceNumber)
        .Bind(QStringLiteral("t"), m.InvoiceType)
        .Bind(QStringLiteral("id"), kwdt::ToQDateTime(m.InvoicingDate))
        .Bind(QStringLiteral("im"), m.InvoicingMode)
        .Bind(QStringLiteral("si"), m.IsSelfInvoicing)
        .Bind(QStringLiteral("is"), kwdt::ToQDate(m.IssueDate))
        .Bind(QStringLiteral("k"), m.KsefNumber)
        .Bind(QStringLiteral("ne"), m.NetAmount)
        .Bind(QStringLiteral("ps"), kwdt::ToQDateTime(m.PermanentStorageDate))
        .Bind(QStringLiteral("sn"), m.SellerName)
        .Bind(QStringLiteral("sp"), m.SellerNip)
        .Bind(QStringLiteral("v"), m.VatAmount)
        .Bind(QStringLiteral("st"), page.SubjectType);
    q.Execute();
  }
  c.Commit();
}

} // namespace

int main(int argc, char **argv)
{
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
    qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication qapp(argc, argv);
  const int pages = argc > 1 ? std::max(1, std::atoi(argv[1])) : 1000;
  const int rows = argc > 2 ? std::max(1, std::atoi(argv[2])) : 100000;
  TBenchDb bench(QStringLiteral("ksef-invoices"));
  TAppDataModule &data = *bench.Data;
  TDbConnection &c = bench.C();

  const QDate today = QDate::currentDate();
  // Inside the period the browser opens on.
  const auto [from, to] = TfrmKsefInvoices::PeriodRange(today.day() <= 5 ? 4 : 3, 0, today);
  QList<TInvoicesMetadataInfo> all;
  for (int p = 0; p < pages; ++p)
    all.append(Page(p, 100, to));

  TDbQuery bare(&c);
  bare.SetSQL(QStringLiteral(
      "INSERT INTO ksef_invoices (acquisition_date, buyer_identifier_type, "
      "buyer_identifier_value, buyer_name, currency, form_code_schema_version, "
      "form_code_system_code, form_code_value, gross_amount, has_attachment, invoice_hash, "
      "invoice_number, invoice_type, invoicing_date, invoicing_mode, is_self_invoicing, "
      "issue_date, ksef_number, net_amount, permanent_storage_date, seller_name, seller_nip, "
      "vat_amount, subject_type) VALUES (:a, :bt, :bv, :bn, :cu, :fv, :fs, :fc, :g, :ha, :h, :n, "
      ":t, :id, :im, :si, :is, :k, :ne, :ps, :sn, :sp, :v, :st)"));
  TDbQuery q(&c);
  // Each side into an empty table, in both orders.
  auto empty = [&c] {
    c.ExecSQL(QStringLiteral("delete from ksef_invoices"));
    c.ExecSQL(QStringLiteral("vacuum"));
  };
  QElapsedTimer t;
  double ours = 0, base = 0;
  for (int round = 0; round < 2; ++round) {
    for (int side = 0; side < 2; ++side) {
      empty();
      t.restart();
      if ((side + round) % 2 == 0)
        for (const TInvoicesMetadataInfo &p : all)
          StoreKsefInvoicesMetadata(q, p);
      else
        for (const TInvoicesMetadataInfo &p : all)
          BareStore(c, bare, p);
      ((side + round) % 2 == 0 ? ours : base) += t.nsecsElapsed() / 1e9;
    }
  }
  std::printf("store %d pages of 100, twice each: StoreKsefInvoicesMetadata %.3f s, bare inserts "
              "%.3f s, ratio %.2f (goal <= 1.5)\n",
              pages, ours, base, ours / base);

  // The browser over rows all issued in the period it opens on (one issue
  // date: the order's first column all ties), at two sizes.
  const QString bareScreen =
      QStringLiteral("SELECT * FROM ksef_invoices WHERE subject_type = :subject_type AND "
                     "issue_date>=:date_from AND issue_date<=:date_to ORDER BY issue_date DESC, "
                     "invoice_number DESC, id DESC LIMIT %1");
  TDbSettingsManager *settings = bench.Settings.get();
  struct TSize
  {
    int Rows = 0, Screen = 0, Read = 0;
    double Opening = 0, Reopening = 0, Start = 0, End = 0, Around = 0, Remembered = 0, Bare = 0;
  };
  QList<TSize> sizes;
  for (const int n : {std::min(10000, rows), rows}) {
    TSize z;
    z.Rows = n;
    empty();
    for (int p = 0; p * 100 < n; ++p)
      BareStore(c, bare, Page(p, std::min(100, n - p * 100), to));
    if (settings && settings->DbMain())
      settings->DbMain()->SetInteger(QStringLiteral("DefKsefInvID1"), 0);
    TKsefClient ksef;
    QWidget main;
    TfrmKsefInvoices browser(ksef, data.qKsefInvoices, &main);
    browser.Connection = [&c] { return &c; };
    auto *grid = browser.grKsefInvoices;
    // Shown and painted: on the last row, as the window opens the first time.
    t.restart();
    browser.show();
    QApplication::processEvents();
    z.Opening = t.nsecsElapsed() / 1e9;
    z.Read = browser.Query().RecordCount();
    z.Screen = grid->viewport()->height() / std::max(1, grid->rowHeight(0));
    // Closed on a row in the middle and opened again on it.
    browser.Query().Last();
    browser.done(0);
    const int middle = c.ExecSQLScalar(QStringLiteral("SELECT id FROM ksef_invoices ORDER BY id "
                                                      "LIMIT 1 OFFSET %1")
                                           .arg(n / 2))
                           .toInt();
    if (settings && settings->DbMain())
      settings->DbMain()->SetInteger(QStringLiteral("DefKsefInvID1"), middle);
    t.restart();
    browser.show();
    QApplication::processEvents();
    z.Reopening = t.nsecsElapsed() / 1e9;
    if (browser.Query().Field(QStringLiteral("id")).toInt() != middle)
      Fail("not reopened on its row");
    // The list read again where the window shows it, nothing painted: at its
    // start, at its end, around the current row (as a new filter or order
    // opens it); medians of nine.
    std::vector<double> start, end, around, remembered, plain;
    for (int i = 0; i < 9; ++i) {
      t.restart();
      browser.actNaviFirst->trigger();
      start.push_back(t.nsecsElapsed() / 1e9);
      t.restart();
      browser.actNaviLast->trigger();
      end.push_back(t.nsecsElapsed() / 1e9);
      browser.Query().Locate(QStringLiteral("id"),
                             browser.Query().FieldAt(browser.Query().RecordCount() / 2, "id"));
      t.restart();
      browser.RefreshQuery();
      around.push_back(t.nsecsElapsed() / 1e9);
      // The list closed, opened on a remembered row as the window opens it
      // (the reading alone: the grid is positioned afterwards).
      const int at = browser.Query().Field(QStringLiteral("id")).toInt();
      browser.Query().Close();
      t.restart();
      browser.Query().OpenAround(at, TDbDataset::oaLast);
      remembered.push_back(t.nsecsElapsed() / 1e9);
      browser.RefreshQuery();
      // One screen's rows, bare: the last ones, every value read.
      t.restart();
      TDbQuery s(&c);
      s.SetSQL(bareScreen.arg(z.Screen));
      s.Bind(QStringLiteral("subject_type"), QStringLiteral("Subject1"))
          .Bind(QStringLiteral("date_from"), from)
          .Bind(QStringLiteral("date_to"), to);
      int seen = 0;
      for (s.Open(); !s.Eof(); s.Next())
        for (int f = 0; f < s.FieldCount(); ++f, ++seen)
          (void)s.Field(f);
      s.Close();
      plain.push_back(t.nsecsElapsed() / 1e9);
      if (seen != z.Screen * s.FieldCount())
        Fail("the bare screen is short");
    }
    z.Start = Median(start);
    z.End = Median(end);
    z.Around = Median(around);
    z.Remembered = Median(remembered);
    z.Bare = Median(plain);
    browser.done(0);
    sizes.append(z);
  }
  bool met = true;
  for (const TSize &z : sizes) {
    std::printf("browser over %d rows: shown and painted %.1f ms, reopened on a row in the middle "
                "%.1f ms; %d rows read for it, %d on the screen\n",
                z.Rows, z.Opening * 1e3, z.Reopening * 1e3, z.Read, z.Screen);
    std::printf(
        "  first screen read (medians of 9): at the start %.3f ms, at the end %.3f ms, "
        "around the current row %.3f ms, on a remembered row (reading) %.3f ms; bare read of one "
        "screen's rows %.3f ms; ratios %.2f, %.2f, %.2f, %.2f (goal <= 2)\n",
        z.Start * 1e3, z.End * 1e3, z.Around * 1e3, z.Remembered * 1e3, z.Bare * 1e3,
        z.Start / z.Bare, z.End / z.Bare, z.Around / z.Bare, z.Remembered / z.Bare);
    met = met && std::max({z.Start, z.End, z.Around, z.Remembered}) <= 2 * z.Bare;
  }
  const TSize &small = sizes.first(), &large = sizes.last();
  const double flat = std::max({large.Start / small.Start, large.End / small.End,
                                large.Around / small.Around, large.Remembered / small.Remembered});
  std::printf("from %d to %d rows the first screen's read grows by at most %.2f times (goal <= "
              "1.5: flat); the window shown %.2f times, reopened %.2f times\n",
              small.Rows, large.Rows, flat, large.Opening / small.Opening,
              large.Reopening / small.Reopening);
  met = met && flat <= 1.5;
  std::printf("browser goals %s\n", met ? "met" : "NOT met");
  return 0;
}
