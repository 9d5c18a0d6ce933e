// The main window's warehouse actions offer a store first when none exists.
#include "core/appdatamodule.h"
#include "kwotix3/shell/shelltest.h"
#include "masterdata/ui/frmstorageprop.h"
#include "masterdata/ui/masterdatawindows.h"
#include "shell/ui/frmmain.h"
#include "support/scriptedmessages.h"
#include "support/testenv.h"

#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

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
    QTimer::singleShot(0, [work] {
      auto *d = qobject_cast<TfrmStorageProp *>(QApplication::activeModalWidget());
      ASSERT_NE(d, nullptr);
      work(d);
    });
  }
};

const QString KNoStore = "Nie utworzono jeszcze żadnego magazynu. Czy utworzyć nowy magazyn?";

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
  // A store made, the opening balance taken: the BO action runs, then the
  // PZ action goes on (neither window is built yet, so each says so).
  Boxes.Shown.clear();
  Boxes.Push(mrYes);
  Boxes.Push(mrYes);
  OnStoreDialog([](TfrmStorageProp *d) {
    d->edtSymbol->setText("MAG");
    d->edtName->setText("Magazyn główny");
    d->btnOk->click();
  });
  w.Action("actStorageDokPZ")->trigger();
  const QString notice = "Okno \"Dokument magazynowy\" nie jest jeszcze dostępne w tej wersji "
                         "programu.";
  EXPECT_EQ(Messages(), (QStringList{KNoStore, "Czy chcesz teraz sporządzić bilans otwarcia?",
                                     notice, notice}));
  ASSERT_GE(Boxes.Shown.size(), 2u);
  EXPECT_EQ(Boxes.Shown[1].Caption, "Otwarcie magazynu");
  EXPECT_EQ(Stores(), 1);
  // With a store the actions go straight on.
  Boxes.Shown.clear();
  w.Action("actStorageHistory")->trigger();
  EXPECT_EQ(Messages(), QStringList{"Okno \"Historia magazynu\" nie jest jeszcze dostępne w tej "
                                    "wersji programu."});
}

} // namespace
