// A JPK_FA(4) file of 10 000 loaded three-line invoices written to disk, as
// the export writes it, against one `xmllint --stream --schema` run over that
// file (goal: writing takes at most the time of the check, ratio <= 1.0).
//   bench_einvoice_jpkfa_export [invoices] [schema folder]

#include "cputime.h"
#include "documents/doksprzedazy.h"
#include "documents/doktypes.h"
#include "einvoice/jpkfa.h"
#include "einvoice/jpkframe.h"

#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

namespace {

Currency C(const char *t)
{
  return Currency::Parse(QString::fromLatin1(t));
}

// The invoice depends on i alone, so each run builds the same set. The caller owns the result.
std::unique_ptr<TDokSprzedazy> Invoice(int i)
{
  auto base = CreateDokOfClass(*DokTypeClass(30));
  base->Clear();
  std::unique_ptr<TDokSprzedazy> d(dynamic_cast<TDokSprzedazy *>(base.release()));
  d->SetNumer(QStringLiteral("FV/%1/2024").arg(i + 1));
  // i % 28 keeps the day between 1 and 28 (i = 27 gives the 28th, i = 28 the 1st again), so each
  // date falls inside the January range set in Context.
  d->SetDataWyst(QDate(2024, 1, 1 + i % 28));
  d->SetDataSprz(QDate(2024, 1, 1 + i % 28));
  d->Sprzedawca().SetName(QStringLiteral("Sprzedawca Sp. z o.o."));
  d->Sprzedawca().SetNIP(QStringLiteral("5260250274"));
  d->Sprzedawca().SetCountryCode(QStringLiteral("PL"));
  d->Sprzedawca().SetAddress(QStringLiteral("ul. Prosta 1\r\n00-001 Warszawa"));
  // The ampersand cannot stand as it is in XML text, so each buyer name makes the writer escape
  // something.
  d->Nabywca().SetName(QStringLiteral("Nabywca %1 \"Handel\" & S-ka").arg(i));
  d->Nabywca().SetNIP(QStringLiteral("701-000-21-37"));
  d->Nabywca().SetCountryCode(QStringLiteral("PL"));
  // House numbers run from 1 to 200. The line break inside the address is there for the
  // LineBreakRepl set in Context, and the Polish letter takes two bytes in UTF-8.
  d->Nabywca().SetAddress(QStringLiteral("ul. Długa %1\r\n00-001 Warszawa").arg(i % 200 + 1));
  // Set before the lines are added, since the loop below hands d->OdCenBrutto() to NewTowar. It is
  // true for i = 0, 3, 6 and so on.
  d->SetOdCenBrutto(i % 3 == 0);
  const char *rates[] = {"0.23", "0.08", "0.05"};
  // Only the third line has a half in its quantity: for i = 0 the quantities are 1, 2 and 3.5, at
  // prices of 19.99, 39.98 and 59.97. Each line takes its own rate from the table.
  for (int k = 0; k < 3; ++k)
    d->Towary().NewTowar(QStringLiteral("T%1").arg(k), QStringLiteral("Towar numer %1").arg(k),
                         QString(), QString(), QStringLiteral("szt."), QString(), QString(), k,
                         1 + (i + k) % 7 + 0.5 * (k == 2), C("19.99") * int64_t(k + 1),
                         d->OdCenBrutto(), k == 1, 0, C(rates[k]), Currency(), 0, Currency(),
                         QString(), QString(), QDate(), Currency(), false);
  return d;
}

// The context keeps plain pointers to both devices and owns neither, so they have to outlive it;
// main declares them before the context.
TDokExportContext Context(QIODevice *out, QIODevice *log)
{
  TDokExportContext ctx;
  ctx.FileType = TDokExportFileType::ftJPKFA;
  ctx.Variant = 4;
  ctx.LineBreakRepl = QStringLiteral(" ");
  ctx.FromDate = QDate(2024, 1, 1);
  ctx.ToDate = QDate(2024, 1, 31);
  ctx.Output = out;
  ctx.Log = log;
  // A reference, so the assignments below fill the context that is returned. Name and NIP are the
  // same as those Invoice gives the seller.
  TJPKSeller &p = ctx.Seller;
  p.SprzedNazwa = QStringLiteral("Sprzedawca Sp. z o.o.");
  p.SprzedNIP = QStringLiteral("5260250274");
  p.SprzedUrzadSkarbowy = 1471;
  p.SprzedKodKraju = QStringLiteral("PL");
  p.SprzedWojewodztwo = QStringLiteral("mazowieckie");
  p.SprzedPowiat = QStringLiteral("Warszawa");
  p.SprzedGmina = QStringLiteral("Warszawa");
  p.SprzedNrDomu = QStringLiteral("1");
  p.SprzedMiejscowosc = QStringLiteral("Warszawa");
  p.SprzedKodPocztowy = QStringLiteral("00-001");
  return ctx;
}

} // namespace

