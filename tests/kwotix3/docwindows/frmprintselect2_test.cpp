/*
 * Tests the print-copies dialog and the export dialog against a document window that records print
 * requests instead of printing, then prints through the real window into a PDF and reads its text
 * back. A recorded job holds copies, mode, pages and the currency format met at the moment of the
 * call, so what the dialog sets just for the printing shows up there. The export tests read the
 * dialog's path and mode, and the defaults it writes to an in-memory settings list. Program
 * settings are reached through a global pointer, which the tests aim at their own object and clear
 * before that object goes.
 */
#include "core/formatsettings.h"
#include "core/settings.h"
#include "core/variablelist.h"
#include "documents/doksprzedazy.h"
#include "documents/doktypes.h"
#include "documents/langtexts.h"
#include "docwindows/ui/frmexportdok.h"
#include "docwindows/ui/frmprintselect2.h"
#include "docwindows/ui/vrreportdokform.h"
#include "printing/ui/vrqprinter.h"
#include "shell/appstartup.h"
#include "shell/ui/customfrmdok.h"
#include "support/screenshot.h"
#include "support/scriptedmessages.h"
#include "support/testenv.h"

#include <QCheckBox>
#include <QDir>
#include <QGroupBox>
#include <QLineEdit>
#include <QPrinter>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>

#include <gtest/gtest.h>

