// The goods dialog with its price and name dialogs, offscreen over a real
// SQLite database, with screenshots for a person to look at.
#include "kwotix3/masterdata/dictfixture.h"
#include "masterdata/dictdatasets.h"
#include "masterdata/ui/frmtowcena.h"
#include "masterdata/ui/frmtowprop.h"
#include "platform/dbdataset.h"
#include "support/datefield.h"
#include "support/decimalcomma.h"
#include "support/onmodal.h"
#include "support/queuedsteps.h"
#include "support/screenshot.h"
#include "support/scriptedmessages.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <QTabWidget>
#include <QTableView>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

// Runs the goods, price and translation dialogs offscreen and checks with SQL what they stored. A
// test adds goods with AddGoods, puts the Goods dataset on the row in append or edit state, queues
// a step with OnModal and only then opens the dialog, because opening blocks until the dialog
// closes and the queued step does the typing meanwhile. Prices go through the shared
// App->adtTowCena, which follows whichever dataset is its master. Tests that let Goods lead it
// hand it back to App->qTowar at their end, since Goods lives no longer than one test.
class GoodsDialog : public dicttest::DictTest
{
protected:
  kwtest::ScriptedMessages Boxes;
  kwtest::DecimalComma Comma;
  TDbDataset Goods{"qGoods"};

  void SetUp() override
  {
    DictTest::SetUp();
    Goods.Connection = &Conn();
    // Hidden goods are left out, so a row added by plain SQL is found here only while ukryty
    // defaults to 0. The query adds the computed column _quantity, so the table to write to and
    // its key are named separately below.
    Goods.SQL = "select *, ilosc as _quantity from towar where ukryty = 0 order by towar_id";
    Goods.UpdateTable = "towar";
    Goods.KeyFields = {"towar_id"};
    Goods.Open();
  }
  void TearDown() override
  {
    // A step still queued means that an expected dialog never opened and its checks never ran,
    // which would otherwise pass unnoticed.
    ModalSteps.ExpectNoneLeft();
    // The hook is static and outlives the test, while the function PriceChoiceAndView puts there
    // refers to a local variable of that test. It has to be cleared before another test opens the
    // dialog.
    TfrmTowProp::ActiveDokCurrency() = nullptr;
    Goods.Close();
    DictTest::TearDown();
  }
  kwtest::QueuedSteps ModalSteps;
  // Runs the work on the next modal dialog of that class once it is shown.
  template <class D> void OnModal(std::function<void(D *)> work)
  {
    kwtest::OnModal<D>(ModalSteps, std::move(work));
  }
  // Inserts past the dataset, takes the highest towar_id as the id of the new row and refreshes
  // Goods so that it can be found. It does not promise to leave Goods on the new row, so callers
  // locate it themselves.
  qint64 AddGoods(const QString &symbol)
  {
    Conn().ExecSQL("insert into towar (symbol, nazwa, jm) values (:s, :n, 'szt')",
                   {{"s", symbol}, {"n", "Towar " + symbol}});
    const qint64 id = Conn().ExecSQLScalar("select max(towar_id) from towar").toLongLong();
    Goods.Refresh();
    return id;
  }
  // The prices of a goods item, as the goods dialog's page shows them.
  TDbDataset &PricesOf(qint64 id)
  {
    // A fatal assertion needs a function returning void, so failures here are only recorded. That
    // is why callers test HasFailure right after the call. Goods has to stand on the item before
    // it becomes the master of the prices.
    EXPECT_TRUE(Goods.Locate("towar_id", id));
    TDbDataset &ceny = App->adtTowCena;
    ceny.SetMaster(&Goods, "towar_id", "towar_id");
    EXPECT_TRUE(NeedDataset(ceny));
    return ceny;
  }
  // Writes the price by SQL, without any dialog, so the shared dataset has to be refreshed before
  // it shows the row.
  void AddPrice(qint64 id, const char *cena, bool brutto, const char *waluta, const char *rate)
  {
    Conn().ExecSQL("insert into tow_cena (towar_id, cena, jestbrutto, waluta, stawkavat) values "
                   "(:t, :c, :b, :w, :r)",
                   {{"t", id}, {"c", cena}, {"b", brutto}, {"w", waluta}, {"r", rate}});
    App->adtTowCena.Refresh();
  }
  // Gives the newest message only and does not clear the list. Where the same text is expected
  // several times in a row, Boxes.Shown is cleared first, or the earlier message would satisfy the
  // check.
  QString LastMsg() const { return Boxes.Shown.empty() ? QString() : Boxes.Shown.back().Msg; }
  // Finds a rate by the raw Currency number held as item data, not by its label. A rate the list
  // lacks gives -1.
  static int RateItem(QComboBox *cb, const char *rate)
  {
    return cb->findData(QVariant::fromValue<qint64>(Currency::Parse(QString(rate)).Raw()));
  }
};

