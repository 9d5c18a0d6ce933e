#pragma once

// The search boxes of the contractors window and the goods catalogue read a
// row as its grid shows it, on either engine: "12,5" finds the discount the
// grid draws so, whether the column is a float (SQLite) or a DECIMAL
// (MariaDB, which sends its value as text).
#include "core/formatsettings.h"
#include "core/gridtext.h"
#include "masterdata/ui/frmkontrahenci.h"
#include "masterdata/ui/frmkontrprop.h"
#include "masterdata/ui/frmtowary.h"
#include "platform/dbconnection.h"
#include "platform/dbdataset.h"
#include "support/onmodal.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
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

// A discount saved through the contractor's dialog is kept in the grid as
// the number the table holds: shown and found as "12,5" right after the
// dialog's OK, new or edited, untouched or typed over, and after the
// window is opened again.
inline void ExpectContractorSavedThroughItsDialogFoundAsShown(TDbDataset &K)
{
  const TFormatSettings saved = FormatSettings();
  FormatSettings().DecimalSeparator = u',';
  kwtest::QueuedSteps steps;
  const auto shown = [&K](TfrmKontrahenci &w) {
    const auto *m = static_cast<const TDbDatasetModel *>(w.Grid->model());
    for (int col = 0; col < m->columnCount(); ++col)
      if (m->ColumnField(col) == "rabat")
        return GridValueText(m->data(m->index(K.RecNo(), col), Qt::DisplayRole));
    return QString("no column");
  };
  const auto found = [&K](TfrmKontrahenci &w, const char *text) {
    K.First();
    w.edtSearch->setText(QString::fromUtf8(text));
    w.actSearchNow->trigger();
    return K.Field("symbol").toString();
  };
  {
    TfrmKontrahenci w;
    w.actSelect->setVisible(false);
    w.show();
    w.actSearch->trigger();
    kwtest::OnModal<TfrmKontrProp>(steps, [](TfrmKontrProp *d) {
      d->edtSymbol->setText("R");
      d->mmoNazwa->setPlainText("Rabatowa");
      d->mmoAdres->setPlainText("ul. Polna");
      d->edtRabat->setText("12,5");
      d->accept();
    });
    w.actAdd->trigger();
    ASSERT_EQ(K.Field("symbol").toString(), "R");
    EXPECT_EQ(shown(w), "12,5") << "a new row";
    EXPECT_EQ(found(w, "12,5"), "R");
    EXPECT_EQ(w.lblSearch->text(), QString::fromUtf8("Znaleziono w polu Rabat"));
    // Twice untouched, then typed over.
    for (const char *typed : {"", "", "7,25"}) {
      SCOPED_TRACE(typed);
      ASSERT_TRUE(K.Locate("symbol", "R"));
      w.SelectCurrent();
      kwtest::OnModal<TfrmKontrProp>(steps, [typed](TfrmKontrProp *d) {
        if (*typed)
          d->edtRabat->setText(typed);
        d->accept();
      });
      w.actEdit->trigger();
      ASSERT_TRUE(K.Locate("symbol", "R"));
      const char *want = *typed ? typed : "12,5";
      EXPECT_EQ(shown(w), QString(want)) << "an edited row";
      EXPECT_EQ(found(w, want), "R");
    }
    w.reject();
  }
  K.Refresh();
  TfrmKontrahenci again;
  again.show();
  again.actSearch->trigger();
  ASSERT_TRUE(K.Locate("symbol", "R"));
  EXPECT_EQ(shown(again), "7,25") << "as read from the table";
  EXPECT_EQ(found(again, "7,25"), "R");
  again.reject();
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

} // namespace gridsearch
