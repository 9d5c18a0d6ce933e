// The simple goods receipt offscreen, booked into a real SQLite database.
#include "core/appdatamodule.h"
#include "core/formatsettings.h"
#include "kwotix3/masterdata/dictfixture.h"
#include "kwotix3/shell/shelltest.h"
#include "masterdata/ui/frmprzyjtow.h"
#include "masterdata/ui/frmtowary.h"
#include "masterdata/ui/masterdatawindows.h"
#include "shell/ui/frmmain.h"
#include "support/queuedsteps.h"
#include "support/screenshot.h"
#include "support/scriptedmessages.h"

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QTimer>
#include <QTreeWidget>

#include <gtest/gtest.h>

namespace {

// Drives the receipt dialog through its buttons against a database with three goods, then checks
// the list, the message boxes and the stock. Add picks goods through the ChooseTowar hook, types a
// quantity and presses the add button; btnGotowe asks for confirmation and books the whole list.
// The answer has to be pushed into Boxes before that click, because the question is asked while
// the click runs. Rows and Stock each reduce their side to one string, so a test compares a whole
// state at once. The last test has its own fixture and takes the real path through the main window
// and the catalogue.
class GoodsReceipt : public dicttest::DictTest
{
protected:
  kwtest::ScriptedMessages Boxes;
  // The format settings are global and some tests change the decimal separator, so this copy is
  // put back in TearDown.
  TFormatSettings SavedFormat = FormatSettings();
  std::unique_ptr<TfrmPrzyjTow> Dlg;