// The price dialog on a new price of the goods dialog's goods: what is typed
// into one field shows in the other and is stored with its side.
TEST_F(GoodsDialog, PriceDialogNetAndGrossFollowTheRate)
{
  const qint64 id = AddGoods("P1");
  TDbDataset &ceny = PricesOf(id);
  ASSERT_FALSE(HasFailure());
  TfrmTowCena dlg;

  struct Case
  {
    const char *typed;
    bool gross;
    const char *rate;
    const char *other;  // what the other field shows
    const char *stored; // cena
  };
  // Worked values: 100 net at 0.23 is 123,00 gross; 100 gross at 0.08 is 100 / 1.08 = 92,59 net;
  // 12,345 gross at 0.23 is 10,0366, shown as 10,04; 1 234,5 net at 0.23 is 1518,435, shown as
  // 1518,44. With the rate -1 both sides are equal.
  const Case cases[] = {
      {"100", false, "0.23", "123,00", "100"},         {"100", true, "0.08", "92,59", "100"},
      {"100,00", false, "-1", "100,00", "100"},        {"12,345", true, "0.23", "10,04", "12.345"},
      {"1 234,5", false, "0.23", "1518,44", "1234.5"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.typed);
    ceny.Append();
    ceny.SetField("towar_id", id);
    ceny.SetField("cena", "0");
    // Each row starts on the gross side, so the net cases also prove that typing into the net
    // field turns the stored flag to 0.
    ceny.SetField("jestbrutto", true);
    OnModal<TfrmTowCena>([&c](TfrmTowCena *d) {
      EXPECT_EQ(d->windowTitle(), "Cena towaru: P1");
      EXPECT_EQ(d->cmbWaluta->currentText().left(3), "PLN") << "a new price is in PLN";
      const int item = RateItem(d->cmbStawka, c.rate);
      ASSERT_GE(item, 0);
      d->cmbStawka->setCurrentIndex(item);
      // Qt sends activated only for a choice made by the user, not for setCurrentIndex, so it is
      // emitted by hand to let the dialog react to the new rate.
      emit d->cmbStawka->activated(item);
      QLineEdit *typed = c.gross ? d->edtBrutto : d->edtNetto;
      typed->clear();
      typed->setText(c.typed);
      EXPECT_EQ((c.gross ? d->edtNetto : d->edtBrutto)->text(), c.other);
      d->accept();
      EXPECT_FALSE(d->isVisible());
    });
    EXPECT_TRUE(dlg.Execute(ceny, Goods));
    // The newest row has the highest cena_id. The price is stored as typed, not as rounded for
    // display: 12,345 stays 12.345 although the other field shows two decimals.
    EXPECT_EQ(Db("select (cena + 0) || '|' || jestbrutto from tow_cena order by cena_id desc limit "
                 "1"),
              QString("%1|%2").arg(c.stored).arg(c.gross ? 1 : 0));
  }
  // The grid's computed side agrees with the dialog.
  ceny.First();
  // The first two rows are the first two cases: 100 net at 23% and 100 gross at 8%.
  EXPECT_EQ(TowPriceText(ceny.Field("CBRUTTO")), "123,00");
  ceny.Next();
  EXPECT_EQ(TowPriceText(ceny.Field("CNETTO")), "92,59");
  EXPECT_EQ(ceny.Field("VAT").toString(), "8%");
  ceny.SetMaster(&App->qTowar, "towar_id", "towar_id");
}

