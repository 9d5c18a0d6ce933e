/*
 * Shows a warehouse document in a modal dialog, prints it and writes it to a PDF file. One report
 * object serves all three uses: Prepare lays the document into it and readies its pages, the
 * preview draws them, and printing and SavePdf run the same report again. Prepare must therefore
 * come before any of the others. Errors raised while preparing, printing or saving from the dialog
 * end in a message box, while a direct call of Prepare or SavePdf lets them through to the caller.
 */
#include "printing/ui/frmstoragedokprev.h"

#include "core/exception.h"
#include "core/pathtool.h"
#include "core/userfile.h"
#include "printing/storedocprintlayout.h"
#include "printing/ui/frmreportprint.h"
#include "printing/ui/vrpreview.h"
#include "printing/ui/vrqprinter.h"
#include "printing/vrreport.h"
#include "shell/messagedlg.h"

#include <QDir>
#include <QFile>
#include <QHBoxLayout>
#include <QLabel>
#include <QPageSize>
#include <QPrinter>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// The program's own exception carries its text as a QString; any other standard exception has its
// what() bytes read as UTF-8.
void ShowError(const std::exception &e)
{
  const auto *ke = dynamic_cast<const Exception *>(&e);
  MessageDlgs().bsMessageDlg(ke ? ke->Message() : QString::fromUtf8(e.what()), TMsgDlgType::mtError,
                             {TMsgDlgBtn::mbOK});
}

} // namespace

TfrmStorageDokPrev::TfrmStorageDokPrev(QWidget *parent) : QDialog(parent)
{
  setObjectName(QStringLiteral("TfrmStorageDokPrev"));
  setWindowTitle(QStringLiteral("Podgląd dokumentu magazynowego"));
  Report = new TvrReport(this);
  Preview = new TvrPreview(this);
  Preview->SetReport(Report);
  lblPage = new QLabel(this);
  auto button = [this](const QString &text) {
    auto *b = new QPushButton(text, this);
    // In a QDialog push buttons are auto-default, so without this the Enter key would press one of
    // them, perhaps a page button or the printing.
    b->setAutoDefault(false);
    return b;
  };
  btnFirst = button(QStringLiteral("|<"));
  btnPrev = button(QStringLiteral("<"));
  btnNext = button(QStringLiteral(">"));
  btnLast = button(QStringLiteral(">|"));
  btnPageWidth = button(QStringLiteral("Szerokość strony"));
  btnOnePage = button(QStringLiteral("Cała strona"));
  btnPrint = button(QStringLiteral("&Drukuj..."));
  btnPdf = button(QStringLiteral("Zapisz PDF"));
  btnClose = button(QStringLiteral("&Zamknij"));
  auto *bar = new QHBoxLayout;
  // The casts give the braced list a single element type, which the loop needs to deduce it.
  for (QWidget *w : {static_cast<QWidget *>(btnFirst), static_cast<QWidget *>(btnPrev),
                     static_cast<QWidget *>(lblPage), static_cast<QWidget *>(btnNext),
                     static_cast<QWidget *>(btnLast), static_cast<QWidget *>(btnPageWidth),
                     static_cast<QWidget *>(btnOnePage)})
    bar->addWidget(w);
  bar->addStretch(1);
  bar->addWidget(btnPrint);
  bar->addWidget(btnPdf);
  bar->addWidget(btnClose);
  auto *main = new QVBoxLayout(this);
  main->addLayout(bar);
  main->addWidget(Preview, 1);
  resize(800, 900);

  // The preview has no callback for a page change, so each page button refreshes the label itself
  // after the move.
  connect(btnFirst, &QPushButton::clicked, this, [this] {
    Preview->First();
    ShowPage();
  });
  connect(btnPrev, &QPushButton::clicked, this, [this] {
    Preview->Prev();
    ShowPage();
  });
  connect(btnNext, &QPushButton::clicked, this, [this] {
    Preview->Next();
    ShowPage();
  });
  connect(btnLast, &QPushButton::clicked, this, [this] {
    Preview->Last();
    ShowPage();
  });
  connect(btnPageWidth, &QPushButton::clicked, this, [this] { Preview->SetMode(mdPageWidth); });
  connect(btnOnePage, &QPushButton::clicked, this, [this] { Preview->SetMode(mdOnePage); });
  connect(btnPrint, &QPushButton::clicked, this, &TfrmStorageDokPrev::PrintExecute);
  connect(btnPdf, &QPushButton::clicked, this, [this] {
    // Qt does not support exceptions that leave a slot, so a failed save has to be caught here and
    // shown.
    try {
      const QString file = SavePdf(PathTool().LocalAppData());
      MessageDlgs().bsMessageDlg(QStringLiteral("Zapisano plik %1.").arg(file),
                                 TMsgDlgType::mtInformation, {TMsgDlgBtn::mbOK});
    } catch (const std::exception &e) {
      ShowError(e);
    }
  });
  connect(btnClose, &QPushButton::clicked, this, &QDialog::reject);
}

