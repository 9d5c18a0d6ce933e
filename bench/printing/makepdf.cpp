// A three-page invoice saved as a PDF of page pictures (MakePdfDocument)
// against its floor: the same pages drawn on one 400-dpi QImage and each
// JPEG-encoded at quality 96 into a file, which any such export has to do.
// After a warm-up of both, the sides take turns three times and the fastest
// of each is kept; prints both times and their ratio (goal: at most 1.15).
//   bench_printing_makepdf

#include "../support/benchinvoice.h"
#include "../support/stopwatch.h"
#include "core/pathtool.h"
#include "documents/langtexts.h"
#include "docwindows/ui/makepdfdocument.h"
#include "docwindows/ui/vrreportdokform.h"
#include "printing/jpegwriter.h"
#include "shell/appstartup.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>

#include <cstdio>
#include <memory>

int main(int argc, char **argv)
{
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
    qputenv("QT_QPA_PLATFORM", "offscreen");
  QTemporaryDir home;
  if (!home.isValid())
    Fail("no temporary folder");
  for (const char *v : {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "TMPDIR"})
    qputenv(v, home.path().toLocal8Bit());
  QApplication app(argc, argv);
  PathTool().RefreshPaths();

  TAppStartup startup;
  if (!startup.OpenDatabase())
    Fail("no database");
  LoadLangFiles(QStringLiteral(KW_LANG_DIR), QDir(home.path()).filePath("lang"));
  SetLangTexts(0);
  TVrReportDokForm::DbSettings() = [&startup]() -> TVariableList * {
    return startup.Settings().DbMain();
  };

  // As many lines as fill three pages.
  std::unique_ptr<TVrReportDokForm> w;
  for (int lines = 20; lines < 400; lines += 2) {
    w.reset(TVrReportDokForm::CreateNew(501, -1));
    FillBenchInvoice(*w->Sales(), lines);
    w->Sales()->SetPrintMode(3);
    w->ReMakeReport();
    if (w->PagesCount() >= 3)
      break;
  }
  if (!w || w->PagesCount() != 3)
    Fail("no three-page invoice");

  const QString pdf = QDir(home.path()).filePath("bench.pdf");
  const QString jpg = QDir(home.path()).filePath("floor.jpg");
  // One bitmap made and reused for the three pages, as the export must.
  auto floor = [&] {
    QImage bitmap(3307, 4677, QImage::Format_RGB32);
    bitmap.setDotsPerMeterX(15748);
    bitmap.setDotsPerMeterY(15748);
    for (int i = 0; i < 3; ++i) {
      bitmap.fill(Qt::white);
      {
        QPainter p(&bitmap);
        w->PrintOnCanvas(&p, i, 400);
      }
      SaveJpegFile(bitmap, jpg, 96);
    }
  };
  // Warm-up of both sides: fonts, glyph caches, the bitmap's pages.
  MakePdfDocument(*w, pdf, 3);
  floor();

  // The sides take turns, three times each; the fastest of each is kept, so
  // a busy moment of a shared machine falls on one round only.
  TStopwatch sw;
  TSpan floorSpan, exportSpan;
  for (int round = 0; round < 3; ++round) {
    sw.Start();
    floor();
    const TSpan f = sw.Stop();
    sw.Start();
    MakePdfDocument(*w, pdf, 3);
    const TSpan e = sw.Stop();
    if (round == 0 || f.Cpu < floorSpan.Cpu)
      floorSpan = f;
    if (round == 0 || e.Cpu < exportSpan.Cpu)
      exportSpan = e;
  }

  std::printf("pages 3, PDF %lld bytes\n", static_cast<long long>(QFileInfo(pdf).size()));
  std::printf("MakePdfDocument   %8.1f ms wall %8.1f ms cpu\n", exportSpan.Wall / 1e6,
              exportSpan.Cpu / 1e6);
  std::printf("draw + JPEG only  %8.1f ms wall %8.1f ms cpu\n", floorSpan.Wall / 1e6,
              floorSpan.Cpu / 1e6);
  std::printf("ratio (cpu)       %8.3f (goal <= 1.15)\n",
              double(exportSpan.Cpu) / double(floorSpan.Cpu));
  return 0;
}
