// The store dialog's help button as the program wires it.
#include "core/helptopics.h"
#include "core/ui/frmhtmlviewer.h"
#include "core/variablelist.h"
#include "kwotix3/shell/shelltest.h"
#include "masterdata/ui/dictwindow.h"
#include "masterdata/ui/frmstorageprop.h"
#include "masterdata/ui/masterdatawindows.h"
#include "shell/ui/frmmain.h"
#include "support/queuedsteps.h"
#include "support/scriptedmessages.h"
#include "support/testenv.h"

#include <QAction>
#include <QApplication>
#include <QPushButton>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

class StoreDialogHelp : public kwtest::HomeTest
{
protected:
  kwtest::ScriptedMessages Boxes;
  void SetUp() override
  {
    kwtest::HomeTest::SetUp();
    // What the program's start-up registers and how it shows a topic.
    if (!HelpTopics() || !HelpTopics()->Exists("DbManager"))
      RegisterHelpTopics();
    TDictWindow::ShowHelpTopic() = [](const QString &key) { ShowHelpTopic(key); };
  }
  void TearDown() override
  {
    TDictWindow::ShowHelpTopic() = nullptr;
    kwtest::HomeTest::TearDown();
  }
};

// No help page exists for the store dialog: its button is off, and pressing
// it no longer ends the program over the missing topic.
TEST_F(StoreDialogHelp, HelpButtonOfTheStoreDialogIsOffWithoutItsTopic)
{
  kwtest::QueuedSteps queued; // the steps for its dialogs go with the test
  TfrmMain w;
  RegisterMasterDataWindows(w);
  kwtest::ShowAndWaitForStartup(w);
  w.UpdateActions();
  Boxes.Push(mrYes); // make a store
  bool shown = false, helpEnabled = true;
  queued.Queue([&] {
    auto *d = qobject_cast<TfrmStorageProp *>(QApplication::activeModalWidget());
    ASSERT_NE(d, nullptr);
    shown = true;
    helpEnabled = d->btnHelp->isEnabled();
    d->btnHelp->click();
    d->btnCancel->click();
  });
  w.Action("actStorageBrowse")->trigger();
  EXPECT_TRUE(shown);
  EXPECT_FALSE(helpEnabled);
  EXPECT_EQ(LastHtmlViewer(), nullptr);
}

} // namespace
