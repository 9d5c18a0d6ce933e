/*
 * Drives the page-choice dialog through the one form FrmReportPrint gives. It first checks the
 * page list that Prepare proposes, then runs two modal showings, one accepted and one cancelled.
 * The user's actions are queued before each showing, because ShowModalFor returns only once the
 * dialog has closed.
 */
#include "printing/ui/frmreportprint.h"

#include "support/queuedsteps.h"
#include "support/screenshot.h"

#include <QApplication>
#include <QCheckBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

TEST(FrmReportPrint, ProposesTheWholeReportAndPrintsTheFieldsText)
{
  kwtest::QueuedSteps queued; // the steps for its dialogs go with the test
  TfrmReportPrint &f = FrmReportPrint();
  EXPECT_EQ(f.windowTitle(), u"Drukuj raport");
  EXPECT_TRUE(f.btnPrint->isDefault());
  // No pages and one page both propose "1", not a range; 12 pages give "1-12".
  for (auto [pages, proposal] : {std::pair{0, "1"}, std::pair{1, "1"}, std::pair{12, "1-12"}}) {
    f.Prepare(pages);
    EXPECT_EQ(f.edtPages->text(), QString::fromUtf8(proposal)) << pages;
    EXPECT_FALSE(f.cbxPrintPages->isChecked());
    EXPECT_FALSE(f.edtPages->isEnabled());
  }
  int setups = 0;
  f.PrinterSetup = [&] { ++setups; };

  // Typed with the box ticked, then the box cleared: the typed list counts.
  QWidget reportWindow;
  reportWindow.setGeometry(50, 50, 900, 700);
  reportWindow.show();
  QString listed;
  queued.Queue([&] {
    EXPECT_EQ(f.focusWidget(), f.btnPrint);
    f.cbxPrintPages->click();
    EXPECT_TRUE(f.edtPages->isEnabled());
    f.edtPages->setText(QStringLiteral("2,4-5"));
    f.Button1->click();
    kwtest::SaveScreenshot(&f, "frmreportprint");
    // Clearing the box disables the field but keeps its text, so PageList gives 2,4-5 and not the
    // proposed 1-12.
    f.cbxPrintPages->click();
    EXPECT_FALSE(f.edtPages->isEnabled());
    f.btnPrint->click();
  });
  EXPECT_EQ(f.ShowModalFor(12, &reportWindow), QDialog::Accepted);
  EXPECT_EQ(f.PageList(), u"2,4-5");
  EXPECT_EQ(setups, 1);

  // Escape cancels; the next showing proposes afresh.
  queued.Queue([&] {
    QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QApplication::sendEvent(&f, &esc);
  });
  EXPECT_EQ(f.ShowModalFor(3, &reportWindow), QDialog::Rejected);
  // The list is readable after a cancel too: 3 pages give 1-3, and the 2,4-5 typed before is gone.
  EXPECT_EQ(f.PageList(), u"1-3");
}

} // namespace
