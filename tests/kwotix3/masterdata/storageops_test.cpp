// The main window's warehouse actions offer a store first when none exists.
#include "core/appdatamodule.h"
#include "kwotix3/shell/shelltest.h"
#include "masterdata/ui/frmstoragedok.h"
#include "masterdata/ui/frmstorageprop.h"
#include "masterdata/ui/masterdatawindows.h"
#include "shell/ui/frmmain.h"
#include "support/queuedsteps.h"
#include "support/scriptedmessages.h"
#include "support/testenv.h"

#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

// Message boxes are answered from a script, while the modal store dialog is worked by queued
// steps.
class WarehouseActions : public kwtest::HomeTest
{
protected:
  kwtest::ScriptedMessages Boxes;
  QStringList Messages()
  {
    QStringList m;
    for (const TMessageDlgRequest &r : Boxes.Shown)
      m << r.Msg;
    return m;
  }
  int Stores()
  {
    return AppDataModule()->Connection().ExecSQLScalar("select count(*) from storage").toInt();
  }
  // Answers the store dialog once it is shown.
  void OnStoreDialog(std::function<void(TfrmStorageProp *)> work)
  {
    // Must be called before the action is triggered, since trigger() does not return until the
    // dialog closes. The work is copied into the step because it runs after this method has ended.
    ModalSteps.Queue([work] {
      auto *d = qobject_cast<TfrmStorageProp *>(QApplication::activeModalWidget());
      ASSERT_NE(d, nullptr);
      work(d);
    });
  }
  kwtest::QueuedSteps ModalSteps;
};

const QString KNoStore = "Nie utworzono jeszcze żadnego magazynu. Czy utworzyć nowy magazyn?";

// One main window goes through every stage, and each stage relies on the stores left by the one
// before: none, still none, then one.
TEST_F(WarehouseActions, EachActionOffersAStoreAndGoesOnOnceOneIsMade)
{
  TfrmMain w;
  RegisterMasterDataWindows(w);
  kwtest::ShowAndWaitForStartup(w);
  ASSERT_NE(AppDataModule(), nullptr);
  w.UpdateActions();
  for (const char *a :
       {"actStorageBrowse", "actStorageHistory", "actStorageDokPZ", "actStorageDokWZ",
        "actStorageDokPW", "actStorageDokRW", "actStorageDokBO", "actStorageDokBZ"}) {
    // Emptied for each action, so every one of them must ask the question itself, exactly once.
    Boxes.Shown.clear();
    Boxes.Push(mrNo);
    w.Action(a)->trigger();
    EXPECT_EQ(Messages(), QStringList{KNoStore}) << a;
    ASSERT_FALSE(Boxes.Shown.empty());
    EXPECT_EQ(Boxes.Shown[0].DlgType, TMsgDlgType::mtWarning);
  }
  // Yes, then the store dialog cancelled: no store, and the action stops.
  Boxes.Shown.clear();
  Boxes.Push(mrYes);
  OnStoreDialog([](TfrmStorageProp *d) { d->btnCancel->click(); });
  w.Action("actStorageBrowse")->trigger();
  EXPECT_EQ(Messages(), QStringList{KNoStore});
  EXPECT_EQ(Stores(), 0);
  // A store made, the opening balance taken: the BO window opens, then the
  // PZ window the action asked for.
  Boxes.Shown.clear();
  // Answers are used in the order asked: make a store, draw up the opening balance, load no goods.
  Boxes.Push(mrYes);
  Boxes.Push(mrYes);
  Boxes.Push(mrNo); // no goods loaded into the opening balance
  OnStoreDialog([](TfrmStorageProp *d) {
    d->edtSymbol->setText("MAG");
    d->edtName->setText("Magazyn główny");
    d->btnOk->click();
  });
  QStringList windows;
  QTimer closer;
  closer.setInterval(5);
  // The document windows are modal too and hold up trigger(), so a timer running inside their
  // event loops notes each title and closes the window.
  QObject::connect(&closer, &QTimer::timeout, [&windows] {
    if (auto *d = qobject_cast<TfrmStorageDok *>(QApplication::activeModalWidget())) {
      windows << d->windowTitle();
      d->reject();
    }
  });
  closer.start();
  w.Action("actStorageDokPZ")->trigger();
  closer.stop();
  // Closing the opening balance unsaved does not stop the action: its own window still follows.
  EXPECT_EQ(windows,
            (QStringList{"Nowy dokument: Bilans otwarcia", "Nowy dokument: Przyjęcie z zewnątrz"}));
  // Guards the indexed reads below, which would run past the end of a shorter list.
  ASSERT_EQ(Messages().size(), 4);
  EXPECT_EQ(Messages()[1], "Czy chcesz teraz sporządzić bilans otwarcia?");
  EXPECT_TRUE(Messages()[2].startsWith("Czy chcesz załadować dane z tabeli towarów"));
  EXPECT_TRUE(Messages()[3].startsWith("Bieżący magazyn jest pusty."))
      << Messages()[3].toStdString();
  ASSERT_GE(Boxes.Shown.size(), 2u);
  EXPECT_EQ(Boxes.Shown[1].Caption, "Otwarcie magazynu");
  EXPECT_EQ(Stores(), 1);
  // With a store the actions go straight on to their windows.
  Boxes.Shown.clear();
  windows.clear();
  // The earlier handler stays connected to the same timer. Leaving out TfrmStorageDok here keeps a
  // window from being noted by both.
  QObject::connect(&closer, &QTimer::timeout, [&windows] {
    if (auto *d = qobject_cast<QDialog *>(QApplication::activeModalWidget());
        d && !qobject_cast<TfrmStorageDok *>(d)) {
      windows << d->windowTitle();
      d->reject();
    }
  });
  closer.start();
  w.Action("actStorageHistory")->trigger();
  w.Action("actStorageBrowse")->trigger();
  closer.stop();
  EXPECT_TRUE(Messages().isEmpty());
  EXPECT_EQ(windows,
            (QStringList{"Historia magazynu - dokumenty magazynowe", "Zawartość magazynu"}));
}

} // namespace
