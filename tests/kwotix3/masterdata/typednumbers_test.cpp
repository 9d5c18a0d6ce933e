// Typed numbers of the master-data dialogs, typed key by key as a user types
// them, through the one reader: text that does not read, an exponent or more
// decimals than the value holds stays in the field as typed and is refused
// naming the field, the dialog open and nothing stored; good values are
// stored exactly.
#include "core/appdatamodule.h"
#include "kwotix3/masterdata/dictfixture.h"
#include "masterdata/ui/frmkurs.h"
#include "masterdata/ui/frmprzyjtow.h"
#include "masterdata/ui/frmstawki.h"
#include "masterdata/ui/frmtowprop.h"
#include "masterdata/ui/numberfield.h"
#include "platform/dbdataset.h"
#include "support/onmodal.h"
#include "support/queuedsteps.h"
#include "support/refusalshot.h"
#include "support/screenshot.h"
#include "support/scriptedmessages.h"
#include "support/typekeys.h"

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTreeWidget>

#include <gtest/gtest.h>

namespace {

// What no field of a number takes; TooManyDecimals: the refusal names the
// decimals the field holds, else the field's "no number" words.
struct TRefused
{
  const char *Typed;
  bool TooManyDecimals;
};
const TRefused KRefused[] = {
    {"1e3", false},    {"2,5e1", false},  {"1.234,56", false}, {",", false},
    {"0,00004", true}, {"1,23456", true}, {"0,12345", true},
};

class TypedNumbersDict : public dicttest::DictTest
{
protected:
  kwtest::ScriptedMessages Boxes;
  kwtest::QueuedSteps ModalSteps;
  template <class D> void OnModal(std::function<void(D *)> work)
  {
    kwtest::OnModal<D>(ModalSteps, std::move(work));
  }
  void TearDown() override
  {
    ModalSteps.ExpectNoneLeft();
    DictTest::TearDown();
  }
  QString LastMsg() const { return Boxes.Shown.empty() ? QString() : Boxes.Shown.back().Msg; }
  static QString U(const char *s) { return QString::fromUtf8(s); }
  static QString TooMany(const QString &caption)
  {
    return U("W polu \"%1\" można wpisać najwyżej 4 miejsca po przecinku.").arg(caption);
  }
  static void Type(QLineEdit *e, const QString &text)
  {
    e->clear();
    kwtest::TypeKeys(e, text);
  }
};

// The goods receipt: the receipt's quantity ("0,00004" became a row of 0,
// "1,23456" a row of 1,2346).
TEST_F(TypedNumbersDict, TheGoodsReceiptsQuantity)
{
  Conn().ExecSQL("insert into towar (towar_id, symbol, nazwa, jm, ilosc) values "
                 "(5, 'T5', 'Śruba M5', 'szt.', 10)");
  TfrmPrzyjTow dlg;
  dlg.ChooseTowar = [] { return qint64(5); };
  dlg.show();
  dlg.btnWybierz->click();
  ASSERT_EQ(dlg.lblId->text(), "5");
  for (const TRefused &k : KRefused) {
    SCOPED_TRACE(k.Typed);
    Type(dlg.edtIlosc, U(k.Typed));
    EXPECT_EQ(dlg.edtIlosc->text(), U(k.Typed)) << "shown as typed";
    if (k.Typed == std::string("0,00004"))
      kwtest::ShotNextBox(Boxes, &dlg, "typednumbers-receipt-refused");
    Boxes.Shown.clear();
    dlg.btnDodaj->click();
    ASSERT_EQ(Boxes.Shown.size(), 1u);
    EXPECT_EQ(LastMsg(), k.TooManyDecimals
                             ? TooMany(U("Ilość"))
                             : U("Nieprawidłowa wartość w polu Ilość. Proszę wpisać liczbę."));
    EXPECT_EQ(dlg.lvTowary->topLevelItemCount(), 0) << "no row";
    EXPECT_EQ(dlg.focusWidget(), dlg.edtIlosc);
  }
  Type(dlg.edtIlosc, "");
  Boxes.Shown.clear();
  dlg.btnDodaj->click();
  EXPECT_EQ(LastMsg(), U("Nieprawidłowa wartość w polu Ilość. Proszę wpisać liczbę."));
  EXPECT_EQ(dlg.lvTowary->topLevelItemCount(), 0);
  // Four decimals go in and are booked exactly.
  Type(dlg.edtIlosc, "1,2345");
  Boxes.Shown.clear();
  dlg.btnDodaj->click();
  EXPECT_TRUE(Boxes.Shown.empty());
  ASSERT_EQ(dlg.lvTowary->topLevelItemCount(), 1);
  Boxes.Push(mrYes);
  dlg.btnGotowe->click();
  EXPECT_EQ(Db("select ilosc from towar where towar_id = 5"), "11.2345");
}

// The VAT-rate dialog: a rate holds four decimals ("0,12345" was stored as 0,1234).
TEST_F(TypedNumbersDict, TheVatRateDialog)
{
  TfrmStawki w;
  w.show();
  const QString count = Db("select count(*) from vat");
  OnModal<TfrmStawProp>([&](TfrmStawProp *p) {
    p->edtSkrot->setText("12%");
    p->edtOpis->setText("12% (nowa)");
    for (const TRefused &k : KRefused) {
      SCOPED_TRACE(k.Typed);
      Type(p->edtStawka, U(k.Typed));
      EXPECT_EQ(p->edtStawka->text(), U(k.Typed)) << "shown as typed";
      if (k.Typed == std::string("0,12345"))
        kwtest::ShotNextBox(Boxes, p, "typednumbers-vatrate-refused");
      Boxes.Shown.clear();
      p->accept();
      ASSERT_EQ(Boxes.Shown.size(), 1u);
      EXPECT_EQ(LastMsg(),
                k.TooManyDecimals
                    ? TooMany(U("Wartość (np. 0,22)"))
                    : U("W polu wartość należy wpisać liczbę dziesiętną pomiędzy 0 a 1."));
      EXPECT_TRUE(p->isVisible());
      EXPECT_EQ(Db("select count(*) from vat"), count) << "nothing stored";
    }
    Type(p->edtStawka, "0,1234");
    Boxes.Shown.clear();
    p->accept();
    EXPECT_TRUE(Boxes.Shown.empty()) << LastMsg().toStdString();
    EXPECT_FALSE(p->isVisible());
  });
  w.actAdd->trigger();
  EXPECT_EQ(Db("select skrot from vat where stawka = 0.1234"), "12%");
  EXPECT_EQ(Db("select count(*) from vat where stawka > 0.1233 and stawka < 0.1235"), "1");
}

// The exchange-rate dialog: an exchange rate holds four decimals, as a table states it.
TEST_F(TypedNumbersDict, TheExchangeRateDialog)
{
  TfrmKurs dlg;
  TDokKurs dok{.Waluta = "EUR", .Kurs = Currency::FromParts(4, 1000)};
  const TRefused cases[] = {{"4,23456", true}, {"1e3", false}, {"1.234,56", false}, {",", false}};
  for (const TRefused &k : cases) {
    SCOPED_TRACE(k.Typed);
    Boxes.Shown.clear();
    ModalSteps.Queue([&] {
      Type(dlg.edtKurs, U(k.Typed));
      EXPECT_EQ(dlg.edtKurs->text(), U(k.Typed));
      dlg.btnOk->click();
      EXPECT_TRUE(dlg.isVisible());
      dlg.btnCancel->click();
    });
    EXPECT_FALSE(dlg.UstawKursDokumentu(dok));
    ASSERT_EQ(Boxes.Shown.size(), 1u);
    EXPECT_EQ(LastMsg(), k.TooManyDecimals
                             ? TooMany("Kurs")
                             : U("Kurs \"%1\" nie jest prawidłową liczbą.").arg(U(k.Typed)));
    EXPECT_EQ(dok.Kurs, Currency::FromParts(4, 1000)) << "nothing stored";
  }
  ModalSteps.Queue([&] {
    Type(dlg.edtKurs, "4,2345");
    dlg.btnOk->click();
  });
  EXPECT_TRUE(dlg.UstawKursDokumentu(dok));
  EXPECT_EQ(dok.Kurs, Currency::FromParts(4, 2345));
}

// The goods dialog's stock and limit: the one reader (the dialog's own
// toDouble took "1e3" as 1000), four decimals as every quantity; a stock
// the dialog showed is kept while the field is not changed.
TEST_F(TypedNumbersDict, TheGoodsDialogsStockAndLimit)
{
  Conn().ExecSQL("insert into towar (towar_id, symbol, nazwa, jm, ilosc, `limit`) values "
                 "(8, 'T8', 'Farba', 'l', 0.123456, 2)");
  TDbDataset goods{"qGoods"};
  goods.Connection = &Conn();
  goods.SQL = "select *, ilosc as _quantity from towar where ukryty = 0 order by towar_id";
  goods.UpdateTable = "towar";
  goods.KeyFields = {"towar_id"};
  goods.Open();
  ASSERT_TRUE(goods.Locate("towar_id", 8));
  TfrmTowProp dlg;
  dlg.qTowar = &goods;
  auto stored = [this] {
    return Db("select ilosc || '|' || `limit` from towar where towar_id = 8");
  };
  const QString before = stored();
  for (QLineEdit *field : {dlg.edtIlosc, dlg.edtLimit}) {
    const QString caption =
        field == dlg.edtIlosc ? U("Ilość (stan)") : U("Limit (minimalna ilość)");
    for (const TRefused &k : KRefused) {
      SCOPED_TRACE(caption.toStdString() + " " + k.Typed);
      goods.Edit();
      OnModal<TfrmTowProp>([&](TfrmTowProp *d) {
        Type(field, U(k.Typed));
        EXPECT_EQ(field->text(), U(k.Typed));
        Boxes.Shown.clear();
        d->accept();
        ASSERT_EQ(Boxes.Shown.size(), 1u);
        EXPECT_EQ(LastMsg(), k.TooManyDecimals ? TooMany(caption)
                                               : U("Wpisz liczbę w polu \"%1\".").arg(caption));
        EXPECT_TRUE(d->isVisible());
        EXPECT_EQ(d->focusWidget(), field);
      });
      EXPECT_NE(dlg.Execute(), QDialog::Accepted);
      EXPECT_EQ(stored(), before) << "nothing stored";
    }
  }
  // Unchanged, the stock an older program stored with six decimals is kept;
  // typed, four decimals are stored exactly.
  goods.Edit();
  OnModal<TfrmTowProp>([&](TfrmTowProp *d) {
    Type(d->edtLimit, "1 000,5");
    d->accept();
    EXPECT_FALSE(d->isVisible()) << LastMsg().toStdString();
  });
  EXPECT_EQ(dlg.Execute(), QDialog::Accepted);
  EXPECT_EQ(stored(), "0.123456|1000.5");
}

} // namespace
