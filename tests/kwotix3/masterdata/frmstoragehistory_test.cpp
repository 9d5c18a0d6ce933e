// The warehouse history window offscreen over documents saved into a real
// SQLite database.
#include "core/anydacmodule.h"
#include "core/helptopics.h"
#include "core/ui/gridproperties.h"
#include "core/variablelist.h"
#include "documents/doktowarowy.h"
#include "kwotix3/masterdata/dictfixture.h"
#include "masterdata/stordok.h"
#include "masterdata/ui/dictwindow.h"
#include "masterdata/ui/frmstoragedok.h"
#include "masterdata/ui/frmstoragehistory.h"
#include "support/screenshot.h"
#include "support/scriptedmessages.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QHeaderView>
#include <QListWidget>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QToolButton>

#include <gtest/gtest.h>

#include <optional>

namespace {

// Builds a small warehouse in a test database, opens the history window over it and checks what
// its grids, filter, printout and help button give. SetUp saves three documents and hooks the
// printout so that Printed records it. A test then calls Show, which stores the default store,
// builds the window and sets its mode before showing it. FindDoc and Column work on the grid
// models by caption, so the tests don't depend on column positions. TearDown drops the window and
// the hook before the base class cleans up.
class StorageHistoryWindow : public dicttest::DictTest
{
protected:
  kwtest::ScriptedMessages Boxes;
  // Show replaces this window, so a reference from an earlier Show dangles after the next one.
  std::unique_ptr<TfrmStorageHistory> W;
  // What the printout was given.
  struct TPrinted
  {
    QString Numer, Store, Uwagi, Wystawil, Kontr;
    int Typ = 0;
    QList<double> Qty;
  };
  // Empty until the hook runs, so a set value proves that a printout was asked for.
  std::optional<TPrinted> Printed;