// A price that does not read is refused at OK naming its field, never stored
// as 0; typed key by key, what is not part of a number does not go in.
TEST_F(GoodsDialog, PriceDialogRefusesAPriceThatIsNoNumber)
{
  const qint64 id = AddGoods("P3");
  TDbDataset &ceny = PricesOf(id);
  ASSERT_FALSE(HasFailure());
  TfrmTowCena dlg;
  // Counts the prices of this item only. The net pass ends by storing one, so the gross pass
  // expects 1 where the net pass expects 0.
  const QString prices = "select count(*) from tow_cena where towar_id = " + QString::number(id);
  for (bool gross : {false, true}) {
    SCOPED_TRACE(gross ? "gross" : "net");
    ceny.Append();
    ceny.SetField("towar_id", id);
    ceny.SetField("cena", "0");
    ceny.SetField("jestbrutto", gross);
    OnModal<TfrmTowCena>([&](TfrmTowCena *d) {
      QLineEdit *typed = gross ? d->edtBrutto : d->edtNetto;
      typed->clear();
      // Keys are filtered one by one, so the letters are dropped and the blank stays. The setText
      // calls below put the text in whole, past that filter, which leaves the refusal to accept.
      dicttest::TypeText(typed, "12 zł");
      EXPECT_EQ(typed->text(), "12 ");
      for (const char *text : {"abc", ",", "12 zł"}) {
        typed->setText(text);
        Boxes.Shown.clear();
        d->accept();
        EXPECT_EQ(LastMsg(), QString("Wpisz liczbę w polu \"%1\".").arg(gross ? "Brutto" : "Netto"))
            << text;
        EXPECT_TRUE(d->isVisible());
        EXPECT_EQ(d->focusWidget(), typed);
        EXPECT_EQ(Db(prices), gross ? "1" : "0") << "nothing more stored";
      }
      if (!gross)
        kwtest::SaveScreenshot(d, "TfrmTowCena-price-refused");
      // A price the column cannot hold is refused the same way.
      typed->setText("100 000 000");
      Boxes.Shown.clear();
      d->accept();
      EXPECT_EQ(LastMsg(), QString::fromUtf8("Liczba w polu \"%1\" jest poza zakresem, który "
                                             "można zapisać w bazie danych: dozwolone są liczby "
                                             "od -99 999 999,9999 do 99 999 999,9999.")
                               .arg(gross ? "Brutto" : "Netto"));
      EXPECT_TRUE(d->isVisible());
      EXPECT_EQ(d->focusWidget(), typed);
      EXPECT_EQ(Db(prices), gross ? "1" : "0");
      // Nor does a net price whose gross no amount holds throw out of the
      // field: the gross is left empty.
      if (!gross) {
        d->cmbStawka->setCurrentIndex(RateItem(d->cmbStawka, "0.23"));
        emit d->cmbStawka->activated(d->cmbStawka->currentIndex());
        // The net amount still fits, but 800 000 000 000 000 * 1.23 is 984 000 000 000 000, more
        // than a 64-bit count of ten-thousandths can hold (about 922 337 203 685 477). The OK that
        // follows is refused too, as the net price is far above what the column takes.
        dicttest::TypeText(typed, "800000000000000");
        EXPECT_EQ(d->edtBrutto->text(), "");
        d->accept();
        EXPECT_TRUE(d->isVisible());
      }
      typed->setText("12,50");
      d->accept();
      EXPECT_FALSE(d->isVisible());
    });
    EXPECT_TRUE(dlg.Execute(ceny, Goods));
  }
  // The same 12,50 was typed once on each side. The number stored is the same, and only jestbrutto
  // tells which side it belongs to.
  EXPECT_EQ(Db("select group_concat((cena + 0) || '|' || jestbrutto, ';') from tow_cena where "
               "towar_id = " +
               QString::number(id)),
            "12.5|0;12.5|1");
  ceny.SetMaster(&App->qTowar, "towar_id", "towar_id");
}

// A new currency typed in the dialog is added to the currency table; an
// empty one keeps the dialog open; without foreign currencies the list is off.
TEST_F(GoodsDialog, PriceDialogCurrencies)
{
  const qint64 id = AddGoods("P2");
  TDbDataset &ceny = PricesOf(id);
  ASSERT_FALSE(HasFailure());
  TfrmTowCena dlg;
  Settings->DbMain()->SetBoolean("ItfAllowForeignCurrency", true);
  ceny.Append();
  ceny.SetField("towar_id", id);
  OnModal<TfrmTowCena>([this](TfrmTowCena *d) {
    EXPECT_TRUE(d->cmbWaluta->isEnabled());
    d->cmbWaluta->setEditText("");
    d->accept();
    EXPECT_EQ(LastMsg(), "Nie wybrano żadnej waluty. Wybierz walutę z listy lub dopisz samemu "
                         "oznaczenie waluty.");
    EXPECT_TRUE(d->isVisible());
    // What is no code of three letters is refused naming the field, also
    // with automatic adding on.
    for (const char *typed : {" us", "XYZW"}) {
      // The first text has three characters but only two letters, the second has four letters.
      // Neither may be cut or padded into a code.
      d->cmbWaluta->setEditText(typed);
      d->accept();
      EXPECT_TRUE(LastMsg().startsWith("Pole \"Waluta\":")) << LastMsg().toStdString();
      EXPECT_TRUE(d->isVisible());
    }
    // Typed in lower case, the code shows and is stored as capitals.
    d->cmbWaluta->setEditText("xyz (nowa)");
    EXPECT_EQ(d->cmbWaluta->currentText(), "XYZ (NOWA)");
    d->edtNetto->setText("5");
    QApplication::processEvents(); // lays the window out
    EXPECT_FALSE(kwtest::SaveScreenshot(d, "TfrmTowCena").isNull());
    d->accept();
  });
  EXPECT_TRUE(dlg.Execute(ceny, Goods));
  EXPECT_EQ(Db("select waluta from tow_cena where towar_id = " + QString::number(id)), "XYZ");
  EXPECT_EQ(Db("select count(*) from waluta where oznaczenie = 'XYZ'"), "1");

  // The dialog object is the one used above, so this also shows that the setting is read at each
  // Execute and not once at construction.
  Settings->DbMain()->SetBoolean("ItfAllowForeignCurrency", false);
  ASSERT_TRUE(ceny.Locate("waluta", "XYZ"));
  // Execute works on a row that is already being appended or edited, so the caller has to start
  // the edit.
  ceny.Edit();
  OnModal<TfrmTowCena>([](TfrmTowCena *d) {
    EXPECT_FALSE(d->cmbWaluta->isEnabled());
    EXPECT_FALSE(d->lblWaluta->isEnabled());
    EXPECT_EQ(d->cmbWaluta->currentText().left(3), "XYZ") << "a stored price keeps its currency";
    d->reject();
  });
  EXPECT_FALSE(dlg.Execute(ceny, Goods));
  ceny.SetMaster(&App->qTowar, "towar_id", "towar_id");
}