namespace {

// A document window that records each print with the state it met.
class TRecordingFrmDok : public TCustomFrmDok
{
public:
  TRecordingFrmDok() : FDok(CreateDokOfClass(*DokTypeClass(501)))
  {
    FDok->Clear();
    Sales().SetDataWyst(QDate(2026, 3, 5));
  }
  TDokument *Dok() const override { return FDok.get(); }
  // A cast to a reference throws std::bad_cast if the document is of another class, so a wrong
  // type fails at once and gives no null pointer.
  TDokSprzedazy &Sales() { return dynamic_cast<TDokSprzedazy &>(*FDok); }
  void SaveToFile(const QString &) override {}
  void MakePdfDocument(const QString &, int) override {}
  int PagesCount() const override { return Pages; }
  bool PrintReport(const QString &pages, int copies) override
  {
    // The entry is written before the failure below is raised, so a failed print still leaves its
    // job. The last arg call fills %3 and %4 together, so a percent sign in the page list cannot
    // be taken for a placeholder.
    Jobs << QString("%1x mode %2 pages %3 %4")
                .arg(copies)
                .arg(FDok->PrintMode())
                .arg(pages, FormatSettings().CurrencyString);
    if (Fail)
      throw Exception("brak papieru");
    return true;
  }
  // A foreign-currency document whose printout converts to złoty.
  void Converted()
  {
    Sales().SetWaluta("EUR");
    Sales().SetKurs(Currency::FromParts(4, 3000));
    // Turns the conversion on as the last step; a test that needs a foreign document without
    // conversion calls this first and then sets the value back to false.
    Sales().Stngs().SetBoolean("DokCurrEnableConvert", true);
  }
  // One entry per PrintReport call, in call order, so a split print leaves two.
  QStringList Jobs;
  int Pages = 1;
  bool Fail = false;
  std::unique_ptr<TDokument> FDok;
};

class PrintCopiesTest : public ::testing::Test
{
protected:
  PrintCopiesTest()
  {
    SetProgramSettings(&Settings);
    // The format is reset before Pln is read, so a currency left behind by an earlier test cannot
    // become the expected value.
    ChangeLocales({});
    Pln = FormatSettings().CurrencyString;
  }
  // The global pointer aims at a member of this fixture; the destructor's body runs before the
  // members are destroyed, so it never points at a dead object.
  ~PrintCopiesTest() override { SetProgramSettings(nullptr); }
  std::unique_ptr<TfrmPrintSelect2> Show()
  {
    auto d = std::make_unique<TfrmPrintSelect2>(&Win);
    d->PauseBetweenPrintsMs = 0;
    // Shown without a modal loop, so control comes back to the test, which clicks the buttons
    // itself. The dialog keeps working on Win and has to be destroyed before the fixture.
    d->show();
    return d;
  }
  TSettings Settings{TSettings::DefaultsOnly};
  kwtest::ScriptedMessages Boxes;
  TRecordingFrmDok Win;
  QString Pln;
};

TEST_F(PrintCopiesTest, ButtonsPrintTheirCopiesInTheirModes)
{
  using B = TfrmPrintSelect2;
  using L = QList<QPair<int, int>>;
  // Each expected pair is copies and mode. A split sends the first copy in mode 4 and the rest in
  // mode 3, so 5 copies become 1 and 4; a single copy leaves no rest and gives no second batch.
  // The buttons for one and two copies ignore N, which is 3 in their rows.
  struct
  {
    B::TButton Button;
    bool Split;
    int N;
    L Expected;
  } const cases[] = {
      {B::pbTwo, false, 3, L{{2, 3}}},          {B::pbTwo, true, 3, L{{1, 4}, {1, 3}}},
      {B::pbOne, false, 3, L{{1, 3}}},          {B::pbOne, true, 3, L{{1, 4}}},
      {B::pbCount, false, 5, L{{5, 3}}},        {B::pbCount, true, 5, L{{1, 4}, {4, 3}}},
      {B::pbCount, true, 2, L{{1, 4}, {1, 3}}}, {B::pbCount, true, 1, L{{1, 4}}},
      {B::pbCount, false, 1, L{{1, 3}}},
  };
  for (const auto &c : cases)
    EXPECT_EQ(B::Batches(c.Button, c.Split, c.N), c.Expected) << c.Button << c.Split << c.N;

  // Through the buttons: a converted document with the box ticked splits.
  Win.Converted();
  Win.Pages = 2;
  // Mode 2 is used by none of the batches, so finding it again after the click shows that the
  // dialog put it back.
  Win.FDok->SetPrintMode(2);
  auto d = Show();
  EXPECT_TRUE(d->btnTwo->isDefault());
  // The count starts at 3, which the split below turns into one copy in mode 4 and two in mode 3.
  EXPECT_EQ(d->edtCopies->value(), 3);
  EXPECT_TRUE(d->cbxDisableCurrencyConvertOneSheet->isEnabled());
  d->cbxDisableCurrencyConvertOneSheet->setChecked(true);
  d->btnCount->click();
  ChangeLocales("EUR");
  const QString eur = FormatSettings().CurrencyString;
  ChangeLocales({});
  EXPECT_EQ(Win.Jobs, (QStringList{"1x mode 4 pages 1-2 " + eur, "2x mode 3 pages 1-2 " + eur}));
  EXPECT_EQ(Win.FDok->PrintMode(), 2);
  EXPECT_EQ(FormatSettings().CurrencyString, Pln);
  EXPECT_TRUE(Settings.DisableCurrencyConvertOneSheet);
  EXPECT_EQ(d->result(), QDialog::Accepted);
}

TEST_F(PrintCopiesTest, PageListAndThePlnCurrencyBox)
{
  Settings.DisableCurrencyConvertOneSheet = true;
  auto d = Show();
  EXPECT_EQ(d->windowTitle(), "Wybór stron do wydruku");
  EXPECT_EQ(d->edtPages->text(), "1");
  EXPECT_FALSE(d->edtPages->isEnabled());
  EXPECT_FALSE(d->cbxDisableCurrencyConvertOneSheet->isEnabled()) << "PLN";
  kwtest::SaveScreenshot(d.get(), "frmprintselect2");
  // Ticked from the setting, but a PLN document never splits.
  d->btnOne->click();
  // For a single page the field shows "1", yet the window is handed the range "1-1".
  EXPECT_EQ(Win.Jobs, QStringList{"1x mode 3 pages 1-1 " + Pln});
  d->hide();

  // The page count is read again at each show: the same dialog object goes from "1" to "1-3".
  Win.Pages = 3;
  d->show();
  EXPECT_EQ(d->edtPages->text(), "1-3");
  // setText also works on a disabled field, so the test can leave a text there that a user could
  // not type.
  d->edtPages->setText("2");
  d->btnOne->click();
  EXPECT_TRUE(Win.Jobs.last().contains("pages 1-3")) << "the field is ignored while unticked";
  d->show();
  d->cbxPrintPages->setChecked(true);
  EXPECT_TRUE(d->edtPages->isEnabled());
  d->edtPages->setText("2");
  d->btnOne->click();
  // The space after the 2 matters: it ends the page list in the job string, so a range such as
  // "2-3" would not match.
  EXPECT_TRUE(Win.Jobs.last().contains("pages 2 ")) << Win.Jobs.last().toStdString();
}

// A print that fails still gives the document its mode and the złoty format back.
TEST_F(PrintCopiesTest, FailingPrintRestoresModeAndCurrency)
{
  Win.Converted();
  Win.Fail = true;
  // The batches print in modes 3 and 4, so mode 1 afterwards can only be the restored one.
  Win.FDok->SetPrintMode(1);
  auto d = Show();
  d->btnTwo->click();
  EXPECT_EQ(Win.FDok->PrintMode(), 1);
  EXPECT_EQ(FormatSettings().CurrencyString, Pln);
  // The exception must end in exactly one message box and not leave the click. The check is fatal
  // because the next line indexes the first box.
  ASSERT_EQ(Boxes.Shown.size(), 1u);
  EXPECT_EQ(Boxes.Shown[0].Msg, "brak papieru");
  EXPECT_NE(d->result(), QDialog::Accepted);
}

// The real window prints through QPrinter into a PDF: no mark on the copies.
TEST(PrintCopiesPdf, PrintedCopiesCarryNoMark)
{
  // Declared first and so destroyed last: the home folder outlives the startup object that opens
  // its database there.
  kwtest::ScopedHome home;
  auto s = std::make_unique<TAppStartup>();
  ASSERT_TRUE(s->OpenDatabase());
  kwtest::TempDir dir;
  LoadLangFiles(QString::fromStdString((kwtest::SourceDir() / "kwotix3/resources/lang").string()),
                QString::fromStdString((dir.path() / "lang").string()));
  SetLangTexts(0);
  TSettings settings{TSettings::DefaultsOnly};
  SetProgramSettings(&settings);
  // Prints a fresh 501 window through run and returns the PDF's text in lower case, so the
  // searches below do not depend on how the printout capitalises its words.
  auto print = [&](const std::function<void(TVrReportDokForm &)> &run, const char *name,
                   bool markOff) {
    std::unique_ptr<TVrReportDokForm> w(TVrReportDokForm::CreateNew(501, -1));
    auto *d = w->Sales();
    d->Sprzedawca().SetName("Firma Sp. z o.o.");
    d->Nabywca().SetName("Nabywca S.A.");
    d->Stngs().SetBoolean("DokOrigCopyOff2013", markOff);
    w->show();
    const QString pdf = QString::fromStdString((dir.path() / name).string());
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(pdf);
    vrUseQPrinter(&printer);
    run(*w);
    // The printer is a local of this lambda, so the redirection has to end before it goes out of
    // scope.
    vrUseQPrinter(nullptr);
    const auto r = kwtest::RunProcess({"pdftotext", pdf.toStdString(), "-"});
    EXPECT_EQ(r.ExitCode, 0) << r.Output;
    return QString::fromStdString(r.Output).toLower();
  };
  const QString plain = print(
      [](TVrReportDokForm &w) {
        TfrmPrintSelect2 dlg(&w);
        dlg.show();
        dlg.btnOne->click();
        EXPECT_EQ(dlg.result(), QDialog::Accepted);
      },
      "copy.pdf", true);
  // Finding the buyer first proves that text was extracted at all; without it the two absence
  // checks would also pass on an empty page.
  EXPECT_TRUE(plain.contains("nabywca s.a.")) << plain.toStdString();
  EXPECT_FALSE(plain.contains("oryginał")) << plain.toStdString();
  EXPECT_FALSE(plain.contains("kopia")) << plain.toStdString();
  // With the mark on, the original's mode does print it.
  const QString original = print(
      [](TVrReportDokForm &w) {
        // Goes past the dialog, whose batches use only modes 3 and 4. It is the counter-check that
        // the mark can be found by the same search.
        w.Dok()->SetPrintMode(0);
        w.PrintReport({}, 1);
      },
      "original.pdf", false);
  EXPECT_TRUE(original.contains("oryginał")) << original.toStdString();
  SetProgramSettings(nullptr);
}

// ---- the export dialog.

class ExportDokTest : public ::testing::Test
{
protected:
  ExportDokTest()
  {
    SetProgramSettings(&Settings);
    // The slash in the number is deliberate: a file name proposed from the caption has to replace
    // it.
    Doc.Sales().SetNumer("FV 3/2026");
  }
  ~ExportDokTest() override { SetProgramSettings(nullptr); }
  std::unique_ptr<TfrmExportDok> Show()
  {
    auto d = std::make_unique<TfrmExportDok>();
    // Both pointers are set before show, which fills the path and the choices from them. They aim
    // at the fixture's members, so the dialog must not outlive it.
    d->Db = &Db;
    d->Dok = &Doc.Sales();
    d->show();
    return d;
  }
  QString Dir() const { return QString::fromStdString(Folder.path().string()); }
  TSettings Settings{TSettings::DefaultsOnly};
  TMemorySettings Db;
  kwtest::ScriptedMessages Boxes;
  kwtest::TempDir Folder;
  TRecordingFrmDok Doc;
};

TEST_F(ExportDokTest, ProposesTheDocumentsNameInTheLastFolder)
{
  Db.SetString("DefaultExportPdfPath", Dir());
  Doc.Sales().ChangeFileName("/home/u/dokumenty/FV_3.kw3");
  auto d = Show();
  EXPECT_EQ(d->windowTitle(), "Eksportuj dokument");
  EXPECT_EQ(d->FilePath(), Dir() + "/FV_3.pdf");
  kwtest::SaveScreenshot(d.get(), "frmexportdok");
  d->reject();

  // Never saved to a file: the caption, its "/" made safe.
  Doc.Sales().ChangeFileName("");
  Doc.Sales().SetIDHard(5);
  auto n = Show();
  const QString caption = Doc.Sales().DokCaption();
  // Without a slash in the caption the replacement checks below would prove nothing, hence the
  // fatal check.
  ASSERT_TRUE(caption.contains("FV 3/2026")) << caption.toStdString();
  // Spaces become "_" and slashes "-", so the part "FV 3/2026" turns into "FV_3-2026".
  EXPECT_EQ(n->FilePath(),
            Dir() + "/" + QString(caption).replace(' ', '_').replace('/', '-') + ".pdf");
  EXPECT_FALSE(n->FilePath().mid(Dir().size() + 1).contains('/'));
}

// The dots of a number are no extension: only the document file's own is
// replaced; a name chosen through the browse button keeps its dots too.
TEST_F(ExportDokTest, AProposedNameKeepsTheDotsOfItsNumber)
{
  Db.SetString("DefaultExportPdfPath", Dir());
  // Cutting at the last dot would turn "FV 1.2026" into "FV 1". Only the endings .kw3 and .kw2, in
  // either case, are dropped; ".2026" and ".2" stay and ".pdf" is added after them.
  const struct
  {
    const char *FileName, *Proposed;
  } cases[] = {
      {"Faktura VAT FV 1.2026", "Faktura_VAT_FV_1.2026.pdf"},
      {"Faktura VAT FV 1.2027", "Faktura_VAT_FV_1.2027.pdf"},
      {"/home/u/dokumenty/FV 1.2026.kw3", "FV_1.2026.pdf"},
      {"/home/u/dokumenty/FV 1.2026.KW2", "FV_1.2026.pdf"},
      {"/home/u/dokumenty/Oferta v1.2", "Oferta_v1.2.pdf"},
  };
  for (const auto &c : cases) {
    Doc.Sales().ChangeFileName(c.FileName);
    auto d = Show();
    EXPECT_EQ(d->FilePath(), Dir() + "/" + c.Proposed) << c.FileName;
    d->reject();
  }
  auto d = Show();
  // The hook answers in place of a file chooser. A name without the PDF ending gets it appended,
  // while "oferta.PDF" below is left alone because case does not count.
  d->SaveFileName = [this](const QString &, const QString &) { return Dir() + "/Oferta v1.2"; };
  d->btnBrowse->click();
  EXPECT_EQ(d->FilePath(), Dir() + "/Oferta v1.2.pdf");
  d->SaveFileName = [this](const QString &, const QString &) { return Dir() + "/oferta.PDF"; };
  d->btnBrowse->click();
  EXPECT_EQ(d->FilePath(), Dir() + "/oferta.PDF");
  d->reject();
}

TEST_F(ExportDokTest, MissingFolderKeepsItOpenAndDefaultsWaitForOk)
{
  Db.SetString("DefaultExportPdfPath", Dir());
  auto d = Show();
  d->rbKopia->setChecked(true);
  d->cbxOpenFile->setChecked(true);
  d->edtFilePath->setText(Dir() + "/brak/FV.pdf");
  d->btnOK->click();
  EXPECT_TRUE(d->isVisible());
  ASSERT_EQ(Boxes.Shown.size(), 1u);
  EXPECT_EQ(Boxes.Shown[0].Msg, "Podana ścieżka nie zawiera istniejącego folderu. Proszę wskazać "
                                "poprawny folder oraz nazwę pliku PDF.");
  d->btnCancel->click();
  EXPECT_FALSE(d->isVisible());
  // The choices made before the refused OK and the cancel must not reach the settings; they are
  // stored only once OK succeeds.
  EXPECT_TRUE(Db.IsEmpty("DefaultExportPrintMode"));
  EXPECT_TRUE(Db.IsEmpty("DefaultExportOpenFile"));

  QDir(Dir()).mkdir("nowy");
  auto ok = Show();
  ok->rbKopia->setChecked(true);
  ok->cbxOpenFile->setChecked(true);
  ok->edtFilePath->setText(Dir() + "/nowy/FV.pdf");
  ok->btnOK->click();
  EXPECT_EQ(ok->result(), QDialog::Accepted);
  // Only the folder is remembered, without the file name.
  EXPECT_EQ(Db.GetString("DefaultExportPdfPath"), Dir() + "/nowy");
  EXPECT_EQ(Db.GetInteger("DefaultExportPrintMode"), 1);
  EXPECT_TRUE(Db.GetBoolean("DefaultExportOpenFile"));
  EXPECT_FALSE(Db.GetBoolean("DefaultExportDoNotConfirm"));
  EXPECT_EQ(ok->PrintMode, 1);
}

TEST_F(ExportDokTest, PrintModeByMarkAndConversion)
{
  // With the mark on, the mode is the radio button's index, or 3 when none is chosen, and the tick
  // has no effect. With it off the radio is ignored: the mode is 3, or 4 when the document is
  // foreign, converted and ticked.
  struct
  {
    const char *Name;
    bool MarkOff, Foreign, Convert, Ticked;
    int Radio; // -1 none
    int Mode;
  } const cases[] = {
      {"mark, original", false, false, false, false, 0, 0},
      {"mark, copy", false, false, false, false, 1, 1},
      {"mark, both", false, true, true, true, 2, 2},
      {"mark, none chosen", false, false, false, false, -1, 3},
      {"no mark, PLN", true, false, false, true, -1, 3},
      {"no mark, converted, ticked", true, true, true, true, 0, 4},
      {"no mark, converted, not ticked", true, true, true, false, -1, 3},
      {"no mark, foreign without conversion", true, true, false, true, -1, 3},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.Name);
    TRecordingFrmDok doc;
    doc.Sales().Stngs().SetBoolean("DokOrigCopyOff2013", c.MarkOff);
    if (c.Foreign)
      doc.Converted();
    // Must follow Converted, which turns the conversion on and would otherwise override the case's
    // own value.
    doc.Sales().Stngs().SetBoolean("DokCurrEnableConvert", c.Convert);
    Db.SetString("DefaultExportPdfPath", Dir());
    // Db is shared by all rounds and an accepted dialog stores its defaults there, so both values
    // are written anew for each case.
    Db.SetInteger("DefaultExportPrintMode", c.Radio);
    TfrmExportDok d;
    d.Db = &Db;
    d.Dok = &doc.Sales();
    d.show();
    EXPECT_EQ(d.rgPrintMode->isEnabled(), !c.MarkOff);
    d.cbxDisableCurrencyConvert->setChecked(c.Ticked);
    d.btnOK->click();
    EXPECT_EQ(d.PrintMode, c.Mode);
  }
}

} // namespace
