#pragma once

// The search boxes of the contractors window and the goods catalogue read a
// row as its grid shows it, on either engine: "12,5" finds the discount the
// grid draws so, whether the column is a float (SQLite) or a DECIMAL
// (MariaDB, which sends its value as text).
#include "core/formatsettings.h"
#include "masterdata/ui/frmkontrahenci.h"
#include "masterdata/ui/frmtowary.h"
#include "platform/dbconnection.h"
#include "platform/dbdataset.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QLineEdit>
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