// A new goods item: its prices page stores the row once; cancelling deletes
// it with the prices added meanwhile.
TEST_F(GoodsDialog, NewGoodsStoredForItsPricesAndRemovedOnCancel)
{
  TfrmTowProp dlg;
  TDbConnection &c = Conn();
  c.StartTransaction();
  Goods.Append();
  dlg.qTowar = &Goods;
  OnModal<TfrmTowProp>([this](TfrmTowProp *d) {
    EXPECT_EQ(d->windowTitle(), "Dane towaru ");
    EXPECT_TRUE(d->dtpData->Value().isValid()) << "a new row is dated today";
    EXPECT_FALSE(d->Pages->isTabVisible(2)) << "no foreign languages";
    // A price needs the towar_id of a stored item, so opening the prices page stores the new row
    // first. With an empty name that fails: the dialog goes back to the data page and PostedIns
    // stays false.
    d->Pages->setCurrentWidget(d->tsCeny);
    EXPECT_EQ(LastMsg(), "Nazwa towaru nie może być pusta.");
    EXPECT_EQ(d->Pages->currentWidget(), d->tsDane);
    EXPECT_FALSE(d->PostedIns);
    d->edtSymbol->setText("NEW");
    // The quote would end an SQL string and the other two signs are LIKE wildcards, so the name
    // shows that it is stored as plain data.
    d->mmoNazwa->setPlainText("Nowy 'towar' %_");
    QApplication::processEvents(); // lays the window out
    EXPECT_FALSE(kwtest::SaveScreenshot(d, "TfrmTowProp_Dane").isNull());
    d->Pages->setCurrentWidget(d->tsCeny);
    EXPECT_TRUE(d->PostedIns);
    EXPECT_EQ(Db("select count(*) from towar where symbol = 'NEW'"), "1");
    // Leaving the prices page and coming back must not insert the item again, as the row is
    // already in the table.
    d->Pages->setCurrentWidget(d->tsDane);
    d->Pages->setCurrentWidget(d->tsCeny);
    EXPECT_EQ(Db("select count(*) from towar"), "1") << "stored once";
    EXPECT_FALSE(d->actCenaEdit->isEnabled()) << "no price yet";
    // The inner step has to be queued before the action is triggered, because trigger returns only
    // after the price dialog has closed.
    OnModal<TfrmTowCena>([](TfrmTowCena *p) {
      p->edtBrutto->setText("10");
      p->accept();
    });
    d->actCenaAdd->trigger();
    EXPECT_EQ(Db("select count(*) from tow_cena"), "1");
    EXPECT_TRUE(d->actCenaEdit->isEnabled());
    EXPECT_EQ(d->grCeny->model()->rowCount(), 1);
    d->reject();
  });
  EXPECT_EQ(dlg.Execute(), QDialog::Rejected);
  // Both counts are taken before the rollback, so it is the cancelled dialog that removed the rows
  // and not the end of the transaction.
  EXPECT_EQ(Db("select count(*) from towar"), "0");
  EXPECT_EQ(Db("select count(*) from tow_cena"), "0");
  c.Rollback();
}

