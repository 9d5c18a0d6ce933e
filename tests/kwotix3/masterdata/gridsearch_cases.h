#pragma once

// The search boxes of the contractors window and the goods catalogue read a
// row as its grid shows it, on either engine: "12,5" finds the discount the
// grid draws so, whether the column is a float (SQLite) or a DECIMAL
// (MariaDB, which sends its value as text).
#include "core/appdatamodule.h"
#include "core/formatsettings.h"
#include "core/gridtext.h"
#include "masterdata/ui/frmkontrahenci.h"
#include "masterdata/ui/frmkontrprop.h"
#include "masterdata/ui/frmstawki.h"
#include "masterdata/ui/frmtowary.h"
#include "masterdata/ui/frmtowcena.h"
#include "masterdata/ui/frmtowprop.h"
#include "platform/dbconnection.h"
#include "platform/dbdataset.h"
#include "support/gridcell.h"
#include "support/onmodal.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTabWidget>
#include <QTableView>

#include <gtest/gtest.h>

namespace gridsearch {

// Contractors A (discount 12.5), B (added 2026-03-05), C ("Gamma 7,5"); K is
// the contractors' dataset the window shows.
inline void ExpectContractorsFoundAsShown(TDbConnection &c, TDbDataset &K)
{
  const TFormatSettings saved = FormatSettings();
  FormatSettings().DecimalSeparator = u',';
  for (const auto &[symbol, name] :
       {std::pair{"A", "Alfa"}, std::pair{"B", "Beta"}, std::pair{"C", "Gamma 7,5"}})
    c.ExecSQL("insert into kontrahent (symbol, nazwa, adres) values (:s, :n, 'ul. Polna')",
              {{"s", QString::fromUtf8(symbol)}, {"n", QString::fromUtf8(name)}});
  c.ExecSQL("update kontrahent set rabat = 12.5 where symbol = 'A'");
  c.ExecSQL("update kontrahent set data = '2026-03-05' where symbol = 'B'");
  K.Refresh();
  TfrmKontrahenci w;
  w.show();
  w.actSearch->trigger();
  const struct
  {
    const char *Text, *Found, *Label;
  } cases[] = {
      {"12,5", "A", "Znaleziono w polu Rabat"},
      {"2026-03-05", "B", "Znaleziono w polu Data dodania"},
      {"a 7,5", "C", "Znaleziono w polu Nazwa"},
  };
  for (const auto &cs : cases) {
    K.First();
    w.edtSearch->setText(QString::fromUtf8(cs.Text));
    w.actSearchNow->trigger();
    EXPECT_EQ(K.Field("symbol").toString(), cs.Found) << cs.Text;
    EXPECT_EQ(w.lblSearch->text(), QString::fromUtf8(cs.Label)) << cs.Text;
  }
  // "Kopiuj" takes the cell as shown.
  EXPECT_TRUE(K.Locate("symbol", "A"));
  w.SelectCurrent();
  const auto *m = static_cast<const TDbDatasetModel *>(w.Grid->model());
  int rabat = 0;
  while (rabat < m->columnCount() && m->ColumnField(rabat) != "rabat")
    ++rabat;
  w.Grid->setCurrentIndex(m->index(K.RecNo(), rabat));
  w.actCopy->trigger();
  EXPECT_EQ(QApplication::clipboard()->text(), "12,5");
  w.reject();
  FormatSettings() = saved;
}

// Numbers written through a dataset as text (with ".", as an older writer
// gave them) or as numbers are kept in its row as the table gives them
// back: the row right after the write, new or edited and twice, equals the
// row read again, and the grid draws it with the separator in force.
inline void ExpectNumbersWrittenThroughADatasetKeptAsStored(TDbConnection &c, TDbDataset &K,
                                                            TDbDataset &Vat)
{
  const TFormatSettings saved = FormatSettings();
  FormatSettings().DecimalSeparator = u',';
  c.ExecSQL("insert into kontrahent (symbol, nazwa, adres) values ('N', 'Nowak', 'ul. Polna')");
  K.Refresh();
  Vat.Refresh();
  const struct
  {
    TDbDataset *D;
    const char *Key, *Column;
    QVariant Written;
    const char *Shown;
    bool Append = false;
  } cases[] = {
      {&K, "N", "rabat", QString("12.5"), "12,5"},
      {&K, "N", "rabat", QString("12.5"), "12,5"},
      {&K, "N", "rabat", QString("0.0001"), "0,0001"},
      {&K, "N", "rabat", 7.25, "7,25"},
      {&K, "N", "termin", QString("14"), "14"},
      {&Vat, "0.085", "stawka", QString("0.085"), "0,085", true},
  };
  for (const auto &k : cases) {
    SCOPED_TRACE(std::string(k.Column) + " " + k.Written.toString().toStdString());
    TDbDataset &d = *k.D;
    if (k.Append) {
      d.Append();
      d.SetField("skrot", "8,5%");
      d.SetField("opis", "Stawka");
    } else {
      ASSERT_TRUE(d.Locate("symbol", QString(k.Key)));
      d.Edit();
    }
    d.SetField(k.Column, k.Written);
    d.Post();
    const QVariant kept = d.Field(k.Column);
    EXPECT_EQ(GridValueText(kept), QString::fromUtf8(k.Shown)) << "kept after the write";
    d.Refresh();
    if (k.Append)
      ASSERT_TRUE(d.Locate("skrot", "8,5%"));
    else
      ASSERT_TRUE(d.Locate("symbol", QString(k.Key)));
    EXPECT_EQ(GridValueText(d.Field(k.Column)), QString::fromUtf8(k.Shown)) << "read again";
    EXPECT_EQ(kept, d.Field(k.Column)) << "the same value of the same type";
  }
  FormatSettings() = saved;
}

// The number text Polish, with the decimal separator in force instead.
inline QString InForce(const char *Polish)
{
  return QString::fromUtf8(Polish).replace(u',', FormatSettings().DecimalSeparator);
}

// A discount saved through the contractor's dialog is kept in the grid as
// the number the table holds: shown and found as the separator in force
// writes it ("12,5", or "12.5" with a dot) right after the dialog's OK, new
// or edited, untouched or typed over, and after the window is opened
// again; the dialog shows it as the grid does.
inline void ExpectContractorSavedThroughItsDialogFoundAsShown(TDbDataset &K)
{
  const TFormatSettings saved = FormatSettings();
  kwtest::QueuedSteps steps;
  const auto shown = [&K](TfrmKontrahenci &w) {
    return kwtest::GridCellText(w.Grid, K.RecNo(), "rabat");
  };
  const auto found = [&K](TfrmKontrahenci &w, const QString &text) {
    K.First();
    w.edtSearch->setText(text);
    w.actSearchNow->trigger();
    return K.Field("symbol").toString();
  };
  for (const auto &[separator, symbol] : {std::pair{u',', "R1"}, std::pair{u'.', "R2"}}) {
    SCOPED_TRACE(symbol);
    FormatSettings().DecimalSeparator = separator;
    const QString first = InForce("12,5"), second = InForce("7,25");
    {
      TfrmKontrahenci w;
      w.actSelect->setVisible(false);
      w.show();
      w.actSearch->trigger();
      kwtest::OnModal<TfrmKontrProp>(steps, [&](TfrmKontrProp *d) {
        d->edtSymbol->setText(symbol);
        d->mmoNazwa->setPlainText("Rabatowa");
        d->mmoAdres->setPlainText("ul. Polna");
        d->edtRabat->setText(first);
        d->accept();
      });
      w.actAdd->trigger();
      ASSERT_EQ(K.Field("symbol").toString(), symbol);
      EXPECT_EQ(shown(w), first) << "a new row";
      EXPECT_EQ(found(w, first), symbol);
      EXPECT_EQ(w.lblSearch->text(), QString::fromUtf8("Znaleziono w polu Rabat"));
      // Twice untouched, then typed over.
      for (const QString &typed : {QString(), QString(), second}) {
        SCOPED_TRACE(typed.toStdString());
        ASSERT_TRUE(K.Locate("symbol", symbol));
        w.SelectCurrent();
        const QString want = typed.isEmpty() ? first : typed;
        kwtest::OnModal<TfrmKontrProp>(steps, [&](TfrmKontrProp *d) {
          EXPECT_EQ(d->edtRabat->text(), shown(w)) << "the dialog shows what the grid does";
          if (!typed.isEmpty())
            d->edtRabat->setText(typed);
          d->accept();
        });
        w.actEdit->trigger();
        ASSERT_TRUE(K.Locate("symbol", symbol));
        EXPECT_EQ(shown(w), want) << "an edited row";
        EXPECT_EQ(found(w, want), symbol);
      }
      w.reject();
    }
    K.Refresh();
    TfrmKontrahenci again;
    again.show();
    again.actSearch->trigger();
    ASSERT_TRUE(K.Locate("symbol", symbol));
    EXPECT_EQ(shown(again), second) << "as read from the table";
    EXPECT_EQ(found(again, second), symbol);
    again.reject();
  }
  FormatSettings() = saved;
}

// Goods A1 (stock 12.75), B2 (added 2026-04-01), C3 ("Farba 0,75 l").
inline void ExpectGoodsFoundAsShown(TDbConnection &c)
{
  const TFormatSettings saved = FormatSettings();
  FormatSettings().DecimalSeparator = u',';
  for (const auto &[symbol, name] :
       {std::pair{"A1", "Nakrętka"}, std::pair{"B2", "Pręt"}, std::pair{"C3", "Farba 0,75 l"}})
    c.ExecSQL("insert into towar (symbol, nazwa) values (:s, :n)",
              {{"s", QString::fromUtf8(symbol)}, {"n", QString::fromUtf8(name)}});
  c.ExecSQL("update towar set ilosc = 12.75 where symbol = 'A1'");
  c.ExecSQL("update towar set data = '2026-04-01' where symbol = 'B2'");
  TfrmTowary w;
  w.show();
  w.actSearch->trigger();
  const struct
  {
    const char *From, *Text, *Found;
  } cases[] = {{"C3", "12,75", "A1"}, {"A1", "2026-04-01", "B2"}, {"A1", "a 0,75", "C3"}};
  for (const auto &cs : cases) {
    EXPECT_TRUE(w.List().Locate("symbol", cs.From)) << cs.From;
    w.SelectCurrent();
    w.edtSearch->setText(QString::fromUtf8(cs.Text));
    w.actSearchNow->trigger();
    EXPECT_EQ(w.List().Field("symbol").toString(), cs.Found) << cs.Text;
  }
  w.reject();
  FormatSettings() = saved;
}

// A goods item's stock and limit, its price and a VAT rate saved through
// their dialogs, added and then edited, with "," and with "." in force:
// each grid shows the number as the separator in force writes it, the
// dialog opened again shows it as the grid does, and the search finds it as
// shown, before and after the window is opened again.
inline void ExpectNumbersSavedThroughDialogsShownAndFound(TDbConnection &c)
{
  const TFormatSettings saved = FormatSettings();
  // A row before the ones added: the goods search never counts the row it
  // starts from.
  c.ExecSQL("insert into towar (symbol, nazwa, ilosc) values ('A0', 'Pierwszy', 1)");
  kwtest::QueuedSteps steps;
  const auto findIn = [](TDbDataset &d, const QString &text, const char *key) {
    d.First();
    QString field;
    TAppDataModule::TSearchOptions o;
    o.FoundField = &field;
    const bool hit = TAppDataModule::SearchDataset(text, nullptr, key, d, o);
    return hit ? d.Field(QLatin1String(key)).toString() + u'@' + field : QStringLiteral("-");
  };
  const auto rate23 = [](TfrmTowCena *p) {
    const int item = p->cmbStawka->findData(
        QVariant::fromValue<qint64>(Currency::Parse(QStringLiteral("0.23")).Raw()));
    p->cmbStawka->setCurrentIndex(item);
    emit p->cmbStawka->activated(item);
  };
  const struct
  {
    char16_t Separator;
    const char *Symbol, *Stock, *OtherStock, *Rate, *OtherRate, *RateText;
  } cases[] = {{u',', "N1", "12,5", "7,75", "0,085", "0,075", "8,5%"},
               {u'.', "N2", "13,5", "8,75", "0,065", "0,055", "6,5%"}};
  for (const auto &k : cases) {
    SCOPED_TRACE(k.Symbol);
    FormatSettings().DecimalSeparator = QChar(k.Separator);
    const QString symbol = QString::fromLatin1(k.Symbol), stock = InForce(k.Stock),
                  otherStock = InForce(k.OtherStock);
    {
      TfrmTowary w;
      w.actSelect->setVisible(false);
      w.show();
      w.actSearch->trigger();
      const auto found = [&w](const QString &text) {
        w.List().First();
        w.SelectCurrent();
        w.edtSearch->setText(text);
        w.actSearchNow->trigger();
        const auto *m = static_cast<const TDbDatasetModel *>(w.Grid->model());
        return w.List().Field("symbol").toString() + u'@' +
               m->ColumnField(w.Grid->currentIndex().column());
      };
      kwtest::OnModal<TfrmTowProp>(steps, [&](TfrmTowProp *d) {
        d->edtSymbol->setText(symbol);
        d->mmoNazwa->setPlainText("Liczby");
        d->edtIlosc->setText(stock);
        d->edtLimit->setText(InForce("0,25"));
        d->Pages->setCurrentWidget(d->tsCeny);
        kwtest::OnModal<TfrmTowCena>(steps, [&](TfrmTowCena *p) {
          rate23(p);
          p->edtNetto->setText(InForce("20,5"));
          EXPECT_EQ(p->edtBrutto->text(), InForce("25,22"));
          p->accept();
        });
        d->actCenaAdd->trigger();
        ASSERT_TRUE(d->Ceny()->Locate("towar_id", d->qTowar->Field("towar_id")));
        EXPECT_EQ(kwtest::GridCellText(d->grCeny, d->Ceny()->RecNo(), "CNETTO"), InForce("20,50"));
        EXPECT_EQ(kwtest::GridCellText(d->grCeny, d->Ceny()->RecNo(), "CBRUTTO"), InForce("25,22"));
        d->accept();
      });
      w.actAdd->trigger();
      ASSERT_TRUE(w.List().Locate("symbol", symbol));
      EXPECT_EQ(kwtest::GridCellText(w.Grid, w.List().RecNo(), "ilosc"), stock) << "a new row";
      EXPECT_EQ(kwtest::GridCellText(w.Grid, w.List().RecNo(), "limit"), InForce("0,25"));
      EXPECT_EQ(found(stock), symbol + "@ilosc");

      // Edited: the stock typed over, the price opened, shown as the grid
      // showed it, and typed over.
      ASSERT_TRUE(w.List().Locate("symbol", symbol));
      w.SelectCurrent();
      kwtest::OnModal<TfrmTowProp>(steps, [&](TfrmTowProp *d) {
        EXPECT_EQ(d->edtIlosc->text(), stock);
        EXPECT_EQ(d->edtLimit->text(), InForce("0,25"));
        d->edtIlosc->setText(otherStock);
        d->Pages->setCurrentWidget(d->tsCeny);
        ASSERT_TRUE(d->Ceny()->Locate("towar_id", d->qTowar->Field("towar_id")));
        kwtest::OnModal<TfrmTowCena>(steps, [&](TfrmTowCena *p) {
          EXPECT_EQ(p->edtNetto->text(), InForce("20,50"));
          p->edtNetto->setText(InForce("21,25"));
          EXPECT_EQ(p->edtBrutto->text(), InForce("26,14"));
          p->accept();
        });
        d->actCenaEdit->trigger();
        EXPECT_EQ(kwtest::GridCellText(d->grCeny, d->Ceny()->RecNo(), "CNETTO"), InForce("21,25"));
        EXPECT_EQ(kwtest::GridCellText(d->grCeny, d->Ceny()->RecNo(), "CBRUTTO"), InForce("26,14"));
        d->accept();
      });
      w.actEdit->trigger();
      ASSERT_TRUE(w.List().Locate("symbol", symbol));
      w.SelectCurrent();
      EXPECT_EQ(kwtest::GridCellText(w.Grid, w.List().RecNo(), "ilosc"), otherStock)
          << "an edited row";
      EXPECT_EQ(found(otherStock), symbol + "@ilosc");
      EXPECT_EQ(w.lblNetto->text(), InForce("21,25"));
      EXPECT_EQ(w.lblBrutto->text(), InForce("26,14"));
      w.reject();
    }
    {
      TfrmTowary again;
      again.actSelect->setVisible(false);
      again.show();
      ASSERT_TRUE(again.List().Locate("symbol", symbol));
      again.SelectCurrent();
      EXPECT_EQ(kwtest::GridCellText(again.Grid, again.List().RecNo(), "ilosc"), otherStock)
          << "as read from the table";
      EXPECT_EQ(again.lblNetto->text(), InForce("21,25"));
      again.List().First();
      again.edtSearch->setText(otherStock);
      again.actSearchNow->trigger();
      EXPECT_EQ(again.List().Field("symbol").toString(), symbol);
      again.reject();
    }

    // A rate added, then edited.
    const QString rate = InForce(k.Rate), other = InForce(k.OtherRate);
    {
      TfrmStawki w;
      w.actSelect->setVisible(false);
      w.show();
      TDbDataset &vat = *w.Dataset();
      kwtest::OnModal<TfrmStawProp>(steps, [&](TfrmStawProp *d) {
        d->edtStawka->setText(rate);
        d->edtSkrot->setText(QString::fromLatin1(k.RateText));
        d->edtOpis->setText("Stawka obniżona");
        d->accept();
      });
      w.actAdd->trigger();
      ASSERT_TRUE(vat.Locate("skrot", QString::fromLatin1(k.RateText)));
      EXPECT_EQ(kwtest::GridCellText(w.Grid, vat.RecNo(), "stawka"), rate) << "a new row";
      EXPECT_EQ(findIn(vat, rate, "skrot"), QString::fromLatin1(k.RateText) + "@stawka");
      ASSERT_TRUE(vat.Locate("skrot", QString::fromLatin1(k.RateText)));
      w.SelectCurrent();
      kwtest::OnModal<TfrmStawProp>(steps, [&](TfrmStawProp *d) {
        EXPECT_EQ(d->edtStawka->text(), rate) << "the dialog shows what the grid does";
        d->edtStawka->setText(other);
        d->accept();
      });
      w.actEdit->trigger();
      ASSERT_TRUE(vat.Locate("skrot", QString::fromLatin1(k.RateText)));
      EXPECT_EQ(kwtest::GridCellText(w.Grid, vat.RecNo(), "stawka"), other) << "an edited row";
      EXPECT_EQ(findIn(vat, other, "skrot"), QString::fromLatin1(k.RateText) + "@stawka");
      w.reject();
    }
    TfrmStawki again;
    again.show();
    TDbDataset &vat = *again.Dataset();
    vat.Refresh();
    ASSERT_TRUE(vat.Locate("skrot", QString::fromLatin1(k.RateText)));
    EXPECT_EQ(kwtest::GridCellText(again.Grid, vat.RecNo(), "stawka"), other)
        << "as read from the table";
    EXPECT_EQ(findIn(vat, other, "skrot"), QString::fromLatin1(k.RateText) + "@stawka");
    again.reject();
  }
  steps.ExpectNoneLeft();
  FormatSettings() = saved;
}

} // namespace gridsearch
