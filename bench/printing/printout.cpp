// The document printout of a 300-line invoice: BuildDocumentPrintLayout and
// PrepareReport together, against measuring the same laid-out cell texts
// once with TvrMeasure at 600 dpi, which every layout has to do at least.
// The document window rebuilds its printout after every edit, so this is
// the wait after each keystroke: each rebuild follows an edit of one line. Prints both times and
// their ratio (goal: at most 1.5). One run; each side timed five times, the fastest kept.
//   bench_printing_printout [lines]

#include "core/formatsettings.h"
#include "documents/doksprzedazy.h"
#include "documents/doktypes.h"
#include "documents/langtexts.h"
#include "docwindows/dokprintsources.h"
#include "printing/documentprintlayout.h"
#include "printing/vrmeasure.h"
#include "printing/vrreport.h"
#include "support/benchinvoice.h"

#include <QDir>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QObject>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>

namespace {

std::unique_ptr<TDokSprzedazy> Invoice(int lines)
{
  auto d = CreateDokOfClass(*DokTypeClass(501));
  d->Clear();
  std::unique_ptr<TDokSprzedazy> doc(static_cast<TDokSprzedazy *>(d.release()));
  FillBenchInvoice(*doc, lines);
  return doc;
}

} // namespace

int main(int argc, char **argv)
{
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
    qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication app(argc, argv);
  const int lines = argc > 1 ? std::atoi(argv[1]) : 300;
  LoadLangFiles(QStringLiteral(KW_LANG_DIR), QDir::temp().filePath("kwotix3-bench-lang"));
  SetLangTexts(0);
  SetCurrencyRowLookup([](const QString &code) -> std::optional<TCurrencyFormatRow> {
    if (code.isEmpty() || code.compare("PLN", Qt::CaseInsensitive) == 0)
      return TCurrencyFormatRow{"PLN", "zł", 3, 8, " ", ","};
    return std::nullopt;
  });
  ChangeLocales("PLN");

  auto doc = Invoice(lines);
  QObject owner;
  auto *report = new TvrReport(&owner);
  // Bound as the document window binds its printout.
  TDokPrintSources sources(owner, [&doc] { return doc.get(); });
  sources.Bind(*report);
  const TPrintLayoutSettings settings = TPrintLayoutSettings::Read();

  // A first build warms the font caches both sides use.
  BuildDocumentPrintLayout(report, doc.get(), false, settings);
  report->PrepareReport();

  // The fastest of a few rebuilds: the machine is shared.
  constexpr int KRounds = 5;
  QElapsedTimer t;
  qint64 layoutNs = 0;
  for (int i = 0; i < KRounds; ++i) {
    EditBenchInvoice(*doc, i * 37);
    t.start();
    BuildDocumentPrintLayout(report, doc.get(), false, settings);
    report->PrepareReport();
    const qint64 ns = t.nsecsElapsed();
    layoutNs = i == 0 ? ns : std::min(layoutNs, ns);
  }

  // The laid-out cell texts with their fonts, as the pages hold them.
  struct TCell
  {
    TvrFont Font;
    double Spacing;
    QStringList Lines;
  };
  std::vector<TCell> cells;
  int textLines = 0;
  for (int p = 0; p < report->Pages().Count(); ++p)
    for (const auto &v : report->Pages().Items(p)->Views())
      if (auto *m = dynamic_cast<TvrMemoView *>(v.get())) {
        // Prepared pages hold the expanded texts; they are laid out into
        // lines only when drawn.
        TCell c{m->Font, m->CharacterSpacing, m->Memo1};
        textLines += int(c.Lines.size());
        cells.push_back(std::move(c));
      }

  qint64 sum = 0, floorNs = 0;
  for (int i = 0; i < KRounds; ++i) {
    t.start();
    for (const TCell &c : cells) {
      const TvrMeasure m(c.Font, c.Spacing);
      for (const QString &l : c.Lines)
        sum += m.WidthPx(l);
    }
    const qint64 ns = t.nsecsElapsed();
    floorNs = i == 0 ? ns : std::min(floorNs, ns);
  }
  sum /= KRounds;

  std::printf("lines %d, pages %d, cells %zu, text lines %d (width sum %lld px)\n", lines,
              report->Pages().Count(), cells.size(), textLines, static_cast<long long>(sum));
  std::printf("layout + prepare  %8.2f ms\n", layoutNs / 1e6);
  std::printf("measure once      %8.2f ms\n", floorNs / 1e6);
  std::printf("ratio             %8.2f (goal <= 1.5)\n", double(layoutNs) / double(floorNs));
  return 0;
}
