// The stock browser offscreen over a real SQLite database.
#include "core/anydacmodule.h"
#include "core/user.h"
#include "kwotix3/masterdata/dictfixture.h"
#include "masterdata/ui/frmstorage.h"
#include "masterdata/ui/frmstoragehistory.h"
#include "masterdata/ui/frmstorageprop.h"
#include "masterdata/ui/frmtowary.h"
#include "masterdata/ui/frmtowprop.h"
#include "support/queuedsteps.h"
#include "support/screenshot.h"
#include "support/scriptedmessages.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMimeData>
#include <QPushButton>
#include <QTableView>
#include <QTimer>
#include <QTreeWidget>

#include <gtest/gtest.h>

namespace {

// The grid's colour rule, asked for one cell.
struct StockColour : TStockCellDelegate
{
  using TStockCellDelegate::TStockCellDelegate;
  QColor Of(const QModelIndex &i) const
  {
    QStyleOptionViewItem o;
    initStyleOption(&o, i);
    return o.palette.color(QPalette::Text);
  }
};

class StockBrowser : public dicttest::DictTest
{
protected:
  kwtest::ScriptedMessages Boxes;
  std::unique_ptr<TfrmStorage> W;

  void SetUp() override
  {
    DictTest::SetUp();
    SetAnyDacModule(Module.get());
    CurrentUser().Login(1, QString()); // a new store names who added it
    Conn().ExecSQL("insert into storage (stor_id, symbol, name, added_by) values (1, 'MAG', "
                   "'Główny', 1), (2, 'HUR', 'Hurtownia', 1)");
    // 5: batches 5 and 0 over a limit of 2; 6: 2 at its limit of 2; 7: 3
    // over a limit of 2; 8: emptied; 9: in no group; 10: hidden, 1 under a limit of 5.
    Conn().ExecSQL("insert into towar (towar_id, symbol, nazwa, `limit`, ukryty, usluga) values "
                   "(5, 'A5', 'Śruba', 2, 0, 0), (6, 'B6', 'Pręt', 2, 0, 0), "
                   "(7, 'C7', 'Farba', 2, 0, 0), (8, 'D8', 'Klej', 1, 0, 0), "
                   "(9, 'E9', 'Taśma', 0, 0, 0), (10, 'F10', 'Stary klej', 5, 1, 0)");
    Conn().ExecSQL("insert into storeprod (storeprod_id, stor_id, prod_id, added_by, quantity) "
                   "values (1, 1, 5, 1, 5), (2, 1, 5, 1, 0), (3, 1, 6, 1, 2), (4, 1, 7, 1, 3), "
                   "(5, 1, 8, 1, 0), (6, 1, 9, 1, 1), (7, 2, 9, 1, 4), (8, 1, 10, 1, 1)");
    Conn().ExecSQL("insert into towgrupa (towgr_id, rootgr_id, nazwa) values (11, 0, 'Śruby'), "
                   "(12, 11, 'Drobne')");
    Conn().ExecSQL("insert into towar_towgrupa (towgr_id, towar_id) values (11, 5), (11, 6), "
                   "(11, 7), (11, 8)");
    Conn().ExecSQL("insert into tow_cena (towar_id, cena, jestbrutto, waluta, stawkavat) values "
                   "(6, 10, 0, 'PLN', 0.23)");
    Settings->DbMain()->SetInteger("DefaultStoreID", 1);
  }
  void TearDown() override
  {
    W.reset();
    CurrentUser().Logout();
    SetAnyDacModule(nullptr);
    DictTest::TearDown();
  }
  TfrmStorage &Show(bool choosing = false)
  {
    W = std::make_unique<TfrmStorage>();
    W->actSelect->setVisible(choosing);
    W->show();
    QApplication::processEvents();
    return *W;
  }
  static int ColumnOf(QTableView *g, const QString &caption)
  {
    for (int c = 0; c < g->model()->columnCount(); ++c)
      if (g->model()->headerData(c, Qt::Horizontal).toString() == caption)
        return c;
    return -1;
  }
  static QString Column(QTableView *g, const QString &caption)
  {
    const int c = ColumnOf(g, caption);
    if (c < 0 || g->isColumnHidden(c))
      return "<no column " + caption + ">";
    QStringList out;
    for (int r = 0; r < g->model()->rowCount(); ++r)
      out << g->model()->index(r, c).data().toString();
    return out.join(' ');
  }
  void Tick(TfrmStorage &w, std::initializer_list<bool> on)
  {
    int i = 0;
    for (bool b : on)
      w.lbFilter->item(i++)->setCheckState(b ? Qt::Checked : Qt::Unchecked);
  }
  QString Groups()
  {
    return Db("select group_concat(towgr_id || ':' || rootgr_id || ':' || nazwa, ' ') "
              "from (select * from towgrupa order by towgr_id)");
  }
  static void Key(QWidget *w, int key, Qt::KeyboardModifiers mods = Qt::NoModifier)
  {
    QKeyEvent press(QEvent::KeyPress, key, mods);
    QApplication::sendEvent(w, &press);
  }
};

TEST_F(StockBrowser, GoodsWithStockBatchesFilterAndColours)
{
  TfrmStorage &w = Show();
  EXPECT_EQ(w.windowTitle(), "Zawartość magazynu");
  EXPECT_EQ(w.cmbStore->currentText(), "[1] Główny");
  EXPECT_FALSE(w.lblHint->isVisible());
  // Normal and low states at first: 8 (emptied) is not shown.
  EXPECT_EQ(Column(w.Grid, "ID"), "5 6 7 9 10");
  EXPECT_EQ(Column(w.Grid, "Stan magazynowy"), "5 2 3 1 1");
  EXPECT_EQ(Column(w.Grid, "Liczba partii"), "2 1 1 1 1");
  // The batches of the current goods, newest first.
  EXPECT_EQ(Column(w.grBatches, "ID partii"), "2 1");
  w.Grid->setCurrentIndex(w.Grid->model()->index(2, 0));
  EXPECT_EQ(Column(w.grBatches, "ID partii"), "4");

  // At the limit red, above it not.
  StockColour colour(&w.List(), "CStanMag", nullptr);
  const int stock = ColumnOf(w.Grid, "Stan magazynowy");
  EXPECT_EQ(colour.Of(w.Grid->model()->index(1, stock)), QColor(Qt::red)) << "2 at a limit of 2";
  EXPECT_NE(colour.Of(w.Grid->model()->index(2, stock)), QColor(Qt::red)) << "3 over 2";
  kwtest::SaveScreenshot(&w, "TfrmStorage");

  struct Case
  {
    std::initializer_list<bool> Ticks;
    const char *Ids;
  };
  const Case cases[] = {
      {{false, false, true, false}, "8"},             // "Braki (zerowe stany)" alone
      {{false, false, false, false}, "5 6 7 8 9 10"}, // nothing ticked: all
      {{true, false, false, false}, "5 7 9"},         // above the limit
      {{false, false, false, true}, "10"},            // "Usunięte/ukryte" alone
  };
  for (const Case &c : cases) {
    Tick(w, c.Ticks);
    EXPECT_EQ(Column(w.Grid, "ID"), c.Ids);
  }
  // Another store, in the first two states again.
  Tick(w, {true, true, false, false});
  w.cmbStore->setCurrentIndex(1);
  emit w.cmbStore->activated(1);
  EXPECT_EQ(Column(w.Grid, "ID"), "9");
  EXPECT_EQ(Settings->DbMain()->GetInteger("DefaultStoreID"), 2);
}

TEST_F(StockBrowser, GroupsNarrowTheGridAndAreKeptAsStored)
{
  TfrmStorage &w = Show();
  w.actGroups->trigger();
  ASSERT_TRUE(w.pnlGroups->isVisible());
  w.tvGroups->setCurrentItem(w.tvGroups->NodeOf(-1));
  EXPECT_EQ(Column(w.Grid, "ID"), "9 10") << "[Bez grupy]";
  w.tvGroups->setCurrentItem(w.tvGroups->NodeOf(11));
  EXPECT_EQ(Column(w.Grid, "ID"), "5 6 7");

  // Goods dropped on a group are linked to it.
  std::unique_ptr<QMimeData> goods(TTowGroupTree::GoodsData({9}));
  EXPECT_TRUE(w.tvGroups->Drop(goods.get(), w.tvGroups->NodeOf(12)));
  EXPECT_EQ(Db("select towgr_id from towar_towgrupa where towar_id = 9"), "12");

  // A group dropped on its own descendant is refused; the tree stays as stored.
  QMimeData group;
  group.setData(TTowGroupTree::KGroupMime, "11");
  EXPECT_FALSE(w.tvGroups->Drop(&group, w.tvGroups->NodeOf(12)));
  EXPECT_EQ(Groups(), "11:0:Śruby 12:11:Drobne");
  EXPECT_EQ(w.tvGroups->NodeOf(12)->parent(), w.tvGroups->NodeOf(11));
  // Onto "[Wszystko]" it moves, in the database and the tree.
  group.setData(TTowGroupTree::KGroupMime, "12");
  EXPECT_TRUE(w.tvGroups->Drop(&group, w.tvGroups->NodeOf(0)));
  EXPECT_EQ(Groups(), "11:0:Śruby 12:0:Drobne");
  EXPECT_EQ(w.tvGroups->NodeOf(12)->parent(), w.tvGroups->NodeOf(0));

  // A new group under the selected one, renamed in place.
  w.tvGroups->setCurrentItem(w.tvGroups->NodeOf(11));
  w.btnAddGroup->click();
  EXPECT_EQ(Groups(), "11:0:Śruby 12:0:Drobne 13:11:Nowa grupa");
  ASSERT_NE(w.tvGroups->NodeOf(13), nullptr);
  EXPECT_EQ(w.tvGroups->currentItem(), w.tvGroups->NodeOf(13));
  w.tvGroups->NodeOf(13)->setText(0, "Wkręty");
  EXPECT_EQ(Db("select nazwa from towgrupa where towgr_id = 13"), "Wkręty");

  // A failed insert is reported, and the tree shows no group that was not stored.
  Conn().ExecSQL("create trigger no_groups before insert on towgrupa begin "
                 "select raise(abort, 'zapis grupy odrzucony'); end");
  Boxes.Shown.clear();
  w.tvGroups->setCurrentItem(w.tvGroups->NodeOf(12));
  w.btnAddGroup->click();
  ASSERT_EQ(Boxes.Shown.size(), 1u);
  EXPECT_TRUE(Boxes.Shown[0].Msg.contains("zapis grupy odrzucony"))
      << Boxes.Shown[0].Msg.toStdString();
  EXPECT_EQ(w.tvGroups->NodeOf(12)->childCount(), 0);
  EXPECT_EQ(Groups(), "11:0:Śruby 12:0:Drobne 13:11:Wkręty");
}

TEST_F(StockBrowser, ChoosingHandsBackTheGoodsAndKeysFollowTheMode)
{
  kwtest::QueuedSteps queued; // the steps for its dialogs go with the test
  // Browsing: Enter opens the goods' history, Ctrl+Enter does nothing.
  TfrmStorage &b = Show(false);
  QString history;
  queued.Queue([&history] {
    if (auto *h = qobject_cast<TfrmStorageHistory *>(QApplication::activeModalWidget())) {
      history = h->windowTitle();
      h->reject();
    }
  });
  Key(b.Grid, Qt::Key_Return);
  EXPECT_EQ(history, "Historia towaru 5 - dokumenty magazynowe");
  Key(b.Grid, Qt::Key_Return, Qt::ControlModifier);
  EXPECT_TRUE(b.isVisible());
  // F2 on a group starts renaming it.
  b.actGroups->trigger();
  b.tvGroups->setCurrentItem(b.tvGroups->NodeOf(11));
  Key(b.tvGroups, Qt::Key_F2);
  EXPECT_NE(b.tvGroups->findChild<QLineEdit *>(), nullptr) << "no editor on the node";
  b.close();
  EXPECT_EQ(b.SelectedTowId, -1) << "closed without OK";

  // Choosing: Enter chooses the current goods.
  TfrmStorage &w = Show(true);
  EXPECT_TRUE(w.lblHint->isVisible());
  w.Grid->setCurrentIndex(w.Grid->model()->index(2, 0));
  Key(w.Grid, Qt::Key_Return, Qt::ControlModifier);
  EXPECT_FALSE(w.isVisible());
  EXPECT_EQ(w.result(), QDialog::Accepted);
  EXPECT_EQ(w.SelectedTowId, 7);
  EXPECT_EQ(w.SelectedTowQuantity, Currency::FromInt(3));

  // With price choice the goods' prices decide; their cancel keeps the window.
  TfrmStorage &p = Show(true);
  p.TryGetCena = true;
  p.Grid->setCurrentIndex(p.Grid->model()->index(1, 0));
  queued.Queue([] {
    if (auto *d = qobject_cast<TfrmTowProp *>(QApplication::activeModalWidget()))
      d->reject();
  });
  p.actSelect->trigger();
  EXPECT_TRUE(p.isVisible());
  queued.Queue([] {
    if (auto *d = qobject_cast<TfrmTowProp *>(QApplication::activeModalWidget())) {
      d->accept();
      if (d->isVisible())
        d->reject();
    }
  });
  p.actSelect->trigger();
  EXPECT_FALSE(p.isVisible());
  EXPECT_EQ(App->adtTowCena.Field("cena").toDouble(), 10.0) << "the chosen price is current";
  EXPECT_EQ(p.SelectedTowId, 6);
}

TEST_F(StockBrowser, StoresAreAddedAndEditedFromTheToolbar)
{
  kwtest::QueuedSteps queued; // the steps for its dialogs go with the test
  TfrmStorage &w = Show();
  int bilans = 0;
  w.OpenBilans = [&bilans] { ++bilans; };
  auto onStoreDialog = [&queued](const char *symbol, const char *name) {
    queued.Queue([symbol, name] {
      auto *d = qobject_cast<TfrmStorageProp *>(QApplication::activeModalWidget());
      ASSERT_NE(d, nullptr);
      if (*symbol)
        d->edtSymbol->setText(symbol);
      d->edtName->setText(name);
      d->btnOk->click();
    });
  };
  onStoreDialog("NOW", "Nowy");
  Boxes.Push(mrYes); // the opening balance offered
  w.actStorageAdd->trigger();
  EXPECT_EQ(bilans, 1);
  EXPECT_EQ(w.StoreId, 3);
  EXPECT_EQ(w.cmbStore->currentText(), "[3] Nowy");
  EXPECT_EQ(Column(w.Grid, "ID"), "") << "a new store holds nothing";
  onStoreDialog("", "Nowy magazyn");
  w.actStorageEdit->trigger();
  EXPECT_EQ(Db("select name from storage where stor_id = 3"), "Nowy magazyn");
  EXPECT_EQ(w.cmbStore->currentText(), "[3] Nowy magazyn");
}

} // namespace

