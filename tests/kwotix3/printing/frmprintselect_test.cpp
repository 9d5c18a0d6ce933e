// The print selection dialog offscreen over a test document window that
// records what it is asked to print.
#include "core/settings.h"
#include "documents/doksprzedazy.h"
#include "printing/ui/frmprintselect.h"
#include "printlayoutfixture.h"
#include "shell/ui/customfrmdok.h"
#include "shell/ui/frmmain.h"
#include "support/queuedsteps.h"
#include "support/screenshot.h"
#include "support/scriptedmessages.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QTimer>

namespace {

using namespace printtest;

// A document window whose prints are recorded with the state they met.
class TPrintFrmDok : public TCustomFrmDok
{
public:
  explicit TPrintFrmDok(std::unique_ptr<TDokSprzedazy> d) : FDok(std::move(d)) {}
  TDokument *Dok() const override { return FDok.get(); }
  void SaveToFile(const QString &) override {}
  void MakePdfDocument(const QString &, int) override {}
  int PagesCount() const override { return Pages; }
  // Notes the job before failing or returning, so refused attempts are counted too. The mode and
  // currency are read at this moment, which shows what the dialog had set for the duration of the
  // print.
  bool PrintReport(const QString &pages, int copies) override
  {
    Jobs.push_back(
        {pages, copies, FDok->PrintMode(), FormatSettings().CurrencyString, Clock.elapsed()});
    if (Fail)
      throw EReportError(QStringLiteral("Wystąpił błąd podczas drukowania dokumentu. Treść "
                                        "błędu: \r\nbrak papieru"));
    return Printed;
  }
  // The field order has to match the braced list in PrintReport. AtMs is used for the time between
  // two jobs.
  struct Job
  {
    QString Pages;
    int Copies;
    int Mode;
    QString Currency;
    qint64 AtMs;
  };
  std::vector<Job> Jobs;
  int Pages = 1;
  bool Fail = false, Printed = true;
  QElapsedTimer Clock;
  std::unique_ptr<TDokSprzedazy> FDok;
};

// The program settings point at a member of the fixture, so TearDown clears the pointer before
// that member is destroyed. Win is declared last and therefore goes first.
class PrintSelect : public PrintLayoutTest
{
public:
  void SetUp() override
  {
    PrintLayoutTest::SetUp();
    SetProgramSettings(&Settings);
    Win = std::make_unique<TPrintFrmDok>(Invoice());
    Win->Clock.start();
  }
  void TearDown() override
  {
    SetProgramSettings(nullptr);
    PrintLayoutTest::TearDown();
  }
  // The dialog shown (not run modally), as the main window would show it.
  std::unique_ptr<TfrmPrintSelect> Show()
  {
    // The dialog gets a plain pointer to the window. Tests keep the dialog in a local variable, so
    // it is gone before the fixture releases Win.
    auto d = std::make_unique<TfrmPrintSelect>(Win.get());
    d->show();
    return d;
  }
  TDokSprzedazy &Dok() { return *Win->FDok; }

