// Imports a CSV file of goods lines into a document of a document window,
// as the lines list's "Importuj CSV" does, and reads the same file with the
// CSV parser alone (cells handed to handlers that keep nothing). Prints the
// time of both and their ratio (the goal is at most 3), then the time of the
// one preview rebuild that follows an import. One run.
//   bench_docwindows_csvimport [lines]

#include "core/anydacmodule.h"
#include "core/formatsettings.h"
#include "documents/doksprzedazy.h"
#include "documents/langtexts.h"
#include "documents/towary.h"
#include "docwindows/doktowarycsv.h"
#include "docwindows/ui/frmdoktowary.h"
#include "docwindows/ui/vrreportdokform.h"
#include "masterdata/pbcsvparser.h"
#include "masterdata/walutytable.h"
#include "shell/appstartup.h"
#include "support/stopwatch.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QStringEncoder>
#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <memory>

namespace {

QString WriteCsv(const QString &path, int lines)
{
  QString text = QString::fromUtf8("Symbol;Nazwa;Ilość;Cena brutto;Stawka VAT;j.m.\r\n");
  for (int i = 1; i <= lines; ++i)
    text += QStringLiteral("S%1;Śruba ocynkowana M%1 z nakrętką;%2;%3,%4;0,23;szt.\r\n")
                .arg(i)
                .arg(1 + i % 17)
                .arg(i % 500)
                .arg(i % 100, 2, 10, QLatin1Char('0'));
  QFile f(path);
  if (!f.open(QIODevice::WriteOnly))
    Fail("cannot write the file");
  QStringEncoder e("windows-1250");
  f.write(e(text));
  return path;
}

double Ms(qint64 ns)
{
  return double(ns) / 1e6;
}

} // namespace

int main(int argc, char **argv)
{
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
    qputenv("QT_QPA_PLATFORM", "offscreen");
  const int lines = argc > 1 ? std::max(1, std::atoi(argv[1])) : 10000;
  QTemporaryDir tmp;
  if (!tmp.isValid())
    Fail("no temporary folder");
  for (const char *var : {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME"})
    qputenv(var, tmp.filePath(QString::fromLatin1(var)).toUtf8());
  QApplication app(argc, argv);
  TAppStartup startup;
  if (!startup.OpenDatabase())
    Fail("the database did not open");
  SetLangTexts(0);
  // Amounts and numbers take the złoty's format, as in the program.
  OpenSharedWalutyTable(AnyDacModule()->MainADConnection);
  ChangeLocales(QString());
  const QString file = WriteCsv(tmp.filePath(QStringLiteral("towary.csv")), lines);

  // Both runs find the file in the system's cache.
  {
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly) || f.readAll().isEmpty())
      Fail("cannot read the file");
  }
  // The parser alone.
  qint64 cells = 0;
  TPbCSVParser p;
  p.OnNewColumnHeader = [&](TPbCSVParser &, int, int, const QString &v) { cells += v.size(); };
  p.OnValue = [&](TPbCSVParser &, int, int, const QString &v) { cells += v.size(); };
  p.OnNewRow = [&](TPbCSVParser &, int, int, const QString &) { ++cells; };
  QElapsedTimer t;
  t.start();
  qint64 cpu = CpuNow();
  p.Parse(file);
  const qint64 parse = t.nsecsElapsed();
  const qint64 parseCpu = CpuNow() - cpu;

  // The import into a window's document with the window listening to it,
  // as the lines list runs it, without the preview rebuild at its end.
  std::unique_ptr<TVrReportDokForm> w(TVrReportDokForm::CreateNew(501, -1));
  TTowary &l = w->Sales()->Towary();
  TDokTowaryCsvImport import(l);
  t.start();
  cpu = CpuNow();
  import.Import(file, u';', u',');
  const qint64 append = t.nsecsElapsed();
  const qint64 appendCpu = CpuNow() - cpu;
  if (l.Count() != lines)
    Fail("not every line was imported");

  // The whole action of the lines list on a second window: the import and
  // then one rebuild of the preview.
  std::unique_ptr<TVrReportDokForm> w2(TVrReportDokForm::CreateNew(501, -1));
  TVrReportDokForm *active = w2.get();
  TfrmDokTowary::ActiveDokWindow() = [&active] { return active; };
  TfrmDokTowary list;
  t.start();
  list.ImportCsv(file);
  const qint64 whole = t.nsecsElapsed();
  if (w2->Sales()->Towary().Count() != lines)
    Fail("the lines list did not import every line");
  TfrmDokTowary::ActiveDokWindow() = {};

  std::printf("%d lines (%lld characters and rows seen by the parser)\n", lines,
              static_cast<long long>(cells));
  std::printf("parser alone:              %9.1f ms wall, %9.1f ms CPU\n", Ms(parse), Ms(parseCpu));
  std::printf("import into the document:  %9.1f ms wall, %9.1f ms CPU\n", Ms(append),
              Ms(appendCpu));
  std::printf("ratio (goal <= 3):         %9.2f by wall time, %.2f by CPU time\n",
              double(append) / double(parse), double(appendCpu) / double(parseCpu));
  std::printf("lines list action (import and one preview rebuild, %d pages): %9.1f ms\n",
              w2->PagesCount(), Ms(whole));
  CloseSharedWalutyTable();
  return 0;
}
