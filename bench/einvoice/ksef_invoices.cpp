// The KSeF invoice table on SQLite, one run:
//  1. 1 000 pages of 100 invoice records stored through StoreKsefInvoicesMetadata
//     against the same rows through bare parameterised inserts, one transaction
//     a page (goal: at most 1.5 times);
//  2. the invoice browser's first screen over 100 000 rows against the bare
//     SELECT of the same rows (goal: at most 2 times).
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

#include <QApplication>
#include <QElapsedTimer>
#include <QTableView>
#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>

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

  // The browser over rows all issued in the period it opens on.
  empty();
  for (int p = 0; p * 100 < rows; ++p)
    BareStore(c, bare, Page(p, std::min(100, rows - p * 100), to));
  const QString select =
      QStringLiteral("SELECT * FROM ksef_invoices WHERE subject_type = :subject_type AND "
                     "issue_date>=:date_from AND issue_date<=:date_to ORDER BY issue_date ASC, "
                     "invoice_number");
  t.restart();
  TDbQuery s(&c);
  s.SetSQL(select);
  s.Bind(QStringLiteral("subject_type"), QStringLiteral("Subject1"))
      .Bind(QStringLiteral("date_from"), from)
      .Bind(QStringLiteral("date_to"), to);
  s.Open();
  int seen = 0;
  for (; !s.Eof(); s.Next())
    for (int i = 0; i < s.FieldCount(); ++i, ++seen)
      (void)s.Field(i);
  s.Close();
  const double bareSelect = t.nsecsElapsed() / 1e9;
  TKsefClient ksef;
  QWidget main;
  TfrmKsefInvoices browser(ksef, data.qKsefInvoices, &main);
  browser.Connection = [&c] { return &c; };
  t.restart();
  browser.show();
  QApplication::processEvents();
  const double screen = t.nsecsElapsed() / 1e9;
  std::printf("browser over %d rows: first screen %.3f s, bare SELECT of every row %.3f s (%d "
              "values), ratio %.2f (goal <= 2)\n",
              browser.Query().RecordCount(), screen, bareSelect, seen, screen / bareSelect);
  return 0;
}