  TSettings Settings{TSettings::DefaultsOnly};
  kwtest::ScriptedMessages Boxes;
  std::unique_ptr<TPrintFrmDok> Win;
};

TEST_F(PrintSelect, PageListProposedAndAllPagesUnlessChosen)
{
  auto d = Show();
  EXPECT_EQ(d->windowTitle(), "Wybór stron do wydruku");
  EXPECT_EQ(d->edtPages->text(), "1");
  EXPECT_FALSE(d->cbxPrintPages->isChecked());
  EXPECT_FALSE(d->edtPages->isEnabled());
  kwtest::SaveScreenshot(d.get(), "frmprintselect");
  d->hide();

  // The page list is worked out anew each time the dialog is shown, so the change from 1 to 3
  // pages appears as 1-3 in the same dialog object.
  Win->Pages = 3;
  d->show();
  EXPECT_EQ(d->edtPages->text(), "1-3");
  // Without the check box the field is ignored.
  d->edtPages->setText("2");
  // The buttons choose the mode of the print: 0 for btnOryginal, 1 for btnKopia and 2 for
  // btnSelfCopy. The typed 2 is ignored here and the full range is sent.
  d->btnOryginal->click();
  ASSERT_EQ(Win->Jobs.size(), 1u);
  EXPECT_EQ(Win->Jobs[0].Pages, "1-3");
  EXPECT_EQ(Win->Jobs[0].Copies, 1);
  EXPECT_EQ(Win->Jobs[0].Mode, 0);
  EXPECT_EQ(d->result(), QDialog::Accepted);

  d->show();
  d->cbxPrintPages->click();
  EXPECT_TRUE(d->edtPages->isEnabled());
  d->edtPages->setText("2-3");
  d->btnKopia->click();
  ASSERT_EQ(Win->Jobs.size(), 2u);
  EXPECT_EQ(Win->Jobs[1].Pages, "2-3");
  EXPECT_EQ(Win->Jobs[1].Mode, 1);
  d->cbxPrintPages->click();
  EXPECT_FALSE(d->edtPages->isEnabled());

  d->btnSelfCopy->click();
  EXPECT_EQ(Win->Jobs.back().Mode, 2);
  EXPECT_EQ(Dok().PrintMode(), 2) << "the document's own mode is back";
}

TEST_F(PrintSelect, OriginalAndCopyAreTwoJobsHalfASecondApart)
{
  // Mode 3 differs from the 0 and 1 that the two jobs use, so finding it afterwards proves that
  // the document's own mode was put back.
  Dok().SetPrintMode(3);
  auto d = Show();
  EXPECT_TRUE(d->btnAll->isDefault());
  d->btnAll->click();
  ASSERT_EQ(Win->Jobs.size(), 2u);
  EXPECT_EQ(Win->Jobs[0].Mode, 0);
  EXPECT_EQ(Win->Jobs[1].Mode, 1);
  // Both jobs are already recorded when click() returns, so the half-second pause takes place
  // inside the click.
  EXPECT_GE(Win->Jobs[1].AtMs - Win->Jobs[0].AtMs, 500);
  EXPECT_EQ(Dok().PrintMode(), 3);
  EXPECT_EQ(d->result(), QDialog::Accepted);
}

TEST_F(PrintSelect, CurrencyCheckBox)
{
  struct Case
  {
    const char *Waluta;
    const char *Kurs;
    bool Convert;
    bool Enabled;
  };
  // The box is enabled when three things hold together: a currency other than PLN, a rate above
  // zero and conversion allowed in the document's settings. Each of the other three cases breaks
  // at least one of them.
  for (const Case &c : {Case{"PLN", "0", true, false}, Case{"EUR", "4.3", true, true},
                        Case{"EUR", "0", true, false}, Case{"EUR", "4.3", false, false}}) {
    Dok().SetWaluta(c.Waluta);
    Dok().SetKurs(C(c.Kurs));
    Dok().Stngs().SetBoolean("DokCurrEnableConvert", c.Convert);
    // Set again on every pass, because the print at the end of the previous pass wrote false.
    Settings.DisableCurrencyConvertOneSheet = true;
    auto d = Show();
    EXPECT_EQ(d->cbxDisableCurrencyConvertOneSheet->isEnabled(), c.Enabled) << c.Waluta << c.Kurs;
    EXPECT_TRUE(d->cbxDisableCurrencyConvertOneSheet->isChecked());
    // Written back on printing, enabled or not.
    d->cbxDisableCurrencyConvertOneSheet->setChecked(false);
    d->btnOryginal->click();
    EXPECT_FALSE(Settings.DisableCurrencyConvertOneSheet);
    // The print ran under the document's currency, and złoty is back.
    EXPECT_EQ(Win->Jobs.back().Currency, QString(c.Waluta) == "PLN" ? "zł" : "EUR");
    EXPECT_EQ(FormatSettings().CurrencyString, "zł");
  }
}

// A failing print leaves neither the mode nor the foreign format behind.
TEST_F(PrintSelect, FailedPrintRestoresModeAndCurrency)
{
  Dok().SetWaluta("EUR");
  Dok().SetKurs(C("4.3"));
  Dok().SetPrintMode(3);
  // Makes the first of the two prints throw after it has been recorded, with the foreign currency
  // and the original's mode already in force.
  Win->Fail = true;
  auto d = Show();
  d->btnAll->click();
  ASSERT_EQ(Win->Jobs.size(), 1u) << "the copy is not tried after the original failed";
  EXPECT_EQ(Win->Jobs[0].Currency, "EUR");
  EXPECT_EQ(Dok().PrintMode(), 3);
  EXPECT_EQ(FormatSettings().CurrencyString, "zł");
  // The exception is turned into a message box and does not leave the click; the text of the print
  // error reaches the user.
  ASSERT_EQ(Boxes.Shown.size(), 1u);
  EXPECT_TRUE(Boxes.Shown[0].Msg.contains("brak papieru"));
  EXPECT_TRUE(d->isVisible()) << "nothing was printed: the dialog stays";

  // Nothing printed (no printer): no copy, the dialog stays.
  Win->Fail = false;
  // Now PrintReport returns false without throwing. One job is added to the one recorded before,
  // which makes 2, so again no copy follows.
  Win->Printed = false;
  d->btnAll->click();
  EXPECT_EQ(Win->Jobs.size(), 2u);
  EXPECT_TRUE(d->isVisible());
  // Cancelling closes the dialog as rejected and sends no job, so the count stays at 2.
  d->btnCancel->click();
  EXPECT_EQ(d->result(), QDialog::Rejected);
  EXPECT_EQ(Win->Jobs.size(), 2u);
}

// The main window's print action opens the dialog for the active document.
class PrintSelectFromMain : public kwtest::HomeTest
{
};

TEST_F(PrintSelectFromMain, PrintActionOpensTheDialog)
{
  kwtest::QueuedSteps queued; // the steps for its dialogs go with the test
  kwtest::ScriptedMessages boxes;
  boxes.DefaultResult = mrYes;
  TSettings settings(TSettings::DefaultsOnly);
  SetProgramSettings(&settings);
  TfrmMain main;
  // A fixed count of one printer keeps the test independent of what is installed on the machine.
  main.PrinterCountHook = [] { return 1; };
  RegisterPrintSelect(main);
  auto doc = CreateDokOfClass(*DokTypeClass(30));
  doc->Clear();
  // Ownership passes from the document pointer to the window. The cast is unchecked, so the class
  // chosen above has to derive from TDokSprzedazy. The window itself goes to the MDI area, which
  // takes it over in addSubWindow.
  auto *win =
      new TPrintFrmDok(std::unique_ptr<TDokSprzedazy>(static_cast<TDokSprzedazy *>(doc.release())));
  win->Pages = 2;
  QMdiSubWindow *sub = main.MdiArea()->addSubWindow(win);
  main.show();
  sub->show();
  main.MdiArea()->setActiveSubWindow(sub);
  ASSERT_EQ(main.ActiveFrmDok(), win);
  QString caption;
  bool centred = false;
  // Queued before the action is triggered, because the modal dialog holds up trigger() until it is
  // closed. The step reads the caption and position into outer variables first, then clicks the
  // button that ends the dialog.
  queued.Queue([&] {
    auto *d = qobject_cast<TfrmPrintSelect *>(QApplication::activeModalWidget());
    ASSERT_NE(d, nullptr);
    caption = d->windowTitle();
    centred = d->pos() == QPoint(main.x() + (main.width() - d->width()) / 2,
                                 main.y() + (main.height() - d->height()) / 2);
    d->btnKopia->click();
  });
  // A disabled QAction ignores trigger(), so the actions are brought up to date with the active
  // document first.
  main.UpdateActions();
  main.Action("actFilePrint")->trigger();
  EXPECT_EQ(caption, "Wybór stron do wydruku");
  EXPECT_TRUE(centred) << "centred over the main window";
  ASSERT_EQ(win->Jobs.size(), 1u);
  EXPECT_EQ(win->Jobs[0].Pages, "1-2");
  EXPECT_EQ(win->Jobs[0].Mode, 1);
  // The settings are a local object, so the global pointer is cleared before they go out of scope.
  SetProgramSettings(nullptr);
}

} // namespace
