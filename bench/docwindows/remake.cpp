// The document window after an edit of a 300-line invoice: ReMakeReport
// (the layout built again and prepared with every value asked of the
// document) against PrepareReport of the same built layout answering every
// value from a table filled beforehand. Fields that rebuild the window on
// every key must keep up with typing. Prints both times and their ratio
// (goal: at most 2). One run; each side timed five times, the fastest kept.
//   bench_docwindows_remake [lines]

#include "core/formatsettings.h"
#include "documents/doksprzedazy.h"
#include "documents/langtexts.h"
#include "docwindows/dokprintsources.h"
#include "docwindows/ui/vrreportdokform.h"
#include "printing/vrdataset.h"
#include "printing/vrreport.h"
#include "shell/appstartup.h"
#include "support/benchinvoice.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QHash>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

namespace {

// What the prepared pages show, view by view.
QStringList PageTexts(TvrReport &r)
{
  QStringList out;
  for (int p = 0; p < r.Pages().Count(); ++p)
    for (const auto &v : r.Pages().Items(p)->Views())
      if (auto *m = dynamic_cast<TvrMemoView *>(v.get()))
        out << QStringLiteral("%1 %2 %3 ").arg(p).arg(m->X).arg(m->Y) + m->Memo1.join(u'|');
  return out;
}

// The values one data source gave, record by record, and its events put back
// afterwards.
struct TTable
{
  TvrUserDataset *Source;
  std::vector<QHash<QString, QString>> Rows;
  int Row = 0;
  TvrDataset::TNotifyEvent First, Next;
  TvrDataset::TCheckEOFEvent CheckEOF;
  TvrDataset::TOnGetValueEvent GetValue;

  explicit TTable(TvrUserDataset *s)
      : Source(s), First(s->OnFirst), Next(s->OnNext), CheckEOF(s->OnCheckEOF),
        GetValue(s->OnGetValue)
  {
  }
  // The document's own events, each value written down.
  void Record()
  {
    Rows.clear();
    Source->OnFirst = [this](TvrDataset *d) {
      Row = 0;
      First(d);
    };
    Source->OnNext = [this](TvrDataset *d) {
      ++Row;
      Next(d);
    };
    Source->OnCheckEOF = [this](TvrDataset *d, bool &eof) {
      CheckEOF(d, eof);
      if (eof && size_t(Row) > Rows.size())
        Rows.resize(size_t(Row));
    };
    Source->OnGetValue = [this](TvrDataset *d, const QString &f, QString &v) {
      GetValue(d, f, v);
      if (size_t(Row) >= Rows.size())
        Rows.resize(size_t(Row) + 1);
      Rows[size_t(Row)].insert(f, v);
    };
  }
  // The table alone.
  void Replay()
  {
    Source->OnFirst = [this](TvrDataset *) { Row = 0; };
    Source->OnNext = [this](TvrDataset *) { ++Row; };
    Source->OnCheckEOF = [this](TvrDataset *, bool &eof) { eof = size_t(Row) >= Rows.size(); };
    Source->OnGetValue = [this](TvrDataset *, const QString &f, QString &v) {
      v = Rows[size_t(Row)].value(f);
    };
  }
  void Restore()
  {
    Source->OnFirst = First;
    Source->OnNext = Next;
    Source->OnCheckEOF = CheckEOF;
    Source->OnGetValue = GetValue;
  }
};

} // namespace

int main(int argc, char **argv)
{
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
    qputenv("QT_QPA_PLATFORM", "offscreen");
  // A private home: the program's database and settings are made there.
  QTemporaryDir home;
  if (!home.isValid())
    return 1;
  for (const char *v : {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME"})
    qputenv(v, home.path().toLocal8Bit());
  QApplication app(argc, argv);
  const int lines = argc > 1 ? std::atoi(argv[1]) : 300;

  TAppStartup startup;
  if (!startup.OpenDatabase()) {
    std::fprintf(stderr, "no database\n");
    return 1;
  }
  LoadLangFiles(QStringLiteral(KW_LANG_DIR), QDir(home.path()).filePath("lang"));
  SetLangTexts(0);
  TVrReportDokForm::DbSettings() = [&startup]() -> TVariableList * {
    return startup.Settings().DbMain();
  };

  std::unique_ptr<TVrReportDokForm> w(TVrReportDokForm::CreateNew(501, -1));
  TDokSprzedazy &doc = *w->Sales();
  FillBenchInvoice(doc, lines);
  TvrReport &report = *w->vrReport1;
  // A first build warms the font caches both sides use.
  w->ReMakeReport();

  constexpr int KRounds = 5;
  QElapsedTimer t;
  qint64 remakeNs = 0;
  for (int i = 0; i < KRounds; ++i) {
    EditBenchInvoice(doc, i * 37);
    t.start();
    w->ReMakeReport();
    const qint64 ns = t.nsecsElapsed();
    remakeNs = i == 0 ? ns : std::min(remakeNs, ns);
  }
  const int pages = report.Pages().Count();

  // The same built layout once more, every value written down.
  TDokPrintSources &src = w->Sources;
  std::vector<std::unique_ptr<TTable>> tables;
  for (TvrUserDataset *d :
       {src.dtsTowary, src.dtsTowaryBylo, src.dtsSummary, src.dtsPozycjeNK, src.dtsFakturyZal})
    tables.push_back(std::make_unique<TTable>(d));
  QHash<QString, QString> plain;
  const auto docValue = report.OnGetValue;
  const auto scope = report.OnPrepareScope;
  for (auto &tb : tables)
    tb->Record();
  report.OnGetValue = [&](const QString &name, QString &value) {
    docValue(name, value);
    plain.insert(name, value);
  };
  report.PrepareReport();
  const QStringList shown = PageTexts(report);

  // And prepared from the table alone.
  for (auto &tb : tables)
    tb->Replay();
  report.OnGetValue = [&plain](const QString &name, QString &value) { value = plain.value(name); };
  report.OnPrepareScope = {};
  qint64 tableNs = 0;
  for (int i = 0; i < KRounds; ++i) {
    t.start();
    report.PrepareReport();
    const qint64 ns = t.nsecsElapsed();
    tableNs = i == 0 ? ns : std::min(tableNs, ns);
  }
  const bool same = PageTexts(report) == shown;
  for (auto &tb : tables)
    tb->Restore();
  report.OnGetValue = docValue;
  report.OnPrepareScope = scope;

  std::printf("lines %d, pages %d, %lld views; from the table: %s\n", lines, pages,
              static_cast<long long>(shown.size()), same ? "the same pages" : "OTHER PAGES");
  std::printf("ReMakeReport          %8.2f ms\n", remakeNs / 1e6);
  std::printf("prepare from a table  %8.2f ms\n", tableNs / 1e6);
  std::printf("ratio                 %8.2f (goal <= 2)\n", double(remakeNs) / double(tableNs));
  return 0;
}
