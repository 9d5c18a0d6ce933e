// The goods catalogue and its goods dialog on the MariaDB server of the test
// run: the server's collation, savepoints and decimal columns.
#include "kwotix3/core/appdbmysqlfixture.h"
#include "kwotix3/masterdata/gridsearch_cases.h"
#include "masterdata/towgrupy.h"
#include "masterdata/ui/frmtowary.h"
#include "masterdata/ui/frmtowcena.h"
#include "masterdata/ui/frmtowprop.h"
#include "platform/dblockretry.h"
#include "support/decimalcomma.h"
#include "support/onmodal.h"
#include "support/queuedsteps.h"
#include "support/scriptedmessages.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTableView>
#include <QTimer>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

using namespace apptest;

namespace {

class CatalogueMySql : public AppDbMySqlTest
{
protected:
  kwtest::ScriptedMessages Boxes;
  kwtest::DecimalComma Comma;
  void SetUp() override
  {
    AppDbMySqlTest::SetUp();
    if (IsSkipped())
      return;
    Module->OpenDatabase(Module->MainADConnection, "test");
    SetAppDataModule(App.get());
  }
  void TearDown() override
  {
    ModalSteps.ExpectNoneLeft();
    SetAppDataModule(nullptr);
    AppDbMySqlTest::TearDown();
  }
  kwtest::QueuedSteps ModalSteps;
  template <class D> void OnModal(std::function<void(D *)> work)
  {
    kwtest::OnModal<D>(ModalSteps, std::move(work));
  }
  QString Db(const QString &sql) { return C().ExecSQLScalar(sql).toString(); }
};

TEST_F(CatalogueMySql, SearchFindsWhatTheGridShows)
{
  gridsearch::ExpectGoodsFoundAsShown(C());
}

TEST_F(CatalogueMySql, NumbersSavedThroughTheDialogsAreShownAndFoundAsStored)
{
  gridsearch::ExpectNumbersSavedThroughDialogsShownAndFound(C());
}

TEST_F(CatalogueMySql, AddWithPriceIntoAGroupSortAndDelete)
{
  C().ExecSQL("insert into towgrupa (rootgr_id, nazwa) values (0, 'G')");
  const qint64 g = C().ExecSQLScalar("select max(towgr_id) from towgrupa").toLongLong();
  for (const char *s : {"żuraw", "Bęben", "alfa"})
    C().ExecSQL("insert into towar (symbol, nazwa) values (:s, :s)", {{"s", QString(s)}});
  Settings->DbMain()->SetBoolean("TowarPnlGroupsVisible", true);
  Settings->DbMain()->SetInteger("DefaultTowarGroupID", int(g));
  Settings->DbMain()->SetString("DefaultTowarIndexFields", "symbol;towar_id");
  TfrmTowary w;
  w.actSelect->setVisible(false);
  w.show();
  ASSERT_EQ(w.GroupId, g);

  // The goods, their gross price at 8 % and the group link in one transaction.
  OnModal<TfrmTowProp>([this](TfrmTowProp *d) {
    d->edtSymbol->setText("Cegła");
    d->mmoNazwa->setPlainText("Cegła 'pełna' 50%");
    d->edtIlosc->setText("2,5");
    d->Pages->setCurrentWidget(d->tsCeny);
    OnModal<TfrmTowCena>([](TfrmTowCena *p) {
      const int item = p->cmbStawka->findData(
          QVariant::fromValue<qint64>(Currency::Parse(QStringLiteral("0.08")).Raw()));
      p->cmbStawka->setCurrentIndex(item);
      emit p->cmbStawka->activated(item);
      p->edtBrutto->setText("100");
      EXPECT_EQ(p->edtNetto->text(), "92,59");
      p->accept();
    });
    d->actCenaAdd->trigger();
    d->accept();
  });
  w.actAdd->trigger();
  EXPECT_TRUE(Boxes.Shown.empty()) << Boxes.Shown.front().Msg.toStdString();
  EXPECT_EQ(Db("select concat(t.nazwa, '|', t.ilosc, '|', c.cena, '|', c.jestbrutto, '|', "
               "c.stawkavat) from towar t join tow_cena c on c.towar_id = t.towar_id join "
               "towar_towgrupa l on l.towar_id = t.towar_id"),
            "Cegła 'pełna' 50%|2.5|100.0000|1|0.0800");
  EXPECT_FALSE(C().InTransaction());

  // All goods by symbol: the server's collation ignores letter case.
  w.tvGroups->setCurrentItem(w.NodeOf(0));
  QStringList symbols;
  for (int i = 0; i < w.Grid->model()->rowCount(); ++i)
    symbols << w.List().FieldAt(i, "symbol").toString();
  EXPECT_EQ(symbols, QStringList({"alfa", "Bęben", "Cegła", "żuraw"}));

  // Deleting the new goods takes its price and link.
  ASSERT_TRUE(w.List().Locate("symbol", "Cegła"));
  w.SelectCurrent();
  Boxes.Push(mrYes);
  w.actDelete->trigger();
  EXPECT_EQ(Db("select count(*) from towar"), "3");
  EXPECT_EQ(Db("select count(*) from tow_cena"), "0");
  EXPECT_EQ(Db("select count(*) from towar_towgrupa"), "0");
  w.reject();
}

// With "Niskie stany" hiding the new row, the goods added under a group,
// priced first, are linked by the id their insert gave them.
TEST_F(CatalogueMySql, GoodsAddedUnderAGroupWithAStockFilterOnAreLinked)
{
  C().ExecSQL("insert into towgrupa (rootgr_id, nazwa) values (0, 'G')");
  const qint64 g = C().ExecSQLScalar("select max(towgr_id) from towgrupa").toLongLong();
  C().ExecSQL("insert into towar (symbol, nazwa, ilosc, `limit`) values ('LOW', 'Niski', 3, 2)");
  C().ExecSQL("insert into towar_towgrupa (towgr_id, towar_id) select :g, max(towar_id) from "
              "towar",
              {{"g", g}});
  Settings->DbMain()->SetBoolean("TowarPnlGroupsVisible", true);
  Settings->DbMain()->SetInteger("DefaultTowarGroupID", int(g));
  TfrmTowary w;
  w.actSelect->setVisible(false);
  w.show();
  ASSERT_EQ(w.GroupId, g);
  w.cmbFilter->setCurrentIndex(2);
  emit w.cmbFilter->activated(2);
  ASSERT_EQ(w.Grid->model()->rowCount(), 1);
  OnModal<TfrmTowProp>([](TfrmTowProp *d) {
    d->edtSymbol->setText("NEW");
    d->mmoNazwa->setPlainText("Nowy");
    d->Pages->setCurrentWidget(d->tsCeny); // stores the row for its prices
    d->Pages->setCurrentWidget(d->tsDane);
    d->mmoNazwa->setPlainText("Nowy po cenach");
    d->accept();
  });
  w.actAdd->trigger();
  EXPECT_TRUE(Boxes.Shown.empty()) << Boxes.Shown.front().Msg.toStdString();
  EXPECT_EQ(Db("select group_concat(concat(t.symbol, ':', t.nazwa) order by t.towar_id "
               "separator ' ') from towar t join towar_towgrupa l on l.towar_id = t.towar_id"),
            "LOW:Niski NEW:Nowy po cenach");
  EXPECT_EQ(Db("select count(*) from towar_towgrupa where towar_id not in (select towar_id from "
               "towar)"),
            "0");
  EXPECT_FALSE(C().InTransaction());
  w.reject();
}

// The goods dialog holds its transaction while open, so nothing runs again:
// a save kept waiting by another user's lock is told in Polish, not in the
// server's words, and nothing is stored.
TEST_F(CatalogueMySql, AnEditKeptWaitingByAnotherUserIsToldInPolish)
{
  C().ExecSQL("insert into towar (towar_id, symbol, nazwa) values (1, 'A', 'Stara nazwa')");
  C().ExecSQL("SET SESSION innodb_lock_wait_timeout = 1");
  TDbConnection other("other");
  other.SetConnDef(Def(DbName, "other"));
  other.Open();
  other.StartTransaction();
  other.ExecSQLScalar("select nazwa from towar where towar_id = 1 for update");
  TfrmTowary w;
  w.actSelect->setVisible(false);
  w.show();
  ASSERT_TRUE(w.List().Locate("towar_id", 1));
  w.SelectCurrent();
  OnModal<TfrmTowProp>([](TfrmTowProp *d) {
    d->mmoNazwa->setPlainText("Nowa nazwa");
    d->accept();
  });
  w.actEdit->trigger();
  other.Rollback();
  ASSERT_EQ(Boxes.Shown.size(), 1u);
  EXPECT_EQ(Boxes.Shown[0].Msg, LockConflictMessage(true));
  EXPECT_EQ(Db("select nazwa from towar"), "Stara nazwa");
  EXPECT_FALSE(C().InTransaction());
  w.reject();
}

// Two clients move two groups under each other at once: the second waits for
// the first one's lock, then sees its move and refuses, so no cycle is stored.
TEST_F(CatalogueMySql, TwoClientsCannotStoreACycleOfGroups)
{
  TTowGrupy first(C());
  const qint64 x = first.AddGroup(0), y = first.AddGroup(0);
  C().StartTransaction();
  ASSERT_TRUE(first.MoveGroup(y, x));
  std::atomic<int> second{-1};
  std::string error;
  std::thread other([&] {
    try {
      TDbConnection c("second");
      c.SetConnDef(Def(DbName, "second"));
      c.Open();
      second = TTowGrupy(c).MoveGroup(x, y) ? 1 : 0;
    } catch (const std::exception &e) {
      error = e.what();
      second = 2;
    }
  });
  // Time for the second client to reach the lock; it cannot pass it yet.
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_EQ(second.load(), -1) << "the second client did not wait for the first";
  C().Commit();
  other.join();
  EXPECT_EQ(second.load(), 0) << error;
  EXPECT_EQ(Db(QString("select rootgr_id from towgrupa where towgr_id = %1").arg(x)), "0");
  EXPECT_EQ(Db(QString("select rootgr_id from towgrupa where towgr_id = %1").arg(y)),
            QString::number(x));
}

} // namespace
