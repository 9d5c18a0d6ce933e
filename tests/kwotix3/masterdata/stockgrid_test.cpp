// The stock grid of a store and the store box, on a real SQLite database.
#include "kwotix3/masterdata/dictfixture.h"
#include "masterdata/stockgrid.h"
#include "masterdata/ui/storagecombo.h"
#include "platform/dbdataset.h"

#include <QComboBox>

#include <gtest/gtest.h>

namespace {

// Stocks two stores with batches of six goods and checks which goods the grid gives for a store,
// state filter and group, and what stock it works out; the last test covers the store box. Shown
// reopens the one shared dataset for store 1 and returns the goods ids as a sorted string, so the
// grid's own row order doesn't matter. Reopening must therefore replace the earlier rows and
// filter completely.
class StockGrid : public dicttest::DictTest
{
protected:
  TDbDataset Grid{"grid"};
  void SetUp() override
  {
    DictTest::SetUp();
    Conn().ExecSQL("insert into storage (stor_id, symbol, name, added_by) values (1, 'MAG', "
                   "'Główny', 1), (2, 'HUR', 'Hurtownia', 1)");
    // 1: 5 + 0 over a limit of 2; 2: 2 at its limit; 3: emptied; 4: hidden;
    // 5: only in the other store; 6: no limit.
    Conn().ExecSQL("insert into towar (towar_id, symbol, nazwa, `limit`, ukryty) values "
                   "(1, 'A', 'a', 2, 0), (2, 'B', 'b', 2, 0), (3, 'C', 'c', 1, 0), "
                   "(4, 'D', 'd', 1, 1), (5, 'E', 'e', 0, 0), (6, 'F', 'f', NULL, 0)");
    Conn().ExecSQL("insert into storeprod (stor_id, prod_id, added_by, quantity) values "
                   "(1, 1, 1, 5), (1, 1, 1, 0), (1, 2, 1, 2), (1, 3, 1, 0), (1, 4, 1, 4), "
                   "(2, 5, 1, 9), (1, 6, 1, 1.5)");
    Conn().ExecSQL("insert into towgrupa (towgr_id, rootgr_id, nazwa) values (7, 0, 'Śruby')");
    Conn().ExecSQL("insert into towar_towgrupa (towgr_id, towar_id) values (7, 1), (7, 3)");
  }
  QString Shown(const TStockFilter &f, qint64 group = 0)
  {
    OpenStockGrid(Grid, Conn(), 1, f, group);
    QStringList ids;
    for (Grid.First(); !Grid.Eof(); Grid.Next())
      ids << Grid.Field("towar_id").toString();
    // Sorts as text, which matches number order only while the ids have one digit.
    ids.sort();
    return ids.join(' ');
  }
};

TEST_F(StockGrid, StockAndBatchCountOfEachGoods)
{
  OpenStockGrid(Grid, Conn(), 1, TStockFilter{}, 0);
  ASSERT_TRUE(Grid.Locate("towar_id", 1));
  EXPECT_DOUBLE_EQ(Grid.Field("CStanMag").toDouble(), 5);
  // The emptied batch counts too: 5 + 0 gives a stock of 5 from 2 batches.
  EXPECT_EQ(Grid.Field("CLiczbaPartii").toInt(), 2);
  EXPECT_EQ(Grid.DisplayLabels.value("CStanMag"), "Stan magazynowy");
  EXPECT_EQ(Grid.DisplayLabels.value("CLiczbaPartii"), "Liczba partii");
  ASSERT_TRUE(Grid.Locate("towar_id", 6));
  EXPECT_DOUBLE_EQ(Grid.Field("CStanMag").toDouble(), 1.5);
  // Opened again, the grid keeps one set of its own fields.
  OpenStockGrid(Grid, Conn(), 2, TStockFilter{}, 0);
  EXPECT_EQ(Grid.FieldNames().filter("CStanMag").size(), 1);
  // Store 2 holds goods 5 alone.
  EXPECT_EQ(Grid.RecordCount(), 1);
}

TEST_F(StockGrid, StatesAndGroupsChooseTheRows)
{
  struct Case
  {
    TStockFilter Filter;
    qint64 Group;
    const char *Want;
  };
  // The flags run Normal, Low, Missing, Hidden, and a row is kept if it fits one that is set; with
  // none set, state doesn't matter. Goods 4 is hidden but has 4 over a limit of 1, so Normal finds
  // it as well. A group narrows the result further: group 7 holds 1 and 3, and Missing leaves 3.
  const Case cases[] = {
      {{true, true, false, false}, 0, "1 2 4 6"}, // as the window starts
      {{false, false, true, false}, 0, "3"},      // shortages alone
      {{false, false, false, false}, 0, "1 2 3 4 6"},
      {{false, true, false, false}, 0, "2"}, // at the limit is low
      {{false, false, false, true}, 0, "4"},
      {{true, false, true, false}, 0, "1 3 4 6"},
      {{false, false, false, false}, 7, "1 3"},
      {{false, false, true, false}, 7, "3"},
      {{false, false, false, false}, -1, "2 4 6"}, // in no group
  };
  for (const Case &c : cases)
    EXPECT_EQ(Shown(c.Filter, c.Group), c.Want)
        << c.Filter.Normal << c.Filter.Low << c.Filter.Missing << c.Filter.Hidden << " group "
        << c.Group;
}

TEST_F(StockGrid, StoreBoxListsTheStoresAndSelectsOne)
{
  QComboBox box;
  QList<qint64> chosen;
  // Qt emits activated for a user's choice and not for setCurrentIndex, so the entries logged here
  // show that SetCmbStore announces its selection itself.
  QObject::connect(&box, &QComboBox::activated,
                   [&](int i) { chosen << box.itemData(i).toLongLong(); });
  PrepareStorageCombo(&box);
  ASSERT_EQ(box.count(), 2);
  EXPECT_EQ(box.itemText(0), "[1] Główny");
  EXPECT_EQ(box.itemText(1), "[2] Hurtownia");
  EXPECT_EQ(box.itemData(1).toLongLong(), 2);
  SetCmbStore(&box, 2);
  // A store gone since is kept as itself, never taken for the first one.
  SetCmbStore(&box, 99);
  EXPECT_EQ(box.currentText(), "[99] (brak magazynu)");
  EXPECT_EQ(box.count(), 3);
  SetCmbStore(&box, 99);
  EXPECT_EQ(box.currentText(), "[99] (brak magazynu)") << "asked again";
  SetCmbStore(&box, 0); // none chosen yet: the first
  // One signal for each call, including the repeated 99; asking for 0 reports the id of the first
  // store.
  EXPECT_EQ(chosen, (QList<qint64>{2, 99, 99, 1}));
  EXPECT_EQ(box.currentIndex(), 0);
  // The entry made for store 99 goes once another store is selected.
  EXPECT_EQ(box.count(), 2);
  Conn().ExecSQL("delete from storeprod");
  Conn().ExecSQL("delete from storage");
  // Closed so that the next filling can't use the rows read before the deletion.
  App->adtStorage.Close();
  PrepareStorageCombo(&box);
  SetCmbStore(&box, 0);
  EXPECT_EQ(box.count(), 0);
  EXPECT_EQ(box.currentIndex(), -1);
  // With no stores there is nothing to select, so no fifth signal is sent.
  EXPECT_EQ(chosen.size(), 4);
}

} // namespace