// OK stores the fields; a service loses its stock; the warehouse makes the
// stock read-only; the unit joins the units; translations when switched on.
TEST_F(GoodsDialog, EditStoresServiceRulesUnitsAndTranslations)
{
  const qint64 id = AddGoods("E1");
  // limit is an SQL keyword and needs the quotes. The update goes past the dataset, so Goods is
  // refreshed and then put on the row again before the edit.
  Conn().ExecSQL("update towar set ilosc = 4, `limit` = 2 where towar_id = :i", {{"i", id}});
  Goods.Refresh();
  ASSERT_TRUE(Goods.Locate("towar_id", id));
  Settings->DbMain()->SetBoolean("ItfAllowForeignLanguage", true);
  TfrmTowProp dlg;
  Goods.Edit();
  dlg.qTowar = &Goods;
  OnModal<TfrmTowProp>([this](TfrmTowProp *d) {
    EXPECT_EQ(d->windowTitle(), "E1");
    EXPECT_TRUE(d->Pages->isTabVisible(2));
    EXPECT_FALSE(d->edtIlosc->isReadOnly());
    EXPECT_EQ(d->edtIlosc->text(), "4");
    // A stock no column holds (past 1,8 · 10^308) is refused naming the field.
    d->edtIlosc->setText("1" + QString(309, '0'));
    // Moves away from the page of the bad field, so the refusal has to bring that page back before
    // it can set the focus there.
    d->Pages->setCurrentWidget(d->tsTlumaczenia);
    d->accept();
    EXPECT_TRUE(LastMsg().contains(QString::fromUtf8("\"Ilość (stan)\"")))
        << LastMsg().toStdString();
    EXPECT_TRUE(d->isVisible());
    EXPECT_EQ(d->Pages->currentWidget(), d->tsDane);
    EXPECT_EQ(d->focusWidget(), d->edtIlosc);
    d->edtIlosc->setText("4");
    // click acts like the user's own click and so runs the dialog's handler. Both quantities
    // become read-only here, and the OK below stores them as null in place of 4 and 2.
    d->cbxUsluga->click();
    EXPECT_TRUE(d->edtIlosc->isReadOnly());
    EXPECT_TRUE(d->edtLimit->isReadOnly());
    d->cmbJm->setEditText("paleta");
    // Item 0 stands for no code, so in this list item 6 is code 6, as the stored row shows below.
    d->cmbGtu->setCurrentIndex(6);
    // Blanks, what the column cannot hold, what prints blank.
    for (const QString &name : {QStringLiteral("  "), QString(QChar(0xFFFE)) + QChar(0x0001),
                                QString(QChar(0x3000)) + QChar(0x200B)}) {
      // Each of these names counts as empty: two blanks, then a noncharacter with a control
      // character, then an ideographic space with a zero-width space.
      Boxes.Shown.clear();
      d->mmoNazwa->setPlainText(name);
      d->accept();
      EXPECT_EQ(LastMsg(), "Nazwa towaru nie może być pusta.");
      EXPECT_TRUE(d->isVisible());
    }
    d->mmoNazwa->setPlainText("Usługa");

    d->Pages->setCurrentWidget(d->tsTlumaczenia);
    OnModal<TfrmTowNazwa>([this](TfrmTowNazwa *n) {
      EXPECT_EQ(n->windowTitle(), "Tłumaczenie nazwy towaru: E1");
      n->cmbJezyk->setCurrentText("EN");
      for (const QString &name : {QString(), QString(QChar(0xFFFE)) + QChar(0x0001),
                                  QString(QChar(0x200B)) + QChar(0xFEFF) + QChar(0x3000)}) {
        Boxes.Shown.clear();
        n->mmoNazwa->setPlainText(name);
        n->accept();
        EXPECT_EQ(LastMsg(),
                  "Nie wpisano nazwy towaru. Wpisz nazwę towaru w wybranym języku obcym.");
        EXPECT_TRUE(n->isVisible());
      }
      n->mmoNazwa->setPlainText("Service");
      n->accept();
    });
    // The add and edit actions serve the page in front. On the translations page this one opens
    // the name dialog, not the price dialog.
    d->actCenaAdd->trigger();
    EXPECT_EQ(d->grNazwy->model()->rowCount(), 1);
    QApplication::processEvents(); // lays the window out
    EXPECT_FALSE(kwtest::SaveScreenshot(d, "TfrmTowProp").isNull());
    d->accept();
  });
  EXPECT_EQ(dlg.Execute(), QDialog::Accepted);
  // In SQL, joining null to a text gives null, so without coalesce one empty quantity would wipe
  // out the whole result.
  EXPECT_EQ(Db("select coalesce(ilosc, 'null') || '|' || coalesce(`limit`, 'null') || '|' || "
               "usluga || '|' || gtu || '|' || jm from towar where towar_id = " +
               QString::number(id)),
            "null|null|1|6|paleta");
  EXPECT_EQ(Db("select count(*) from jm where tekst = 'paleta'"), "1");
  EXPECT_EQ(Db("select jezyk || ':' || nazwa from tow_nazwa"), "EN:Service");

  // With the warehouse switched on nobody types a stock.
  Settings->DbMain()->SetBoolean("DbEnableStorage", true);
  const qint64 other = AddGoods("E2");
  ASSERT_TRUE(Goods.Locate("towar_id", other));
  Goods.Edit();
  OnModal<TfrmTowProp>([](TfrmTowProp *d) {
    EXPECT_TRUE(d->edtIlosc->isReadOnly());
    EXPECT_FALSE(d->edtLimit->isReadOnly());
    // "nan" is there because common number parsers take it as a value, and "1,2,3" because it has
    // more than one decimal comma.
    for (const char *bad : {"x", "nan", "1,2,3"}) {
      d->edtLimit->setText(bad);
      d->accept();
      EXPECT_TRUE(d->isVisible()) << bad << ": a limit that is no number is not stored";
    }
    // The blank groups thousands and the comma starts the decimals, so this is read as 1000.5.
    d->edtLimit->setText("1 000,5");
    d->accept();
    EXPECT_FALSE(d->isVisible());
  });
  EXPECT_EQ(dlg.Execute(), QDialog::Accepted);
  EXPECT_EQ(Db("select `limit` from towar where symbol = 'E2'"), "1000.5");
}

