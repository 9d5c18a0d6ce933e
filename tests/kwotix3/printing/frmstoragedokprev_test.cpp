// The warehouse document's preview window offscreen: its pages, printing
// through the page dialog and the PDF copy.
#include "core/formatsettings.h"
#include "core/variablelist.h"
#include "documents/doktowarowy.h"
#include "printing/ui/frmreportprint.h"
#include "printing/ui/frmstoragedokprev.h"
#include "printing/ui/vrpreview.h"
#include "printing/ui/vrqprinter.h"
#include "printing/vrreport.h"
#include "support/queuedsteps.h"
#include "support/screenshot.h"
#include "support/testenv.h"

#include <QApplication>
#include <QLabel>
#include <QPageSize>
#include <QPrinter>
#include <QPushButton>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

// Holds a warehouse document with one line of goods and a settings store in memory. It changes two
// things shared by the whole process, the number format and the report printer, and TearDown
// resets both.
class StorageDokPreview : public ::testing::Test
{
protected:
  // Copied while the fixture is being built, so before SetUp changes the decimal separator.
  TFormatSettings Saved = FormatSettings();
  kwtest::TempDir Dir;
  TMemorySettings Db;
  TDokMagazynowy Dok;

  void SetUp() override
  {
    FormatSettings().DecimalSeparator = u',';
    Db.SetString("SprzedNazwa", "Pracownia Lipowa Sp. z o.o.");
    // Type 2 is printed under the title "Wydanie na zewnątrz", with the other party headed
    // "Odbiorca:".
    Dok.SetMagDokTyp(2);
    Dok.SetNumer("WZ/0003/MAG/02/2026");
    Dok.SetDataWyst(QDate(2026, 2, 10));
    Dok.Magazyn().SetName("Magazyn główny");
    Dok.Magazyn().SetSymbol("MAG");
    Dok.Kontrahent().SetName("Hurtownia Dębowa S.A.");
    auto *t = new TTowarMag;
    t->SetSymbol("T5");
    t->SetNazwa(1, "Śruba M5");
    t->SetJM(1, "szt.");
    t->SetIlosc(4);
    t->SetCenaNetto(Currency::Parse(u"1.25"));
    Dok.Towary().Add(t);
  }
  void TearDown() override
  {
    // The QPrinter is a local of the test body, so the report code must not go on pointing to it
    // in a later test.
    vrUseQPrinter(nullptr);
    FormatSettings() = Saved;
  }
  std::string PdfText(const std::string &file)
  {
    // The final "-" sends the extracted text to standard output, where it can be searched.
    const auto r = kwtest::RunProcess({"pdftotext", "-layout", file, "-"});
    EXPECT_EQ(r.ExitCode, 0) << r.Output;
    return r.Output;
  }
};

TEST_F(StorageDokPreview, ShowsThePagePrintsThroughThePageDialogAndSavesAPdf)
{
  kwtest::QueuedSteps queued; // the steps for its dialogs go with the test
  TfrmStorageDokPrev w;
  w.Prepare(Dok, &Db);
  w.show();
  EXPECT_EQ(w.lblPage->text(), "1 / 1");
  EXPECT_EQ(w.Preview->Report(), w.Report);
  kwtest::SaveScreenshot(&w, "storagedokprev");

  // "&Drukuj..." asks for the pages, then prints them on the program's printer.
  const std::string printed = (Dir.path() / "printed.pdf").string();
  QPrinter printer(QPrinter::HighResolution);
  printer.setOutputFormat(QPrinter::PdfFormat);
  printer.setOutputFileName(QString::fromStdString(printed));
  printer.setPageSize(QPageSize(QPageSize::A4));
  vrUseQPrinter(&printer);
  bool asked = false;
  // Queued before the click on the print button, which returns only after the page dialog has
  // closed.
  queued.Queue([&] {
    auto *d = qobject_cast<TfrmReportPrint *>(QApplication::activeModalWidget());
    // A failed ASSERT leaves just this lambda; asked then stays false and the check after the
    // click fails as well.
    ASSERT_NE(d, nullptr);
    asked = true;
    d->btnPrint->click();
  });
  w.btnPrint->click();
  EXPECT_TRUE(asked);
  const std::string text = PdfText(printed);
  EXPECT_NE(text.find("Wydanie na zewnątrz nr WZ/0003/MAG/02/2026"), std::string::npos) << text;
  EXPECT_NE(text.find("Odbiorca:"), std::string::npos);
  EXPECT_EQ(printer.docName(), "Dokument magazynowy");

  // The PDF copy goes to the folder given, and the program's printer stays.
  const QString copy = w.SavePdf(QString::fromStdString((Dir.path() / "data").string()));
  // The test itself does not create the "data" folder, so the path also shows that SavePdf copes
  // with a new one.
  EXPECT_TRUE(copy.endsWith("/data/printprev.pdf"));
  EXPECT_NE(PdfText(copy.toStdString()).find("Śruba M5"), std::string::npos);
  // The cast relies on vrUseQPrinter having wrapped the printer given above.
  EXPECT_EQ(static_cast<TvrQPrinter *>(vrPrinter())->Printer(), &printer);
}

} // namespace
