#include "docwindows/ui/makepdfdocument.h"

#include "core/formatsettings.h"
#include "core/pathtool.h"
#include "core/userfile.h"
#include "core/variablelist.h"
#include "documents/doktowarowy.h"
#include "docwindows/ui/vrreportdokform.h"
#include "printing/jpegwriter.h"
#include "printing/jpfpdf.h"

#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QStringList>

namespace {

constexpr int Dpi = 400;
constexpr int JpegQuality = 96;
// A4 at 400 dpi: 210 mm and 297 mm in whole pixels.
constexpr int BitmapWidth = 3307;
constexpr int BitmapHeight = 4677;

// Puts back what the export changed, on every way out: the page pictures
// removed, the document's own mode with its printout rebuilt, the złoty
// format.
class TPdfExportScope
{
public:
  TPdfExportScope(TCustomFrmDok &W, TDokument *Dok) : FWindow(W), FDok(Dok)
  {
    if (FDok)
      FMode = FDok->PrintMode();
  }
  ~TPdfExportScope()
  {
    for (const QString &f : Files)
      QFile::remove(f);
    if (FDok && FDok->PrintMode() != FMode) {
      FDok->SetPrintMode(FMode);
      try {
        FWindow.ReMakeReport();
      } catch (...) {
        // The window shows it again on its next refresh; the export's own
        // outcome is what the caller gets.
      }
    }
    ChangeLocales(QString());
  }
  TPdfExportScope(const TPdfExportScope &) = delete;
  TPdfExportScope &operator=(const TPdfExportScope &) = delete;

  QStringList Files;

private:
  TCustomFrmDok &FWindow;
  TDokument *FDok;
  int FMode = 0;
};

QString Author()
{
  TVariableList *db = TVrReportDokForm::DbSettings() ? TVrReportDokForm::DbSettings()() : nullptr;
  const QString key = QStringLiteral("SprzedWystawil");
  return db && db->Exists(key) && !db->IsEmpty(key) ? db->GetString(key) : QString();
}

} // namespace

void MakePdfDocument(TCustomFrmDok &ADocWindow, const QString &AFileName, int APrintMode)
{
  TDokument *dok = ADocWindow.Dok();
  // Opened first: what cannot be replaced is refused before the pages are
  // drawn; nothing is in place before the end.
  TUserFileWriter out(AFileName);
  out.Open();
  QImage bitmap(BitmapWidth, BitmapHeight, QImage::Format_RGB32);
  const int dotsPerMeter = static_cast<int>(Dpi / 0.0254 + 0.5);
  bitmap.setDotsPerMeterX(dotsPerMeter);
  bitmap.setDotsPerMeterY(dotsPerMeter);

  TPdfExportScope scope(ADocWindow, dok);
  const bool otherMode = dok && dok->PrintMode() != APrintMode;
  if (otherMode)
    dok->SetPrintMode(APrintMode);
  TJPFpdf pdf(poPortrait, puMM, pfA4);
  if (auto *t = dynamic_cast<TDokTowarowy *>(dok))
    ChangeLocales(t->Waluta());

  pdf.SetDisplayMode(dmFullWidth);
  if (dok)
    pdf.SetTitle(dok->DokTitleCaption().toStdString());
  pdf.SetAuthor(Author().toStdString());
  pdf.SetCreator(QGuiApplication::applicationDisplayName().toStdString());

  if (auto *w = dynamic_cast<TVrReportDokForm *>(&ADocWindow)) {
    // The layout depends on the mode (marks, conversion): built anew for
    // another mode, else the window's own layout prepared again.
    if (otherMode)
      w->ReMakeReport();
    else
      w->RefreshReport();
    const int pages = w->PagesCount();
    for (int i = 0; i < pages; ++i) {
      pdf.AddPage(poDefault);
      bitmap.fill(Qt::white);
      {
        QPainter painter(&bitmap);
        w->PrintOnCanvas(&painter, i, Dpi);
      }
      const QString file =
          PathTool().MakeTempFileName(QStringLiteral("pdf"), QStringLiteral(".jpg"));
      scope.Files << file;
      SaveJpegFile(bitmap, file, JpegQuality);
      pdf.Image(QFile::encodeName(file).toStdString(), 0, 0, 210, 297);
    }
  }
  const std::vector<std::string_view> content = pdf.Content();
  for (std::string_view part : content)
    out.Write(part);
  out.Commit();
}