// "Data dodania" is the date field: a date typed in the Polish form is read
// as typed, a two-digit year is refused naming the field, an emptied field
// stores no date, and a row without a date keeps none through an OK.
TEST_F(GoodsDialog, TheDateAddedIsTypedAsEveryDateAndMayStayEmpty)
{
  const qint64 id = AddGoods("D1");
  const QString data =
      "select coalesce(data, 'null') from towar where towar_id = " + QString::number(id);
  TfrmTowProp dlg;
  dlg.qTowar = &Goods;
  kwtest::DateRefusals dates;
  // One full round: find the row, edit it, run the given work in the dialog and press OK. The
  // ASSERT leaves only this lambda, so the test itself goes on after it.
  const auto edit = [&](std::function<void(TfrmTowProp *)> work) {
    ASSERT_TRUE(Goods.Locate("towar_id", id));
    Goods.Edit();
    OnModal<TfrmTowProp>([work](TfrmTowProp *d) {
      work(d);
      d->accept();
    });
    EXPECT_EQ(dlg.Execute(), QDialog::Accepted);
  };
  // Only OK is pressed. A new row gets today's date, but an existing row without a date must not
  // get one.
  edit([](TfrmTowProp *d) {
    EXPECT_FALSE(d->dtpData->Value().isValid());
    EXPECT_EQ(d->dtpData->text().trimmed(), "");
  });
  EXPECT_EQ(Db(data), "null") << "no date made up";
  edit([](TfrmTowProp *d) {
    kwtest::TypeDate(d->dtpData, "02.01.2027", QDateTimeEdit::NoSection, false);
    kwtest::LeaveField(d->dtpData);
  });
  // The day comes first in the typed form, so 02.01.2027 is 2 January. Only the first ten
  // characters are compared, which leaves out a time part if the column carries one.
  EXPECT_EQ(Db(data).left(10), "2027-01-02");
  edit([&](TfrmTowProp *d) {
    EXPECT_EQ(d->dtpData->Value(), QDate(2027, 1, 2));
    kwtest::TypeDate(d->dtpData, "27-1-2", QDateTimeEdit::NoSection, false);
    kwtest::LeaveField(d->dtpData);
    ASSERT_EQ(dates.Shown.size(), 1);
    EXPECT_TRUE(dates.Shown[0].contains("\"Data dodania\"")) << dates.Shown[0].toStdString();
    EXPECT_EQ(d->dtpData->Value(), QDate(2027, 1, 2)) << "kept";
  });
  EXPECT_EQ(Db(data).left(10), "2027-01-02");
  edit([](TfrmTowProp *d) {
    d->dtpData->selectAll();
    kwtest::PressKey(d->dtpData, Qt::Key_Delete);
    kwtest::LeaveField(d->dtpData);
    EXPECT_FALSE(d->dtpData->Value().isValid());
  });
  EXPECT_EQ(Db(data), "null");
}

// A translation in a language the list lacks (another version's) is shown
// in it and keeps it through an edit; a language picked from the list
// replaces it.
TEST_F(GoodsDialog, ATranslationKeepsALanguageTheListLacks)
{
  const qint64 id = AddGoods("IT1");
  Conn().ExecSQL("insert into tow_nazwa (towar_id, jezyk, nazwa) values (:t, 'IT', 'Piano')",
                 {{"t", id}});
  Settings->DbMain()->SetBoolean("ItfAllowForeignLanguage", true);
  ASSERT_TRUE(Goods.Locate("towar_id", id));
  // Builds a new goods dialog for each call, so what the next call shows comes from the stored row
  // and not from a dialog left over.
  auto editName = [&](const std::function<void(TfrmTowNazwa *)> &Step) {
    TfrmTowProp dlg;
    Goods.Edit();
    dlg.qTowar = &Goods;
    OnModal<TfrmTowProp>([this, Step](TfrmTowProp *d) {
      d->Pages->setCurrentWidget(d->tsTlumaczenia);
      // The edit action works on the current row of the grid, so the only translation is made
      // current first.
      d->grNazwy->setCurrentIndex(d->grNazwy->model()->index(0, 0));
      OnModal<TfrmTowNazwa>([Step](TfrmTowNazwa *n) {
        Step(n);
        n->accept();
      });
      d->actCenaEdit->trigger();
      d->accept();
    });
    EXPECT_EQ(dlg.Execute(), QDialog::Accepted);
  };
  editName([](TfrmTowNazwa *n) {
    EXPECT_EQ(n->cmbJezyk->currentText(), "IT");
    n->mmoNazwa->setPlainText("Piano di lavoro");
  });
  EXPECT_EQ(Db("select jezyk || ':' || nazwa from tow_nazwa"), "IT:Piano di lavoro");
  editName([](TfrmTowNazwa *n) {
    // Three languages belong to the list and the fourth entry is the stored IT. Once DE has been
    // stored, the next edit finds three again.
    EXPECT_EQ(n->cmbJezyk->count(), 4);
    n->cmbJezyk->setCurrentText("DE");
  });
  EXPECT_EQ(Db("select jezyk || ':' || nazwa from tow_nazwa"), "DE:Piano di lavoro");
  editName([](TfrmTowNazwa *n) {
    EXPECT_EQ(n->cmbJezyk->currentText(), "DE");
    EXPECT_EQ(n->cmbJezyk->count(), 3) << "the kept entry is gone";
  });
}

