/*
 * Starts the real main window and checks two services it provides: the log, which shows in the
 * diagnostic panel while the program runs and is in a file in the data folder after close, and the
 * message boxes, which scripted answers stand in for. Both tests take their window from Start(),
 * which returns it only after the start-up has finished. AppLog() is the shared record that panel
 * and file are compared with.
 */
#include "shell/applog.h"
#include "shell/appstartup.h"
#include "shell/messagedlg.h"
#include "shell/ui/frmmain.h"
#include "shelltest.h"
#include "support/screenshot.h"
#include "support/scriptedmessages.h"
#include "support/testenv.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QPlainTextEdit>

#include <gtest/gtest.h>

namespace {

class MainWindowServicesTest : public kwtest::HomeTest
{
protected:
  std::unique_ptr<TfrmMain> Start()
  {
    auto w = std::make_unique<TfrmMain>();
    kwtest::ShowAndWaitForStartup(*w);
    Boxes.Shown.clear(); // the start-up's own questions
    return w;
  }
  // The window is a local of each test body, so it is destroyed before this member and can still
  // ask something while closing.
  kwtest::ScriptedMessages Boxes;
};

TEST_F(MainWindowServicesTest, TheLogIsShownInTheDiagnosticPanelAndWrittenAtClose)
{
  auto w = Start();
  LogInfo("frmMain", QStringLiteral("Wpis testowy ż"));
  EXPECT_FALSE(w->HiddenPanel()->isVisible());
  w->ToggleHiddenPanel();
  EXPECT_TRUE(w->HiddenPanel()->isVisible());
  EXPECT_NEAR(w->HiddenPanel()->height(), w->centralWidget()->height() / 2, 8);
  const QString memo = w->LogMemo()->toPlainText();
  EXPECT_TRUE(memo.endsWith(AppLog().Lines().last())) << memo.toStdString();
  EXPECT_TRUE(memo.contains("]: Wpis testowy ż"));
  kwtest::SaveScreenshot(w.get(), "mainwindow-diagnostic-panel");
  const QString dataFolder = w->Startup().DataFolder();
  w->close();
  const std::string written = kwtest::ReadFile((dataFolder + "/applog.txt").toStdString());
  // Every line, also those inside a multi-line entry (a creation script's
  // statement), ends with CR LF.
  std::string expected, bare = written;
  // The content is compared with carriage returns removed on both sides; the loop further down
  // checks the line ends separately.
  for (const QString &l : AppLog().Lines())
    expected += QString(l).remove(u'\r').toStdString() + "\n";
  std::erase(bare, '\r');
  EXPECT_EQ(bare, expected);
  // Either half of a pair leads to the same two characters: in "ab\r\n" both index 2 and index 3
  // compare positions 2 and 3. A lone CR or LF fails.
  for (size_t i = 0; i < written.size(); ++i)
    if (written[i] == '\n' || written[i] == '\r') {
      ASSERT_EQ(written.compare(written[i] == '\n' ? i - 1 : i, 2, "\r\n"), 0) << i;
    }
  EXPECT_NE(written.find("[frmMain]: Wpis testowy \xc5\xbc\r\n"), std::string::npos);
}

TEST_F(MainWindowServicesTest, MessagesOfTheWindowGoThroughTheMessageBoxes)
{
  auto w = Start();
  w->ShowMessage("Coś poszło nie tak", QMessageBox::Critical);
  ASSERT_EQ(Boxes.Shown.size(), 1u);
  EXPECT_EQ(Boxes.Shown[0].Msg, "Coś poszło nie tak");
  EXPECT_EQ(Boxes.Shown[0].DlgType, TMsgDlgType::mtError);
  EXPECT_EQ(Boxes.Shown[0].Caption, "Kwotix 3");
  EXPECT_EQ(Boxes.Shown[0].Buttons, TMsgDlgButtons{TMsgDlgBtn::mbOK});
  // The remembered answers live in the open database's settings.
  Boxes.Push(mrYes, false);
  MessageDlgs().bsMessageDlgShowAgain("?", TMsgDlgType::mtConfirmation,
                                      {TMsgDlgBtn::mbYes, TMsgDlgBtn::mbNo}, "DLG_SA_X", "ANSWER_X",
                                      mrYes);
  TDBSettings *db = w->Startup().Settings().DbMain();
  ASSERT_NE(db, nullptr);
  EXPECT_EQ(db->GetInteger("ANSWER_X"), mrYes);
  EXPECT_FALSE(db->GetBoolean("DLG_SA_X"));
  w->close();
}

} // namespace
