// The common grid look on a real SQLite table: what its cells read.
#include "core/formatsettings.h"
#include "core/ui/gridproperties.h"
#include "kwotix3/core/appdbfixture.h"
#include "platform/dbdataset.h"

#include <QAbstractItemDelegate>
#include <QLocale>
#include <QStyledItemDelegate>
#include <QTableView>

#include <gtest/gtest.h>

namespace {

class GridLook : public apptest::AppDbTest
{
protected:
  TFormatSettings Saved = FormatSettings();
  void TearDown() override
  {
    FormatSettings() = Saved;
    AppDbTest::TearDown();
  }
};

TEST_F(GridLook, DatesTimesAndFractionsReadInTheProgramsFormats)
{
  Module->ADManagerOnStartup();
  TDbConnection &c = Module->MainADConnection;
  ASSERT_TRUE(c.Connected());
  c.ExecSQL("create table t_dates (id integer primary key, d date, dt datetime, n double)");
  c.ExecSQL("insert into t_dates values (1, '2026-04-02', '2026-04-02 07:05:09', 1234567.25)");
  TDbDataset ds("adtDates");
  ds.Connection = &c;
  ds.SQL = "select d, dt, n from t_dates";
  ds.Open();
  ds.DataSourceEnabled = true;
  TDbDatasetModel model(&ds);
  QTableView grid;
  grid.setModel(&model);
  SetGridProperties(&grid);

  const QLocale english(QLocale::English); // would spell the month out and group digits
  auto cell = [&](int col) {
    return static_cast<QStyledItemDelegate *>(grid.itemDelegate())
        ->displayText(model.data(model.index(0, col)), english);
  };
  EXPECT_EQ(cell(0), "2026-04-02");
  EXPECT_EQ(cell(1), "2026-04-02 07:05:09");
  FormatSettings().DecimalSeparator = u',';
  EXPECT_EQ(cell(2), "1234567,25") << "every digit, no exponent, the program's separator";
  c.ExecSQL("update t_dates set n = 12345.67");
  ds.Close();
  ds.Open();
  EXPECT_EQ(cell(2), "12345,67");

  FormatSettings().ShortDateFormat = "dd.MM.yyyy";
  EXPECT_EQ(cell(0), "02.04.2026") << "the format in force, not one taken at set-up";

  QAbstractItemDelegate *first = grid.itemDelegate();
  SetGridProperties(&grid);
  EXPECT_EQ(grid.itemDelegate(), first) << "set once per grid";
}

} // namespace