  void SetUp() override
  {
    DictTest::SetUp();
    // The stocks are positive, negative and NULL, so a booking is checked on each kind of starting
    // value.
    Conn().ExecSQL("insert into towar (towar_id, symbol, nazwa, jm, ilosc) values "
                   "(5, 'T5', 'Śruba M5', 'szt.', 10), (6, 'T6', 'Pręt', 'm', -1), "
                   "(7, 'T7', 'Farba', 'l', NULL)");
    Dlg = std::make_unique<TfrmPrzyjTow>();
    // Stands in for the modal catalogue. Chosen is read at the moment of the call, so Add can set
    // it just before the click.
    Dlg->ChooseTowar = [this] { return Chosen; };
    Dlg->show();
  }
  void TearDown() override
  {
    // Undoes SetUp in reverse: the dialog was made on top of the base fixture and goes before it.
    Dlg.reset();
    FormatSettings() = SavedFormat;
    DictTest::TearDown();
  }
  // -1 stands for a chooser left without a choice.
  qint64 Chosen = -1;
  // Chooses the goods in the catalogue and adds it with the quantity typed.
  void Add(qint64 id, const QString &qty)
  {
    Chosen = id;
    Dlg->btnWybierz->click();
    Dlg->edtIlosc->setText(qty);
    Dlg->btnDodaj->click();
  }
  QString Rows()
  {
    QStringList rows;
    for (int i = 0; i < Dlg->lvTowary->topLevelItemCount(); ++i) {
      const QTreeWidgetItem *r = Dlg->lvTowary->topLevelItem(i);
      rows << QStringList{r->text(0), r->text(1), r->text(2), r->text(3)}.join('|');
    }
    return rows.join(' ');
  }
  QString Stock()
  {
    // The inner query puts the rows in id order. Without coalesce, group_concat would skip a NULL
    // stock and the remaining values would seem to belong to other goods.
    return Db("select group_concat(coalesce(ilosc, 'null'), ' ') from (select ilosc from towar "
              "order by towar_id)");
  }
};

TEST_F(GoodsReceipt, GoodsAddedTwiceKeepTheLastQuantityAndTheBookingAddsToTheStock)
{
  Add(5, "2");
  EXPECT_EQ(Dlg->lblId->text(), "5");
  EXPECT_EQ(Dlg->lblSymbol->text(), "T5");
  Add(5, "3");
  Add(6, "4");
  Add(7, "1.5");
  // Goods 5 shows 3, not 2 + 3 = 5: the second adding replaces the quantity and the row keeps its
  // place.
  EXPECT_EQ(Rows(), "5|Śruba M5|szt.|3 6|Pręt|m|4 7|Farba|l|1.5");
  kwtest::SaveScreenshot(Dlg.get(), "przyjtow_list");
  Boxes.Push(mrYes);
  Dlg->btnGotowe->click();
  ASSERT_EQ(Boxes.Shown.size(), 2u);
  EXPECT_EQ(Boxes.Shown[0].Msg, "Dane zostaną wprowadzone do tabeli towarów.\nCzy przyjęcie "
                                "towarów zostało już na pewno przygotowane?");
  EXPECT_EQ(Boxes.Shown[0].Caption, "Przyjęcie towaru");
  EXPECT_EQ(Boxes.Shown[0].Buttons, (TMsgDlgButtons{TMsgDlgBtn::mbYes, TMsgDlgBtn::mbNo}));
  EXPECT_EQ(Boxes.Shown[1].Msg, "Tabela towarów została uaktualniona.");
  EXPECT_EQ(Boxes.Shown[1].Caption, "Przyjęcie towaru");
  // 10 + 3, -1 + 4, nothing + 1.5
  EXPECT_EQ(Stock(), "13.0 3.0 1.5");
  // A successful booking empties the list and hides the dialog, so the same receipt isn't left
  // there to be booked again.
  EXPECT_EQ(Rows(), "");
  EXPECT_FALSE(Dlg->isVisible());
}

TEST_F(GoodsReceipt, BadQuantityOrNoGoodsAddNothing)
{
  // One valid row stands first, so each refused adding can be seen to leave it unchanged.
  Add(5, "2");
  struct Case
  {
    qint64 Goods;
    QString Qty, Message;
  };
  // Covers text, an empty field, two separators, and a good quantity with no goods chosen.
  const Case cases[] = {
      {6, "dwa", "Nieprawidłowa wartość w polu Ilość. Proszę wpisać liczbę."},
      {6, "", "Nieprawidłowa wartość w polu Ilość. Proszę wpisać liczbę."},
      {6, "1,5,0", "Nieprawidłowa wartość w polu Ilość. Proszę wpisać liczbę."},
      {-1, "2", "Nie wybrano towaru. Proszę wybrać towar przyciskiem \"Wybierz...\"."},
  };
  for (const Case &c : cases) {
    Boxes.Shown.clear();
    // Keeps a case from resting on goods picked in the one before it.
    Dlg->hide();
    Dlg->show(); // forgets the goods being added
    Add(c.Goods, c.Qty);
    ASSERT_EQ(Boxes.Shown.size(), 1u) << c.Qty.toStdString();
    EXPECT_EQ(Boxes.Shown[0].Msg, c.Message);
    EXPECT_EQ(Boxes.Shown[0].Caption, "Przyjęcie towaru");
    EXPECT_EQ(Boxes.Shown[0].DlgType, TMsgDlgType::mtError);
    EXPECT_EQ(Rows(), "5|Śruba M5|szt.|2");
  }
}

TEST_F(GoodsReceipt, QuantitiesUseTheUsersDecimalSeparator)
{
  // Set after the dialog was made, so this also shows that the separator is read when it is used
  // and not kept from construction.
  FormatSettings().DecimalSeparator = u',';
  Add(6, "2,5");
  EXPECT_EQ(Rows(), "6|Pręt|m|2,5");
  Boxes.Push(mrYes);
  Dlg->btnGotowe->click();
  // -1 + 2.5 = 1.5; the comma belongs to the field and the list, while SQLite writes a point.
  EXPECT_EQ(Db("select ilosc from towar where towar_id = 6"), "1.5");
}

// Every quantity the field reads is booked as it was read, whatever the
// list shows of it: four decimals on many digits, the largest amount.
TEST_F(GoodsReceipt, QuantitiesAreBookedAsRead)
{
  FormatSettings().DecimalSeparator = u',';
  Add(5, "123456789012,3456");
  Add(7, "922337203685477");
  // The message after << is evaluated only on failure, so Shown[0] isn't read from an empty list.
  ASSERT_TRUE(Boxes.Shown.empty()) << Boxes.Shown[0].Msg.toStdString();
  Boxes.Push(mrYes);
  Dlg->btnGotowe->click();
  EXPECT_EQ(Boxes.Shown.back().Msg, "Tabela towarów została uaktualniona.");
  // 123456789012.3456 + 10. The sum has 16 significant digits and SQLite's plain text of a real
  // can keep only 15, hence printf.
  EXPECT_EQ(Db("select printf('%.4f', ilosc) from towar where towar_id = 5"), "123456789022.3456");
  EXPECT_EQ(Db("select printf('%.0f', ilosc) from towar where towar_id = 7"), "922337203685477");
}

TEST_F(GoodsReceipt, HidingKeepsTheListAndANoKeepsItUnbooked)
{
  Add(5, "2");
  Dlg->btnUkryj->click();
  EXPECT_FALSE(Dlg->isVisible());
  Dlg->show();
  EXPECT_EQ(Rows(), "5|Śruba M5|szt.|2");
  // Showing the dialog again resets the goods being added and puts the quantity back to 1; the
  // rows already listed stay.
  EXPECT_EQ(Dlg->lblId->text(), "");
  EXPECT_EQ(Dlg->edtIlosc->text(), "1");
  Boxes.Push(mrNo);
  Dlg->btnGotowe->click();
  // After a No just the question has been shown: no closing message, no change of stock, and the
  // dialog stays open with its list.
  EXPECT_EQ(Boxes.Shown.size(), 1u);
  EXPECT_EQ(Stock(), "10.0 -1.0 null");
  EXPECT_EQ(Rows(), "5|Śruba M5|szt.|2");
  EXPECT_TRUE(Dlg->isVisible());
  // Removing the selected row and emptying the list.
  Add(6, "1");
  Dlg->lvTowary->setCurrentItem(Dlg->lvTowary->topLevelItem(0));
  Dlg->btnUsun->click();
  EXPECT_EQ(Rows(), "6|Pręt|m|1");
  Dlg->btnWyczysc->click();
  EXPECT_EQ(Rows(), "");
}

// Goods gone from the table since they were added: the whole booking is
// refused and rolled back, and the list stays for another try.
TEST_F(GoodsReceipt, GoodsDeletedMeanwhileRefuseTheWholeBookingNamingTheId)
{
  Add(5, "2");
  Add(6, "4");
  Conn().ExecSQL("delete from towar where towar_id = 6");
  Boxes.Push(mrYes);
  Dlg->btnGotowe->click();
  ASSERT_EQ(Boxes.Shown.size(), 2u);
  EXPECT_EQ(Boxes.Shown[1].Msg, "W tabeli towarów nie ma towaru o ID 6. Przyjęcie towaru nie "
                                "zostało wprowadzone.");
  EXPECT_EQ(Boxes.Shown[1].DlgType, TMsgDlgType::mtError);
  // Goods 5 still exists and stands before 6 in the list, so its unchanged 10.0 shows that no part
  // of the booking was kept. The second value is goods 7, as row 6 is gone.
  EXPECT_EQ(Stock(), "10.0 null");
  EXPECT_EQ(Rows(), "5|Śruba M5|szt.|2 6|Pręt|m|4");
  EXPECT_TRUE(Dlg->isVisible());
  // A transaction left open here would get in the way of the next try on the same connection.
  EXPECT_FALSE(Conn().InTransaction());
}

// Stock lowered by a document issued while the list was prepared counts.
TEST_F(GoodsReceipt, BookingAddsToTheStockOfTheMomentItIsBooked)
{
  Add(5, "2");
  Conn().ExecSQL("update towar set ilosc = ilosc - 7 where towar_id = 5");
  Boxes.Push(mrYes);
  Dlg->btnGotowe->click();
  // 10 - 7 + 2 = 5; a stock remembered when the goods were added would have given 12.
  EXPECT_EQ(Stock(), "5.0 -1.0 null");
}

// The main window's action shows the dialog beside it, and "Wybierz..." the
// goods catalogue as a chooser.
class ReceiptFromMainWindow : public kwtest::HomeTest
{
protected:
  kwtest::ScriptedMessages Boxes;
};

TEST_F(ReceiptFromMainWindow, ActionShowsTheDialogWithoutBlockingAndTheCatalogueChooses)
{
  kwtest::QueuedSteps queued; // the steps for its dialogs go with the test
  TfrmMain w;
  RegisterMasterDataWindows(w);
  kwtest::ShowAndWaitForStartup(w);
  ASSERT_NE(AppDataModule(), nullptr);
  AppDataModule()->Connection().ExecSQL("insert into towar (towar_id, symbol, nazwa, jm, ilosc) "
                                        "values (5, 'T5', 'Śruba', 'szt.', 1)");
  // Drops what start-up may have shown, so the loop below looks at messages from the action alone.
  Boxes.Shown.clear();
  w.UpdateActions();
  w.Action("actToolPrzyjecieTowaru")->trigger();
  auto *d = w.findChild<TfrmPrzyjTow *>();
  ASSERT_NE(d, nullptr);
  EXPECT_TRUE(d->isVisible());
  EXPECT_FALSE(d->isModal());
  EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
  EXPECT_EQ(d->windowTitle(), "Przyjęcie towaru");
  for (const TMessageDlgRequest &r : Boxes.Shown)
    EXPECT_FALSE(r.Msg.contains("nie jest jeszcze dostępne")) << r.Msg.toStdString();
  bool choosing = false;
  // Queued before the click because the catalogue is modal: click() returns only after it closes,
  // so the step has to run inside its event loop. A failed ASSERT leaves just this lambda, and
  // choosing then stays false for the check after the click.
  queued.Queue([&] {
    auto *t = qobject_cast<TfrmTowary *>(QApplication::activeModalWidget());
    ASSERT_NE(t, nullptr);
    choosing = t->actSelect->isVisible();
    t->Grid->setCurrentIndex(t->Grid->model()->index(0, 0));
    t->actSelect->trigger();
  });
  d->btnWybierz->click();
  EXPECT_TRUE(choosing);
  EXPECT_EQ(d->lblId->text(), "5");
  EXPECT_EQ(d->lblSymbol->text(), "T5");
  d->edtIlosc->setText("2");
  d->btnDodaj->click();
  Boxes.Push(mrYes);
  d->btnGotowe->click();
  // 1 in stock + 2 received.
  EXPECT_EQ(AppDataModule()->Connection().ExecSQLScalar("select ilosc from towar").toDouble(), 3);
  // A second opening shows the same dialog.
  w.Action("actToolPrzyjecieTowaru")->trigger();
  // The dialog is reused after the booking hid it, so a second one isn't made beside it.
  EXPECT_EQ(w.findChildren<TfrmPrzyjTow *>().size(), 1);
  EXPECT_TRUE(d->isVisible());
}

} // namespace