// One dialog asked twice for a kept language keeps it both times.
TEST_F(GoodsDialog, ATranslationsKeptLanguageSurvivesASecondEdit)
{
  const qint64 id = AddGoods("IT2");
  Conn().ExecSQL("insert into tow_nazwa (towar_id, jezyk, nazwa) values (:t, 'IT', 'Piano')",
                 {{"t", id}});
  Settings->DbMain()->SetBoolean("ItfAllowForeignLanguage", true);
  ASSERT_TRUE(Goods.Locate("towar_id", id));
  TfrmTowProp dlg;
  Goods.Edit();
  dlg.qTowar = &Goods;
  OnModal<TfrmTowProp>([this](TfrmTowProp *d) {
    d->Pages->setCurrentWidget(d->tsTlumaczenia);
    // The goods dialog stays open through all the rounds, so whatever one edit leaves in the
    // language list is still there for the next.
    for (int i = 0; i < 3; ++i) {
      d->grNazwy->setCurrentIndex(d->grNazwy->model()->index(0, 0));
      OnModal<TfrmTowNazwa>([i](TfrmTowNazwa *n) {
        EXPECT_EQ(n->cmbJezyk->currentText(), "IT") << i;
        n->accept();
      });
      d->actCenaEdit->trigger();
    }
    d->accept();
  });
  EXPECT_EQ(dlg.Execute(), QDialog::Accepted);
  EXPECT_EQ(Db("select jezyk || ':' || nazwa from tow_nazwa"), "IT:Piano");
}

// A GTU code the list lacks (or none stored) is kept by an OK without an
// edit; a code chosen is written.
TEST_F(GoodsDialog, AGtuCodeTheListLacksIsKept)
{
  const qint64 id = AddGoods("G1");
  // Codes outside the list, 14 and -3, are shown as such and written back unchanged. A null shows
  // as "Brak" and has to stay null, not become 0.
  const struct
  {
    QVariant Stored;
    int Choose; // -1: no edit
    const char *Shown, *Want;
  } cases[] = {
      {14, -1, "14 (wartość spoza listy)", "14"}, {-3, -1, "-3 (wartość spoza listy)", "-3"},
      {QVariant(), -1, "Brak", "null"},           {5, -1, "05 - Odpady", "5"},
      {14, 6, "14 (wartość spoza listy)", "6"},
  };
  for (const auto &c : cases) {
    Conn().ExecSQL("update towar set gtu = :g where towar_id = :i", {{"g", c.Stored}, {"i", id}});
    Goods.Refresh();
    ASSERT_TRUE(Goods.Locate("towar_id", id));
    for (int pass = 0; pass < 2; ++pass) { // the same dialog twice
      TfrmTowProp dlg;
      Goods.Edit();
      dlg.qTowar = &Goods;
      OnModal<TfrmTowProp>([&c, pass](TfrmTowProp *d) {
        // The second pass starts from what the first one stored. In the last case that is already
        // 6, so the shown text can be compared in the first pass only.
        if (pass == 0) {
          EXPECT_EQ(d->cmbGtu->currentText(), c.Shown) << c.Stored.toString().toStdString();
        }
        if (c.Choose >= 0)
          d->cmbGtu->setCurrentIndex(c.Choose);
        d->accept();
      });
      EXPECT_EQ(dlg.Execute(), QDialog::Accepted);
      EXPECT_EQ(
          Db("select coalesce(gtu, 'null') from towar where towar_id = " + QString::number(id)),
          c.Want)
          << c.Stored.toString().toStdString() << " pass " << pass;
      Goods.Refresh();
      ASSERT_TRUE(Goods.Locate("towar_id", id));
    }
  }
}