namespace {

// The stock browser and the goods catalogue keep one sort setting: the order
// chosen in either comes back in the other.
TEST_F(StockBrowser, TheSortOrderIsSharedWithTheCatalogue)
{
  auto choose = [](QComboBox *box, const QString &text) {
    const int i = box->findText(text);
    ASSERT_GE(i, 0) << text.toStdString();
    box->setCurrentIndex(i);
    emit box->activated(i);
  };
  TfrmTowary cat;
  cat.actSelect->setVisible(false);
  cat.show();
  choose(cat.cmbSort, "Nazwa");
  cat.reject();
  EXPECT_EQ(Show().cmbSort->currentText(), "Nazwa");
  // Farba, Pręt, Stary klej, Śruba, Taśma: Polish letters in their places.
  EXPECT_EQ(Column(W->Grid, "Symbol"), "C7 B6 F10 A5 E9");
  choose(W->cmbSort, "Symbol");
  W->reject();
  cat.show();
  EXPECT_EQ(cat.cmbSort->currentText(), "Symbol");
  cat.reject();
  // A setting the catalogue stored before keeps its order in both.
  Settings->DbMain()->SetString("DefaultTowarIndexFields", "nazwa;towar_id");
  EXPECT_EQ(Show().cmbSort->currentText(), "Nazwa");
  W->reject();
  Settings->DbMain()->SetString("DefaultTowarIndexFields", "nazwa;towar_id");
  cat.show();
  EXPECT_EQ(cat.cmbSort->currentText(), "Nazwa");
  cat.reject();
}

} // namespace