int main(int argc, char **argv)
{
  const int n = argc > 1 ? std::atoi(argv[1]) : 10000;
  const QString schemaDir =
      argc > 2 ? QString::fromLocal8Bit(argv[2]) : QStringLiteral(KW_JPK_SCHEMA_DIR);
  // The folder and all in it go when dir is destroyed at the end of main, so the file's size has
  // to be read before that.
  QTemporaryDir dir;
  const QString file = dir.filePath(QStringLiteral("JPK-FA.xml"));

  // The loaded documents, as the export holds them (not timed).
  std::vector<std::unique_ptr<TDokSprzedazy>> docs;
  docs.reserve(size_t(n));
  for (int i = 0; i < n; ++i)
    docs.push_back(Invoice(i));

  // Writing: every text as UTF-8 after the byte-order mark, the run log beside.
  QElapsedTimer t;
  t.start();
  // Baselines for the differences taken after close(). Opening the two files therefore counts as
  // part of the writing.
  const double c0 = ThreadCpu();
  const long f0 = MinorFaults();
  QFile out(file), log(dir.filePath(QStringLiteral("log.txt")));
  if (!out.open(QIODevice::WriteOnly) || !log.open(QIODevice::WriteOnly))
    return 1;
  TDokExportContext ctx = Context(&out, &log);
  auto write = [&](const QString &s) { out.write(s.toUtf8()); };
  // toUtf8() adds no byte-order mark, so the three bytes are written directly, ahead of the
  // header.
  out.write("\xEF\xBB\xBF");
  write(MakeJPKHeader(ctx));
  Currency gross;
  // The documents are walked twice because the file holds all invoice records and their total
  // before the first line row. This pass also gathers the gross sum that the total needs.
  for (const auto &d : docs) {
    write(MakeJPKFADokRecord(*d, 4, ctx));
    // Rounded per invoice before adding, so the total is a sum of rounded amounts and not a
    // rounded sum.
    gross += RoundMoney(d->ObrotBrutto(StawkaWszystkie));
  }
  write(MakeJPKFADokTotal(n, gross, ctx));
  // Nothing else in main changes rows and sum: the closing total and the printed line count rely
  // on MakeJPKFADokRows carrying them forward from one invoice to the next.
  int rows = 0;
  Currency sum;
  for (const auto &d : docs)
    write(MakeJPKFADokRows(*d, 4, rows, sum, ctx));
  write(MakeJPKFADokRowsTotal(rows, sum, ctx));
  write(MakeJPKFooter(ctx));
  // Closing flushes what is still buffered. It has to come before the clock is read, so that the
  // last writes are counted, and before xmllint opens the file.
  out.close();
  log.close();
  const double ours = double(t.nsecsElapsed()) / 1e9, oursCpu = ThreadCpu() - c0;
  const long faults = MinorFaults() - f0;

  // xmllint streaming over the file, offline through the shipped catalog.
  QProcess p;
  auto env = QProcessEnvironment::systemEnvironment();
  env.insert(QStringLiteral("XML_CATALOG_FILES"), schemaDir + QStringLiteral("/catalog.xml"));
  p.setProcessEnvironment(env);
  p.setStandardOutputFile(QProcess::nullDevice());
  // Standard error stays apart from the discarded standard output, because xmllint's messages are
  // read from it below.
  p.setProcessChannelMode(QProcess::SeparateChannels);
  const double cc0 = ChildrenCpu();
  t.restart();
  p.start(QStringLiteral("xmllint"),
          {QStringLiteral("--stream"), QStringLiteral("--noout"), QStringLiteral("--nonet"),
           QStringLiteral("--schema"), schemaDir + QStringLiteral("/Schemat_JPK_FA(4)_v1-0.xsd"),
           file});
  // The -1 means no time limit, however large the file. If xmllint cannot be started, the second
  // wait is skipped and rc becomes -1, as it does after a crash.
  const bool finished = p.waitForStarted() && p.waitForFinished(-1);
  const double theirs = double(t.nsecsElapsed()) / 1e9, theirsCpu = ChildrenCpu() - cc0;
  const int rc = finished && p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
  const QByteArray said = p.readAllStandardError().trimmed();

  // Only the last 60 characters of the messages are shown, as xmllint gives its verdict on the
  // file at the end.
  std::printf("invoices: %d, lines: %d, file: %.1f MB, xmllint exit: %d (%s)\n", n, rows,
              double(QFile(file).size()) / 1e6, rc, said.right(60).constData());
  std::printf("                       wall s   CPU s\n");
  std::printf("%-20s %8.3f %7.3f\n", "JPK_FA written", ours, oursCpu);
  std::printf("%-20s %8.3f %7.3f\n", "xmllint --stream", theirs, theirsCpu);
  std::printf("page faults while writing: %ld\n", faults);
  std::printf("ratio written / xmllint: wall %.2f, CPU %.2f (goal <= 1.0)\n", ours / theirs,
              oursCpu / theirsCpu);
  // Success means that xmllint accepted the file. The ratio is only printed and does not change
  // the exit code.
  return rc == 0 ? 0 : 1;
}