void TfrmStorageDokPrev::ShowPage()
{
  // Reads "2 / 5" on the second of five pages and "0 / 0" for a report without pages.
  lblPage->setText(QStringLiteral("%1 / %2").arg(Preview->Page()).arg(Preview->AllPages()));
}

void TfrmStorageDokPrev::Prepare(TDokMagazynowy &Dok, TVariableList *DbMain)
{
  BuildStoreDocLayout(Report, Dok, DbMain);
  Report->PrepareReport();
  // Setting the same report again puts the preview back to page 0. First() is then a real change
  // to page 1 and repaints, even when an earlier document had been left on page 1.
  Preview->SetReport(Report);
  Preview->SetMode(mdOnePage);
  Preview->First();
  ShowPage();
}

void TfrmStorageDokPrev::ExecuteProject(TDokMagazynowy &Dok, TVariableList *DbMain)
{
  // A document that fails to lay out is reported and the dialog is not opened.
  try {
    Prepare(Dok, DbMain);
  } catch (const std::exception &e) {
    ShowError(e);
    return;
  }
  exec();
}

void TfrmStorageDokPrev::PrintExecute()
{
  TfrmReportPrint &dlg = FrmReportPrint();
  if (dlg.ShowModalFor(Report->Pages().Count(), this) != QDialog::Accepted)
    return;
  try {
    Report->PrintReport(dlg.PageList(), 1);
  } catch (const std::exception &e) {
    ShowError(e);
  }
}

QString TfrmStorageDokPrev::SavePdf(const QString &Folder)
{
  // The folder is made and the target name checked before the job starts, so a refused name costs
  // no printing.
  QDir().mkpath(Folder);
  const QString file = QDir(Folder).filePath(QStringLiteral("printprev.pdf"));
  RefuseSpecialFile(file);
  // Printed to a name of its own, then put in place whole by the file writer.
  const QString printed = PathTool().MakeTempFileName(QStringLiteral("printprev"),
                                                      QStringLiteral(".pdf"));
  // Removes the temporary file on every way out, exceptions included. Locals die in reverse order,
  // so the printer and the reading file declared below are gone, and the file closed, before this
  // runs.
  struct TRemove
  {
    QString Name;
    ~TRemove() { QFile::remove(Name); }
  } removed{printed};
  QPrinter pdf(QPrinter::HighResolution);
  pdf.setOutputFormat(QPrinter::PdfFormat);
  pdf.setOutputFileName(printed);
  pdf.setPageSize(QPageSize(QPageSize::A4));
  // The file for this job only; the program's printer comes back after it.
  TvrPrinter *before = vrPrinter();
  TvrQPrinter to(&pdf);
  vrSetPrinter(&to);
  try {
    Report->PrintReport(QString(), 1);
  } catch (...) {
    // The adapter is a local object: leaving it installed after this function would keep a pointer
    // to freed stack memory.
    vrSetPrinter(before);
    throw;
  }
  vrSetPrinter(before);
  Report->PrepareReport(); // back at the screen's resolution
  QFile f(printed);
  if (!f.open(QIODevice::ReadOnly))
    throw Exception(QStringLiteral("Nie można zapisać pliku %1: %2").arg(file, f.errorString()));
  SaveUserFile(file, f.readAll());
  return file;
}