// Choosing a price checks the document's currency; viewing only shows.
TEST_F(GoodsDialog, PriceChoiceAndView)
{
  const qint64 id = AddGoods("C1");
  const qint64 empty = AddGoods("C2");
  AddPrice(id, "10", false, "PLN", "0.23");
  AddPrice(id, "3", false, "EUR", "0.23");
  ASSERT_TRUE(Goods.Locate("towar_id", empty));
  // The caller's goods list leads the shared prices, as the catalogue's does.
  App->adtTowCena.SetMaster(&Goods, "towar_id", "towar_id");
  TfrmTowProp dlg;
  std::optional<TDokCurrency> dok = TDokCurrency{"EUR", Currency()};
  // The hook reads dok by reference, so later parts of the test change the active document simply
  // by assigning to dok. The amount left at zero here means that no exchange rate is given.
  TfrmTowProp::ActiveDokCurrency() = [&dok] { return dok; };

  // No step is queued for this call: an id that is not in the list has to throw before any dialog
  // opens.
  EXPECT_THROW(dlg.ShowCenaSelect(Goods, 999), Exception);

  OnModal<TfrmTowProp>([this](TfrmTowProp *d) {
    EXPECT_EQ(d->windowTitle(), "C2");
    EXPECT_FALSE(d->Pages->isTabVisible(0));
    EXPECT_TRUE(d->lblHint->isVisible());
    d->accept();
    EXPECT_EQ(LastMsg(), "Nie wybrano żadnej ceny. Zaznacz cenę na liście. Jeżeli lista jest "
                         "pusta, dodaj nową cenę.");
    EXPECT_TRUE(d->isVisible());
  });
  EXPECT_EQ(dlg.ShowCenaSelect(Goods, empty), QDialog::Rejected);

  OnModal<TfrmTowProp>([this](TfrmTowProp *d) {
    ASSERT_EQ(d->grCeny->model()->rowCount(), 2);
    // Gives the text the user sees in the first row. It finds the column by field name and asks
    // the column's delegate to format the value, or takes the plain text if there is no such
    // delegate. An unknown field gives an empty text.
    auto shown = [d](const char *field) {
      const auto *m = static_cast<const TDbDatasetModel *>(d->grCeny->model());
      for (int c = 0; c < m->columnCount(); ++c)
        if (m->ColumnField(c) == field) {
          if (auto *dl = dynamic_cast<QStyledItemDelegate *>(d->grCeny->itemDelegateForColumn(c)))
            return dl->displayText(m->index(0, c).data(), QLocale());
          return m->index(0, c).data().toString();
        }
      return QString();
    };
    EXPECT_EQ(shown("CBRUTTO"), "12,30");
    EXPECT_EQ(shown("CNETTO"), "10,00");
    EXPECT_EQ(shown("VAT"), "23%");
    QApplication::processEvents(); // lays the window out
    EXPECT_FALSE(kwtest::SaveScreenshot(d, "TfrmTowProp_Ceny").isNull());
    EXPECT_EQ(d->Ceny()->Field("waluta").toString(), "PLN");
    // Return pressed in the grid has to choose the price like OK, with the same currency check:
    // PLN is refused for a EUR document without a rate, and the EUR row below it is taken.
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QApplication::sendEvent(d->grCeny, &enter);
    EXPECT_TRUE(LastMsg().startsWith("Nie można wybrać ceny w walucie PLN. Dokument do którego "
                                     "dodajesz towar jest wyrażony w EUR i nie podano"))
        << LastMsg().toStdString();
    EXPECT_TRUE(d->isVisible());
    d->actCenaNext->trigger();
    EXPECT_EQ(d->Ceny()->Field("waluta").toString(), "EUR");
    QApplication::sendEvent(d->grCeny, &enter);
    EXPECT_FALSE(d->isVisible()) << "a EUR price suits the EUR document";
  });
  EXPECT_EQ(dlg.ShowCenaSelect(Goods, id), QDialog::Accepted);
  // The choice is handed over through the shared dataset, which stays on the chosen row after the
  // dialog has closed.
  EXPECT_EQ(App->adtTowCena.Field("waluta").toString(), "EUR") << "the chosen price is current";
  EXPECT_TRUE(dlg.Pages->isTabVisible(0)) << "the pages come back";

  // A PLN document takes a EUR price; with a rate a EUR document takes PLN.
  for (const auto &[doc, kurs, waluta] :
       {std::tuple{"PLN", "0", "EUR"}, std::tuple{"EUR", "4.3", "PLN"}}) {
    dok = TDokCurrency{doc, Currency::Parse(QString(kurs))};
    OnModal<TfrmTowProp>([w = QString(waluta)](TfrmTowProp *d) {
      ASSERT_TRUE(d->Ceny()->Locate("waluta", w));
      d->accept();
      EXPECT_FALSE(d->isVisible()) << w.toStdString();
    });
    EXPECT_EQ(dlg.ShowCenaSelect(Goods, id), QDialog::Accepted);
  }

  OnModal<TfrmTowProp>([](TfrmTowProp *d) {
    EXPECT_FALSE(d->btnOk->isVisible());
    EXPECT_EQ(d->btnCancel->text(), "Zamknij");
    EXPECT_FALSE(d->lblHint->isVisible());
  });
  EXPECT_EQ(dlg.ShowCenaView(Goods, id), QDialog::Rejected);
  // isHidden asks for the button's own state. isVisible would be false in any case, because the
  // dialog around it is closed by now.
  EXPECT_FALSE(dlg.btnOk->isHidden());
  EXPECT_EQ(dlg.btnCancel->text(), "&Anuluj");
  App->adtTowCena.SetMaster(&App->qTowar, "towar_id", "towar_id");
}

} // namespace