  void SetUp() override
  {
    DictTest::SetUp();
    Conn().ExecSQL("update `user` set firstname = 'Jan', lastname = 'Nowak' where user_id = 1");
    // Store 1 gets all the documents and store 2 none, which gives the empty-grid case. The symbol
    // MAG comes back inside the document numbers.
    Conn().ExecSQL("insert into storage (stor_id, symbol, name, added_by) values (1, 'MAG', "
                   "'Magazyn główny', 1), (2, 'HUR', 'Hurtownia', 1)");
    Conn().ExecSQL("insert into towar (towar_id, symbol, nazwa) values (5, 'T5', 'Śruba'), "
                   "(6, 'T6', 'Pręt')");
    // The name here differs on purpose from the one Dok writes into a document: the printout must
    // show the document's own name, while the grid shows this row's symbol.
    Conn().ExecSQL("insert into kontrahent (kontr_id, symbol, nazwa, adres) values (7, 'HURT', "
                   "'Hurt', 'Ulica 1')");
    TStorDokStore store(Conn(), 1);
    // The only document without goods 5, so a history of goods 5 must leave it out.
    store.SaveStorDok(*Dok(6, QDate(2026, 2, 1), {{6, 1}}));
    // Two lines of the same goods make two batches of 5. This has to be saved before the issue of
    // 7 below, which uses up the first batch and takes 2 from the second.
    auto pz = Dok(1, QDate(2026, 2, 10), {{5, 5}, {5, 5}});
    pz->SetUwagi("Dostawa częściowa");
    pz->SetWystawil("Anna Wiśniewska");
    store.SaveStorDok(*pz);
    store.SaveStorDok(*Dok(2, QDate(2026, 2, 11), {{5, 7}}));
    // The hook outlives the fixture and captures this, so TearDown has to clear it. It copies
    // plain values and keeps no reference to the document.
    TfrmStorageDok::ShowPrintout() = [this](QWidget *, TDokMagazynowy &d) {
      TPrinted p{d.Numer(),
                 d.Magazyn().Name(),
                 d.Uwagi(),
                 d.Wystawil(),
                 d.Kontrahent().Name(),
                 d.MagDokTyp(),
                 {}};
      for (int i = 0; i < d.Towary().Count(); ++i)
        p.Qty << d.Towary()[i]->Ilosc();
      Printed = p;
    };
  }
  void TearDown() override
  {
    W.reset();
    TfrmStorageDok::ShowPrintout() = nullptr;
    DictTest::TearDown();
  }
  std::unique_ptr<TDokMagazynowy> Dok(int typ, QDate day, std::vector<std::pair<int, double>> lines)
  {
    auto d = std::make_unique<TDokMagazynowy>();
    d->SetMagDokTyp(typ);
    d->SetDataWyst(day);
    d->SetDataCzynnosci(day);
    d->Magazyn().SetID(1);
    // Types 1 and 2 carry a contractor. The opening balance, type 6, has none, hence the empty
    // last symbol in the documents grid.
    if (typ <= 2) {
      d->Kontrahent().SetID(7);
      d->Kontrahent().SetName("Hurtownia Dębowa S.A.");
      d->Kontrahent().SetAddress("ul. Dębowa 9");
      d->Kontrahent().SetCountryCode("PL");
    }
    for (auto [tow, qty] : lines) {
      auto *t = new TTowarMag;
      t->SetTowID(tow);
      // Any id other than 5 gets the texts of goods 6, so pass only 5 or 6.
      t->SetSymbol(tow == 5 ? "T5" : "T6");
      t->SetNazwa(1, tow == 5 ? "Śruba" : "Pręt");
      t->SetJM(1, "szt.");
      t->SetIlosc(qty);
      t->SetCena(Currency::Parse(u"12.30"));
      t->SetIsCenaBrutto(true);
      t->SetStawkaVat(Currency::Parse(u"0.23"));
      d->Towary().Add(t);
    }
    return d;
  }
  TfrmStorageHistory &Show(TStorHistShowMode mode, qint64 id, int store = 1)
  {
    // Written before the window is built, because the window takes its starting store from this
    // setting.
    Settings->DbMain()->SetInteger("DefaultStoreID", store);
    W = std::make_unique<TfrmStorageHistory>();
    W->StorHistMode = mode;
    W->StorHistSlaveId = id;
    W->show();
    return *W;
  }
  // Makes the document of that number the current one of the documents grid.
  static bool FindDoc(TfrmStorageHistory &w, const QString &numer)
  {
    QAbstractItemModel *m = w.grDocs->model();
    // A missing caption or number gives false and leaves the current row alone.
    for (int c = 0; c < m->columnCount(); ++c)
      if (m->headerData(c, Qt::Horizontal).toString() == "Numer")
        for (int r = 0; r < m->rowCount(); ++r)
          if (m->index(r, c).data().toString() == numer) {
            w.grDocs->setCurrentIndex(m->index(r, 0));
            return true;
          }
    return false;
  }
  // A column of a grid's rows as shown, joined by blanks.
  static QString Column(QTableView *g, const QString &caption)
  {
    QAbstractItemModel *m = g->model();
    for (int c = 0; c < m->columnCount(); ++c)
      if (m->headerData(c, Qt::Horizontal).toString() == caption && !g->isColumnHidden(c)) {
        QStringList out;
        for (int r = 0; r < m->rowCount(); ++r)
          out << m->index(r, c).data().toString();
        // Empty cells still count: HURT, HURT and an empty text give "HURT HURT " with a trailing
        // blank. No rows give an empty text, which differs from the missing-column text below.
        return out.join(' ');
      }
    return "<no column " + caption + ">";
  }
};

TEST_F(StorageHistoryWindow, CaptionsByMode)
{
  const std::pair<TStorHistShowMode, const char *> cases[] = {
      {shAll, "Historia magazynu - dokumenty magazynowe"},
      {shTowar, "Historia towaru 5 - dokumenty magazynowe"},
      {shStorProd, "Historia partii towaru 5 - dokumenty magazynowe"},
      {shKontr, "Historia obrotu z kontrahentem 5 - dokumenty magazynowe"},
  };
  for (const auto &[mode, caption] : cases) {
    TfrmStorageHistory &w = Show(mode, 5);
    EXPECT_EQ(w.windowTitle(), caption);
    w.close();
    EXPECT_EQ(w.StorHistMode, shAll) << "closing goes back to the whole store";
  }
}

TEST_F(StorageHistoryWindow, DocumentsNewestFirstAndTheItemsOfTheCurrentOne)
{
  TfrmStorageHistory &w = Show(shAll, 0);
  EXPECT_EQ(w.cmbStore->currentText(), "[1] Magazyn główny");
  EXPECT_EQ(Column(w.grDocs, "Numer"),
            "WZ/0001/MAG/02/2026 PZ/0001/MAG/02/2026 BO/0001/MAG/02/2026");
  EXPECT_EQ(Column(w.grDocs, "Dodany przez"), "Jan Nowak Jan Nowak Jan Nowak");
  EXPECT_EQ(Column(w.grDocs, "Symbol kontr."), "HURT HURT ");
  // The WZ took 5 from the first batch and 2 from the second.
  EXPECT_EQ(Column(w.grItems, "Ilość"), "-5 -2");
  // 12.30 gross at 23 % is 10.00 net.
  EXPECT_EQ(Column(w.grItems, "Cena netto"), "10 10");
  // Row 1 is the receipt. Changing the current row is enough to refill the items grid.
  w.grDocs->setCurrentIndex(w.grDocs->model()->index(1, 0));
  EXPECT_EQ(Column(w.grItems, "Ilość"), "5 5");
  kwtest::SaveScreenshot(&w, "TfrmStorageHistory");

  // Another store without documents: two empty grids.
  w.cmbStore->setCurrentIndex(1);
  // Qt emits activated only for a user's choice, not for setCurrentIndex, so the test emits it
  // itself.
  emit w.cmbStore->activated(1);
  EXPECT_EQ(w.grDocs->model()->rowCount(), 0);
  EXPECT_EQ(w.grItems->model()->rowCount(), 0);
  // The choice overwrites the 1 that Show stored.
  EXPECT_EQ(Settings->DbMain()->GetInteger("DefaultStoreID"), 2);
}

TEST_F(StorageHistoryWindow, GoodsModeShowsOnlyThatGoodsRows)
{
  TfrmStorageHistory &w = Show(shTowar, 5);
  EXPECT_EQ(Column(w.grDocs, "Numer"), "WZ/0001/MAG/02/2026 PZ/0001/MAG/02/2026");
  EXPECT_EQ(Column(w.grItems, "Ilość"), "-5 -2");
  EXPECT_EQ(Column(w.grItems, "ID towaru"), "5 5");
}

TEST_F(StorageHistoryWindow, TypeFilterAndItsPanel)
{
  TfrmStorageHistory &w = Show(shAll, 0);
  ASSERT_EQ(w.lbTypes->count(), 9);
  EXPECT_EQ(w.lbTypes->item(0)->text(), "Przyjęcie z zewnątrz");
  // The two rows checked here sit one below their type number: type 1 at row 0, type 6 at row 5.
  EXPECT_EQ(w.lbTypes->item(5)->text(), "Bilans otwarcia");
  EXPECT_FALSE(w.cmbPeriod->isEnabled()) << "the period box narrows nothing";
  // Ticked while the panel is hidden: no narrowing.
  w.lbTypes->item(5)->setCheckState(Qt::Checked);
  EXPECT_EQ(w.grDocs->model()->rowCount(), 3);
  w.actFilters->trigger();
  EXPECT_TRUE(w.pnlFilter->isVisible());
  EXPECT_EQ(Column(w.grDocs, "Numer"), "BO/0001/MAG/02/2026");
  // Hiding the panel lifts the narrowing but keeps the tick, so the next trigger narrows to one
  // row again without ticking anything.
  w.actFilters->trigger();
  EXPECT_EQ(w.grDocs->model()->rowCount(), 3);
  // Closed by its own button the list stays until the next requery.
  w.actFilters->trigger();
  EXPECT_EQ(w.grDocs->model()->rowCount(), 1);
  w.btnCloseFilter->click();
  EXPECT_FALSE(w.actFilters->isChecked());
  EXPECT_EQ(w.grDocs->model()->rowCount(), 1);
  // The requery finds the panel hidden and ignores the tick, so all three documents return.
  w.MakeQuery();
  EXPECT_EQ(w.grDocs->model()->rowCount(), 3);
}

TEST_F(StorageHistoryWindow, OpenRebuildsTheDocumentForItsPrintout)
{
  TfrmStorageHistory &w = Show(shAll, 0);
  w.grDocs->setCurrentIndex(w.grDocs->model()->index(1, 0));
  w.actOpen->trigger();
  ASSERT_TRUE(Printed);
  EXPECT_EQ(Printed->Numer, "PZ/0001/MAG/02/2026");
  EXPECT_EQ(Printed->Typ, 1);
  EXPECT_EQ(Printed->Store, "Magazyn główny");
  EXPECT_EQ(Printed->Uwagi, "Dostawa częściowa");
  EXPECT_EQ(Printed->Wystawil, "Anna Wiśniewska");
  EXPECT_EQ(Printed->Kontr, "Hurtownia Dębowa S.A.");
  EXPECT_EQ(Printed->Qty, (QList<double>{5, 5}));
  // The WZ prints its two batch rows, both negative.
  w.grDocs->setCurrentIndex(w.grDocs->model()->index(0, 0));
  w.actOpen->trigger();
  // Printed still held 5 and 5 from the receipt, so these values also prove that the hook ran
  // again.
  EXPECT_EQ(Printed->Qty, (QList<double>{-5, -2}));
  w.close();
  // The issue was saved last, so the highest id is the row that was current on closing.
  EXPECT_EQ(w.SelectedStorDocId,
            Conn().ExecSQLScalar("select max(stordoc_id) from storedoc").toLongLong());
}

// A goods item's history shows that item's rows, and "Otwórz" prints the
// whole document: its every line, as the saved document holds them.
TEST_F(StorageHistoryWindow, OpenInAGoodsHistoryPrintsEveryLineOfTheDocument)
{
  // The second receipt of the month, hence number 0002. Its lines hold different goods, so a
  // history of goods 6 shows one of the two.
  TStorDokStore(Conn(), 1).SaveStorDok(*Dok(1, QDate(2026, 2, 12), {{5, 3}, {6, 2}}));
  for (const TStorHistShowMode mode : {shTowar, shAll}) {
    // Keeps the first pass's printout from satisfying the second.
    Printed.reset();
    TfrmStorageHistory &w = Show(mode, mode == shTowar ? 6 : 0);
    ASSERT_TRUE(FindDoc(w, "PZ/0002/MAG/02/2026")) << mode;
    EXPECT_EQ(Column(w.grItems, "Ilość"), mode == shTowar ? "2" : "3 2") << mode;
    w.actOpen->trigger();
    ASSERT_TRUE(Printed) << mode;
    EXPECT_EQ(Printed->Numer, "PZ/0002/MAG/02/2026") << mode;
    EXPECT_EQ(Printed->Qty, (QList<double>{3, 2})) << mode;
    // Opening must read the full document without refilling the grid, which in goods mode still
    // shows the single row.
    EXPECT_EQ(Column(w.grItems, "Ilość"), mode == shTowar ? "2" : "3 2") << "the grid stays";
    w.close();
  }
}

TEST_F(StorageHistoryWindow, ColumnsHoldTheirTextsAndHelpIsOffered)
{
  TfrmStorageHistory &w = Show(shAll, 0);
  QApplication::processEvents();
  for (QTableView *g : {w.grDocs, w.grItems}) {
    const QFontMetrics head(g->horizontalHeader()->font()), cell(g->font());
    // Widths are measured on the text the delegate draws, which can differ from the raw model
    // value.
    auto *shown = qobject_cast<QStyledItemDelegate *>(g->itemDelegate());
    ASSERT_NE(shown, nullptr);
    QAbstractItemModel *m = g->model();
    ASSERT_GT(m->rowCount(), 0);
    for (int c = 0; c < m->columnCount(); ++c) {
      if (g->isColumnHidden(c))
        continue;
      const QString caption = m->headerData(c, Qt::Horizontal).toString();
      int need = head.horizontalAdvance(caption);
      for (int r = 0; r < m->rowCount(); ++r)
        need = std::max(
            need, cell.horizontalAdvance(shown->displayText(m->index(r, c).data(), g->locale())));
      // The widest of caption and cells must fit, but only up to the cap; longer texts may be cut.
      EXPECT_GE(g->columnWidth(c), std::min(need, KMaxAutoColumnWidth)) << caption.toStdString();
    }
    EXPECT_EQ(g->verticalHeader()->defaultSectionSize(), 17) << "the warehouse grids' rows";
  }
  kwtest::SaveScreenshot(&w, "TfrmStorageHistory-columns");

  QString shown;
  TDictWindow::ShowHelpTopic() = [&](const QString &key) { shown = key; };
  EXPECT_TRUE(w.btnHelp->isVisible());
  EXPECT_EQ(w.btnHelp->text(), "Pomoc");
  w.btnHelp->click();
  // The lambda refers to a local variable, so it must not outlive this test.
  TDictWindow::ShowHelpTopic() = nullptr;
  EXPECT_EQ(shown, "HistoriaMagazynu");
  // Looks up the very key the button passed, so a renamed topic fails here.
  RegisterHelpTopics();
  EXPECT_FALSE(HelpTopics()->GetString(shown).isEmpty()) << "the topic has a text";
}

} // namespace
