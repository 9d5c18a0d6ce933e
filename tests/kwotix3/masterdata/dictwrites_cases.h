#pragma once

// What the dictionary dialogs write, filled in as a user fills them: alike
// on SQLite, which keeps a text of any length and codes differing only in
// letter case, and on MariaDB, which refuses them with its own English
// ("Data too long for column", "Duplicate entry"). A text longer than its
// column or a key another row holds is named in Polish, the dialog stays
// open and nothing is stored; a required field holding only what is never
// stored counts as empty; quantities come back as typed (in the program's
// decimal separator).
#include "core/appdatamodule.h"
#include "masterdata/dictdatasets.h"
#include "masterdata/ui/frmkontrprop.h"
#include "masterdata/ui/frmstawki.h"
#include "masterdata/ui/frmtowcena.h"
#include "masterdata/ui/frmtowprop.h"
#include "masterdata/ui/frmwalprop.h"
#include "masterdata/ui/frmwaluty.h"
#include "masterdata/walutytable.h"
#include "platform/dbconnection.h"
#include "platform/dbdataset.h"
#include "support/onmodal.h"
#include "support/queuedsteps.h"
#include "support/scriptedmessages.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableView>

#include <gtest/gtest.h>

#include <functional>

namespace dictwrites {

// Runs Work on the next modal dialog of class D once it shows.
using kwtest::OnModal;

inline QString Last(const kwtest::ScriptedMessages &Boxes)
{
  return Boxes.Shown.empty() ? QString() : Boxes.Shown.back().Msg;
}

inline QString Scalar(TDbConnection &c, const QString &Sql)
{
  return c.ExecSQLScalar(Sql).toString();
}

inline QString TooLong(const char *Caption, const char *Max, const char *Given)
{
  return QString::fromUtf8("Nastąpił błąd w trakcie zapisywania danych. Treść błędu:\nTekst w "
                           "polu \"%1\" jest za długi, aby zapisać go w bazie danych: może mieć "
                           "najwyżej %2, a ma %3.")
      .arg(QString::fromUtf8(Caption), QString::fromUtf8(Max), QString::fromUtf8(Given));
}

// The contractor dialog: its name and address are memos without a length of
// their own.
inline void ExpectContractorTextsAsStored(TDbConnection &c, TAppDataModule &App)
{
  kwtest::ScriptedMessages boxes;
  kwtest::QueuedSteps steps;
  TDbDataset &k = App.adtKontrahent;
  ASSERT_TRUE(NeedDataset(k));
  TfrmKontrProp dlg;
  k.Append();
  OnModal<TfrmKontrProp>(steps, [&](TfrmKontrProp *d) {
    const QString fffe(QChar(0xFFFE));
    struct
    {
      QWidget *Field;
      const char *Name;
    } required[] = {{d->edtSymbol, "Symbol"}, {d->mmoNazwa, "Nazwa"}, {d->mmoAdres, "Adres"}};
    const auto set = [](QWidget *w, const QString &t) {
      if (auto *e = qobject_cast<QLineEdit *>(w))
        e->setText(t);
      else
        static_cast<QPlainTextEdit *>(w)->setPlainText(t);
    };
    // Each required field holding only what the stored text loses.
    for (const auto &r : required) {
      for (const auto &o : required)
        set(o.Field, o.Field == r.Field ? fffe + QChar(0x1) + fffe : QStringLiteral("X"));
      d->accept();
      EXPECT_EQ(Last(boxes), QString::fromUtf8("Należy wpisać dowolną treść w polu \"%1\".")
                                 .arg(QLatin1String(r.Name)));
      EXPECT_TRUE(d->isVisible()) << r.Name;
    }
    d->edtSymbol->setText("D1");
    d->mmoNazwa->setPlainText(QString(201, 'N'));
    d->mmoAdres->setPlainText("ul. Krótka 2");
    d->accept();
    EXPECT_EQ(Last(boxes), TooLong("Nazwa firmy lub imię i nazwisko", "200 znaków", "201 znaków"));
    EXPECT_TRUE(d->isVisible());
    EXPECT_EQ(Scalar(c, "select count(*) from kontrahent"), "0");
    d->mmoNazwa->setPlainText(QString(200, 'N'));
    d->mmoAdres->setPlainText(QString(201, 'A'));
    d->accept();
    EXPECT_EQ(Last(boxes), TooLong("Adres (siedziba)", "200 znaków", "201 znaków"));
    EXPECT_TRUE(d->isVisible());
    d->mmoAdres->setPlainText(QString(200, 'A'));
    d->accept();
    EXPECT_FALSE(d->isVisible());
  });
  EXPECT_TRUE(dlg.Execute(k));
  EXPECT_EQ(Scalar(c, "select nazwa from kontrahent where symbol = 'D1'"), QString(200, 'N'));
  EXPECT_EQ(Scalar(c, "select adres from kontrahent where symbol = 'D1'"), QString(200, 'A'));
  EXPECT_EQ(boxes.Shown.size(), 5u);
}

// "Dodaj" of a currency the table holds, and a code changed to another
// row's.
inline void ExpectCurrencyDuplicatesNamed(TDbConnection &c)
{
  kwtest::ScriptedMessages boxes;
  TWalutyTable table(&c);
  table.Open();
  TfrmWaluty w;
  w.SetTable(&table);
  w.show();
  TfrmWalProp *p = w.Prop();
  const QString count = "select count(*) from waluta";
  const QString before = Scalar(c, count);
  {
    kwtest::QueuedSteps steps;
    steps.Queue([&] {
      p->edtOznaczenie->setText("USD");
      p->edtNazwa->setText("Dolar");
      p->edtSymbol->setText("$");
      p->btnOk->click();
      EXPECT_EQ(Last(boxes), QString::fromUtf8("Waluta USD jest już w słowniku."));
      EXPECT_TRUE(p->isVisible());
      // The same entry as both engines' keys take it, named as stored.
      for (const char *typed : {"ÚSD", "usd"}) {
        p->edtOznaczenie->setText(QString::fromUtf8(typed));
        p->btnOk->click();
        EXPECT_EQ(Last(boxes), QString::fromUtf8("Waluta USD jest już w słowniku.")) << typed;
        EXPECT_TRUE(p->isVisible()) << typed;
      }
      p->btnCancel->click();
    });
    w.btnDodaj->click();
    EXPECT_EQ(Scalar(c, count), before);
  }
  ASSERT_GE(table.Locate("GBP"), 0);
  kwtest::QueuedSteps steps;
  steps.Queue([&] {
    p->edtOznaczenie->setText("EUR");
    p->btnOk->click();
    EXPECT_EQ(Last(boxes), QString::fromUtf8("Waluta EUR jest już w słowniku."));
    EXPECT_TRUE(p->isVisible());
    p->btnCancel->click();
  });
  w.btnEdytuj->click();
  EXPECT_EQ(Scalar(c, "select nazwa from waluta where oznaczenie = 'GBP'"), "Funt brytyjski");
  EXPECT_EQ(boxes.Shown.size(), 4u);
}

// The VAT-rate dialog given a rate the table holds.
inline void ExpectRateDuplicateNamed(TDbConnection &c)
{
  kwtest::ScriptedMessages boxes;
  kwtest::QueuedSteps steps;
  TfrmStawki w;
  w.show();
  const QString count = "select count(*) from vat";
  const QString before = Scalar(c, count);
  OnModal<TfrmStawProp>(steps, [&](TfrmStawProp *p) {
    p->edtStawka->setText("0,23");
    p->edtSkrot->setText("23% b");
    p->edtOpis->setText("jeszcze raz");
    p->accept();
    EXPECT_EQ(Last(boxes), QString::fromUtf8("Stawka VAT 0,23 jest już w słowniku."));
    EXPECT_TRUE(p->isVisible());
    p->edtStawka->setText("0,24");
    p->accept();
    EXPECT_FALSE(p->isVisible());
  });
  w.actAdd->trigger();
  EXPECT_EQ(Scalar(c, count).toInt(), before.toInt() + 1);
  EXPECT_EQ(Scalar(c, "select opis from vat where stawka = 0.23"), "23%");
  EXPECT_EQ(Scalar(c, "select opis from vat where stawka = 0.24"), "jeszcze raz");
  EXPECT_EQ(boxes.Shown.size(), 1u);
}

// The goods list as the catalogue opens it, over c.
inline void OpenGoods(TDbDataset &Goods, TDbConnection &c)
{
  Goods.Connection = &c;
  Goods.SQL = "select *, ilosc as _quantity from towar where ukryty = 0 order by towar_id";
  Goods.UpdateTable = "towar";
  Goods.KeyFields = {"towar_id"};
  Goods.Open();
}

// The goods dialog given a translation in a language another workstation
// has just stored for the goods: the goods' own message, the dialog open.
inline void ExpectGoodsNameDuplicateNamed(TDbConnection &c, TAppDataModule &App)
{
  kwtest::ScriptedMessages boxes;
  kwtest::QueuedSteps steps;
  c.ExecSQL("insert into towar (symbol, nazwa, jm) values ('N1', 'Stół', 'szt.')");
  const qint64 id = c.ExecSQLScalar("select towar_id from towar where symbol = 'N1'").toLongLong();
  TDbDataset goods("qGoods");
  OpenGoods(goods, c);
  ASSERT_TRUE(goods.Locate("towar_id", id));
  TDbDataset &names = App.adtTowNazwa;
  names.SetMaster(&goods, "towar_id", "towar_id");
  ASSERT_TRUE(NeedDataset(names));
  TfrmTowProp dlg;
  goods.Edit();
  dlg.qTowar = &goods;
  OnModal<TfrmTowProp>(steps, [&](TfrmTowProp *d) {
    d->Pages->setCurrentWidget(d->tsTlumaczenia);
    OnModal<TfrmTowNazwa>(steps, [&](TfrmTowNazwa *n) {
      n->cmbJezyk->setCurrentText("DE");
      n->mmoNazwa->setPlainText("Tisch");
      c.ExecSQL("insert into tow_nazwa (towar_id, jezyk, nazwa) values (:t, 'DE', 'Holztisch')",
                {{"t", id}});
      n->accept();
      EXPECT_TRUE(
          Last(boxes).endsWith(QString::fromUtf8("Nazwa towaru w języku DE jest już w słowniku.")))
          << Last(boxes).toStdString();
      EXPECT_TRUE(n->isVisible());
      n->reject();
    });
    d->actCenaAdd->trigger();
    d->reject();
  });
  dlg.Execute();
  EXPECT_EQ(Scalar(c, "select nazwa from tow_nazwa where jezyk = 'DE'"), "Holztisch");
  EXPECT_EQ(boxes.Shown.size(), 1u);
  names.SetMaster(nullptr, "", "");
}

// The goods dialog: a stock and a warning level with more digits than a
// 4-byte float keeps (steps of 1/1024 near 10^4, 1/128 near 10^5) come back
// as typed; the field takes four decimals.
inline void ExpectGoodsQuantitiesShownBack(TDbConnection &c)
{
  kwtest::ScriptedMessages boxes;
  c.ExecSQL("insert into towar (symbol, nazwa, jm, ilosc) values ('W1', 'Kabel', 'm', 1)");
  TDbDataset goods("qGoods");
  OpenGoods(goods, c);
  ASSERT_TRUE(goods.Locate("symbol", "W1"));
  TfrmTowProp dlg;
  for (int round = 0; round < 2; ++round) {
    kwtest::QueuedSteps steps;
    goods.Edit();
    dlg.qTowar = &goods;
    OnModal<TfrmTowProp>(steps, [round](TfrmTowProp *d) {
      if (round == 0) {
        d->edtIlosc->setText("12345,678");
        d->edtLimit->setText("99999,1234");
        d->accept();
        return;
      }
      EXPECT_EQ(d->edtIlosc->text(), "12345.678");
      EXPECT_EQ(d->edtLimit->text(), "99999.1234");
      d->reject();
    });
    dlg.Execute();
    goods.Refresh();
    ASSERT_TRUE(goods.Locate("symbol", "W1"));
  }
  EXPECT_EQ(c.ExecSQLScalar("select ilosc from towar where symbol = 'W1'").toDouble(), 12345.678);
  EXPECT_EQ(c.ExecSQLScalar("select `limit` from towar where symbol = 'W1'").toDouble(),
            99999.1234);
  EXPECT_TRUE(boxes.Shown.empty()) << Last(boxes).toStdString();
}

} // namespace dictwrites
