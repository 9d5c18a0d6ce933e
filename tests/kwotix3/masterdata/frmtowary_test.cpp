// The goods catalogue offscreen over a real SQLite database: groups, drops,
// adding, deleting, search, sort and the chooser, with a screenshot.
#include "core/appdatamodule.h"
#include "core/formatsettings.h"
#include "kwotix3/masterdata/dictfixture.h"
#include "kwotix3/masterdata/gridsearch_cases.h"
#include "kwotix3/shell/shelltest.h"
#include "masterdata/ui/frmtowary.h"
#include "masterdata/ui/frmtowcena.h"
#include "masterdata/ui/frmtowprop.h"
#include "masterdata/ui/masterdatawindows.h"
#include "platform/dbdataset.h"
#include "shell/ui/frmmain.h"
#include "support/decimalcomma.h"
#include "support/onmodal.h"
#include "support/queuedsteps.h"
#include "support/screenshot.h"
#include "support/scriptedmessages.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QTableView>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

class Catalogue : public dicttest::DictTest
{
protected:
  kwtest::ScriptedMessages Boxes;
  kwtest::DecimalComma Comma;

  kwtest::QueuedSteps ModalSteps;
  template <class D> void OnModal(std::function<void(D *)> work)
  {
    kwtest::OnModal<D>(ModalSteps, std::move(work));
  }
  qint64 Goods(const QString &symbol, const QString &name = QString())
  {
    Conn().ExecSQL("insert into towar (symbol, nazwa) values (:s, :n)",
                   {{"s", symbol}, {"n", name.isEmpty() ? "Towar " + symbol : name}});
    return Conn().ExecSQLScalar("select max(towar_id) from towar").toLongLong();
  }
  qint64 Group(const QString &name, qint64 parent)
  {
    Conn().ExecSQL("insert into towgrupa (rootgr_id, nazwa) values (:p, :n)",
                   {{"p", parent}, {"n", name}});
    return Conn().ExecSQLScalar("select max(towgr_id) from towgrupa").toLongLong();
  }
  void Link(qint64 goods, qint64 group)
  {
    Conn().ExecSQL("insert into towar_towgrupa (towgr_id, towar_id) values (:g, :t)",
                   {{"g", group}, {"t", goods}});
  }
  static QStringList Symbols(TfrmTowary &w)
  {
    QStringList r;
    for (int i = 0; i < w.Grid->model()->rowCount(); ++i)
      r << w.List().FieldAt(i, "symbol").toString();
    return r;
  }
  // A real drop on the tree's viewport over a node.
  static bool DropOn(TfrmTowary &w, QTreeWidgetItem *target, const QString &mime,
                     const QByteArray &data)
  {
    QMimeData md;
    md.setData(mime, data);
    const QPoint at = w.tvGroups->visualItemRect(target).center();
    QDragEnterEvent enter(at, Qt::CopyAction | Qt::MoveAction, &md, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(w.tvGroups->viewport(), &enter);
    QDragMoveEvent move(at, Qt::CopyAction | Qt::MoveAction, &md, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(w.tvGroups->viewport(), &move);
    if (!move.isAccepted())
      return false;
    QDropEvent drop(QPointF(at), Qt::CopyAction | Qt::MoveAction, &md, Qt::LeftButton,
                    Qt::NoModifier);
    QApplication::sendEvent(w.tvGroups->viewport(), &drop);
    return drop.isAccepted();
  }
  QString LastMsg() const { return Boxes.Shown.empty() ? QString() : Boxes.Shown.back().Msg; }
};

// Groups: the tree, the lists by node, goods dropped onto a group, groups
// moved (never onto their own branch), renamed and deleted.
TEST_F(Catalogue, GroupTreeListsDropsAndMoves)
{
  const qint64 a = Goods("A"), b = Goods("B"), c = Goods("C"), hidden = Goods("H");
  Conn().ExecSQL("update towar set ukryty = 1 where towar_id = :i", {{"i", hidden}});
  const qint64 g1 = Group("Narzędzia", 0), g2 = Group("Ręczne", g1), g3 = Group("Młotki", g2);
  Link(a, g1);
  Link(b, g2);
  TfrmTowary w;
  Settings->DbMain()->SetBoolean("TowarPnlGroupsVisible", true);
  w.show();
  ASSERT_TRUE(w.pnlGroups->isVisible());
  w.tvGroups->expandAll();
  EXPECT_EQ(w.tvGroups->topLevelItem(0)->text(0), "[Bez grupy]");
  EXPECT_EQ(w.tvGroups->currentItem()->text(0), "[Wszystko]");
  EXPECT_EQ(Symbols(w), QStringList({"A", "B", "C"})) << "hidden goods never";
  w.tvGroups->setCurrentItem(w.NodeOf(-1));
  EXPECT_EQ(Symbols(w), QStringList({"C"}));
  w.tvGroups->setCurrentItem(w.NodeOf(g1));
  EXPECT_EQ(Symbols(w), QStringList({"A"})) << "not the goods of subgroups";

  // Goods dropped onto a group are linked once; nowhere else is a target.
  ASSERT_TRUE(DropOn(w, w.NodeOf(g1), TTowGroupTree::KGoodsMime,
                     QByteArray::number(c) + "," + QByteArray::number(a)));
  EXPECT_EQ(Symbols(w), QStringList({"A", "C"}));
  EXPECT_EQ(Db(QString("select count(*) from towar_towgrupa where towgr_id = %1").arg(g1)), "2");
  EXPECT_FALSE(DropOn(w, w.NodeOf(0), TTowGroupTree::KGoodsMime, QByteArray::number(b)));
  EXPECT_FALSE(DropOn(w, w.NodeOf(-1), TTowGroupTree::KGoodsMime, QByteArray::number(b)));

  // A group onto its own descendant is refused and nothing changes.
  const QByteArray g1Data = QByteArray::number(g1);
  EXPECT_FALSE(DropOn(w, w.NodeOf(g3), TTowGroupTree::KGroupMime, g1Data));
  EXPECT_EQ(Db(QString("select rootgr_id from towgrupa where towgr_id = %1").arg(g1)), "0");
  EXPECT_EQ(w.NodeOf(g3)->parent(), w.NodeOf(g2));
  EXPECT_FALSE(DropOn(w, w.NodeOf(-1), TTowGroupTree::KGroupMime, QByteArray::number(g3)));
  ASSERT_TRUE(DropOn(w, w.NodeOf(0), TTowGroupTree::KGroupMime, QByteArray::number(g3)));
  EXPECT_EQ(Db(QString("select rootgr_id from towgrupa where towgr_id = %1").arg(g3)), "0");
  EXPECT_EQ(w.NodeOf(g3)->parent(), w.NodeOf(0));
  w.tvGroups->expandAll();
  ASSERT_TRUE(DropOn(w, w.NodeOf(g3), TTowGroupTree::KGroupMime, g1Data));
  EXPECT_EQ(w.NodeOf(g1)->parent(), w.NodeOf(g3));
  EXPECT_EQ(Db(QString("select rootgr_id from towgrupa where towgr_id = %1").arg(g1)),
            QString::number(g3));

  // Renamed in place with the text taken literally.
  w.NodeOf(g2)->setText(0, "Ręczne 'x' %");
  EXPECT_EQ(Db(QString("select nazwa from towgrupa where towgr_id = %1").arg(g2)), "Ręczne 'x' %");
  QApplication::processEvents(); // lays the window out
  EXPECT_FALSE(kwtest::SaveScreenshot(&w, "TfrmTowary").isNull());

  // g3 > g1 > g2: deleting g1 alone moves g2 up to g3; its links go, no goods.
  w.tvGroups->setCurrentItem(w.NodeOf(g1));
  Boxes.Push(mrYes); // "Tylko tą grupę"
  w.btnDelGroup->click();
  ASSERT_FALSE(Boxes.Shown.empty());
  EXPECT_EQ(Boxes.Shown.back().Captions,
            QStringList({"Tylko tą grupę", "Tą grupę i podgrupy", "Anuluj"}));
  EXPECT_EQ(Db(QString("select rootgr_id from towgrupa where towgr_id = %1").arg(g2)),
            QString::number(g3));
  EXPECT_EQ(Db("select count(*) from towar_towgrupa"), "1");
  EXPECT_EQ(Db("select count(*) from towar"), "4");
  EXPECT_EQ(w.GroupId, g3) << "the former parent is selected";
  w.tvGroups->setCurrentItem(w.NodeOf(-1));
  EXPECT_EQ(Symbols(w), QStringList({"A", "C"})) << "goods of the deleted group are in none";

  // The whole branch goes with "Tą grupę i podgrupy"; cancel deletes nothing.
  w.tvGroups->setCurrentItem(w.NodeOf(g3));
  Boxes.Push(mrCancel);
  w.btnDelGroup->click();
  EXPECT_EQ(Db("select count(*) from towgrupa"), "2");
  Boxes.Push(mrNo);
  w.btnDelGroup->click();
  EXPECT_EQ(Db("select count(*) from towgrupa"), "0");
  EXPECT_EQ(Db("select count(*) from towar_towgrupa"), "0");
  EXPECT_EQ(w.tvGroups->topLevelItem(1)->childCount(), 0);

  // A new group under "[Wszystko]", none under "[Bez grupy]".
  w.tvGroups->setCurrentItem(w.NodeOf(-1));
  w.btnAddGroup->click();
  EXPECT_EQ(Db("select count(*) from towgrupa"), "0");
  w.tvGroups->setCurrentItem(w.NodeOf(0));
  w.btnAddGroup->click();
  EXPECT_EQ(Db("select nazwa || rootgr_id from towgrupa"), "Nowa grupa0");
  EXPECT_EQ(w.tvGroups->currentItem()->text(0), "Nowa grupa");
  w.reject();
}

// Adding goods links them to the selected group only; deleting three where
// one has stock batches deletes two and hides the third.
TEST_F(Catalogue, AddLinksToTheGroupAndDeleteHidesGoodsWithStock)
{
  const qint64 g = Group("G", 0);
  TfrmTowary w;
  Settings->DbMain()->SetBoolean("TowarPnlGroupsVisible", true);
  Settings->DbMain()->SetInteger("DefaultTowarGroupID", int(g));
  w.actSelect->setVisible(false);
  w.show();
  EXPECT_EQ(w.GroupId, g);
  auto add = [this, &w](const QString &symbol) {
    OnModal<TfrmTowProp>([symbol](TfrmTowProp *d) {
      d->edtSymbol->setText(symbol);
      d->mmoNazwa->setPlainText("Towar " + symbol);
      d->accept();
    });
    w.actAdd->trigger();
  };
  add("G1");
  EXPECT_EQ(Db("select t.symbol from towar t join towar_towgrupa l on l.towar_id = t.towar_id"),
            "G1");
  EXPECT_EQ(Symbols(w), QStringList({"G1"}));
  w.tvGroups->setCurrentItem(w.NodeOf(0));
  add("ALL");
  w.tvGroups->setCurrentItem(w.NodeOf(-1));
  add("NONE");
  EXPECT_EQ(Db("select count(*) from towar_towgrupa"), "1");
  EXPECT_EQ(Symbols(w), QStringList({"ALL", "NONE"}));

  // A cancelled edit leaves the row as it was.
  OnModal<TfrmTowProp>([](TfrmTowProp *d) {
    d->mmoNazwa->setPlainText("zmiana");
    d->reject();
  });
  QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
  QApplication::sendEvent(w.Grid, &enter); // browse mode: Enter edits
  EXPECT_EQ(Db("select nazwa from towar where symbol = 'ALL'"), "Towar ALL");

  w.tvGroups->setCurrentItem(w.NodeOf(0));
  ASSERT_EQ(Symbols(w), QStringList({"G1", "ALL", "NONE"}));
  Conn().ExecSQL("insert into storage (symbol, added_by) values ('M', 1)");
  Conn().ExecSQL("insert into storeprod (stor_id, prod_id, added_by, quantity) select 1, "
                 "towar_id, 1, 5 from towar where symbol = 'ALL'");
  Conn().ExecSQL("insert into tow_cena (towar_id, cena, jestbrutto, waluta, stawkavat) select "
                 "towar_id, 1, 1, 'PLN', 0.23 from towar where symbol = 'G1'");
  w.Grid->selectAll();
  Boxes.Push(mrYes); // delete
  Boxes.Push(mrYes); // hide the one with stock
  QKeyEvent del(QEvent::KeyPress, Qt::Key_Delete, Qt::NoModifier);
  QApplication::sendEvent(w.Grid, &del);
  EXPECT_EQ(Boxes.Shown.at(Boxes.Shown.size() - 2).Msg, "Czy usunąć wybrane pozycje?");
  EXPECT_TRUE(Boxes.Shown.back().Msg.startsWith("Nie można usunąć tej pozycji:\r\n"));
  EXPECT_TRUE(Boxes.Shown.back().Msg.contains(" ALL\r\n"));
  EXPECT_EQ(Db("select symbol || ukryty from towar"), "ALL1");
  EXPECT_EQ(Db("select count(*) from tow_cena"), "0");
  EXPECT_EQ(Db("select count(*) from towar_towgrupa"), "0");
  EXPECT_TRUE(Symbols(w).isEmpty());
  w.reject();
}

// Goods added under a group while "Niskie stany" hides the new row are
// linked to the group by the id their insert gave them; the dialog goes on
// editing the new row after its prices page stored it, never the row the
// grid shows; the filter is on again afterwards.
TEST_F(Catalogue, GoodsAddedUnderAGroupWithAStockFilterOnAreLinked)
{
  const qint64 g = Group("G", 0);
  const qint64 low = Goods("LOW", "Niski stan");
  Conn().ExecSQL("update towar set ilosc = 3, `limit` = 2 where towar_id = :i", {{"i", low}});
  Link(low, g);
  TfrmTowary w;
  Settings->DbMain()->SetBoolean("TowarPnlGroupsVisible", true);
  Settings->DbMain()->SetInteger("DefaultTowarGroupID", int(g));
  w.actSelect->setVisible(false);
  w.show();
  ASSERT_EQ(w.GroupId, g);
  w.cmbFilter->setCurrentIndex(2);
  emit w.cmbFilter->activated(2);
  ASSERT_EQ(Symbols(w), QStringList({"LOW"}));
  for (const bool viaPrices : {false, true}) {
    const QString symbol = viaPrices ? "NEW2" : "NEW1";
    OnModal<TfrmTowProp>([symbol, viaPrices](TfrmTowProp *d) {
      d->edtSymbol->setText(symbol);
      d->mmoNazwa->setPlainText("Towar " + symbol);
      if (viaPrices) {
        d->Pages->setCurrentWidget(d->tsCeny); // stores the row for its prices
        d->Pages->setCurrentWidget(d->tsDane);
        d->mmoNazwa->setPlainText("Towar " + symbol + " po cenach");
      }
      d->accept();
    });
    w.actAdd->trigger();
    EXPECT_EQ(LastMsg(), QString()) << symbol.toStdString();
  }
  EXPECT_EQ(Db("select group_concat(t.symbol || ':' || t.nazwa, ' ') from (select t.symbol, "
               "t.nazwa from towar t join towar_towgrupa l on l.towar_id = t.towar_id and "
               "l.towgr_id = " +
               QString::number(g) + " order by t.towar_id) t"),
            "LOW:Niski stan NEW1:Towar NEW1 NEW2:Towar NEW2 po cenach");
  EXPECT_EQ(Db("select count(*) from towar_towgrupa where towar_id not in (select towar_id from "
               "towar)"),
            "0");
  EXPECT_TRUE(w.List().Filtered());
  EXPECT_EQ(Symbols(w), QStringList({"LOW"})) << "the new goods are not low on stock";
  w.reject();
}

// Search takes the text literally and never finds the starting row again;
// the sort order, the group and the current goods come back on reopening;
// the chooser hands back the goods, or -1 when closed.
TEST_F(Catalogue, SearchSortAndChooser)
{
  const qint64 b = Goods("b2", "Śruba 50%");
  Conn().ExecSQL("insert into tow_cena (towar_id, cena, jestbrutto, waluta, stawkavat) values "
                 "(:t, 2, 0, 'PLN', 0.23)",
                 {{"t", b}});
  const qint64 a = Goods("A1", "Nakrętka");
  Goods("c3", "Podkładka_x");
  Conn().ExecSQL("update towar set ilosc = 3, `limit` = 2 where symbol = 'A1'");
  Conn().ExecSQL("update towar set ilosc = 5, `limit` = 2 where symbol = 'b2'");
  Conn().ExecSQL("update towar set ilosc = 0 where symbol = 'c3'");
  TfrmTowary w;
  w.show();
  ASSERT_EQ(Symbols(w), QStringList({"b2", "A1", "c3"}));
  // A stock of 0 (or not above its limit) is drawn in red, others not.
  QApplication::processEvents();
  auto red = [&w](int row) {
    const auto *m = static_cast<const TDbDatasetModel *>(w.Grid->model());
    int col = 0;
    while (m->ColumnField(col) != "ilosc")
      ++col;
    const QRect cell = w.Grid->visualRect(m->index(row, col));
    const QImage img = w.Grid->viewport()->grab(cell).toImage();
    for (int y = 0; y < img.height(); ++y)
      for (int x = 0; x < img.width(); ++x)
        if (const QColor c = img.pixelColor(x, y); c.red() > 180 && c.green() < 90)
          return true;
    return false;
  };
  EXPECT_FALSE(red(0)) << "5 above the limit 2";
  EXPECT_FALSE(red(1)) << "3 above the limit 2";
  EXPECT_TRUE(red(2)) << "0";
  w.cmbSort->setCurrentIndex(1);
  emit w.cmbSort->activated(1);
  EXPECT_EQ(Symbols(w), QStringList({"A1", "b2", "c3"})) << "symbols without letter case";

  w.cmbFilter->setCurrentIndex(2);
  emit w.cmbFilter->activated(2);
  EXPECT_EQ(Symbols(w), QStringList({"A1"})) << "Niskie stany: 3 of limit 2";
  w.cmbFilter->setCurrentIndex(0);
  emit w.cmbFilter->activated(0);

  w.actSearch->trigger();
  ASSERT_TRUE(w.tbrSearch->isVisible());
  w.List().First();
  w.edtSearch->setText("50%");
  QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
  QApplication::sendEvent(w.edtSearch, &enter);
  EXPECT_EQ(w.List().Field("symbol").toString(), "b2");
  EXPECT_EQ(w.lblSearch->text(), "Znaleziono w polu Nazwa towaru / usługi");
  EXPECT_EQ(w.lblBrutto->text(), "2,46") << "the price panel follows the hit";
  EXPECT_EQ(w.Grid->currentIndex().row(), 1);
  EXPECT_EQ(w.Grid->model()->headerData(w.Grid->currentIndex().column(), Qt::Horizontal),
            "Nazwa towaru / usługi");
  w.actSearchNow->trigger(); // only the current row holds it
  EXPECT_EQ(w.lblSearch->text(), "Zakończono wyszukiwanie");
  EXPECT_EQ(w.List().Field("symbol").toString(), "b2");
  w.edtSearch->setText("_");
  w.actSearchNow->trigger();
  EXPECT_EQ(w.List().Field("symbol").toString(), "c3") << "\"_\" is a plain character";
  w.edtSearch->setText("%_");
  w.actSearchNow->trigger();
  EXPECT_EQ(w.lblSearch->text(), "Zakończono wyszukiwanie");

  // Chooser: Enter closes with the goods.
  ASSERT_TRUE(w.List().Locate("towar_id", a));
  w.SelectCurrent();
  QApplication::sendEvent(w.Grid, &enter);
  EXPECT_FALSE(w.isVisible());
  EXPECT_EQ(w.result(), QDialog::Accepted);
  EXPECT_EQ(w.SelectedTowId, a);

  // Reopened: the symbol order, the search bar and the last goods.
  w.SelectedTowId = -1;
  w.show();
  EXPECT_EQ(w.cmbSort->currentText(), "Symbol");
  EXPECT_EQ(Symbols(w), QStringList({"A1", "b2", "c3"}));
  EXPECT_EQ(w.List().Field("towar_id").toLongLong(), a);
  EXPECT_TRUE(w.tbrSearch->isVisible());
  w.btnZamknij->click();
  EXPECT_EQ(w.SelectedTowId, -1) << "closed without choosing";
  EXPECT_EQ(Settings->DbMain()->GetString("DefaultTowarIndexFields"), "symbol:N;towar_id");

  // A stored order that is not one of the window's falls back to the id.
  Settings->DbMain()->SetString("DefaultTowarIndexFields", "nazwa; drop table towar");
  w.show();
  EXPECT_EQ(w.cmbSort->currentText(), "ID");
  EXPECT_EQ(Symbols(w), QStringList({"b2", "A1", "c3"}));
  w.reject();
  EXPECT_EQ(Db("select count(*) from towar"), "3");
}

// With TryGetCena the chooser asks for a price; a cancelled choice keeps the
// catalogue open.
// The search reads a row as the grid draws it: the stock 12,75 and the
// date as the program writes them, the name as it stands.
TEST_F(Catalogue, SearchFindsWhatTheGridShows)
{
  gridsearch::ExpectGoodsFoundAsShown(Conn());
}

TEST_F(Catalogue, NumbersSavedThroughTheDialogsAreShownAndFoundAsStored)
{
  gridsearch::ExpectNumbersSavedThroughDialogsShownAndFound(Conn());
}

TEST_F(Catalogue, ChooserWithPrice)
{
  const qint64 a = Goods("A");
  Conn().ExecSQL("insert into tow_cena (towar_id, cena, jestbrutto, waluta, stawkavat) values "
                 "(:t, 12.5, 0, 'PLN', 0.23)",
                 {{"t", a}});
  Settings->DbMain()->SetBoolean("DbEnableStorage", true);
  TfrmTowary w;
  w.TryGetCena = true;
  w.show();
  EXPECT_EQ(w.windowTitle(), "Katalog towarów i usług");
  EXPECT_EQ(w.lblNetto->text(), "12,50");
  EXPECT_EQ(w.lblBrutto->text(), "15,38");
  OnModal<TfrmTowProp>([](TfrmTowProp *d) { d->reject(); });
  w.actSelect->trigger();
  EXPECT_TRUE(w.isVisible());
  OnModal<TfrmTowProp>([](TfrmTowProp *d) { d->accept(); });
  w.actSelect->trigger();
  EXPECT_FALSE(w.isVisible());
  EXPECT_EQ(w.SelectedTowId, a);
  EXPECT_EQ(App->adtTowCena.Field("cena").toDouble(), 12.5);
  EXPECT_EQ(App->adtTowCena.Master(), &App->qTowar) << "the prices follow the shared goods again";
}

// A price kept at a rate the rate lists no longer offer (plain 0 % before
// the e-invoice codes, the older "NP") keeps it when only its remark is
// edited from the catalogue.
TEST_F(Catalogue, APriceKeepsARateNoLongerOffered)
{
  const qint64 a = Goods("R");
  for (const char *rate : {"0", "-2"})
    Conn().ExecSQL("insert into tow_cena (towar_id, cena, jestbrutto, waluta, stawkavat) values "
                   "(:t, 100, 0, 'PLN', :r)",
                   {{"t", a}, {"r", rate}});
  TfrmTowary w;
  w.actSelect->setVisible(false);
  w.show();
  QStringList shown;
  OnModal<TfrmTowProp>([this, &shown](TfrmTowProp *d) {
    d->Pages->setCurrentWidget(d->tsCeny);
    for (int k = 0; k < 2; ++k) {
      OnModal<TfrmTowCena>([&shown](TfrmTowCena *p) {
        shown << p->cmbStawka->currentText() + " " + p->edtBrutto->text();
        p->edtOpis->setText("stara stawka");
        p->accept();
      });
      d->actCenaEdit->trigger();
      d->actCenaNext->trigger();
    }
    d->accept();
  });
  w.actEdit->trigger();
  EXPECT_EQ(shown, QStringList({"0% 100,00", "NP (nie podlega opodatkowaniu) 100,00"}));
  EXPECT_EQ(Db("select group_concat((stawkavat + 0) || ' ' || opis, '|') from "
               "(select * from tow_cena order by cena_id)"),
            "0.0 stara stawka|-2.0 stara stawka");
}

// Goods added from a document line keep their symbol, unit and PKWiU whole
// when another field is edited, even past what the fields take when typed.
TEST_F(Catalogue, EditingKeepsTextsLongerThanTheFieldsTake)
{
  const QString symbol = "KOMPLET-NARZEDZI-2024-XL", pkwiu = "25.73.30.0-00012",
                jm = "komplet w skrzyni transportowej";
  Conn().ExecSQL("insert into towar (symbol, nazwa, jm, pkwiu) values (:s, 'Komplet', :j, :p)",
                 {{"s", symbol}, {"j", jm}, {"p", pkwiu}});
  TfrmTowary w;
  w.actSelect->setVisible(false);
  w.show();
  OnModal<TfrmTowProp>([](TfrmTowProp *d) {
    d->mmoNazwa->setPlainText("Komplet narzędzi");
    d->accept();
  });
  w.actEdit->trigger();
  EXPECT_EQ(Db("select symbol || '|' || jm || '|' || pkwiu || '|' || nazwa from towar"),
            symbol + "|" + jm + "|" + pkwiu + "|Komplet narzędzi");
}

// The main window's goods action shows the catalogue for browsing.
class GoodsFromMainWindow : public kwtest::HomeTest
{
protected:
  kwtest::ScriptedMessages Boxes;
};

TEST_F(GoodsFromMainWindow, GoodsActionBrowses)
{
  kwtest::QueuedSteps queued; // the steps for its dialogs go with the test
  TfrmMain w;
  RegisterMasterDataWindows(w);
  kwtest::ShowAndWaitForStartup(w);
  Boxes.Shown.clear();
  w.UpdateActions();
  QString title;
  bool browsing = false;
  queued.Queue([&] {
    auto *t = qobject_cast<TfrmTowary *>(QApplication::activeModalWidget());
    ASSERT_NE(t, nullptr);
    title = t->windowTitle();
    browsing = !t->actSelect->isVisible() && !t->lblHint->isVisible();
    t->reject();
  });
  w.Action("actTableTowary")->trigger();
  EXPECT_EQ(title, "Tabela towarów i usług");
  EXPECT_TRUE(browsing);
  for (const TMessageDlgRequest &r : Boxes.Shown)
    EXPECT_FALSE(r.Msg.contains("nie jest jeszcze dostępne")) << r.Msg.toStdString();
}

// The catalogue is kept for reuse by the main window and lets the shared
// tables of the data module go when it goes: before the module.
TEST_F(GoodsFromMainWindow, TheKeptCatalogueGoesBeforeTheDataModule)
{
  kwtest::QueuedSteps queued; // the steps for its dialogs go with the test
  auto w = std::make_unique<TfrmMain>();
  RegisterMasterDataWindows(*w);
  kwtest::ShowAndWaitForStartup(*w);
  queued.Queue([] {
    if (auto *t = qobject_cast<TfrmTowary *>(QApplication::activeModalWidget()))
      t->reject();
  });
  w->Action("actTableTowary")->trigger();
  QPointer<TfrmTowary> kept = TowaryWindow();
  ASSERT_TRUE(kept);
  bool moduleThere = false;
  QObject::connect(kept, &QObject::destroyed, [&] { moduleThere = AppDataModule() != nullptr; });
  w.reset();
  EXPECT_FALSE(kept);
  EXPECT_TRUE(moduleThere);
}

} // namespace
